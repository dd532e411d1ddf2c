/*
 * Binds a parameter to a shared, counted stream holder, copies its bytes out, and turns stream
 * failures into codes and log lines. Changes of binding end in bind: constructors and destructor
 * call it directly, while the setters go through adoptHolder, which adds the commit call.
 * Accessors of one stream share its holder, and with it the stream's position and error state. An
 * error therefore has to be reported before the next readAt or streamSize, since both clear that
 * state.
 */
#include "paramtree/StreamAccessor.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/ErrorLog.h"
#include "paramtree/StreamTable.h"

namespace {

constexpr const char* kNoStream = "there was no stream to access.";
constexpr const char* kBeyondLimit = "attempted to access a stream beyond its limit.";
constexpr const char* kNotReadable = "stream being accessed is not open for reading.";
constexpr const char* kReadFailed = "could not read from stream.";
constexpr const char* kNotWritable = "stream being accessed is not open for writing.";
constexpr const char* kWriteFailed = "could not write to stream.";
constexpr const char* kUnknown = "Unknown error occurred on a stream.";

const QELapi::TString* arg(const TLabel& text) { return &text; }

}  // namespace

void StreamAccessor::initStreamTable(bool create) { StreamTable::init(create); }

StreamAccessor::StreamAccessor(std::ios* stream, int32_t offset, bool owns) {
  bind(stream ? StreamTable::acquire(stream, owns) : nullptr, offset);
}

StreamAccessor::StreamAccessor(TLabelArg fileName, std::ios_base::openmode mode) {
  StreamPtr* opened = QEL_NEW StreamPtr(fileName, mode);
  if (!opened->stream()) {
    // With neither in nor out in the mode the holder has no stream. It never entered the table, so
    // it is deleted directly instead of dropped.
    delete opened;
    return;
  }
  bind(StreamTable::acquire(opened), 0);
}

StreamAccessor::StreamAccessor(const StreamAccessor& other) {
  const StreamPtr* source = other.shared();
  bind(source ? StreamTable::acquire(source->stream(), false) : nullptr, other.m_offset);
}

// bind calls no virtual method, which matters here because the derived part is already destroyed.
StreamAccessor::~StreamAccessor() { bind(nullptr, 0); }

// The new holder is referenced before the old one is released, so that a
// rebinding to the same stream never drops its last reference.
void StreamAccessor::bind(StreamPtr* holder, int32_t offset) {
  // Taken through shared(), not m_shared: a holder from an earlier table generation is already
  // deleted and must not be dropped again.
  StreamPtr* old = shared();
  m_shared = holder;
  m_offset = offset;
  m_generation = StreamTable::generation();
  if (old) StreamTable::drop(old);
}

void StreamAccessor::setStream(std::ios* stream, int32_t offset, bool owns) {
  adoptHolder(stream ? StreamTable::acquire(stream, owns) : nullptr, offset);
}

void StreamAccessor::adoptHolder(StreamPtr* acquired, int32_t offset) {
  bind(acquired, offset);
  if (m_shared) commit();
}

void StreamAccessor::shareHolder(StreamPtr* holder, int32_t offset) {
  // bind takes over one reference, so it is added first. Sharing the holder already bound goes
  // from count 2 to 3 and back to 2.
  holder->addRef();
  adoptHolder(holder, offset);
}

void StreamAccessor::shareStream(const StreamAccessor& other) {
  const StreamPtr* source = other.shared();
  setStream(source ? source->stream() : nullptr, other.m_offset, false);
}

void StreamAccessor::setHolderWord(uintptr_t word) {
  if (StreamPtr* holder = shared()) holder->setHolderWord(word);
}

void StreamAccessor::setFileName(TLabelArg name) {
  if (StreamPtr* holder = shared()) holder->setFileName(std::move(name));
}

TLabelArg StreamAccessor::getFileName() const {
  const StreamPtr* holder = shared();
  return holder ? TLabelArg(holder->fileName()) : TLabelArg();
}

int32_t StreamAccessor::readAt(int64_t offset, void* destination, uint64_t count) const {
  StreamPtr* holder = shared();
  return holder ? holder->readAt(offset, destination, count) : int32_t(kStreamNoStream);
}

