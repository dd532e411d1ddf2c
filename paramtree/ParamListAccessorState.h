// Private to the ParamListAccessor sources: what the accessors of one
// stream share (the live accessors, the edit generation and the cache of
// parsed indexes), one parsed index, and the reads at explicit offsets of the
// shared stream that binding, reading and editing all use.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/TLabel.h"
#include "paramtree/IndexedList.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/StreamPtr.h"
#include "paramtree/StreamTable.h"

namespace QELparam::accessor {

using Bytes = QELbase::Vector<uint8_t>;

// The first read of an index takes its size word, its count and the whole
// index of a small list; the index reader asks for the rest at once. Short
// enough to lie in the block that an input file reads where the list's
// record header lies (its first block after a jump), so that finding the
// count costs no read call of its own.
constexpr int64_t kIndexBlock = 256;
// The size word, the count and the first name's length.
constexpr uint64_t kIndexHead = 12;
// Bytes allowed per index entry beyond the first name's length when the
// index is read in one block of a guessed size.
constexpr uint64_t kIndexEntryRoom = 4;
// The most a guessed block of a large list's index reads beyond what the
// window holds: a first name that a damaged file makes long must not make
// an open read the whole list.
constexpr uint64_t kLargeIndexBlock = uint64_t(1) << 20;
// A record header is read in a short block; one read in a walk brings the
// headers (and the values) that follow it in a long block along, as far as
// the records follow each other closely: a record further than a gap from
// the one before has a large body between them (a list's, an image's),
// which the walk reads through that child, not here.
constexpr int64_t kRecordBlock = 64;
constexpr int64_t kRecordRunBlock = 64 * 1024;
constexpr int64_t kRecordRunGap = 256;
// Names held by one stream's cache of indexes before it starts over.
constexpr size_t kMaxCachedNames = size_t(1) << 20;
// A list up to this size is read whole with its index, so that its records
// are read from memory; the stream's cache holds up to so many bytes of
// such lists before it starts over.
constexpr uint32_t kWholeListSize = 64 * 1024;
constexpr size_t kMaxCachedListBytes = size_t(64) << 20;

inline uint32_t loadU32(const uint8_t* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The size bytes (1, 2, 4 or 8) at at, little-endian in the low bytes.
inline uint64_t loadLow(const uint8_t* at, int32_t size) {
  switch (size) {
    case 1:
      return at[0];
    case 2: {
      uint16_t v = 0;
      std::memcpy(&v, at, 2);
      return v;
    }
    case 4:
      return loadU32(at);
    default: {
      uint64_t v = 0;
      std::memcpy(&v, at, 8);
      return v;
    }
  }
}

inline const QELapi::TString* asArg(const TLabel& text) { return &text; }

// A read at an explicit offset of the shared stream under its lock. The
// state is cleared afterwards: a failure belongs to this read, and the
// file's other objects read on.
inline int32_t readShared(StreamPtr* holder, int64_t at, void* destination, uint64_t count) {
  StreamReadGuard guard(holder);
  std::istream* in = guard.stream();
  if (!in) return kStreamNotReadable;
  const int32_t r = QELbase::readBlock(*in, at, destination, count, 1);
  in->clear();
  return r;
}

// readShared as a window's read function, the holder as its context.
inline int32_t readHeld(void* holder, int64_t at, void* destination, uint64_t count) {
  return readShared(static_cast<StreamPtr*>(holder), at, destination, count);
}

// The links followed for one request on this thread: every hop counts, and
// the links whose targets are being looked up now form the chain, so that
// a link met again is a cycle. A request that reaches a list of another
// kind and comes back through an accessor inside it stays the same request.
struct LinkWalk {
  int32_t hops = 0;
  int32_t depth = 0;
  // Only the first depth are set: every request makes a walk, and most
  // follow no link.
  int64_t chain[ParamListAccessor::kMaxLinkHops];
};

// The thread's walk, and the request's while one runs; a thread runs one
// request at a time, nested ones inside it.
inline thread_local LinkWalk t_walkState{};
inline thread_local LinkWalk* t_walk = nullptr;

class WalkScope {
 public:
  WalkScope() : m_outer(t_walk == nullptr) {
    if (!m_outer) return;
    t_walkState.hops = 0;
    t_walkState.depth = 0;
    t_walk = &t_walkState;
  }
  ~WalkScope() {
    if (m_outer) t_walk = nullptr;
  }
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;

 private:
  bool m_outer;
};

class Hop {
 public:
  // position: the link's record, or -1 when it lies nowhere.
  explicit Hop(int64_t position) {
    LinkWalk* walk = t_walk;
    if (!walk || ++walk->hops > ParamListAccessor::kMaxLinkHops) return;
    for (int32_t i = 0; i < walk->depth; ++i) {
      if (position >= 0 && walk->chain[i] == position) return;
    }
    walk->chain[walk->depth++] = position;
    m_walk = walk;
  }
  ~Hop() {
    if (m_walk) --m_walk->depth;
  }
  Hop(const Hop&) = delete;
  Hop& operator=(const Hop&) = delete;
  bool allowed() const { return m_walk != nullptr; }

 private:
  LinkWalk* m_walk = nullptr;
};

}  // namespace QELparam::accessor

// One parsed index, shared by the accessors of a list and the stream's
// cache; never changed after it is made.
struct ParamListAccessor::Image {
  static constexpr uint64_t kKnown = uint64_t(1) << 63;
  // The record's body is a value of codes 1 to 9 whose bytes are remembered.
  static constexpr uint64_t kValue = uint64_t(1) << 62;

