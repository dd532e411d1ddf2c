/*
 * Keeps a moment as seconds plus 0 to 999 milliseconds and converts it to and from the system
 * clock, local time, text and a binary stream. The arithmetic operators go through add to set,
 * which carries surplus or negative milliseconds into the seconds. Local offsets come from
 * subtracting two calendar readings of one moment, both copied under a single lock because the C
 * runtime shares their storage. Dates within 32 bits are formatted by the library's calendar,
 * later or earlier ones by day arithmetic here. Both readers parse into local variables first, so
 * a failure leaves the object as it was.
 */
#include "base/Time.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <limits>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/Calendar.h"
#include "base/Creator.h"
#include "base/Synch.h"
#include "base/TLabel.h"
#include "base/TokenStream.h"

namespace QELbase {
namespace {

// The C runtime's calendar functions return shared storage.
constexpr int32_t kCalendarLockOrder = 12;
constexpr int64_t kSecondsPerDay = 86400;

// The casts from 64-bit seconds to time_t below would lose the high bits with a narrower type.
static_assert(sizeof(std::time_t) == 8, "the clock must reach beyond 2038");

// Built-in division rounds toward zero; this rounds down, for a positive b only. With a = -1 and b
// = 1000 the quotient is -1 and floorMod gives 999, so remainders are not negative.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }
int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

// Leap days in the years before the given one, counted from year 1.
int64_t leapDaysBefore(int64_t year) {
  return floorDiv(year - 1, 4) - floorDiv(year - 1, 100) + floorDiv(year - 1, 400);
}

// Seconds of a calendar reading by plain Gregorian arithmetic; only the
// difference of two such counts is used, so any fixed epoch serves.
int64_t readingSeconds(const std::tm& reading) {
  const int64_t year = int64_t(reading.tm_year) + 1900;
  // tm_yday counts from 0 and already includes a leap day of the current year, so only the leap
  // days of earlier years are added.
  const int64_t days = 365 * (year - 1970) + leapDaysBefore(year) - leapDaysBefore(1970) + reading.tm_yday;
  return days * kSecondsPerDay + reading.tm_hour * 3600 + reading.tm_min * 60 + reading.tm_sec;
}

struct Readings {
  bool valid = false;
  std::tm utc{};
  std::tm local{};
};

// The UTC and local calendar readings of a moment, copied out under the lock.
Readings readingsOf(int64_t seconds) {
  const auto moment = std::time_t(seconds);
  Readings readings;
  SynchGuard guard(kCalendarLockOrder);
  const std::tm* utc = std::gmtime(&moment);
  if (!utc) return readings;
  // Copied before localtime is called, which may overwrite the same storage.
  readings.utc = *utc;
  const std::tm* local = std::localtime(&moment);
  if (!local) return readings;
  readings.local = *local;
  readings.valid = true;
  return readings;
}

// Seconds to add to UTC to get local time, positive east of Greenwich: 01:00 local against 23:00
// UTC the day before gives 7200. Without valid readings it is 0, so callers leave the time
// unshifted.
int64_t localOffset(const Readings& readings) {
  return readings.valid ? readingSeconds(readings.local) - readingSeconds(readings.utc) : 0;
}

// The four-digit year of a date text at its fixed position; a character that
// is not a digit counts as 0, as the date parser reads it.
int32_t yearOfDateText(const TLabel& text) {
  int32_t year = 0;
  // In "Fri Jan 21 09:34:38 2005" the year occupies positions 20 to 23.
  for (int32_t i = 20; i < 24; ++i) {
    const uint32_t c = text.charAt(i);
    year = year * 10 + (c >= '0' && c <= '9' ? int32_t(c - '0') : 0);
  }
  return year;
}

// The parser counts in 32 bits and wraps dates outside that range; a wrap
// moves the moment by at least 136 years, so the year shows it.
bool parseRepresentableDate(const TLabel& text, int32_t& seconds) {
  return parseDate(text, seconds) && secondsToFields(seconds).year == yearOfDateText(text);
}

void appendPadded(TLabel& out, int64_t value, int32_t width) {
  char digits[24];
  // to_chars writes no terminator, so one byte of the buffer is held back for it.
  const auto end = std::to_chars(digits, digits + sizeof digits - 1, value).ptr;
  for (auto n = int32_t(end - digits); n < width; ++n) out.append("0");
  *end = 0;
  out.append(digits);
}

// The layout of dateToString for any 64-bit count of seconds.
void wideDateText(int64_t seconds, TLabel& out) {
  // Rounding down keeps the time of day within 0 to 86399 before 1970 too: -1 second is day -1 at
  // 23:59:59.
  int64_t days = floorDiv(seconds, kSecondsPerDay);
  const int64_t timeOfDay = seconds - days * kSecondsPerDay;
  const auto weekday = int32_t(floorMod(days + 4, 7));  // 1970-01-01 was a Thursday
  // Civil date from the day count, in 400-year eras that start on 1 March.
  days += 719468;
  // An era has 146097 days. For 2147483648 seconds the shifted day count is 744323, giving era 5,
  // day of era 13838, year of era 37 and day of year 324; that ends as 19 January 2038.
  const int64_t era = floorDiv(days, 146097);
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March as 0, which puts the leap day at the end of the year, where it shifts
  // no later month. Day 324 gives month 10, January, which belongs to the next calendar year,
  // hence the 1 added to the year below.
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  const auto month = int32_t(shiftedMonth < 10 ? shiftedMonth + 2 : shiftedMonth - 10);
  const int64_t year = yearOfEra + era * 400 + (month <= 1 ? 1 : 0);

  out.assign("");
  out.append(weekdayName(weekday));
  out.append(" ");
  out.append(monthName(month));
  out.append(" ");
  appendPadded(out, day, 2);
  out.append(" ");
  appendPadded(out, timeOfDay / 3600, 2);
  out.append(":");
  appendPadded(out, timeOfDay / 60 % 60, 2);
  out.append(":");
  appendPadded(out, timeOfDay % 60, 2);
  out.append(" ");
  appendPadded(out, year, 4);
}

}  // namespace

void Time::destroy(uint32_t flags) { destroyObject(this, flags); }

const TLabel& Time::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("Time"), 0, false);
  return name;
}

