/*
 * Reads and writes a texture mesh in place in a stream: a vertex count, a face count, the texture
 * vertices, then the faces. The count getters, size() and the record getters go through readSpan,
 * which finds the payload at offset() and runs a small body on it, so no records are kept between
 * calls. The setters share writeRecords, which stays inside m_extent, the payload size that
 * commit() measured. Faces are located from the vertex count in the stream, so a changed vertex
 * count must be written before the faces.
 */
#include "render/TextureMeshAccessor.h"

#include <istream>
#include <ostream>

#include "paramtree/StreamPtr.h"

namespace {

using QELapi::TextureFace;
using QELapi::TextureVertex;

// The two counts at the span's position; -11 for a negative one.
int32_t readCounts(QELbase::Span& span, int32_t* nt, int32_t* nf) {
  int32_t r = span.read(*nt);
  if (r >= 0) r = span.read(*nf);
  if (r < 0) return r;
  return *nt < 0 || *nf < 0 ? int32_t(kStreamInvalid) : 0;
}

// The payload's size from its counts, -10 when the stream holds fewer bytes.
int32_t payloadSize(QELbase::Span& span) {
  int32_t nt = 0, nf = 0;
  int32_t r = readCounts(span, &nt, &nf);
  // The counts are widened before the addition: 2,000,000,000 of each makes 4,000,000,000, which
  // an int32_t cannot hold.
  if (r >= 0) r = span.need(uint64_t(nt) + uint64_t(nf), QELrender::kTextureRecord);
  return r < 0 ? r : int32_t(QELrender::textureMeshSize(nt, nf));
}

}  // namespace

// The extent is copied along with the binding, so the copy keeps the same write limit without
// measuring again.
TextureMeshAccessor::TextureMeshAccessor(const TextureMeshAccessor& other)
    : TextureMeshBase(other), StreamAccessor(other), m_extent(other.m_extent) {}

void TextureMeshAccessor::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& TextureMeshAccessor::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("TextureMeshAccessor"), 0, false);
  return name;
}

QELapi::Param* TextureMeshAccessor::clone() const { return QEL_COPY(*this); }

// Runs body on a span at the payload while the guard is held, and returns its result. The result
// is set ahead of each step to the code that applies if that step stops the read. A null operation
// keeps a failure out of the log.
template <class Body>
int32_t TextureMeshAccessor::readSpan(const char* operation, Body&& body) const {
  StreamPtr* holder = const_cast<StreamPtr*>(streamPtr());
  QELbase::Span span;
  int32_t result = kStreamNoStream;
  if (holder) {
    StreamReadGuard guard(holder);
    result = kStreamNotReadable;
    if (guard.stream()) result = QELbase::Span::ofStream(*guard.stream(), offset(), &span);
    if (result >= 0) result = body(span);
  }
  return result < 0 && operation ? logStreamCode(operation, result) : result;
}

void TextureMeshAccessor::commit() {
  // Binding is no edit and reports nothing: size() reports what it finds.
  const int32_t bound = readSpan(nullptr, payloadSize);
  // A payload that cannot be measured gets an extent of 0, which leaves writeRecords no room for
  // records.
  m_extent = bound < 0 ? 0 : bound;
}

int32_t TextureMeshAccessor::fromStream(std::istream& in, int32_t offset, uint32_t) {
  return QELbase::noThrow<int32_t>(kStreamOther, [&] {
    // Binding comes first, because size() reads through the bound stream.
    setStream(&in, offset, false);
    return size();
  });
}

int32_t TextureMeshAccessor::size() const { return readSpan("size", payloadSize); }

int32_t TextureMeshAccessor::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow<int32_t>(kStreamOther, [&] {
    // Measured before anything is written: a bad payload returns its code here, and a good one
    // gives the number of bytes to copy.
    const int32_t n = size();
    if (n < 0) return n;
    const int32_t r = const_cast<TextureMeshAccessor*>(this)->StreamAccessor::toStream(out, offset, this->offset(), n);
    return r < 0 ? r : n;
  });
}

// Reads the count alone and does not check that the records are present; size() and readRecords
// do.
int32_t TextureMeshAccessor::getNumVerts() const {
  return readSpan("getNumVerts", [](QELbase::Span& span) {
    int32_t nt = 0;
    const int32_t r = span.read(nt);
    return r < 0 ? r : nt < 0 ? int32_t(kStreamInvalid) : nt;
  });
}