  QELparam::IndexedListHead head;
  QELparam::IndexEntries entries;
  // Open addressing from a name's hash to the first entry of that name; the
  // hash kept beside the entry spares a text comparison per occupied slot.
  // Made at the second lookup: a list fetched from once is searched through
  // its entries instead.
  struct Slot {
    int32_t entry = -1;
    uint32_t hash = 0;
  };

  static std::shared_ptr<const Image> make(const QELparam::IndexedListHead& head, QELparam::IndexEntries&& entries) {
    auto image = std::allocate_shared<Image>(QELbase::HookAllocator<Image>());
    image->head = head;
    image->entries = std::move(entries);
    image->m_held.store(image->entries.listBytes(), std::memory_order_release);
    return image;
  }

  int32_t find(const TLabel& name) const {
    const int32_t handed = handedOut(name);
    if (handed >= 0) return handed;
    const QELparam::NameKey key(name);
    if (m_lookups.load(std::memory_order_relaxed) == 0 && m_lookups.fetch_add(1, std::memory_order_relaxed) == 0)
      return scan(key);
    const QELbase::Vector<Slot>& table = slots();
    const uint32_t hash = QELparam::nameHash(name);
    for (size_t at = slotOf(hash);; at = (at + 1) & (table.size() - 1)) {
      const Slot& slot = table[at];
      if (slot.entry < 0 || (slot.hash == hash && entries.hasName(size_t(slot.entry), key))) return slot.entry;
    }
  }

  bool knownRecord(int32_t entry, QELparam::RecordHeader* record) const {
    uint64_t known = 0;
    uint64_t body = 0;
    if (m_recordsMade.load(std::memory_order_acquire)) {
      known = m_records[size_t(entry)].load(std::memory_order_relaxed);
    } else if (!lone(entry, &known, &body)) {
      return false;
    }
    if (!(known & kKnown)) return false;
    const auto nameLength = uint32_t(known >> 32) & QELparam::kMaxNameLength;
    const int64_t position = head.offset + entries.recordOffset(size_t(entry));
    *record = QELparam::RecordHeader{position, nameLength, uint32_t(known),
                           position + QELparam::kMinRecordSize + nameLength, head.end()};
    return true;
  }

