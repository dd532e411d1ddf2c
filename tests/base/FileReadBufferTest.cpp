#include "base/FileReadBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <istream>
#include <locale>
#include <sstream>
#include <vector>

#include "base/BinaryIO.h"
#include "base/FileStream.h"
#include "tests/TestSupport.h"

namespace {

constexpr int64_t kBlock = QELbase::FileReadBuffer::kBlockSize;
constexpr int64_t kFirst = QELbase::FileReadBuffer::kFirstBlockSize;

// The file's reads as the platform does them, each call recorded; a call
// may be made to come short (at most shortTo bytes) or to fail (failAt, by
// its number from 0).
class InjectedReads final : public QELbase::FileReadBuffer {
 public:
  struct Call {
    int64_t at;
    int64_t count;
  };

  std::vector<Call> calls;
  int64_t shortTo = 0;
  int64_t failAt = -1;

 protected:
  int64_t readFile(int64_t at, char* destination, int64_t count) override {
    calls.push_back({at, count});
    if (int64_t(calls.size()) - 1 == failAt) return -1;
    if (shortTo > 0) count = std::min(count, shortTo);
    return FileReadBuffer::readFile(at, destination, count);
  }
};

class FileReadBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes.resize(5 * kBlock + 123);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 251);
    qeltest::writeFileBytes(dir / "f.bin", bytes);
    ASSERT_TRUE(file.open(path().c_str()));
    ASSERT_TRUE(file.isOpen());
    ASSERT_TRUE(injected.open(path().c_str()));
  }

  std::u16string path() const { return (dir / "f.bin").u16string(); }

  // Reads at the offset as every reader of stored bytes does, and checks the bytes.
  void expectRead(std::istream& in, int64_t at, int64_t count) {
    std::vector<uint8_t> got(size_t(count) + 1, 0xEE);
    ASSERT_EQ(QELbase::readBlock(in, at, got.data(), uint64_t(count), 1), int32_t(count))
        << at << "+" << count;
    EXPECT_EQ(0, std::memcmp(got.data(), bytes.data() + at, size_t(count))) << at << "+" << count;
    EXPECT_EQ(got[size_t(count)], 0xEE);
    EXPECT_EQ(int64_t(in.tellg()), at + count);
  }

  // Fixed cases on both sides of every block edge, then random ones.
  void expectEveryRead(std::istream& in, int randomReads) {
    const int64_t size = int64_t(bytes.size());
    const struct {
      int64_t at;
      int64_t count;
    } cases[] = {
        {0, 4},
        {100, 9},
        {4, 4},                         // back inside the held block
        {kBlock - 3, 8},                // across a block's end
        {kBlock * 3 + 5, 1},            // far ahead: a small block
        {kBlock * 3 + 6, kFirst + 40},  // on past it
        {10, 1},
        {0, kBlock},
        {1, kBlock * 2 + 17},  // straight to the destination
        {size - 5, 5},
        {size - kBlock - 1, kBlock + 1},
        {size, 0},
    };
    for (const auto& c : cases) expectRead(in, c.at, c.count);
    uint32_t seed = 12345;
    for (int i = 0; i < randomReads; ++i) {
      seed = seed * 1103515245u + 12345u;
      const int64_t at = int64_t(seed >> 8) % size;
      const int64_t count = std::min<int64_t>(size - at, int64_t(seed % 97) * (i % 10 == 0 ? 300 : 1));
      expectRead(in, at, count);
    }
  }

  qeltest::TempDir dir;
  std::vector<uint8_t> bytes;
  QELbase::InFile file;
  InjectedReads injected;
  std::istream injectedIn{&injected};
};

TEST_F(FileReadBufferTest, ReadsAtAnyOffsetMatchTheFile) { expectEveryRead(file, 2000); }

TEST_F(FileReadBufferTest, ReadsThatComeShortStillGiveTheFile) {
  for (const int64_t shortTo : {5, 700}) {
    injected.shortTo = shortTo;
    expectEveryRead(injectedIn, 100);
  }
}

