// Hostile image files: each row a file built byte by byte with the code it
// must give, then every truncation of a good file.
#include <gtest/gtest.h>

#include "render/BitmapAccessor.h"
#include "render/DDSAccessor.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using rendertest::Bytes;
using rendertest::deliver;

class HostileImageTest : public rendertest::ImageLibrary {};

// A negative code is expected from both deliver() and size(); 0 means that the header must be
// accepted.
struct BmpCase {
  const char* name;
  rendertest::BmpFields fields;
  int32_t code;
};

TEST_F(HostileImageTest, BmpHeadersOutsideTheAcceptedForm) {
  // Each row departs from a plain 2 × 2 image in one field, so a wrong result points to the check
  // of that field. The last two rows guard against refusing too much.
  const BmpCase cases[] = {
      {"info header 39", {.width = 2, .height = 2, .infoSize = 39}, kStreamInvalid},
      {"two planes", {.width = 2, .height = 2, .planes = 2}, kStreamInvalid},
      {"32 bits", {.width = 2, .height = 2, .bits = 32}, kStreamInvalid},
      {"compressed", {.width = 2, .height = 2, .compression = 1}, kStreamInvalid},
      {"width 0", {.width = 0, .height = 2}, kStreamInvalid},
      {"negative width", {.width = -3, .height = 2}, kStreamInvalid},
      {"height 0", {.width = 2, .height = 0}, kStreamInvalid},
      {"124-byte header", {.width = 2, .height = 2, .infoSize = 124}, 0},
      {"top-down", {.width = 2, .height = -2}, 0},
  };
  for (const BmpCase& c : cases) {
    // The pixel pattern needs counts that are not negative: height -2 still supplies 2 rows, while
    // width -3 supplies no columns and only the header matters.
    const int32_t rows = c.fields.height < 0 ? -c.fields.height : c.fields.height;
    const int32_t cols = c.fields.width > 0 ? c.fields.width : 0;
    auto s = qeltest::streamOf(rendertest::makeBmp(c.fields, rendertest::pattern(cols, rows)));
    BitmapAccessor image(&s, 0);
    const auto d = deliver(image, QELapi::kPixelRgb, 1);
    if (c.code < 0) {
      EXPECT_EQ(d.result, c.code) << c.name;
      EXPECT_EQ(image.size(), c.code) << c.name;
    } else {
      EXPECT_EQ(d.result, cols * rows * 3) << c.name;
    }
  }
}

TEST_F(HostileImageTest, BmpFieldsThatReachPastTheStream) {
  Bytes huge = rendertest::makeBmp({.width = 2, .height = 2}, rendertest::pattern(2, 2));
  // At three bytes per pixel a row of this width no longer fits in 32 bits, so a size computed in
  // int32_t would overflow before it could be compared with the stream.
  rendertest::set32(huge, 18, 0x7FFFFFFF);  // width: rows far past the end
  Bytes offset = rendertest::makeBmp({.width = 2, .height = 2}, rendertest::pattern(2, 2));
  rendertest::set32(offset, 10, 0xFFFFFF00);  // pixel offset past the end
  Bytes tall = rendertest::makeBmp({.width = 2, .height = 2}, rendertest::pattern(2, 2));
  // Negating -2147483648 overflows int32_t, so this height must be refused before its sign is
  // removed.
  rendertest::set32(tall, 22, 0x80000000);  // the one height without a magnitude
  for (const Bytes& bytes : {huge, offset, tall}) {
    auto s = qeltest::streamOf(bytes);
    BitmapAccessor image(&s, 0);
    EXPECT_LT(deliver(image, QELapi::kPixelRgb, 1).result, 0);
    EXPECT_LT(image.size(), 0);
  }
}

TEST_F(HostileImageTest, EveryTruncatedBmpFails) {
  // A row is 9 bytes padded to 12, so the longest truncations lose nothing but padding of the last
  // row, and they must fail as well.
  const Bytes good = rendertest::makeBmp({.width = 3, .height = 3}, rendertest::pattern(3, 3));
  for (size_t n = 0; n < good.size(); ++n) {
    auto s = qeltest::streamOf(Bytes(good.begin(), good.begin() + n));
    BitmapAccessor image(&s, 0);
    EXPECT_LT(deliver(image, QELapi::kPixelRgb, 1).result, 0) << n;
    // Scaling down to 1 × 1 needs fewer pixels, yet it must not succeed on a cut file.
    EXPECT_LT(deliver(image, QELapi::kPixelRgb, 2, 1, 1).result, 0) << n;
  }
}

struct DdsCase {
  const char* name;
  Bytes bytes;
};

TEST_F(HostileImageTest, DdsHeadersThatDoNotFit) {
  // The last argument is the number of bytes after the header. A linear size of 9 exceeds 8, four
  // rows of pitch 8 need 32, and a 20-byte extension plus 8 needs 28. For the huge pitch,
  // 0xFFFFFFFF × 0xFFFF must not wrap in 32 bits to a size that seems to fit.
  const DdsCase cases[] = {
      // Below 124 the header words would have been copied past the buffer.
      {"header size 12", rendertest::makeDds(12, 0x81007, 4, 4, 8, 0, 8)},
      {"header size 200", rendertest::makeDds(200, 0x81007, 4, 4, 8, 0, 8)},
      {"linear size past the end", rendertest::makeDds(124, 0x81007, 4, 4, 9, 0, 8)},
      {"pitch rows past the end", rendertest::makeDds(124, 0x100f, 4, 4, 8, 0, 8)},
      {"extension past the end", rendertest::makeDds(124, 0x81007, 4, 4, 8, 0x30315844, 8)},
      {"huge pitch", rendertest::makeDds(124, 0x100f, 0xFFFF, 4, 0xFFFFFFFF, 0, 8)},
      {"negative height", rendertest::makeDds(124, 0x81007, 0x80000000, 4, 8, 0, 8)},
  };
  for (const DdsCase& c : cases) {
    auto s = qeltest::streamOf(c.bytes);
    DDSAccessor image(&s, 0);
    EXPECT_EQ(deliver(image, 0, 1).result, kStreamInvalid) << c.name;
    EXPECT_EQ(image.size(), -1) << c.name;
    // Read as a stored entry, the refusal is a reader's code.
    auto stored = qeltest::streamOf(c.bytes);
    DDSAccessor entry;
    EXPECT_EQ(entry.fromStream(stored, 0, 15), kStreamInvalid) << c.name;
  }
}

TEST_F(HostileImageTest, EveryTruncatedDdsFails) {
  // Three rows of pitch 6 need exactly the 18 bytes supplied, so the file has none to spare and
  // each shorter length must fail.
  const Bytes good = rendertest::makeDds(124, 0x100f, 3, 2, 6, 0, 18);
  for (size_t n = 0; n < good.size(); ++n) {
    auto s = qeltest::streamOf(Bytes(good.begin(), good.begin() + n));
    DDSAccessor image(&s, 0);
    EXPECT_EQ(deliver(image, 0, 1).result, kStreamInvalid) << n;
  }
  // The uncut file must still be delivered; without this check, a reader that refuses everything
  // would pass the loop.
  auto s = qeltest::streamOf(good);
  DDSAccessor image(&s, 0);
  EXPECT_EQ(deliver(image, 0, 1).pixels, good);
}

}  // namespace