  // A record fetched alone, with its value's body bytes when body is set:
  // in the tables once a walk made them, else as the lone entry.
  void rememberFetched(int32_t entry, const QELparam::RecordHeader& record, const uint64_t* body) const {
    if (!m_recordsMade.load(std::memory_order_acquire)) return rememberLone(entry, record, body);
    if (body && holdsValues()) return rememberValue(entry, record, *body);
    remember(entry, record);
  }

  // Before the tables are made, the header (with its value's body bytes
  // when body is set) of the one entry fetched alone last, so that fetching
  // it again reads nothing: a list fetched from by name needs no table.
  void rememberLone(int32_t entry, const QELparam::RecordHeader& record, const uint64_t* body) const {
    const uint64_t known = kKnown | (body ? kValue : 0) | uint64_t(record.nameLength) << 32 | record.typeCode;
    std::lock_guard lock(m_slotsMutex);
    m_loneKnown.store(known, std::memory_order_relaxed);
    m_loneBody.store(body ? *body : 0, std::memory_order_relaxed);
    m_loneEntry.store(entry, std::memory_order_release);
  }

  // Remembering is a saving only: without a table nothing is remembered.
  void remember(int32_t entry, const QELparam::RecordHeader& record) const {
    if (!holdsRecords()) return;
    m_records[size_t(entry)].store(kKnown | uint64_t(record.nameLength) << 32 | record.typeCode,
                                 std::memory_order_relaxed);
  }

  // Whether record headers can be remembered: false when their table
  // cannot be made. Made at the first remembered header, so that a list
  // read whole and walked in place never pays for it.
  bool holdsRecords() const noexcept { return madeOnce(m_recordsMade, m_records); }

  // Whether values can be remembered: false when their table (or the
  // headers' table) cannot be made.
  bool holdsValues() const noexcept {
    if (m_bodiesMade.load(std::memory_order_acquire)) return true;
    return holdsRecords() && madeOnce(m_bodiesMade, m_bodies);
  }

  // A table of one slot an entry, made by the first caller that needs it;
  // false when it cannot be made.
  bool madeOnce(std::atomic<bool>& made, QELbase::Vector<std::atomic<uint64_t>>& table) const noexcept {
    if (made.load(std::memory_order_acquire)) return true;
    std::lock_guard lock(m_slotsMutex);
    if (!made.load(std::memory_order_relaxed)) {
      try {
        table = QELbase::Vector<std::atomic<uint64_t>>(entries.size());
      } catch (const std::bad_alloc&) {
        return false;
      }
      made.store(true, std::memory_order_release);
    }
    return true;
  }

  // After holdsValues: the header with the value's body bytes
  // (little-endian, at most 8).
  void rememberValue(int32_t entry, const QELparam::RecordHeader& record, uint64_t body) const {
    bodies()[size_t(entry)].store(body, std::memory_order_relaxed);
    m_records[size_t(entry)].store(kKnown | kValue | uint64_t(record.nameLength) << 32 | record.typeCode,
                                 std::memory_order_release);
  }

  // The type code and the body bytes of a remembered value.
  bool knownValue(int32_t entry, uint32_t* typeCode, uint64_t* body) const {
    if (!m_recordsMade.load(std::memory_order_acquire)) {
      uint64_t known = 0;
      uint64_t bytes = 0;
      if (!lone(entry, &known, &bytes) || !(known & kValue)) return false;
      *typeCode = uint32_t(known);
      *body = bytes;
      return true;
    }
    const uint64_t known = m_records[size_t(entry)].load(std::memory_order_acquire);
    if (!(known & kValue)) return false;
    *typeCode = uint32_t(known);
    *body = m_bodies[size_t(entry)].load(std::memory_order_relaxed);
    return true;
  }

