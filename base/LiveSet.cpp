/*
 * Links live entries into hashed buckets of doubly linked lists, each bucket under its own mutex,
 * so that threads working in different buckets never wait for each other. An entry's constructor
 * links it and its destructor unlinks it, while a lookup walks one bucket comparing keys. The
 * links lie in the entries themselves, so an entry must keep its address while linked.
 */
#include "base/LiveSet.h"

namespace QELbase {

LiveSet::Entry::Entry(LiveSet& set, const void* key, void* object) noexcept
    : m_set(set),
      m_key(key),
      m_object(object),
      m_serial(set.m_nextSerial.fetch_add(1, std::memory_order_relaxed)) {
  // Must come last: once the bucket's lock is released, another thread's find may read the key,
  // object and serial.
  m_set.join(*this);
}

LiveSet::Entry::~Entry() { m_set.leave(*this); }

size_t LiveSet::bucketOf(const void* key) noexcept {
  // The lowest bits of an object's address are mostly zeros.
  const uintptr_t bits = reinterpret_cast<uintptr_t>(key) >> 4;
  return size_t((bits ^ (bits >> 8) ^ (bits >> 16)) % kBuckets);
}

void LiveSet::join(Entry& entry) noexcept {
  Bucket& bucket = m_buckets[bucketOf(entry.m_key)];
  const std::lock_guard<std::mutex> guard(bucket.lock);
  // Entries go in front, so of two live entries with one key find gives the later.
  entry.m_next = bucket.first;
  if (bucket.first) bucket.first->m_previous = &entry;
  bucket.first = &entry;
}

void LiveSet::leave(Entry& entry) noexcept {
  Bucket& bucket = m_buckets[bucketOf(entry.m_key)];
  const std::lock_guard<std::mutex> guard(bucket.lock);
  if (entry.m_previous) entry.m_previous->m_next = entry.m_next;
  if (entry.m_next) entry.m_next->m_previous = entry.m_previous;
  if (bucket.first == &entry) bucket.first = entry.m_next;
  entry.m_previous = entry.m_next = nullptr;
}

void* LiveSet::find(const void* key, uint64_t* serial) const noexcept {
  if (!key) return nullptr;
  const Bucket& bucket = m_buckets[bucketOf(key)];
  const std::lock_guard<std::mutex> guard(bucket.lock);
  for (const Entry* at = bucket.first; at; at = at->m_next) {
    if (at->m_key != key) continue;
    if (serial) *serial = at->m_serial;
    return at->m_object;
  }
  return nullptr;
}

}  // namespace QELbase
