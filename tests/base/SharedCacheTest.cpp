// The shared cache's rules: least recently used entries go first, the first
// value kept under a key wins, a drop refuses values made before it, and a
// file's new version, an explicit drop or too many open roots evict.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/Platform.h"
#include "base/SharedCache.h"
#include "tests/TestSupport.h"

namespace {

using QELbase::FileIdentity;
using QELbase::SharedCache;
using Kind = SharedCache::Kind;

FileIdentity fileNamed(const char16_t* path, uint64_t size = 10, int64_t modified = 1) {
  return FileIdentity{QELbase::U16String(path), size, modified};
}

SharedCache::Key keyOf(const FileIdentity& file, int64_t word, Kind kind = Kind::kImage) {
  SharedCache::Key key(kind, file);
  key.add(word);
  return key;
}

std::shared_ptr<const int> value(int v) { return std::make_shared<const int>(v); }

class SharedCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedCache::clear();
    SharedCache::setBudget(SharedCache::kDefaultBudget);
  }
  void TearDown() override {
    SharedCache::clear();
    SharedCache::setBudget(SharedCache::kDefaultBudget);
  }
  static std::shared_ptr<const int> keep(const SharedCache::Key& key, int v, uint64_t bytes = 1000) {
    return SharedCache::keep(key, value(v), bytes, SharedCache::epoch());
  }
  static int found(const SharedCache::Key& key) {
    const auto v = SharedCache::find<int>(key);
    return v ? *v : -1;
  }
};

TEST_F(SharedCacheTest, TheLeastRecentlyUsedGoFirst) {
  const FileIdentity f = fileNamed(u"c:\\a.qel");
  const auto a = keyOf(f, 1), b = keyOf(f, 2), c = keyOf(f, 3);
  keep(a, 1);
  keep(b, 2);
  SharedCache::setBudget(SharedCache::bytesHeld() + 1100);
  EXPECT_EQ(found(a), 1);  // a is now the more recent of the two
  keep(c, 3);
  EXPECT_EQ(found(b), -1);
  EXPECT_EQ(found(a), 1);
  EXPECT_EQ(found(c), 3);
  EXPECT_LE(SharedCache::bytesHeld(), SharedCache::budget());
  // A value larger than the whole budget is handed back, not kept.
  EXPECT_EQ(*keep(keyOf(f, 4), 4, SharedCache::budget() + 1), 4);
  EXPECT_EQ(found(keyOf(f, 4)), -1);
  SharedCache::setBudget(0);
  EXPECT_EQ(SharedCache::entryCount(), 0u);
}

TEST_F(SharedCacheTest, TheFirstValueKeptWins) {
  const auto key = keyOf(fileNamed(u"c:\\a.qel"), 1);
  EXPECT_EQ(*keep(key, 1), 1);
  EXPECT_EQ(*keep(key, 2), 1);
  EXPECT_EQ(found(key), 1);
}

TEST_F(SharedCacheTest, ADropRefusesWhatWasMadeBeforeIt) {
  const FileIdentity f = fileNamed(u"c:\\a.qel");
  const uint64_t since = SharedCache::epoch();
  SharedCache::dropFile(u"c:\\other.qel");
  EXPECT_EQ(*SharedCache::keep(keyOf(f, 1), value(1), 10, since), 1);
  EXPECT_EQ(found(keyOf(f, 1)), -1);
}

// Its clock may not have moved on since: a rewrite could keep its identity.
TEST_F(SharedCacheTest, NothingIsKeptOfAFileThatHasJustChanged) {
  const int64_t now = QELbase::platform::fileTimeNow();
  const FileIdentity settled = fileNamed(u"c:\\a.qel", 10, now - 2 * SharedCache::kSettleTime);
  keep(keyOf(fileNamed(u"c:\\a.qel", 10, now), 1), 1);
  keep(keyOf(fileNamed(u"c:\\a.qel", 10, now + SharedCache::kSettleTime), 2), 2);
  EXPECT_EQ(SharedCache::entryCount(), 0u);
  SharedCache::Key mixed = keyOf(settled, 3);
  mixed.add(fileNamed(u"c:\\b.bmp", 10, now));
  keep(mixed, 3);
  EXPECT_EQ(SharedCache::entryCount(), 0u);
  keep(keyOf(settled, 4), 4);
  EXPECT_EQ(found(keyOf(settled, 4)), 4);
}