  // The header of entry i's record from the bytes of a list read whole,
  // with readRecordHeader's checks; false when the bytes are not held or
  // the record fails one (readRecordHeader then tells which).
  bool heldRecord(int32_t entry, QELparam::RecordHeader* record) const {
    const uint8_t* bytes = heldBytes();
    if (!bytes) return false;
    const int64_t position = head.offset + entries.recordOffset(size_t(entry));
    if (position < head.firstRecord() || position >= head.end()) return false;
    if (QELparam::kMinRecordSize > head.end() - position) return false;
    const uint8_t* at = bytes + (position - head.offset);
    const uint32_t nameLength = QELparam::accessor::loadU32(at);
    if (nameLength > QELparam::kMaxNameLength) return false;
    if (int64_t(nameLength) + QELparam::kMinRecordSize > head.end() - position) return false;
    *record = QELparam::RecordHeader{position, nameLength, QELparam::accessor::loadU32(at + 4 + nameLength),
                                     position + QELparam::kMinRecordSize + nameLength, head.end()};
    return true;
  }

  // The size body bytes of a record that heldRecord gave, when they lie in the list.
  bool heldBody(const QELparam::RecordHeader& record, int32_t size, uint64_t* body) const {
    const uint8_t* bytes = heldBytes();
    if (!bytes || size <= 0 || !record.bodyFits(size)) return false;
    *body = QELparam::accessor::loadLow(bytes + (record.bodyOffset - head.offset), size);
    return true;
  }

  // The list's bytes from its size word when its records lie in memory,
  // else null; they stay valid while the image lives.
  const uint8_t* recordBytes() const { return heldBytes(); }

  enum class Held { kNo, kYes, kNotHeld };
  // heldRecord and heldBody in one, for a walk reading every number of a
  // list read whole: kYes with the body's size bytes when entry i's record
  // holds a value of the type code that lies in the list, kNo when it holds
  // another type or its body does not fit, kNotHeld when the bytes are not
  // held or the record fails a check of heldRecord.
  Held heldNumber(int32_t entry, uint32_t typeCode, int32_t size, uint64_t* body) const {
    const uint8_t* bytes = heldBytes();
    if (!bytes) return Held::kNotHeld;
    // Counted from L: the list's bytes are [0, S).
    const int64_t at = entries.recordOffset(size_t(entry));
    // A record at or past the list's end leaves no room.
    const int64_t room = int64_t(head.size) - at - QELparam::kMinRecordSize;
    if (at < QELparam::kIndexOffset + head.indexSize || room < 0) return Held::kNotHeld;
    const uint32_t nameLength = QELparam::accessor::loadU32(bytes + at);
    if (nameLength > QELparam::kMaxNameLength || int64_t(nameLength) > room) return Held::kNotHeld;
    if (QELparam::accessor::loadU32(bytes + at + 4 + nameLength) != typeCode) return Held::kNo;
    if (size <= 0 || size > room - int64_t(nameLength)) return Held::kNo;
    *body = QELparam::accessor::loadLow(bytes + at + QELparam::kMinRecordSize + nameLength, size);
    return Held::kYes;
  }

  // Has the records of a list of up to kWholeListSize bytes read in one
  // block, so that a walk reads them where they lie as it would from a
  // list read whole; false when they are not held (a larger list, records
  // that may have changed since, a failed read or allocation). The stream
  // is read outside the image's lock: a body being read holds the stream's
  // lock and may ask for the image's.
  bool holdRecords(StreamPtr* holder) const noexcept {
    if (heldBytes()) return true;
    const int64_t first = QELparam::kIndexOffset + head.indexSize;
    if (head.size > QELparam::accessor::kWholeListSize || first >= int64_t(head.size) ||
        m_bytesForgotten.load(std::memory_order_relaxed)) {
      return false;
    }
    QELparam::IndexEntries::Block block;
    try {
      // Only the records are read and used: the index's part stays unset.
      block.reset(static_cast<uint8_t*>(QELbase::allocate(head.size, __FILE_NAME__, __LINE__)));
      if (QELparam::accessor::readShared(holder, head.offset + first, block.get() + first,
                                         uint64_t(head.size - first)) < 0) {
        return false;
      }
      std::lock_guard lock(m_slotsMutex);
      if (m_bytesForgotten.load(std::memory_order_relaxed)) return false;
      if (!m_held.load(std::memory_order_relaxed)) {
        m_recordBlock = std::move(block);
        m_held.store(m_recordBlock.get(), std::memory_order_release);
      }
    } catch (...) {
      return false;
    }
    return true;
  }

