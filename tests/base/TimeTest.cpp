/*
 * Checks a time value made of signed 64-bit seconds and a millisecond part kept from 0 to 999.
 * Tables drive the parameterised suites for normalising, differences, time zones, text and the
 * eight-byte binary body. Text goes out through writeText and comes back through a token stream,
 * which accepts a narrower range of dates than the writer produces. Several readings start from a
 * recognisable value, so that a failed one can be shown to leave it alone. The zone tests change
 * the process-wide TZ variable and restore it through a scope object.
 */
#include "base/Time.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/TLabel.h"
#include "base/TokenStream.h"
#include "qel/Creator.h"
#include "tests/TestSupport.h"

namespace {

using qeltest::bytesOf;
using qeltest::HostCreator;
using qeltest::streamOf;
using qeltest::TextSource;
using Bytes = std::vector<uint8_t>;
using QELbase::Time;

std::string textOf(const Time& time) {
  std::ostringstream out;
  time.writeText(out, 1, nullptr);
  return out.str();
}

int64_t clockMs() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  // Cuts to whole milliseconds, the resolution of Time, so the two can be compared directly.
  return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
}

struct NormalCase {
  int64_t seconds, ms;
  int64_t wantSeconds;
  int32_t wantMs;
};

// The seconds are rounded down and the milliseconds make up the rest, also below zero. For
// example, 0 s with -1001 ms becomes -2 s plus 999 ms, and -3 s with 4000 ms becomes 1 s.
const NormalCase kNormals[] = {
    {5, 1500, 6, 500},
    {5, -1, 4, 999},
    {0, -1000, -1, 0},
    {0, -1001, -2, 999},
    {10, 999, 10, 999},
    {-3, 4000, 1, 0},
    // Beyond the 32-bit range the seconds keep counting.
    {2147483647, 1000, 2147483648, 0},
    {-2147483647 - 1, -1, -2147483649, 999},
    {4102444800, 0, 4102444800, 0},
};

class Normals : public ::testing::TestWithParam<NormalCase> {};

TEST_P(Normals, EverySetterNormalises) {
  const NormalCase& c = GetParam();
  int64_t seconds = 0;
  int32_t ms = 0;
  Time(c.seconds, c.ms).get(seconds, ms);
  EXPECT_EQ(seconds, c.wantSeconds);
  EXPECT_EQ(ms, c.wantMs);

  // Begins with another value, so any part that set() failed to replace would show.
  Time set(77, 7);
  set.set(c.seconds, c.ms);
  EXPECT_EQ(set, Time(c.wantSeconds, c.wantMs));

  // A default Time is zero, so adding to it must give the same result as constructing.
  Time added;
  added.add(c.seconds, c.ms);
  EXPECT_EQ(added, Time(c.wantSeconds, c.wantMs));
}

INSTANTIATE_TEST_SUITE_P(All, Normals, ::testing::ValuesIn(kNormals));

TEST(Time, ArithmeticAndOrder) {
  Time t(10, 600);
  t += 500;
  // 600 + 500 is 1100 ms, which carries one second. The subtraction below borrows it again: 100 -
  // 200 is -100 ms, hence 10 s and 900 ms.
  EXPECT_EQ(t, Time(11, 100));
  t -= 200;
  EXPECT_EQ(t, Time(10, 900));
  EXPECT_EQ(t + Time(1, 200), Time(12, 100));
  // The result is a tenth of a second below zero, written as -1 s plus 900 ms.
  EXPECT_EQ(t - Time(11, 0), Time(-1, 900));
  EXPECT_EQ(Time(5, 0) - 1, Time(4, 999));
  EXPECT_EQ(Time(5, 0) + 2500, Time(7, 500));

  // -1 s plus 999 ms is one millisecond before zero, so the seconds decide the order first.
  EXPECT_LT(Time(-1, 999), Time(0, 0));
  EXPECT_LT(Time(3, 1), Time(3, 2));
  EXPECT_GT(Time(2147483648, 0), Time(2147483647, 999));
  EXPECT_LE(Time(3, 2), Time(3, 2));
  EXPECT_NE(Time(3, 2), Time(3, 3));

  Time copy;
  copy.assign(Time(8, 9));
  EXPECT_EQ(copy, Time(8, 9));
  copy.reset();
  EXPECT_EQ(copy, Time());
}

