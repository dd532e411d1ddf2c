/*
 * Keeps an owned block of bytes from the allocation hooks, stores it in streams behind a 32-bit
 * length word, and packs other parameters into it. Pointer and length change together, and a null
 * buffer goes with length 0. Stream reads fill a fresh buffer and hand it to adopt only on
 * success, so a failed read leaves the array empty. Packing writes a type code and body through a
 * memory stream that is copied back on close; unpacking has the type registry create an object
 * from the code, which then reads its own body.
 */
#include "base/ByteArray.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>
#include <new>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/ObjectBuffer.h"
#include "base/TLabel.h"
#include "base/TransientStream.h"
#include "base/Types.h"

namespace QELbase {
namespace {

// Built on the first call and kept for the life of the program, so typeName can return a reference
// to it.
const TLabel& className() {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("ByteArray"), 0, false);
  return name;
}

// Callers check that n is at least 1 first: a negative n would turn into a huge unsigned size.
uint8_t* newBuffer(int32_t n) {
  return static_cast<uint8_t*>(allocate(uint64_t(n), __FILE_NAME__, __LINE__));
}

uint8_t* copyOf(const void* bytes, int32_t n) {
  if (!bytes || n < 1) return nullptr;
  uint8_t* buffer = newBuffer(n);
  std::memcpy(buffer, bytes, size_t(n));
  return buffer;
}

}  // namespace

ByteArray::ByteArray(const ByteArray& other)
    : QELapi::Param(other), Allocated(other), m_data(copyOf(other.m_data, other.m_length)) {
  // The length follows the copied pointer, so a source without bytes gives a consistent empty
  // array.
  m_length = m_data ? other.m_length : 0;
}

ByteArray& ByteArray::operator=(const ByteArray& other) {
  if (this != &other) setBytes(other.m_data, other.m_length);
  return *this;
}

void ByteArray::destroy(uint32_t flags) { destroyObject(this, flags); }

const TLabel& ByteArray::typeName() const { return className(); }

// The copy constructor may throw std::bad_alloc; the copy helper turns that into a null result.
QELapi::Param* ByteArray::clone() const { return QEL_COPY(*this); }

bool ByteArray::readText(QELapi::Creator&) { return true; }

int32_t ByteArray::fromStream(std::istream& stream, int32_t offset, uint32_t) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    // The old bytes go first, so each failure below, a throwing allocation included, leaves the
    // array empty.
    release(true);
    Span in;
    int32_t r = Span::ofStream(stream, offset, &in);
    if (r < 0) return r;
    int32_t n = 0;
    if ((r = in.read(n)) < 0) return r;
    // A zero or negative stored length counts as an empty array, and only the length word is
    // consumed.
    if (n < 1) return 4;
    // Keeps the result 4 + n within int32_t. A stored length of 5 returns 9.
    if (n > std::numeric_limits<int32_t>::max() - 4) return kStreamLengthOutOfRange;
    if (in.need(uint64_t(n)) < 0) return kStreamBeyondLimit;
    uint8_t* buffer = newBuffer(n);
    if ((r = in.readBytes(buffer, uint64_t(n))) < 0) {
      // The buffer is not adopted yet, so it must be freed here. The qualified name is needed
      // because the member release hides the hook's function.
      QELbase::release(buffer, __FILE_NAME__, __LINE__);
      return r;
    }
    adopt(buffer, n);
    return 4 + n;
  });
}

void ByteArray::writeText(std::ostream& out, int32_t, QELapi::PrintOptions*) const { out << className(); }

int32_t ByteArray::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    const int32_t written = writeField(out, offset, m_length);
    if (written < 0) return written;
    if (m_length < 1) return 4;
    // The offset is widened before 4 is added, so an offset near the 32-bit maximum does not
    // overflow.
    const int32_t body = writeBlock(out, int64_t(offset) + 4, m_data, uint64_t(m_length), 1);
    return body < 0 ? body : 4 + m_length;
  });
}

void ByteArray::release(bool free) {
  if (free) QELbase::release(m_data, __FILE_NAME__, __LINE__);
  m_data = nullptr;
  m_length = 0;
}

