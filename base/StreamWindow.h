// A window of a stream, [begin, end), read in blocks on demand: a reader that
// parses many small fields (an index, a record header) through a span over
// the window costs one read call per block instead of one per field, and
// the span copies fields out of the block inline. Blocks start at the first
// byte asked for and grow from the first size to 1 MiB; a read larger than
// the next block goes straight to its destination. Every block stays until
// the window goes, so that spans made from it never hold a freed block. The
// first blocks are cut from room in the window itself: most windows read an
// index head and the index after it, or one record header, and need no
// allocation at all.
//
// The bytes come through a read function at absolute stream offsets, so that
// a caller can read a shared stream under its own lock; the function returns
// the count read or a stream code, as readBlock does.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "base/Allocation.h"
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
  // count bytes at the absolute offset at; the count, -10 outside the
  // window, or the stream code of the failed read. held is set to the block
  // that holds the bytes when one does.
  int32_t read(int64_t at, void* destination, uint64_t count, HeldBytes* held);
  // Reads a block at at of at least count bytes (as far as the window goes)
  // and sets held to it; 0 or the stream code of the failed read.
  int32_t load(int64_t at, uint64_t count, HeldBytes* held);
  // Whether the block read last holds count bytes at at; held is then set to it.
  bool holding(int64_t at, uint64_t count, HeldBytes* held) const {
    if (!holds(at, count)) return false;
    *held = m_block;
    return true;
  }
  // Takes count bytes that the caller read already, the stream's bytes at
  // at, as the window's first block, so that reading them costs no read
  // call; the blocks read later grow as if none had been read. Only before
  // the first read, and only the part that lies in the window and fits its
  // own room; false when none is taken.
  bool hold(int64_t at, const void* bytes, uint64_t count);

 private:
  struct Release {
    void operator()(uint8_t* block) const noexcept;
  };

  // An index head and a root index of a hundred or so entries.
  static constexpr int64_t kInlineRoom = 4096;

  // Room for a block of n bytes that stays until the window goes: in the
  // window while it has room, else allocated and owned by the window.
  bool fitsInline(int64_t n) const { return n <= kInlineRoom - m_inlineUsed; }
  uint8_t* blockFor(int64_t n);
  bool holds(int64_t at, uint64_t count) const {
    return at >= m_block.base && at <= m_block.end && count <= uint64_t(m_block.end - at);
  }

  ReadAt m_read;
  void* m_context;
  int64_t m_begin;
  int64_t m_end;
  int64_t m_next;
  // Read into, never zeroed first: only the bytes read are used.
  Vector<std::unique_ptr<uint8_t[], Release>> m_blocks;
  HeldBytes m_block;
  // The inline room's bytes given to blocks whose read succeeded: a span
  // may hold them from then on.
  int64_t m_inlineUsed = 0;
  uint8_t m_inline[kInlineRoom];
};

}  // namespace QELbase
