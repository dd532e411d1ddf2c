/*
 * Keeps texture vertices and faces in two vectors and moves them between the binary layout, arrays
 * exchanged with hosts, the billboard card and a merged mesh. Operations that replace an array
 * fill a new one first and swap it in at the end, so a failure leaves the old content; reading a
 * stream differs, as it empties the mesh beforehand. Vertices and faces share one limit,
 * kMaxTextureRecords, so growing either is checked against the size of the other. A face's texture
 * field holds an id or an index: appendTextureMesh turns ids into indices, and remapTextureIndex
 * expects that index form.
 */
#include "render/RenderTextureMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using QELapi::TextureFace;
using QELapi::TextureVertex;
using QELrender::kMaxTextureRecords;

template <class T>
T* copyRecords(const QELbase::Vector<T>& records) {
  T* copy = QELrender::newRecords<T>(int32_t(records.size()));
  if (copy) std::memcpy(copy, records.data(), records.size() * sizeof(T));
  return copy;
}

// Grows to start + count when that is more and copies the source in; the
// array stays as it was when the allocation fails.
template <class T>
bool putRecords(QELbase::Vector<T>& records, int64_t otherRecords, const T* source, int32_t start,
                int32_t count) {
  if (start < 0 || count < 0) return false;
  // The sum is taken in 64 bits: start 2147483647 with count 1 gives 2147483648 and is refused by
  // the limit instead of wrapping to a negative end.
  const int64_t end = int64_t(start) + count;
  if (end + otherRecords > kMaxTextureRecords) return false;
  if (end > int64_t(records.size())) records.resize(size_t(end));
  // With a null source the array still grows; the new records stay zero and the existing ones keep
  // their values.
  if (source && count > 0) std::memcpy(records.data() + start, source, size_t(count) * sizeof(T));
  return true;
}

// The source's arrays as copies; false when a count is negative or a copy
// is missing.
bool takeCopies(const QELapi::TextureMesh& source, int32_t* nt, int32_t* nf,
                QELrender::OwnedRecords<TextureVertex>& verts, QELrender::OwnedRecords<TextureFace>& faces) {
  *nt = source.getNumVerts();
  *nf = source.getNumFaces();
  // Negative counts are refused before an array is requested. A zero count asks for no array and
  // passes with a null owner, while a positive count without a copy fails.
  if (*nt < 0 || *nf < 0) return false;
  verts.reset(*nt > 0 ? source.getVerts() : nullptr);
  faces.reset(*nf > 0 ? source.getFaces() : nullptr);
  return (*nt == 0 || verts) && (*nf == 0 || faces);
}

bool cornersWithin(const TextureFace& face, int32_t vertices) {
  return face.vertA >= 0 && face.vertA < vertices && face.vertB >= 0 && face.vertB < vertices && face.vertC >= 0 &&
         face.vertC < vertices;
}

// The index of the id among ids, counted from first, within the tolerance;
// appended when none is near. -1 when the index would not fit 32 bits.
int64_t idIndex(QELbase::Vector<double>& ids, int32_t first, float id) {
  // The first id within the tolerance wins, not the nearest. With ids {0, 45} and first 10, the id
  // 45 gives 11, while 90 is appended and gives 12. A NaN never compares as near, so it gets a new
  // entry each time.
  size_t j = 0;
  while (j < ids.size() && !(std::fabs(ids[j] - double(id)) < QELrender::kTextureIdTolerance)) ++j;
  const int64_t index = int64_t(first) + int64_t(j);
  // Tested before the append, so a refused index leaves ids as it was.
  if (index > INT32_MAX) return -1;
  if (j == ids.size()) ids.push_back(double(id));
  return index;
}

}  // namespace

// The result can be dropped: both arrays start empty and copyFrom touches them only on success.
RenderTextureMesh::RenderTextureMesh(const QELapi::TextureMesh& other) { copyFrom(other); }

void RenderTextureMesh::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& RenderTextureMesh::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("RenderTextureMesh"), 0, false);
  return name;
}

QELapi::Param* RenderTextureMesh::clone() const { return QEL_COPY(*this); }

void RenderTextureMesh::reserve(size_t vertices, size_t faces) {
  m_verts.reserve(vertices);
  m_faces.reserve(faces);
}

void RenderTextureMesh::clear() {
  m_faces = {};
  m_verts = {};
}

bool RenderTextureMesh::copyFrom(const QELapi::TextureMesh& other) {
  return QELbase::noThrow(false, [&] {
    int32_t nt = 0, nf = 0;
    QELrender::OwnedRecords<TextureVertex> verts;
    QELrender::OwnedRecords<TextureFace> faces;
    // The counts are added in 64 bits, since two large 32-bit counts could overflow. The copies
    // are complete before either member changes, so a mesh can even be copied from itself.
    if (!takeCopies(other, &nt, &nf, verts, faces) || int64_t(nt) + nf > kMaxTextureRecords) return false;
    QELbase::Vector<TextureVertex> newVerts(verts.get(), verts.get() + nt);
    QELbase::Vector<TextureFace> newFaces(faces.get(), faces.get() + nf);
    m_verts.swap(newVerts);
    m_faces.swap(newFaces);
    return true;
  });
}