TEST_F(FileReadBufferTest, ReadsPastTheEndFailAndTheStreamRecovers) {
  const int64_t size = int64_t(bytes.size());
  uint8_t got[16];
  EXPECT_EQ(QELbase::readBlock(file, size - 2, got, 4, 1), kStreamBeyondLimit);
  file.clear();
  EXPECT_EQ(QELbase::readBlock(file, size + 100, got, 1, 1), kStreamBeyondLimit);
  file.clear();
  std::vector<uint8_t> large(size_t(kBlock * 2));
  EXPECT_EQ(QELbase::readBlock(file, size - kBlock, large.data(), large.size(), 1), kStreamBeyondLimit);
  file.clear();
  EXPECT_EQ(QELbase::streamSize(file), size);
  file.clear();
  // A seek past the end is only a position, as in a standard file stream.
  file.seekg(size + 100);
  EXPECT_EQ(int64_t(file.tellg()), size + 100);
  EXPECT_EQ(file.get(), std::istream::traits_type::eof());
  file.clear();
  file.seekg(-1, std::ios::cur);
  EXPECT_TRUE(file.good());
  EXPECT_EQ(int64_t(file.tellg()), size + 99);
  file.seekg(-(size + 100), std::ios::cur);
  EXPECT_TRUE(file.fail());
  file.clear();
  expectRead(file, size - 2, 2);
  expectRead(file, 0, 16);
}

// A failed read gives the reader's failure and keeps nothing: the next read
// of the same bytes reads them again.
TEST_F(FileReadBufferTest, AFailedReadFailsOnlyItsOwnRead) {
  const int64_t size = int64_t(bytes.size());
  uint8_t got[16];
  std::vector<uint8_t> large(size_t(kBlock * 2));
  const struct {
    int64_t at;
    uint8_t* into;
    int64_t count;
  } reads[] = {{0, got, 4}, {kBlock * 2, got, 16}, {kBlock - 4, got, 8}, {3, large.data(), kBlock * 2}};
  for (const auto& r : reads) {
    injected.failAt = int64_t(injected.calls.size());
    EXPECT_EQ(QELbase::readBlock(injectedIn, r.at, r.into, uint64_t(r.count), 1), kStreamBeyondLimit) << r.at;
    injectedIn.clear();
    expectRead(injectedIn, r.at, r.count);
  }
  injected.failAt = int64_t(injected.calls.size());
  EXPECT_EQ(injectedIn.get(), std::istream::traits_type::eof());
  injectedIn.clear();
  expectRead(injectedIn, size - 3, 3);
}

// What the reads cost: one call per block, a full one first (ending on a
// page boundary), a small one after a jump, doubling while the reader goes on.
TEST_F(FileReadBufferTest, AJumpReadsASmallBlockThatGrowsWhileTheReaderGoesOn) {
  using Call = InjectedReads::Call;
  auto expectCalls = [&](std::vector<std::pair<int64_t, int64_t>> want) {
    ASSERT_EQ(injected.calls.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      const Call c = injected.calls[i];
      EXPECT_EQ(std::make_pair(c.at, c.count), want[i]) << i;
    }
    injected.calls.clear();
  };
  expectRead(injectedIn, 8, 4);
  expectRead(injectedIn, 100, 30);
  expectCalls({{8, QELbase::FileReadBuffer::kPageSize - 8}});
  const int64_t far = kBlock * 3;
  expectRead(injectedIn, far, 21);
  expectCalls({{far, kFirst}});
  for (int64_t at = far + 21; at + 21 <= far + 7 * kFirst; at += 21) expectRead(injectedIn, at, 21);
  expectCalls({{far + kFirst, 2 * kFirst}, {far + 3 * kFirst, 4 * kFirst}});
  // A read larger than the small block takes what it asks for at once.
  expectRead(injectedIn, 40, 3000);
  expectCalls({{40, 3000}});
  expectRead(injectedIn, 5000, kBlock + 1);
  expectCalls({{5000, kBlock + 1}});
}

