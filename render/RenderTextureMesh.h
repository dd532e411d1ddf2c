// RenderTextureMesh: the in-memory texture mesh (type code 27) that the
// texture meshes of one request are built in: read from its text forms or
// its binary form (the layout of TextureMeshBase.h), the billboard's, the
// per-view blends and choices of angled texture coordinates, and the merge
// of the texture meshes of several components into one.
//
// Text forms, read through the creator:
//   inline:  "<" then records "u v" ">" "<" then records "a b c id" ">"
//            (0-based texture-vertex indices, a real texture id)
//   side file: the list reader has pushed the view-angle table and then the
//            side stream on the creator's stack; records
//            "TFACE image slot a b c" (a, b, c 1-based), "TOTAL_TVERTS n",
//            then "TVERTS x number u v w" (number 1-based); a face's texture
//            id is its image's view angle.
// Text is outside input: slots and numbers are bounded by kMaxTextIndex,
// a malformed record fails the read and leaves the mesh as it was.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/TLabel.h"
#include "render/TextureMeshBase.h"

struct AngleObject;

namespace QELapi {
class Vector;
}

namespace QELbase {
class Creator;
}

namespace QELrender {

// The faces that view texture coordinates are chosen for: vertex positions
// (x, y, z each), and per face record three vertex indices at its start.
// A mesh's own arrays fit as they are: 3 doubles per vertex, 6 integers
// per face (the indices and the edge flags).
struct FaceGeometry {
  const double* positions = nullptr;
  int32_t vertexCount = 0;
  const int32_t* faces = nullptr;
  int32_t faceStride = 3;
  int32_t faceCount = 0;
};

}  // namespace QELrender

// Hosts destroy texture meshes through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class RenderTextureMesh : public TextureMeshBase {
 public:
  static constexpr uint32_t kTypeCode = 27;
  // The largest slot or texture-vertex number a text form may give.
  static constexpr int32_t kMaxTextIndex = 1 << 20;

  RenderTextureMesh() = default;
  RenderTextureMesh(const RenderTextureMesh& other) = default;
  // Copies of the other's arrays; empty when it hands out none.
  explicit RenderTextureMesh(const QELapi::TextureMesh& other);
  RenderTextureMesh& operator=(const RenderTextureMesh&) = delete;
  ~RenderTextureMesh() = default;

  // QELapi::Param.
  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  bool readText(QELapi::Creator& creator) override;
  // The layout at the offset; the size or a negative code, empty after a failure.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  // QELapi::TextureMesh.
  const QELapi::TextureFace* getFaceArray() const override { return m_faces.empty() ? nullptr : m_faces.data(); }
  const QELapi::TextureVertex* getVertArray() const override { return m_verts.empty() ? nullptr : m_verts.data(); }
  QELapi::TextureFace* getFaces() const override;
  int32_t getNumFaces() const override { return int32_t(m_faces.size()); }
  int32_t getNumVerts() const override { return int32_t(m_verts.size()); }
  QELapi::TextureVertex* getVerts() const override;
  // Replace the array; false for a negative count, more records than the
  // layout holds, or a failed allocation (the array then stays).
  bool setFaces(const QELapi::TextureFace* faces, int32_t count) override;
  bool setVerts(const QELapi::TextureVertex* vertices, int32_t count) override;

  // On the index form of the texture fields, from the first face on: faces
  // of the old index (every face for a negative one) get the new index, and
  // indices above the old one close its gap. With mirrorU the texture
  // vertices of the changed faces get u = 1 - u, each once.
  virtual void remapTextureIndex(int32_t firstFace, int32_t oldIndex, int32_t newIndex, bool mirrorU);
  // For one view, from angled shots with weights: with blend the weighted
  // sum of the shots' texture coordinates, else (the weights rewritten to 1
  // for the heaviest, 0 for the rest) the heaviest shot's; the faces are
  // the heaviest shot's. Counts are the smallest among the shots of weight
  // 1e-6 or more, and a face corner beyond the texture vertices left points
  // at the first one; no such shot, or a heaviest entry without a texture
  // mesh, gives an empty mesh.
  virtual void blendTextureMeshes(bool blend, AngleObject* entries, int32_t count);
  // For one view: each face takes the texture coordinates of the angle mesh
  // (entry k for the angle k × 360 / n) nearest to the angle between the
  // face and the view, and the texture field of the mirrored angle's mesh.
  // False, and empty, for n below 1, no geometry or view, an angle mesh
  // missing, empty or of another face count, or an index outside its
  // vertices. firstId, when given, receives the first face's id of entry 0.
  virtual bool buildViewTextureMesh(const QELapi::TextureMesh* const* angleMeshes, int32_t n,
                                    const QELrender::FaceGeometry* geometry, const QELapi::Vector* view,
                                    double* firstId);
  // Grow to start + count records when that is more (new ones zero), then
  // copy count records from the source to start unless it is null. False
  // for negative numbers or more records than the layout holds.
  virtual bool putFaces(const QELapi::TextureFace* faces, int32_t start, int32_t count);
  virtual bool putVerts(const QELapi::TextureVertex* vertices, int32_t start, int32_t count);
  // The card's texture mesh (see the billboard mesh): 4 texture vertices
  // and 2 faces, 8 and 4 with the back side, every face of the id.
  virtual bool buildBillboardTextureMesh(bool twoSided, double id);
  virtual void setTextureId(double id);

  // Replace the arrays by copies of the other's; false, unchanged, when a
  // count is negative or a copy is missing.
  bool copyFrom(const QELapi::TextureMesh& other);
  void clear();
  // Room for that many records, so that growing to them allocates nothing.
  void reserve(size_t vertices, size_t faces);

  const QELbase::Vector<QELapi::TextureFace>& faces() const { return m_faces; }
  const QELbase::Vector<QELapi::TextureVertex>& vertices() const { return m_verts; }

 private:
  // Reads the layout from the span; the size or a negative code.
  int32_t readFrom(QELbase::Span& span);
  bool readInline(QELbase::Creator& creator);
  bool readSideFile(QELbase::Creator& creator);

  QELbase::Vector<QELapi::TextureFace> m_faces;
  QELbase::Vector<QELapi::TextureVertex> m_verts;
};

#pragma GCC diagnostic pop

// Appends the source's texture vertices and faces to the target, the face
// indices moved past the target's vertices and every texture id turned
// into the index of the id in ids (first + its position), ids equal within
// 0.0001 sharing one entry and new ones appended. A source without faces
// adds nothing and succeeds. False, with neither the target nor ids
// changed, for a negative count, a missing copy, a face index outside the
// source's texture vertices, or a result too large.
bool appendTextureMesh(RenderTextureMesh& target, const QELapi::TextureMesh& source, int32_t first,
                       QELbase::Vector<double>& ids);

namespace QELrender {

// The angle in degrees, in [0, 360), from the view to the face's normal,
// both projected onto the xy plane, counter-clockwise; 0 when either
// projection is shorter than 1e-7.
double faceViewAngle(const double* p0, const double* p1, const double* p2, const double* view);
// The index in [0, n) of the angle k × 360 / n nearest to the face's angle
// (a tie keeps the lower angle); 0 for n below 1 or a non-finite angle.
int32_t nearestAngleIndex(const double* p0, const double* p1, const double* p2, const QELapi::Vector& view,
                          int32_t n);

}  // namespace QELrender