int32_t RenderTextureMesh::readFrom(QELbase::Span& span) {
  int32_t nt = 0, nf = 0;
  int32_t r = span.read(nt);
  if (r >= 0) r = span.read(nf);
  if (r < 0) return r;
  if (nt < 0 || nf < 0) return kStreamInvalid;
  // Both counts against the bytes left before anything is allocated.
  r = span.need(uint64_t(nt) + uint64_t(nf), QELrender::kTextureRecord);
  if (r < 0) return r;
  QELbase::Vector<TextureVertex> verts(static_cast<size_t>(nt));
  QELbase::Vector<TextureFace> faces(static_cast<size_t>(nf));
  if (nt > 0) r = span.readBytes(verts.data(), uint64_t(nt) * sizeof(TextureVertex));
  if (r >= 0 && nf > 0) r = span.readBytes(faces.data(), uint64_t(nf) * sizeof(TextureFace));
  if (r < 0) return r;
  // Both blocks have been read by now; a short or failing read returns earlier and never leaves
  // new vertices beside old faces.
  m_verts.swap(verts);
  m_faces.swap(faces);
  return size();
}

int32_t RenderTextureMesh::fromStream(std::istream& in, int32_t offset, uint32_t) {
  // Clearing comes before the stream is touched, so a bad offset, a negative code or an exception
  // ends with an empty mesh; readFrom changes the members only when it succeeds.
  clear();
  return QELbase::noThrow<int32_t>(kStreamOther, [&] {
    QELbase::Span span;
    const int32_t r = QELbase::Span::ofStream(in, offset, &span);
    return r < 0 ? r : readFrom(span);
  });
}

int32_t RenderTextureMesh::size() const {
  return int32_t(QELrender::textureMeshSize(int64_t(m_verts.size()), int64_t(m_faces.size())));
}

int32_t RenderTextureMesh::toStream(std::ostream& out, int32_t offset) const {
  const int32_t nt = getNumVerts(), nf = getNumFaces();
  // The position is kept in 64 bits so that offset plus block sizes cannot wrap. It advances even
  // after a failed write, but r then blocks the later writes and the first negative code is
  // returned.
  int64_t at = offset;
  int32_t r = QELbase::writeField(out, at, nt);
  if (r >= 0) r = QELbase::writeField(out, at + 4, nf);
  at += QELrender::kTextureMeshHeader;
  if (r >= 0 && nt > 0) r = QELbase::writeBlock(out, at, m_verts.data(), uint64_t(nt) * sizeof(TextureVertex), 8);
  at += int64_t(nt) * QELrender::kTextureRecord;
  if (r >= 0 && nf > 0) r = QELbase::writeBlock(out, at, m_faces.data(), uint64_t(nf) * sizeof(TextureFace), 4);
  return r < 0 ? r : size();
}

TextureFace* RenderTextureMesh::getFaces() const {
  return QELbase::noThrow<TextureFace*>(nullptr, [&] { return copyRecords(m_faces); });
}

TextureVertex* RenderTextureMesh::getVerts() const {
  return QELbase::noThrow<TextureVertex*>(nullptr, [&] { return copyRecords(m_verts); });
}

bool RenderTextureMesh::setFaces(const TextureFace* faces, int32_t count) {
  return QELbase::noThrow(false, [&] {
    QELbase::Vector<TextureFace> fresh;
    // Filling a separate vector means the source may be this mesh's own array. A null source with
    // a positive count gives that many zero faces.
    if (!putRecords(fresh, int64_t(m_verts.size()), faces, 0, count)) return false;
    m_faces.swap(fresh);
    return true;
  });
}

bool RenderTextureMesh::setVerts(const TextureVertex* vertices, int32_t count) {
  return QELbase::noThrow(false, [&] {
    QELbase::Vector<TextureVertex> fresh;
    if (!putRecords(fresh, int64_t(m_faces.size()), vertices, 0, count)) return false;
    m_verts.swap(fresh);
    return true;
  });
}

bool RenderTextureMesh::putFaces(const TextureFace* faces, int32_t start, int32_t count) {
  return putRecords(m_faces, int64_t(m_verts.size()), faces, start, count);
}

bool RenderTextureMesh::putVerts(const TextureVertex* vertices, int32_t start, int32_t count) {
  return putRecords(m_verts, int64_t(m_faces.size()), vertices, start, count);
}

