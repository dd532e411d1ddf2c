// TransformMatrix: the library's 4 x 4 transform, a parameter of type code
// 31 ("transformMatrix").
//
// Points are column vectors (p' = M·p), translation lies in column 3, and
// every composing step S replaces M by S·M, so it applies after everything
// the transform did before. Angles of the composing steps are degrees.
// The matrix part is always 4 x 4 in the matrix's inline storage: creating,
// copying, composing and inverting a transform allocate nothing.
//
// Text form: sixteen reals row by row, or an optional word "planar", a
// quoted TRN file name and a quoted component name (base/TrnFile.h).
// Binary form: sixteen little-endian doubles row by row, 128 bytes.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "base/Matrix.h"
#include "base/TLabel.h"
#include "qel/Object.h"

namespace QELbase {

class TokenStream;

// Hosts destroy parameters through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class TransformMatrix : public Matrix, public QELapi::Param, public Allocated {
 public:
  static constexpr uint32_t kTypeCode = 31;
  static constexpr int32_t kStoredSize = 16 * 8;

  // The identity.
  TransformMatrix();
  TransformMatrix(const TransformMatrix& other) = default;
  TransformMatrix& operator=(const TransformMatrix& other) = default;
  ~TransformMatrix() = default;

  // Slots 0 to 8 (QELapi::Param), then slot 9.
  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // Reads only through the library's own creator (false for another kind).
  // A literal failing midway keeps the elements read before it; a TRN
  // reference changes the transform only when its component reads whole.
  bool readText(QELapi::Creator& creator) override;
  // The type code is ignored. The first failing field stops the read with
  // its code; the elements read before it keep their new values.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  // A line end, then four rows, each indented by (indent + 1) times three
  // blanks, every value followed by two blanks; no line end after row 3.
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override { return kStoredSize; }
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }
  // Copies the sixteen elements out row by row.
  virtual void getValues(double* values) const;

  void assign(const TransformMatrix& other) { *this = other; }
  // Ends the process when the matrix part is not 4 x 4: only code that
  // reached the matrix part directly can have resized it.
  void identity();
  // The elements (i, j) below 4 that m has; every other element the identity's.
  void setFromMatrix(const Matrix& m);
  // i and j must lie in 0 to 3.
  double get(int32_t i, int32_t j) const { return inlineElements()[4 * i + j]; }
  void set(int32_t i, int32_t j, double value) { inlineElements()[4 * i + j] = value; }
  bool isIdentity(double tolerance) const;

  // M ← M·other.
  void multiplyBy(const TransformMatrix& other);
  TransformMatrix product(const TransformMatrix& other) const;
  void rotateX(double degrees);
  void rotateY(double degrees);
  void rotateZ(double degrees);
  // About the axis (x, y, z); an axis of length 0 leaves the transform unchanged.
  void rotate(double x, double y, double z, double degrees);
  void scale(double x, double y, double z);
  void translate(double x, double y, double z);
  // M becomes (not composes) the projection onto the axis u·uᵀ, or onto the
  // plane through the origin perpendicular to it, I - u·uᵀ.
  void setAxisProjection(double x, double y, double z);
  void setPlaneProjection(double x, double y, double z);

  // Points and vectors are three doubles. Row 3 is not used: no division.
  void transformPoint(double* point) const;
  static void cross(const double* a, const double* b, double* out);
  static double dot(const double* a, const double* b);
  static double distance(const double* a, const double* b);
  // A vector of length 0 is left unchanged.
  static void normalize(double* v);

  // Into [0, 2π) and [0, 360).
  static double degreesToRadians(double degrees);
  static double radiansToDegrees(double radians);
  // Azimuth and elevation in degrees, each in [0, 360); a direction no
  // longer than 1e-8 counts as (0, 0, 1).
  static void directionToAngles(double x, double y, double z, double& azimuth, double& elevation,
                                bool quarter, bool negate);
  // The rotation of the upper 3 x 3 part: its angle in degrees (-180 to 180)
  // and its unit axis.
  double rotationAxisAngle(double& x, double& y, double& z) const;
  // The angle from a to b seen along n, in degrees in [0, 360).
  static double angleBetween(const double* a, const double* b, const double* n);
  // Whether the transform turns a right-handed frame into a left-handed one.
  bool isMirroring() const;
  // M = t·r·q·d·qᵀ on the upper 3 x 3 part: t the translation, r a rotation,
  // q the scale orientation and d the scale, negative where M mirrors. False
  // when the upper part is singular or degenerate; the outputs are then the
  // identity but for t.
  bool decompose(TransformMatrix& t, TransformMatrix& r, TransformMatrix& q, TransformMatrix& d) const;

 private:
  using Rows = double[16];
  // M ← S·M.
  void applyStep(const Rows& step) { multiply4(inlineElements(), step, inlineElements()); }
  void setUpper(const double (&upper)[3][3]);
  bool readLiteral(TokenStream& in);
};

#pragma GCC diagnostic pop

// The registry's factory entry for type code 31: a new identity transform, or null.
QELapi::Param* newTransformMatrix();

}  // namespace QELbase
