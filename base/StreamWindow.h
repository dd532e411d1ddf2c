// A window of a stream, [begin, end), read in blocks on demand: a reader that
// parses many small fields (an index, a record header) through a span over
// the window costs one read call per block instead of one per field. Blocks
// start at the first byte asked for and grow from the first size to 1 MiB;
// a read larger than the next block goes straight to its destination.
//
// The bytes come through a read function at absolute stream offsets, so that
// a caller can read a shared stream under its own lock; the function returns
// the count read or a stream code, as readBlock does.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "base/BinaryIO.h"

namespace QELbase {

class StreamWindow {
 public:
  using ReadAt = int32_t (*)(void* context, int64_t at, void* destination, uint64_t count);

  StreamWindow(ReadAt reader, void* context, int64_t begin, int64_t end, int64_t firstBlock);
  // A window of a stream read with readBlock.
  StreamWindow(std::istream& in, int64_t begin, int64_t end, int64_t firstBlock);
  StreamWindow(const StreamWindow&) = delete;
  StreamWindow& operator=(const StreamWindow&) = delete;

  // A span over the whole window that reads through it; the window must
  // outlive it and its children.
  Span span();
  // count bytes at the absolute offset at, which the caller has checked lie
  // in the window; the count or the stream code of the failed read.
  int32_t read(int64_t at, void* destination, uint64_t count);

 private:
  struct Release {
    void operator()(uint8_t* block) const noexcept;
  };

  bool holds(int64_t at, uint64_t count) const {
    return at >= m_start && at - m_start <= m_size && count <= uint64_t(m_size - (at - m_start));
  }

  ReadAt m_read;
  void* m_context;
  int64_t m_begin;
  int64_t m_end;
  int64_t m_next;
  // Read into, never zeroed first: only the bytes read are used.
  std::unique_ptr<uint8_t[], Release> m_block;
  int64_t m_capacity = 0;
  int64_t m_start = 0;
  int64_t m_size = 0;
};

}  // namespace QELbase
