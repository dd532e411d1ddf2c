/*
 * Keeps a 4x4 row-major matrix of doubles that moves points in space, treating points as column
 * vectors with the translation in the fourth column. The rotate, scale and translate calls each
 * build one elementary matrix and hand it to applyStep, while the projection setters replace the
 * whole transform through setUpper. Sixteen doubles go to and from binary streams in row order,
 * and the text reader takes either literal numbers or a named component of a file. The angle and
 * decomposition routines go the other way, recovering axes, angles and scale factors from stored
 * elements. Public angles are in degrees unless a name says radians.
 */
#include "base/TransformMatrix.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <new>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/Exit.h"
#include "base/TokenStream.h"
#include "base/TrnFile.h"

namespace QELbase {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kDegree = 0.017453292519943295;
constexpr double kRadianInDegrees = 180.0 / kPi;

// Brings a value into [0, period). The remainder is exact, so the step is
// bounded for any magnitude; a tiny negative value that rounds up to the
// period becomes 0.
double wrap(double value, double period) {
  double r = std::fmod(value, period);
  if (r < 0.0) r += period;
  return r >= period ? 0.0 : r;
}

// The quoted component name, with reporting on; the end of the input,
// which the stream passes over in silence, is reported as well.
bool readComponentName(TokenStream& in, TLabel& name) {
  // The count taken beforehand shows whether readQuoted has already reported the failure, so one
  // bad name never yields two errors from here.
  const uint32_t errors = in.reportCount(TokenStream::kError);
  if (in.readQuoted(name, true)) return true;
  if (in.reportCount(TokenStream::kError) == errors) {
    const TLabel end("EOF");
    in.report(TokenStream::kError, "Expected quoted string, but got:  %Ts",
              static_cast<const QELapi::TString*>(&end));
  }
  return false;
}

}  // namespace

TransformMatrix::TransformMatrix() : Matrix(4, 4) {
  for (int32_t i = 0; i < 4; ++i) set(i, i, 1.0);
}

void TransformMatrix::destroy(uint32_t flags) { destroyObject(this, flags); }

const TLabel& TransformMatrix::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("TransformMatrix"), 0, false);
  return name;
}

QELapi::Param* TransformMatrix::clone() const { return QEL_COPY(*this); }

int32_t TransformMatrix::fromStream(std::istream& in, int32_t offset, uint32_t) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    for (int32_t i = 0; i < 16; ++i) {
      double value = 0.0;
      // The offset is widened before the addition so that a start near the 32-bit limit cannot
      // overflow. Element 6, for example, lies 48 bytes past the start and lands in row 1, column
      // 2.
      const int32_t result = readField(in, int64_t(offset) + 8 * i, value);
      // Elements set before a failed read stay in the matrix, so a negative result can leave it
      // half updated.
      if (result < 0) return result;
      set(i / 4, i % 4, value);
    }
    return kStoredSize;
  });
}

int32_t TransformMatrix::toStream(std::ostream& out, int32_t offset) const {
  for (int32_t i = 0; i < 16; ++i) {
    const int32_t result = writeField(out, int64_t(offset) + 8 * i, get(i / 4, i % 4));
    if (result < 0) return result;
  }
  return kStoredSize;
}

void TransformMatrix::writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions*) const {
  QELbase::noThrow([&] {
    out << "\r\n";
    for (int32_t i = 0; i < 4; ++i) {
      // The bound is inclusive: indent 0 still writes one unit of three spaces.
      for (int32_t level = 0; level <= indent; ++level) out << "   ";
      for (int32_t j = 0; j < 4; ++j) {
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, get(i, j), std::chars_format::general, 6);
        // to_chars adds no terminating null, so the length comes from the returned pointer. Six
        // significant digits with sign and exponent stay well within 32 characters.
        out.write(text, written.ptr - text);
        out << "  ";
      }
      if (i < 3) out << "\r\n";
    }
  });
}

// The caller provides room for 16 doubles, filled row by row.
void TransformMatrix::getValues(double* values) const { std::copy_n(inlineElements(), 16, values); }

