#include "base/FileReadBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/BinaryIO.h"
#include "base/FileStream.h"
#include "tests/TestSupport.h"

namespace {

constexpr int64_t kBlock = QELbase::FileReadBuffer::kBlockSize;

class FileReadBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes.resize(5 * kBlock + 123);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 251);
    qeltest::writeFileBytes(dir / "f.bin", bytes);
    file.open(dir / "f.bin", std::ios::in | std::ios::binary);
    ASSERT_TRUE(file.is_open());
  }

  // Reads at the offset as every reader of stored bytes does, and checks the bytes.
  void expectRead(int64_t at, int64_t count) {
    std::vector<uint8_t> got(size_t(count) + 1, 0xEE);
    ASSERT_EQ(QELbase::readBlock(file, at, got.data(), uint64_t(count), 1), int32_t(count))
        << at << "+" << count;
    EXPECT_EQ(0, std::memcmp(got.data(), bytes.data() + at, size_t(count))) << at << "+" << count;
    EXPECT_EQ(got[size_t(count)], 0xEE);
    EXPECT_EQ(int64_t(file.tellg()), at + count);
  }

  qeltest::TempDir dir;
  std::vector<uint8_t> bytes;
  QELbase::InFile file;
};

TEST_F(FileReadBufferTest, ReadsAtAnyOffsetMatchTheFile) {
  const int64_t size = int64_t(bytes.size());
  const struct {
    int64_t at;
    int64_t count;
  } cases[] = {
      {0, 4},
      {100, 9},
      {4, 4},               // back inside the held block
      {kBlock - 3, 8},      // across a block's end
      {kBlock * 3 + 5, 1},  // far ahead, then back
      {10, 1},
      {0, kBlock},
      {1, kBlock * 2 + 17},  // straight to the destination
      {size - 5, 5},
      {size - kBlock - 1, kBlock + 1},
      {size, 0},
  };
  for (const auto& c : cases) expectRead(c.at, c.count);
  uint32_t seed = 12345;
  for (int i = 0; i < 2000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int64_t at = int64_t(seed >> 8) % size;
    const int64_t count = std::min<int64_t>(size - at, int64_t(seed % 97) * (i % 10 == 0 ? 300 : 1));
    expectRead(at, count);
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
  expectRead(size - 2, 2);
  expectRead(0, 16);
}

TEST(FileReadBuffer, AClosedOrMissingFileFailsItsReads) {
  qeltest::TempDir dir;
  QELbase::InFile file;
  file.open(dir / "missing", std::ios::in | std::ios::binary);
  EXPECT_FALSE(file.is_open());
  uint8_t got[4];
  file.clear();
  EXPECT_LT(QELbase::readBlock(file, 0, got, 4, 1), 0);
  file.clear();
  EXPECT_LT(QELbase::streamSize(file), 0);
}

}  // namespace
