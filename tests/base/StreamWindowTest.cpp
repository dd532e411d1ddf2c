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