int64_t StreamAccessor::streamSize() const {
  StreamPtr* holder = shared();
  return holder ? holder->byteSize() : int64_t(kStreamNoStream);
}

int32_t StreamAccessor::logStreamError(TLabelArg operation, const char* message, int32_t code) const {
  if (QELbase::errorLog) {
    QELbase::errorLog->add("%Ts::%Ts:  %s", arg(className()), arg(operation), message);
  }
  return code;
}

int32_t StreamAccessor::logStreamCode(TLabelArg operation, int32_t code) const {
  switch (code) {
    case kStreamNoStream:
      return logStreamError(operation, kNoStream, code);
    case kStreamBeyondLimit:
      return logStreamError(operation, kBeyondLimit, code);
    case kStreamNotReadable:
      return logStreamError(operation, kNotReadable, code);
    case kStreamReadFailed:
      return logStreamError(operation, kReadFailed, code);
    case kStreamNotWritable:
      return logStreamError(operation, kNotWritable, code);
    case kStreamWriteFailed:
      return logStreamError(operation, kWriteFailed, code);
    default:
      return logStreamError(operation, kUnknown, code);
  }
}

int32_t StreamAccessor::reportStreamError(int32_t access, TLabelArg operation) const {
  const StreamPtr* holder = shared();
  if (!holder) return kStreamNoStream;
  QELbase::SynchGuard lock(*holder);
  const std::ios* stream = holder->stream();
  if (!stream) return logStreamError(operation, kNoStream, kStreamNoStream);
  // fail() is true for the failure and the error state alike.
  const bool failed = stream->fail();
  // Reading past the end sets eofbit and failbit together, so this test precedes the access kinds,
  // which would report a plain read failure. The end-of-file bit alone does not count as a
  // failure.
  if (failed && stream->eof()) return logStreamError(operation, kBeyondLimit, kStreamBeyondLimit);
  if (access == kRead) {
    if (!holder->isInput()) return logStreamError(operation, kNotReadable, kStreamNotReadable);
    if (failed) return logStreamError(operation, kReadFailed, kStreamReadFailed);
  } else if (access == kWrite) {
    if (!holder->isOutput()) return logStreamError(operation, kNotWritable, kStreamNotWritable);
    if (failed) return logStreamError(operation, kWriteFailed, kStreamWriteFailed);
  }
  // Also reached for a read or write whose stream allows the access and has not failed.
  return logStreamError(operation, kUnknown, kStreamOther);
}

int32_t StreamAccessor::toStream(std::ostream& out, int32_t outOffset, int32_t sourceOffset, int32_t size) {
  if (size < 0) size = this->size();
  StreamPtr* holder = shared();
  if (!holder || !holder->isInput()) return reportStreamError(kRead, "toStream");
  if (sourceOffset < 0) sourceOffset = m_offset;
  // An empty range gives 0, and a negative result of size() goes back unchanged as the code.
  if (size < 1) return size;

  // Held for the whole copy, so that another user of the holder's lock cannot move the position
  // between a seek and its read.
  StreamReadGuard guard(holder);
  const int64_t end = holder->byteSize();
  if (end < 0) return reportStreamError(kRead, "toStream");
  // The range comes from stored offsets and sizes: check it whole, so that
  // a bad one writes nothing.
  if (sourceOffset < 0 || int64_t(sourceOffset) + size > end) {
    // With offset 100 and size 50, an end of 150 passes and 149 is refused. The code is logged
    // directly because the stream itself has not failed, so its state would not show the cause.
    return logStreamError("toStream", kBeyondLimit, kStreamBeyondLimit);
  }
  std::istream& in = *guard.stream();
  char buffer[kChunk];
  for (int64_t done = 0; done < size;) {
    // A size of 2500 is copied as 1024, 1024 and 452 bytes.
    const int32_t n = int32_t(std::min<int64_t>(kChunk, size - done));
    if (QELbase::readBlock(in, sourceOffset + done, buffer, uint64_t(n), 1) < 0) {
      return reportStreamError(kRead, "toStream");
    }
    const int32_t written = QELbase::writeBlock(out, outOffset + done, buffer, uint64_t(n), 1);
    // Chunks written before the failure stay in the destination.
    if (written < 0) return written;
    done += n;
  }
  return size;
}
