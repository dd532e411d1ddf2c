/*
 * Holds a mesh in two owned arrays, vertices and faces, and builds, copies, edits, streams and
 * transforms them. Loading, copying and building prepare both new blocks first and hand them to
 * adopt at the end, which releases the old ones; until then the blocks free themselves if a step
 * fails. Setting and putting entries work on one array and likewise release the old one only once
 * its replacement is complete. The stream form is two 32-bit counts, then the vertices, then the
 * faces.
 */
#include "render/RenderMesh.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "base/BinaryIO.h"
#include "base/TLabel.h"
#include "base/TransformMatrix.h"
#include "render/MeshArrays.h"

namespace {

using QELapi::MeshFace;
using QELapi::MeshVertex;

using QELrender::Block;
using QELrender::newEntries;

// The caller owns the result and frees it with the free hook. Null means either no entries or a
// failed allocation; only the count tells them apart.
template <class T>
T* copyOfEntries(const T* source, int32_t count) noexcept {
  if (!source || count < 1) return nullptr;
  void* copy = QELbase::tryAllocate(uint64_t(count) * sizeof(T), __FILE_NAME__, __LINE__);
  if (copy) std::memcpy(copy, source, uint64_t(count) * sizeof(T));
  return static_cast<T*>(copy);
}

// The array after copying count entries to start: the same array when it is
// long enough, else a new one with the present entries and zeros up to start.
template <class T>
bool putEntries(T*& array, int32_t& size, const T* source, int32_t start, int32_t count) {
  if (start < 0 || count < 0 || (count > 0 && !source)) return false;
  // Added in 64 bits, since two valid 32-bit values can exceed the 32-bit range together.
  const int64_t end = int64_t(start) + count;
  if (end > std::numeric_limits<int32_t>::max()) return false;
  if (end <= size) {
    // memmove, because the source may overlap the target within the same array.
    if (count > 0 && array) std::memmove(array + start, source, uint64_t(count) * sizeof(T));
    return true;
  }
  // end is larger than the present size here, so the new block is not null. With 4 entries, start
  // 6 and count 2 the array grows to 8: entries 0 to 3 are kept, 4 and 5 are zero, 6 and 7 come
  // from the source.
  Block<T> grown = newEntries<T>(end);
  if (size > 0) std::memcpy(grown.get(), array, uint64_t(size) * sizeof(T));
  // The source may lie in the old array: copy before releasing it.
  if (count) std::memcpy(grown.get() + start, source, uint64_t(count) * sizeof(T));
  QELbase::release(array);
  array = grown.release();
  size = int32_t(end);
  return true;
}

// Fills a fresh array first and swaps it in last, so a failed allocation leaves the old entries in
// place and the source may lie in the old array. A count of 0 empties the array.
template <class T>
bool setEntries(T*& array, int32_t& size, const T* source, int32_t count) {
  if (count < 0 || (count > 0 && !source)) return false;
  T* fresh = nullptr;
  int32_t freshSize = 0;
  if (!putEntries(fresh, freshSize, source, 0, count)) return false;
  QELbase::release(array);
  array = fresh;
  size = freshSize;
  return true;
}

void transformVertex(const QELbase::TransformMatrix& m, MeshVertex& v) {
  double p[3] = {v.x, v.y, v.z};
  m.transformPoint(p);
  v = MeshVertex{p[0], p[1], p[2]};
}

}  // namespace

RenderMesh::RenderMesh(double width, double height, bool twoSided) { buildBillboard(width, height, twoSided); }

// The result is dropped, so a mesh that fails to deliver its arrays gives an empty one here.
RenderMesh::RenderMesh(const QELapi::Mesh& mesh) { copyFrom(mesh); }

RenderMesh::RenderMesh(const RenderMesh& other) : MeshBase(other) {
  // The blocks own the memory until adopt: if the second allocation throws, the destructor does
  // not run for the unfinished object, and the first block frees itself.
  Block<MeshVertex> vertices = newEntries<MeshVertex>(other.m_numVerts);
  Block<MeshFace> faces = newEntries<MeshFace>(other.m_numFaces);
  if (vertices) std::memcpy(vertices.get(), other.m_verts, uint64_t(other.m_numVerts) * kRecordSize);
  if (faces) std::memcpy(faces.get(), other.m_faces, uint64_t(other.m_numFaces) * kRecordSize);
  adopt(vertices.release(), other.m_numVerts, faces.release(), other.m_numFaces);
}

RenderMesh::~RenderMesh() {
  QELbase::release(m_verts);
  QELbase::release(m_faces);
}

void RenderMesh::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

