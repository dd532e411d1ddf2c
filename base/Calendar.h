// Gregorian calendar arithmetic on 32-bit counts of seconds since
// 1970-01-01 00:00:00 UTC, and the date texts built from it. Nothing here
// applies a time zone: a caller that wants local wall-clock text passes a
// local reading (Time::gmtToLocal).
#pragma once

#include <cstdint>

#include "base/TLabel.h"

namespace QELbase {

// Calendar fields as the functions exchange them: month 0 to 11, day of the
// month 0-based (0 to 30), weekday 0 to 6 with Sunday 0.
struct DateFields {
  int32_t year = 1970;
  int32_t month = 0;
  int32_t day = 0;
  int32_t weekday = 4;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
};

// Weekday names from Sunday and month names from January, three letters each.
const char* weekdayName(int32_t weekday);
const char* monthName(int32_t month);

bool isLeapYear(int32_t year);

// Exact over the whole 32-bit range; -1 is 1969-12-31 23:59:59 (Wednesday).
DateFields secondsToFields(int32_t seconds);

// Validates the fields (year 0 to 9999, month 0 to 11, day below the month's
// length, hour below 24, minute below 60, second at most 59) and gives the
// seconds of that moment; dates outside the 32-bit range give the value
// modulo 2^32. On false the seconds are 0.
bool fieldsToSeconds(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                     int32_t& seconds);

// Date texts of the seconds read as UTC; each replaces the string's content
// and keeps its encoding.
// "Fri Jan 21 09:34:38 2005": asctime's layout without the line end, the day
// always two digits.
void dateToString(int32_t seconds, TLabel& out);
// "Fri, 09:34:38 AM" on the 12-hour clock (hour 0 is 12 AM, 12 is 12 PM).
void dateToClockString(int32_t seconds, TLabel& out);
// "2005/01/21 09:34:38".
void dateToNumericString(int32_t seconds, TLabel& out);
// "Fri, 21 Jan 2005 09:34:38 GMT".
void dateToGmtString(int32_t seconds, TLabel& out);

// Reads the layout of dateToString by fixed character positions; the
// characters between the fields are not looked at, a non-digit counts as 0,
// month and weekday names match without regard to case, and the weekday must
// be that of the date. False for a shorter text or an invalid date.
bool parseDate(TLabelArg text, int32_t& seconds);
// Reads the layout of dateToNumericString in the same way.
bool parseNumericDate(TLabelArg text, int32_t& seconds);

}  // namespace QELbase
