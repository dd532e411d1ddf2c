#include "base/StreamWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using QELbase::Span;
using QELbase::StreamWindow;

// Bytes 0, 1, 2, ... read through a function that logs each call.
struct Source {
  std::string bytes;
  std::vector<std::pair<int64_t, uint64_t>> calls;
  int32_t failAt = -1;

  static int32_t read(void* context, int64_t at, void* destination, uint64_t count) {
    auto* self = static_cast<Source*>(context);
    self->calls.emplace_back(at, count);
    if (self->failAt >= 0 && int64_t(self->calls.size()) == self->failAt) return kStreamReadFailed;
    if (at < 0 || uint64_t(at) + count > self->bytes.size()) return kStreamBeyondLimit;
    std::memcpy(destination, self->bytes.data() + at, count);
    return int32_t(count);
  }
};

Source counting(size_t n) {
  Source source;
  for (size_t i = 0; i < n; ++i) source.bytes += char(i * 7);
  return source;
}

TEST(StreamWindow, ManyFieldsCostOneReadPerGrowingBlock) {
  Source source = counting(4096);
  StreamWindow window(&Source::read, &source, 0, 4096, 64);
  Span span = window.span();
  for (int i = 0; i < 1024; ++i) {
    uint32_t v = 0;
    ASSERT_EQ(span.read(v), 4);
    uint32_t expected = 0;
    std::memcpy(&expected, source.bytes.data() + 4 * i, 4);
    EXPECT_EQ(v, expected);
  }
  // 64, 128, ..., 2048 and the rest: 7 blocks for 1024 fields.
  ASSERT_EQ(source.calls.size(), 7u);
  EXPECT_EQ(source.calls[0], (std::pair<int64_t, uint64_t>{0, 64}));
  EXPECT_EQ(source.calls[1], (std::pair<int64_t, uint64_t>{64, 128}));
  EXPECT_EQ(source.calls.back().first + int64_t(source.calls.back().second), 4096);
}

TEST(StreamWindow, BlocksEndAtTheWindowAndLargeReadsGoStraightThrough) {
  Source source = counting(1000);
  StreamWindow window(&Source::read, &source, 100, 300, 64);
  Span span = window.span();
  EXPECT_EQ(span.position(), 100);
  EXPECT_EQ(span.end(), 300);
  ASSERT_EQ(span.seek(280), 0);
  uint8_t small[8];
  EXPECT_EQ(span.readBytes(small, 8), 8);
  EXPECT_EQ(source.calls.back(), (std::pair<int64_t, uint64_t>{280, 20}));
  ASSERT_EQ(span.seek(100), 0);
  std::vector<uint8_t> large(150);
  EXPECT_EQ(span.readBytes(large.data(), large.size()), 150);
  EXPECT_EQ(source.calls.back(), (std::pair<int64_t, uint64_t>{100, 150}));
  EXPECT_EQ(std::memcmp(large.data(), source.bytes.data() + 100, 150), 0);
  // Past the window's end nothing is read.
  const size_t calls = source.calls.size();
  EXPECT_EQ(span.readBytes(large.data(), 100), kStreamBeyondLimit);
  EXPECT_EQ(source.calls.size(), calls);
}

TEST(StreamWindow, APrefetchReadsWhatFollowsInOneBlock) {
  Source source = counting(4096);
  StreamWindow window(&Source::read, &source, 0, 4096, 16);
  Span span = window.span();
  uint32_t v = 0;
  ASSERT_EQ(span.read(v), 4);
  ASSERT_EQ(span.prefetch(3000), 0);
  EXPECT_EQ(source.calls.back(), (std::pair<int64_t, uint64_t>{4, 3000}));
  for (int i = 0; i < 750; ++i) ASSERT_EQ(span.read(v), 4);
  EXPECT_EQ(source.calls.size(), 2u);
  // Held already, or past the range's end: nothing more is read.
  ASSERT_EQ(span.seek(100), 0);
  EXPECT_EQ(span.prefetch(100), 0);
  Span none = Span::ofMemory(source.bytes.data(), 8);
  EXPECT_EQ(none.prefetch(8), 0);
  EXPECT_EQ(source.calls.size(), 2u);
}

// A span that read nothing itself asks the window before it reads: the
// bytes of the block another span read cost no second read.
TEST(StreamWindow, APrefetchOfBytesTheWindowHoldsReadsNothingForAnySpan) {
  Source source = counting(4096);
  StreamWindow window(&Source::read, &source, 0, 4096, 64);
  Span first = window.span();
  Span second = first;
  uint32_t v = 0;
  ASSERT_EQ(first.read(v), 4);
  ASSERT_EQ(source.calls.size(), 1u);
  EXPECT_EQ(second.prefetch(64), 0);
  EXPECT_EQ(source.calls.size(), 1u);
  uint8_t bytes[60];
  ASSERT_EQ(second.readBytes(bytes, sizeof bytes), 60);
  EXPECT_EQ(std::memcmp(bytes, source.bytes.data(), sizeof bytes), 0);
  EXPECT_EQ(source.calls.size(), 1u);
  // Past the block a prefetch reads as before.
  ASSERT_EQ(second.prefetch(8), 0);
  EXPECT_EQ(source.calls.back(), (std::pair<int64_t, uint64_t>{60, 128}));
}

