#include "paramtree/ParamListAccessor.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <ios>
#include <istream>
#include <limits>
#include <mutex>
#include <new>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>

#include "base/BinaryIO.h"
#include "base/Synch.h"
#include "base/Types.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/StreamSymLink.h"
#include "paramtree/StreamTable.h"

using QELbase::Owned;
using QELparam::IndexedListHead;
using QELparam::IndexEntries;
using QELparam::kMaxStreamOffset;
using QELparam::RecordHeader;

namespace {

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

const QELapi::TString* asArg(const TLabel& text) { return &text; }

// A read at an explicit offset of the shared stream under its lock. The
// state is cleared afterwards: a failure belongs to this read, and the
// file's other objects read on.
int32_t readShared(StreamPtr* holder, int64_t at, void* destination, uint64_t count) {
  StreamReadGuard guard(holder);
  std::istream* in = guard.stream();
  if (!in) return kStreamNotReadable;
  const int32_t r = QELbase::readBlock(*in, at, destination, count, 1);
  in->clear();
  return r;
}

int32_t readU32(StreamPtr* holder, int64_t at, uint32_t* value) {
  uint8_t b[4];
  const int32_t r = readShared(holder, at, b, 4);
  if (r < 0) return r;
  *value = b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
  return r;
}

void putU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

uint32_t getU32(const uint8_t* at) { return at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24; }

void appendU32(Bytes& bytes, uint32_t value) {
  uint8_t b[4];
  putU32(b, value);
  bytes.insert(bytes.end(), b, b + 4);
}

// The stored form of a parameter, exactly as long as its size says, or false.
bool serialize(const QELapi::Param& param, Bytes* out) {
  const int32_t size = param.size();
  if (size < 0) return false;
  std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
  const int32_t written = param.toStream(stream, 0);
  const std::string bytes = stream.str();
  if (written != size || int64_t(bytes.size()) != size) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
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

// A child's body being read on this thread: an accessor that a child's
// reader binds to the same stream (directly, or inside a plain list) learns
// from it the list that encloses it.
struct ReadScope {
  const std::ios* stream;
  int64_t parentOffset;
  int64_t parentEnd;
  int32_t depth;
  const ReadScope* outer;
};

thread_local const ReadScope* t_scope = nullptr;

class ScopeEntry {
 public:
  ScopeEntry(const std::ios* stream, int64_t parentOffset, int64_t parentEnd, int32_t depth)
      : m_scope{stream, parentOffset, parentEnd, depth, t_scope} {
    t_scope = &m_scope;
  }
  ~ScopeEntry() { t_scope = m_scope.outer; }
  ScopeEntry(const ScopeEntry&) = delete;
  ScopeEntry& operator=(const ScopeEntry&) = delete;

 private:
  ReadScope m_scope;
};

const ReadScope* scopeOf(const std::ios* stream) {
  for (const ReadScope* s = t_scope; s; s = s->outer) {
    if (s->stream == stream) return s;
  }
  return nullptr;
}

// The links followed for one request on this thread: every hop counts, and
// the links whose targets are being looked up now form the chain, so that
// a link met again is a cycle. A request that reaches a list of another
// kind and comes back through an accessor inside it stays the same request.
struct LinkWalk {
  int32_t hops = 0;
  int32_t depth = 0;
  int64_t chain[ParamListAccessor::kMaxLinkHops] = {};
};

thread_local LinkWalk* t_walk = nullptr;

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

const TLabel& accessorName() {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("ParamListAccessor"), 0, false);
  return name;
}

uint32_t nameHash(const TLabel& name) {
  uint32_t h = 2166136261u;
  const int32_t n = name.length();
  for (int32_t i = 0; i < n; ++i) h = (h ^ name.charAt(i)) * 16777619u;
  return h;
}

}  // namespace

// One parsed index, shared by the accessors of a list and the stream's
// cache; never changed after it is made.
struct ParamListAccessor::Image {
  static constexpr uint64_t kKnown = uint64_t(1) << 63;

  IndexedListHead head;
  IndexEntries entries;
  // Open addressing from a name's hash to the first entry of that name.
  QELbase::Vector<int32_t> slots;
  // The record headers read so far: kKnown, the name length in bits 32 to
  // 55, the type code in bits 0 to 31. The bytes do not change while the
  // image is current, so a header checked once holds for every accessor
  // that shares the image.
  mutable QELbase::Vector<std::atomic<uint64_t>> records;

  static std::shared_ptr<const Image> make(const IndexedListHead& head, IndexEntries&& entries) {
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
    for (size_t slot = nameHash(name) & mask;; slot = (slot + 1) & mask) {
      const int32_t i = slots[slot];
      if (i < 0 || TLabel::compareText(*entries[size_t(i)].name, name) == 0) return slot;
    }
  }

  int32_t find(const TLabel& name) const { return slots[probe(name)]; }

