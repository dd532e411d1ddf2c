// The allocation hooks and the allocation forms that every library object,
// buffer and container uses. Nothing global is replaced: a shared library
// that replaced the global operator new would capture the host's allocations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "qel/Object.h"

namespace QELbase {

inline constexpr const char* kNoFile = "NO_FILE";

void* defaultAllocate(uint64_t size, const char* file, int32_t line);
void defaultFree(void* block, const char* file, int32_t line);

QELapi::AllocationHook allocationHook();
QELapi::FreeHook freeHook();

// Installs a pair of hooks; a null argument selects the built-in one. Blocks
// must be released by the pair that allocated them, so callers change the
// hooks only while no library object exists.
void setAllocationHooks(QELapi::AllocationHook allocate, QELapi::FreeHook release);

// Allocates through the hook; throws std::bad_alloc when it returns null.
void* allocate(uint64_t size, const char* file = kNoFile, int32_t line = 0);
// Allocates through the hook; null when it returns null.
void* tryAllocate(uint64_t size, const char* file = kNoFile, int32_t line = 0) noexcept;
// Releases through the hook; a null block is passed on unchanged.
void release(void* block, const char* file = kNoFile, int32_t line = 0) noexcept;

// Base of every library class allocated on the heap: class-level allocation
// forms that route through the hooks with the allocating file and line.
struct Allocated {
  static void* operator new(std::size_t size) { return allocate(size); }
  static void* operator new(std::size_t size, const char* file, int32_t line) {
    return allocate(size, file, line);
  }
  static void* operator new(std::size_t size, const std::nothrow_t&, const char* file,
                            int32_t line) noexcept {
    return tryAllocate(size, file, line);
  }
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void* operator new[](std::size_t size) { return allocate(size); }
  static void* operator new[](std::size_t size, const char* file, int32_t line) {
    return allocate(size, file, line);
  }
  static void operator delete(void* block) noexcept { release(block); }
  static void operator delete(void* block, const char* file, int32_t line) noexcept {
    release(block, file, line);
  }
  static void operator delete(void* block, const std::nothrow_t&, const char* file, int32_t line) noexcept {
    release(block, file, line);
  }
  static void operator delete(void*, void*) noexcept {}
  static void operator delete[](void* block) noexcept { release(block); }
  static void operator delete[](void* block, const char* file, int32_t line) noexcept {
    release(block, file, line);
  }
};

// Runs the destructor of the most derived class and, with kDestroyFree,
// releases the block. Every concrete class's destroy override calls this.
template <class T>
void destroyObject(T* object, uint32_t flags) noexcept {
  object->~T();
  if (flags & QELapi::kDestroyFree) release(object);
}

// A heap copy of a library object, or null when any allocation of the copy
// fails: clone never throws, though a copy constructor may.
template <class T>
T* copyOf(const T& source, const char* file, int32_t line) noexcept {
  try {
    return new (file, line) T(source);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The host boundary: runs the body of a host-visible slot and turns a failed
// allocation into the slot's failure value, so no exception reaches a host.
// The body must leave its object consistent when an allocation throws: it
// changes shared state only after everything that can fail has succeeded.
template <class R, class Body>
R noThrow(R failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return failure;
  }
}

// The same for a slot without a result: a failed allocation leaves the
// object as it was before the call.
template <class Body>
void noThrow(Body&& body) noexcept {
  try {
    body();
  } catch (const std::bad_alloc&) {
  }
}

// Destroys and frees an object through its first slot; null is ignored.
inline void destroy(QELapi::BaseObject* object) noexcept {
  if (object) object->destroy(QELapi::kDestroyFree);
}

struct Destroyer {
  void operator()(QELapi::BaseObject* object) const noexcept { destroy(object); }
};
template <class T>
using Owned = std::unique_ptr<T, Destroyer>;

// Standard allocator over the hooks, for every container the library keeps.
template <class T>
struct HookAllocator {
  using value_type = T;
  HookAllocator() noexcept = default;
  template <class U>
  HookAllocator(const HookAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(QELbase::allocate(uint64_t(n) * sizeof(T))); }
  void deallocate(T* p, std::size_t) noexcept { release(p); }
  template <class U>
  bool operator==(const HookAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using Vector = std::vector<T, HookAllocator<T>>;
template <class T>
using Deque = std::deque<T, HookAllocator<T>>;
template <class K, class V, class Less = std::less<K>>
using Map = std::map<K, V, Less, HookAllocator<std::pair<const K, V>>>;
template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
using UnorderedMap = std::unordered_map<K, V, Hash, Eq, HookAllocator<std::pair<const K, V>>>;
using String = std::basic_string<char, std::char_traits<char>, HookAllocator<char>>;
using U16String = std::basic_string<char16_t, std::char_traits<char16_t>, HookAllocator<char16_t>>;

}  // namespace QELbase

// Heap creation of a library object with the allocating file and line.
#define QEL_NEW new (__FILE_NAME__, __LINE__)
#define QEL_NEW_NOTHROW new (std::nothrow, __FILE_NAME__, __LINE__)
#define QEL_COPY(source) QELbase::copyOf(source, __FILE_NAME__, __LINE__)
