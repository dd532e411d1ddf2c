/*
 * Checks the conversions between 32-bit seconds since 1970 and calendar fields, and the text forms
 * written from and read back into them. One table, kDates, drives both the formatting and the
 * parsing tests, so a row must hold texts that survive the round trip. The remaining tests cover
 * what the table cannot: a day-by-day walk through the 32-bit range, field limits, wrapping beyond
 * the range and malformed text. Months and days are zero-based in the fields but one-based in the
 * texts.
 */
#include "base/Calendar.h"

#include <gtest/gtest.h>

#include <string>

#include "base/TLabel.h"

namespace {

using QELbase::DateFields;

std::string narrow(TLabel& label) { return label.narrowText(true); }

struct DateCase {
  int32_t seconds;
  const char* text;
  const char* clock;
  const char* numeric;
  const char* gmt;
};

// The rows sit on edges: both ends of the 32-bit range, the second before the epoch, a leap day in
// a century year, and midnight and noon, which a 12-hour clock must show as 12 AM and 12 PM, not
// 0.
const DateCase kDates[] = {
    {0, "Thu Jan 01 00:00:00 1970", "Thu, 12:00:00 AM", "1970/01/01 00:00:00",
     "Thu, 01 Jan 1970 00:00:00 GMT"},
    {-1, "Wed Dec 31 23:59:59 1969", "Wed, 11:59:59 PM", "1969/12/31 23:59:59",
     "Wed, 31 Dec 1969 23:59:59 GMT"},
    {951782400, "Tue Feb 29 00:00:00 2000", "Tue, 12:00:00 AM", "2000/02/29 00:00:00",
     "Tue, 29 Feb 2000 00:00:00 GMT"},
    {1106300078, "Fri Jan 21 09:34:38 2005", "Fri, 09:34:38 AM", "2005/01/21 09:34:38",
     "Fri, 21 Jan 2005 09:34:38 GMT"},
    {43200, "Thu Jan 01 12:00:00 1970", "Thu, 12:00:00 PM", "1970/01/01 12:00:00",
     "Thu, 01 Jan 1970 12:00:00 GMT"},
    {3600, "Thu Jan 01 01:00:00 1970", "Thu, 01:00:00 AM", "1970/01/01 01:00:00",
     "Thu, 01 Jan 1970 01:00:00 GMT"},
    {2147483647, "Tue Jan 19 03:14:07 2038", "Tue, 03:14:07 AM", "2038/01/19 03:14:07",
     "Tue, 19 Jan 2038 03:14:07 GMT"},
    {INT32_MIN, "Fri Dec 13 20:45:52 1901", "Fri, 08:45:52 PM", "1901/12/13 20:45:52",
     "Fri, 13 Dec 1901 20:45:52 GMT"},
};

// GoogleTest finds this by argument-dependent lookup and names a failing parameter by its seconds
// instead of dumping the bytes of the struct.
void PrintTo(const DateCase& c, std::ostream* out) { *out << c.seconds; }

class DateTexts : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTexts, FormatAllFourForms) {
  const DateCase& c = GetParam();
  TLabel out;
  QELbase::dateToString(c.seconds, out);
  EXPECT_EQ(narrow(out), c.text);
  QELbase::dateToClockString(c.seconds, out);
  EXPECT_EQ(narrow(out), c.clock);
  QELbase::dateToNumericString(c.seconds, out);
  EXPECT_EQ(narrow(out), c.numeric);
  QELbase::dateToGmtString(c.seconds, out);
  EXPECT_EQ(narrow(out), c.gmt);
}

TEST_P(DateTexts, ParsersReadTheirOwnForms) {
  const DateCase& c = GetParam();
  // No row has 7 seconds, so a parser that returns true without storing a result fails the
  // comparison.
  int32_t seconds = 7;
  EXPECT_TRUE(QELbase::parseDate(c.text, seconds));
  EXPECT_EQ(seconds, c.seconds);
  seconds = 7;
  EXPECT_TRUE(QELbase::parseNumericDate(c.numeric, seconds));
  EXPECT_EQ(seconds, c.seconds);
}

INSTANTIATE_TEST_SUITE_P(Calendar, DateTexts, ::testing::ValuesIn(kDates));

TEST(Calendar, FormattingKeepsTheStringsEncoding) {
  // The old text has 28 characters and the new one 24, so a leftover tail would show in the
  // comparison below.
  TLabel wide(u"previous text that is longer");
  QELbase::dateToString(0, wide);
  EXPECT_EQ(wide.encoding(), QELapi::kWide);
  EXPECT_EQ(std::u16string(wide.wideText(true)), u"Thu Jan 01 00:00:00 1970");
  TLabel narrowLabel("x");
  QELbase::dateToGmtString(0, narrowLabel);
  EXPECT_EQ(narrowLabel.encoding(), QELapi::kNarrow);
}

