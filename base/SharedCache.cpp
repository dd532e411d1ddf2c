/*
 * Keeps values under byte-string keys in one recency list, with side maps that find an entry by
 * key, path or stream. A caller reads the epoch, makes its value from the file, then offers it
 * with that epoch; a drop in between makes keep hand the value back uncached. State does the
 * bookkeeping under its mutex and moves evicted entries to a list owned by the calling function,
 * so their values are released after the lock. Separately, Looks remembers recent file stamps,
 * which recentIdentity uses to avoid asking the file system again.
 */
#include "base/SharedCache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <list>
#include <mutex>
#include <new>

#include "base/Platform.h"

namespace QELbase {

namespace {

// Makes both spellings of a path one: "a/b" and "a\b" give the same text. A null path becomes the
// empty text.
U16String normalised(const char16_t* path) {
  U16String text(path ? path : u"");
  for (char16_t& c : text) {
    if (c == u'/') c = u'\\';
  }
  return text;
}

// One kept value. bytes is the full charge, not just the value's own size, so eviction subtracts
// exactly what keep added. stream serves only as a map key and is not read through here.
struct Entry {
  String key;
  U16String path;
  platform::FileStamp stamp;
  SharedCache::Kind kind;
  std::shared_ptr<const void> value;
  uint64_t bytes;
  const void* stream;
};
using List = std::list<Entry, HookAllocator<Entry>>;

// The version of a path that its entries were made from, and how many there are.
struct PathUse {
  platform::FileStamp stamp;
  // Entries in the list with this path; evict removes the record when it falls to zero.
  size_t entries = 0;
};

struct U16Hash {
  size_t operator()(const U16String& text) const noexcept {
    return std::hash<std::u16string_view>()(std::u16string_view(text));
  }
};

// Bookkeeping per entry beside its value: list node, index slot, key text.
constexpr uint64_t kEntryOverhead = 160;

// An entry in m_lru has exactly one index slot and is counted in its path's record, m_bytes and,
// for a content root, m_roots. Change these together, under m_mutex.
class State {
 public:
  std::shared_ptr<const void> find(const String& key) {
    std::lock_guard lock(m_mutex);
    const auto found = m_index.find(std::string_view(key));
    if (found == m_index.end()) return nullptr;
    // splice relinks the node without moving it, so the iterators held by the maps stay valid.
    m_lru.splice(m_lru.begin(), m_lru, found->second);
    return found->second->value;
  }

  // Evicted entries go to graveyard, which the caller destroys once the
  // lock is released.
  std::shared_ptr<const void> keep(const SharedCache::Key& key, std::shared_ptr<const void> value, uint64_t bytes,
                                   uint64_t since, const void* stream, List& graveyard) {
    std::lock_guard lock(m_mutex);
    // For example, a value of 1000 bytes under a 300-byte key is charged 1000 + 160 + 300 = 1460.
    const uint64_t charged = bytes + kEntryOverhead + key.bytes().size();
    // drop raises the epoch under this same mutex, so no drop can slip in between this check and
    // the insertion below.
    if (m_epoch.load(std::memory_order_relaxed) != since || charged > m_budget) return value;
    const auto present = m_index.find(std::string_view(key.bytes()));
    if (present != m_index.end()) {
      m_lru.splice(m_lru.begin(), m_lru, present->second);
      return present->second->value;
    }
    const platform::FileStamp stamp{key.size(), key.modified()};
    const auto old = m_paths.find(key.path());
    if (old != m_paths.end() && !(old->second.stamp == stamp)) {
      // A new version of the file: what the old one made can never be found again.
      evictIf(graveyard, [&](const Entry& e) { return e.path == key.path(); });
    }
    // Everything that allocates comes before the first change.
    List made;
    // Built in a list of its own, so that an exception frees the node and leaves m_lru untouched.
    made.push_back(Entry{key.bytes(), key.path(), stamp, key.kind(), value, charged, stream});
    const auto use = m_paths.try_emplace(key.path(), PathUse{stamp, 0}).first;
    try {
      if (stream) m_streams.insert_or_assign(stream, made.begin());
      // The view points into the node's key, not the caller's; the splice below keeps that node,
      // and so the text, where it is.
      m_index.emplace(std::string_view(made.front().key), made.begin());
    } catch (...) {
      if (stream) m_streams.erase(stream);
      // A count of zero means the record was added just above; one that other entries use must
      // stay.
      if (use->second.entries == 0) m_paths.erase(use);
      throw;
    }
    // From here on nothing allocates, so the list and the counters change together or not at all.
    m_lru.splice(m_lru.begin(), made);
    ++use->second.entries;
    m_bytes += charged;
    if (key.kind() == SharedCache::Kind::kContentRoot) ++m_roots;
    // The new entry passed the budget check by itself, so evicting older ones is enough to get
    // back within the limits.
    trim(graveyard, true);
    return value;
  }

