/*
 * Pins down two conversions between doubles and label text. numberToLabel writes a number at a
 * position with a given count of significant digits and returns the characters written;
 * parseNumber reads one from a label's start. Tables drive both, and the last test feeds written
 * labels back to the parser.
 */
#include "paramtree/NumberLabel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/TestSupport.h"

namespace {

using QELparam::numberToLabel;
using QELparam::parseNumber;

std::string label(double x) {
  TLabel text("");
  const int32_t n = numberToLabel(text, 0, x, 6);
  EXPECT_EQ(n, text.length());
  return qeltest::narrowOf(text);
}

struct LabelCase {
  double value;
  const char* text;
};

// Six significant digits; exponent form from seven integer digits on and
// below 0.001, at least two exponent digits.
const LabelCase kLabels[] = {
    {1e-13, "0"},        {-1e-13, "0"},         {0.0, "0"},           {45, "45"},
    {300, "300"},        {22.5, "22.5"},        {-22.5, "-22.5"},     {337.5, "337.5"},
    {12.345678, "12.3457"}, {359.99999, "360"}, {0.05, "0.05"},       {0.5, "0.5"},
    {0.0001, "0.0001"},  {0.00001, "1e-05"},    {1000000, "1e+06"},   {1234567, "1.23457e+06"},
    {999999, "999999"},  {9999995, "1e+07"},    {1e100, "1e+100"},    {1.5e-10, "1.5e-10"},
    {0.1, "0.1"},        {90, "90"},            {270, "270"},         {0.001, "0.001"},
};

TEST(NumberToLabel, WritesSixSignificantDigits) {
  // 9999995 rounds up to 1e+07 at six digits, 0.0001 still has no exponent, and 1e-13 becomes "0"
  // while 1.5e-10 is kept.
  for (const LabelCase& c : kLabels) EXPECT_EQ(label(c.value), c.text) << c.value;
}

TEST(NumberToLabel, WritesAtThePositionAndCountsWhatItWrote) {
  TLabel text("angle ");
  // Position 6 is the end of "angle ", and the result 4 counts just "22.5".
  EXPECT_EQ(numberToLabel(text, 6, 22.5, 6), 4);
  EXPECT_EQ(qeltest::narrowOf(text), "angle 22.5");
  // Writing at 0 leaves nothing of the longer old text behind the "7".
  EXPECT_EQ(numberToLabel(text, 0, 7, 6), 1);
  EXPECT_EQ(qeltest::narrowOf(text), "7");
}

TEST(NumberToLabel, FewerDigitsRoundAndCarry) {
  TLabel text("");
  numberToLabel(text, 0, 12.345678, 3);
  EXPECT_EQ(qeltest::narrowOf(text), "12.3");
  // The carry adds an integer digit: 9.96 rounds to 10, with no point or zero after it.
  numberToLabel(text, 0, 9.96, 2);
  EXPECT_EQ(qeltest::narrowOf(text), "10");
}

TEST(NumberToLabel, NonFiniteNumbersHaveWords) {
  EXPECT_EQ(label(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(label(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(label(std::nan("")), "nan");
}

struct ParseCase {
  const char16_t* text;
  double value;
};

// A minus only before any digit or point; one point; the first other
// character ends the number.
const ParseCase kParses[] = {
    {u"22.5", 22.5}, {u"-30", -30},    {u"abc", 0},       {u"", 0},         {u".5", 0.5},
    {u"-.25", -0.25}, {u"1.2.3", 1.2}, {u"4-5", 4},       {u"--5", 0},      {u"12abc", 12},
    {u"-", 0},        {u"0.0001", 0.0001}, {u" 5", 0},    {u"360", 360},
};

TEST(ParseNumber, ReadsTheNumberAtTheStart) {
  for (const ParseCase& c : kParses) {
    const TLabel wide(c.text);
    EXPECT_DOUBLE_EQ(parseNumber(wide), c.value);
    // The same text must parse alike in wide and narrow storage.
    TLabel narrow(wide);
    narrow.toNarrow();
    EXPECT_DOUBLE_EQ(parseNumber(narrow), c.value);
  }
}

TEST(ParseNumber, ReadsBackTheLabelsItsPartnerWrites) {
  // These values fit in six digits and get no exponent, so nothing is lost; 12.345678 would come
  // back as 12.3457.
  for (const double x : {0.0, 45.0, 22.5, 337.5, 0.05, 12.3457}) EXPECT_DOUBLE_EQ(parseNumber(label(x).c_str()), x);
}

}  // namespace