  bool knownRecord(int32_t entry, RecordHeader* record) const {
    const uint64_t known = records[size_t(entry)].load(std::memory_order_relaxed);
    if (!(known & kKnown)) return false;
    const auto nameLength = uint32_t(known >> 32) & QELparam::kMaxNameLength;
    const int64_t position = head.offset + entries[size_t(entry)].recordOffset;
    *record = RecordHeader{position, nameLength, uint32_t(known),
                           position + QELparam::kMinRecordSize + nameLength, head.end()};
    return true;
  }

  void remember(int32_t entry, const RecordHeader& record) const {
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
    if (cachedNames + image->entries.size() > kMaxCachedNames) {
      cache.clear();
      cachedNames = 0;
    }
    cache[offset] = image;
    cachedNames += image->entries.size();
  }
};

struct ParamListAccessor::ChildRead {
  Owned<QELapi::Param> object;
  RecordHeader record;
  // The bytes that the body took, as stored.
  int32_t bodyLength = 0;
};

// One in-place edit of this list: the index as stored (raw entries, so that
// entries the edit does not change are written back byte for byte) and S,
// changed in memory and written once at the end.
class ParamListAccessor::Edit {
 public:
  explicit Edit(ParamListAccessor& list) : m_list(list), m_holder(list.holder()) {
    const IndexedListHead& head = list.m_image->head;
    m_size = head.size;
    m_storedSize = head.size;
    m_indexSize = head.indexSize;
    m_ready = m_holder && loadIndex(head);
  }
  Edit(const Edit&) = delete;
  Edit& operator=(const Edit&) = delete;

  bool ready() const { return m_ready; }
  int64_t offset() const { return m_list.m_listOffset; }
  int64_t end() const { return offset() + m_size; }
  int64_t size() const { return m_size; }
  // The end of the index as stored, where the records begin.
  int64_t recordsStart() const { return offset() + 4 + m_indexSize; }

  // The stored size of the index entry of the image's entry i, or -1.
  int64_t entrySize(int32_t entry) const {
    for (const Slot& s : m_slots) {
      if (s.entry == entry) return s.length;
    }
    return -1;
  }

  // Moves the bytes [start, last] by delta and S with them; the index
  // entries of the records there follow and move to the end of the index.
  bool shift(int64_t start, int64_t last, int64_t delta) {
    if (delta == 0) return true;
    m_size += delta;
    if (last < start) return true;
    if (!moveBytes(start, last, delta)) return false;
    QELbase::Vector<Slot> moved;
    auto kept = m_slots.begin();
    for (Slot& s : m_slots) {
      const int64_t at = offset() + s.recordOffset;
      if (at >= start && at <= last) {
        s.recordOffset = int32_t(s.recordOffset + delta);
        moved.push_back(s);
      } else {
        *kept++ = s;
      }
    }
    m_slots.erase(kept, m_slots.end());
    m_slots.insert(m_slots.end(), moved.begin(), moved.end());
    if (!moved.empty()) m_indexChanged = true;
    std::lock_guard lock(Shared::mutex());
    m_list.m_state->moved(start, last, delta);
    return true;
  }

  void insert(const Bytes& entry, int32_t recordOffset) {
    m_slots.push_back(Slot{uint32_t(m_bytes.size()), uint32_t(entry.size()), recordOffset, -1});
    m_bytes.insert(m_bytes.end(), entry.begin(), entry.end());
    m_indexChanged = true;
  }

