/*
 * Keeps a set of addresses in an open-addressed hash table with linear probing. Adding, removing
 * and looking up each hold the mutex throughout and rely on the same probe, which ends at the
 * address or at the first empty slot. The table starts over in the inline slots once a removal
 * empties a heap table.
 */
#include "base/LiveAddresses.h"

#include <algorithm>

#include "base/Allocation.h"
#include "base/HashTable.h"

namespace QELbase {

void LiveAddresses::add(const void* address) {
  std::lock_guard lock(m_mutex);
  if (m_slots[find(address)] == address) return;
  // Keeps at least half the slots empty, so that a probe ends: with 8 slots the fourth address
  // fits, the fifth doubles the table first.
  if (2 * (m_count + 1) > m_capacity) grow();
  // Probes again, since growing may have moved the free slot.
  m_slots[find(address)] = address;
  ++m_count;
}

void LiveAddresses::remove(const void* address) {
  std::lock_guard lock(m_mutex);
  size_t hole = find(address);
  if (m_slots[hole] != address) return;
  // Later members of the probe run move up, so that no run has a gap.
  for (size_t next = (hole + 1) & mask(); m_slots[next]; next = (next + 1) & mask()) {
    const size_t home = homeOf(m_slots[next]);
    // An entry may fill the hole unless its home lies cyclically after the hole and up to its own
    // slot; with hole 2 and entry at 4, home 3 stays, home 2 moves.
    const bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
    if (movable) {
      m_slots[hole] = m_slots[next];
      hole = next;
    }
  }
  m_slots[hole] = nullptr;
  if (--m_count == 0 && m_slots != m_inline) useInline();
}

bool LiveAddresses::contains(const void* address) {
  std::lock_guard lock(m_mutex);
  return m_slots[find(address)] == address;
}

size_t LiveAddresses::homeOf(const void* address) const { return hashPointer(address) & mask(); }

size_t LiveAddresses::find(const void* address) const {
  size_t i = homeOf(address);
  while (m_slots[i] && m_slots[i] != address) i = (i + 1) & mask();
  return i;
}

void LiveAddresses::grow() {
  const size_t capacity = 2 * m_capacity;
  auto* slots = static_cast<const void**>(allocate(capacity * sizeof(const void*), __FILE_NAME__, __LINE__));
  std::fill_n(slots, capacity, nullptr);
  const void** old = m_slots;
  const size_t oldCapacity = m_capacity;
  m_slots = slots;
  m_capacity = capacity;
  // Re-inserts through find, which probes the new table installed above.
  for (size_t i = 0; i < oldCapacity; ++i) {
    if (old[i]) m_slots[find(old[i])] = old[i];
  }
  if (old != m_inline) release(old, __FILE_NAME__, __LINE__);
}

void LiveAddresses::useInline() {
  // Needs a heap table without members, since nothing is copied back.
  release(m_slots, __FILE_NAME__, __LINE__);
  m_slots = m_inline;
  m_capacity = kInlineSlots;
  std::fill_n(m_inline, kInlineSlots, nullptr);
}

}  // namespace QELbase