  // A null path drops everything. The epoch rises even when no entry matches, because another
  // thread may be making a value from the old file right now.
  void drop(const U16String* path, List& graveyard) {
    std::lock_guard lock(m_mutex);
    m_epoch.fetch_add(1, std::memory_order_relaxed);
    evictIf(graveyard, [&](const Entry& e) { return !path || e.path == *path; });
    // Emptied to the last block: the library's shut-down gives back all it took.
    if (!path) {
      // Swapping with an empty map also frees the bucket array, which clear() would keep.
      decltype(m_index)().swap(m_index);
      decltype(m_paths)().swap(m_paths);
      decltype(m_streams)().swap(m_streams);
    }
  }

  void setBudget(uint64_t budget, List& graveyard) {
    std::lock_guard lock(m_mutex);
    m_budget = budget;
    trim(graveyard, false);
  }

  std::optional<FileIdentity> streamFile(const void* stream) {
    std::lock_guard lock(m_mutex);
    const auto found = m_streams.find(stream);
    if (found == m_streams.end()) return std::nullopt;
    const Entry& e = *found->second;
    return FileIdentity{e.path, e.stamp.size, e.stamp.modified};
  }

  uint64_t epoch() const { return m_epoch.load(std::memory_order_relaxed); }
  uint64_t budget() {
    std::lock_guard lock(m_mutex);
    return m_budget;
  }
  uint64_t bytes() {
    std::lock_guard lock(m_mutex);
    return m_bytes;
  }
  size_t count() {
    std::lock_guard lock(m_mutex);
    return m_lru.size();
  }

 private:
  template <class Pred>
  void evictIf(List& graveyard, Pred pred) {
    for (auto it = m_lru.begin(); it != m_lru.end();) {
      // Taken before evict, which moves the node to graveyard; stepping on from it afterwards
      // would walk the wrong list.
      const auto next = std::next(it);
      if (pred(*it)) evict(it, graveyard);
      it = next;
    }
  }

  // The least recently used go first; keepNewest spares the front entry.
  void trim(List& graveyard, bool keepNewest) {
    // it marks the end of the part still to be examined. Over budget, the last entry before it
    // goes, whatever its kind. With only too many roots, other kinds are stepped over: with 17
    // roots, the oldest root goes and the images behind it stay.
    auto it = m_lru.end();
    while (it != m_lru.begin() && (m_bytes > m_budget || m_roots > SharedCache::kMaxOpenFiles)) {
      const auto candidate = std::prev(it);
      if (keepNewest && candidate == m_lru.begin()) break;
      if (m_bytes > m_budget || candidate->kind == SharedCache::Kind::kContentRoot) {
        evict(candidate, graveyard);
      } else {
        it = candidate;
      }
    }
  }

  // Erasing from the maps never allocates.
  void evict(List::iterator it, List& graveyard) {
    // The index key is a view of the entry's own text, so it must go while the node still exists.
    m_index.erase(std::string_view(it->key));
    const auto use = m_paths.find(it->path);
    if (use != m_paths.end() && --use->second.entries == 0) m_paths.erase(use);
    if (it->stream) m_streams.erase(it->stream);
    m_bytes -= it->bytes;
    if (it->kind == SharedCache::Kind::kContentRoot) --m_roots;
    // Moves the node instead of erasing it: the value's destructor must not run under the lock.
    graveyard.splice(graveyard.end(), m_lru, it);
  }

