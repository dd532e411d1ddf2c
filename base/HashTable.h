// Hashtable: the library's one keyed index. Keys and values are held by
// pointer and never copied; the bucket array is sized once (a power of two)
// and never rehashed, because owners size it for their expected population
// and enumeration order depends on the bucket of each key.
//
// Enumeration walks the buckets in the order in which they were first used
// and, inside a bucket, its entries oldest first. That order is part of what
// callers see (printed indexes, merged control lists), so the string and
// identifier hashes below must stay exactly as they are.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "base/Allocation.h"
#include "base/IdString.h"
#include "base/TLabel.h"

namespace QELbase {

// Frees a key or a value that a table was asked to delete. Library objects
// go through their first slot; other classes with a virtual destructor
// through delete; everything else is a cell made by newCell.
template <class T>
struct Deallocator {
  static void free(T* object) noexcept {
    if (!object) return;
    using Plain = std::remove_cv_t<T>;
    if constexpr (std::is_base_of_v<QELapi::BaseObject, Plain>) {
      QELbase::destroy(const_cast<Plain*>(object));
    } else if constexpr (std::has_virtual_destructor_v<Plain>) {
      delete object;
    } else {
      object->~T();
      release(const_cast<Plain*>(object));
    }
  }
};

// A heap cell for a plain key or value (an integer, a container) that
// Deallocator<T> can free.
template <class T, class... Args>
T* newCell(const char* file, int32_t line, Args&&... args) {
  void* block = allocate(sizeof(T), file, line);
  try {
    return new (block) T(std::forward<Args>(args)...);
  } catch (...) {
    release(block, file, line);
    throw;
  }
}

template <class K, class V, class DK = Deallocator<K>, class DV = Deallocator<V>>
class Hashtable : public Allocated {
 public:
  using HashFunction = uint32_t (*)(const K* key);
  // Called as equal(probe, stored).
  using EqualFunction = bool (*)(const K* probe, const K* stored);

  struct Entry {
    K* key;
    V* value;
  };

  Hashtable(int32_t buckets, HashFunction hash, EqualFunction equal) : m_hash(hash), m_equal(equal) {
    setSize(buckets);
  }
  virtual ~Hashtable() {
    clear(true, true);
    setSize(0);
  }
  Hashtable(const Hashtable&) = delete;
  Hashtable& operator=(const Hashtable&) = delete;

  // Appends an entry; an equal key already present stays first in line.
  void insert(K* key, V* value) {
    // A table sized to 0 has no bucket array; it takes one bucket on demand.
    if (!m_buckets) setSize(1);
    const uint32_t index = m_hash(key) & m_mask;
    Bucket*& bucket = m_buckets[index];
    const bool made = !bucket;
    if (made) bucket = makeBucket(index);
    try {
      bucket->entries.push_back(Entry{key, value});
    } catch (...) {
      // No empty bucket stays behind a failed insert.
      if (made) dropBucket(bucket);
      throw;
    }
    ++m_count;
  }
  void put(K* key, V* value) { insert(key, value); }

  // The oldest entry whose key equals the probe. The entry pointer stays
  // valid until the next insert or erase in the same bucket.
  bool find(const K* key, Entry** entry = nullptr, uint32_t* bucketIndex = nullptr) const {
    if (!m_buckets) return false;
    const uint32_t index = m_hash(key) & m_mask;
    Bucket* bucket = m_buckets[index];
    if (!bucket) return false;
    for (Entry& e : bucket->entries) {
      if (m_equal(key, e.key)) {
        if (entry) *entry = &e;
        if (bucketIndex) *bucketIndex = index;
        return true;
      }
    }
    return false;
  }

  V* get(const K* key) const {
    Entry* entry = nullptr;
    return find(key, &entry) ? entry->value : nullptr;
  }

  void erase(const K* key, bool deleteKey, bool deleteValue) {
    Entry* entry = nullptr;
    uint32_t index = 0;
    if (!find(key, &entry, &index)) return;
    if (deleteKey) DK::free(entry->key);
    if (deleteValue) DV::free(entry->value);
    Bucket* bucket = m_buckets[index];
    bucket->entries.erase(entry);
    if (bucket->entries.empty()) dropBucket(bucket);
    --m_count;
  }

