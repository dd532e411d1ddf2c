// Private to the ParamListAccessor sources: what the accessors of one
// stream share (the live accessors, the edit generation and the cache of
// parsed indexes), one parsed index, and the reads at explicit offsets of the
// shared stream that binding, reading and editing all use.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <istream>
#include <memory>
#include <mutex>
#include <new>
#include <streambuf>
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

// The first read of a root's index takes its size word and the whole index of any
// list whose index fits; a child list starts smaller and reads on in
// growing blocks, and record headers are short.
constexpr int64_t kIndexBlock = 16 * 1024;
constexpr int64_t kChildIndexBlock = 4 * 1024;
constexpr int64_t kRecordBlock = 64;
constexpr int64_t kMaxBlock = 1024 * 1024;
// Names held by one stream's cache of indexes before it starts over.
constexpr size_t kMaxCachedNames = size_t(1) << 20;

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

inline uint32_t nameHash(const TLabel& name) {
  uint32_t h = 2166136261u;
  const int32_t n = name.length();
  for (int32_t i = 0; i < n; ++i) h = (h ^ name.charAt(i)) * 16777619u;
  return h;
}

struct Release {
  void operator()(char* block) const noexcept { QELbase::release(block); }
};

// The part [begin, end) of a shared stream as an input stream, read in
// blocks that grow from the first size, so that an index is parsed from one
// read or a few instead of one read per field. Positions are those of the
// shared stream; a position outside the part is refused as one past the end
// of a stream is.
class BlockReader final : public std::streambuf {
 public:
  BlockReader(StreamPtr* holder, int64_t begin, int64_t end, int64_t first)
      : m_holder(holder), m_begin(begin), m_end(std::max(begin, end)), m_at(begin), m_next(first) {}

 protected:
  int_type underflow() override {
    const int64_t at = position();
    if (!show(at)) {
      if (at >= m_end || !load(at)) return traits_type::eof();
      show(at);
    }
    return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
  }

  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    const int64_t base = dir == std::ios_base::beg ? 0 : (dir == std::ios_base::cur ? position() : m_end);
    return seekTo(base + int64_t(off));
  }

  pos_type seekpos(pos_type pos, std::ios_base::openmode) override { return seekTo(int64_t(off_type(pos))); }

  std::streamsize showmanyc() override {
    const int64_t left = m_end - position();
    return left > 0 ? std::streamsize(left) : -1;
  }

 private:
  int64_t blockEnd() const { return m_start + m_size; }
  // Inside the block the get pointer tells the position; outside it, m_at.
  int64_t position() const { return eback() ? m_start + (gptr() - eback()) : m_at; }

  // Makes the position readable from the block when the block holds it.
  bool show(int64_t at) {
    if (m_size == 0 || at < m_start || at >= blockEnd()) {
      setg(nullptr, nullptr, nullptr);
      m_at = at;
      return false;
    }
    char* block = m_block.get();
    setg(block, block + (at - m_start), block + m_size);
    return true;
  }

  bool load(int64_t at) {
    const int64_t n = std::min(m_next, m_end - at);
    if (n > m_capacity) {
      m_block.reset(static_cast<char*>(QELbase::allocate(uint64_t(n), __FILE_NAME__, __LINE__)));
      m_capacity = n;
    }
    m_start = at;
    m_size = 0;
    if (readShared(m_holder, at, m_block.get(), uint64_t(n)) < 0) return false;
    m_size = n;
    m_next = std::min(m_next * 2, kMaxBlock);
    return true;
  }

  pos_type seekTo(int64_t at) {
    if (at < m_begin || at > m_end) return pos_type(off_type(-1));
    show(at);
    return pos_type(off_type(at));
  }

  StreamPtr* m_holder;
  int64_t m_begin;
  int64_t m_end;
  int64_t m_start = 0;
  int64_t m_at;
  int64_t m_next;
  // Read into, never zeroed first: only the bytes read are shown.
  std::unique_ptr<char[], Release> m_block;
  int64_t m_capacity = 0;
  int64_t m_size = 0;
};

class BlockStream final : public std::istream {
 public:
  BlockStream(StreamPtr* holder, int64_t begin, int64_t stop, int64_t first)
      : std::istream(nullptr), m_reader(holder, begin, stop, first) {
    rdbuf(&m_reader);
  }

 private:
  BlockReader m_reader;
};

// The links followed for one request on this thread: every hop counts, and
// the links whose targets are being looked up now form the chain, so that
// a link met again is a cycle. A request that reaches a list of another
// kind and comes back through an accessor inside it stays the same request.
struct LinkWalk {
  int32_t hops = 0;
  int32_t depth = 0;
  int64_t chain[ParamListAccessor::kMaxLinkHops] = {};
};

inline thread_local LinkWalk* t_walk = nullptr;

class WalkScope {
 public:
  WalkScope() : m_outer(t_walk == nullptr) {
    if (m_outer) t_walk = &m_walk;
  }
  ~WalkScope() {
    if (m_outer) t_walk = nullptr;
  }
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;

 private:
  bool m_outer;
  LinkWalk m_walk;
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

  QELparam::IndexedListHead head;
  QELparam::IndexEntries entries;
  // Open addressing from a name's hash to the first entry of that name.
  QELbase::Vector<int32_t> slots;
  // The record headers read so far: kKnown, the name length in bits 32 to
  // 55, the type code in bits 0 to 31. The bytes do not change while the
  // image is current, so a header checked once holds for every accessor
  // that shares the image.
  mutable QELbase::Vector<std::atomic<uint64_t>> records;