TEST(Calendar, LeapYears) {
  const std::pair<int32_t, bool> cases[] = {{1900, false}, {2100, false}, {2000, true}, {2004, true},
                                            {2001, false}, {0, true},     {1600, true}};
  for (const auto& [year, leap] : cases) EXPECT_EQ(QELbase::isLeapYear(year), leap) << year;
}

// A naive calendar stepped one day at a time must agree with the closed-form
// arithmetic on every day of the 32-bit range.
TEST(Calendar, EveryDayOfTheRangeMatchesACountedCalendar) {
  // This is INT32_MIN as fields: Friday, 13 December 1901, 20:45:52. Month 11 is December, day 12
  // is the 13th, and weekday 5 is Friday counted from Sunday as 0.
  DateFields expected{1901, 11, 12, 5, 20, 45, 52};
  const int32_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The counter is 64 bits wide because the step after the last day passes INT32_MAX; a 32-bit
  // counter would overflow and the loop could not end properly. It makes 49711 steps.
  for (int64_t s = INT32_MIN; s <= INT32_MAX; s += 86400) {
    const DateFields f = QELbase::secondsToFields(static_cast<int32_t>(s));
    ASSERT_EQ(f.year, expected.year) << s;
    ASSERT_EQ(f.month, expected.month) << s;
    ASSERT_EQ(f.day, expected.day) << s;
    ASSERT_EQ(f.weekday, expected.weekday) << s;
    // Steps of whole days never change the time of day, so it stays at 74752 seconds after
    // midnight.
    ASSERT_EQ(f.hour * 3600 + f.minute * 60 + f.second, 20 * 3600 + 45 * 60 + 52) << s;
    int32_t back = 0;
    ASSERT_TRUE(QELbase::fieldsToSeconds(f.year, f.month, f.day, f.hour, f.minute, f.second, back));
    ASSERT_EQ(back, s);
    expected.weekday = (expected.weekday + 1) % 7;
    // Division by 4 is enough here: the walk runs from 1901 to 2038, and the one century year
    // inside, 2000, is a leap year.
    const int32_t length = lengths[expected.month] + (expected.month == 1 && expected.year % 4 == 0 ? 1 : 0);
    if (++expected.day == length) {
      expected.day = 0;
      if (++expected.month == 12) {
        expected.month = 0;
        ++expected.year;
      }
    }
  }
}

TEST(Calendar, TimeOfDayAroundMidnightBeforeTheEpoch) {
  // Days must be rounded down, not towards zero: -86401 is -2 days plus 86399 seconds, which gives
  // 30 December 1969 at 23:59:59, a Tuesday. Rounding towards zero would give day -1 and a
  // negative time.
  const DateFields f = QELbase::secondsToFields(-86401);
  EXPECT_EQ(f.year, 1969);
  EXPECT_EQ(f.month, 11);
  EXPECT_EQ(f.day, 29);
  EXPECT_EQ(f.weekday, 2);
  EXPECT_EQ(f.hour, 23);
  EXPECT_EQ(f.minute, 59);
  EXPECT_EQ(f.second, 59);
}

struct FieldsCase {
  int32_t year, month, day, hour, minute, second;
};

TEST(Calendar, FieldsOutsideTheirRangesAreRejected) {
  // With zero-based fields the first two rows are 29 February 2001 and 31 April 2005. Years 0 and
  // 9999 are accepted in the wrapping test below, so -1 and 10000 lie just outside the limits.
  const FieldsCase cases[] = {
      {2001, 1, 28, 0, 0, 0},     {2005, 3, 30, 0, 0, 0},        {2005, 0, 0, 24, 0, 0},
      {2005, 0, 0, 0, 60, 0},     {2005, 0, 0, 0, 0, 60},        {2005, 12, 0, 0, 0, 0},
      {2005, -1, 0, 0, 0, 0},     {2005, 0, -1, 0, 0, 0},        {-1, 0, 0, 0, 0, 0},
      {10000, 0, 0, 0, 0, 0},     {2005, 0, 0, -1, 0, 0},        {2005, 0, 0, 0, 0, -1},
      {INT32_MAX, 0, 0, 0, 0, 0}, {2005, INT32_MIN, 0, 0, 0, 0}, {2005, 0, INT32_MAX, 0, 0, 0},
  };
  for (const FieldsCase& c : cases) {
    // Starting from 99 shows that a refused date also sets the result to 0 and does not leave the
    // old value.
    int32_t seconds = 99;
    EXPECT_FALSE(QELbase::fieldsToSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second, seconds))
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":" << c.second;
    EXPECT_EQ(seconds, 0);
  }
}

