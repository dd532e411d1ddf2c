/*
 * Exercises ColorTransform, which keeps pairs of a matrix and a mask in numbered slots and
 * recolours RGB bytes in place. The mask's weight for a pixel decides how far it moves from its
 * old colour towards the matrix result. The tests cover rounding, clamping, gaps between slots,
 * composition and the binary form. applied() works on a copy, so one input can serve several
 * transforms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/ColorTransform.h"
#include "tests/render/ColorTestSupport.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using QELbase::TransformMatrix;
using rendertest::Bytes;

using colortest::applied;
using colortest::redOnly;
using colortest::redRow;

TEST(ColorTransform, EmptyAndIdentityTransformsChangeNothing) {
  const Bytes pixels = rendertest::pattern(5, 5);
  ColorTransform none;
  EXPECT_EQ(applied(none, pixels), pixels);
  ColorTransform identity;
  identity.setPair(0, TransformMatrix(), redOnly());
  EXPECT_EQ(applied(identity, pixels), pixels);
  TLabel text;
  EXPECT_EQ(rendertest::textOf(*none.identityString(&text)), "");
}

TEST(ColorTransform, MatrixMapsAndClampsWholePixels) {
  ColorTransform doubled;
  doubled.setPair(0, redRow(2, 0), ColorMask());
  // Red 200 doubles to 400 and is held at 255. The seventh byte does not make a whole pixel and
  // stays as it is.
  EXPECT_EQ(applied(doubled, {100, 50, 20, 200, 50, 20, 7}), (Bytes{200, 50, 20, 255, 50, 20, 7}));
  ColorTransform shifted;
  shifted.setPair(0, redRow(1, 10.5), ColorMask());
  // 110.5 gives 110: a fraction of exactly one half is not raised.
  EXPECT_EQ(applied(shifted, {100, 0, 0}), (Bytes{110, 0, 0}));
}

TEST(ColorTransform, MaskWeightMixesAndOneHalfDoesNotRaise) {
  ColorMask fifty;
  fifty.addRGB({104, 0, 0}, {0, 255, 255}, {8, 0, 0});  // red 100: 1 - 4/8 = 0.5
  ColorTransform toDouble, toPlusOne;
  toDouble.setPair(0, redRow(2, 0), fifty);
  toPlusOne.setPair(0, redRow(1, 1), fifty);
  // Half of the way from 100 to 200 is 150; in the next case half of the way from 100 to 101 is
  // 100.5, which stays at 100.
  EXPECT_EQ(applied(toDouble, {100, 0, 0}), (Bytes{150, 0, 0}));
  EXPECT_EQ(applied(toPlusOne, {100, 0, 0}), (Bytes{100, 0, 0}));
}

TEST(ColorTransform, EveryMaskWeighsTheColoursBeforeTheTransform) {
  TransformMatrix toGreen;
  // Red is dropped from its own row and added to the green row, so (240, 0, 0) becomes (0, 240,
  // 0).
  toGreen.set(0, 0, 0);
  toGreen.set(1, 0, 1);
  TransformMatrix brighterGreen;
  brighterGreen.set(1, 3, 10);
  ColorTransform t;
  t.setPair(0, toGreen, redOnly());
  t.setPair(1, brighterGreen, redOnly());
  // Red becomes green; the second mask still sees red and adds 10 to green.
  EXPECT_EQ(applied(t, {240, 0, 0, 0, 0, 250}), (Bytes{0, 240 + 10, 0, 0, 0, 250}));
}

TEST(ColorTransform, NonFiniteResultsGiveZero) {
  ColorTransform t;
  // Converting NaN to a byte is undefined in C++, so it needs a result of its own. Only the red
  // channel becomes 0; green and blue keep their values.
  t.setPair(0, redRow(std::numeric_limits<double>::quiet_NaN(), 0), ColorMask());
  EXPECT_EQ(applied(t, {100, 5, 6}), (Bytes{0, 5, 6}));
  ColorTransform inf;
  inf.setPair(0, redRow(1, -std::numeric_limits<double>::infinity()), ColorMask());
  EXPECT_EQ(applied(inf, {100, 5, 6}), (Bytes{0, 5, 6}));
}

TEST(ColorTransform, SparseSlotsRoundTrip) {
  ColorTransform t;
  t.setPair(3, redRow(0.5, 3), redOnly());
  // The count is the highest used slot plus one, and the slots below it hold null.
  EXPECT_EQ(t.count(), 4);
  EXPECT_EQ(t.matrixAt(0), nullptr);
  const Bytes bytes = qeltest::written(t);
  ASSERT_EQ(bytes.size(), size_t(t.size()));
  // Only filled slots are written. Two 4-byte words come first, then the pair count at byte 8 and
  // the first slot index at byte 12, low byte first.
  EXPECT_EQ(bytes[8], 1);   // one pair
  EXPECT_EQ(bytes[12], 3);  // at slot 3
  auto s = qeltest::streamOf(bytes);
  ColorTransform back;
  EXPECT_EQ(back.fromStream(s, 0, 62), int32_t(bytes.size()));
  EXPECT_EQ(back.count(), 4);
  TLabel a, b;
  EXPECT_EQ(rendertest::textOf(*back.identityString(&a)), rendertest::textOf(*t.identityString(&b)));
  // The matrix is written row by row, so the scale 0.5 and the offset 3 are the first and fourth
  // numbers.
  EXPECT_EQ(rendertest::textOf(a).rfind("CTM==0.5_0_0_3_0_1_0_0_0_0_1_0_0_0_0_1_CM=((255,0,0)", 0), 0u)
      << rendertest::textOf(a);
}

TEST(ColorTransform, ComposeAppliesTheOtherMatrixLastAndKeepsTheOwnMask) {
  ColorMask own = redOnly(), theirs;
  theirs.addHSV({1, 1, 1}, {1, 1, 1}, {1, 1, 1});
  ColorTransform darker, brighter;
  darker.setPair(0, redRow(0.5, 0), own);
  brighter.setPair(0, redRow(1, 20), theirs);
  // A red of 100 must go to 50 and then 70; the other order would give 60.
  darker.compose(brighter);
  // (r × 0.5) + 20, not (r + 20) × 0.5.
  EXPECT_DOUBLE_EQ(darker.matrixAt(0)->get(0, 0), 0.5);
  EXPECT_DOUBLE_EQ(darker.matrixAt(0)->get(0, 3), 20);
  EXPECT_TRUE(darker.maskAt(0)->rgbEnabled());
  EXPECT_FALSE(darker.maskAt(0)->hsvEnabled());
}

TEST(ColorTransform, HostileForms) {
  auto header = [](uint32_t pairs) {
    Bytes b;
    rendertest::put32(b, 61);
    rendertest::put32(b, 31);
    rendertest::put32(b, pairs);
    return b;
  };
  Bytes farSlot = header(1);
  rendertest::put32(farSlot, 0x7FFFFFFF);
  // Room follows for an empty mask of 24 bytes and a matrix of 16 doubles, so the slot index is
  // the sole reason to refuse this form.
  farSlot.resize(farSlot.size() + 24 + 128, 0);
  const struct {
    const char* name;
    Bytes bytes;
    int32_t code;
  } cases[] = {
      {"pair count past the bytes", header(0xFFFFFFFF), kStreamBeyondLimit},
      {"slot index far out", farSlot, kStreamInvalid},
      {"cut header", {61, 0, 0, 0, 31}, kStreamBeyondLimit},
  };
  for (const auto& c : cases) {
    auto s = qeltest::streamOf(c.bytes);
    ColorTransform t;
    EXPECT_EQ(t.fromStream(s, 0, 62), c.code) << c.name;
    // A refused index of 0x7FFFFFFF must not have grown the slots before the error came back.
    EXPECT_LE(t.count(), 1) << c.name;
  }
}

}  // namespace