  void erase(int32_t entry) {
    const auto found =
        std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot& s) { return s.entry == entry; });
    if (found == m_slots.end()) return;
    m_slots.erase(found);
    m_indexChanged = true;
  }

  // The lists in [begin, end) are gone from the stream.
  void cutOff(int64_t begin, int64_t end) const {
    std::lock_guard lock(Shared::mutex());
    m_list.m_state->cutOff(begin, end);
  }

  // Writes what changed: the index, then S. The list reads itself anew.
  bool finish() {
    bool ok = true;
    if (m_indexChanged) {
      Bytes index;
      index.reserve(m_bytes.size() + 4);
      appendU32(index, uint32_t(m_slots.size()));
      for (const Slot& s : m_slots) {
        const size_t at = index.size();
        index.insert(index.end(), m_bytes.begin() + s.start, m_bytes.begin() + s.start + s.length);
        putU32(index.data() + at + s.length - 4, uint32_t(s.recordOffset));
      }
      ok = write(offset() + 4, index.data(), index.size(), "performOp");
    }
    if (ok && m_size != m_storedSize) {
      uint8_t word[4];
      putU32(word, uint32_t(m_size));
      ok = write(offset(), word, 4, "performOp");
    }
    abandon();
    return ok;
  }

  // Nothing more is written; the list reads itself anew.
  void abandon() {
    {
      std::lock_guard lock(Shared::mutex());
      m_list.m_state->renew();
    }
    m_list.m_image.reset();
  }

  // Writes at an explicit offset under the stream's lock; a failure is
  // reported and then cleared, as a failed read is.
  bool write(int64_t at, const void* bytes, uint64_t count, const char* operation) const {
    QELbase::SynchGuard lock(*m_holder);
    std::ostream* out = m_holder->ostream();
    if (out) {
      out->clear();
      if (QELbase::writeBlock(*out, at, bytes, count, 1) >= 0) return true;
    }
    m_list.reportStreamError(kWrite, operation);
    if (out) out->clear();
    return false;
  }

 private:
  struct Slot {
    uint32_t start;
    uint32_t length;
    int32_t recordOffset;
    // The image's entry, or -1 for an entry this edit added.
    int32_t entry;
  };

  bool loadIndex(const IndexedListHead& head) {
    m_bytes.resize(size_t(head.indexSize));
    if (readShared(m_holder, head.offset + 4, m_bytes.data(), uint64_t(head.indexSize)) < 0) return false;
    size_t at = 4;
    for (int32_t i = 0; i < head.count; ++i) {
      if (m_bytes.size() - at < 12) return false;
      const uint32_t nameLength = getU32(m_bytes.data() + at);
      if (nameLength > m_bytes.size() - at - 12) return false;
      const uint32_t length = 4 + nameLength + 8;
      m_slots.push_back(Slot{uint32_t(at), length, int32_t(getU32(m_bytes.data() + at + length - 4)), i});
      at += length;
    }
    return at == m_bytes.size();
  }

  // The stream must reach the end of a range moved to higher offsets.
  bool extendTo(int64_t end) const {
    const int64_t size = m_holder->byteSize();
    if (size < 0) return false;
    static const char zeros[kChunk] = {};
    for (int64_t at = size; at < end; at += kChunk) {
      if (!write(at, zeros, uint64_t(std::min<int64_t>(kChunk, end - at)), "shiftBytes")) return false;
    }
    return true;
  }

  // Chunks of 1024 bytes from start, the last holding the rest; moved from
  // the last to the first when delta is positive, else from the first, so
  // that no byte is overwritten before it is moved.
  bool moveBytes(int64_t start, int64_t last, int64_t delta) const {
    if (delta > 0 && !extendTo(last + 1 + delta)) return false;
    const int64_t chunks = (last - start) / kChunk + 1;
    char buffer[kChunk];
    for (int64_t k = 0; k < chunks; ++k) {
      const int64_t at = start + (delta > 0 ? chunks - 1 - k : k) * kChunk;
      const auto n = uint64_t(std::min<int64_t>(kChunk, last + 1 - at));
      if (!readChunk(at, buffer, n) || !write(at + delta, buffer, n, "shiftBytes")) return false;
    }
    return true;
  }

  bool readChunk(int64_t at, char* buffer, uint64_t n) const {
    StreamReadGuard guard(m_holder);
    std::istream* in = guard.stream();
    if (in && QELbase::readBlock(*in, at, buffer, n, 1) >= 0) return true;
    m_list.reportStreamError(kRead, "shiftBytes");
    if (in) in->clear();
    return false;
  }

  ParamListAccessor& m_list;
  StreamPtr* m_holder;
  Bytes m_bytes;
  QELbase::Vector<Slot> m_slots;
  int64_t m_size = 0;
  int64_t m_storedSize = 0;
  int64_t m_indexSize = 0;
  bool m_indexChanged = false;
  bool m_ready = false;
};

// Construction and binding.

ParamListAccessor::ParamListAccessor() : m_path("/") {}

ParamListAccessor::ParamListAccessor(std::ios* stream, int32_t offset, uint32_t, bool owns)
    : StreamAccessor(stream, offset, owns), m_path("/") {
  if (!StreamAccessor::streamPtr()) return;
  commit();
  if (m_loadResult >= 0) m_rootOffset = uint32_t(offset);
}

ParamListAccessor::ParamListAccessor(const ParamListAccessor& other)
    : ParamList(other),
      StreamAccessor(other),
      m_path(other.m_path),
      m_image(other.m_image),
      m_imageGeneration(other.m_imageGeneration),
      m_listOffset(other.m_listOffset),
      m_parentOffset(other.m_parentOffset),
      m_rootOffset(other.m_rootOffset),
      m_depth(other.m_depth),
      m_loadResult(other.m_loadResult),
      m_followLinks(other.m_followLinks),
      m_detached(other.m_detached) {
  joinState();
}

ParamListAccessor::~ParamListAccessor() { leaveState(); }

void ParamListAccessor::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& ParamListAccessor::typeName() const { return accessorName(); }

QELapi::Param* ParamListAccessor::clone() const { return QEL_COPY(*this); }

ParamListAccessor* ParamListAccessor::fromApi(const QELapi::Param* param) {
  ParamList* list = ParamList::fromApi(param);
  // The class is final: a list of the library with this class's name object is one.
  return list && &list->typeName() == &accessorName() ? static_cast<ParamListAccessor*>(list) : nullptr;
}