TEST(Time, WholeSecondsCountAnyPartOfASecond) {
  EXPECT_EQ(Time(10, 0).wholeSeconds(), 10);
  EXPECT_EQ(Time(10, 1).wholeSeconds(), 11);
  // One millisecond before zero rounds up to 0, not away from zero to -1.
  EXPECT_EQ(Time(-1, 999).wholeSeconds(), 0);
  EXPECT_EQ(Time(2147483647, 5).wholeSeconds(), 2147483648);
}

struct DifferenceCase {
  Time a, b;
  int32_t ms;
};

// The difference is exact while the seconds differ by at most 2000000; beyond that it is a fixed
// 2000000000 with the sign of the difference. The milliseconds are added after that test, so
// 2000000 s and 999 ms gives 2000000999, more than the clamped value for 2000001 s. Both fit in 32
// bits.
const DifferenceCase kDifferences[] = {
    {Time(1, 500), Time(0, 0), 1500},
    {Time(0, 0), Time(1, 500), -1500},
    {Time(3000000, 0), Time(0, 0), 2000000000},
    {Time(0, 0), Time(3000000, 0), -2000000000},
    {Time(2000000, 999), Time(0, 0), 2000000999},
    {Time(-2000000, 0), Time(0, 999), -2000000999},
    {Time(2000001, 0), Time(0, 0), 2000000000},
    // Seconds that a 32-bit difference would wrap.
    {Time(2147483647, 0), Time(-2147483647 - 1, 0), 2000000000},
    {Time(4294967296 + 5, 0), Time(5, 0), 2000000000},
};

class Differences : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P(Differences, InMillisecondsClampedBeyondTwoMillionSeconds) {
  const DifferenceCase& c = GetParam();
  EXPECT_EQ(Time::differenceMs(c.a, c.b), c.ms);
}

INSTANTIATE_TEST_SUITE_P(All, Differences, ::testing::ValuesIn(kDifferences));

TEST(Time, NowFollowsTheSystemClock) {
  // The clock is read before and after, so the comparison holds however long the call takes.
  const int64_t before = clockMs();
  const Time now = Time::now(false);
  const int64_t after = clockMs();
  const int64_t nowMs = now.seconds() * 1000 + now.milliseconds();
  EXPECT_LE(before, nowMs);
  EXPECT_GE(after, nowMs);
  // The target drops the current milliseconds, so slightly less than 100 seconds remain. The lower
  // bound of 90 leaves room for a slow machine.
  const int64_t ahead = Time(now.seconds() + 100, 0).secondsFromNow();
  EXPECT_GE(ahead, 90);
  EXPECT_LE(ahead, 100);
}

TEST(Time, IdentityOfTheClass) {
  Time time(1, 2);
  EXPECT_EQ(time.typeCode(), 75u);
  // The size of the stored body, which holds 32-bit seconds, not that of the object.
  EXPECT_EQ(time.size(), 8);
  EXPECT_STREQ(static_cast<const char*>(time.typeName().data()), "Time");
  // Compares addresses: different instances share one name object.
  EXPECT_EQ(&time.typeName(), &Time().typeName());
  QELbase::Owned<QELapi::Param> copy(time.clone());
  ASSERT_NE(copy, nullptr);
  // Must hold before the static_cast below, which does not check the type itself.
  ASSERT_EQ(copy->typeCode(), 75u);
  EXPECT_EQ(*static_cast<const Time*>(copy.get()), time);
}

// Sets the C runtime's zone for one test and puts the old one back.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // The text is copied because a later change of the environment may invalidate the pointer from
    // getenv.
    if (const char* old = std::getenv("TZ")) m_old = old;
    apply(zone);
  }
  // A variable that was not set before is removed again instead of being left empty.
  ~ZoneScope() { apply(m_old ? m_old->c_str() : nullptr); }
  // A copy would restore the zone a second time, possibly in the middle of another test.
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  static void apply(const char* zone) {
#ifdef _WIN32
    // On Windows an empty value removes the variable, which matches unsetenv below.
    _putenv_s("TZ", zone ? zone : "");
    // The C runtime keeps its own zone data and must be told to read the variable again.
    _tzset();
#else
    zone ? setenv("TZ", zone, 1) : unsetenv("TZ");
    tzset();
#endif
  }
  std::optional<std::string> m_old;
};

