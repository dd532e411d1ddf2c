// RenderMesh: the in-memory mesh (type code 25) that the library builds for
// one view and hands to hosts: copies of stored meshes after their
// transforms, billboard cards, and meshes read from text descriptions. It
// owns its arrays (allocated through the hooks, so hosts can free copies
// with the free hook) and adds the editing steps the component code uses.
//
// Binary form, the same bytes as a stored mesh:
//   offset 0          vertex count nv, signed 32-bit
//   offset 4          face count nf, signed 32-bit
//   offset 8          nv MeshVertex records (x, y, z doubles)
//   offset 8 + 24 nv  nf MeshFace records (six signed 32-bit fields)
//
// Text forms, after an optional word "flipFaces" (which swaps vertA and
// vertC of every face read, leaving the edge flags as read):
//   inline: "<" x y z ... ">" "<" a b c ab bc ca ... ">";
//   MTV:    a quoted TRN file and a quoted component name; the component's
//           "MTV_filename" names a file of records "VERTEX i x y z"
//           (1-based i) followed by "FACE j a b c [ab bc ca]" (0-based slot
//           j, 1-based vertex numbers, flags 1 when absent).
// Indices without a record stay all zeros; an index past kMaxTextEntries,
// a VERTEX below 1 or a FACE slot below 0 is a reported error.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/LiveSet.h"
#include "render/MeshBase.h"

namespace QELbase {
class Creator;
class TransformMatrix;
}  // namespace QELbase

// Hosts destroy meshes through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class RenderMesh : public MeshBase {
 public:
  static constexpr uint32_t kTypeCode = 25;
  // Entries a text form may give: more would let a short text allocate
  // gigabytes.
  static constexpr int32_t kMaxTextEntries = 1 << 24;
  static constexpr int32_t kRecordSize = 24;

  RenderMesh() = default;
  // A billboard card (buildBillboard).
  RenderMesh(double width, double height, bool twoSided);
  // Copies taken through the interface (copyFrom); throws std::bad_alloc.
  explicit RenderMesh(const QELapi::Mesh& mesh);
  // Throws std::bad_alloc.
  RenderMesh(const RenderMesh& other);
  RenderMesh& operator=(const RenderMesh&) = delete;
  ~RenderMesh();

  // Slots 0 to 8 (QELapi::Param).
  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // Either text form, through the library's own creator only. On failure
  // the mesh keeps its content.
  bool readText(QELapi::Creator& creator) override;
  // The stored layout into new arrays; the bytes read or a negative code,
  // the mesh empty after a failure. Counts are checked against the bytes
  // the stream holds before anything is allocated.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  // 8 + 24 (nv + nf), or -14 when that does not fit a stored form.
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Slots 11 to 18 (QELapi::Mesh after the smoothing angle).
  const QELapi::MeshFace* getFaceArray() const override { return m_faces; }
  const QELapi::MeshVertex* getVertArray() const override { return m_verts; }
  QELapi::MeshFace* getFaces() const override;
  int32_t getNumFaces() const override { return m_numFaces; }
  int32_t getNumVerts() const override { return m_numVerts; }
  QELapi::MeshVertex* getVerts() const override;
  // The array becomes a copy of count entries; false (nothing changed) for
  // a negative count or a null source with entries.
  bool setFaces(const QELapi::MeshFace* faces, int32_t count) override;
  bool setVerts(const QELapi::MeshVertex* vertices, int32_t count) override;

  // Slots 19 and 20: copy count entries to position start, growing the
  // array to start + count when it is shorter; entries skipped between the
  // old end and start are zeros. False, nothing changed, for a negative
  // start or count, an end past the signed 32-bit range, or a null source
  // with entries.
  virtual bool putFaces(const QELapi::MeshFace* faces, int32_t start, int32_t count);
  virtual bool putVerts(const QELapi::MeshVertex* vertices, int32_t start, int32_t count);

  // Replaces everything by copies taken through the interface. False, the
  // mesh then empty, when the other cannot give its counts or arrays;
  // throws std::bad_alloc.
  bool copyFrom(const QELapi::Mesh& mesh);
  // Reverses the winding of every face: vertA and vertC swap, edgeAB and
  // edgeBC swap.
  void flipFaces();
  // Every vertex by m. With mirrorBack and exactly 8 vertices (a two-sided
  // card), the back four (x, y, z) go to m' (-x, -y, z) instead, where m' is
  // m followed by a half turn about the z axis.
  void transform(const QELbase::TransformMatrix& m, bool mirrorBack);
  // A card in the plane y = 0, centred on x = 0, bottom edge on z = 0, its
  // front facing -y; two-sided adds a back quad w / 100000 towards +y.
  // Throws std::bad_alloc.
  void buildBillboard(double width, double height, bool twoSided);
  // Turns the card (4 vertices or more) about the z axis to face the view
  // direction; with a guide it tilts it to the view's elevation too and
  // moves its centre to where the line from the centre to the view point
  // crosses the guide (only a library mesh guides the placement). A missed
  // guide is logged and, with tellHost, shown to the host; the card is then
  // turned but not moved, and the result is false.
  bool viewDependentTransform(const Vector& view, const QELapi::Mesh* guide, bool tellHost = true);

  // The library's own live render mesh behind a host's mesh pointer, else
  // null: the pointer is only compared with the live meshes, never read.
  // *serial receives the found mesh's serial number.
  static RenderMesh* fromHost(const QELapi::Mesh* mesh, uint64_t* serial = nullptr);
  // A number no other render mesh of the process has.
  uint64_t serial() const { return m_live.serial(); }

 protected:
  // Takes the arrays (allocated through the hooks) and their counts.
  void adopt(QELapi::MeshVertex* vertices, int32_t numVerts, QELapi::MeshFace* faces, int32_t numFaces);

 private:
  int32_t m_numFaces = 0;
  int32_t m_numVerts = 0;
  QELapi::MeshFace* m_faces = nullptr;
  QELapi::MeshVertex* m_verts = nullptr;
  static QELbase::LiveSet& liveMeshes();
  QELbase::LiveSet::Entry m_live{liveMeshes(), static_cast<const QELapi::Mesh*>(this), this};
};

#pragma GCC diagnostic pop