// The holder's operations lock by themselves, so a const accessor may use them.
StreamPtr* ParamListAccessor::holder() const { return const_cast<StreamPtr*>(StreamAccessor::streamPtr()); }

void ParamListAccessor::joinState() {
  const StreamPtr* bound = StreamAccessor::streamPtr();
  std::lock_guard lock(Shared::mutex());
  Shared* target = bound ? Shared::of(bound) : nullptr;
  if (target == m_state) return;
  if (m_state) m_state->remove(this);
  m_state = target;
  if (m_state) m_state->add(this);
}

void ParamListAccessor::leaveState() {
  std::lock_guard lock(Shared::mutex());
  if (m_state) m_state->remove(this);
  m_state = nullptr;
}

void ParamListAccessor::unbind() { setStream(nullptr, 0, false); }

// A state is shared by the accessors bound to its holder, so that the holder
// outlives it: an unbound accessor leaves it at once.
void ParamListAccessor::setStream(std::ios* stream, int32_t offset, bool owns) {
  StreamAccessor::setStream(stream, offset, owns);
  if (StreamAccessor::streamPtr()) return;
  leaveState();
  m_image.reset();
}

void ParamListAccessor::commit() {
  const Placement placement = std::exchange(m_pending, Placement{});
  m_listOffset = StreamAccessor::offset();
  m_parentOffset = placement.parentOffset;
  m_depth = placement.depth;
  m_detached = false;
  m_image.reset();
  joinState();
  load(placement.limit);
}

int32_t ParamListAccessor::fromStream(std::istream& in, int32_t offset, uint32_t) {
  const ReadLevel level;
  const ReadScope* scope = scopeOf(&in);
  const int32_t depth = scope ? scope->depth + 1 : 0;
  if (!level.allowed() || depth > kMaxDepth || offset < 0) {
    unbind();
    return kStreamInvalid;
  }
  m_pending = scope ? Placement{scope->parentOffset, scope->parentEnd, depth} : Placement{};
  setStream(&in, offset, false);
  if (m_loadResult < 0 || !m_image) {
    const int32_t code = m_loadResult < 0 ? m_loadResult : int32_t(kStreamNoStream);
    unbind();
    return code;
  }
  m_rootOffset = uint32_t(offset);
  return int32_t(m_image->head.size);
}

void ParamListAccessor::bindAt(std::ios* stream, int32_t offset) {
  setStream(stream, offset, false);
  m_rootOffset = uint32_t(std::max(offset, 0));
}

void ParamListAccessor::setRootOffset(uint32_t offset) { m_rootOffset = offset; }

int32_t ParamListAccessor::offset() const { return int32_t(m_listOffset); }

void ParamListAccessor::setPath(QELapi::TextRef path) { m_path.setRef(path); }

void ParamListAccessor::adoptPath(TLabelPtrArg path) { m_path = std::move(path); }

// The index.

int64_t ParamListAccessor::streamSize() const {
  {
    std::lock_guard lock(Shared::mutex());
    if (m_state->streamSize >= 0) return m_state->streamSize;
  }
  const int64_t size = holder()->byteSize();
  std::lock_guard lock(Shared::mutex());
  if (size >= 0) m_state->streamSize = size;
  return size;
}

int32_t ParamListAccessor::readImage(int64_t limit) const {
  StreamPtr* bound = holder();
  if (!bound || !m_state) return kStreamNoStream;
  if (!bound->isInput()) return kStreamNotReadable;
  if (m_listOffset < 0 || m_listOffset > kMaxStreamOffset) return kStreamInvalid;
  const int64_t size = streamSize();
  if (size < 0) return int32_t(size);
  const int64_t end = limit < 0 ? size : std::min(limit, size);
  std::shared_ptr<const Image> image;
  uint64_t seen = 0;
  {
    std::lock_guard lock(Shared::mutex());
    seen = m_state->generation;
    const auto found = m_state->cache.find(m_listOffset);
    if (found != m_state->cache.end()) image = found->second;
  }
  if (image && image->head.end() > end) return kStreamBeyondLimit;
  if (!image) {
    BlockStream in(bound, m_listOffset, end, m_parentOffset < 0 ? kIndexBlock : kChildIndexBlock);
    IndexedListHead head;
    IndexEntries entries;
    const int32_t r = QELparam::readIndex(in, m_listOffset, end, &head, &entries);
    if (r < 0) return r;
    image = Image::make(head, std::move(entries));
    std::lock_guard lock(Shared::mutex());
    m_state->store(m_listOffset, seen, image);
  }
  // Names handed out stay valid while the list is unchanged.
  if (!m_image || !m_image->sameAs(*image)) m_image = std::move(image);
  m_imageGeneration = seen;
  return int32_t(m_image->head.size);
}