struct ZoneCase {
  // POSIX notation counts hours west of Greenwich, so the sign looks reversed: "UTC-1" is an hour
  // east and adds 3600, while "UTC+5" turns 18000 into 0.
  const char* zone;
  int64_t utc;
  int64_t local;
};

// Fixed zones: one hour east, five hours west; readings in different years
// around a year's end.
const ZoneCase kZones[] = {
    {"UTC-1", 0, 3600},
    {"UTC-1", 1104537600 - 1800, 1104537600 + 1800},
    {"UTC+5", 18000, 0},
    {"UTC+5", 1104537600 + 1800, 1104537600 + 1800 - 18000},
    {"UTC0", 1106300078, 1106300078},
    {"UTC-1", 4102444800, 4102444800 + 3600},
};

class Zones : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(Zones, LocalReadingsAddTheZonesOffset) {
  const ZoneCase& c = GetParam();
  ZoneScope zone(c.zone);
  EXPECT_EQ(Time::gmtToLocal(c.utc), c.local);
  EXPECT_EQ(Time::localToGmt(c.local), c.utc);
}

INSTANTIATE_TEST_SUITE_P(All, Zones, ::testing::ValuesIn(kZones));

TEST(Time, LocalNowIsTheUtcNowPlusTheOffset) {
  ZoneScope zone("UTC-1");
  const Time utc = Time::now(false);
  const Time local = Time::now(true);
  // Minutes west of UTC, so one hour east is -60.
  EXPECT_EQ(local.zone(), -60);
  EXPECT_EQ(local.daylight(), 0);
  const int64_t offset = local.seconds() - utc.seconds();
  // The local time is read second, so a second may have passed between the two calls; 3601 allows
  // for that.
  EXPECT_TRUE(offset == 3600 || offset == 3601) << offset;
}

struct TextCase {
  int64_t seconds;
  const char* text;
};

// The expected dates are in UTC, whatever zone the machine uses. Days have two digits, and the
// year is written in full.
const TextCase kTexts[] = {
    {1106300078, "\"Fri Jan 21 09:34:38 2005\""},
    {0, "\"Thu Jan 01 00:00:00 1970\""},
    {-1, "\"Wed Dec 31 23:59:59 1969\""},
    {2147483647, "\"Tue Jan 19 03:14:07 2038\""},
    {-2147483647 - 1, "\"Fri Dec 13 20:45:52 1901\""},
    // Beyond the 32-bit calendar the true date is written.
    {2147483648, "\"Tue Jan 19 03:14:08 2038\""},
    {4102444800, "\"Fri Jan 01 00:00:00 2100\""},
    {-2208988800, "\"Mon Jan 01 00:00:00 1900\""},
    {253402300799, "\"Fri Dec 31 23:59:59 9999\""},
};

class Texts : public ::testing::TestWithParam<TextCase> {};

TEST_P(Texts, WriteTheDateInQuotesWithoutMilliseconds) {
  const TextCase& c = GetParam();
  // The 250 ms are dropped and leave no trace in the text.
  EXPECT_EQ(textOf(Time(c.seconds, 250)), c.text);
}

INSTANTIATE_TEST_SUITE_P(All, Texts, ::testing::ValuesIn(kTexts));

struct ReadCase {
  const char* text;
  bool ok;
  int64_t seconds;
  const char* message;
};