  // Removes every entry; the bucket array keeps its size.
  void clear(bool deleteKeys, bool deleteValues) {
    Bucket* bucket = m_first;
    while (bucket) {
      Bucket* next = bucket->next;
      if (deleteKeys || deleteValues) {
        for (Entry& e : bucket->entries) {
          if (deleteKeys) DK::free(e.key);
          if (deleteValues) DV::free(e.value);
        }
      }
      m_buckets[bucket->index] = nullptr;
      freeBucket(bucket);
      bucket = next;
    }
    m_first = m_last = nullptr;
    m_count = 0;
  }
  void deleteAll() { clear(true, true); }
  // For owners whose values live elsewhere: destruction then frees nothing of theirs.
  void deleteKeys() { clear(true, false); }

  // Starts over empty with the smallest power of two not below n buckets
  // (none for 0); keys and values are left to their owners.
  void setSize(int32_t n) {
    clear(false, false);
    release(m_buckets, __FILE_NAME__, __LINE__);
    m_buckets = nullptr;
    m_bucketCount = 0;
    m_mask = 0;
    if (n == 0) return;
    uint32_t buckets = 1;
    while (n > 0 && buckets < uint32_t(n)) buckets <<= 1;
    m_buckets = static_cast<Bucket**>(allocate(uint64_t(buckets) * sizeof(Bucket*), __FILE_NAME__, __LINE__));
    for (uint32_t i = 0; i < buckets; ++i) m_buckets[i] = nullptr;
    m_bucketCount = buckets;
    m_mask = buckets - 1;
  }

  // Every entry in enumeration order, in a new array that the caller frees
  // with QELbase::release; null and a count of 0 for an empty table.
  Entry** getEntries(int32_t* count) const {
    return collect<Entry*>(count, [](Entry& e) { return &e; });
  }
  V** getValues(int32_t* count) const {
    return collect<V*>(count, [](Entry& e) { return e.value; });
  }

  // Exchanges the entries of two tables of one hash and one equality.
  void swap(Hashtable& other) noexcept {
    std::swap(m_count, other.m_count);
    std::swap(m_buckets, other.m_buckets);
    std::swap(m_first, other.m_first);
    std::swap(m_last, other.m_last);
    m_own.swapContents(other.m_own);
    std::swap(m_ownInUse, other.m_ownInUse);
    adoptOwn();
    other.adoptOwn();
    std::swap(m_bucketCount, other.m_bucketCount);
    std::swap(m_mask, other.m_mask);
  }

  int32_t count() const { return m_count; }
  uint32_t bucketCount() const { return m_bucketCount; }
  uint32_t mask() const { return m_mask; }

 private:
  // A bucket's entries, oldest first. Most buckets hold one entry, which
  // lies inside the bucket; more move to an array from the hooks, which
  // goes when the bucket empties.
  class Entries {
   public:
    Entries() = default;
    ~Entries() { release(m_heap, __FILE_NAME__, __LINE__); }
    Entries(const Entries&) = delete;
    Entries& operator=(const Entries&) = delete;

    Entry* data() { return m_heap ? m_heap : &m_one; }
    Entry* begin() { return data(); }
    Entry* end() { return data() + m_size; }
    bool empty() const { return m_size == 0; }

    void push_back(Entry entry) {
      if (m_size == m_capacity) grow();
      data()[m_size++] = entry;
    }
    void erase(Entry* at) {
      std::copy(at + 1, end(), at);
      if (--m_size == 0) clear();
    }
    void clear() noexcept {
      release(m_heap, __FILE_NAME__, __LINE__);
      m_heap = nullptr;
      m_size = 0;
      m_capacity = 1;
    }
    void swap(Entries& other) noexcept {
      std::swap(m_one, other.m_one);
      std::swap(m_heap, other.m_heap);
      std::swap(m_size, other.m_size);
      std::swap(m_capacity, other.m_capacity);
    }

   private:
    void grow() {
      const uint32_t capacity = 2 * m_capacity;
      auto* bigger = static_cast<Entry*>(allocate(uint64_t(capacity) * sizeof(Entry), __FILE_NAME__, __LINE__));
      std::copy(begin(), end(), bigger);
      release(m_heap, __FILE_NAME__, __LINE__);
      m_heap = bigger;
      m_capacity = capacity;
    }

    Entry m_one{};
    Entry* m_heap = nullptr;
    uint32_t m_size = 0;
    uint32_t m_capacity = 1;
  };

