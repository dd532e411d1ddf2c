// Field access at explicit absolute stream offsets. Every binary form of the
// library reads and writes through these four functions and returns a byte
// count or one of the negative stream error codes.
#pragma once

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <limits>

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

// Every position of a stored form must fit the 32-bit offsets of the stream
// slots.
inline constexpr int64_t kMaxStreamOffset = std::numeric_limits<int32_t>::max();
// The longest stored string record: a length word above this is -14.
inline constexpr uint32_t kMaxStoredStringLength = 0xFFFFFF;

template <class T>
int32_t readField(std::istream& in, int64_t offset, T& value) {
  return readValue(in, offset, &value, sizeof(T));
}
template <class T>
int32_t writeField(std::ostream& out, int64_t offset, const T& value) {
  return writeValue(out, offset, &value, sizeof(T));
}

class StreamWindow;

// Bytes of a stream that lie in memory: data[0] stands for offset base, and
// the bytes run to the offset end (-1: none).
struct HeldBytes {
  const uint8_t* data = nullptr;
  int64_t base = 0;
  int64_t end = -1;
};

// A bounded cursor over stored bytes: a position and the end of the range it
// may read, inside a stream, a memory block or a stream window (StreamWindow.h,
// for many small fields read in few calls). Positions are absolute stream
// offsets (a memory block says which offset its first byte stands for), so a
// reader reads like the format's table. Every read checks the range first,
// in overflow-safe 64-bit arithmetic, and returns the byte count or a stream
// code: -10 for bytes beyond the range, -12 for a failed stream. A span never
// reaches past kMaxStreamOffset.
class Span {
 public:
  Span() = default;
  // The stream from offset to its end; -11 for an offset outside 0 to
  // kMaxStreamOffset, -12 when the stream cannot tell its size.
  static int32_t ofStream(std::istream& in, int64_t offset, Span* out);
  // As ofStream, the range also ending at limit when that comes first.
  static int32_t ofStream(std::istream& in, int64_t offset, int64_t limit, Span* out);
  // size bytes at data, the first standing for stream offset base.
  static Span ofMemory(const void* data, uint64_t size, int64_t base = 0);
  // [begin, end) of a stream read through the window (StreamWindow::span).
  static Span ofWindow(StreamWindow& window, int64_t begin, int64_t end);

  int64_t position() const { return m_position; }
  int64_t end() const { return m_end; }
  int64_t remaining() const { return m_end - m_position; }
  bool empty() const { return m_position >= m_end; }
  std::istream* stream() const { return m_stream; }

  // 0 when count items of sizeEach bytes fit the bytes left, else -10.
  int32_t need(uint64_t count, uint64_t sizeEach = 1) const {
    const auto left = uint64_t(remaining());
    return sizeEach && count > left / sizeEach ? int32_t(kStreamBeyondLimit) : 0;
  }
  // Reads count bytes and moves past them. Bytes in memory (a memory span,
  // or a window's block already read) are copied inline.
  int32_t readBytes(void* destination, uint64_t count) {
    if (holds(count)) {
      std::memcpy(destination, m_held.data + (m_position - m_held.base), count);
      m_position += int64_t(count);
      return int32_t(count);
    }
    return readOutside(destination, count);
  }
  template <class T>
  int32_t read(T& value) {
    return readBytes(&value, sizeof(T));
  }
  // Reads at the position without moving.
  template <class T>
  int32_t peek(T& value) const {
    if (holds(sizeof(T))) {
      std::memcpy(&value, m_held.data + (m_position - m_held.base), sizeof(T));
      return int32_t(sizeof(T));
    }
    Span copy = *this;
    return copy.read(value);
  }
  int32_t skip(uint64_t count);
  // The next count bytes, at least one, where they lie in memory inside the
  // range, for a reader that parses them in place; null where they do not
  // (read them instead). Valid while the memory or the window lives.
  const uint8_t* held(uint64_t count) const {
    return holds(count) ? m_held.data + (m_position - m_held.base) : nullptr;
  }
  // The bytes from the position that lie in memory inside the range, for a
  // reader that parses a run of fields in place; null, with count 0, when
  // none do. Valid while the memory or the window lives.
  const uint8_t* heldRun(uint64_t* count) const {
    const int64_t limit = m_end < m_held.end ? m_end : m_held.end;
    if (m_position < m_held.base || m_position >= limit) {
      *count = 0;
      return nullptr;
    }
    *count = uint64_t(limit - m_position);
    return m_held.data + (m_position - m_held.base);
  }
  // Through a window, has the next count bytes (as far as the range goes)
  // read in one block if they are not in memory yet, so that a reader that
  // knows how much it will read costs one read call; otherwise nothing.
  // 0 or the stream code of the failed read.
  int32_t prefetch(uint64_t count);
  // The next length bytes as a child span; this one moves past them.
  int32_t sub(uint64_t length, Span* child);
  // Moves to an absolute position inside [start, end]; -10 outside.
  int32_t seek(int64_t absolute);
  int64_t start() const { return m_start; }

 private:
  Span(std::istream* in, HeldBytes held, int64_t start, int64_t end)
      : m_stream(in), m_held(held), m_start(start), m_position(start), m_end(end) {}

  // Whether the next count bytes, at least one, lie in the range and in memory.
  bool holds(uint64_t count) const {
    const int64_t limit = m_end < m_held.end ? m_end : m_held.end;
    return count && m_position >= m_held.base && limit >= m_position && count <= uint64_t(limit - m_position);
  }
  int32_t readOutside(void* destination, uint64_t count);

  std::istream* m_stream = nullptr;
  StreamWindow* m_window = nullptr;
  // A window's span keeps the last block it read from.
  HeldBytes m_held;
  int64_t m_start = 0;
  int64_t m_position = 0;
  int64_t m_end = 0;
};

}  // namespace QELbase