// The first read ends on the first page boundary, or the next one when the
// first lies nearer than a small block, unless the reader asks for more.
TEST_F(FileReadBufferTest, TheFirstBlockEndsOnAPageBoundary) {
  constexpr int64_t kPage = QELbase::FileReadBuffer::kPageSize;
  const struct {
    int64_t at;
    int64_t count;
    int64_t read;
  } cases[] = {
      {0, 4, kPage},
      {8, 256, kPage - 8},
      {kPage - kFirst, 1, kFirst},
      {kPage - kFirst + 1, 1, kPage + kFirst - 1},
      {kPage - 1, 1, kPage + 1},
      {kPage * 3 + 100, 20, kPage - 100},
      {8, kPage, kPage},
      {8, kBlock - 4, kBlock - 4},
  };
  for (const auto& c : cases) {
    InjectedReads fresh;
    ASSERT_TRUE(fresh.open(path().c_str()));
    std::istream in(&fresh);
    expectRead(in, c.at, c.count);
    ASSERT_EQ(fresh.calls.size(), 1u) << c.at;
    EXPECT_EQ(fresh.calls[0].at, c.at);
    EXPECT_EQ(fresh.calls[0].count, c.read) << c.at;
  }
}

// The block is taken when a file opens and given back when it closes, always
// through the hooks in force; a block that cannot be had fails the open and
// leaves nothing open.
TEST(FileReadBuffer, TheBlockComesAndGoesThroughTheHooks) {
  qeltest::TempDir dir;
  qeltest::writeFileBytes(dir / "f.bin", {1, 2, 3, 4, 5});
  const std::u16string path = (dir / "f.bin").u16string();
  uint8_t got[4];
  {
    qeltest::AllocationHooks hooks;
    for (int round = 0; round < 2; ++round) {
      QELbase::InFile file;
      ASSERT_TRUE(file.open(path.c_str()));
      EXPECT_EQ(QELbase::readBlock(file, 1, got, 4, 1), 4);
      EXPECT_EQ(got[3], 5);
      EXPECT_EQ(hooks.live(), 1);
      EXPECT_GE(hooks.largest(), uint64_t(kBlock));
    }
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.allocations(), 2);
    hooks.failAll();
    QELbase::InFile refused;
    EXPECT_FALSE(refused.open(path.c_str()));
    EXPECT_FALSE(refused.isOpen());
    EXPECT_TRUE(refused.fail());
    refused.clear();
    EXPECT_LT(QELbase::readBlock(refused, 0, got, 1, 1), 0);
    EXPECT_EQ(hooks.live(), 0);
  }
  // Back on the built-in hooks, the same stream opens and reads.
  QELbase::InFile again;
  ASSERT_TRUE(again.open(path.c_str()));
  EXPECT_EQ(QELbase::readBlock(again, 0, got, 2, 1), 2);
  EXPECT_EQ(got[1], 2);
}