QELbase::LiveSet& RenderMesh::liveMeshes() {
  // Never destroyed: meshes may outlive the static objects of the process.
  alignas(QELbase::LiveSet) static unsigned char storage[sizeof(QELbase::LiveSet)];
  static QELbase::LiveSet* live = new (storage) QELbase::LiveSet();
  return *live;
}

RenderMesh* RenderMesh::fromHost(const QELapi::Mesh* mesh, uint64_t* serial) {
  return static_cast<RenderMesh*>(liveMeshes().find(mesh, serial));
}

const TLabel& RenderMesh::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("RenderMesh"), 0, false);
  return name;
}

QELapi::Param* RenderMesh::clone() const { return QEL_COPY(*this); }

// Takes ownership of both blocks. The held arrays are released first, so the member pointers must
// be valid or null even when a constructor calls this. A null array forces its count to 0, which
// lets loops rely on the count alone.
void RenderMesh::adopt(MeshVertex* vertices, int32_t numVerts, MeshFace* faces, int32_t numFaces) {
  QELbase::release(m_verts);
  QELbase::release(m_faces);
  m_verts = vertices;
  m_numVerts = vertices ? numVerts : 0;
  m_faces = faces;
  m_numFaces = faces ? numFaces : 0;
}

int32_t RenderMesh::fromStream(std::istream& in, int32_t offset, uint32_t) {
  // Emptied first, so that a failed read leaves an empty mesh and not the previous one.
  adopt(nullptr, 0, nullptr, 0);
  return QELbase::noThrow<int32_t>(kStreamOther, [&]() -> int32_t {
    QELbase::Span span;
    int32_t r = QELbase::Span::ofStream(in, offset, &span);
    int32_t nv = 0, nf = 0;
    if (r >= 0) r = span.read(nv);
    if (r >= 0) r = span.read(nf);
    if (r < 0) return r;
    // Has to come before the casts to unsigned below, which would turn a negative count into a
    // huge one.
    if (nv < 0 || nf < 0) return kStreamInvalid;
    // Both arrays must lie in the stream before either is allocated.
    if ((r = span.need(uint64_t(nv) + uint64_t(nf), kRecordSize)) < 0) return r;
    Block<MeshVertex> vertices = newEntries<MeshVertex>(nv);
    Block<MeshFace> faces = newEntries<MeshFace>(nf);
    // A count of 0 has a null block and nothing to read, so the call is skipped.
    if (nv && (r = span.readBytes(vertices.get(), uint64_t(nv) * kRecordSize)) < 0) return r;
    if (nf && (r = span.readBytes(faces.get(), uint64_t(nf) * kRecordSize)) < 0) return r;
    adopt(vertices.release(), nv, faces.release(), nf);
    return int32_t(span.position() - offset);
  });
}

int32_t RenderMesh::size() const {
  // 8 bytes for the two counts plus one record per vertex and face; both kinds have the same
  // record size. A total too large for a stream offset gives an error code, which toStream passes
  // on before writing.
  const int64_t total = 8 + int64_t(kRecordSize) * (int64_t(m_numVerts) + m_numFaces);
  return total > QELbase::kMaxStreamOffset ? int32_t(kStreamLengthOutOfRange) : int32_t(total);
}

int32_t RenderMesh::toStream(std::ostream& out, int32_t offset) const {
  const int32_t total = size();
  if (total < 0) return total;
  int64_t at = offset;
  int32_t r = QELbase::writeField(out, at, m_numVerts);
  if (r >= 0) r = QELbase::writeField(out, at + 4, m_numFaces);
  at += 8;
  if (r >= 0 && m_numVerts) r = QELbase::writeBlock(out, at, m_verts, uint64_t(m_numVerts) * kRecordSize, 8);
  at += int64_t(m_numVerts) * kRecordSize;
  if (r >= 0 && m_numFaces) r = QELbase::writeBlock(out, at, m_faces, uint64_t(m_numFaces) * kRecordSize, 4);
  return r < 0 ? r : total;
}

QELapi::MeshFace* RenderMesh::getFaces() const { return copyOfEntries(m_faces, m_numFaces); }

QELapi::MeshVertex* RenderMesh::getVerts() const { return copyOfEntries(m_verts, m_numVerts); }

bool RenderMesh::setFaces(const MeshFace* faces, int32_t count) {
  return QELbase::noThrow(false, [&] { return setEntries(m_faces, m_numFaces, faces, count); });
}

bool RenderMesh::setVerts(const MeshVertex* vertices, int32_t count) {
  return QELbase::noThrow(false, [&] { return setEntries(m_verts, m_numVerts, vertices, count); });
}

