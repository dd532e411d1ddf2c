// Texts that live exactly as long as their owner, carved from a few large
// blocks and freed together: a table of a thousand names costs a handful of
// allocations instead of a thousand. Moving the arena keeps every text where
// it is.
#pragma once

#include <cstdint>
#include <utility>

namespace QELbase {

class TextArena {
 public:
  TextArena() = default;
  TextArena(TextArena&& other) noexcept
      : m_blocks(std::exchange(other.m_blocks, nullptr)),
        m_at(std::exchange(other.m_at, nullptr)),
        m_end(std::exchange(other.m_end, nullptr)) {}
  TextArena& operator=(TextArena&& other) noexcept;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;
  ~TextArena() { clear(); }

  // count bytes aligned for any character type, valid until the arena is
  // cleared or destroyed; throws std::bad_alloc as the allocation hook does.
  void* allocate(uint64_t count);
  void clear() noexcept;

 private:
  struct Block {
    Block* next;
    uint64_t size;
  };

  Block* m_blocks = nullptr;
  uint8_t* m_at = nullptr;
  uint8_t* m_end = nullptr;
};

}  // namespace QELbase