void RenderTextureMesh::setTextureId(double id) {
  for (TextureFace& face : m_faces) QELrender::setTextureIdOf(face, id);
}

bool RenderTextureMesh::buildBillboardTextureMesh(bool twoSided, double id) {
  // The back vertices repeat the front ones in reverse order, so vertex 7 - i has the coordinates
  // of vertex i. Each quad is split along one diagonal, 1-3 in front and 5-7 behind. The last
  // field of each face is a placeholder that setTextureId overwrites.
  static constexpr TextureVertex kVerts[8] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}};
  static constexpr TextureFace kFaces[4] = {{0, 1, 3, 0}, {2, 3, 1, 0}, {7, 5, 4, 0}, {5, 7, 6, 0}};
  return QELbase::noThrow(false, [&] {
    const size_t sides = twoSided ? 2 : 1;
    QELbase::Vector<TextureVertex> verts(kVerts, kVerts + 4 * sides);
    QELbase::Vector<TextureFace> faces(kFaces, kFaces + 2 * sides);
    m_verts.swap(verts);
    m_faces.swap(faces);
    setTextureId(id);
    return true;
  });
}

void RenderTextureMesh::remapTextureIndex(int32_t firstFace, int32_t oldIndex, int32_t newIndex, bool mirrorU) {
  QELbase::noThrow([&] {
    // One mark per vertex makes a corner shared by several changed faces flip once; flipping
    // inside the face loop would take u from 0.25 to 0.75 and back. Without mirrorU the vector is
    // empty, which makes the corner test below reject every corner and the last loop end at once.
    QELbase::Vector<bool> marks(mirrorU ? m_verts.size() : 0, false);
    const int32_t nt = getNumVerts();
    for (size_t f = size_t(std::max(firstFace, 0)); f < m_faces.size(); ++f) {
      TextureFace& face = m_faces[f];
      const int32_t index = QELrender::textureIndexOf(face);
      // With oldIndex 2 and newIndex 5, the indices 1, 2, 3 become 1, 5, 2. The new index is
      // stored as given and not lowered itself, so it must already count in the numbering after
      // the gap has closed.
      if (oldIndex < 0 || index == oldIndex) {
        QELrender::setTextureIndexOf(face, newIndex);
        for (const int32_t corner : {face.vertA, face.vertB, face.vertC}) {
          if (corner >= 0 && corner < int32_t(marks.size())) marks[size_t(corner)] = true;
        }
      } else if (index > oldIndex) {
        QELrender::setTextureIndexOf(face, index - 1);
      }
    }
    for (int32_t i = 0; i < nt && !marks.empty(); ++i) {
      if (marks[size_t(i)]) m_verts[size_t(i)].u = 1 - m_verts[size_t(i)].u;
    }
  });
}

bool appendTextureMesh(RenderTextureMesh& target, const QELapi::TextureMesh& source, int32_t first,
                       QELbase::Vector<double>& ids) {
  // Ids are appended while the faces are still being checked, so the old length is kept to cut
  // them off again after a failure, including one raised as an exception.
  const size_t idsBefore = ids.size();
  const bool appended = QELbase::noThrow(false, [&] {
    int32_t nt = 0, nf = 0;
    QELrender::OwnedRecords<TextureVertex> verts;
    QELrender::OwnedRecords<TextureFace> faces;
    if (!takeCopies(source, &nt, &nf, verts, faces)) return false;
    // Returns before the vertices are appended, so a source with vertices but no faces leaves the
    // target unchanged.
    if (nf == 0) return true;
    const int32_t nt0 = target.getNumVerts(), nf0 = target.getNumFaces();
    if (int64_t(nt0) + nt + nf0 + nf > kMaxTextureRecords) return false;
    for (int32_t f = 0; f < nf; ++f) {
      TextureFace& face = faces.get()[f];
      // Corners are checked against the source's own count before they are moved: with 4 vertices
      // in the target, corners 0, 1, 3 become 4, 5, 7. The edits go to the copies, so the source
      // keeps its ids.
      if (!cornersWithin(face, nt)) return false;
      const int64_t index = idIndex(ids, first, QELrender::textureIdOf(face));
      if (index < 0) return false;
      face.vertA += nt0;
      face.vertB += nt0;
      face.vertC += nt0;
      QELrender::setTextureIndexOf(face, int32_t(index));
    }
    // Room for both first: a failed allocation then changes neither array.
    target.reserve(size_t(nt0) + size_t(nt), size_t(nf0) + size_t(nf));
    // The total was checked above and the room is reserved, so neither call should fail after the
    // other has changed the target.
    return target.putVerts(verts.get(), nt0, nt) && target.putFaces(faces.get(), nf0, nf);
  });
  if (!appended) ids.resize(idsBefore);
  return appended;
}
