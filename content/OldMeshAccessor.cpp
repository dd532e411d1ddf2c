/*
 * Serves an embedded mesh straight from its stream: counts, block size, vertices and faces are
 * read on request at places computed from the block's offset, and no count is kept between calls.
 * The size, the vertices and the faces first try one read of the header; when that fails or looks
 * unsound, they fall back to separate reads that report what went wrong. Vertices then pass
 * through a scaling and a half turn, which depend on the height set beforehand.
 */
#include "content/OldMeshAccessor.h"

#include <cmath>
#include <limits>

#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/TransformMatrix.h"

namespace {

// The extra record is always there; a count without it, or one that does
// not fit an int, is no mesh.
bool soundRecords(uint32_t records) {
  return records != 0 && records <= uint32_t(std::numeric_limits<int32_t>::max());
}

}  // namespace

OldMeshAccessor::OldMeshAccessor(const OldMeshAccessor& other)
    : MeshAccessor(other), m_width(other.m_width), m_height(other.m_height) {}

void OldMeshAccessor::copyFrom(const OldMeshAccessor& other) {
  MeshAccessor::copyFrom(other);
  m_width = other.m_width;
  m_height = other.m_height;
}

void OldMeshAccessor::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& OldMeshAccessor::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("OldMeshAccessor"), 0, false);
  return name;
}

QELapi::Param* OldMeshAccessor::clone() const { return QEL_COPY(*this); }

void OldMeshAccessor::resetSize() {
  m_width = 1.0;
  m_height = 1.0;
}

int32_t OldMeshAccessor::getNumVerts() const {
  if (!streamPtr()) return kStreamNoStream;
  uint32_t records = 0;
  if (readAt(getNumVertsOffset(), &records, sizeof records) < 0)
    return reportStreamError(kRead, "getNumVerts");
  if (!soundRecords(records)) return logStreamCode("getNumVerts", kStreamInvalid);
  // The last record is no vertex: 5 records give 4 vertices, and 1 record gives an empty mesh.
  return int32_t(records - 1);
}

int64_t OldMeshAccessor::getFacesOffset() const {
  const int32_t n = getNumVerts();
  // Puts the extra record back before sizing: 4 vertices mean 5 records, so the faces start 16 +
  // 24 × 5 = 136 bytes after the offset. A negative code passes through in place of an offset.
  return n < 0 ? n : offset() + blockSize(int64_t(n) + 1, 0);
}

bool OldMeshAccessor::readSoundHeader(Header* header, uint64_t count) const {
  // A failed read is not reported here: the checked path clears the
  // stream's state and reads again, so it reports as before.
  if (readAt(offset(), header, count) < 0 || !soundRecords(header->records)) return false;
  // Callers narrow the face count to an int, so it gets the same upper limit as the records; 0
  // faces is sound.
  return header->faces <= uint32_t(std::numeric_limits<int32_t>::max());
}

int32_t OldMeshAccessor::size() const {
  Header header{};
  int64_t total = 0;
  if (readSoundHeader(&header, kCountsSize)) {
    total = blockSize(header.records, header.faces);
  } else {
    const int32_t n = getNumVerts();
    if (n < 0) return n;
    const int32_t m = getNumFaces();
    if (m < 0) return m;
    total = blockSize(int64_t(n) + 1, m);
  }
  const int64_t end = streamSize();
  if (end < 0) return reportStreamError(kRead, "size");
  // Compared in 64 bits before narrowing, since two counts near 2^31 give a total far beyond an
  // int.
  if (offset() + total > end || total > std::numeric_limits<int32_t>::max()) {
    return logStreamCode("size", kStreamBeyondLimit);
  }
  return int32_t(total);
}

int32_t OldMeshAccessor::readMaxZ(double* maxZ) const {
  if (!streamPtr()) return kStreamNoStream;
  if (readAt(int64_t(offset()) + 8, maxZ, sizeof *maxZ) < 0) return reportStreamError(kRead, "getMaxZ");
  return 0;
}

double OldMeshAccessor::getMaxZ() const {
  double maxZ = 0;
  return readMaxZ(&maxZ) < 0 ? -1.0 : maxZ;
}

QELapi::MeshVertex* OldMeshAccessor::getVerts() const {
  Header header{};
  if (!readSoundHeader(&header, sizeof header)) return checkedVerts();
  // A max Z of 0 (or one that overflows the scale) would scale by infinity.
  const double s = m_height / header.maxZ;
  // The checked path works out the same scale again and logs it as invalid.
  if (!std::isfinite(s)) return checkedVerts();
  const auto n = int32_t(header.records - 1);
  QELapi::MeshVertex* vertices = QELbase::noThrow<QELapi::MeshVertex*>(nullptr, [&] {
    return static_cast<QELapi::MeshVertex*>(readRecords(n, getVertsOffset(), "getVerts"));
  });
  return vertices ? moved(vertices, n, s) : nullptr;
}

// Takes max Z before the vertices, so that an unusable scale is reported without a vertex block
// having been read.
QELapi::MeshVertex* OldMeshAccessor::checkedVerts() const {
  double maxZ = 0;
  if (readMaxZ(&maxZ) < 0) return nullptr;
  const double s = m_height / maxZ;
  if (!std::isfinite(s)) {
    logStreamCode("getVerts", kStreamInvalid);
    return nullptr;
  }
  const int32_t n = getNumVerts();
  QELapi::MeshVertex* vertices = MeshAccessor::getVerts();
  return vertices ? moved(vertices, n, s) : nullptr;
}

// Takes over the vertices and changes them in place; on failure they are released here, so the
// caller must not touch them again. With s = 0.5 the point (2, 4, 6) becomes (-1, -2, 3).
QELapi::MeshVertex* OldMeshAccessor::moved(QELapi::MeshVertex* vertices, int32_t n, double s) {
  const bool done = QELbase::noThrow(false, [&] {
    QELbase::TransformMatrix m;
    m.scale(s, s, s);
    m.rotateZ(180.0);
    for (int32_t i = 0; i < n; ++i) m.transformPoint(&vertices[i].x);
    return true;
  });
  if (done) return vertices;
  QELbase::release(vertices);
  return nullptr;
}

QELapi::MeshFace* OldMeshAccessor::getFaces() const {
  Header header{};
  if (!readSoundHeader(&header, kCountsSize)) return MeshAccessor::getFaces();
  return QELbase::noThrow<QELapi::MeshFace*>(nullptr, [&] {
    // The stored record count already includes the extra record, so nothing is added here, unlike
    // in getFacesOffset.
    const int64_t at = int64_t(offset()) + blockSize(header.records, 0);
    return static_cast<QELapi::MeshFace*>(readRecords(int32_t(header.faces), at, "getFaces"));
  });
}