  std::mutex m_mutex;
  // Written under m_mutex, but atomic so that epoch() can read it without taking the lock.
  std::atomic<uint64_t> m_epoch{0};
  // Front: the most recently used.
  List m_lru;
  // The keys are views of the entries' own key texts, which list nodes keep in place.
  UnorderedMap<std::string_view, List::iterator> m_index;
  UnorderedMap<U16String, PathUse, U16Hash> m_paths;
  UnorderedMap<const void*, List::iterator> m_streams;
  uint64_t m_bytes = 0;
  uint64_t m_budget = SharedCache::kDefaultBudget;
  size_t m_roots = 0;
};

// Never destroyed: values may hold objects whose own statics go first at exit.
State& state() {
  alignas(State) static unsigned char storage[sizeof(State)];
  static State* made = new (storage) State();
  return *made;
}

constexpr size_t kKeyReserve = 256;

template <class T>
void appendBytes(String& out, const T& value) {
  // Copies the raw object bytes. Numbers thus take a fixed width in a key, and doubles are
  // compared by bits: 0.0 and -0.0 make different keys.
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

// The last looks at a few files, newest replacing the oldest; held in
// place, so that remembering never allocates. Longer paths are not kept.
class Looks {
 public:
  static constexpr size_t kMaxPath = 300;
  struct Look {
    char16_t path[kMaxPath] = {};
    size_t length = 0;
    std::optional<platform::FileStamp> stamp;
    int64_t at = 0;
    uint64_t epoch = 0;
    uint64_t round = 0;
    bool used = false;
    bool names(std::u16string_view other) const {
      return used && std::u16string_view(path, length) == other;
    }
  };

  // The outer optional is empty when there is no usable look; the inner one is empty when the look
  // found no file. The second case is an answer too and saves a new look.
  std::optional<std::optional<platform::FileStamp>> find(std::u16string_view path, int64_t now, uint64_t epoch) {
    std::lock_guard lock(m_mutex);
    for (const Look& look : m_looks) {
      // now may have been read before another thread recorded its look; such a look counts as
      // unusable rather than giving a negative age.
      if (look.names(path) && look.epoch == epoch && look.round == m_round && now >= look.at &&
          now - look.at <= kLookTime)
        return look.stamp;
    }
    return std::nullopt;
  }
  void newRound() {
    std::lock_guard lock(m_mutex);
    ++m_round;
  }
  void remember(std::u16string_view path, std::optional<platform::FileStamp> stamp, int64_t at, uint64_t epoch) {
    if (path.size() > kMaxPath) return;
    std::lock_guard lock(m_mutex);
    Look* slot = nullptr;
    for (Look& old : m_looks) {
      if (old.names(path)) slot = &old;
    }
    // Another thread's later look stays.
    if (slot && slot->at > at) return;
    if (!slot) {
      // Slots are reused in turn, so the ninth distinct path overwrites the first.
      slot = &m_looks[m_next];
      m_next = (m_next + 1) % kLooks;
    }
    std::copy(path.begin(), path.end(), slot->path);
    slot->length = path.size();
    slot->stamp = stamp;
    slot->at = at;
    slot->epoch = epoch;
    slot->round = m_round;
    slot->used = true;
  }

 private:
  static constexpr size_t kLooks = 8;
  std::mutex m_mutex;
  Look m_looks[kLooks];
  size_t m_next = 0;
  uint64_t m_round = 0;
};

Looks& looks() {
  alignas(Looks) static unsigned char storage[sizeof(Looks)];
  static Looks* made = new (storage) Looks();
  return *made;
}

int64_t steadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::optional<FileIdentity> identifyFile(const char16_t* path) {
  // The epoch and time before the look: a drop during it makes the look old.
  const int64_t at = steadyNow();
  const uint64_t epoch = SharedCache::epoch();
  const std::optional<platform::FileStamp> stamp = platform::fileStamp(path);
  // Failed looks are remembered too. The path is stored as given, so two spellings of one file
  // take two slots.
  looks().remember(path ? path : u"", stamp, at, epoch);
  if (!stamp) return std::nullopt;
  return FileIdentity{normalised(path), stamp->size, stamp->modified};
}

// Outdates every remembered look at once by changing the round, without touching the slots.
void lookAgain() { looks().newRound(); }

std::optional<FileIdentity> recentIdentity(const char16_t* path) {
  const std::optional<std::optional<platform::FileStamp>> recent =
      looks().find(path ? path : u"", steadyNow(), SharedCache::epoch());
  if (!recent) return identifyFile(path);
  if (!*recent) return std::nullopt;
  return FileIdentity{normalised(path), (*recent)->size, (*recent)->modified};
}

// The key text starts with the kind byte, then the file as path length, path, size and time. A
// path of 8 characters gives 1 + 8 + 16 + 8 + 8 = 41 bytes.
SharedCache::Key::Key(Kind kind, const FileIdentity& file)
    : m_kind(kind),
      m_path(normalised(file.path.c_str())),
      m_size(file.size),
      m_modified(file.modified),
      m_latest(file.modified) {
  // Room for what a request adds, so that building the key allocates once.
  m_bytes.reserve(kKeyReserve + m_path.size() * sizeof(char16_t));
  m_bytes.push_back(char(kind));
  add(file);
}

SharedCache::Key& SharedCache::Key::add(int64_t value) {
  appendBytes(m_bytes, value);
  return *this;
}

SharedCache::Key& SharedCache::Key::add(double value) {
  appendBytes(m_bytes, value);
  return *this;
}

// The length in front keeps neighbouring texts apart: "ab" then "c" differs from "a" then "bc".
SharedCache::Key& SharedCache::Key::add(std::string_view bytes) {
  add(int64_t(bytes.size()));
  m_bytes.append(bytes);
  return *this;
}

SharedCache::Key& SharedCache::Key::add(const FileIdentity& file) {
  // The path goes in as normalised without a copy of its own.
  const size_t at = m_bytes.size() + sizeof(int64_t);
  add(std::string_view(reinterpret_cast<const char*>(file.path.data()), file.path.size() * sizeof(char16_t)));
  for (size_t i = 0; i < file.path.size(); ++i) {
    if (file.path[i] != u'/') continue;
    const char16_t back = u'\\';
    std::memcpy(m_bytes.data() + at + i * sizeof(char16_t), &back, sizeof back);
  }
  add(int64_t(file.size));
  m_latest = std::max(m_latest, file.modified);
  return add(file.modified);
}

std::shared_ptr<const void> SharedCache::findValue(const Key& key) { return state().find(key.bytes()); }

std::shared_ptr<const void> SharedCache::keepValue(const Key& key, std::shared_ptr<const void> value, uint64_t bytes,
                                                   uint64_t since, const void* stream) noexcept {
  if (!value) return value;
  // A later time than now is no settled one either.
  const int64_t now = platform::fileTimeNow();
  // A single fresh file among those added is enough to refuse: one changed 150 ms ago blocks
  // keeping, 250 ms ago does not.
  if (key.latest() > now || now - key.latest() < kSettleTime) return value;
  // Declared outside the call that locks, so that it is destroyed after the mutex is released.
  List graveyard;
  try {
    // Passes a copy of the pointer, so value is still there to return if keep throws.
    return state().keep(key, value, bytes, since, stream, graveyard);
  } catch (...) {
    return value;
  }
}

uint64_t SharedCache::epoch() { return state().epoch(); }

std::optional<FileIdentity> SharedCache::streamFile(const void* stream) {
  return stream ? state().streamFile(stream) : std::nullopt;
}

void SharedCache::dropFile(const char16_t* path) {
  List graveyard;
  // Entries store normalised paths, so the name must be normalised to match them.
  const U16String name = normalised(path);
  state().drop(&name, graveyard);
}

void SharedCache::clear() {
  List graveyard;
  state().drop(nullptr, graveyard);
}

void SharedCache::setBudget(uint64_t bytes) {
  List graveyard;
  state().setBudget(bytes, graveyard);
}

uint64_t SharedCache::budget() { return state().budget(); }
uint64_t SharedCache::bytesHeld() { return state().bytes(); }
size_t SharedCache::entryCount() { return state().count(); }

}  // namespace QELbase
