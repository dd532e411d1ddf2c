// LiveSet: the library's own live objects of one class, so that a pointer a
// host hands back is compared with them before anything uses it as one. A
// host's pointer is only ever compared, never converted or read: a host
// object posing as a library object is simply not found.
//
// An object joins by holding an Entry (declared last among its members, so
// that it joins after the rest is built and leaves before it is torn down);
// joining and leaving never allocate. Every entry gets a serial number that
// no other entry of the process gets, so that an address used again by a new
// object is still told apart from the old one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace QELbase {

class LiveSet {
 public:
  class Entry {
   public:
    // key: the address hosts see (the interface face); object: what find gives back.
    Entry(LiveSet& set, const void* key, void* object) noexcept;
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    uint64_t serial() const { return m_serial; }

   private:
    friend class LiveSet;
    LiveSet& m_set;
    const void* m_key;
    void* m_object;
    uint64_t m_serial;
    Entry* m_previous = nullptr;
    Entry* m_next = nullptr;
  };

  LiveSet() = default;
  LiveSet(const LiveSet&) = delete;
  LiveSet& operator=(const LiveSet&) = delete;

  // The object of the live entry whose key is the pointer, else null; its
  // serial number goes to *serial when found.
  void* find(const void* key, uint64_t* serial = nullptr) const noexcept;

 private:
  static constexpr size_t kBuckets = 256;
  struct Bucket {
    mutable std::mutex lock;
    Entry* first = nullptr;
  };
  static size_t bucketOf(const void* key) noexcept;
  void join(Entry& entry) noexcept;
  void leave(Entry& entry) noexcept;

  Bucket m_buckets[kBuckets];
  std::atomic<uint64_t> m_nextSerial{1};
};

}  // namespace QELbase
