// Time: a moment as whole seconds since 1970-01-01 00:00:00 UTC and
// milliseconds; a parameter of its own (type code 75, keyword "time") and
// the library's clock.
//
// Seconds are 64-bit in memory, so values after 2038 keep their meaning.
// The stored form stays 32-bit: the low 32 bits of the seconds (read back
// sign-extended) and the milliseconds as an unsigned 32-bit word, 8 bytes.
// The text form is a quoted date ("Fri Jan 21 09:34:38 2005", UTC, no
// milliseconds) or the word now; a date that the 32-bit calendar cannot
// represent is refused rather than read as another moment.
//
// Conversions between UTC and local readings use the C runtime's calendar
// functions under lock order 12, so the caller must not hold a higher order.
#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "qel/Object.h"

class TLabel;

namespace QELbase {

class TokenStream;

// Hosts destroy values through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class Time final : public QELapi::Param, public Allocated {
 public:
  static constexpr uint32_t kTypeCode = 75;
  // Bounds of differenceMs.
  static constexpr int64_t kDifferenceLimitSeconds = 2000000;
  static constexpr int32_t kDifferenceClampMs = 2000000000;

  // Every setter normalises: seconds + floor(ms / 1000), ms mod 1000, so
  // -1 ms is one second less and 999 ms.
  explicit Time(int64_t seconds = 0, int64_t milliseconds = 0) { set(seconds, milliseconds); }
  Time(const Time&) = default;
  Time& operator=(const Time&) = default;
  ~Time() = default;

  // Slots 0 to 8 (QELapi::Param).
  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // Only the library's own creator is read from; any other gives false.
  bool readText(QELapi::Creator& creator) override;
  // A failed read leaves the value unchanged; the type code is not looked at.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  // The date of the seconds in double quotes; the milliseconds are not written.
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override { return 8; }
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  // All fields, the clock's zone and daylight flag included.
  void assign(const Time& other) { *this = other; }
  void set(int64_t seconds, int64_t milliseconds);
  void reset() { set(0, 0); }
  void add(int64_t seconds, int64_t milliseconds);
  void get(int64_t& seconds, int32_t& milliseconds) const;
  int64_t seconds() const { return m_seconds; }
  int32_t milliseconds() const { return m_milliseconds; }
  // Minutes west of UTC and the daylight-saving flag as the clock reported
  // them to now; copied along, read by nothing.
  int32_t zone() const { return m_zone; }
  int32_t daylight() const { return m_daylight; }

  Time& operator+=(int64_t milliseconds);
  Time& operator+=(const Time& other);
  Time& operator-=(int64_t milliseconds);
  Time& operator-=(const Time& other);
  friend Time operator+(Time a, int64_t milliseconds) { return a += milliseconds; }
  friend Time operator+(Time a, const Time& b) { return a += b; }
  friend Time operator-(Time a, int64_t milliseconds) { return a -= milliseconds; }
  friend Time operator-(Time a, const Time& b) { return a -= b; }

  // By seconds, then milliseconds; zone and daylight are not compared.
  bool operator==(const Time& other) const {
    return m_seconds == other.m_seconds && m_milliseconds == other.m_milliseconds;
  }
  std::strong_ordering operator<=>(const Time& other) const {
    if (const auto order = m_seconds <=> other.m_seconds; order != 0) return order;
    return m_milliseconds <=> other.m_milliseconds;
  }

  // The seconds, plus 1 when there are milliseconds: any part of a second
  // counts as a whole one.
  int64_t wholeSeconds() const;
  // a - b in milliseconds; when the seconds lie more than 2,000,000 apart,
  // 2,000,000,000 or -2,000,000,000 instead.
  static int32_t differenceMs(const Time& a, const Time& b);
  // wholeSeconds of this value minus that of the current UTC time.
  int64_t secondsFromNow() const;

  // The system clock with milliseconds, zone and daylight flag; with local
  // the seconds become a local reading.
  static Time now(bool local);
  // The seconds plus the local zone's offset at that moment, daylight saving
  // included; unchanged when the runtime cannot read the moment.
  static int64_t gmtToLocal(int64_t seconds);
  // The inverse: the runtime's local-time conversion of the UTC calendar
  // reading of the seconds, daylight saving left to the runtime.
  static int64_t localToGmt(int64_t seconds);

  // The text form from a token stream, failures reported on it; failure
  // leaves the value unchanged.
  bool readFrom(TokenStream& text);
  // The date of the seconds, the form of dateToString, without quotes; for
  // seconds beyond the 32-bit range the same layout of the true date.
  void dateText(TLabel& out) const;

 private:
  int64_t m_seconds = 0;
  uint16_t m_milliseconds = 0;
  int16_t m_zone = 0;
  int16_t m_daylight = 0;
};

#pragma GCC diagnostic pop

}  // namespace QELbase