QELapi::Param* Time::clone() const { return QEL_NEW_NOTHROW Time(*this); }

// 2500 ms adds 2 seconds and leaves 500. The remainder is below 1000 and so fits the 16-bit field;
// zone and daylight flag stay untouched.
void Time::set(int64_t seconds, int64_t milliseconds) {
  m_seconds = seconds + floorDiv(milliseconds, 1000);
  m_milliseconds = uint16_t(floorMod(milliseconds, 1000));
}

void Time::add(int64_t seconds, int64_t milliseconds) {
  set(m_seconds + seconds, int64_t(m_milliseconds) + milliseconds);
}

void Time::get(int64_t& seconds, int32_t& milliseconds) const {
  seconds = m_seconds;
  milliseconds = m_milliseconds;
}

Time& Time::operator+=(int64_t milliseconds) {
  add(0, milliseconds);
  return *this;
}

Time& Time::operator+=(const Time& other) {
  add(other.m_seconds, other.m_milliseconds);
  return *this;
}

Time& Time::operator-=(int64_t milliseconds) {
  add(0, -milliseconds);
  return *this;
}

Time& Time::operator-=(const Time& other) {
  // A negative millisecond difference borrows from the seconds in set: 5 s 200 ms minus 2 s 700 ms
  // passes through 3 s and -500 ms to 2 s 500 ms.
  add(-other.m_seconds, -int64_t(other.m_milliseconds));
  return *this;
}

// Rounds up for negative moments as well: -1 ms is held as -1 s and 999 ms and gives 0.
int64_t Time::wholeSeconds() const { return m_seconds + (m_milliseconds != 0 ? 1 : 0); }

int32_t Time::differenceMs(const Time& a, const Time& b) {
  const int64_t seconds = a.m_seconds - b.m_seconds;
  if (seconds > kDifferenceLimitSeconds) return kDifferenceClampMs;
  if (seconds < -kDifferenceLimitSeconds) return -kDifferenceClampMs;
  // Seconds exactly 2,000,000 apart are still computed; the largest result, 2,000,000,999, fits in
  // 32 bits.
  return int32_t(seconds * 1000 + (int32_t(a.m_milliseconds) - int32_t(b.m_milliseconds)));
}

