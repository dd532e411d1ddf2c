#include "content/OldMeshAccessor.h"

#include <cmath>
#include <limits>

#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/TransformMatrix.h"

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
  // The extra record is always there; a count without it, or one that does
  // not fit an int, is no mesh.
  if (records == 0 || records > uint32_t(std::numeric_limits<int32_t>::max())) {
    return logStreamCode("getNumVerts", kStreamInvalid);
  }
  return int32_t(records - 1);
}

int64_t OldMeshAccessor::getFacesOffset() const {
  const int32_t n = getNumVerts();
  return n < 0 ? n : offset() + blockSize(int64_t(n) + 1, 0);
}

int32_t OldMeshAccessor::size() const {
  const int32_t n = getNumVerts();
  if (n < 0) return n;
  const int32_t m = getNumFaces();
  if (m < 0) return m;
  const int64_t total = blockSize(int64_t(n) + 1, m);
  const int64_t end = streamSize();
  if (end < 0) return reportStreamError(kRead, "size");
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
  double maxZ = 0;
  if (readMaxZ(&maxZ) < 0) return nullptr;
  // A max Z of 0 (or one that overflows the scale) would scale by infinity.
  const double s = m_height / maxZ;
  if (!std::isfinite(s)) {
    logStreamCode("getVerts", kStreamInvalid);
    return nullptr;
  }
  const int32_t n = getNumVerts();
  QELapi::MeshVertex* vertices = MeshAccessor::getVerts();
  if (!vertices) return nullptr;
  const bool moved = QELbase::noThrow(false, [&] {
    QELbase::TransformMatrix m;
    m.scale(s, s, s);
    m.rotateZ(180.0);
    for (int32_t i = 0; i < n; ++i) m.transformPoint(&vertices[i].x);
    return true;
  });
  if (moved) return vertices;
  QELbase::release(vertices);
  return nullptr;
}
