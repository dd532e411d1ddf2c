/*
 * Sends each allocation and release through a pair of replaceable hooks, malloc and free by
 * default. allocate and tryAllocate differ only in how they report failure.
 */
#include "base/Allocation.h"

#include <atomic>
#include <cstdlib>

namespace QELbase {
namespace {

// Read on every allocation from every thread; written only during set-up.
std::atomic<QELapi::AllocationHook> gAllocate{&defaultAllocate};
std::atomic<QELapi::FreeHook> gFree{&defaultFree};

}  // namespace

void* defaultAllocate(uint64_t size, const char*, int32_t) {
  // malloc(0) may return null, which allocate would take for a failure; one byte avoids that.
  return std::malloc(size == 0 ? 1 : static_cast<std::size_t>(size));
}

void defaultFree(void* block, const char*, int32_t) { std::free(block); }

QELapi::AllocationHook allocationHook() { return gAllocate.load(std::memory_order_acquire); }
QELapi::FreeHook freeHook() { return gFree.load(std::memory_order_acquire); }

void setAllocationHooks(QELapi::AllocationHook allocate, QELapi::FreeHook release) {
  // Null restores the default, for each hook separately. Blocks must go back to the matching free
  // hook, so set both together.
  gAllocate.store(allocate ? allocate : &defaultAllocate, std::memory_order_release);
  gFree.store(release ? release : &defaultFree, std::memory_order_release);
}

void* tryAllocate(uint64_t size, const char* file, int32_t line) noexcept {
  return allocationHook()(size, file, line);
}

void* allocate(uint64_t size, const char* file, int32_t line) {
  void* block = tryAllocate(size, file, line);
  if (!block) throw std::bad_alloc();
  return block;
}

// Null is passed on too, so a host's free hook must accept it.
void release(void* block, const char* file, int32_t line) noexcept { freeHook()(block, file, line); }

}  // namespace QELbase
