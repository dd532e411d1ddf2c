// Field access at explicit absolute stream offsets. Every binary form of the
// library reads and writes through these four functions and returns a byte
// count or one of the negative stream error codes.
#pragma once

#include <cstdint>
#include <iosfwd>

enum StreamErrorCode : int32_t {
  kStreamOther = -1,
  kStreamBeyondLimit = -10,
  kStreamInvalid = -11,
  kStreamReadFailed = -12,
  kStreamWriteFailed = -13,
  kStreamLengthOutOfRange = -14,
  kStreamNotReadable = -15,
  kStreamNotWritable = -16,
  kStreamNoStream = -17,
  kStreamNoClass = -20,
};

namespace QELbase {

// Reads count bytes at offset. The element size is the width of one number
// in the block; the library's byte order is the stored one, so it only
// documents the layout. Returns count, -10 at the end, -12 on a failed stream,
// -11 for a negative offset or a count that a result cannot report.
int32_t readBlock(std::istream& in, int64_t offset, void* destination, uint64_t count, uint32_t elementSize);
int32_t writeBlock(std::ostream& out, int64_t offset, const void* source, uint64_t count,
                   uint32_t elementSize);

// As the block forms; an element size of 0 makes the whole block one element.
int32_t readValue(std::istream& in, int64_t offset, void* destination, uint64_t count,
                  uint32_t elementSize = 0);
int32_t writeValue(std::ostream& out, int64_t offset, const void* source, uint64_t count,
                   uint32_t elementSize = 0);

constexpr bool needsByteSwap() { return false; }

// The stream's size in bytes, or -12 when a failed stream cannot tell it.
// Readers bound stored counts and lengths by it before they allocate; every
// read is at an explicit offset, so moving the read position is harmless.
int64_t streamSize(std::istream& in);
// Bytes from position to the end of the stream (0 past the end), or -12.
int64_t bytesAfter(std::istream& in, int64_t position);

template <class T>
int32_t readField(std::istream& in, int64_t offset, T& value) {
  return readValue(in, offset, &value, sizeof(T));
}
template <class T>
int32_t writeField(std::ostream& out, int64_t offset, const T& value) {
  return writeValue(out, offset, &value, sizeof(T));
}

}  // namespace QELbase
