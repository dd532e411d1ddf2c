/*
 * Moves blocks of bytes between memory and streams at explicit absolute offsets, and gives readers
 * a range-checked cursor over such bytes. Block calls seek before they transfer, so they do not
 * depend on where an earlier call left the stream, and failures come back as negative codes. A
 * Span sits on top: it checks a request against its range, takes the bytes from its window, its
 * stream or its memory, and moves its position only once they have arrived. Spans over a stream
 * borrow it and share its state.
 */
#include "base/BinaryIO.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>

#include "base/StreamWindow.h"

namespace QELbase {
namespace {

// The count limit comes from the results: a successful call returns the count as int32_t, so
// 2147483648 bytes would come back as a negative number that reads as an error.
bool validRequest(int64_t offset, uint64_t count) {
  return offset >= 0 && count <= uint64_t(std::numeric_limits<int32_t>::max());
}

// A good stream with no tied stream and no exceptions asked for: what seekg
// and read do, straight on its buffer, without their sentries. The states
// set and the codes returned are theirs, a throwing buffer's included.
int32_t readBuffered(std::istream& in, int64_t offset, void* destination, uint64_t count) {
  std::streambuf* buffer = in.rdbuf();
  try {
    if (buffer->pubseekoff(std::streamoff(offset), std::ios::beg, std::ios::in) == std::streampos(-1)) {
      in.setstate(std::ios::failbit);
      return kStreamBeyondLimit;
    }
  } catch (...) {
    in.setstate(std::ios::badbit);
    return kStreamBeyondLimit;
  }
  try {
    if (buffer->sgetn(static_cast<char*>(destination), std::streamsize(count)) == std::streamsize(count)) {
      return int32_t(count);
    }
  } catch (...) {
    in.setstate(std::ios::badbit);
    return kStreamReadFailed;
  }
  // Both bits are set, as istream::read does on a short read, so a later readBlock stops at its
  // fail check until the caller clears the state.
  in.setstate(std::ios::eofbit | std::ios::failbit);
  return kStreamBeyondLimit;
}

}  // namespace

int32_t readBlock(std::istream& in, int64_t offset, void* destination, uint64_t count, uint32_t) {
  if (!validRequest(offset, count)) return kStreamInvalid;
  if (in.fail()) return kStreamReadFailed;
  // A stream with only eofbit set passes the check above but not this one: it takes the slower
  // path, where seekg clears that bit before seeking. A tied stream goes there too, because the
  // sentry flushes it.
  if (in.rdstate() == std::ios::goodbit && !in.tie() && in.exceptions() == std::ios::goodbit) {
    return readBuffered(in, offset, destination, count);
  }
  in.seekg(std::streamoff(offset), std::ios::beg);
  // A seek that a string buffer refuses lies past the end.
  if (in.fail()) return kStreamBeyondLimit;
  in.read(static_cast<char*>(destination), std::streamsize(count));
  if (!in.fail()) return int32_t(count);
  return in.eof() ? kStreamBeyondLimit : kStreamReadFailed;
}

int32_t writeBlock(std::ostream& out, int64_t offset, const void* source, uint64_t count, uint32_t) {
  if (!validRequest(offset, count)) return kStreamInvalid;
  // A stream in a failed or end-of-file state writes nothing and may not say
  // so: its write is refused before it starts.
  if (!out.good()) return out.eof() ? kStreamBeyondLimit : kStreamWriteFailed;
  // One check after the flush covers all three calls: a failed seekp sets failbit, and write then
  // puts nothing at the wrong place. Without the flush, a failure to empty the buffer could
  // surface after the count was returned.
  out.seekp(std::streamoff(offset), std::ios::beg);
  out.write(static_cast<const char*>(source), std::streamsize(count));
  out.flush();
  if (!out.fail()) return int32_t(count);
  return out.eof() ? kStreamBeyondLimit : kStreamWriteFailed;
}

int64_t streamSize(std::istream& in) {
  if (in.fail()) return kStreamReadFailed;
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  return in.fail() || end < 0 ? int64_t(kStreamReadFailed) : int64_t(end);
}

int64_t bytesAfter(std::istream& in, int64_t position) {
  const int64_t size = streamSize(in);
  // A negative code passes through before the subtraction. Size 10 and position 14 give -4, which
  // is raised to 0.
  return size < 0 ? size : std::max<int64_t>(0, size - position);
}

int32_t readValue(std::istream& in, int64_t offset, void* destination, uint64_t count, uint32_t elementSize) {
  return readBlock(in, offset, destination, count, elementSize ? elementSize : uint32_t(count));
}

int32_t writeValue(std::ostream& out, int64_t offset, const void* source, uint64_t count,
                   uint32_t elementSize) {
  return writeBlock(out, offset, source, count, elementSize ? elementSize : uint32_t(count));
}

int32_t Span::ofStream(std::istream& in, int64_t offset, Span* out) {
  return ofStream(in, offset, kMaxStreamOffset, out);
}

int32_t Span::ofStream(std::istream& in, int64_t offset, int64_t limit, Span* out) {
  if (offset < 0 || offset > kMaxStreamOffset) return kStreamInvalid;
  const int64_t size = streamSize(in);
  if (size < 0) return kStreamReadFailed;
  // With offset 100 and a stream of 80 bytes, end is 80 and the span becomes the empty range at
  // 100. This keeps remaining() from going negative, which need() relies on when it casts it to
  // unsigned.
  const int64_t end = std::min({size, limit, kMaxStreamOffset});
  *out = Span(&in, HeldBytes{}, offset, std::max(offset, end));
  return 0;
}

Span Span::ofMemory(const void* data, uint64_t size, int64_t base) {
  base = std::clamp<int64_t>(base, 0, kMaxStreamOffset);
  // The size is cut before it is added, so the sum cannot overflow: base 2147483640 with 100 bytes
  // keeps 7 of them and ends at kMaxStreamOffset.
  const int64_t end = base + int64_t(std::min<uint64_t>(size, uint64_t(kMaxStreamOffset - base)));
  return Span(nullptr, HeldBytes{static_cast<const uint8_t*>(data), base, end}, base, end);
}

Span Span::ofWindow(StreamWindow& window, int64_t begin, int64_t end) {
  begin = std::clamp<int64_t>(begin, 0, kMaxStreamOffset);
  // begin is clamped first because std::clamp needs a lower bound that is not above the upper one.
  // An end before begin gives an empty span.
  Span span(nullptr, HeldBytes{}, begin, std::clamp(end, begin, kMaxStreamOffset));
  span.m_window = &window;
  return span;
}

int32_t Span::readOutside(void* destination, uint64_t count) {
  if (int32_t r = need(count); r < 0) return r;
  int32_t r = int32_t(count);
  if (m_window) {
    // m_held goes along so that the window can record the block it read, from which readBytes
    // copies later fields inline.
    r = m_window->read(m_position, destination, count, &m_held);
    if (r < 0) return r;
  } else if (m_stream) {
    r = readBlock(*m_stream, m_position, destination, count, 1);
    if (r < 0) return r;
  } else if (count) {
    std::memcpy(destination, m_held.data + (m_position - m_held.base), count);
  }
  m_position += int64_t(count);
  return r;
}

int32_t Span::skip(uint64_t count) {
  if (int32_t r = need(count); r < 0) return r;
  m_position += int64_t(count);
  return int32_t(count);
}

int32_t Span::prefetch(uint64_t count) {
  // Asking for more than is left is no error here: 4096 with 100 bytes left becomes 100.
  count = std::min(count, uint64_t(remaining()));
  if (!m_window || count == 0 || holds(count)) return 0;
  // A window's last block may hold them though this span read none of it.
  if (m_window->holding(m_position, count, &m_held)) return 0;
  return m_window->load(m_position, count, &m_held);
}

int32_t Span::sub(uint64_t length, Span* child) {
  if (int32_t r = need(length); r < 0) return r;
  *child = Span(m_stream, m_held, m_position, m_position + int64_t(length));
  child->m_window = m_window;
  // With the position at 20 and a length of 12, the child covers [20, 32) and this span goes on at
  // 32, however much the child reads.
  m_position += int64_t(length);
  return int32_t(length);
}

int32_t Span::seek(int64_t absolute) {
  // m_end itself is a valid target and leaves the span empty.
  if (absolute < m_start || absolute > m_end) return kStreamBeyondLimit;
  m_position = absolute;
  return 0;
}

}  // namespace QELbase