int32_t ParamListAccessor::load(int64_t limit) const {
  m_loadResult = readImage(limit);
  if (m_loadResult < 0) m_image.reset();
  return m_loadResult;
}

bool ParamListAccessor::current() const {
  if (m_detached || !m_state || !holder()) return false;
  uint64_t now = 0;
  {
    std::lock_guard lock(Shared::mutex());
    now = m_state->generation;
  }
  if (m_image && m_imageGeneration == now) return true;
  // Read again inside the parent as it stands now.
  int64_t limit = -1;
  if (m_parentOffset >= 0) {
    uint32_t parentSize = 0;
    if (readU32(holder(), m_parentOffset, &parentSize) < 0) return false;
    limit = m_parentOffset + parentSize;
  }
  return load(limit) >= 0;
}

int32_t ParamListAccessor::findEntry(const TLabel& name) const {
  return current() ? m_image->find(name) : -1;
}

int32_t ParamListAccessor::count() const { return current() ? m_image->head.count : 0; }

int32_t ParamListAccessor::getNames(const TLabel*** names) const {
  *names = nullptr;
  if (!current() || m_image->entries.empty()) return 0;
  const IndexEntries& entries = m_image->entries;
  auto** out = static_cast<const TLabel**>(
      QELbase::allocate(uint64_t(entries.size()) * sizeof(TLabel*), __FILE_NAME__, __LINE__));
  for (size_t i = 0; i < entries.size(); ++i) out[i] = entries[i].name.get();
  *names = out;
  return int32_t(entries.size());
}

int64_t ParamListAccessor::recordOffsetOf(TLabelArg name) const {
  const int32_t i = findEntry(name);
  return i < 0 ? -1 : m_listOffset + m_image->entries[size_t(i)].recordOffset;
}

int32_t ParamListAccessor::failure() const {
  if (m_detached) return kStreamInvalid;
  return m_loadResult < 0 ? m_loadResult : int32_t(kStreamInvalid);
}

// Bound to nothing, the accessor is the empty list, 8 bytes like any other
// empty list; a bound list that cannot be read has no size.
int32_t ParamListAccessor::size() const {
  if (current()) return int32_t(m_image->head.size);
  return holder() ? failure() : QELparam::kEmptyIndexedListSize;
}

int32_t ParamListAccessor::toStream(std::ostream& out, int32_t offset) const {
  if (current()) {
    auto* self = const_cast<ParamListAccessor*>(this);
    return self->StreamAccessor::toStream(out, offset, int32_t(m_listOffset), int32_t(m_image->head.size));
  }
  const StreamPtr* bound = holder();
  if (!bound) {
    static const uint8_t kEmpty[QELparam::kEmptyIndexedListSize] = {8, 0, 0, 0, 0, 0, 0, 0};
    return QELbase::writeBlock(out, offset, kEmpty, sizeof(kEmpty), 4);
  }
  return bound->isInput() ? failure() : reportStreamError(kRead, "toStream");
}

// Reading children.

bool ParamListAccessor::readChild(const TLabel& name, ChildRead* out) const {
  StreamPtr* bound = holder();
  if (!bound) return false;
  if (!bound->isInput()) {
    reportStreamError(kRead, "getParam");
    return false;
  }
  const int32_t i = findEntry(name);
  if (i < 0) return false;
  const IndexedListHead& head = m_image->head;
  RecordHeader record;
  if (!m_image->knownRecord(i, &record)) {
    BlockStream in(bound, head.offset, head.end(), kRecordBlock);
    if (QELparam::readRecordHeader(in, head, m_image->entries[size_t(i)].recordOffset, &record) < 0)
      return false;
    m_image->remember(i, record);
  }
  if (!ParamList::storedCodeAllowed(record.typeCode)) return false;
  const auto code = int32_t(record.typeCode);
  if (record.typeCode == kTypeCode && m_depth >= kMaxDepth) return false;
  Owned<QELapi::Param> child(QELbase::Types::create(code));
  if (!child) return false;
  if (QELapi::ParamList* list = asList(child.get())) {
    const TLabel path(childPath(m_path, name));
    list->setPath(QELapi::TextRef(path));
  }
  const int32_t r = readBody(bound, *child, record.bodyOffset, code);
  if (r < 0 || !record.bodyFits(r)) return false;
  if (ParamListAccessor* nested = fromApi(child.get())) nested->m_rootOffset = m_rootOffset;
  out->object = std::move(child);
  out->record = record;
  out->bodyLength = r;
  return true;
}

// The child reads the shared stream itself, under the stream's lock; an
// accessor it binds there learns that it lies inside this list.
int32_t ParamListAccessor::readBody(StreamPtr* bound, QELapi::Param& child, int64_t bodyOffset,
                                    int32_t code) const {
  const IndexedListHead& head = m_image->head;
  const ScopeEntry scope(bound->stream(), head.offset, head.end(), m_depth);
  StreamReadGuard guard(bound);
  std::istream* in = guard.stream();
  if (!in) return kStreamNotReadable;
  const int32_t r = child.fromStream(*in, int32_t(bodyOffset), uint32_t(code));
  in->clear();
  return r;
}