bool TransformMatrix::readText(QELapi::Creator& creator) {
  return QELbase::noThrow(false, [&]() -> bool {
    Creator* in = Creator::fromApi(creator);
    if (!in) return false;
    const bool planar = in->expect("planar", false);
    // The first token decides between the two forms. The probe is undone by restoreMark whether or
    // not it found a number, so readLiteral sees the first element again and the file branch
    // starts at its quoted name.
    in->pushMark();
    double probe = 0.0;
    const bool literal = in->readReal(probe, false);
    in->restoreMark();
    if (literal) return readLiteral(*in);

    TLabel file;
    if (!in->readQuoted(file, false)) {
      in->report(TokenStream::kError, "Expected a TRN file or a matrix specification");
      return false;
    }
    TLabel component;
    if (!readComponentName(*in, component)) return false;
    // The opened stream is owned here and released on return; a null one makes the read fail
    // without touching the transform.
    const std::unique_ptr<TokenStream> body(in->openComponent(file, component));
    return body && TrnFile::readComponent(*body, planar, *this);
  });
}

// Sixteen reals row by row, straight into the transform: a failure keeps
// the elements read before it.
bool TransformMatrix::readLiteral(TokenStream& in) {
  double values[16];
  const int32_t read = TrnFile::readReals(in, values, 16);
  // The loop stops at the number actually read, because the rest of the array is uninitialized.
  for (int32_t i = 0; i < read; ++i) set(i / 4, i % 4, values[i]);
  return read == 16;
}

void TransformMatrix::identity() {
  if (rows() != 4 || cols() != 4) QELbase::exit(kFatalExitCode, "TransformMatrix::identity:  invalid size");
  makeIdentity(4);
}

void TransformMatrix::setFromMatrix(const Matrix& m) {
  for (int32_t i = 0; i < 4; ++i) {
    // Positions that m lacks come from the identity, and rows or columns of m beyond the fourth
    // are ignored. A 3x3 source thus fills the upper left, with 0 at (0, 3) and 1 at (3, 3).
    for (int32_t j = 0; j < 4; ++j) set(i, j, i < m.rows() && j < m.cols() ? m(i, j) : i == j ? 1.0 : 0.0);
  }
}

bool TransformMatrix::isIdentity(double tolerance) const {
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < 4; ++j) {
      // The negated comparison also rejects NaN, which a plain "greater than tolerance" test would
      // let through.
      if (!(std::fabs(get(i, j) - (i == j ? 1.0 : 0.0)) <= tolerance)) return false;
    }
  }
  return true;
}

void TransformMatrix::multiplyBy(const TransformMatrix& other) {
  // The destination is also the first operand, so multiply4 has to cope with overlapping input and
  // output.
  multiply4(inlineElements(), inlineElements(), other.inlineElements());
}

TransformMatrix TransformMatrix::product(const TransformMatrix& other) const {
  TransformMatrix result(*this);
  result.multiplyBy(other);
  return result;
}

// Positive angles follow the right-hand rule: 90 degrees about x takes +y to +z, about y takes +z
// to +x, and about z takes +x to +y. The signs of the sine terms in the three methods carry this.
void TransformMatrix::rotateX(double degrees) {
  const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
  const Rows step = {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1};
  applyStep(step);
}

void TransformMatrix::rotateY(double degrees) {
  const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
  const Rows step = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1};
  applyStep(step);
}

void TransformMatrix::rotateZ(double degrees) {
  const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
  const Rows step = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  applyStep(step);
}

void TransformMatrix::rotate(double x, double y, double z, double degrees) {
  const double length = std::sqrt(x * x + y * y + z * z);
  // An axis of zero or NaN length has no direction, so the transform is left unchanged instead of
  // being filled with NaN.
  if (!(length > 0.0)) return;
  const double ux = x / length, uy = y / length, uz = z / length;
  const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree), t = 1.0 - c;
  // This is the axis-angle formula with t = 1 - cos. With axis (0, 0, 5) the unit axis is (0, 0,
  // 1) and the matrix reduces to the one in rotateZ.
  const Rows step = {
      t * ux * ux + c,
      t * ux * uy - s * uz,
      t * ux * uz + s * uy,
      0,
      t * ux * uy + s * uz,
      t * uy * uy + c,
      t * uy * uz - s * ux,
      0,
      t * ux * uz - s * uy,
      t * uy * uz + s * ux,
      t * uz * uz + c,
      0,
      0,
      0,
      0,
      1,
  };
  applyStep(step);
}