  // Bytes that the stream's cache counts for the image: a list small
  // enough to be held, as a walk may hold it.
  size_t cost() const { return head.size <= QELparam::accessor::kWholeListSize ? head.size : 0; }

  // After an edit that kept the index, the records behind it may have
  // changed: none read before count, nor the bytes of a list read whole.
  void forgetRecords() const {
    {
      std::lock_guard lock(m_slotsMutex);
      m_bytesForgotten.store(true, std::memory_order_relaxed);
      m_held.store(nullptr, std::memory_order_release);
      m_loneEntry.store(-1, std::memory_order_release);
    }
    if (!m_recordsMade.load(std::memory_order_acquire)) return;
    for (std::atomic<uint64_t>& known : m_records) known.store(0, std::memory_order_relaxed);
  }

  // Where the body at body ends: the list's nearest record at or behind
  // it, else the list's end. The record positions are sorted at the first
  // asking, so reading every entry of a list so costs no scan per entry.
  int64_t recordEnd(int64_t body) const {
    const int64_t end = head.end();
    if (const QELbase::Vector<int64_t>* sorted = recordPositions()) {
      const auto next = std::lower_bound(sorted->begin(), sorted->end(), body);
      return next != sorted->end() && *next < end ? *next : end;
    }
    int64_t nearest = end;
    for (size_t i = 0; i < entries.size(); ++i) {
      const int64_t record = head.offset + entries.recordOffset(i);
      if (record >= body && record < nearest) nearest = record;
    }
    return nearest;
  }

  bool sameAs(const Image& other) const {
    return head.offset == other.head.offset && head.size == other.head.size && head.count == other.head.count &&
           head.indexSize == other.head.indexSize && entries.sameAs(other.entries);
  }

 private:
  const uint8_t* heldBytes() const { return m_held.load(std::memory_order_acquire); }

  // The lone entry's fields when it is the entry.
  // Read under the lock that writes them: the same entry can be remembered
  // again with other fields (a value's body added), which no check of the
  // entry alone would tell apart from a torn read.
  bool lone(int32_t entry, uint64_t* known, uint64_t* body) const {
    if (m_loneEntry.load(std::memory_order_relaxed) != entry) return false;
    std::lock_guard lock(m_slotsMutex);
    if (m_loneEntry.load(std::memory_order_relaxed) != entry) return false;
    *known = m_loneKnown.load(std::memory_order_relaxed);
    *body = m_loneBody.load(std::memory_order_relaxed);
    return true;
  }

  // A name handed out by getNames, asked for in stored order as a walk
  // does: known by where its text lies, so nothing is compared or hashed.
  // The cursor is a hint; every answer is checked against the entry.
  int32_t handedOut(const TLabel& name) const {
    const auto next = size_t(m_cursor.load(std::memory_order_relaxed));
    const int32_t first = entries.madeNameEntry(next, name);
    if (first >= 0) m_cursor.store(uint32_t(next + 1), std::memory_order_relaxed);
    return first;
  }

  // The first entry of the name, compared in stored order.
  int32_t scan(const QELparam::NameKey& key) const { return entries.find(key); }

  QELbase::Vector<std::atomic<uint64_t>>& bodies() const { return m_bodies; }