int32_t TextureMeshAccessor::getNumFaces() const {
  return readSpan("getNumFaces", [](QELbase::Span& span) {
    int32_t nf = 0;
    int32_t r = span.skip(4);
    if (r >= 0) r = span.read(nf);
    return r < 0 ? r : nf < 0 ? int32_t(kStreamInvalid) : nf;
  });
}

// A negative result is the error code from getNumVerts, not a position, so callers must test the
// sign.
int64_t TextureMeshAccessor::getFacesOffset() const {
  const int32_t nt = getNumVerts();
  return nt < 0 ? nt : getVertsOffset() + QELrender::kTextureRecord * nt;
}

// The faces (or the texture vertices) as a new copy; the count is checked
// against the bytes left before the copy is allocated.
template <class T>
T* TextureMeshAccessor::readRecords(const char* operation, bool faces) const {
  T* copy = nullptr;
  const int32_t r = readSpan(operation, [&](QELbase::Span& span) {
    int32_t nt = 0, nf = 0;
    int32_t got = readCounts(span, &nt, &nf);
    if (got < 0) return got;
    const int32_t n = faces ? nf : nt;
    if (faces) got = span.skip(uint64_t(nt) * QELrender::kTextureRecord);
    if (got >= 0) got = span.need(uint64_t(n), sizeof(T));
    if (got < 0 || n == 0) return got;
    // Held by an owner until the read succeeds, so a failed read frees the records.
    QELrender::OwnedRecords<T> records(QELrender::newRecords<T>(n));
    got = span.readBytes(records.get(), uint64_t(n) * sizeof(T));
    if (got >= 0) copy = records.release();
    return got;
  });
  return r < 0 ? nullptr : copy;
}

TextureFace* TextureMeshAccessor::getFaces() const {
  return QELbase::noThrow<TextureFace*>(nullptr, [&] { return readRecords<TextureFace>("getFaces", true); });
}

TextureVertex* TextureMeshAccessor::getVerts() const {
  return QELbase::noThrow<TextureVertex*>(nullptr, [&] { return readRecords<TextureVertex>("getVerts", false); });
}

bool TextureMeshAccessor::writeRecords(const char* operation, int64_t countAt, int32_t count, int64_t recordsAt,
                                       const void* records, uint32_t elementSize) {
  StreamPtr* holder = streamPtr();
  if (!holder) {
    logStreamCode(operation, kStreamNoStream);
    return false;
  }
  // Held to the end, so the count, the records and the stream's error state change under one lock.
  QELbase::SynchGuard lock(*holder);
  std::ostream* out = holder->ostream();
  if (!out) {
    reportStreamError(kWrite, operation);
    return false;
  }
  // Past the payload it was bound over, a write would overwrite what follows.
  const int64_t end = recordsAt + QELrender::kTextureRecord * int64_t(count);
  // A negative count would lower end and pass the limit, hence its own test. Bound over 10
  // vertices and 4 faces, a call with 5 faces ends one record too far and is refused before any
  // byte is written.
  if (count < 0 || (count > 0 && !records) || end > int64_t(offset()) + m_extent) {
    logStreamCode(operation, kStreamInvalid);
    return false;
  }
  // Error bits left by earlier use would make these writes fail.
  out->clear();
  int32_t r = QELbase::writeField(*out, countAt, count);
  if (r >= 0 && count > 0) {
    r = QELbase::writeBlock(*out, recordsAt, records, uint64_t(count) * QELrender::kTextureRecord, elementSize);
  }
  // Flushed here so that an error in buffered output is reported by this call.
  if (r >= 0 && out->flush().good()) return true;
  reportStreamError(kWrite, operation);
  out->clear();
  return false;
}

// The position comes from the vertex count now in the stream, so call setVerts first when both
// change.
bool TextureMeshAccessor::setFaces(const TextureFace* faces, int32_t count) {
  const int64_t at = getFacesOffset();
  if (at < 0) return false;
  return writeRecords("setFaces", getNumFacesOffset(), count, at, faces, 4);
}

bool TextureMeshAccessor::setVerts(const TextureVertex* vertices, int32_t count) {
  return writeRecords("setVerts", getNumVertsOffset(), count, getVertsOffset(), vertices, 8);
}

void TextureMeshAccessor::Creator::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& TextureMeshAccessor::Creator::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("TextureMeshAccessor::Creator"), 0, false);
  return name;
}

QELapi::Param* TextureMeshAccessor::Creator::clone() const { return QEL_COPY(*this); }