void TransformMatrix::scale(double x, double y, double z) {
  const Rows step = {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
  applyStep(step);
}

void TransformMatrix::translate(double x, double y, double z) {
  const Rows step = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
  applyStep(step);
}

// Resetting to identity first discards any earlier translation; the row copies then leave the
// fourth column and row alone.
void TransformMatrix::setUpper(const double (&upper)[3][3]) {
  makeIdentity(4);
  for (int32_t i = 0; i < 3; ++i) std::copy_n(upper[i], 3, inlineElements() + 4 * i);
}

// The outer product of the unit vector with itself projects points onto the line through the
// origin along it. A zero vector passes normalize unchanged and gives a matrix that sends every
// point to the origin.
void TransformMatrix::setAxisProjection(double x, double y, double z) {
  double u[3] = {x, y, z};
  normalize(u);
  double upper[3][3];
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t j = 0; j < 3; ++j) upper[i][j] = u[i] * u[j];
  }
  setUpper(upper);
}

// Subtracting the outer product from the identity removes the part along the normal: (0, 0, 2)
// gives diagonal 1, 1, 0, which drops z. A zero normal yields the identity.
void TransformMatrix::setPlaneProjection(double x, double y, double z) {
  double u[3] = {x, y, z};
  normalize(u);
  double upper[3][3];
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t j = 0; j < 3; ++j) upper[i][j] = (i == j ? 1.0 : 0.0) - u[i] * u[j];
  }
  setUpper(upper);
}

void TransformMatrix::transformPoint(double* point) const {
  const double* m = inlineElements();
  // The point is overwritten in place, so its old coordinates are saved first. The bottom row is
  // not used and there is no division by a fourth coordinate.
  const double x = point[0], y = point[1], z = point[2];
  point[0] = m[0] * x + m[1] * y + m[2] * z + m[3];
  point[1] = m[4] * x + m[5] * y + m[6] * z + m[7];
  point[2] = m[8] * x + m[9] * y + m[10] * z + m[11];
}