// Valid fields return true even when the seconds do not fit, so the return value does not tell a
// caller that the result wrapped. For the last second of 9999, 253402300799 less 59 times 2^32 is
// -769665.
TEST(Calendar, DatesOutsideTheRangeWrapModulo2To32) {
  const std::pair<FieldsCase, int32_t> cases[] = {
      {{2000, 1, 28, 0, 0, 0}, 951782400},      // 29 February of a leap year is accepted
      {{2038, 0, 18, 3, 14, 8}, INT32_MIN},     // one second past the range
      {{1901, 11, 12, 20, 45, 51}, INT32_MAX},  // one second before it
      {{9999, 11, 30, 23, 59, 59}, -769665},    // 253402300799 modulo 2^32
      {{0, 0, 0, 0, 0, 0}, -2037677056},        // -62167219200 modulo 2^32
  };
  for (const auto& [c, expected] : cases) {
    int32_t seconds = 0;
    EXPECT_TRUE(QELbase::fieldsToSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second, seconds));
    EXPECT_EQ(seconds, expected) << c.year;
  }
}

struct ParseCase {
  const char* text;
  bool ok;
  int32_t seconds;
};

TEST(Calendar, ParseDateByFixedPositions) {
  // The weekday has to agree with the date: 21 January 2005 was a Friday, so the same text with
  // Sat fails. A blank in the tens place of the day reads as 0, which makes " 7" the 7th. Text
  // after the 24th character is ignored, while 23 characters are too few.
  const ParseCase cases[] = {
      {"fri jan 21 09:34:38 2005", true, 1106300078}, {"FRI JAN 21 09:34:38 2005", true, 1106300078},
      {"Fri Jan  7 09:34:38 2005", true, 1105090478}, {"Fri Jan 07 09:34:38 2005 and more", true, 1105090478},
      {"Fri-Jan-21+09.34.38_2005", true, 1106300078},  // separators are not looked at
      {"Sat Jan 21 09:34:38 2005", false, 0},         {"Fri Jak 21 09:34:38 2005", false, 0},
      {"Fri Jan 21 09:34:38 200", false, 0},          {"", false, 0},
      {"Fri Jan 32 09:34:38 2005", false, 0},         {"Fri Jan 00 09:34:38 2005", false, 0},
      {"Fri Jan 21 24:34:38 2005", false, 0},         {"Mon Feb 29 00:00:00 2001", false, 0},
      {"Fri Jan 21 09:34:38 20x5", true, 1106300078},  // a non-digit counts as 0
  };
  for (const ParseCase& c : cases) {
    int32_t seconds = 99;
    EXPECT_EQ(QELbase::parseDate(c.text, seconds), c.ok) << c.text;
    EXPECT_EQ(seconds, c.seconds) << c.text;
  }
}

TEST(Calendar, ParseDateReadsUtf16Text) {
  int32_t seconds = 0;
  EXPECT_TRUE(QELbase::parseDate(u"Wed Dec 31 23:59:59 1969", seconds));
  EXPECT_EQ(seconds, -1);
  // A unit whose low byte spells a letter is not that letter.
  EXPECT_FALSE(QELbase::parseDate(u"Wed D\u0165c 31 23:59:59 1969", seconds));
}

TEST(Calendar, ParseNumericDate) {
  // The month is one-based in the text, so both 00 and 13 are refused. The form needs 19
  // characters; the third row has 18.
  const ParseCase cases[] = {
      {"2005/01/21 09:34:38", true, 1106300078}, {"2005-01-21T09:34:38", true, 1106300078},
      {"2005/01/21 09:34:3", false, 0},          {"2005/13/21 09:34:38", false, 0},
      {"2005/00/21 09:34:38", false, 0},         {"2005/02/29 00:00:00", false, 0},
      {"2004/02/29 00:00:00", true, 1078012800}, {"2005/01/21 09:60:38", false, 0},
  };
  for (const ParseCase& c : cases) {
    int32_t seconds = 99;
    EXPECT_EQ(QELbase::parseNumericDate(c.text, seconds), c.ok) << c.text;
    EXPECT_EQ(seconds, c.seconds) << c.text;
  }
}

}  // namespace
