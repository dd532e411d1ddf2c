// Mesh arrays as blocks of the allocation hooks: what a mesh hands to a host
// as a copy is freed with the free hook, so every array is such a block.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "base/Allocation.h"

namespace QELrender {

struct ReleaseBlock {
  void operator()(void* block) const noexcept { QELbase::release(block); }
};
template <class T>
using Block = std::unique_ptr<T, ReleaseBlock>;

// count zero-filled entries; null for none. Throws std::bad_alloc.
template <class T>
Block<T> newEntries(int64_t count) {
  if (count < 1) return nullptr;
  const uint64_t bytes = uint64_t(count) * sizeof(T);
  Block<T> block(static_cast<T*>(QELbase::allocate(bytes, __FILE_NAME__, __LINE__)));
  std::memset(static_cast<void*>(block.get()), 0, bytes);
  return block;
}

}  // namespace QELrender