QELapi::Param* ParamListAccessor::readFollowing(const TLabel& name) const {
  ChildRead child;
  if (!readChild(name, &child)) return nullptr;
  if (!m_followLinks || child.object->typeCode() != StreamSymLink::kTypeCode) return child.object.release();
  // Code 50 is the string interface by contract, whoever made the object.
  return follow(*static_cast<const QELapi::TString*>(child.object.get()), child.record.position);
}

ParamListAccessor* ParamListAccessor::openRoot() const {
  StreamPtr* bound = holder();
  if (!bound || m_rootOffset > uint32_t(kMaxStreamOffset)) return nullptr;
  Owned<ParamListAccessor> root(QEL_NEW ParamListAccessor());
  root->bindAt(bound->stream(), int32_t(m_rootOffset));
  return root->m_loadResult < 0 ? nullptr : root.release();
}

QELapi::Param* ParamListAccessor::follow(const QELapi::TString& text, int64_t linkPosition) const {
  const Hop hop(linkPosition);
  if (!hop.allowed()) return nullptr;
  const StreamSymLink link{TLabelArg(text)};
  if (link.isSiblingName()) return lookup(link, nullptr);
  TLabel target;
  link.resolve(&target, m_path);
  if (target.length() <= 0) return nullptr;
  const Owned<ParamListAccessor> root(openRoot());
  return root ? root->lookup(target, nullptr) : nullptr;
}

QELapi::Param* ParamListAccessor::lookup(const TLabel& path, bool* found) const {
  Owned<QELapi::Param> held;
  const ParamListAccessor* list = this;
  TLabel remaining;
  remaining.viewLabel(path);
  for (;;) {
    const PathParts parts(remaining);
    if (!parts.valid()) return nullptr;
    if (!parts.split()) {
      if (!found) return list->readFollowing(parts.first());
      *found = list->findEntry(parts.first()) >= 0;
      return nullptr;
    }
    Owned<QELapi::Param> child(list->readFollowing(parts.first()));
    QELapi::ParamList* sublist = asList(child.get());
    if (!sublist) return nullptr;
    TLabel rest;
    rest.viewLabel(parts.rest());
    if (ParamListAccessor* next = fromApi(child.get())) {
      list = next;
      held = std::move(child);
      remaining.viewLabel(rest);
      continue;
    }
    const QELapi::TextRef literal;
    if (!found) return sublist->getParam(literal, asArg(rest));
    *found = sublist->exists(literal, asArg(rest));
    return nullptr;
  }
}

bool ParamListAccessor::exists(QELapi::TextRef format, ...) const {
  va_list args;
  va_start(args, format);
  const QueryPath path(format, args);
  va_end(args);
  const WalkScope walk;
  bool found = false;
  lookup(path.text(), &found);
  return found;
}

QELapi::Param* ParamListAccessor::getParam(QELapi::TextRef format, ...) const {
  va_list args;
  va_start(args, format);
  const QueryPath path(format, args);
  va_end(args);
  const WalkScope walk;
  return lookup(path.text(), nullptr);
}

QELapi::Param* ParamListAccessor::getParamRef(QELapi::TextRef, ...) { return nullptr; }

QELapi::Param* ParamListAccessor::getChild(TLabelArg name) const {
  const WalkScope walk;
  return readFollowing(name);
}

QELapi::Param* ParamListAccessor::followLink(const QELapi::TString& link) const {
  const WalkScope walk;
  return follow(link, -1);
}

// Edits.

namespace {

bool applyTo(QELapi::ParamList& list, ParamListOp op, const TLabel& path, QELapi::Param* param) {
  const QELapi::TextRef at(path);
  switch (op) {
    case kParamListAdd:
      return list.add(at, param, true);
    case kParamListRemove:
      return list.remove(at);
    case kParamListReplace:
      return list.replace(at, param, true);
  }
  return false;
}

// An in-memory sublist is edited in memory and written back whole, so the
// path inside it must stay in memory, and it must write back exactly the
// bytes it was read from.
bool editableInMemory(const ParamList& list, const TLabel& path, int32_t storedLength) {
  const HashedParamList* hashed = HashedParamList::fromApi(&list);
  if (!hashed || hashed->size() != storedLength) return false;
  TLabel remaining;
  remaining.viewLabel(path);
  for (;;) {
    const ParamList::PathParts parts(remaining);
    if (!parts.valid()) return false;
    if (!parts.split()) return true;
    hashed = HashedParamList::fromApi(
        const_cast<HashedParamList*>(hashed)->getLocalRef(QELapi::TextRef(), asArg(parts.first())));
    if (!hashed) return false;
    TLabel rest;
    rest.viewLabel(parts.rest());
    remaining.viewLabel(rest);
  }
}

}  // namespace

