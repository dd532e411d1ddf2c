/*
 * Converts between second counts and calendar fields, and writes and reads date texts through
 * those fields. Both directions meet in a day number relative to 1970-01-01, which daysFromCivil
 * and civilFromDays map from and to dates. The text writers split the seconds with secondsToFields
 * and build the result in a DateText on the stack. The parsers pick digits at fixed positions and
 * leave range checks to fieldsToSeconds. Calls share nothing but constant tables, so they need no
 * order.
 */
#include "base/Calendar.h"

#include <array>
#include <string_view>

namespace QELbase {
namespace {

constexpr std::array<const char*, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int64_t kSecondsPerDay = 86400;

// Floor division and its non-negative remainder, for b > 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }
// Unlike plain %, the result stays in 0 to b - 1: floorMod(-1, 7) is 6.
int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

// The month is 0-based and indexes the table unchecked, so callers must have it in 0 to 11.
int32_t monthLength(int32_t year, int32_t month) {
  constexpr std::array<int32_t, 12> kLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 1 && isLeapYear(year) ? 29 : kLengths[static_cast<std::size_t>(month)];
}

// Days from 1970-01-01 to the given date (month 1 to 12, day 1 to 31) in the
// proleptic Gregorian calendar; exact for any year an int32_t holds, because
// every intermediate stays far inside 64 bits.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Years are counted from March here, so January and February belong to the year before and a
  // leap day comes last, where it shifts no other month.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = floorDiv(year, 400);
  const int64_t yearOfEra = year - era * 400;
  // (153 * m + 2) / 5 is the number of days before month m counted from March: April, m = 1, gives
  // 155 / 5 = 31.
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 400 years hold 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01, so the
  // latter comes out as 0.
  return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
  int64_t year;
  int32_t month;  // 1 to 12
  int32_t day;    // 1 to 31
};

// Inverse of daysFromCivil. Day 0 becomes 719468, which is era 4 and day 135080 of it, then year
// 369, day 306 of that year, shifted month 10, and so 1970-01-01.
CivilDate civilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = floorDiv(days, 146097);
  const int64_t dayOfEra = days - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters only on the era's final
  // day, 146096, which would otherwise give year 400 instead of 399.
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  const auto day = static_cast<int32_t>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const auto month = static_cast<int32_t>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  // Shifted months 10 and 11 are January and February, which belong to the next civil year.
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Builds a date text in place; the longest text is 29 characters.
class DateText {
 public:
  DateText& text(std::string_view piece) {
    for (const char c : piece) put(c);
    return *this;
  }
  // Zero-filled decimal of at least the given width, as "%0*d" writes it for
  // the non-negative values that calendar fields hold.
  DateText& number(int32_t value, int32_t width) {
    char digits[12];
    int32_t count = 0;
    auto rest = static_cast<uint32_t>(value < 0 ? 0 : value);
    // Collects the digits from the lowest up, and at least one, so 0 still prints. The zeros for
    // the width go out before them: 5 at width 2 becomes "05".
    do {
      digits[count++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    for (int32_t i = count; i < width; ++i) put('0');
    while (count > 0) put(digits[--count]);
    return *this;
  }
  void assignTo(TLabel& out) {
    m_buffer[m_length] = '\0';
    out.assignNarrow(m_buffer.data());
  }

 private:
  void put(char c) {
    // Keeps the last element free for the terminator that assignTo writes; characters beyond that
    // are dropped.
    if (m_length + 1 < m_buffer.size()) m_buffer[m_length++] = c;
  }
  std::array<char, 40> m_buffer{};
  std::size_t m_length = 0;
};

int32_t digitAt(const TLabel& text, int32_t index) {
  const uint32_t c = text.charAt(index);
  return c >= '0' && c <= '9' ? static_cast<int32_t>(c - '0') : 0;
}

// Because a non-digit counts as 0, a day padded with a space, " 9", reads as 9.
int32_t numberAt(const TLabel& text, int32_t index, int32_t digits) {
  int32_t value = 0;
  for (int32_t i = 0; i < digits; ++i) value = value * 10 + digitAt(text, index + i);
  return value;
}

uint32_t lowerAscii(uint32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// The three characters at the index equal the name without regard to case.
bool nameAt(const TLabel& text, int32_t index, const char* name) {
  for (int32_t i = 0; i < 3; ++i) {
    if (lowerAscii(text.charAt(index + i)) != lowerAscii(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace

const char* weekdayName(int32_t weekday) {
  return weekday >= 0 && weekday < 7 ? kWeekdays[static_cast<std::size_t>(weekday)] : "";
}

const char* monthName(int32_t month) {
  return month >= 0 && month < 12 ? kMonths[static_cast<std::size_t>(month)] : "";
}

// 2000 is a leap year and 1900 is not, so the test for 400 must come before the one for 100.
bool isLeapYear(int32_t year) {
  if (year % 400 == 0) return true;
  if (year % 100 == 0) return false;
  return year % 4 == 0;
}

// Floor division keeps the time of day non-negative before 1970: -1 gives day -1 and 86399
// seconds, which is 23:59:59.
DateFields secondsToFields(int32_t seconds) {
  const int64_t days = floorDiv(seconds, kSecondsPerDay);
  const auto timeOfDay = static_cast<int32_t>(seconds - days * kSecondsPerDay);
  const CivilDate date = civilFromDays(days);
  DateFields fields;
  fields.year = static_cast<int32_t>(date.year);
  fields.month = date.month - 1;
  fields.day = date.day - 1;
  fields.weekday = static_cast<int32_t>(floorMod(days + 4, 7));  // 1970-01-01 was a Thursday
  fields.hour = timeOfDay / 3600;
  fields.minute = timeOfDay / 60 % 60;
  fields.second = timeOfDay % 60;
  return fields;
}

bool fieldsToSeconds(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                     int32_t& seconds) {
  seconds = 0;
  if (year < 0 || year > 9999 || month < 0 || month > 11) return false;
  // Relies on the month check above, since monthLength does not check its index.
  if (day < 0 || day >= monthLength(year, month)) return false;
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second > 59) return false;
  const int64_t total =
      daysFromCivil(year, month + 1, day + 1) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  // Years far from 1970 leave the 32-bit range; the count wraps as a 32-bit
  // register would, which the conversion to a narrower signed type defines.
  seconds = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(total)));
  return true;
}

void dateToString(int32_t seconds, TLabel& out) {
  const DateFields f = secondsToFields(seconds);
  DateText text;
  text.text(weekdayName(f.weekday)).text(" ").text(monthName(f.month)).text(" ").number(f.day + 1, 2);
  text.text(" ").number(f.hour, 2).text(":").number(f.minute, 2).text(":").number(f.second, 2);
  text.text(" ").number(f.year, 4).assignTo(out);
}

void dateToClockString(int32_t seconds, TLabel& out) {
  const DateFields f = secondsToFields(seconds);
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const int32_t clockHour = f.hour % 12 == 0 ? 12 : f.hour % 12;
  DateText text;
  text.text(weekdayName(f.weekday)).text(", ").number(clockHour, 2).text(":").number(f.minute, 2);
  text.text(":").number(f.second, 2).text(f.hour < 12 ? " AM" : " PM").assignTo(out);
}

void dateToNumericString(int32_t seconds, TLabel& out) {
  const DateFields f = secondsToFields(seconds);
  DateText text;
  text.number(f.year, 4).text("/").number(f.month + 1, 2).text("/").number(f.day + 1, 2);
  text.text(" ").number(f.hour, 2).text(":").number(f.minute, 2).text(":").number(f.second, 2).assignTo(out);
}

void dateToGmtString(int32_t seconds, TLabel& out) {
  const DateFields f = secondsToFields(seconds);
  DateText text;
  text.text(weekdayName(f.weekday)).text(", ").number(f.day + 1, 2).text(" ").text(monthName(f.month));
  text.text(" ").number(f.year, 4).text(" ").number(f.hour, 2).text(":").number(f.minute, 2);
  text.text(":").number(f.second, 2).text(" GMT").assignTo(out);
}

bool parseDate(TLabelArg text, int32_t& seconds) {
  seconds = 0;
  // 24 is the length dateToString writes; the fixed positions below, up to the year's last digit
  // at 23, depend on this check.
  if (text.length() < 24) return false;
  int32_t month = 0;
  while (month < 12 && !nameAt(text, 4, monthName(month))) ++month;
  if (month == 12) return false;
  const int32_t year = numberAt(text, 20, 4);
  const int32_t day = digitAt(text, 8) * 10 + digitAt(text, 9);
  int32_t result = 0;
  // Text days start at 1, so "00" becomes -1 and is refused.
  if (!fieldsToSeconds(year, month, day - 1, numberAt(text, 11, 2), numberAt(text, 14, 2),
                       numberAt(text, 17, 2), result)) {
    return false;
  }
  if (!nameAt(text, 0, weekdayName(secondsToFields(result).weekday))) return false;
  // Set only after the weekday has matched, so every failure leaves the caller with 0.
  seconds = result;
  return true;
}

// Can pass seconds straight through, because no check follows fieldsToSeconds, which itself leaves
// 0 on failure.
bool parseNumericDate(TLabelArg text, int32_t& seconds) {
  seconds = 0;
  if (text.length() < 19) return false;
  return fieldsToSeconds(numberAt(text, 0, 4), numberAt(text, 5, 2) - 1, numberAt(text, 8, 2) - 1,
                         numberAt(text, 11, 2), numberAt(text, 14, 2), numberAt(text, 17, 2), seconds);
}

}  // namespace QELbase