// Letter case is ignored, but the weekday must fit the date: 21 January 2005 was a Friday, so
// "Sat" is refused. Dates outside the signed 32-bit seconds are refused too, although writeText
// can produce them.
const ReadCase kReads[] = {
    {"\"Fri Jan 21 09:34:38 2005\"", true, 1106300078, ""},
    {"\"fri jan 21 09:34:38 2005\"", true, 1106300078, ""},
    {"\"Tue Jan 19 03:14:07 2038\"", true, 2147483647, ""},
    {"\"Fri Dec 13 20:45:52 1901\"", true, -2147483647 - 1, ""},
    {"\"Sat Jan 21 09:34:38 2005\"", false, 0, "Invalid Time format:  Sat Jan 21 09:34:38 2005"},
    {"\"Fri Jak 21 09:34:38 2005\"", false, 0, "Invalid Time format:  Fri Jak 21 09:34:38 2005"},
    {"\"\"", false, 0, "Invalid Time format:  "},
    // Dates that the 32-bit calendar would wrap onto another moment; the
    // first has the weekday of the wrapped one too.
    {"\"Wed Jan 01 00:00:00 2200\"", false, 0, "Invalid Time format:  Wed Jan 01 00:00:00 2200"},
    {"\"Tue Jan 19 03:14:08 2038\"", false, 0, "Invalid Time format:  Tue Jan 19 03:14:08 2038"},
    {"\"Fri Dec 13 20:45:51 1901\"", false, 0, "Invalid Time format:  Fri Dec 13 20:45:51 1901"},
    {"later", false, 0, "Expected \"now\" or a date of the format \"Fri Jan 21 09:34:38 2005\""},
    {"nowhere", false, 0, "Expected \"now\" or a date"},
    {"", false, 0, "Expected \"now\" or a date"},
};

class Reads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Reads, QuotedDateOrReport) {
  const ReadCase& c = GetParam();
  TextSource source(c.text);
  // The odd start value shows two things: a failure must keep it, and a success must also clear
  // the milliseconds.
  Time time(5, 5);
  EXPECT_EQ(time.readFrom(source.stream()), c.ok);
  if (c.ok) {
    EXPECT_EQ(time, Time(c.seconds, 0));
    EXPECT_EQ(source.log(), "");
  } else {
    EXPECT_EQ(time, Time(5, 5));
    EXPECT_THAT(source.log(), ::testing::HasSubstr(c.message));
  }
}

INSTANTIATE_TEST_SUITE_P(All, Reads, ::testing::ValuesIn(kReads));

TEST(Time, TextRoundTrip) {
  // -1 is a real moment, one second before 1970, though C functions such as mktime also return it
  // for failure. 951782400 falls on the leap day of 2000.
  for (const int64_t seconds : {int64_t(1106300078), int64_t(0), int64_t(-1), int64_t(951782400)}) {
    const std::string text = textOf(Time(seconds, 999));
    TextSource source(text.c_str());
    Time back;
    ASSERT_TRUE(back.readFrom(source.stream())) << text;
    EXPECT_EQ(back, Time(seconds, 0));
  }
}

TEST(Time, WordNowReadsTheCurrentUtcTime) {
  TextSource source("now \"Fri Jan 21 09:34:38 2005\"");
  const int64_t before = clockMs();
  Time time;
  ASSERT_TRUE(time.readFrom(source.stream()));
  const int64_t after = clockMs();
  const int64_t ms = time.seconds() * 1000 + time.milliseconds();
  EXPECT_LE(before, ms);
  EXPECT_GE(after, ms);
  // Succeeds only if the first read took the word "now" and nothing of the date behind it.
  ASSERT_TRUE(time.readFrom(source.stream())) << "now is consumed";
  EXPECT_EQ(time, Time(1106300078, 0));
}

// Body from the layout: the seconds' low 32 bits, then the milliseconds as
// an unsigned 32-bit word, both little-endian.
struct BodyCase {
  Time time;
  Bytes bytes;
  // Differs from the written time when the seconds need more than 32 bits: 2147483648 is stored as
  // 00 00 00 80 and comes back as -2147483648.
  Time readBack;
};

// In the first case 1106300078 is 0x41F0CCAE, stored as AE CC F0 41, and 250 is 0xFA.
const BodyCase kBodies[] = {
    {Time(1106300078, 250), {0xAE, 0xCC, 0xF0, 0x41, 0xFA, 0x00, 0x00, 0x00}, Time(1106300078, 250)},
    {Time(0, 0), {0, 0, 0, 0, 0, 0, 0, 0}, Time(0, 0)},
    {Time(-1, 999), {0xFF, 0xFF, 0xFF, 0xFF, 0xE7, 0x03, 0x00, 0x00}, Time(-1, 999)},
    {Time(-2147483647 - 1, 1), {0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00}, Time(-2147483647 - 1, 1)},
    // The stored form keeps only the low 32 bits, read back sign-extended.
    {Time(4294967296 + 5, 7), {0x05, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00}, Time(5, 7)},
    {Time(2147483648, 0), {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}, Time(-2147483647 - 1, 0)},
};