bool ParamListAccessor::add(QELapi::TextRef path, QELapi::Param* param, bool copy) {
  return copy && param && performOp(TLabelArg(path), kParamListAdd, param, false);
}

bool ParamListAccessor::remove(QELapi::TextRef path) {
  return performOp(TLabelArg(path), kParamListRemove, nullptr, false);
}

bool ParamListAccessor::replace(QELapi::TextRef path, QELapi::Param* param, bool copy) {
  return copy && param && performOp(TLabelArg(path), kParamListReplace, param, false);
}

bool ParamListAccessor::performOp(const TLabel& path, ParamListOp op, QELapi::Param* param, bool enclosed) {
  StreamPtr* bound = holder();
  if (!bound) return false;
  if (!bound->isInput()) {
    reportStreamError(kRead, "performOp");
    return false;
  }
  if (!bound->isOutput()) {
    reportStreamError(kWrite, "performOp");
    return false;
  }
  if (!current()) return false;
  const WalkScope walk;
  if (!enclosed && m_parentOffset >= 0) return editFromRoot(path, op, param);
  const PathParts parts(path);
  if (!parts.valid()) return false;
  return parts.split() ? editSublist(parts.first(), parts.rest(), op, param)
                       : editChild(parts.first(), op, param);
}

// The sublist grows in place: room is made after its record first, or the
// gap closed after it last, and each level of lists below keeps its own
// size word and index.
bool ParamListAccessor::editSublist(const TLabel& name, const TLabel& rest, ParamListOp op,
                                    QELapi::Param* param) {
  ChildRead sub;
  if (!readChild(name, &sub)) return false;
  // A link, a value, or a list that a host made: nothing to edit in place.
  ParamList* list = ParamList::fromApi(sub.object.get());
  if (!list) return false;
  ParamListAccessor* nested = fromApi(list);
  if (!nested && !editableInMemory(*list, rest, sub.bodyLength)) return false;
  int32_t growth = 0;
  if (!list->applyOp(&growth, op, rest, param)) return false;
  Edit edit(*this);
  if (!edit.ready()) return false;
  const int64_t after = sub.record.bodyOffset + sub.bodyLength;
  const int64_t last = edit.end() - 1;
  if (growth > 0 && !edit.shift(after, last, growth)) return false;
  bool done = nested ? nested->performOp(rest, op, param, true) : applyTo(*list, op, rest, param);
  if (done && !nested) {
    Bytes body;
    done = serialize(*list, &body) && int64_t(body.size()) == int64_t(sub.bodyLength) + growth &&
           edit.write(sub.record.bodyOffset, body.data(), body.size(), "performOp");
    if (done) edit.cutOff(sub.record.bodyOffset, sub.record.bodyOffset + sub.bodyLength);
  }
  if (!done) {
    if (growth > 0) edit.shift(after + growth, last + growth, -growth);
    edit.abandon();
    return false;
  }
  if (growth < 0 && !edit.shift(after, last, growth)) return false;
  return edit.finish();
}

// A list inside others edits through its root, so that every enclosing
// list makes room and keeps its size word and index right; the path from
// the root must still lead to this list.
bool ParamListAccessor::editFromRoot(const TLabel& path, ParamListOp op, QELapi::Param* param) {
  const Owned<ParamListAccessor> root(openRoot());
  if (!root) return false;
  const int32_t n = m_path.length();
  TLabel own;
  own.assignRange(m_path, 0, n > 0 && m_path.charAt(n - 1) == '/' ? n - 1 : n);
  const Owned<QELapi::Param> found(root->lookup(own, nullptr));
  const ParamListAccessor* self = fromApi(found.get());
  if (!self || self->m_listOffset != m_listOffset) return false;
  TLabel full(m_path);
  full.append(path);
  return root->performOp(full, op, param, false);
}

bool ParamListAccessor::childChange(const TLabel& name, ParamListOp op, QELapi::Param* param,
                                    int64_t* change) const {
  *change = 0;
  const int32_t entry = findEntry(name);
  const bool adds = op == kParamListAdd || op == kParamListReplace;
  const bool removes = op == kParamListRemove || op == kParamListReplace;
  if (!adds && !removes) return true;
  if (op == kParamListAdd ? entry >= 0 : entry < 0) return true;
  int64_t total = 0;
  if (adds) {
    const int32_t body = param ? param->size() : -1;
    const int32_t nameSize = name.size();
    if (body < 0 || nameSize < 0) return false;
    // Replace keeps the stored name record and index entry.
    total += op == kParamListAdd ? 2 * int64_t(nameSize) + 12 + body : body;
  }
  if (removes) {
    ChildRead old;
    if (!readChild(name, &old)) return false;
    if (op == kParamListReplace) {
      total -= old.bodyLength;
    } else {
      Edit index(*const_cast<ParamListAccessor*>(this));
      const int64_t entrySize = index.ready() ? index.entrySize(entry) : -1;
      if (entrySize < 0) return false;
      total -= entrySize + 4 + int64_t(old.record.nameLength) + 4 + old.bodyLength;
    }
  }
  const int64_t grown = int64_t(m_image->head.size) + total;
  if (grown < 8 || m_listOffset + grown > kMaxStreamOffset) return false;
  *change = total;
  return true;
}