void TransformMatrix::cross(const double* a, const double* b, double* out) {
  // Results are held in locals until all are computed, so out may be the same array as a or b.
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

double TransformMatrix::dot(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double TransformMatrix::distance(const double* a, const double* b) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(dot(d, d));
}

void TransformMatrix::normalize(double* v) {
  const double length = std::sqrt(dot(v, v));
  // A zero vector stays zero, which the projection setters and angleBetween depend on.
  if (!(length > 0.0)) return;
  for (int32_t i = 0; i < 3; ++i) v[i] /= length;
}

double TransformMatrix::degreesToRadians(double degrees) { return wrap(degrees * kDegree, kTwoPi); }

double TransformMatrix::radiansToDegrees(double radians) { return wrap(radians * kRadianInDegrees, 360.0); }

void TransformMatrix::directionToAngles(double x, double y, double z, double& azimuth, double& elevation,
                                        bool quarter, bool negate) {
  double v[3] = {x, y, z};
  if (std::sqrt(dot(v, v)) <= 1e-8) {
    // A direction too short to trust counts as +z, giving azimuth 0 before the options and
    // elevation 90.
    v[0] = v[1] = 0.0;
    v[2] = 1.0;
  } else {
    normalize(v);
  }
  double a = std::atan2(v[1], v[0]);
  // The quarter turn comes before the negation, and the order matters: direction +x with both
  // flags gives 0, 90, -90 and finally 270, while the reverse order would give 90.
  if (quarter) a += kPi / 2.0;
  if (negate) a = -a;
  const double e = std::atan2(v[2], std::sqrt(v[0] * v[0] + v[1] * v[1]));
  azimuth = radiansToDegrees(wrap(a, kTwoPi));
  // Wrapping applies to elevation too, so 30 degrees below the xy plane is returned as 330.
  elevation = radiansToDegrees(wrap(e, kTwoPi));
}

// The upper 3x3 part must be a pure rotation, since the cosine is taken from its trace, 1 + 2 cos.
// Near the identity no axis is defined, and +z with angle 0 is returned.
double TransformMatrix::rotationAxisAngle(double& x, double& y, double& z) const {
  const double c = (get(0, 0) + get(1, 1) + get(2, 2) - 1.0) / 2.0;
  if (std::fabs(c - 1.0) < 1e-10) {
    x = y = 0.0;
    z = 1.0;
    return 0.0;
  }
  // The largest diagonal element marks the largest axis component. Building the axis from it
  // avoids normalizing a near-zero vector and still works at 180 degrees, where the differences of
  // opposite elements vanish.
  int32_t k = 0;
  if (get(1, 1) > get(k, k)) k = 1;
  if (get(2, 2) > get(k, k)) k = 2;
  const int32_t i = (k + 1) % 3, j = (i + 1) % 3;
  double a[3];
  a[k] = 2.0 * (get(k, k) - c);
  a[i] = get(i, k) + get(k, i);
  a[j] = get(j, k) + get(k, j);
  normalize(a);
  x = a[0];
  y = a[1];
  z = a[2];
  // Both arguments carry the factor a[k], which is positive by construction, so the sign of the
  // angle is kept. A turn of 90 degrees about -z comes back as axis +z and angle -90.
  return std::atan2((get(j, i) - get(i, j)) / 2.0, c * a[k]) * kRadianInDegrees;
}

// The projections are normalized before the angle is taken: the cosine is
// only their dot product when both have length 1.
double TransformMatrix::angleBetween(const double* a, const double* b, const double* n) {
  double u[3] = {a[0], a[1], a[2]}, v[3] = {b[0], b[1], b[2]}, axis[3] = {n[0], n[1], n[2]};
  normalize(u);
  normalize(v);
  normalize(axis);
  if (axis[0] == 0.0 && axis[1] == 0.0 && axis[2] == 0.0) axis[2] = 1.0;
  TransformMatrix plane;
  plane.setPlaneProjection(axis[0], axis[1], axis[2]);
  plane.transformPoint(u);
  plane.transformPoint(v);
  normalize(u);
  normalize(v);
  // Rounding can push the dot product slightly past 1, where acos would return NaN.
  double angle = std::acos(std::clamp(dot(u, v), -1.0, 1.0));
  double normal[3];
  cross(u, v, normal);
  normalize(normal);
  // The cross product points along the normal when b lies counterclockwise from a, and against it
  // otherwise. About +z, +x to +y gives 90, and +y to +x gives -90, returned as 270.
  if (distance(normal, axis) > 1e-6) angle = -angle;
  const double degrees = angle * kRadianInDegrees;
  return degrees < 0.0 ? degrees + 360.0 : degrees;
}

// Takes the images of the unit points on the axes and the normal of their triangle. Without
// mirroring that normal points away from the transformed origin, so stepping back along it ends
// nearer. Transforming the origin as well cancels the translation, and a flattened triangle
// through the origin gives equal distances and false.
bool TransformMatrix::isMirroring() const {
  double p0[3] = {1, 0, 0}, p1[3] = {0, 1, 0}, p2[3] = {0, 0, 1}, o[3] = {0, 0, 0};
  transformPoint(p0);
  transformPoint(p1);
  transformPoint(p2);
  transformPoint(o);
  const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const double e2[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
  double c[3];
  cross(e1, e2, c);
  const double minus[3] = {p0[0] - c[0], p0[1] - c[1], p0[2] - c[2]};
  const double plus[3] = {p0[0] + c[0], p0[1] + c[1], p0[2] + c[2]};
  return distance(minus, o) > distance(plus, o);
}

// Splits the transform so that the upper part equals r * q * d * transpose(q), with the
// translation in t. The outputs are reset before the elements are read, so none may be this
// object, and they must differ from one another. When the SVD fails, t is already filled and the
// others are identity.
bool TransformMatrix::decompose(TransformMatrix& t, TransformMatrix& r, TransformMatrix& q,
                                TransformMatrix& d) const {
  t.identity();
  r.identity();
  q.identity();
  d.identity();
  for (int32_t i = 0; i < 3; ++i) t.set(i, 3, get(i, 3));

  Matrix upper(3, 3);
  for (int32_t i = 0; i < 3; ++i) std::copy_n(inlineElements() + 4 * i, 3, &upper(i, 0));
  Matrix u, sigma, v;
  if (!Matrix::SVDdecomposition(upper, u, sigma, v)) return false;
  Matrix rotation = u * v.transpose();
  // Negating a 3x3 matrix flips its determinant, and negating both factors keeps the product.
  // Diagonal -1, 1, 1 gives rotation 1, -1, -1 and three scale factors of -1.
  if (rotation.determinant() < 0.0) {
    rotation.scale(-1.0);
    sigma.scale(-1.0);
  }
  // v enters the product twice, so its sign cancels and q can be made a proper rotation.
  if (v.determinant() < 0.0) v.scale(-1.0);
  r.setFromMatrix(rotation);
  q.setFromMatrix(v);
  for (int32_t i = 0; i < 3; ++i) d.set(i, i, sigma(i, i));
  return true;
}

QELapi::Param* newTransformMatrix() { return QEL_NEW_NOTHROW TransformMatrix(); }

}  // namespace QELbase
