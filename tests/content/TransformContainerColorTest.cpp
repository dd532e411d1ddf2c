/*
 * Loads named parameters into a ContentInstance, asks its instance for a colour matrix, a colour
 * mask or a set of colour transforms, and compares the result with fixed numbers. Colours run on a
 * 0..255 scale while the parameters use fractions, so most expected values contain a factor of
 * 255. Parameter names end in a step or entry number counted from 0, and the getters walk those
 * numbers until something they need is absent. The matrix cases are table rows whose parameters
 * are built by the small helpers below; the mask and transform tests spell theirs out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/TransformMatrix.h"
#include "content/TransformContainer.h"
#include "render/ColorMask.h"
#include "render/ColorTransform.h"
#include "tests/content/ContentModelTestSupport.h"

namespace {

using qeltest::ContentInstance;
using qeltest::integer;
using qeltest::ProbeSpec;
using qeltest::real;
using qeltest::textValue;
using qeltest::vec;

// The vector is taken by value because transformPoint writes its result over the array it is
// given. It must hold at least three numbers.
std::vector<double> mapped(const QELbase::TransformMatrix& m, std::vector<double> rgb) {
  m.transformPoint(rgb.data());
  return rgb;
}

// One row of the matrix table. The parameters come from a captureless lambda, stored as a function
// pointer and run inside the test body, so each case builds its own set when it runs.
struct MatrixCase {
  const char* story;
  std::vector<ProbeSpec> (*probes)();
  bool back;
  int32_t set;
  bool exists;
  std::vector<double> in;
  std::vector<double> out;
  double tolerance;
};

class ColorMatrices : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(ColorMatrices, MapColoursAsTheStepsSay) {
  const MatrixCase& c = GetParam();
  ContentInstance content(c.probes());
  QELbase::TransformMatrix m;
  // Starts as the opposite of the expected answer, so a getColorMatrix that never writes the flag
  // fails the check.
  bool exists = !c.exists;
  content.instance.getColorMatrix(&m, c.back, c.set, &exists);
  EXPECT_EQ(exists, c.exists) << c.story;
  const std::vector<double> got = mapped(m, c.in);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.out[i], c.tolerance) << c.story << " channel " << i;
}

// Builds the two parameters of one step: its kind, and the amount under a name made from that
// kind. step("luminosity", 0.1, "1") gives "color transform 1" = "luminosity" and "luminosity 1" =
// 0.1.
std::vector<ProbeSpec> step(const char* kind, double amount, const char* suffix = "0") {
  const std::string n = std::string(" ") + suffix;
  return {{"color transform" + n, textValue(kind)}, {kind + n, real(amount)}};
}

// Adds the base that a contrast step 0 needs; a step without one is skipped. With a black base the
// contrast is a plain scaling.
std::vector<ProbeSpec> contrast(double amount) {
  auto probes = step("contrast", amount);
  probes.push_back({"contrast base 0", vec(0, 0, 0)});
  return probes;
}

// Additive amounts are multiplied by 255: 0.1 adds 25.5, and -0.2 on red takes 100 down to 49.
// Rows expecting false for the flag also expect the input colour back, so a matrix without a
// usable step is the identity. The wider tolerances belong to rows whose expected numbers are
// rounded or approximate, such as 282.8 for a contrast of 0.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorMatrices,
    ::testing::Values(
        MatrixCase{"no steps: the identity", [] { return std::vector<ProbeSpec>{}; }, false, 0, false,
                   {10, 20, 30}, {10, 20, 30}, 1e-9},
        MatrixCase{"luminosity 0.1 adds 25.5", [] { return step("luminosity", 0.1); }, false, 0, true,
                   {100, 100, 100}, {125.5, 125.5, 125.5}, 1e-9},
        MatrixCase{"color red -0.2 lowers red only", [] { return step("color red", -0.2); }, false, 0, true,
                   {100, 100, 100}, {49, 100, 100}, 1e-9},
        MatrixCase{"color blue 0.5", [] { return step("color blue", 0.5); }, false, 0, true, {0, 0, 0},
                   {0, 0, 127.5}, 1e-9},
        MatrixCase{"contrast 1 scales by 16", [] { return contrast(1); }, false, 0, true, {1, 2, 3}, {16, 32, 48},
                   1e-9},
        MatrixCase{"contrast 0.5 scales by about 2.83", [] { return contrast(0.5); }, false, 0, true,
                   {100, 0, 0}, {282.8, 0, 0}, 0.5},
        MatrixCase{"contrast -0.5 halves", [] { return contrast(-0.5); }, false, 0, true, {100, 50, 10},
                   {50, 25, 5}, 1e-9},
        MatrixCase{"contrast -1 maps to the base colour",
                   [] {
                     // At contrast -1 the input colour no longer counts and just the base is left:
                     // 0.5 * 255 = 127.5 in each channel.
                     auto p = step("contrast", -1);
                     p.push_back({"contrast base 0", vec(0.5, 0.5, 0.5)});
                     return p;
                   },
                   false, 0, true, {10, 200, 90}, {127.5, 127.5, 127.5}, 1e-9},
        MatrixCase{"a base above 1 stays on the 0..255 scale",
                   [] {
                     // One component above 1 marks the whole base as already being on the 0..255
                     // scale, so the two 0.5 components stay 0.5 instead of becoming 127.5.
                     auto p = step("contrast", -1);
                     p.push_back({"contrast base 0", vec(0.5, 0.5, 2)});
                     return p;
                   },
                   false, 0, true, {10, 200, 90}, {0.5, 0.5, 2}, 1e-9},
        MatrixCase{"contrast without a base is skipped", [] { return step("contrast", 1); }, false, 0, false,
                   {1, 2, 3}, {1, 2, 3}, 1e-9},
        MatrixCase{"color blend 0.25 toward red",
                   [] {
                     // The blend keeps 0.75 of the input and adds 0.25 of the target: red is 75 +
                     // 63.75 = 138.75, the other channels 75.
                     auto p = step("color blend", 0.25);
                     p.push_back({"color blend color 0", vec(1, 0, 0)});
                     return p;
                   },
                   false, 0, true, {100, 100, 100}, {138.75, 75, 75}, 1e-9},
        MatrixCase{"saturation -1 gives the grey of the mean", [] { return step("saturation", -1); }, false, 0,
                   true, {30, 60, 90}, {60, 60, 60}, 1.0},
        MatrixCase{"hue 1 turns half way about grey", [] { return step("hue", 1); }, false, 0, true,
                   {90, 60, 30}, {30, 60, 90}, 0.01},
        MatrixCase{"an unknown kind is skipped and later steps still apply",
                   [] {
                     // The valid step is number 1, behind an unknown kind at number 0. Skipping
                     // differs from a missing number, which ends the walk.
                     auto p = step("luminosity", 0.1, "1");
                     p.push_back({"color transform 0", textValue("sparkle")});
                     return p;
                   },
                   false, 0, true, {0, 0, 0}, {25.5, 25.5, 25.5}, 1e-9},
        MatrixCase{"a gap in the numbering ends the steps", [] { return step("luminosity", 0.1, "1"); }, false, 0,
                   false, {0, 0, 0}, {0, 0, 0}, 1e-9},
        MatrixCase{"steps act in the order of their numbers",
                   [] {
                     // Contrast first gives 1 * 16 + 25.5 = 41.5. The other order would give (1 +
                     // 25.5) * 16 = 424.
                     auto p = contrast(1);
                     auto q = step("luminosity", 0.1, "1");
                     p.insert(p.end(), q.begin(), q.end());
                     return p;
                   },
                   false, 0, true, {1, 1, 1}, {41.5, 41.5, 41.5}, 1e-9},
        MatrixCase{"set 2 reads the names numbered 1",
                   [] {
                     // With two numbers in a name the first belongs to the set and the last to the
                     // step. Set 0 has no set number, so set 2 is written as 1.
                     return std::vector<ProbeSpec>{{"color transform 1 0", textValue("luminosity")},
                                                   {"luminosity 1 0", real(0.2)}};
                   },
                   false, 2, true, {0, 0, 0}, {51, 51, 51}, 1e-9},
        MatrixCase{"set 1 reads the names numbered 0",
                   [] {
                     // Set 1 is written as 0 and is distinct from set 0, whose names carry the
                     // step number alone.
                     return std::vector<ProbeSpec>{{"color transform 0 0", textValue("luminosity")},
                                                   {"luminosity 0 0", real(0.2)}};
                   },
                   false, 1, true, {0, 0, 0}, {51, 51, 51}, 1e-9},
        MatrixCase{"the back side reads its own words",
                   [] {
                     // The amount must come from the name with the "back" prefix: 0.2 * 255 = 51.
                     // Reading the front amount of 0.4 would give 102.
                     return std::vector<ProbeSpec>{{"back color transform 0", textValue("luminosity")},
                                                   {"back luminosity 0", real(0.2)},
                                                   {"luminosity 0", real(0.4)}};
                   },
                   true, 0, true, {0, 0, 0}, {51, 51, 51}, 1e-9},
        MatrixCase{"a back kind in back words is skipped",
                   [] {
                     // The prefix belongs in the parameter name and not in the kind. Amounts are
                     // present under both possible spellings, so the skip comes from the kind and
                     // not from a missing amount.
                     return std::vector<ProbeSpec>{{"back color transform 0", textValue("back luminosity")},
                                                   {"back back luminosity 0", real(0.2)},
                                                   {"back luminosity 0", real(0.2)}};
                   },
                   true, 0, false, {0, 0, 0}, {0, 0, 0}, 1e-9},
        MatrixCase{"a kind stored as a number ends the steps",
                   [] {
                     // A kind must be a text. The amount is present, so the number in place of the
                     // kind is what leaves the matrix unset.
                     return std::vector<ProbeSpec>{{"color transform 0", integer(3)}, {"luminosity 0", real(0.2)}};
                   },
                   false, 0, false, {0, 0, 0}, {0, 0, 0}, 1e-9},
        MatrixCase{"amounts carry their factors",
                   [] {
                     // The amount is read with its modifiers before it is scaled: 0.1 * 2 * 255 =
                     // 51.
                     auto p = step("luminosity", 0.1);
                     p.push_back({"luminosity 0 factor", real(2)});
                     return p;
                   },
                   false, 0, true, {0, 0, 0}, {51, 51, 51}, 1e-9}));

// Entry 2 has an unknown type and is passed over without ending the walk, so entry 3 still arrives
// as the second rgb entry.
TEST(ColorMask, EntriesTakeTheirVectorsOnTheFullScale) {
  ContentInstance content({{"color mask type 0", textValue("rgb")},
                           {"color mask target 0", vec(1, 0, 0)},
                           {"color mask range 0", vec(0.1, 0.1, 0.1)},
                           {"color mask taper 0", vec(0.2, 0.2, 0.2)},
                           {"color mask type 1", textValue("hsl")},
                           {"color mask target 1", vec(0, 1, 0)},
                           {"color mask type 2", textValue("cmyk")},
                           {"color mask target 2", vec(0, 0, 1)},
                           {"color mask type 3", textValue("rgb")},
                           {"color mask target 3", vec(0, 0, 1)}});
  // Owned takes over the mask that the getter returns and releases it at the end of the test.
  const QELbase::Owned<ColorMask> mask(content.instance.getColorMask(false, 0));
  ASSERT_EQ(mask->rgbEntries().size(), 2u);
  const ColorMask::Entry& e = mask->rgbEntries()[0];
  EXPECT_EQ(e.centre, (ColorMask::Color{255, 0, 0}));
  // 0.1 * 255 = 25.5 is cut to 25, not rounded to 26.
  EXPECT_EQ(e.tolerance, (ColorMask::Color{25, 25, 25}));
  EXPECT_EQ(e.falloff, (ColorMask::Color{51, 51, 51}));
  EXPECT_EQ(mask->rgbEntries()[1].centre, (ColorMask::Color{0, 0, 255}));
  // The "hsl" type lands in the hsv list. Its range is not given, so its tolerance is zero.
  ASSERT_EQ(mask->hsvEntries().size(), 1u);
  EXPECT_EQ(mask->hsvEntries()[0].centre, (ColorMask::Color{0, 255, 0}));
  EXPECT_EQ(mask->hsvEntries()[0].tolerance, (ColorMask::Color{0, 0, 0}));
}

// Front entry 0 has a type but no target, which stops the walk before the complete entry 1 is
// reached. An unknown type, by contrast, is merely skipped.
TEST(ColorMask, AMissingTargetEndsTheEntriesAndTheBackSideHasItsOwn) {
  ContentInstance content({{"color mask type 0", textValue("rgb")},
                           {"color mask type 1", textValue("rgb")},
                           {"color mask target 1", vec(1, 1, 1)},
                           {"back color mask type 0", textValue("rgb")},
                           {"back color mask target 0", vec(0, 1, 1)}});
  const QELbase::Owned<ColorMask> front(content.instance.getColorMask(false, 0));
  EXPECT_TRUE(front->rgbEntries().empty());
  const QELbase::Owned<ColorMask> back(content.instance.getColorMask(true, 0));
  ASSERT_EQ(back->rgbEntries().size(), 1u);
  EXPECT_EQ(back->rgbEntries()[0].centre, (ColorMask::Color{0, 255, 255}));
}

// Fills set 0 and set 2 and leaves a hole at set 1, whose names would begin with "color transform
// 0".
std::vector<ProbeSpec> sets0And2() {
  return {{"color transform 0", textValue("luminosity")},
          {"luminosity 0", real(0.1)},
          {"color transform 1 0", textValue("color red")},
          {"color red 1 0", real(0.2)}};
}

TEST(ColorTransform, GathersSetsUpToTheHighestIndexAndWhileTheyExist) {
  {
    ContentInstance content({});
    const QELbase::Owned<ColorTransform> t(content.instance.getColorTransform(false, 0));
    EXPECT_EQ(t->count(), 0);
  }
  ContentInstance content(sets0And2());
  const QELbase::Owned<ColorTransform> stopped(content.instance.getColorTransform(false, 0));
  // With a highest index of 0, set 1 is tried, found absent, and ends the gathering before set 2.
  EXPECT_EQ(stopped->count(), 1);
  const QELbase::Owned<ColorTransform> t(content.instance.getColorTransform(false, 1));
  // A highest index of 1 refers to the number in the names, so it reaches set 2. The absent set 1
  // keeps its place as a null matrix, and callers must check matrixAt for null.
  ASSERT_EQ(t->count(), 3);
  EXPECT_NE(t->matrixAt(0), nullptr);
  EXPECT_EQ(t->matrixAt(1), nullptr);
  ASSERT_NE(t->matrixAt(2), nullptr);
  // Column 3 holds the offset that is added to a channel; here red gets 0.2 * 255 = 51.
  EXPECT_DOUBLE_EQ(t->matrixAt(2)->get(0, 3), 51.0);
  const QELbase::Owned<ColorTransform> back(content.instance.getColorTransform(true, 0));
  EXPECT_EQ(back->count(), 0);
}

// 100 + 25.5 = 125.5 is stored as 125; rounding to nearest would give 126.
TEST(ColorTransform, AppliedLuminosityTruncatesAfterTheShift) {
  ContentInstance content(step("luminosity", 0.1));
  const QELbase::Owned<ColorTransform> t(content.instance.getColorTransform(false, 0));
  uint8_t pixel[3] = {100, 100, 100};
  t->apply(pixel, 3);
  EXPECT_EQ(pixel[0], 125);
  EXPECT_EQ(pixel[1], 125);
}

}  // namespace