// Bytes a caller read already become the window's first block, cut to the
// window and taken only before any read; the blocks after them grow from
// the first size as if nothing had been read.
TEST(StreamWindow, BytesReadAlreadyAreTheFirstBlockAndTheNextBlocksGrowAsBefore) {
  const struct {
    const char* what;
    int64_t at;
    uint64_t count;
    bool taken;
    int64_t heldEnd;
  } cases[] = {
      {"at the window's start", 100, 20, true, 120},
      {"inside the window", 150, 30, true, 180},
      {"cut at the window's end", 290, 40, true, 300},
      {"before the window", 60, 20, false, 0},
      {"at the window's end", 300, 8, false, 0},
      {"empty", 100, 0, false, 0},
  };
  for (const auto& c : cases) {
    Source source = counting(1000);
    StreamWindow window(&Source::read, &source, 100, 300, 64);
    EXPECT_EQ(window.hold(c.at, source.bytes.data() + c.at, c.count), c.taken) << c.what;
    Span span = window.span();
    if (!c.taken) {
      uint32_t v = 0;
      ASSERT_EQ(span.read(v), 4) << c.what;
      EXPECT_EQ(source.calls, (std::vector<std::pair<int64_t, uint64_t>>{{100, 64}})) << c.what;
      continue;
    }
    ASSERT_EQ(span.seek(c.at), 0) << c.what;
    std::vector<uint8_t> bytes(size_t(c.heldEnd - c.at));
    ASSERT_EQ(span.prefetch(bytes.size()), 0) << c.what;
    ASSERT_EQ(span.readBytes(bytes.data(), bytes.size()), int32_t(bytes.size())) << c.what;
    EXPECT_EQ(std::memcmp(bytes.data(), source.bytes.data() + c.at, bytes.size()), 0) << c.what;
    EXPECT_TRUE(source.calls.empty()) << c.what;
    // Taken once only: a second hold changes nothing.
    EXPECT_FALSE(window.hold(100, source.bytes.data() + 100, 8)) << c.what;
    if (c.heldEnd == 300) continue;
    uint8_t b = 0;
    ASSERT_EQ(span.read(b), 1) << c.what;
    EXPECT_EQ(b, uint8_t(source.bytes[size_t(c.heldEnd)])) << c.what;
    EXPECT_EQ(source.calls, (std::vector<std::pair<int64_t, uint64_t>>{{c.heldEnd, 64}})) << c.what;
  }
}

TEST(StreamWindow, AFailedBlockReadGivesItsCodeAndTheNextReadTriesAgain) {
  Source source = counting(256);
  source.failAt = 1;
  StreamWindow window(&Source::read, &source, 0, 256, 16);
  Span span = window.span();
  uint32_t v = 0;
  EXPECT_EQ(span.read(v), kStreamReadFailed);
  EXPECT_EQ(span.position(), 0);
  EXPECT_EQ(span.read(v), 4);
  EXPECT_EQ(source.calls.size(), 2u);
}

// Blocks cut from the window's own room and allocated ones, in turn, one of
// them after a failed read: every block a load handed out still holds its
// bytes when the window has read the rest.
TEST(StreamWindow, EveryBlockHandedOutKeepsItsBytesUntilTheWindowGoes) {
  Source source = counting(8192);
  source.failAt = 3;
  StreamWindow window(&Source::read, &source, 0, 8192, 16);
  const struct {
    int64_t at;
    uint64_t count;
    int32_t result;
  } loads[] = {{0, 8, 0},       {40, 8, 0},     {80, 8, kStreamReadFailed},
               {80, 8, 0},      {200, 600, 0},  {1000, 4, 0},
               {1500, 3500, 0}, {6000, 100, 0}, {7100, 900, 0},
               {8000, 150, 0}};
  std::vector<QELbase::HeldBytes> held;
  for (const auto& load : loads) {
    QELbase::HeldBytes h;
    ASSERT_EQ(window.load(load.at, load.count, &h), load.result) << load.at;
    if (load.result < 0) continue;
    EXPECT_EQ(h.base, load.at);
    EXPECT_GE(h.end - h.base, int64_t(load.count));
    held.push_back(h);
  }
  for (const QELbase::HeldBytes& h : held) {
    EXPECT_EQ(std::memcmp(h.data, source.bytes.data() + h.base, size_t(h.end - h.base)), 0) << h.base;
  }
}

}  // namespace