  // Buckets chain in the order of first use, so that clearing and
  // enumeration touch only the buckets that exist.
  struct Bucket : Allocated {
    Entries entries;
    Bucket* previous = nullptr;
    Bucket* next = nullptr;
    uint32_t index = 0;

    void swapContents(Bucket& other) noexcept {
      entries.swap(other.entries);
      std::swap(previous, other.previous);
      std::swap(next, other.next);
      std::swap(index, other.index);
    }
  };

  // The table's own bucket serves whenever it is free, so that a table that
  // holds a single key for a while (a stream opened and closed) makes nothing.
  Bucket* makeBucket(uint32_t index) {
    Bucket* bucket = m_ownInUse ? QEL_NEW Bucket : &m_own;
    m_ownInUse = true;
    bucket->index = index;
    bucket->next = nullptr;
    bucket->previous = m_last;
    if (m_last) {
      m_last->next = bucket;
    } else {
      m_first = bucket;
    }
    m_last = bucket;
    return bucket;
  }

  void dropBucket(Bucket* bucket) {
    (bucket->previous ? bucket->previous->next : m_first) = bucket->next;
    (bucket->next ? bucket->next->previous : m_last) = bucket->previous;
    m_buckets[bucket->index] = nullptr;
    freeBucket(bucket);
  }

  // The bucket is out of the chain and the array already.
  void freeBucket(Bucket* bucket) noexcept {
    if (bucket != &m_own) {
      delete bucket;
      return;
    }
    m_own.entries.clear();
    m_own.previous = m_own.next = nullptr;
    m_ownInUse = false;
  }

  // After a swap the own bucket holds what the other table's held: the
  // array and the chain still name the other table's bucket.
  void adoptOwn() noexcept {
    if (!m_ownInUse) return;
    m_buckets[m_own.index] = &m_own;
    (m_own.previous ? m_own.previous->next : m_first) = &m_own;
    (m_own.next ? m_own.next->previous : m_last) = &m_own;
  }

  template <class R, class F>
  R* collect(int32_t* count, F pick) const {
    *count = m_count;
    if (m_count == 0) return nullptr;
    R* out = static_cast<R*>(allocate(uint64_t(m_count) * sizeof(R), __FILE_NAME__, __LINE__));
    int32_t i = 0;
    for (Bucket* bucket = m_first; bucket; bucket = bucket->next) {
      for (Entry& e : bucket->entries) out[i++] = pick(e);
    }
    return out;
  }

  int32_t m_count = 0;
  Bucket** m_buckets = nullptr;
  Bucket* m_first = nullptr;
  Bucket* m_last = nullptr;
  Bucket m_own;
  bool m_ownInUse = false;
  uint32_t m_bucketCount = 0;
  uint32_t m_mask = 0;
  HashFunction m_hash;
  EqualFunction m_equal;
};

// String keys (TLabel and its views): the string's own hash, and equality of
// the whole texts across encodings.
template <class S>
uint32_t hashLabel(const S* key) {
  return key->hash();
}
template <class S>
bool equalLabels(const S* probe, const S* stored) {
  // Called by name: with the argument converted to a view, the reversed form
  // would be an equally good candidate.
  return probe->operator==(*stored);
}

inline uint32_t hashId(const IdString* key) { return key->hash(); }
inline bool equalIds(const IdString* probe, const IdString* stored) { return probe->compare(*stored) == 0; }

// Integer keys hash to their value.
inline uint32_t hashInteger(const int32_t* key) { return uint32_t(*key); }
inline bool equalIntegers(const int32_t* probe, const int32_t* stored) { return *probe == *stored; }

// Pointer keys are the key pointers themselves. All 64 bits of the address
// are mixed: heap blocks share their upper half and are aligned, so neither
// half alone spreads them over the buckets.
template <class T>
uint32_t hashPointer(const T* key) {
  uint64_t v = uint64_t(reinterpret_cast<uintptr_t>(key));
  v ^= v >> 33;
  v *= 0xFF51AFD7ED558CCDull;
  v ^= v >> 33;
  v *= 0xC4CEB9FE1A85EC53ull;
  v ^= v >> 33;
  return uint32_t(v);
}
template <class T>
bool equalPointers(const T* probe, const T* stored) {
  return probe == stored;
}

}  // namespace QELbase