bool ParamListAccessor::applyOp(int32_t* sizeChange, ParamListOp op, TLabelArg path, QELapi::Param* param) {
  *sizeChange = 0;
  if (!current()) return true;
  const PathParts parts(path);
  if (!parts.valid()) return true;
  const WalkScope walk;
  if (parts.split()) {
    ChildRead sub;
    if (!readChild(parts.first(), &sub) || !asList(sub.object.get())) return true;
    // Only the library's own lists can tell.
    ParamList* list = ParamList::fromApi(sub.object.get());
    return list && list->applyOp(sizeChange, op, parts.rest(), param);
  }
  int64_t change = 0;
  if (!childChange(parts.first(), op, param, &change)) return false;
  *sizeChange = int32_t(change);
  return true;
}

// A direct child: the record is written at the end of the list or changed
// where it lies, then the index grows or shrinks in front of the records.
bool ParamListAccessor::editChild(const TLabel& name, ParamListOp op, QELapi::Param* param) {
  const int32_t entry = findEntry(name);
  if (op == kParamListAdd ? entry >= 0 : entry < 0) return false;
  ChildRead old;
  if (op != kParamListAdd && !readChild(name, &old)) return false;
  Bytes body;
  Bytes nameRecord;
  if (op != kParamListRemove && !serialize(*param, &body)) return false;
  if (op == kParamListAdd && !serialize(name, &nameRecord)) return false;
  Edit edit(*this);
  if (!edit.ready()) return false;
  const int64_t list = edit.offset();
  const int64_t end = edit.end();
  const int64_t last = end - 1;
  // The name record as stored: a replaced or removed record keeps its own.
  const int64_t nameSize =
      op == kParamListAdd ? int64_t(nameRecord.size()) : 4 + int64_t(old.record.nameLength);
  int64_t growth = 0;
  int64_t indexGrowth = 0;
  if (op == kParamListAdd) {
    growth = nameSize + 4 + int64_t(body.size());
    indexGrowth = nameSize + 8;
  } else if (op == kParamListRemove) {
    growth = -(nameSize + 4 + old.bodyLength);
    indexGrowth = -edit.entrySize(entry);
    if (indexGrowth > 0) return false;
  } else {
    growth = int64_t(body.size()) - old.bodyLength;
  }
  const int64_t grown = edit.size() + growth + indexGrowth;
  if (grown < 8 || list + grown > kMaxStreamOffset) return false;
  const int64_t at = op == kParamListAdd ? end : old.record.position;
  const int64_t after = op == kParamListAdd ? end : old.record.bodyOffset + old.bodyLength;
  if (growth > 0 && !edit.shift(after, last, growth)) return false;

  bool written = true;
  if (op == kParamListAdd) {
    Bytes indexEntry = nameRecord;
    appendU32(indexEntry, QELparam::kIndexValueCode);
    appendU32(indexEntry, uint32_t(at - list));
    uint8_t code[4];
    putU32(code, param->typeCode());
    written = edit.write(at, nameRecord.data(), nameRecord.size(), "performOp") &&
              edit.write(at + nameSize, code, 4, "performOp") &&
              edit.write(at + nameSize + 4, body.data(), body.size(), "performOp");
    if (written) edit.insert(indexEntry, int32_t(at - list));
  } else if (op == kParamListReplace) {
    uint8_t code[4];
    putU32(code, param->typeCode());
    written = edit.write(at + nameSize, code, 4, "performOp") &&
              edit.write(at + nameSize + 4, body.data(), body.size(), "performOp");
  } else {
    edit.erase(entry);
  }
  if (!written) {
    if (growth > 0) edit.shift(after + growth, last + growth, -growth);
    edit.abandon();
    return false;
  }
  if (op != kParamListAdd) edit.cutOff(op == kParamListRemove ? at : old.record.bodyOffset, after);
  if (growth < 0 && !edit.shift(after, last, growth)) return false;
  if (indexGrowth != 0 && !edit.shift(edit.recordsStart(), last + growth, indexGrowth)) return false;
  return edit.finish();
}

namespace QELparam {

QELapi::Param* createParamListAccessor(int32_t typeCode) {
  if (typeCode != int32_t(ParamListAccessor::kTypeCode)) return nullptr;
  try {
    return QEL_NEW ParamListAccessor();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace QELparam
