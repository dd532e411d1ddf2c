#include <gtest/gtest.h>

#include <sstream>

#include "base/BinaryIO.h"

namespace {

using QELbase::readBlock;
using QELbase::readField;
using QELbase::writeBlock;
using QELbase::writeField;

std::stringstream streamOf(const std::string& bytes) {
  return std::stringstream(bytes, std::ios::in | std::ios::out | std::ios::binary);
}

TEST(BinaryIO, ReadsLittleEndianAtAbsoluteOffset) {
  auto s = streamOf(std::string("\xAA\xAA\xAA\xAA\xAA\xAA\xAA\xAA\x01\x02\x00\x00", 12));
  int32_t v = 0;
  EXPECT_EQ(readField(s, 8, v), 4);
  EXPECT_EQ(v, 513);
  // The stream's current position plays no part.
  s.seekg(3);
  EXPECT_EQ(readField(s, 8, v), 4);
  EXPECT_EQ(v, 513);
}

TEST(BinaryIO, ReadResultsAtTheEnd) {
  struct Case {
    int64_t offset;
    uint64_t count;
    int32_t expected;
  };
  const Case cases[] = {
      {0, 4, 4},
      {8, 4, 4},
      {12, 4, kStreamBeyondLimit},   // at the length
      {10, 4, kStreamBeyondLimit},   // runs past the end
      {100, 1, kStreamBeyondLimit},  // starts past the end
      {12, 0, 0},
      {-1, 4, kStreamInvalid},
      {0, uint64_t(1) << 40, kStreamInvalid},
  };
  for (const Case& c : cases) {
    auto s = streamOf(std::string(12, '\0'));
    char buffer[16] = {};
    EXPECT_EQ(readBlock(s, c.offset, buffer, c.count, 1), c.expected) << c.offset << "+" << c.count;
  }
}

TEST(BinaryIO, EarlierFailureIsReadFailed) {
  auto s = streamOf(std::string(12, '\0'));
  s.setstate(std::ios::failbit);
  int32_t v;
  EXPECT_EQ(readField(s, 0, v), kStreamReadFailed);
}

TEST(BinaryIO, WritesAndReadsBack) {
  std::stringstream s(std::ios::in | std::ios::out | std::ios::binary);
  const double d = 2.5;
  const uint32_t code = 11;
  EXPECT_EQ(writeField(s, 0, code), 4);
  EXPECT_EQ(writeField(s, 4, d), 8);
  EXPECT_EQ(writeBlock(s, 12, "", 0, 1), 0);
  EXPECT_EQ(s.str(), std::string("\x0B\x00\x00\x00\x00\x00\x00\x00\x00\x00\x04\x40", 12));
  double back = 0;
  EXPECT_EQ(readField(s, 4, back), 8);
  EXPECT_EQ(back, d);
}

TEST(BinaryIO, SizeAndBytesLeft) {
  auto s = streamOf(std::string(12, '\0'));
  EXPECT_EQ(QELbase::streamSize(s), 12);
  EXPECT_EQ(QELbase::bytesAfter(s, 4), 8);
  EXPECT_EQ(QELbase::bytesAfter(s, 40), 0);
  s.setstate(std::ios::failbit);
  EXPECT_EQ(QELbase::streamSize(s), kStreamReadFailed);
  EXPECT_EQ(QELbase::bytesAfter(s, 0), kStreamReadFailed);
}

TEST(BinaryIO, FailedWriteStream) {
  std::stringstream s(std::ios::in | std::ios::out | std::ios::binary);
  s.setstate(std::ios::badbit);
  const uint32_t v = 1;
  EXPECT_EQ(writeField(s, 0, v), kStreamWriteFailed);
}

}  // namespace