// Vertex indexes are stored unchecked; intersectMesh skips a face that names a vertex outside the
// array.
bool RenderMesh::putFaces(const MeshFace* faces, int32_t start, int32_t count) {
  return QELbase::noThrow(false, [&] { return putEntries(m_faces, m_numFaces, faces, start, count); });
}

bool RenderMesh::putVerts(const MeshVertex* vertices, int32_t start, int32_t count) {
  return QELbase::noThrow(false, [&] { return putEntries(m_verts, m_numVerts, vertices, start, count); });
}

bool RenderMesh::copyFrom(const QELapi::Mesh& mesh) {
  const int32_t nv = mesh.getNumVerts();
  const int32_t nf = mesh.getNumFaces();
  Block<MeshVertex> vertices(nv > 0 ? mesh.getVerts() : nullptr);
  Block<MeshFace> faces(nf > 0 ? mesh.getFaces() : nullptr);
  // A null array with a nonzero count means that the copy failed. The mesh is then emptied, so
  // faces are never kept without their vertices, but the smoothing angle is taken over in either
  // case.
  const bool complete = nv >= 0 && nf >= 0 && (nv == 0 || vertices) && (nf == 0 || faces);
  m_smoothingAngle = mesh.getSmoothingAngle();
  if (!complete) {
    adopt(nullptr, 0, nullptr, 0);
    return false;
  }
  adopt(vertices.release(), nv, faces.release(), nf);
  return true;
}

// Exchanging the outer corners reverses the winding and so the normal. The edge flags must follow
// their edges: the new AB is the old BC and the reverse, while CA joins the same two corners. Face
// 0, 1, 3 with flags 1, 0, 1 becomes 3, 1, 0 with flags 0, 1, 1.
void RenderMesh::flipFaces() {
  for (int32_t i = 0; i < m_numFaces; ++i) {
    MeshFace& f = m_faces[i];
    std::swap(f.vertA, f.vertC);
    std::swap(f.edgeAB, f.edgeBC);
  }
}

void RenderMesh::transform(const QELbase::TransformMatrix& m, bool mirrorBack) {
  // Eight vertices are taken to be the two-sided billboard, front first; only the count is tested.
  // Any other mesh is transformed uniformly.
  if (!mirrorBack || m_numVerts != 8) {
    for (int32_t i = 0; i < m_numVerts; ++i) transformVertex(m, m_verts[i]);
    return;
  }
  QELbase::TransformMatrix back(m);
  back.rotate(0.0, 0.0, 1.0, 180.0);
  for (int32_t i = 0; i < 4; ++i) transformVertex(m, m_verts[i]);
  for (int32_t i = 4; i < 8; ++i) {
    MeshVertex& v = m_verts[i];
    // Negating x and y is a half turn about the z axis; it is applied to the back corners before
    // the turned matrix.
    v = MeshVertex{-v.x, -v.y, v.z};
    transformVertex(back, v);
  }
}

// Builds an upright rectangle in the x-z plane, centred on x = 0 with its lower edge at z = 0. By
// their winding the front faces have normals towards -y and the back faces towards +y.
void RenderMesh::buildBillboard(double w, double h, bool twoSided) {
  const int32_t nv = twoSided ? 8 : 4;
  const int32_t nf = twoSided ? 4 : 2;
  Block<MeshVertex> vertices = newEntries<MeshVertex>(nv);
  Block<MeshFace> faces = newEntries<MeshFace>(nf);
  // Sets the back slightly off along y so that the two sides do not coincide: 0.002 for a width of
  // 200.
  const double d = w / 100000.0;
  const MeshVertex corners[] = {{w / 2, 0, 0}, {w / 2, 0, h}, {-w / 2, 0, h}, {-w / 2, 0, 0},
                                {w / 2, d, 0}, {w / 2, d, h}, {-w / 2, d, h}, {-w / 2, d, 0}};
  // Every face, the back ones too, flags its first and third edges.
  const MeshFace quads[] = {{0, 1, 3, 1, 0, 1}, {2, 3, 1, 1, 0, 1}, {7, 5, 4, 1, 0, 1}, {5, 7, 6, 1, 0, 1}};
  // The tables list the front first, so a one-sided billboard copies just their first 4 corners
  // and 2 faces.
  std::memcpy(vertices.get(), corners, sizeof(MeshVertex) * size_t(nv));
  std::memcpy(faces.get(), quads, sizeof(MeshFace) * size_t(nf));
  adopt(vertices.release(), nv, faces.release(), nf);
}
