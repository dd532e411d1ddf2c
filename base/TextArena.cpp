/*
 * Serves texts by advancing a cursor through the newest of a linked list of blocks; when its
 * remainder is too small another block is added, and clearing frees the whole list.
 */
#include "base/TextArena.h"

#include <algorithm>

#include "base/Allocation.h"

namespace QELbase {
namespace {

constexpr uint64_t kAlign = 8;
constexpr uint64_t kFirstBlock = 4096;
constexpr uint64_t kLargestBlock = 256 * 1024;

}  // namespace

TextArena& TextArena::operator=(TextArena&& other) noexcept {
  if (this != &other) {
    clear();
    m_blocks = std::exchange(other.m_blocks, nullptr);
    m_at = std::exchange(other.m_at, nullptr);
    m_end = std::exchange(other.m_end, nullptr);
  }
  return *this;
}

void* TextArena::allocate(uint64_t count) {
  // Rounding up to a multiple of 8 keeps the cursor aligned: 5 bytes take 8.
  count = (count + kAlign - 1) & ~(kAlign - 1);
  if (uint64_t(m_end - m_at) < count) {
    const uint64_t grown = m_blocks ? std::min(m_blocks->size * 2, kLargestBlock) : kFirstBlock;
    // A request too big for the grown size gets a block that just holds it and the header.
    const uint64_t size = std::max(grown, count + sizeof(Block));
    auto* block = static_cast<Block*>(QELbase::allocate(size, __FILE_NAME__, __LINE__));
    *block = Block{m_blocks, size};
    m_blocks = block;
    m_at = reinterpret_cast<uint8_t*>(block) + sizeof(Block);
    m_end = reinterpret_cast<uint8_t*>(block) + size;
  }
  void* text = m_at;
  m_at += count;
  return text;
}

void TextArena::clear() noexcept {
  while (m_blocks) release(std::exchange(m_blocks, m_blocks->next));
  // With both ends null, the next non-empty request starts a new block.
  m_at = nullptr;
  m_end = nullptr;
}

}  // namespace QELbase
