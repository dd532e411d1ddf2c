/*
 * Checks reads and writes at absolute stream offsets, and the bounded ranges built on top of them.
 * Calls return the number of bytes handled or a kStream code, so the tests compare that result
 * together with the data and, for reads, the iostate left behind. A string buffer that throws on
 * demand drives the failure paths. The later Span tests show that a range over a stream, over
 * memory or over a window gives the same positions, values and refusals.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "base/BinaryIO.h"
#include "base/StreamWindow.h"

namespace {

using QELbase::readBlock;
using QELbase::readField;
using QELbase::writeBlock;
using QELbase::writeField;

std::stringstream streamOf(const std::string& bytes) {
  return std::stringstream(bytes, std::ios::in | std::ios::out | std::ios::binary);
}

TEST(BinaryIO, ReadsLittleEndianAtAbsoluteOffset) {
  // Eight filler bytes, then 01 02 00 00, which is 1 + 2 * 256 = 513. The explicit length 12 keeps
  // the zero bytes, which would otherwise end the literal.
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
  // The stream holds 12 bytes, so offset 8 with count 4 ends exactly at the end and is allowed. A
  // zero count succeeds even at offset 12. A count of 2^40 also runs past the end, yet it is
  // reported as invalid, as a negative offset is.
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
  // The bytes are all there; the failure set beforehand is what decides the result.
  s.setstate(std::ios::failbit);
  int32_t v;
  EXPECT_EQ(readField(s, 0, v), kStreamReadFailed);
}

// A string buffer that can be made to throw from its seek or its read.
class ThrowingBuf final : public std::stringbuf {
 public:
  enum class Throws { kNever, kOnSeek, kOnRead };
  ThrowingBuf(const std::string& bytes, Throws throws)
      : std::stringbuf(bytes, std::ios::in | std::ios::binary), m_throws(throws) {}

 protected:
  // Both seek functions are overridden, because a stream seeks to an absolute position through
  // seekpos and relative to a start, current or end point through seekoff.
  pos_type seekoff(off_type offset, std::ios::seekdir from, std::ios::openmode which) override {
    if (m_throws == Throws::kOnSeek) throw std::runtime_error("seek");
    return std::stringbuf::seekoff(offset, from, which);
  }
  pos_type seekpos(pos_type position, std::ios::openmode which) override {
    if (m_throws == Throws::kOnSeek) throw std::runtime_error("seek");
    return std::stringbuf::seekpos(position, which);
  }
  // istream::read fetches its bytes through this function, so a throw here happens after the seek
  // has already succeeded.
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    if (m_throws == Throws::kOnRead) throw std::runtime_error("read");
    return std::stringbuf::xsgetn(s, n);
  }

 private:
  Throws m_throws;
};

// Whatever the stream's state, its tie and its buffer, a read gives the
// code and leaves the state that its seek and read as a stream would: the
// bytes, the end (eof and fail), a refused seek (fail), a buffer that
// throws (bad), a stream that failed before (untouched).
TEST(BinaryIO, ReadsGiveTheCodeAndStateOfAStreamsSeekAndRead) {
  using Throws = ThrowingBuf::Throws;
  // Each row gives the state set before the read and the state expected after it. Reading 3 bytes
  // at offset 6 of 8 finds two and sets eof and fail, while a seek to 9 is refused and sets fail
  // alone. An eof flag from earlier does not block a read, since the seek clears it. A seek that
  // throws and a read that throws both leave bad, but return different codes.
  const struct {
    const char* what;
    Throws throws;
    std::ios::iostate before;
    bool tied;
    int64_t offset;
    uint64_t count;
    int32_t code;
    std::ios::iostate after;
  } cases[] = {
      {"all of it", Throws::kNever, std::ios::goodbit, false, 0, 8, 8, std::ios::goodbit},
      {"the last bytes", Throws::kNever, std::ios::goodbit, false, 6, 2, 2, std::ios::goodbit},
      {"nothing at the end", Throws::kNever, std::ios::goodbit, false, 8, 0, 0, std::ios::goodbit},
      {"past the end", Throws::kNever, std::ios::goodbit, false, 6, 3, kStreamBeyondLimit,
       std::ios::eofbit | std::ios::failbit},
      {"a seek past the end", Throws::kNever, std::ios::goodbit, false, 9, 1, kStreamBeyondLimit, std::ios::failbit},
      {"after an end", Throws::kNever, std::ios::eofbit, false, 2, 4, 4, std::ios::goodbit},
      {"tied", Throws::kNever, std::ios::goodbit, true, 2, 4, 4, std::ios::goodbit},
      {"tied, past the end", Throws::kNever, std::ios::goodbit, true, 6, 3, kStreamBeyondLimit,
       std::ios::eofbit | std::ios::failbit},
      {"a seek that throws", Throws::kOnSeek, std::ios::goodbit, false, 0, 4, kStreamBeyondLimit, std::ios::badbit},
      {"a read that throws", Throws::kOnRead, std::ios::goodbit, false, 0, 4, kStreamReadFailed, std::ios::badbit},
      {"tied, a read that throws", Throws::kOnRead, std::ios::goodbit, true, 0, 4, kStreamReadFailed,
       std::ios::badbit},
      {"failed before", Throws::kNever, std::ios::failbit, false, 0, 4, kStreamReadFailed, std::ios::failbit},
  };
  const std::string bytes = "abcdefgh";
  for (const auto& c : cases) {
    ThrowingBuf buffer(bytes, c.throws);
    std::istream in(&buffer);
    std::ostringstream tie;
    // A tied output stream is flushed before input, so these rows cover a read that has that extra
    // step.
    if (c.tied) in.tie(&tie);
    in.setstate(c.before);
    char read[8] = {};
    EXPECT_EQ(readBlock(in, c.offset, read, c.count, 1), c.code) << c.what;
    EXPECT_EQ(in.rdstate(), c.after) << c.what;
    // Bytes are compared only for rows that expect a positive count; after a failure the buffer's
    // content is not checked.
    if (c.code > 0) {
      EXPECT_EQ(std::string(read, c.count), bytes.substr(size_t(c.offset), c.count)) << c.what;
    }
  }
}

// A stream that asks for exceptions gets them from a read as from its own
// seek and read.
TEST(BinaryIO, AReadThrowsWhereTheStreamAskedForIt) {
  ThrowingBuf throwing("abcdefgh", ThrowingBuf::Throws::kOnRead);
  std::istream bad(&throwing);
  // With badbit in the mask, the buffer's exception gets out of the read. Its type is left open
  // here, unlike the end-of-data case below, which must be std::ios::failure.
  bad.exceptions(std::ios::badbit);
  char read[8] = {};
  EXPECT_ANY_THROW(readBlock(bad, 0, read, 4, 1));
  ThrowingBuf plain("abcdefgh", ThrowingBuf::Throws::kNever);
  std::istream failing(&plain);
  failing.exceptions(std::ios::failbit);
  EXPECT_THROW(readBlock(failing, 6, read, 3, 1), std::ios::failure);
  // The flags survive the throw. Without this call the next read would find a failed stream and
  // return kStreamReadFailed.
  failing.clear();
  EXPECT_EQ(readBlock(failing, 0, read, 4, 1), 4);
}

TEST(BinaryIO, AStreamAtItsEndRefusesAWrite) {
  std::stringstream s(std::string("abcd"), std::ios::in | std::ios::out | std::ios::binary);
  // As a read that stopped at the end leaves a stream: the flag without a failure.
  s.setstate(std::ios::eofbit);
  // A read clears an eof flag left from earlier, but a write does not: it is refused and the
  // content stays as it was.
  EXPECT_EQ(writeBlock(s, 0, "wxyz", 4, 1), kStreamBeyondLimit);
  EXPECT_EQ(s.str(), "abcd");
}

TEST(BinaryIO, WritesAndReadsBack) {
  std::stringstream s(std::ios::in | std::ios::out | std::ios::binary);
  const double d = 2.5;
  const uint32_t code = 11;
  EXPECT_EQ(writeField(s, 0, code), 4);
  EXPECT_EQ(writeField(s, 4, d), 8);
  EXPECT_EQ(writeBlock(s, 12, "", 0, 1), 0);
  // The code 11 fills bytes 0 to 3. The double 2.5 has the bit pattern 0x4004000000000000, so its
  // low zero bytes come first and 04 40 last. The empty write at offset 12 adds nothing.
  EXPECT_EQ(s.str(), std::string("\x0B\x00\x00\x00\x00\x00\x00\x00\x00\x00\x04\x40", 12));
  double back = 0;
  EXPECT_EQ(readField(s, 4, back), 8);
  EXPECT_EQ(back, d);
}

TEST(BinaryIO, SizeAndBytesLeft) {
  auto s = streamOf(std::string(12, '\0'));
  EXPECT_EQ(QELbase::streamSize(s), 12);
  EXPECT_EQ(QELbase::bytesAfter(s, 4), 8);
  // An offset beyond the end gives 0, not the negative difference 12 - 40.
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

namespace {

using QELbase::Span;

TEST(Span, ReadsFieldsInOrderAndStopsAtItsEnd) {
  auto s = streamOf(std::string("\x01\x00\x00\x00\x02\x00\x00\x00\x03", 9));
  Span span;
  // The range covers 6 of the 9 stored bytes. The first word takes bytes 0 to 3; the second would
  // need 4 to 7, so it is refused although the stream itself has them. The refused read leaves the
  // position at 4.
  ASSERT_EQ(Span::ofStream(s, 0, 6, &span), 0);
  uint32_t a = 0, b = 0;
  EXPECT_EQ(span.read(a), 4);
  EXPECT_EQ(a, 1u);
  // Only two bytes of the second word lie inside the range.
  EXPECT_EQ(span.read(b), kStreamBeyondLimit);
  EXPECT_EQ(span.position(), 4);
  EXPECT_EQ(span.remaining(), 2);
}

TEST(Span, StreamAndMemoryRangesReadAlike) {
  const std::string bytes("\x10\x20\x30\x40\x50\x60\x70\x80", 8);
  auto s = streamOf(bytes);
  Span fromStream;
  ASSERT_EQ(Span::ofStream(s, 2, &fromStream), 0);
  // The last argument is the position reported for the first byte, which makes this range run from
  // 2 to 8 like the two over the stream.
  Span fromMemory = Span::ofMemory(bytes.data() + 2, 6, 2);
  QELbase::StreamWindow window(s, 2, 8, 3);
  Span fromWindow = window.span();
  for (Span* span : {&fromStream, &fromMemory, &fromWindow}) {
    EXPECT_EQ(span->position(), 2);
    EXPECT_EQ(span->end(), 8);
    uint16_t v = 0;
    // Bytes 2 and 3 are 0x30 and 0x40, low byte first. Peeking does not advance, so the child
    // taken next still starts at 2.
    EXPECT_EQ(span->peek(v), 2);
    EXPECT_EQ(v, 0x4030);
    Span child;
    // The child covers positions 2 to 6 and the parent moves past it to 6.
    ASSERT_EQ(span->sub(4, &child), 4);
    EXPECT_EQ(child.position(), 2);
    EXPECT_EQ(child.end(), 6);
    EXPECT_EQ(span->position(), 6);
    // The child holds 4 bytes, so skipping 5 is refused although the parent's range goes on to 8.
    EXPECT_EQ(child.skip(5), kStreamBeyondLimit);
    EXPECT_EQ(child.seek(4), 0);
    EXPECT_EQ(child.read(v), 2);
    EXPECT_EQ(v, 0x6050);
    // Position 1 exists in the stream but lies before the child's start at 2.
    EXPECT_EQ(child.seek(1), kStreamBeyondLimit);
  }
}

TEST(Span, NeedIsOverflowSafe) {
  const uint8_t bytes[16] = {};
  const Span span = Span::ofMemory(bytes, sizeof bytes);
  EXPECT_EQ(span.need(4, 4), 0);
  EXPECT_EQ(span.need(5, 4), kStreamBeyondLimit);
  EXPECT_EQ(span.need(UINT64_MAX, 24), kStreamBeyondLimit);
  // In 64 bits 2^62 * 8 wraps to 0, which would seem to fit in the 16 bytes, so the product cannot
  // simply be compared. A zero factor needs no bytes, however large the other one is.
  EXPECT_EQ(span.need(uint64_t(1) << 62, 8), kStreamBeyondLimit);
  EXPECT_EQ(span.need(UINT64_MAX, 0), 0);
}

TEST(Span, RefusesOffsetsOutsideTheStoredRange) {
  auto s = streamOf(std::string(4, '\0'));
  Span span;
  EXPECT_EQ(Span::ofStream(s, -1, &span), kStreamInvalid);
  EXPECT_EQ(Span::ofStream(s, QELbase::kMaxStreamOffset + 1, &span), kStreamInvalid);
  // A start beyond the 4 stored bytes is no error; it gives an empty range. Only a negative offset
  // or one above kMaxStreamOffset is refused.
  ASSERT_EQ(Span::ofStream(s, 10, &span), 0);
  EXPECT_TRUE(span.empty());
}

}  // namespace
