/*
 * Pins the conversions between angles and the text that names them: numberToLabel writes a number
 * into a TLabel, parseNumber reads one back, and angleDistance measures two angles around the
 * circle. The cases are mostly tables of exact inputs and outputs, with label() turning the
 * written TLabel into a comparable string.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/AngleNames.h"
#include "tests/render/RenderTestSupport.h"

namespace {

std::string label(double x) {
  TLabel text("");
  QELrender::numberToLabel(text, 0, x, 6);
  return rendertest::textOf(text);
}

TEST(NumberToLabel, SixSignificantDigits) {
  const struct {
    double x;
    const char* text;
  } cases[] = {{1e-13, "0"},       {-22.5, "-22.5"},       {1000000, "1e+06"},    {1234567, "1.23457e+06"},
               {337.5, "337.5"},   {12.345678, "12.3457"}, {359.99999, "360"},    {0.05, "0.05"},
               {45, "45"},         {300, "300"},           {0.5, "0.5"},          {0.0001, "0.0001"},
               {0.00001, "1e-05"}, {999999.7, "1e+06"},    {1.5e120, "1.5e+120"}, {90, "90"}};
  // Rounding can carry into another form: 999999.7 becomes 1000000 at six digits and so prints as
  // 1e+06, while 1e-13 collapses to a plain 0.
  for (const auto& c : cases) EXPECT_EQ(label(c.x), c.text) << c.x;
}

TEST(NumberToLabel, WritesAtThePosition) {
  TLabel text("ring ");
  // The return value is the number of characters written, 4 for "22.5", not the end position 9.
  EXPECT_EQ(QELrender::numberToLabel(text, 5, 22.5, 6), 4);
  EXPECT_EQ(rendertest::textOf(text), "ring 22.5");
}

TEST(ParseNumber, ReadsTheNumberAtTheStart) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"22.5", 22.5}, {"-30", -30}, {"abc", 0},  {"45.0", 45},
               {"1.2.3", 1.2}, {"--5", 0},   {".5x", 0.5}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(QELrender::parseNumber(c.text), c.value) << c.text;
}

TEST(AngleDistance, WrapsAtAFullTurn) {
  EXPECT_DOUBLE_EQ(QELrender::angleDistance(350, 0, false), 10);
  EXPECT_DOUBLE_EQ(QELrender::angleDistance(-30, 30, false), 60);
  EXPECT_DOUBLE_EQ(QELrender::angleDistance(0, 180, false), 180);
  EXPECT_DOUBLE_EQ(QELrender::angleDistance(720 + 45, 90, false), 45);
  EXPECT_NEAR(QELrender::angleDistance(0.1, 2 * std::numbers::pi - 0.1, true), 0.2, 1e-12);
  // A long numeric name is one remainder, not a loop of turns.
  EXPECT_LE(QELrender::angleDistance(1e300, 0, false), 180);
  // Infinity has no remainder, so it is given the largest distance instead of NaN.
  EXPECT_EQ(QELrender::angleDistance(INFINITY, 0, false), 180);
}

}  // namespace
