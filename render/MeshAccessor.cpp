/*
 * Reads and edits a mesh directly in its stream, fetching counts and records anew on each request.
 * The virtual offset methods say where each part lies, and the face array's place is worked out
 * from the vertex count stored at that moment. Binding measures the mesh through size and keeps
 * the result in m_payload, which writeRecords uses as the limit for later edits. The getters check
 * the stream before allocating and hand the caller a block to own.
 */
#include "render/MeshAccessor.h"

#include <istream>
#include <ostream>

#include "base/BinaryIO.h"
#include "render/MeshArrays.h"

namespace {

// The payload of nv vertices and nf faces, in 64 bits.
int64_t payloadOf(int32_t nv, int32_t nf) {
  // 8 vertices and 12 faces give 8 + 24 * 20 = 488. The counts are widened before the addition,
  // which could overflow 32 bits.
  return 8 + int64_t(MeshAccessor::kRecordSize) * (int64_t(nv) + int64_t(nf));
}

}  // namespace

MeshAccessor::MeshAccessor(const MeshAccessor& other)
    : MeshBase(other), StreamAccessor(other), m_payload(other.m_payload) {}

void MeshAccessor::copyFrom(const MeshAccessor& other) {
  shareStream(other);
  m_smoothingAngle = other.m_smoothingAngle;
  // The limit travels with the shared stream, so an edit through the copy is held to the same
  // space.
  m_payload = other.m_payload;
}

void MeshAccessor::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& MeshAccessor::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("MeshAccessor"), 0, false);
  return name;
}

QELapi::Param* MeshAccessor::clone() const { return QEL_COPY(*this); }

void MeshAccessor::setStream(std::ios* stream, int32_t offset, bool owns) {
  // The limit belongs to the mesh bound before; left in place, it would let writes to the new one
  // run too far.
  m_payload = -1;
  StreamAccessor::setStream(stream, offset, owns);
}

int32_t MeshAccessor::fromStream(std::istream& in, int32_t offset, uint32_t) {
  return QELbase::noThrow<int32_t>(kStreamOther, [&] {
    setStream(&in, offset, false);
    const int32_t n = size();
    // After a failure m_payload stays -1, and the first write measures the mesh again.
    if (n >= 0) m_payload = n;
    return n;
  });
}

int32_t MeshAccessor::bindShared(StreamPtr* holder, int32_t offset) {
  return QELbase::noThrow<int32_t>(kStreamOther, [&] {
    // This path doesn't go through setStream, so it has to drop the old limit itself.
    m_payload = -1;
    shareHolder(holder, offset);
    const int32_t n = size();
    if (n >= 0) m_payload = n;
    return n;
  });
}

int32_t MeshAccessor::readCount(int64_t at, const char* operation) const {
  if (!streamPtr()) return kStreamNoStream;
  int32_t count = 0;
  if (readAt(at, &count, sizeof count) < 0) return reportStreamError(kRead, operation);
  // A negative stored count becomes an error code, so callers need to test just the sign.
  return count < 0 ? logStreamCode(operation, kStreamInvalid) : count;
}

int32_t MeshAccessor::getNumVerts() const { return readCount(getNumVertsOffset(), "getNumVerts"); }

int32_t MeshAccessor::getNumFaces() const { return readCount(getNumFacesOffset(), "getNumFaces"); }

int64_t MeshAccessor::getFacesOffset() const {
  const int32_t nv = getNumVerts();
  // A mesh at offset 100 with 8 vertices has its faces at 100 + 8 + 192 = 300.
  return nv < 0 ? nv : int64_t(offset()) + 8 + int64_t(kRecordSize) * nv;
}

int32_t MeshAccessor::size() const {
  const int32_t nv = getNumVerts();
  if (nv < 0) return nv;
  const int32_t nf = getNumFaces();
  if (nf < 0) return nf;
  const int64_t total = payloadOf(nv, nf);
  const int64_t end = streamSize();
  if (end < 0) return reportStreamError(kRead, "size");
  if (offset() + total > end) return logStreamCode("size", kStreamBeyondLimit);
  return int32_t(total);
}

int32_t MeshAccessor::toStream(std::ostream& out, int32_t offset) const {
  // Measuring first confirms that the whole mesh lies inside the source before any byte is copied.
  const int32_t n = size();
  if (n < 0) return n;
  return QELbase::noThrow<int32_t>(kStreamOther, [&] {
    return const_cast<MeshAccessor*>(this)->StreamAccessor::toStream(out, offset, this->offset(), n);
  });
}