class Bodies : public ::testing::TestWithParam<BodyCase> {};

TEST_P(Bodies, WriteTheLayoutAtTheOffset) {
  std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
  stream << "xy";
  // Returns the number of bytes written. The two characters in front must survive, which shows
  // that the offset is respected.
  EXPECT_EQ(GetParam().time.toStream(stream, 2), 8);
  Bytes expected = {'x', 'y'};
  expected.insert(expected.end(), GetParam().bytes.begin(), GetParam().bytes.end());
  EXPECT_EQ(bytesOf(stream), expected);
}

TEST_P(Bodies, ReadTheLayoutAtTheOffset) {
  Bytes file = {0x11};
  file.insert(file.end(), GetParam().bytes.begin(), GetParam().bytes.end());
  std::stringstream stream = streamOf(file);
  Time time(9, 9);
  // The last argument is not this class's type code 75, yet the body is read as usual.
  EXPECT_EQ(time.fromStream(stream, 1, 0x7777), 8);
  EXPECT_EQ(time, GetParam().readBack);
}

INSTANTIATE_TEST_SUITE_P(All, Bodies, ::testing::ValuesIn(kBodies));

TEST(Time, StoredMillisecondsOfAWholeSecondOrMoreAreNormalised) {
  struct Case {
    Bytes bytes;
    Time time;
  };
  // 0x3E8 is 1000 ms, which carries into the seconds. The second case needs the word read as
  // unsigned: 4294967295 ms is 4294967 s and 295 ms, where a signed reading would give -1 ms.
  const Case cases[] = {
      {{0x0A, 0, 0, 0, 0xE8, 0x03, 0, 0}, Time(11, 0)},
      {{0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}, Time(int64_t(2147483647) + 4294967, 295)},
  };
  for (const Case& c : cases) {
    std::stringstream stream = streamOf(c.bytes);
    Time time;
    EXPECT_EQ(time.fromStream(stream, 0, 75), 8);
    EXPECT_EQ(time, c.time);
  }
}

TEST(Time, TruncatedBodyGivesAStreamErrorAndKeepsTheValue) {
  const Bytes body = kBodies[0].bytes;
  // Cuts the body at lengths 0 to 7, so the end falls in either word. The value may change only
  // once both have been read.
  for (std::size_t kept = 0; kept < body.size(); ++kept) {
    std::stringstream stream = streamOf(Bytes(body.begin(), body.begin() + std::ptrdiff_t(kept)));
    Time time(3, 4);
    EXPECT_EQ(time.fromStream(stream, 0, 75), kStreamBeyondLimit) << kept;
    EXPECT_EQ(time, Time(3, 4));
  }
  std::stringstream stream = streamOf(body);
  Time time(3, 4);
  // A negative offset is refused in both directions with a negative result.
  EXPECT_LT(time.fromStream(stream, -4, 75), 0);
  EXPECT_LT(time.toStream(stream, -4), 0);
  EXPECT_EQ(time, Time(3, 4));
}

TEST(Time, ReadsThroughTheLibrarysCreator) {
  QELbase::Creator creator;
  std::ostringstream log;
  creator.setLogStream(&log);
  creator.setInputText("\"Fri Jan 21 09:34:38 2005\" \"Sat Jan 21 09:34:38 2005\"");
  Time time;
  EXPECT_TRUE(time.readText(creator));
  EXPECT_EQ(time, Time(1106300078, 0));
  // The second date has the wrong weekday, so the value from the first read must stay.
  EXPECT_FALSE(time.readText(creator));
  EXPECT_EQ(time, Time(1106300078, 0));
  EXPECT_THAT(log.str(), ::testing::HasSubstr("Invalid Time format:  Sat Jan 21 09:34:38 2005"));
}

TEST(Time, ForeignCreatorIsRefused) {
  HostCreator creator(true);
  Time time(1, 2);
  // readText accepts the library's own creator but must refuse another implementation of the
  // interface without changing the time.
  EXPECT_FALSE(time.readText(creator));
  EXPECT_EQ(time, Time(1, 2));
}

}  // namespace