int64_t Time::secondsFromNow() const { return wholeSeconds() - now(false).wholeSeconds(); }

Time Time::now(bool local) {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
  Time time(0, ms);
  const Readings readings = readingsOf(time.m_seconds);
  // The offset includes daylight saving. At two hours east in summer it is 7200, and the zone
  // below becomes -120 + 60 = -60.
  const int64_t offset = localOffset(readings);
  const bool summer = readings.valid && readings.local.tm_isdst > 0;
  // The zone is the standard offset, west positive; daylight saving adds an hour.
  time.m_zone = int16_t(-offset / 60 + (summer ? 60 : 0));
  time.m_daylight = summer ? 1 : 0;
  if (local) time.m_seconds += offset;
  return time;
}

int64_t Time::gmtToLocal(int64_t seconds) { return seconds + localOffset(readingsOf(seconds)); }

int64_t Time::localToGmt(int64_t seconds) {
  const auto moment = std::time_t(seconds);
  SynchGuard guard(kCalendarLockOrder);
  const std::tm* utc = std::gmtime(&moment);
  if (!utc) return seconds;
  std::tm reading = *utc;
  // gmtime sets this flag to 0, which would make mktime take a summer reading as standard time; -1
  // lets the runtime decide.
  reading.tm_isdst = -1;
  const std::time_t converted = std::mktime(&reading);
  // mktime reports failure as -1; the input is then returned unchanged, as when gmtime fails.
  return converted == std::time_t(-1) ? seconds : int64_t(converted);
}

bool Time::readText(QELapi::Creator& creator) {
  return QELbase::noThrow(false, [&]() -> bool {
    Creator* text = Creator::fromApi(creator);
    return text && readFrom(*text);
  });
}

bool Time::readFrom(TokenStream& text) {
  TLabel date;
  if (text.readQuoted(date, false)) {
    int32_t seconds = 0;
    // A quoted text that is no valid date ends the read here; "now" is tried only when no quoted
    // text was found.
    if (!parseRepresentableDate(date, seconds)) {
      text.report(TokenStream::kError, "Invalid Time format:  %Ts",
                  static_cast<const QELapi::TString*>(&date));
      return false;
    }
    set(seconds, 0);
    return true;
  }
  if (text.expect("now", false)) {
    *this = now(false);
    return true;
  }
  text.report(TokenStream::kError, "Expected \"now\" or a date of the format \"Fri Jan 21 09:34:38 2005\"");
  return false;
}

void Time::dateText(TLabel& out) const {
  constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
  constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
  if (m_seconds >= kLow && m_seconds <= kHigh) {
    dateToString(int32_t(m_seconds), out);
  } else {
    wideDateText(m_seconds, out);
  }
}

void Time::writeText(std::ostream& out, int32_t, QELapi::PrintOptions*) const {
  QELbase::noThrow([&] {
    TLabel date;
    // The text is complete before anything is written, so an exception while building it leaves no
    // lone quote in the stream.
    dateText(date);
    out << '"' << date << '"';
  });
}

int32_t Time::toStream(std::ostream& out, int32_t offset) const {
  const auto low = uint32_t(uint64_t(m_seconds));
  const int32_t first = writeField(out, offset, low);
  if (first < 0) return first;
  const auto ms = uint32_t(m_milliseconds);
  // The offset is widened before the addition so that the sum cannot overflow 32 bits.
  const int32_t second = writeField(out, int64_t(offset) + first, ms);
  return second < 0 ? second : first + second;
}

// Returns the bytes read by both fields, or the first negative result. Stored milliseconds of 1000
// or more are carried into the seconds by set.
int32_t Time::fromStream(std::istream& in, int32_t offset, uint32_t) {
  int32_t seconds = 0;
  const int32_t first = readField(in, offset, seconds);
  if (first < 0) return first;
  uint32_t ms = 0;
  const int32_t second = readField(in, int64_t(offset) + first, ms);
  if (second < 0) return second;
  set(seconds, ms);
  return first + second;
}

}  // namespace QELbase