// Files open side by side each read their own bytes, and a block used before
// shows nothing of an earlier file: a shorter file still ends where it ends.
TEST(FileReadBuffer, ABlockUsedBeforeHoldsOnlyTheNewFile) {
  qeltest::TempDir dir;
  std::vector<uint8_t> longBytes(size_t(kBlock) * 2, 0xAB);
  qeltest::writeFileBytes(dir / "long.bin", longBytes);
  qeltest::writeFileBytes(dir / "short.bin", {1, 2, 3});
  const std::u16string longPath = (dir / "long.bin").u16string();
  const std::u16string shortPath = (dir / "short.bin").u16string();
  uint8_t got[8] = {};
  for (int round = 0; round < 3; ++round) {
    {
      QELbase::InFile first;
      QELbase::InFile second;
      ASSERT_TRUE(first.open(longPath.c_str()));
      ASSERT_TRUE(second.open(shortPath.c_str()));
      ASSERT_EQ(QELbase::readBlock(first, 0, got, 8, 1), 8);
      EXPECT_EQ(got[7], 0xAB);
      ASSERT_EQ(QELbase::readBlock(second, 0, got, 3, 1), 3);
      EXPECT_EQ(got[2], 3);
    }
    QELbase::InFile reused;
    ASSERT_TRUE(reused.open(shortPath.c_str()));
    EXPECT_EQ(QELbase::readBlock(reused, 1, got, 2, 1), 2);
    EXPECT_EQ(got[0], 2);
    reused.clear();
    EXPECT_EQ(QELbase::readBlock(reused, 2, got, 4, 1), kStreamBeyondLimit);
    reused.clear();
    EXPECT_EQ(QELbase::readBlock(reused, 3, got, 1, 1), kStreamBeyondLimit);
  }
}

// A locale that no stream starts with.
class OtherPunct final : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
};

// Everything of a stream that a reader can see, against a stream made new.
void expectAsNew(const QELbase::InFile& file) {
  const QELbase::InFile fresh;
  EXPECT_EQ(file.rdstate(), fresh.rdstate());
  EXPECT_EQ(file.flags(), fresh.flags());
  EXPECT_EQ(file.precision(), fresh.precision());
  EXPECT_EQ(file.width(), fresh.width());
  EXPECT_EQ(file.fill(), fresh.fill());
  EXPECT_EQ(file.exceptions(), fresh.exceptions());
  EXPECT_EQ(file.tie(), fresh.tie());
  EXPECT_EQ(file.getloc(), fresh.getloc());
  EXPECT_EQ(file.rdbuf()->getloc(), fresh.rdbuf()->getloc());
  EXPECT_NE(dynamic_cast<QELbase::FileReadBuffer*>(file.rdbuf()), nullptr);
  EXPECT_EQ(file.gcount(), 0);
  EXPECT_FALSE(file.isOpen());
}