  // The high bits of the hash times a constant: names that differ only in
  // their last characters spread over the table.
  size_t slotOf(uint32_t hash) const { return size_t(uint32_t(hash * 2654435769u) >> m_shift); }

  // Null when the table cannot be made.
  const QELbase::Vector<int64_t>* recordPositions() const noexcept {
    if (m_positionsMade.load(std::memory_order_acquire)) return &m_positions;
    std::lock_guard lock(m_slotsMutex);
    if (!m_positionsMade.load(std::memory_order_relaxed)) {
      try {
        QELbase::Vector<int64_t> positions(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) positions[i] = head.offset + entries.recordOffset(i);
        std::sort(positions.begin(), positions.end());
        m_positions = std::move(positions);
      } catch (const std::bad_alloc&) {
        return nullptr;
      }
      m_positionsMade.store(true, std::memory_order_release);
    }
    return &m_positions;
  }

  const QELbase::Vector<Slot>& slots() const {
    if (!m_slotsMade.load(std::memory_order_acquire)) {
      std::lock_guard lock(m_slotsMutex);
      if (!m_slotsMade.load(std::memory_order_relaxed)) {
        uint32_t bits = 3;
        while ((size_t(1) << bits) < 2 * entries.size()) ++bits;
        QELbase::Vector<Slot> table(size_t(1) << bits, Slot{});
        m_shift = 32 - bits;
        const size_t mask = table.size() - 1;
        for (size_t i = 0; i < entries.size(); ++i) {
          const uint32_t hash = entries.nameHash(i);
          for (size_t at = slotOf(hash);; at = (at + 1) & mask) {
            Slot& slot = table[at];
            if (slot.entry < 0) {
              slot = Slot{int32_t(i), hash};
              break;
            }
            if (slot.hash == hash && entries.sameName(size_t(slot.entry), i)) break;
          }
        }
        m_slots = std::move(table);
        m_slotsMade.store(true, std::memory_order_release);
      }
    }
    return m_slots;
  }

  mutable std::atomic<bool> m_bytesForgotten = false;
  // The list's bytes from its size word, for records read in place: the
  // list read whole, or its records held for a walk (m_recordBlock); null
  // once the records may have changed.
  mutable std::atomic<const uint8_t*> m_held = nullptr;
  mutable QELparam::IndexEntries::Block m_recordBlock;
  // The record headers read so far: kKnown, the name length in bits 32 to
  // 55, the type code in bits 0 to 31. The bytes do not change while the
  // image is current, so a header checked once holds for every accessor
  // that shares the image.
  mutable std::atomic<bool> m_recordsMade = false;
  mutable std::atomic<int32_t> m_loneEntry = -1;
  mutable std::atomic<uint64_t> m_loneKnown = 0;
  mutable std::atomic<uint64_t> m_loneBody = 0;
  mutable QELbase::Vector<std::atomic<uint64_t>> m_records;
  mutable std::atomic<uint32_t> m_lookups = 0;
  mutable std::atomic<bool> m_slotsMade = false;
  mutable std::mutex m_slotsMutex;
  mutable QELbase::Vector<Slot> m_slots;
  mutable uint32_t m_shift = 29;
  // The entry after the last one found as a handed-out name.
  mutable std::atomic<uint32_t> m_cursor = 0;
  // Made by the first walk over the records: a list fetched from by name
  // alone never needs it.
  mutable std::atomic<bool> m_bodiesMade = false;
  mutable QELbase::Vector<std::atomic<uint64_t>> m_bodies;
  // Made when a body without a stored length is read.
  mutable std::atomic<bool> m_positionsMade = false;
  mutable QELbase::Vector<int64_t> m_positions;
};

// What the accessors of one stream share; every field is used under the
// process-wide mutex, which is never held while a stream is read or written
// or an ordered lock is taken.
//
// The holder points to its state (StreamPtr::listState). A state lives
// only while accessors in it hold references to its holder: an accessor
// leaves before it lets its reference go, so the last one to leave finds
// the holder alive and clears the holder's pointer. The one exception is
// the table's shut-down, which deletes holders that accessors still hold;
// a state of an earlier table generation then never touches its holder.
// A new holder, even at a freed one's address, starts with no state.
struct ParamListAccessor::Shared {
  // The accessors bound to the stream, in no order; the first few lie
  // inside, so that a file opened and read alone makes no room for them.
  class Live {
   public:
    Live() = default;
    Live(const Live&) = delete;
    Live& operator=(const Live&) = delete;
    ~Live() {
      if (m_items != m_inline) QELbase::release(m_items, __FILE_NAME__, __LINE__);
    }

