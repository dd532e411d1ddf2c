/*
 * Pins ColorMask, which gives a colour a weight from 0 to 1 by its distance from listed entries.
 * Each entry has a centre, a tolerance within which the weight is full, and a width over which it
 * then falls to 0. The RGB set is asked first, and the HSV set can raise a low result. The same
 * entries feed the identity text and the binary form.
 */
#include <gtest/gtest.h>

#include "render/ColorMask.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using C = ColorMask::Color;
using rendertest::Bytes;

TEST(ColorMask, NewMaskWeighsEverythingOne) {
  ColorMask mask;
  EXPECT_EQ(mask.weight(0, 0, 0), 1.0);
  EXPECT_EQ(mask.weight(255, 12, 99), 1.0);
  // An empty mask is six 4-byte counts: centres, tolerances and falloffs for each of the two sets.
  EXPECT_EQ(mask.size(), 24);
  TLabel text;
  EXPECT_EQ(rendertest::textOf(*mask.identityString(&text)), "CM=()");
}

TEST(ColorMask, RgbEntryFallsOffLinearly) {
  ColorMask mask;
  // Red is full from 180 to 220 and reaches 0 at a distance of 20 + 40 = 60. For 170 the distance
  // is 30, so the weight is 1 - (30 - 20) / 40 = 0.75.
  mask.addRGB({200, 0, 0}, {20, 255, 255}, {40, 0, 0});
  const struct {
    C colour;
    double weight;
  } cases[] = {{{170, 10, 10}, 0.75},
               {{150, 0, 0}, 0.25},
               {{140, 0, 0}, 0.0},
               {{230, 0, 0}, 0.75},
               {{200, 9, 0}, 1.0}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(mask.weight(c.colour.r, c.colour.g, c.colour.b), c.weight) << int(c.colour.r);
  }
}

TEST(ColorMask, HsvSetRaisesAWeakRgbWeightAndWrapsTheHue) {
  ColorMask mask;
  mask.addRGB({0, 0, 255}, {0, 0, 0}, {0, 0, 0});
  mask.addHSV({250, 0, 0}, {10, 255, 255}, {0, 0, 0});
  EXPECT_EQ(mask.weight(0, 0, 255), 1.0);  // RGB hit: HSV not asked
  uint8_t h, s, v;
  QELrender::rgbToHsv(255, 12, 0, &h, &s, &v);
  ASSERT_EQ(h, 2);
  EXPECT_EQ(mask.weight(255, 12, 0), 1.0);  // hue 2 is 7 from 250 across the wrap
  // Green has hue 85, far outside the tolerance of 10, and a falloff of 0 cuts straight to 0.
  EXPECT_EQ(mask.weight(0, 255, 0), 0.0);
}

TEST(ColorMask, RgbToHsvTable) {
  // Hue spans 0 to 255 for a full turn and is cut, not rounded: yellow at 60 degrees is 42.5 and
  // gives 42. Grey has no hue and gets 0.
  const struct {
    C rgb, hsv;
  } cases[] = {{{255, 0, 0}, {0, 255, 255}},     {{0, 255, 0}, {85, 255, 255}},
               {{0, 0, 255}, {170, 255, 255}},   {{255, 255, 0}, {42, 255, 255}},
               {{0, 255, 255}, {127, 255, 255}}, {{128, 128, 128}, {0, 0, 128}}};
  for (const auto& c : cases) {
    C out;
    QELrender::rgbToHsv(c.rgb.r, c.rgb.g, c.rgb.b, &out.r, &out.g, &out.b);
    EXPECT_EQ(out, c.hsv) << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b);
  }
}

TEST(ColorMask, ColourFromAVectorRoundsAboveOneHalf) {
  C c;
  c.setFromVector(0.5, 254.6, 300);
  EXPECT_EQ(c, (C{0, 255, 255}));
  c.setFromVector(-3, 12.5, 12.51);
  EXPECT_EQ(c, (C{0, 12, 13}));
}

// An RGB and an HSV mask of the same numbers recolour differently.
TEST(ColorMask, IdentityTextTellsTheSetsApart) {
  ColorMask rgb, hsv;
  rgb.addRGB({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
  hsv.addHSV({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
  TLabel a, b;
  EXPECT_EQ(rendertest::textOf(*rgb.identityString(&a)), "CM=((1,2,3),(4,5,6),(7,8,9);)");
  EXPECT_NE(rendertest::textOf(*hsv.identityString(&b)), rendertest::textOf(a));
}

TEST(ColorMask, BinaryFormRoundTrips) {
  ColorMask mask;
  mask.addRGB({200, 0, 0}, {20, 255, 255}, {40, 0, 0});
  mask.addHSV({10, 20, 30}, {1, 1, 1}, {5, 5, 5});
  mask.addHSV({90, 20, 30}, {1, 1, 1}, {5, 5, 5});
  const Bytes bytes = qeltest::written(mask);
  // Three entries add three colours of three bytes each, 27, to the 24 bytes of counts.
  EXPECT_EQ(bytes.size(), 24u + 27u);
  auto s = qeltest::streamOf(bytes);
  ColorMask back;
  EXPECT_EQ(back.fromStream(s, 0, 61), int32_t(bytes.size()));
  EXPECT_EQ(qeltest::written(back), bytes);
  // Steps of 15 land exactly on 255, so both ends of the range are compared.
  for (int v = 0; v < 256; v += 15)
    EXPECT_EQ(back.weight(uint8_t(v), 10, 30), mask.weight(uint8_t(v), 10, 30));
}

TEST(ColorMask, HostileForms) {
  // In the second row the first count announces one centre and the five counts after it are 0,
  // leaving that centre without a tolerance or falloff.
  const struct {
    const char* name;
    Bytes bytes;
    int32_t code;
  } cases[] = {
      {"count past the bytes", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}, kStreamBeyondLimit},
      {"lists of one set differ",
       {1, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       kStreamInvalid},
      {"cut", {0, 0, 0, 0, 0, 0}, kStreamBeyondLimit},
  };
  for (const auto& c : cases) {
    auto s = qeltest::streamOf(c.bytes);
    ColorMask mask;
    EXPECT_EQ(mask.fromStream(s, 0, 61), c.code) << c.name;
  }
}

}  // namespace