void* MeshAccessor::readRecords(int32_t count, int64_t at, const char* operation) const {
  // A count of zero gives null without a log entry, so callers tell an empty array from a failure
  // by the count.
  if (count < 1 || at < 0) return nullptr;
  StreamPtr* holder = const_cast<StreamPtr*>(streamPtr());
  if (!holder) return nullptr;
  int32_t r = 0;
  QELrender::Block<uint8_t> records;
  {
    StreamReadGuard guard(holder);
    if (!guard.stream()) return nullptr;
    QELbase::Span span;
    r = QELbase::Span::ofStream(*guard.stream(), at, &span);
    // The count is outside input: the records must be there before the
    // block is allocated.
    if (r >= 0) r = span.need(uint64_t(count), kRecordSize);
    if (r >= 0) {
      records = QELrender::newEntries<uint8_t>(int64_t(count) * kRecordSize);
      r = span.readBytes(records.get(), uint64_t(count) * kRecordSize);
    }
  }
  // Logged after the read guard's scope has ended.
  if (r < 0) {
    logStreamCode(operation, r);
    return nullptr;
  }
  return records.release();
}

QELapi::MeshVertex* MeshAccessor::getVerts() const {
  return QELbase::noThrow<QELapi::MeshVertex*>(nullptr, [&] {
    const int32_t n = getNumVerts();
    return static_cast<QELapi::MeshVertex*>(n < 0 ? nullptr : readRecords(n, getVertsOffset(), "getVerts"));
  });
}

QELapi::MeshFace* MeshAccessor::getFaces() const {
  return QELbase::noThrow<QELapi::MeshFace*>(nullptr, [&] {
    const int32_t n = getNumFaces();
    if (n < 0) return static_cast<QELapi::MeshFace*>(nullptr);
    // This reads the vertex count again, and its failure arrives here as a negative position.
    const int64_t at = getFacesOffset();
    return static_cast<QELapi::MeshFace*>(at < 0 ? nullptr : readRecords(n, at, "getFaces"));
  });
}

bool MeshAccessor::writeRecords(const void* records, int32_t count, int64_t countAt, int64_t recordsAt,
                                const char* operation) {
  StreamPtr* holder = streamPtr();
  if (!holder) return false;
  if (!holder->ostream()) {
    reportStreamError(kWrite, operation);
    return false;
  }
  // The space must be measured before anything is written, since a changed count would change the
  // result of size.
  if (m_payload < 0) {
    const int32_t n = size();
    if (n < 0) return false;
    m_payload = n;
  }
  const int64_t end = recordsAt + int64_t(kRecordSize) * count;
  // With offset 100, a payload of 488 and faces at 300, 12 faces end at 588 and fit, while 13
  // would end at 612 and are refused.
  if (recordsAt < 0 || end > offset() + m_payload) {
    logStreamCode(operation, kStreamBeyondLimit);
    return false;
  }
  bool written = false;
  {
    QELbase::SynchGuard lock(*holder);
    std::ostream& out = *holder->ostream();
    // Error bits left by an earlier operation would make the writes below fail.
    out.clear();
    // Records first: a failed write leaves the stored count as it was.
    written = (count == 0 || QELbase::writeBlock(out, recordsAt, records, uint64_t(count) * kRecordSize, 1) >= 0) &&
              QELbase::writeField(out, countAt, count) >= 0 && out.flush().good();
  }
  if (!written) {
    reportStreamError(kWrite, operation);
    // Cleared so that the failure does not block the next use of the stream.
    holder->ostream()->clear();
  }
  return written;
}

// Zero vertices may come with a null pointer, and then just the count is written. The face records
// are not moved: going from 8 to 6 vertices shifts the expected face array from 200 to 152 bytes
// past the mesh's start, so the faces must be written again.
bool MeshAccessor::setVerts(const QELapi::MeshVertex* vertices, int32_t count) {
  if (count < 0 || (count > 0 && !vertices)) return false;
  return writeRecords(vertices, count, getNumVertsOffset(), getVertsOffset(), "setVerts");
}

bool MeshAccessor::setFaces(const QELapi::MeshFace* faces, int32_t count) {
  if (count < 0 || (count > 0 && !faces)) return false;
  // Depends on the vertex count now in the stream, so a changed vertex array has to be stored
  // before this call.
  const int64_t at = getFacesOffset();
  return at >= 0 && writeRecords(faces, count, getNumFacesOffset(), at, "setFaces");
}

void MeshAccessor::Creator::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& MeshAccessor::Creator::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("MeshAccessor::Creator"), 0, false);
  return name;
}

QELapi::Param* MeshAccessor::Creator::clone() const { return QEL_COPY(*this); }