    ParamListAccessor** begin() const { return m_items; }
    ParamListAccessor** end() const { return m_items + m_size; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    ParamListAccessor*& operator[](size_t i) const { return m_items[i]; }

    // Room for one more, doubling; throws std::bad_alloc and changes
    // nothing when it cannot be made.
    void reserveOne() {
      if (m_size < m_capacity) return;
      const size_t capacity = 2 * m_capacity;
      auto** items = static_cast<ParamListAccessor**>(
          QELbase::allocate(capacity * sizeof(ParamListAccessor*), __FILE_NAME__, __LINE__));
      std::copy(m_items, m_items + m_size, items);
      if (m_items != m_inline) QELbase::release(m_items, __FILE_NAME__, __LINE__);
      m_items = items;
      m_capacity = capacity;
    }
    // After reserveOne.
    void push(ParamListAccessor* accessor) noexcept { m_items[m_size++] = accessor; }
    ParamListAccessor* back() const { return m_items[m_size - 1]; }
    void pop() noexcept { --m_size; }

   private:
    static constexpr size_t kInline = 8;

    ParamListAccessor* m_inline[kInline] = {};
    ParamListAccessor** m_items = m_inline;
    size_t m_size = 0;
    size_t m_capacity = kInline;
  };

  // Parsed indexes by list offset. A file opened and read alone holds few
  // (its root, a list or two below it), which lie inside; the rest go to a
  // map.
  class Cache {
   public:
    std::shared_ptr<const Image> find(int64_t offset) const {
      for (const Kept& kept : m_inline) {
        if (kept.image && kept.offset == offset) return kept.image;
      }
      const auto found = m_more.find(offset);
      return found != m_more.end() ? found->second : nullptr;
    }
    // Replaces the image kept for the offset; throws std::bad_alloc.
    void put(int64_t offset, const std::shared_ptr<const Image>& image) {
      Kept* free = nullptr;
      for (Kept& kept : m_inline) {
        if (kept.image && kept.offset == offset) {
          kept.image = image;
          return;
        }
        if (!kept.image && !free) free = &kept;
      }
      const auto found = m_more.find(offset);
      if (found != m_more.end()) {
        found->second = image;
      } else if (free) {
        *free = Kept{offset, image};
      } else {
        m_more.emplace(offset, image);
      }
    }
    void clear() {
      for (Kept& kept : m_inline) kept.image.reset();
      m_more.clear();
    }

   private:
    struct Kept {
      int64_t offset = 0;
      std::shared_ptr<const Image> image;
    };
    static constexpr size_t kInline = 2;

    Kept m_inline[kInline];
    QELbase::Map<int64_t, std::shared_ptr<const Image>> m_more;
  };

  StreamPtr* holder = nullptr;
  // The stream table's generation when the holder was bound.
  uint64_t tableGeneration = 0;
  // Changed under the mutex; read without it by an accessor that checks
  // whether its index is current, which then costs no lock.
  std::atomic<uint64_t> generation = 0;
  Live live;
  Cache cache;
  size_t cachedNames = 0;
  size_t cachedBytes = 0;
  // Set under the mutex; read without it, as generation is.
  std::atomic<int64_t> streamSize = -1;

