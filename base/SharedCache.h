// SharedCache: the process's one cache of what is costly to make again from
// a file (an opened content file's root and indexes, decoded images,
// delivered texture pixels, parsed name tables, the textures and meshes
// that an instance's requests handed out for one view and state), under one
// byte budget that evicts the least recently used entries first.
//
// Every entry is made from one version of one file, named by its identity
// (path, size, modification time) at the front of its key: a lookup made
// after the file changed misses, keeping an entry of a new version drops
// those of the old one, and an edit through the library drops the file's
// entries (dropFile). A value is immutable once kept and shared by all
// readers.
//
// A file's clock moves in steps (milliseconds), so a file rewritten in place
// within one step with the same size keeps its identity: nothing is kept
// from a file modified less than kSettleTime ago, and once it is older any
// rewrite gives it a later time.
//
// The lock is a leaf: nothing is made, decoded or destroyed under it, so two
// threads may make the same value at once; the first one kept wins and both
// callers go on with it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "base/Allocation.h"

namespace QELbase {

// One version of a file. The path is kept as given, with "/" read as "\".
struct FileIdentity {
  U16String path;
  uint64_t size = 0;
  int64_t modified = 0;
  bool operator==(const FileIdentity&) const = default;
};
// nullopt when the path names no ordinary file. Every look is remembered
// for recentIdentity.
std::optional<FileIdentity> identifyFile(const char16_t* path);
// What the last look at the path took (on any thread), while it is at most
// kLookTime old and neither lookAgain nor a drop came since; else a new
// look. Every texture request starts with lookAgain, so a file changed
// after a look is seen after the next request, or kLookTime later, and the
// pixel calls that follow a request in a frame look at each file once.
std::optional<FileIdentity> recentIdentity(const char16_t* path);
void lookAgain();
// Nanoseconds.
constexpr int64_t kLookTime = 20'000'000;

class SharedCache {
 public:
  static constexpr uint64_t kDefaultBudget = uint64_t(256) << 20;
  // Kept content roots hold their file open; more than this many are evicted
  // whatever the budget.
  static constexpr size_t kMaxOpenFiles = 16;
  // Nanoseconds.
  static constexpr int64_t kSettleTime = 200'000'000;

  enum class Kind : uint8_t {
    kContentRoot = 1,
    kImage = 2,
    kTexturePixels = 3,
    kNameTable = 4,
    kViewTextures = 5,
    kViewMeshes = 6,
  };

  // What an entry was made from: its kind, its file, then words and texts.
  class Key {
   public:
    Key(Kind kind, const FileIdentity& file);
    Key& add(int64_t value);
    Key& add(double value);
    Key& add(std::string_view bytes);
    Key& add(const FileIdentity& file);
    Kind kind() const { return m_kind; }
    // The first file's path and version.
    const U16String& path() const { return m_path; }
    uint64_t size() const { return m_size; }
    int64_t modified() const { return m_modified; }
    // The latest modification time of the files added.
    int64_t latest() const { return m_latest; }
    const String& bytes() const { return m_bytes; }

   private:
    Kind m_kind;
    U16String m_path;
    uint64_t m_size;
    int64_t m_modified;
    int64_t m_latest;
    String m_bytes;
  };

  template <class T>
  static std::shared_ptr<const T> find(const Key& key) {
    return std::static_pointer_cast<const T>(findValue(key));
  }
  // Keeps the value, charged bytes, unless entries were dropped since since
  // (an epoch read before the value was made from the file), a file of the
  // key has not settled, or the value alone exceeds the budget. A value kept before under the key wins and is
  // returned. Never throws: without memory the value goes back uncached.
  // A value that holds a stream on the key's file names it, so that what is
  // read through the stream can be kept too (streamFile).
  template <class T>
  static std::shared_ptr<const T> keep(const Key& key, std::shared_ptr<const T> value, uint64_t bytes,
                                       uint64_t since, const void* stream = nullptr) {
    return std::static_pointer_cast<const T>(keepValue(key, std::move(value), bytes, since, stream));
  }
  // The file version that a stream named by a kept value reads, while that
  // value is kept; nullopt for any other stream.
  static std::optional<FileIdentity> streamFile(const void* stream);

  // Counts the drops: a value made from a file that was dropped meanwhile may be stale.
  static uint64_t epoch();
  // Every entry made from the path (any version).
  static void dropFile(const char16_t* path);
  static void clear();
  // Evicts down to the new budget at once.
  static void setBudget(uint64_t bytes);
  static uint64_t budget();
  static uint64_t bytesHeld();
  static size_t entryCount();

 private:
  static std::shared_ptr<const void> findValue(const Key& key);
  static std::shared_ptr<const void> keepValue(const Key& key, std::shared_ptr<const void> value, uint64_t bytes,
                                               uint64_t since, const void* stream) noexcept;
};

}  // namespace QELbase