void ByteArray::adopt(uint8_t* buffer, int32_t length) {
  // Adopting the buffer already held only changes the length; releasing it first would leave the
  // array pointing at freed memory.
  if (buffer == m_data) {
    m_length = buffer ? std::max(length, 0) : 0;
    return;
  }
  release(true);
  m_data = buffer;
  m_length = buffer ? std::max(length, 0) : 0;
}

void ByteArray::setBytes(const void* bytes, int32_t length) {
  // Copy first: the source may be this array's own buffer.
  uint8_t* buffer = copyOf(bytes, length);
  // Nothing can throw from here on, so a failed allocation in copyOf has left the old bytes in
  // place.
  release(true);
  m_data = buffer;
  m_length = buffer ? length : 0;
}

int32_t ByteArray::loadFromStream(std::istream& in) {
  release(true);
  const int64_t n = bytesAfter(in, 0);
  if (n <= 0) return kStreamReadFailed;
  // The margin of 4 lets size(), which adds the length word, still fit in int32_t.
  if (n > std::numeric_limits<int32_t>::max() - 4) return kStreamLengthOutOfRange;
  uint8_t* buffer = newBuffer(int32_t(n));
  const int32_t got = readBlock(in, 0, buffer, uint64_t(n), 1);
  if (got < 0) {
    QELbase::release(buffer, __FILE_NAME__, __LINE__);
    return got;
  }
  adopt(buffer, int32_t(n));
  return got;
}

int32_t ByteArray::writeTo(std::ostream& out) const {
  return writeBlock(out, 0, m_data, uint64_t(m_length), 1);
}

std::istream* ByteArray::openReadStream() const { return newInputStream(m_data, m_length); }

void ByteArray::closeReadStream(std::istream* stream) { deleteStream(stream); }

std::ostream* ByteArray::openWriteStream(int32_t n) {
  release(true);
  if (n < 1) return nullptr;
  uint8_t* buffer = newBuffer(n);
  std::memset(buffer, 0, size_t(n));
  adopt(buffer, n);
  std::ostream* stream = newOutputStream(m_data, m_length);
  if (!stream) release(true);
  return stream;
}

void ByteArray::closeWriteStream(std::ostream*& stream, int32_t n) {
  // A negative n copies nothing. The clamp needs m_length to be at least 0, which adopt ensures
  // for a buffer opened by openWriteStream.
  copyOutAndDelete(stream, m_data, std::clamp(n, 0, m_length));
}

int32_t ByteArray::packObject(const QELapi::Param& parameter) {
  const int32_t bodySize = parameter.size();
  if (bodySize < 0) return bodySize;
  if (bodySize > std::numeric_limits<int32_t>::max() - 4) return kStreamLengthOutOfRange;
  // Packing a byte array that holds 5 bytes gives a body of 9 and a buffer of 13: the type code at
  // offset 0, the body from offset 4.
  const int32_t n = bodySize + 4;
  std::ostream* stream = openWriteStream(n);
  if (!stream) return kStreamWriteFailed;
  int32_t result = writeField(*stream, 0, parameter.typeCode());
  if (result >= 0) result = parameter.toStream(*stream, 4);
  // The stream is closed on failure too, since this call also deletes it; only then are the partly
  // written bytes dropped.
  closeWriteStream(stream, n);
  if (result < 0) release(true);
  return result;
}

int32_t ByteArray::unpackObject(QELapi::Param*& parameter) const {
  parameter = nullptr;
  std::istream* stream = openReadStream();
  if (!stream) return kStreamReadFailed;
  int32_t result = 0;
  {
    // The stream goes when this returns; the parameter must not stay bound to it.
    const TransientStream transient(stream);
    uint32_t code = 0;
    result = readField(*stream, 0, code);
    if (result >= 0) {
      parameter = Types::create(int32_t(code));
      if (!parameter) {
        result = kStreamNoClass;
      } else {
        result = parameter->fromStream(*stream, 4, code);
        if (result < 0) {
          // A parameter whose body could not be read is destroyed here, so the caller never
          // receives a half-read object.
          QELbase::destroy(parameter);
          parameter = nullptr;
        }
      }
    }
  }
  // The inner scope has ended by now, so the TransientStream guard is destroyed while the stream
  // still exists.
  closeReadStream(stream);
  return result;
}

QELapi::Param* newByteArray() { return QEL_NEW_NOTHROW ByteArray(); }

}  // namespace QELbase