  // Never destroyed, like the table: lists in static storage may outlive any other static.
  static std::mutex& mutex() {
    alignas(std::mutex) static unsigned char storage[sizeof(std::mutex)];
    static auto* m = new (storage) std::mutex();
    return *m;
  }

  // The holder's state, made when it has none; the caller holds a
  // reference to the holder of the present table generation.
  static Shared* of(StreamPtr* holder) {
    if (auto* present = static_cast<Shared*>(holder->listState())) return present;
    auto* made = QELbase::newCell<Shared>(__FILE_NAME__, __LINE__);
    made->holder = holder;
    made->tableGeneration = StreamTable::generation();
    holder->setListState(made);
    return made;
  }

  // Room for one more accessor, so that add cannot fail; a state that has
  // none yet goes again when the room cannot be made.
  void reserveOne() {
    try {
      live.reserveOne();
    } catch (...) {
      if (live.empty()) discard();
      throw;
    }
  }

  // After reserveOne.
  void add(ParamListAccessor* accessor) noexcept {
    accessor->m_liveSlot = live.size();
    live.push(accessor);
  }

  // Removes the accessor; the state goes with its last one.
  void remove(ParamListAccessor* accessor) {
    const size_t slot = accessor->m_liveSlot;
    live[slot] = live.back();
    live[slot]->m_liveSlot = slot;
    live.pop();
    if (live.empty()) discard();
  }

  void discard() {
    if (tableGeneration == StreamTable::generation()) holder->setListState(nullptr);
    QELbase::Deallocator<Shared>::free(this);
  }

  // A new generation: the bytes changed, so no cached index or size holds.
  void renew() {
    generation.fetch_add(1, std::memory_order_release);
    cache.clear();
    cachedNames = 0;
    cachedBytes = 0;
    streamSize.store(-1, std::memory_order_relaxed);
  }

  // The bytes [start, last] moved by delta: so did the lists that lie there.
  void moved(int64_t start, int64_t last, int64_t delta) {
    const auto shift = [&](int64_t& at) {
      if (at >= start && at <= last) at += delta;
    };
    for (ParamListAccessor* a : live) {
      if (a->m_detached) continue;
      shift(a->m_listOffset);
      shift(a->m_parentOffset);
      int64_t root = a->m_rootOffset;
      shift(root);
      a->m_rootOffset = uint32_t(root);
    }
    renew();
  }

  // The bytes [begin, end) no longer hold what the lists there were.
  void cutOff(int64_t begin, int64_t end) {
    for (ParamListAccessor* a : live) {
      if (a->m_listOffset >= begin && a->m_listOffset < end) {
        a->m_detached = true;
        a->m_image.reset();
      }
    }
  }

  void store(int64_t offset, uint64_t seen, const std::shared_ptr<const Image>& image) {
    if (seen != generation.load(std::memory_order_relaxed)) return;
    if (cachedNames + image->entries.size() > QELparam::accessor::kMaxCachedNames ||
        cachedBytes + image->cost() > QELparam::accessor::kMaxCachedListBytes) {
      cache.clear();
      cachedNames = 0;
      cachedBytes = 0;
    }
    cache.put(offset, image);
    cachedNames += image->entries.size();
    cachedBytes += image->cost();
  }
};

// The first bytes of a child's body that came with its record header, of
// the stream's edit generation when they were read: a list bound there
// starts its index read with them instead of reading them again.
struct ParamListAccessor::BodyStart {
  int64_t at = -1;
  uint64_t generation = 0;
  uint32_t count = 0;
  uint8_t bytes[QELparam::accessor::kRecordBlock];
};

struct ParamListAccessor::ChildRead {
  QELbase::Owned<QELapi::Param> object;
  QELparam::RecordHeader record;
  // The bytes that the body took, as stored.
  int32_t bodyLength = 0;
};