TEST_F(SharedCacheTest, ANewVersionOrADropEvictsTheFilesEntries) {
  const FileIdentity old = fileNamed(u"c:\\a.qel", 10, 1), other = fileNamed(u"c:\\b.qel");
  keep(keyOf(old, 1), 1);
  keep(keyOf(old, 2), 2);
  keep(keyOf(other, 1), 3);
  keep(keyOf(fileNamed(u"c:\\a.qel", 10, 2), 1), 4);
  EXPECT_EQ(found(keyOf(old, 1)), -1);
  EXPECT_EQ(found(keyOf(old, 2)), -1);
  EXPECT_EQ(SharedCache::entryCount(), 2u);
  // Slashes name the same file as backslashes.
  SharedCache::dropFile(u"c:/a.qel");
  EXPECT_EQ(SharedCache::entryCount(), 1u);
  EXPECT_EQ(found(keyOf(other, 1)), 3);
}

TEST_F(SharedCacheTest, KeptStreamsAreNamedWhileTheirValueIsKept) {
  int streams[SharedCache::kMaxOpenFiles + 1] = {};
  for (size_t i = 0; i <= SharedCache::kMaxOpenFiles; ++i) {
    const std::u16string path = u"c:\\" + std::u16string(1, char16_t(u'a' + i)) + u".qel";
    const FileIdentity f = fileNamed(path.c_str(), 10 + i);
    SharedCache::keep(keyOf(f, 0, Kind::kContentRoot), value(int(i)), 10, SharedCache::epoch(), &streams[i]);
    const auto named = SharedCache::streamFile(&streams[i]);
    ASSERT_TRUE(named);
    EXPECT_TRUE(*named == f);
  }
  // One root too many: the oldest goes, and its stream is no longer named.
  EXPECT_EQ(SharedCache::entryCount(), SharedCache::kMaxOpenFiles);
  EXPECT_FALSE(SharedCache::streamFile(&streams[0]));
  EXPECT_TRUE(SharedCache::streamFile(&streams[1]));
  SharedCache::clear();
  EXPECT_FALSE(SharedCache::streamFile(&streams[1]));
}

TEST_F(SharedCacheTest, FilesAreIdentifiedBySizeAndTime) {
  qeltest::TempDir dir;
  const auto path = dir / "f.bin";
  EXPECT_FALSE(QELbase::identifyFile(path.u16string().c_str()));
  EXPECT_FALSE(QELbase::identifyFile(dir.path().u16string().c_str()));
  qeltest::writeFileBytes(path, {1, 2, 3});
  const auto first = QELbase::identifyFile(path.u16string().c_str());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size, 3u);
  const auto written = std::filesystem::last_write_time(path);
  qeltest::writeFileBytes(path, {4, 5, 6});
  std::filesystem::last_write_time(path, written + std::chrono::seconds(1));
  const auto second = QELbase::identifyFile(path.u16string().c_str());
  ASSERT_TRUE(second);
  EXPECT_NE(first->modified, second->modified);
}

}  // namespace

namespace {

// "/" reads as "\" wherever a path goes into a key, and nothing else does:
// a key made with either form finds what the other kept, and a path that
// differs elsewhere, or only in where its separator lies, does not.
TEST_F(SharedCacheTest, PathsInKeysReadSlashAsBackslash) {
  const struct {
    const char16_t* kept;
    const char16_t* asked;
    bool same;
  } cases[] = {
      {u"c:\\models\\a.qel", u"c:/models/a.qel", true},
      {u"c:/models\\a.qel", u"c:\\models/a.qel", true},
      {u"/srv/x/a.qel", u"\\srv\\x\\a.qel", true},
      {u"c:\\models\\a.qel", u"c:\\models\\b.qel", false},
      {u"c:\\models\\a.qel", u"c:\\model\\sa.qel", false},
      {u"c:\\a.qel", u"c:\\a.qel\\", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.same ? "same " : "different ") + std::to_string(&c - cases));
    SharedCache::clear();
    SharedCache::Key first = keyOf(fileNamed(c.kept), 1), asked = keyOf(fileNamed(c.asked), 1);
    EXPECT_EQ(first.bytes() == asked.bytes(), c.same);
    EXPECT_EQ(first.path() == asked.path(), c.same);
    // The same as a further file of a key.
    SharedCache::Key mixed = keyOf(fileNamed(u"c:\\b.bmp"), 2), mixedAsked = keyOf(fileNamed(u"c:\\b.bmp"), 2);
    mixed.add(fileNamed(c.kept));
    mixedAsked.add(fileNamed(c.asked));
    EXPECT_EQ(mixed.bytes() == mixedAsked.bytes(), c.same);
    keep(first, 7);
    EXPECT_EQ(found(asked), c.same ? 7 : -1);
    SharedCache::dropFile(c.asked);
    EXPECT_EQ(found(first), c.same ? -1 : 7);
  }
}

}  // namespace