  static std::shared_ptr<const Image> make(const QELparam::IndexedListHead& head, QELparam::IndexEntries&& entries) {
    auto image = std::allocate_shared<Image>(QELbase::HookAllocator<Image>());
    image->head = head;
    image->entries = std::move(entries);
    size_t size = 8;
    while (size < 2 * image->entries.size()) size <<= 1;
    image->slots.assign(size, -1);
    image->records = QELbase::Vector<std::atomic<uint64_t>>(image->entries.size());
    for (size_t i = 0; i < image->entries.size(); ++i) {
      size_t slot = image->probe(*image->entries[i].name);
      if (image->slots[slot] < 0) image->slots[slot] = int32_t(i);
    }
    return image;
  }

  // The slot of the name: its entry's, or the free one where it would go.
  size_t probe(const TLabel& name) const {
    const size_t mask = slots.size() - 1;
    for (size_t slot = QELparam::accessor::nameHash(name) & mask;; slot = (slot + 1) & mask) {
      const int32_t i = slots[slot];
      if (i < 0 || TLabel::compareText(*entries[size_t(i)].name, name) == 0) return slot;
    }
  }

  int32_t find(const TLabel& name) const { return slots[probe(name)]; }

  bool knownRecord(int32_t entry, QELparam::RecordHeader* record) const {
    const uint64_t known = records[size_t(entry)].load(std::memory_order_relaxed);
    if (!(known & kKnown)) return false;
    const auto nameLength = uint32_t(known >> 32) & QELparam::kMaxNameLength;
    const int64_t position = head.offset + entries[size_t(entry)].recordOffset;
    *record = QELparam::RecordHeader{position, nameLength, uint32_t(known),
                           position + QELparam::kMinRecordSize + nameLength, head.end()};
    return true;
  }

  void remember(int32_t entry, const QELparam::RecordHeader& record) const {
    records[size_t(entry)].store(kKnown | uint64_t(record.nameLength) << 32 | record.typeCode,
                                 std::memory_order_relaxed);
  }

  bool sameAs(const Image& other) const {
    if (head.offset != other.head.offset || head.size != other.head.size || head.count != other.head.count ||
        head.indexSize != other.head.indexSize) {
      return false;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].recordOffset != other.entries[i].recordOffset) return false;
      if (TLabel::compareText(*entries[i].name, *other.entries[i].name) != 0) return false;
    }
    return true;
  }
};

// What the accessors of one stream share; every field is used under the
// process-wide mutex, which is never held while a stream is read or written
// or an ordered lock is taken.
struct ParamListAccessor::Shared {
  using Key = std::pair<const StreamPtr*, uint64_t>;

  Key key;
  uint64_t generation = 0;
  QELbase::Vector<ParamListAccessor*> live;
  QELbase::Map<int64_t, std::shared_ptr<const Image>> cache;
  size_t cachedNames = 0;
  int64_t streamSize = -1;

  // Never destroyed, like the table: lists in static storage may outlive any other static.
  static std::mutex& mutex() {
    alignas(std::mutex) static unsigned char storage[sizeof(std::mutex)];
    static auto* m = new (storage) std::mutex();
    return *m;
  }
  // Keyed by holder and stream-table generation: a holder of an earlier
  // table may share its address with a new one.
  static QELbase::Map<Key, Shared*>& table() {
    alignas(QELbase::Map<Key, Shared*>) static unsigned char storage[sizeof(QELbase::Map<Key, Shared*>)];
    static auto* states = new (storage) QELbase::Map<Key, Shared*>();
    return *states;
  }

  static Shared* of(const StreamPtr* holder) {
    const Key key{holder, StreamTable::generation()};
    auto& states = table();
    const auto found = states.find(key);
    if (found != states.end()) return found->second;
    auto* made = QELbase::newCell<Shared>(__FILE_NAME__, __LINE__);
    made->key = key;
    try {
      states.emplace(key, made);
    } catch (...) {
      QELbase::Deallocator<Shared>::free(made);
      throw;
    }
    return made;
  }

  void add(ParamListAccessor* accessor) {
    accessor->m_liveSlot = live.size();
    live.push_back(accessor);
  }

  // Removes the accessor; the state goes with its last one.
  void remove(ParamListAccessor* accessor) {
    const size_t slot = accessor->m_liveSlot;
    live[slot] = live.back();
    live[slot]->m_liveSlot = slot;
    live.pop_back();
    if (!live.empty()) return;
    table().erase(key);
    QELbase::Deallocator<Shared>::free(this);
  }

  // A new generation: the bytes changed, so no cached index or size holds.
  void renew() {
    ++generation;
    cache.clear();
    cachedNames = 0;
    streamSize = -1;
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
    if (seen != generation) return;
    if (cachedNames + image->entries.size() > QELparam::accessor::kMaxCachedNames) {
      cache.clear();
      cachedNames = 0;
    }
    cache[offset] = image;
    cachedNames += image->entries.size();
  }
};

struct ParamListAccessor::ChildRead {
  QELbase::Owned<QELapi::Param> object;
  QELparam::RecordHeader record;
  // The bytes that the body took, as stored.
  int32_t bodyLength = 0;
};
