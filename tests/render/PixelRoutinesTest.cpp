/*
 * Checks BMP encoding and RGB scaling against small pictures whose bytes can be worked out by
 * hand, and one encoded picture against ImageMagick's file. The encoder tests take their bytes
 * from one helper that copies the library's buffer and releases it, so they compare plain vectors.
 * Pixels go in as RGB from the top row down and come out as BGR from the bottom row up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "render/BitmapAccessor.h"
#include "render/PixelRoutines.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using rendertest::Bytes;

// A result of zero or below becomes an empty vector, so the size is never turned into a range that
// runs backwards.
Bytes encoded(const Bytes& rgb, int32_t w, int32_t h) {
  uint8_t* out = nullptr;
  const int32_t size = QELrender::encodeBmp(rgb.data(), w, h, &out);
  Bytes b(out, out + (size > 0 ? size : 0));
  QELbase::release(out);
  return b;
}

// Copies the bytes because a header field need not be aligned for a 32-bit read. The caller must
// make sure that at + 4 lies within b.
uint32_t field32(const Bytes& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

TEST(EncodeBmp, OnePixelIsTheHeaderAndOnePaddedRow) {
  const Bytes bmp = encoded({10, 20, 30}, 1, 1);
  // 54 header bytes and one row: three colour bytes padded to a multiple of four, so 54 + 4 = 58.
  ASSERT_EQ(bmp.size(), 58u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(field32(bmp, 2), 0u);
  EXPECT_EQ(field32(bmp, 10), 54u);
  EXPECT_EQ(field32(bmp, 14), 40u);
  EXPECT_EQ(field32(bmp, 34), 4u);
  EXPECT_EQ(field32(bmp, 38), 2952u);
  EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.end()), (Bytes{30, 20, 10, 0}));
}

TEST(EncodeBmp, BottomRowComesFirst) {
  const Bytes bmp = encoded({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 2, 2);
  // Two pixels take 6 bytes, padded to 8, so two rows give 54 + 16 = 70.
  ASSERT_EQ(bmp.size(), 70u);
  EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.end()), (Bytes{9, 8, 7, 12, 11, 10, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0}));
}

TEST(EncodeBmp, HeightBelowOneGivesTheHeaderAloneAndHugeSizesAreRefused) {
  EXPECT_EQ(encoded({}, 5, 0).size(), 54u);
  // A non-null start value shows that the refusal itself sets the pointer to null.
  uint8_t* out = reinterpret_cast<uint8_t*>(1);
  EXPECT_EQ(QELrender::encodeBmp(nullptr, 70000, 70000, &out), kStreamInvalid);
  EXPECT_EQ(out, nullptr);
}

// ImageMagick's BMP3 writer and ours must agree on every pixel-row byte.
TEST(EncodeBmp, RowsMatchImageMagick) {
  const auto source = rendertest::readPnm(rendertest::imageFixture("source.ppm"));
  const Bytes theirs = qeltest::readFileBytes(rendertest::imageFixture("source-v3.bmp"));
  const Bytes ours = encoded(source.pixels, source.width, source.height);
  ASSERT_EQ(ours.size(), theirs.size());
  // Their pixel rows start where their own header says, so differing header fields do not matter.
  EXPECT_EQ(Bytes(ours.begin() + 54, ours.end()), Bytes(theirs.begin() + field32(theirs, 10), theirs.end()));
}

TEST(WriteBmpHeader, WritesTheEncodersHeader) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  EXPECT_EQ(QELrender::writeBmpHeader(out, 0, 3, 2), 54);
  const Bytes bmp = encoded(Bytes(18, 0), 3, 2);
  EXPECT_EQ(out.str(), std::string(bmp.begin(), bmp.begin() + 54));
}

TEST(ScaleRgbIntoFrame, AveragesIntoTheCentreOfABlackFrame) {
  const Bytes source{10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33};
  Bytes frame(27, 0xEE);
  // The return value counts the scaled picture, 1 * 1 * 3 bytes, and not the 27 bytes of the
  // frame.
  EXPECT_EQ(QELrender::scaleRgbIntoFrame(frame.data(), 1, 1, source.data(), 2, 2, 3, 3), 3);
  for (size_t i = 0; i < frame.size(); ++i) {
    // Pixel 4 is the centre of the 3 by 3 frame, bytes 12 to 14. The others must have lost their
    // 0xEE.
    if (i / 3 == 4) continue;
    EXPECT_EQ(frame[i], 0) << i;
  }
  // The quarters 2.5, 2.75, 3 and 3.25 are summed first: 11.5 rounds down.
  EXPECT_EQ(frame[12], 11);
}

// Rounding each of many small contributions would lose them all.
TEST(ScaleRgbIntoFrame, ManyContributionsKeepTheirSum) {
  // Each source pixel adds only 40 / 10000 = 0.004 to the result.
  const Bytes grey(100 * 100 * 3, 40);
  Bytes one(3);
  EXPECT_EQ(QELrender::scaleRgbIntoFrame(one.data(), 1, 1, grey.data(), 100, 100, 1, 1), 3);
  EXPECT_EQ(one, (Bytes{40, 40, 40}));
}

TEST(ScaleRgbIntoFrame, EqualSizesCopy) {
  const Bytes source = rendertest::pattern(5, 3);
  Bytes frame(source.size());
  EXPECT_EQ(QELrender::scaleRgbIntoFrame(frame.data(), 5, 3, source.data(), 5, 3, 5, 3), 45);
  EXPECT_EQ(frame, source);
}

// A half goes up here, whereas scaleRgbIntoFrame turns 11.5 into 11.
TEST(ResampleRgbBox, EqualSizesCopyAndHalvingAveragesRoundingHalfUp) {
  const Bytes source = rendertest::pattern(4, 3);
  Bytes same(source.size());
  QELrender::resampleRgbBox(same.data(), 4, 3, source.data(), 4, 3);
  EXPECT_EQ(same, source);

  const Bytes square{10, 0, 255, 11, 0, 255, 10, 0, 255, 11, 1, 255};
  Bytes one(3);
  QELrender::resampleRgbBox(one.data(), 1, 1, square.data(), 2, 2);
  EXPECT_EQ(one, (Bytes{11, 0, 255}));  // 10.5 -> 11, 0.25 -> 0
}

}  // namespace
