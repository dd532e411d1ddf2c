// LiveAddresses: the addresses of the library's own live objects of one
// kind, so that a host's pointer is only compared with them, never converted
// to a library class before it was found.
//
// An open-addressed set, at most half full. Most processes hold few such
// objects at a time (a file opened, read and closed), so the first slots lie
// inside the set and an object costs no allocation; a larger population
// moves to slots from the hooks, which go again with the last object: they
// came from the hooks of that time, which a host may replace once no
// library object exists.
#pragma once

#include <cstddef>
#include <mutex>

namespace QELbase {

class LiveAddresses {
 public:
  LiveAddresses() = default;
  LiveAddresses(const LiveAddresses&) = delete;
  LiveAddresses& operator=(const LiveAddresses&) = delete;

  void add(const void* address);
  void remove(const void* address);
  bool contains(const void* address);

 private:
  static constexpr size_t kInlineSlots = 64;

  size_t mask() const { return m_capacity - 1; }
  size_t homeOf(const void* address) const;
  // The address's slot, or the empty slot that ends its probe run.
  size_t find(const void* address) const;
  void grow();
  void useInline();

  std::mutex m_mutex;
  const void* m_inline[kInlineSlots] = {};
  const void** m_slots = m_inline;
  size_t m_capacity = kInlineSlots;
  size_t m_count = 0;
};

}  // namespace QELbase