// Under the built-in hooks a file given back is kept for the next make;
// whatever its last user left on it, the next user sees a new stream that
// reads its own file.
TEST(InFile, AKeptFileShowsNothingOfItsLastUse) {
  qeltest::TempDir dir;
  qeltest::writeFileBytes(dir / "f.bin", {1, 2, 3, 4, 5});
  const std::u16string path = (dir / "f.bin").u16string();
  std::ostringstream tied;
  std::stringbuf other("other");
  const std::locale otherLocale(std::locale::classic(), new OtherPunct);
  const struct {
    const char* mark;
    std::function<void(QELbase::InFile&)> leave;
  } cases[] = {
      {"state", [](QELbase::InFile& f) { f.setstate(std::ios::eofbit | std::ios::failbit); }},
      {"flags", [](QELbase::InFile& f) { f.flags(std::ios::hex | std::ios::showbase | std::ios::unitbuf); }},
      {"precision and width",
       [](QELbase::InFile& f) {
         f.precision(15);
         f.width(12);
       }},
      {"fill", [](QELbase::InFile& f) { f.fill('*'); }},
      {"exception mask", [](QELbase::InFile& f) { f.exceptions(std::ios::badbit | std::ios::failbit); }},
      {"tie", [&](QELbase::InFile& f) { f.tie(&tied); }},
      {"buffer", [&](QELbase::InFile& f) { f.rdbuf(&other); }},
      {"locale", [&](QELbase::InFile& f) { f.imbue(otherLocale); }},
      {"buffer locale", [&](QELbase::InFile& f) { f.rdbuf()->pubimbue(otherLocale); }},
      {"read count",
       [](QELbase::InFile& f) {
         char got[3];
         f.read(got, 3);
         EXPECT_EQ(f.gcount(), 3);
       }},
      {"still open", [](QELbase::InFile&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mark);
    QELbase::InFile* used = QELbase::InFile::make();
    ASSERT_TRUE(used->open(path.c_str()));
    c.leave(*used);
    QELbase::InFile::recycle(used);
    QELbase::InFile* next = QELbase::InFile::make();
    EXPECT_EQ(next, used);
    expectAsNew(*next);
    ASSERT_TRUE(next->open(path.c_str()));
    uint8_t got[2] = {};
    EXPECT_EQ(QELbase::readBlock(*next, 3, got, 2, 1), 2);
    EXPECT_EQ(got[1], 5);
    QELbase::InFile::recycle(next);
  }
}

// A kept file takes the global locale of the time it is made again, as a
// new stream does.
TEST(InFile, AKeptFileTakesTheGlobalLocaleOfItsNextMake) {
  QELbase::InFile::recycle(QELbase::InFile::make());
  const std::locale before = std::locale::global(std::locale(std::locale::classic(), new OtherPunct));
  QELbase::InFile* file = QELbase::InFile::make();
  expectAsNew(*file);
  EXPECT_EQ(file->getloc(), std::locale());
  QELbase::InFile::recycle(file);
  std::locale::global(before);
  file = QELbase::InFile::make();
  EXPECT_EQ(file->getloc(), before);
  EXPECT_EQ(file->rdbuf()->getloc(), before);
  QELbase::InFile::recycle(file);
}

// A host's hooks see every file made and given back: none is kept for them.
TEST(InFile, UnderAHostsHooksEveryFileComesAndGoesThroughThem) {
  qeltest::TempDir dir;
  qeltest::writeFileBytes(dir / "f.bin", {1, 2, 3});
  const std::u16string path = (dir / "f.bin").u16string();
  qeltest::AllocationHooks hooks;
  for (int round = 0; round < 3; ++round) {
    QELbase::InFile* file = QELbase::InFile::make();
    ASSERT_TRUE(file->open(path.c_str()));
    EXPECT_EQ(hooks.live(), 2);
    QELbase::InFile::recycle(file);
    EXPECT_EQ(hooks.live(), 0);
  }
  EXPECT_EQ(hooks.allocations(), 6);
  hooks.failAll();
  EXPECT_THROW(QELbase::InFile::make(), std::bad_alloc);
  EXPECT_EQ(hooks.live(), 0);
}

TEST(FileReadBuffer, OpeningAndClosingFollowAStandardFileStream) {
  qeltest::TempDir dir;
  qeltest::writeFileBytes(dir / "f.bin", {1, 2, 3});
  const std::u16string present = (dir / "f.bin").u16string();
  const std::u16string missing = (dir / "missing").u16string();
  QELbase::InFile file;
  EXPECT_FALSE(file.open(missing.c_str()));
  EXPECT_FALSE(file.isOpen());
  EXPECT_TRUE(file.fail());
  uint8_t got[4];
  file.clear();
  EXPECT_LT(QELbase::readBlock(file, 0, got, 1, 1), 0);
  file.clear();
  EXPECT_LT(QELbase::streamSize(file), 0);
  EXPECT_FALSE(file.open(nullptr));
  ASSERT_TRUE(file.open(present.c_str()));
  EXPECT_TRUE(file.good());
  EXPECT_FALSE(file.open(present.c_str()));
  file.clear();
  EXPECT_EQ(QELbase::readBlock(file, 0, got, 3, 1), 3);
  file.close();
  EXPECT_TRUE(file.good());
  EXPECT_FALSE(file.isOpen());
  EXPECT_LT(QELbase::readBlock(file, 0, got, 1, 1), 0);
  file.clear();
  file.close();
  EXPECT_TRUE(file.fail());
  ASSERT_TRUE(file.open(present.c_str()));
  EXPECT_EQ(QELbase::readBlock(file, 1, got, 2, 1), 2);
  EXPECT_EQ(got[0], 2);
}

}  // namespace
