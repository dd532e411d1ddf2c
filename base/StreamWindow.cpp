/*
 * Serves reads at absolute stream offsets from the block loaded last and calls the read function
 * only on a miss. read copies out of that block, passes a large request straight through, or has
 * load fetch a new block and make it current. load gets its room from blockFor and commits inline
 * room only once the read has succeeded.
 */
#include "base/StreamWindow.h"

#include <algorithm>
#include <cstring>
#include <istream>

namespace QELbase {
namespace {

constexpr int64_t kMaxBlock = 1024 * 1024;

int32_t readFromStream(void* context, int64_t at, void* destination, uint64_t count) {
  return readBlock(*static_cast<std::istream*>(context), at, destination, count, 1);
}

}  // namespace

void StreamWindow::Release::operator()(uint8_t* block) const noexcept { release(block); }

StreamWindow::StreamWindow(ReadAt reader, void* context, int64_t begin, int64_t end, int64_t firstBlock)
    : m_read(reader),
      m_context(context),
      m_begin(begin),
      m_end(std::max(begin, end)),
      m_next(std::clamp<int64_t>(firstBlock, 1, kMaxBlock)) {}

StreamWindow::StreamWindow(std::istream& in, int64_t begin, int64_t end, int64_t firstBlock)
    : StreamWindow(&readFromStream, &in, begin, end, firstBlock) {}

Span StreamWindow::span() { return Span::ofWindow(*this, m_begin, m_end); }

int32_t StreamWindow::read(int64_t at, void* destination, uint64_t count, HeldBytes* held) {
  if (count == 0) return 0;
  if (!holds(at, count)) {
    if (at < m_begin || at > m_end || count > uint64_t(m_end - at)) return kStreamBeyondLimit;
    // Past this line count is below m_next and inside the window, so the block that load fetches
    // covers it whole.
    if (int64_t(count) >= m_next) return m_read(m_context, at, destination, count);
    if (const int32_t r = load(at, count, held); r < 0) return r;
  }
  std::memcpy(destination, m_block.data + (at - m_block.base), count);
  *held = m_block;
  return int32_t(count);
}

bool StreamWindow::hold(int64_t at, const void* bytes, uint64_t count) {
  if (m_block.end >= 0 || at < m_begin || at >= m_end || count == 0) return false;
  const auto n = int64_t(std::min<uint64_t>({count, uint64_t(m_end - at), uint64_t(kInlineRoom - m_inlineUsed)}));
  if (n <= 0) return false;
  uint8_t* block = m_inline + m_inlineUsed;
  std::memcpy(block, bytes, size_t(n));
  m_inlineUsed += n;
  m_block = HeldBytes{block, at, at + n};
  return true;
}

uint8_t* StreamWindow::blockFor(int64_t n) {
  if (fitsInline(n)) return m_inline + m_inlineUsed;
  // Room first, so that a block is owned from the moment it is allocated.
  if (m_blocks.size() == m_blocks.capacity()) m_blocks.reserve(std::max<size_t>(4, m_blocks.size() * 2));
  m_blocks.emplace_back(static_cast<uint8_t*>(allocate(uint64_t(n), __FILE_NAME__, __LINE__)));
  return m_blocks.back().get();
}

int32_t StreamWindow::load(int64_t at, uint64_t count, HeldBytes* held) {
  if (at < m_begin || at >= m_end) return kStreamBeyondLimit;
  const int64_t left = m_end - at;
  // With a first size of 512, misses load 512, 1024 and 2048 bytes, 3584 of the 4096 inline; the
  // next block, of 4096, is allocated. Near the end of the window a block shrinks to what is left.
  const int64_t n = count >= uint64_t(left) ? left : std::min(std::max(m_next, int64_t(count)), left);
  const bool inWindow = fitsInline(n);
  uint8_t* block = blockFor(n);
  const int32_t r = m_read(m_context, at, block, uint64_t(n));
  if (r < 0) {
    // Only an allocated block needs giving back: m_inlineUsed has not moved yet, so the next load
    // reuses the inline room.
    if (!inWindow) m_blocks.pop_back();
    return r;
  }
  if (inWindow) m_inlineUsed += n;
  m_block = HeldBytes{block, at, at + n};
  m_next = std::min(m_next * 2, kMaxBlock);
  *held = m_block;
  return 0;
}

}  // namespace QELbase
