// The formatting engine and the print-at core through which every copy,
// append and format of a string runs.
//
// The engine reads a value from the argument list only for a directive that
// takes one, and never hands the list to the C library: integers are printed
// here and reals through std::to_chars, so no locale and no unknown directive
// can make anything read an argument that was not passed.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "base/TLabel.h"
#include "base/TextUnits.h"

using QELapi::kNarrow;
using QELapi::kWide;

namespace {

// One per engine run; positions count characters from the start of the
// outermost run's output.
struct Level {
  // Nested runs begin at their caller's start plus the characters put so far, so starts and
  // positions of different levels can be subtracted from one another.
  int64_t start;
  // Brought up to date just before a nested string and at an n directive; between these it lags
  // behind the output's count.
  int64_t position;
  const Level* outer;
  // Bytes per character of this run's source text, which a t or T marker looks up through
  // formatWidthAt.
  int32_t width;
};

// Where a run puts its characters. The count goes on past size, so one run both fills what fits
// and measures what the whole text needs; reaching limit ends both writing and counting.
template <class O>
struct Output {
  // May be null when size is 0; the run then measures without writing.
  O* buffer;
  int64_t size;
  int64_t limit;  // -1: none
  int64_t count = 0;

  bool full() const { return limit >= 0 && count >= limit; }
  // In 8-bit output a code of 256 or more becomes "?".
  void put(uint32_t c) {
    if (full()) return;
    if (count < size) buffer[count] = O(sizeof(O) == 1 && c >= 256 ? '?' : c);
    ++count;
  }
  // Bytes go through uint8_t so that a char above 127 does not sign-extend into a huge code, which
  // 8-bit output would turn into "?".
  void putText(const char* text, int64_t n) {
    for (int64_t i = 0; i < n; ++i) put(uint8_t(text[i]));
  }
  void repeat(uint32_t c, int64_t n) {
    for (int64_t i = 0; i < n && !full(); ++i) put(c);
  }
};

// One parsed directive, filled from left to right by runEngine and then handed by value or
// reference to the printing helpers, which settle negative widths and precisions themselves.
struct Directive {
  bool space = false, alternate = false, plus = false, minus = false;
  bool zeroFlag = false;  // as written; reals keep it with a precision
  bool zero = false;      // cleared by a precision, for integers
  bool hasWidth = false, hasPrecision = false;
  int32_t width = 0, precision = 0;
  // Sum of the size letters: h is -1, H -2, l +1 and L +2, clamped to -2 ... 2. So "hh" equals "H"
  // and "ll" equals "L".
  int32_t size = 0;
  // Set by Z: integers are then read as 64-bit values, as with size 2.
  bool pointerSized = false;
  int32_t charWidth = 0;  // 0: by letter and size; else from a t or T marker
  // Set by T: an s or S argument is a QELapi::TString pointer, whose own encoding decides how its
  // text is read.
  bool object = false;
};

// Read access for the directive parser. Past a given length it reads as 0, so the parser meets the
// end of a bounded source just like a terminator and needs no separate bound checks.
template <class F>
struct Source {
  const F* text;
  int64_t length;  // -1: to the terminator
  // Its bound checks tell a fuzzer nothing; what the engine compares the
  // character with is traced where it compares.
  QEL_UNTRACED uint32_t at(int64_t i) const {
    if (length >= 0 && i >= length) return 0;
    return std::make_unsigned_t<F>(text[i]);
  }
};

// Without a digit this gives 0 and leaves i alone, so "%.f" has precision 0. Longer numbers
// saturate at INT32_MAX instead of overflowing.
int32_t readDecimal(auto& src, int64_t& i) {
  int64_t value = 0;
  while (src.at(i) >= '0' && src.at(i) <= '9')
    value = std::min<int64_t>(value * 10 + (src.at(i++) - '0'), INT32_MAX);
  return int32_t(value);
}

// k steps outward from the given level; a negative k or one beyond the outermost run gives null,
// which storePosition reports as -1.
const Level* levelAt(const Level* level, int64_t k) {
  for (; level && k > 0; --k) level = level->outer;
  return k < 0 ? nullptr : level;
}

// Unlike levelAt this stops at the outermost run, so the result is a valid width for a k that is
// too large; k 0 means the format being read.
int32_t formatWidthAt(const Level* level, int32_t k) {
  for (; k > 0 && level->outer; --k) level = level->outer;
  return level->width;
}

// Integers: sign, prefix, zeros of the precision or the zero fill, digits.
template <class O>
void printInteger(Output<O>& out, uint64_t magnitude, bool negative, char conversion, Directive d) {
  // A negative width can come from a "*" argument and means left-adjusted, as in printf. INT32_MIN
  // has no positive counterpart and becomes INT32_MAX.
  if (d.width < 0) {
    d.minus = true;
    d.width = d.width == INT32_MIN ? INT32_MAX : -d.width;
  }
  const int64_t width = d.width;
  const bool isPointer = conversion == 'p';
  if (isPointer && magnitude == 0) {
    const int64_t pad = std::max<int64_t>(width - 5, 0);
    if (!d.minus) out.repeat(' ', pad);
    out.putText("(nil)", 5);
    if (d.minus) out.repeat(' ', pad);
    return;
  }
  // Other pointers print like "%#x", with the 0x prefix, but can take a sign flag as well.
  if (isPointer) d.alternate = true;
  const bool isSigned = conversion == 'd' || conversion == 'i' || isPointer;
  const int32_t base = conversion == 'o'                                       ? 8
                       : (conversion == 'x' || conversion == 'X' || isPointer) ? 16
                                                                               : 10;
  const char* digitSet = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  // The default of 1 makes zero print as "0": the digit loop yields nothing for magnitude 0 and
  // one precision zero stands in. An explicit precision of 0 prints no digit for it.
  const int64_t precision = d.hasPrecision && d.precision >= 0 ? d.precision : 1;

  char sign = 0;
  if (negative) {
    sign = '-';
  } else if (isSigned && d.plus) {
    sign = '+';
  } else if (isSigned && d.space) {
    sign = ' ';
  }
  // The longest case is a 64-bit value in octal, 22 digits, stored with the lowest digit first.
  char digits[24];
  int32_t nDigits = 0;
  for (uint64_t v = magnitude; v; v /= base) digits[nDigits++] = digitSet[v % base];

  // With "#" an octal number starts with a zero. The value 0 already has one when the precision is
  // at least 1, so it gets no second.
  const bool octalZero = base == 8 && d.alternate && !(magnitude == 0 && precision >= 1);
  const bool hexPrefix = base == 16 && d.alternate && magnitude != 0;
  const int64_t prefixLength = octalZero ? 1 : hexPrefix ? 2 : 0;
  // The octal prefix counts towards the precision: 8 with "%#.3o" has digits "10" and one prefix
  // zero, so none is added and the result is "010".
  int64_t zeros = std::max<int64_t>(precision - nDigits - (octalZero ? 1 : 0), 0);
  const int64_t fixed = (sign ? 1 : 0) + prefixLength + nDigits;
  // Zero fill is folded into the precision zeros so that it lands between sign and digits. For -42
  // with "%06d", fixed is 3 and zeros becomes 3, giving "-00042".
  if (d.zero) zeros = std::max(zeros, width - fixed);
  const int64_t total = fixed + zeros;
  const int64_t pad = std::max<int64_t>(width - total, 0);

  if (!d.zero && !d.minus) out.repeat(' ', pad);
  if (sign) out.put(uint8_t(sign));
  if (octalZero && !(nDigits == 0 && zeros > 0)) out.put('0');
  if (hexPrefix) {
    out.put('0');
    out.put(conversion == 'X' ? 'X' : 'x');
  }
  out.repeat('0', zeros);
  for (int32_t k = nDigits - 1; k >= 0; --k) out.put(uint8_t(digits[k]));
  if (d.minus && !d.zero) out.repeat(' ', pad);
}

// Reals, with the C library's rules for the flags, width and precision; the
// output is written only when it is at most 512 characters long.
constexpr int64_t kMaxRealText = 512;

// Writes the unsigned body and returns its length, or -1 when it cannot be produced. The caller
// passes the absolute value and adds sign, padding and upper case, so infinity and NaN are written
// in lower case here.
int32_t realBody(char* out, int32_t room, double value, char conversion, const Directive& d) {
  const char lower = char(conversion | 0x20);
  int32_t precision = d.hasPrecision && d.precision >= 0 ? d.precision : 6;
  if (!std::isfinite(value)) {
    std::memcpy(out, std::isnan(value) ? "nan" : "inf", 3);
    return 3;
  }
  // That many decimals alone exceed the longest text that is written, so the conversion is refused
  // before any work is done.
  if (lower != 'g' && precision > kMaxRealText) return -1;
  if (lower == 'g' && precision == 0) precision = 1;
  if (lower == 'g' && d.alternate && precision > kMaxRealText) return -1;
  // Beyond 800 significant digits the exact expansion of a double has ended.
  if (lower == 'g') precision = std::min(precision, 800);
  char* end = out + room;
  std::to_chars_result r{};
  if (lower == 'f') {
    r = std::to_chars(out, end, value, std::chars_format::fixed, precision);
  } else if (lower == 'e') {
    r = std::to_chars(out, end, value, std::chars_format::scientific, precision);
  } else if (!d.alternate) {
    r = std::to_chars(out, end, value, std::chars_format::general, precision);
  } else {
    // "#g" keeps its trailing zeros: e or f style chosen by the exponent, as printf does.
    r = std::to_chars(out, end, value, std::chars_format::scientific, precision - 1);
    // The exponent must come from the rounded text, as rounding can raise it: 9.9999999 with "%#g"
    // reads 1.00000e+01, so exponent 1 leaves 6 - 1 - 1 = 4 decimals and the result is "10.0000".
    if (r.ec != std::errc()) return -1;
    const char* e = std::find(out, r.ptr, 'e');
    int32_t exponent = 0;
    // from_chars accepts a minus but no plus sign, hence the extra step over "+".
    std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exponent);
    if (precision > exponent && exponent >= -4) {
      r = std::to_chars(out, end, value, std::chars_format::fixed, precision - 1 - exponent);
    }
  }
  if (r.ec != std::errc()) return -1;
  int32_t n = int32_t(r.ptr - out);
  // The "#" flag demands a decimal point even without decimals. It goes before the exponent, or at
  // the end when there is none: 3 gives "3." with "%#.0f" and "3.e+00" with "%#.0e".
  if (d.alternate && std::find(out, out + n, '.') == out + n && n + 1 < room) {
    char* e = std::find(out, out + n, 'e');
    std::memmove(e + 1, e, size_t(out + n - e));
    *e = '.';
    ++n;
  }
  return n;
}

template <class O>
void printFloat(Output<O>& out, double value, char conversion, Directive d) {
  if (d.width < 0) {
    d.minus = true;
    d.width = d.width == INT32_MIN ? INT32_MAX : -d.width;
  }
  // Fixed notation is the longest: 309 integer digits of the largest double, a point and 512
  // decimals make 822 characters.
  char body[1200];
  // The sign is taken from the value's sign bit further down, so negative zero keeps its minus.
  const int32_t n = realBody(body, int32_t(sizeof(body)), std::fabs(value), conversion, d);
  if (n < 0) return;
  if (conversion >= 'A' && conversion <= 'Z') {
    for (int32_t k = 0; k < n; ++k) body[k] = char(body[k] >= 'a' && body[k] <= 'z' ? body[k] - 32 : body[k]);
  }
  char sign = 0;
  if (std::signbit(value)) {
    sign = '-';
  } else if (d.plus) {
    sign = '+';
  } else if (d.space) {
    sign = ' ';
  }
  const int64_t total = n + (sign ? 1 : 0);
  const int64_t pad = std::max<int64_t>(int64_t(d.width) - total, 0);
  // Too long a result prints nothing at all. The argument has been read by then, so the directives
  // that follow still get their own values.
  if (total + pad > kMaxRealText) return;
  // Infinity and NaN are padded with blanks instead of zeros. For -2.5 with "%06.1f" the total is
  // 4 and the pad 2, and the zeros go after the sign: "-002.5".
  const bool zeroFill = d.zeroFlag && !d.minus && std::isfinite(value);
  if (!zeroFill && !d.minus) out.repeat(' ', pad);
  if (sign) out.put(uint8_t(sign));
  if (zeroFill) out.repeat('0', pad);
  out.putText(body, n);
  if (d.minus) out.repeat(' ', pad);
}

// Declared ahead because printString calls it and it calls printString. The result is the number
// of characters the run counted, which may exceed what was written.
template <class F, class O>
int64_t runEngine(const Level* outer, O* buffer, int64_t size, int64_t limit, const F* text, int64_t length,
                  bool formatting, va_list* args, int64_t start);

// A string argument, run one level deeper at the current output position.
template <class O>
void printString(Output<O>& out, Level& level, const void* text, uint8_t encoding, const Directive& d,
                 va_list* args) {
  // A null text adds nothing; its argument has been consumed all the same.
  if (!text || (encoding != kNarrow && encoding != kWide)) return;
  // The precision caps the characters taken from the string; a negative one means no cap.
  int64_t limit = d.hasPrecision && d.precision >= 0 ? d.precision : -1;
  // A nested run may not outgrow the limit of the run around it: with limit 10, 7 characters put
  // and precision 5, it gets min(5, 3) = 3.
  if (out.limit >= 0) limit = limit < 0 ? out.limit - out.count : std::min(limit, out.limit - out.count);
  // An n directive inside the nested text can ask for this level's position, so it must be current
  // before the call.
  level.position = level.start + out.count;
  // Once the buffer is full the nested run gets null and merely counts, which keeps the measured
  // length complete.
  O* at = out.count < out.size ? out.buffer + out.count : nullptr;
  const int64_t room = at ? out.size - out.count : 0;
  // With the "#" flag the string is itself a format and takes its values from the same argument
  // list; otherwise its percent signs are plain characters.
  const int64_t written =
      encoding == kNarrow
          ? runEngine<char, O>(&level, at, room, limit, static_cast<const char*>(text), -1, d.alternate, args,
                               level.position)
          : runEngine<char16_t, O>(&level, at, room, limit, static_cast<const char16_t*>(text), -1,
                                   d.alternate, args, level.position);
  out.count += written;
}

// The n conversion: a position of one level minus the start of another.
void storePosition(const Level& level, const Directive& d, int32_t* target) {
  // Number of runs around this one, which is the index of the outermost level counted from here.
  int64_t depth = 0;
  for (const Level* l = level.outer; l; l = l->outer) ++depth;
  // The width picks the level whose start is subtracted: the outermost by default, this one with
  // the 0 flag. Take "cd%n" nested by "ab%#s": its start is 2 and its position 4, so it stores 4,
  // and "%0n" in its place stores 2.
  const int64_t widthLevel = d.hasWidth ? d.width : d.zero ? 0 : depth;
  // The precision picks the level whose position is taken, by default this one. In the same nested
  // text "%.1n" takes the outer position 2, where the nested run began.
  int64_t precisionLevel = d.hasPrecision ? d.precision : 0;
  // The position may not come from a level further out than the one whose start is subtracted.
  if (d.hasPrecision && widthLevel >= 0 && precisionLevel > widthLevel) precisionLevel = widthLevel;
  const Level* from = levelAt(&level, widthLevel);
  const Level* to = levelAt(&level, precisionLevel);
  if (target) *target = from && to ? int32_t(to->position - from->start) : -1;
}

// The test for 0 is needed because strchr also finds the terminator of its list. Conversions
// outside the list are copied to the output as written.
bool takesValue(char c) { return c != 0 && std::strchr("diuoxXpcCsSeEfFgGn", c) != nullptr; }

// n units of a source as the engine puts them: 8-bit text widens unit for
// unit, 16-bit text narrows with "?" for codes from 256 up. The ranges may
// overlap only when the widths agree.
template <class F, class O>
QEL_UNTRACED void copyUnits(O* buffer, const F* text, int64_t n) {
  if constexpr (std::is_same_v<F, O>) {
    // A move rather than a copy, since printAt may pass a source that overlaps its own target when
    // the widths agree.
    std::char_traits<O>::move(buffer, text, size_t(n));
  } else if constexpr (sizeof(O) == 2) {
    // Read as unsigned, bytes from 128 up widen to the codes 128 to 255 instead of being
    // sign-extended.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (int64_t i = 0; i < n; ++i) buffer[i] = O(bytes[i]);
  } else {
    for (int64_t i = 0; i < n; ++i) buffer[i] = O(text[i] >= 256 ? '?' : text[i]);
  }
}

// The engine with formatting off, in one pass: the source up to its
// terminator, its length or the limit, whichever comes first, 8-bit output
// taking "?" for codes from 256 up, only the first size characters written.
// Gives the count.
template <class F, class O>
QEL_UNTRACED int64_t copyPlain(O* buffer, int64_t size, int64_t limit, const F* text, int64_t length) {
  // The smaller of length and limit, where a negative value means unbounded; it stays negative
  // when both are.
  const int64_t bound = limit < 0 ? length : length < 0 ? limit : std::min(length, limit);
  int64_t n = bound;
  // Only an unbounded source must be terminated. With a bound the search looks no further than it,
  // so a string printed with a precision needs no terminator within reach.
  if (bound < 0) {
    n = int64_t(std::char_traits<F>::length(text));
  } else if (const F* end = std::char_traits<F>::find(text, size_t(bound), F(0))) {
    n = end - text;
  }
  // What is written may be cut, but the full n is returned, from which the caller learns the size
  // it needs.
  const int64_t fits = buffer ? std::min(n, size) : 0;
  if (fits > 0) copyUnits(buffer, text, fits);
  return n;
}

// The literal text from index i on, up to a directive, the terminator, the
// source's length or a full output, put as Output::put puts each character.
// Gives the characters taken.
template <class F, class O>
QEL_UNTRACED int64_t putLiteral(Output<O>& out, const F* text, int64_t length, int64_t i) {
  int64_t k = i;
  for (; length < 0 || k < length; ++k) {
    const uint32_t c = std::make_unsigned_t<F>(text[k]);
    if (c == 0 || c == '%' || (out.limit >= 0 && out.count >= out.limit)) break;
    if (out.count < out.size) out.buffer[out.count] = O(sizeof(O) == 1 && c >= 256 ? '?' : c);
    ++out.count;
  }
  return k - i;
}

// The engine proper: literal stretches are put as they come, and each directive is parsed in the
// order flags, width, precision, size or marker, letter. Nested runs advance the same argument
// list, so values must be passed in the order in which the directives are reached.
template <class F, class O>
int64_t runEngine(const Level* outer, O* buffer, int64_t size, int64_t limit, const F* text, int64_t length,
                  bool formatting, va_list* args, int64_t start) {
  // Without formatting a percent sign has no meaning and no level is needed.
  if (!formatting) return copyPlain(buffer, size, limit, text, length);
  Output<O> out{buffer, buffer ? size : 0, limit};
  Level level{start, start, outer, int32_t(sizeof(F))};
  const Source<F> src{text, length};
  int64_t i = 0;
  // A full output ends the run at once, and directives not yet reached read no values.
  for (uint32_t c = src.at(0); c != 0 && !out.full(); c = src.at(i)) {
    if (c != '%') {
      // At least one character is taken, because c is neither 0 nor a percent sign and the output
      // is not full; the loop therefore moves on.
      i += putLiteral(out, text, length, i);
      continue;
    }
    // Remembers the percent sign, so that a directive that cannot be carried out is put back into
    // the output exactly as written.
    const int64_t opened = i++;
    auto copyLiteral = [&](int64_t end) {
      for (int64_t k = opened; k < end; ++k) out.put(src.at(k));
    };
    if (src.at(i) == '%') {
      out.put('%');
      ++i;
      continue;
    }
    Directive d;
    for (;; ++i) {
      const uint32_t f = src.at(i);
      if (f == ' ') {
        d.space = true;
      } else if (f == '#') {
        d.alternate = true;
      } else if (f == '+') {
        d.plus = true;
      } else if (f == '-') {
        d.minus = true;
      } else if (f == '0') {
        d.zeroFlag = d.zero = true;
      } else {
        break;
      }
    }
    // A "*" takes its value before the one to be printed. Without an argument list nothing is
    // read, and the directive ends up copied as text.
    if (src.at(i) == '*') {
      ++i;
      d.hasWidth = true;
      if (args) d.width = va_arg(*args, int32_t);
    } else if (src.at(i) >= '0' && src.at(i) <= '9') {
      d.hasWidth = true;
      d.width = readDecimal(src, i);
    }
    if (src.at(i) == '.') {
      ++i;
      d.hasPrecision = true;
      d.zero = false;
      if (src.at(i) == '*') {
        ++i;
        if (args) d.precision = va_arg(*args, int32_t);
      } else {
        d.precision = readDecimal(src, i);
      }
    }
    // Size letters may repeat and add up; a Z, t or T ends the loop, as does a character that is
    // none of these.
    for (bool sizing = true; sizing;) {
      switch (src.at(i)) {
        case 'h':
          d.size -= 1, ++i;
          break;
        case 'H':
          d.size -= 2, ++i;
          break;
        case 'l':
          d.size += 1, ++i;
          break;
        case 'L':
          d.size += 2, ++i;
          break;
        case 'Z':
          d.pointerSized = true, ++i;
          sizing = false;
          break;
        case 't':
        case 'T':
          d.object = src.at(i++) == 'T';
          // After the marker, "d" means 8-bit; otherwise an optional "f" and a number name a
          // format level. "%ts" thus reads a string of the current format's own width, "%t1s" one
          // of the width of the format around it. The "d" belongs to the marker, so a conversion
          // letter must still follow.
          if (src.at(i) == 'd') {
            d.charWidth = 1, ++i;
          } else {
            if (src.at(i) == 'f') ++i;
            d.charWidth = formatWidthAt(&level, readDecimal(src, i));
          }
          sizing = false;
          break;
        default:
          sizing = false;
      }
    }
    d.size = std::clamp(d.size, -2, 2);
    const uint32_t letter = src.at(i);
    // The source ended inside the directive: what there is of it becomes text and the run is over.
    if (letter == 0) {
      copyLiteral(i);
      break;
    }
    ++i;
    // Narrowing must not create a letter: U+0164 cut to 8 bits would be "d". Codes from 128 up
    // become 0, which takesValue rejects.
    const char conversion = letter < 128 ? char(letter) : '\0';
    if (!takesValue(conversion) || !args) {
      copyLiteral(i);
      continue;
    }
    const bool wideByLetter = conversion == 'C' || conversion == 'S';
    // A marker outranks the size letters and these outrank the case of the letter: "%hS" reads
    // 8-bit text, "%ls" UTF-16. A plain "%s" means 8-bit text even in a UTF-16 format.
    const int32_t charWidth = d.charWidth    ? d.charWidth
                              : d.size < 0   ? 1
                              : d.size > 0   ? 2
                              : wideByLetter ? 2
                                             : 1;
    switch (conversion) {
      case 'd':
      case 'i': {
        int64_t v = 0;
        if (d.pointerSized || d.size == 2) {
          v = va_arg(*args, int64_t);
        } else {
          // Smaller integers arrive promoted to int, so a full int is read and then cut: 300 with
          // "%hhd" prints 44.
          const int32_t raw = va_arg(*args, int32_t);
          v = d.size == -2 ? int8_t(raw) : d.size == -1 ? int16_t(raw) : raw;
        }
        // Negating in unsigned arithmetic gives the right magnitude for INT64_MIN too, where a
        // signed negation would overflow.
        printInteger(out, v < 0 ? 0 - uint64_t(v) : uint64_t(v), v < 0, conversion, d);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        uint64_t v = 0;
        if (d.pointerSized || d.size == 2) {
          v = va_arg(*args, uint64_t);
        } else {
          // Read at full width and cut in the same way: 65537 with "%hu" prints 1.
          const uint32_t raw = va_arg(*args, uint32_t);
          v = d.size == -2 ? uint8_t(raw) : d.size == -1 ? uint16_t(raw) : raw;
        }
        printInteger(out, v, false, conversion, d);
        break;
      }
      case 'p':
        printInteger(out, uint64_t(reinterpret_cast<uintptr_t>(va_arg(*args, void*))), false, 'p', d);
        break;
      case 'c':
      case 'C': {
        const uint32_t raw = va_arg(*args, uint32_t);
        // The code is cut to its character width before it is put. Flags, width and precision have
        // no effect here, and a 0 is put and counted like another character.
        out.put(charWidth == 1 ? uint8_t(raw) : char16_t(raw));
        break;
      }
      case 's':
      case 'S':
        if (d.object) {
          const auto* s = va_arg(*args, const QELapi::TString*);
          if (s) printString(out, level, s->data(), s->encoding(), d, args);
        } else {
          printString(out, level, va_arg(*args, const void*), uint8_t(charWidth == 1 ? kNarrow : kWide), d,
                      args);
        }
        break;
      case 'n':
        level.position = level.start + out.count;
        storePosition(level, d, va_arg(*args, int32_t*));
        break;
      default:
        // The letters left over from takesValue are the real conversions; a float argument has
        // been promoted to double by the call.
        printFloat(out, va_arg(*args, double), conversion, d);
    }
  }
  return out.count;
}

// Runs the engine for a pair of encodings into an untyped buffer.
int32_t runTyped(uint8_t outputEncoding, void* output, int64_t size, uint8_t sourceEncoding,
                 const void* source, int64_t length, bool formatting, va_list* args) {
  // Encodings other than kNarrow are treated as UTF-16 here, so printAt turns unknown ones away
  // beforehand.
  if (outputEncoding == kNarrow && sourceEncoding == kNarrow) {
    return TLabel::printInto(static_cast<char*>(output), int32_t(size), static_cast<const char*>(source),
                             int32_t(length), formatting, args);
  }
  if (outputEncoding == kNarrow) {
    return TLabel::printInto(static_cast<char*>(output), int32_t(size), static_cast<const char16_t*>(source),
                             int32_t(length), formatting, args);
  }
  if (sourceEncoding == kNarrow) {
    return TLabel::printInto(static_cast<char16_t*>(output), int32_t(size), static_cast<const char*>(source),
                             int32_t(length), formatting, args);
  }
  return TLabel::printInto(static_cast<char16_t*>(output), int32_t(size),
                           static_cast<const char16_t*>(source), int32_t(length), formatting, args);
}

int32_t unitBytes(uint8_t encoding) { return encoding == kWide ? 2 : 1; }

QEL_UNTRACED int32_t typedLength(uint8_t encoding, const void* text) {
  return encoding == kWide ? QELtext::textLength(static_cast<const char16_t*>(text))
                           : QELtext::textLength(static_cast<const char*>(text));
}

// The length of a text, read no further than limit characters.
QEL_UNTRACED int32_t typedLength(uint8_t encoding, const void* text, int32_t limit) {
  const auto scan = [limit](const auto* units) {
    using C = std::remove_cvref_t<decltype(*units)>;
    // A null result means that no terminator lies within the limit, and the limit itself is then
    // the length.
    const C* end = std::char_traits<C>::find(units, size_t(limit), C(0));
    return end ? int32_t(end - units) : limit;
  };
  return encoding == kWide ? scan(static_cast<const char16_t*>(text)) : scan(static_cast<const char*>(text));
}

// n source units and a terminator into output, as the engine copies them.
void copyTyped(uint8_t outputEncoding, void* output, uint8_t sourceEncoding, const void* source, int64_t n) {
  // The output needs room for n + 1 units. Source and output may overlap only when their encodings
  // agree.
  const bool narrowSource = sourceEncoding == kNarrow;
  if (outputEncoding == kNarrow) {
    auto* out = static_cast<char*>(output);
    narrowSource ? copyUnits(out, static_cast<const char*>(source), n)
                 : copyUnits(out, static_cast<const char16_t*>(source), n);
    out[n] = 0;
    return;
  }
  auto* out = static_cast<char16_t*>(output);
  narrowSource ? copyUnits(out, static_cast<const char*>(source), n)
               : copyUnits(out, static_cast<const char16_t*>(source), n);
  out[n] = 0;
}

// The first p characters of an old text in a new buffer, converted by the
// whole-string rules; NUL characters fill from the old end up to p.
template <class S, class D>
void carryOver(const S* old, D* buffer, int64_t p) {
  // The count includes the terminator, so 1 stands for an empty text: a null old text leaves all p
  // characters to the fill below.
  int32_t count = 1;
  // The room passed is p + 1, so the buffer must hold one character beyond the prefix; the text
  // printed at p later overwrites it.
  if (old) QELtext::convertInto<S, D>(old, buffer, int32_t(p + 1), &count);
  // With an old text "ab" and p 5, the count is 3 and indexes 2 to 4 become 0, so no uninitialized
  // memory is left before p.
  for (int64_t k = std::min<int64_t>(count - 1, p); k < p; ++k) buffer[k] = 0;
}

// An old encoding that is neither 8-bit nor UTF-16 counts as having no text.
void carryOverTyped(uint8_t oldEncoding, const void* old, uint8_t encoding, void* buffer, int64_t p) {
  const bool oldNarrow = oldEncoding == kNarrow;
  const bool oldWide = oldEncoding == kWide;
  if (encoding == kNarrow) {
    auto* out = static_cast<char*>(buffer);
    if (oldWide) return carryOver(static_cast<const char16_t*>(old), out, p);
    return carryOver(oldNarrow ? static_cast<const char*>(old) : nullptr, out, p);
  }
  auto* out = static_cast<char16_t*>(buffer);
  if (oldWide) return carryOver(static_cast<const char16_t*>(old), out, p);
  carryOver(oldNarrow ? static_cast<const char*>(old) : nullptr, out, p);
}

// Copies of a va_list for the two engine runs of printAt.
struct ArgCopies {
  // A list that a run has read from cannot be rewound, so both copies are made before the first
  // run starts, and the caller's list stays where it was.
  va_list first, second;
  bool present;
  explicit ArgCopies(va_list* args) : present(args != nullptr) {
    if (present) {
      va_copy(first, *args);
      va_copy(second, *args);
    }
  }
  ~ArgCopies() {
    if (present) {
      va_end(first);
      va_end(second);
    }
  }
  // A copied object would end the same lists twice.
  ArgCopies(const ArgCopies&) = delete;
  ArgCopies& operator=(const ArgCopies&) = delete;
  // Null tells the engine that there are no values; directives that want one are then copied as
  // text.
  va_list* firstRun() { return present ? &first : nullptr; }
  va_list* secondRun() { return present ? &second : nullptr; }
};

}  // namespace

template <class F, class O>
int32_t TLabel::printInto(O* output, int32_t size, const F* source, int32_t sourceLength, bool formatting,
                          va_list* args) {
  // A null output or a size below 1 turns the call into a pure measurement.
  const int64_t room = output ? std::max(size, 0) : 0;
  // Capped so that count + 1 still fits the result type.
  const int64_t count = std::min<int64_t>(
      runEngine<F, O>(nullptr, output, room, -1, source, sourceLength, formatting, args, 0), INT32_MAX - 1);
  // Strictly less, because the terminator needs a place too. "abc" into size 4 returns 4; into
  // size 3 it leaves "ab" and returns -4.
  if (count < room) {
    output[count] = 0;
    return int32_t(count + 1);
  }
  if (room > 0) output[room - 1] = 0;
  return int32_t(-(count + 1));
}

// The template is defined in this source file, so callers elsewhere link against these four
// instantiations.
template int32_t TLabel::printInto<char, char>(char*, int32_t, const char*, int32_t, bool, va_list*);
template int32_t TLabel::printInto<char16_t, char>(char*, int32_t, const char16_t*, int32_t, bool, va_list*);
template int32_t TLabel::printInto<char, char16_t>(char16_t*, int32_t, const char*, int32_t, bool, va_list*);
template int32_t TLabel::printInto<char16_t, char16_t>(char16_t*, int32_t, const char16_t*, int32_t, bool,
                                                       va_list*);

// Plain copies know their length and either fit in place or go to a new buffer. Formatting first
// tries the current buffer, which also measures, and repeats the run in a larger one if the result
// was cut. Characters before the position are kept in both cases.
void TLabel::printAt(uint8_t targetEncoding, int32_t* position, uint8_t sourceEncoding, const void* source,
                     int32_t start, int32_t end, bool formatting, va_list* args) {
  if (targetEncoding != kNarrow && targetEncoding != kWide) return;
  if (sourceEncoding != kNarrow && sourceEncoding != kWide) return;
  static const char16_t kNothing[1] = {0};
  // A null source prints as an empty text; the 16-bit zero terminates it in either encoding.
  if (!source) source = kNothing;
  const int64_t p = position ? std::max(*position, 0) : 0;
  // A range is read no further than its end: the rest of the text cannot change it.
  const int32_t sourceLength =
      end < 0 ? typedLength(sourceEncoding, source) : typedLength(sourceEncoding, source, end);
  // Start and end are brought into the text: "hello" from 2 to 10 gives from 2 and count 3, "llo".
  // A start beyond the end gives count 0.
  const int32_t from = std::clamp(start, 0, sourceLength);
  const int32_t count = end < 0 ? -1 : std::max(std::min(end, sourceLength) - from, 0);
  const void* text = static_cast<const char*>(source) + int64_t(from) * unitBytes(sourceEncoding);

  // Stays 0 for a borrowed buffer or one of another encoding, and since no position is below 0,
  // both paths further down then allocate instead of writing into it.
  uint32_t capacity = 0;
  if (m_owns && targetEncoding == m_encoding) {
    capacity = m_capacity;
    // An owned buffer without a recorded capacity is known to hold at least its text and
    // terminator.
    if (capacity == 0 && m_text) capacity = uint32_t(length() + 1);
  }
  m_capacity = capacity;

  // A source inside this string's buffer would be overwritten while it is read.
  QELbase::Vector<char> sourceCopy;
  const auto* own = static_cast<const char*>(m_text);
  const auto* at = static_cast<const char*>(text);
  // The text's own length is scanned only for a source past the capacity.
  const auto inside = [&] {
    if (!own || at < own) return false;
    // The second test also finds a source in a borrowed buffer or one of another encoding, where
    // the capacity is 0.
    return at < own + int64_t(capacity) * unitBytes(targetEncoding) || at < own + byteSize();
  };
  const int32_t units = count >= 0 ? count : sourceLength - from;
  const auto copySource = [&] {
    sourceCopy.assign(at, at + int64_t(units) * unitBytes(sourceEncoding));
    // Two zero bytes terminate the copy in either encoding, which a run without a given length
    // relies on.
    sourceCopy.resize(sourceCopy.size() + 2, 0);
    text = sourceCopy.data();
  };
  const int32_t width = unitBytes(targetEncoding);
  const auto oldLength = [this]() -> int64_t {
    return (m_encoding == kNarrow || m_encoding == kWide) ? length() : 0;
  };

  if (!formatting) {
    // A plain copy: its length is known, so it needs no measuring run, and a
    // buffer too small is replaced before anything is written.
    const int64_t n = std::min(units, INT32_MAX - 1);
    // One place must remain for the terminator. With capacity 8 and p 5, two characters fit in
    // place; three need index 8, so the buffer grows to at least max(9, 16) = 16.
    if (p + n < capacity) {
      // Units of one width move safely over themselves; a conversion does not.
      if (sourceEncoding != targetEncoding && inside()) copySource();
      copyTyped(targetEncoding, static_cast<char*>(m_text) + p * width, sourceEncoding, text, n);
    } else {
      // The old buffer, and a source inside it, last until the new one is installed.
      const int64_t grown = std::max({p + n + 1, 2 * int64_t(capacity), oldLength() + 1, int64_t(1)});
      // Positions and lengths are int32_t, so a larger buffer could not be addressed.
      if (grown > INT32_MAX) throw std::bad_alloc();
      void* buffer = QELbase::allocate(uint64_t(grown) * width);
      // The prefix goes in first, because its conversion may also write at index p, where the new
      // text begins.
      if (p > 0) carryOverTyped(m_encoding, m_text, targetEncoding, buffer, p);
      copyTyped(targetEncoding, static_cast<char*>(buffer) + p * width, sourceEncoding, text, n);
      installOwned(targetEncoding, buffer, uint32_t(grown));
    }
    if (position) *position = int32_t(p + n);
    return;
  }

  // Formatted output can overtake the source it is read from, so here a source inside the buffer
  // is copied even when the encodings agree.
  if (inside()) copySource();
  ArgCopies copies(args);
  // With no room at p the first run gets null and just measures.
  void* inPlace = p < capacity ? static_cast<char*>(m_text) + p * width : nullptr;
  // This run may overwrite the old text from p on even if it turns out too long. That is why only
  // the first p characters are carried over, and why a value argument must not point into this
  // buffer.
  const int32_t result = runTyped(targetEncoding, inPlace, inPlace ? capacity - p : 0, sourceEncoding, text,
                                  count, formatting, copies.firstRun());
  if (result >= 0) {
    if (position) *position = int32_t(p + result - 1);
    return;
  }
  // A negative result is -(characters + 1), so p - result includes the terminator: p 4 and result
  // -7 need 11. Doubling the capacity keeps repeated appends from reallocating each time.
  const int64_t grown = std::max({p - int64_t(result), 2 * int64_t(capacity), oldLength() + 1, int64_t(1)});
  if (grown > INT32_MAX) throw std::bad_alloc();
  void* buffer = QELbase::allocate(uint64_t(grown) * width);
  if (p > 0) carryOverTyped(m_encoding, m_text, targetEncoding, buffer, p);
  // The second run reads the same values from its own copy of the list, and n directives store
  // their positions again.
  const int32_t written = runTyped(targetEncoding, static_cast<char*>(buffer) + p * width, grown - p,
                                   sourceEncoding, text, count, formatting, copies.secondRun());
  installOwned(targetEncoding, buffer, uint32_t(grown));
  if (position) *position = int32_t(p + std::abs(written) - 1);
}

// Uses this string's own encoding, converting the text if needed; with an encoding that is neither
// 8-bit nor UTF-16 nothing changes.
void TLabel::writeAt(int32_t* position, TLabelArg text) {
  printAt(m_encoding, position, text.encoding(), text.data(), 0, -1, false, nullptr);
}

void TLabel::writeRangeAt(int32_t* position, TLabelArg text, int32_t start, int32_t end) {
  printAt(m_encoding, position, text.encoding(), text.data(), start, end, false, nullptr);
}

void TLabel::vformatAt(int32_t* position, TLabelArg format, va_list args) {
  // On platforms where va_list is an array type, the parameter has decayed to a pointer and its
  // address is no va_list*. The local copy has the right type and leaves the caller's list unread.
  va_list values;
  va_copy(values, args);
  printAt(m_encoding, position, format.encoding(), format.data(), 0, -1, true, &values);
  va_end(values);
}

void TLabel::formatAt(int32_t* position, TLabelArg format, ...) {
  va_list args;
  va_start(args, format);
  vformatAt(position, format, args);
  va_end(args);
}

// A null position means index 0, so the old text is replaced while the encoding, and a buffer that
// is large enough, are kept.
void TLabel::vformat(TLabelArg format, va_list args) { vformatAt(nullptr, format, args); }

void TLabel::format(TLabelArg format, ...) {
  va_list args;
  va_start(args, format);
  vformatAt(nullptr, format, args);
  va_end(args);
}

int32_t TLabel::append(TLabelArg text) {
  int32_t position = length();
  writeAt(&position, text);
  // Measured anew rather than taken from the position, so the result is the length up to the first
  // terminator in the text.
  return length();
}

int32_t TLabel::vappendFormat(TLabelArg format, va_list args) {
  int32_t position = length();
  vformatAt(&position, format, args);
  return length();
}

int32_t TLabel::appendFormat(TLabelArg format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t n = vappendFormat(format, args);
  va_end(args);
  return n;
}

void TLabel::prepend(TLabelArg text) {
  if (m_encoding != kNarrow && m_encoding != kWide) return;
  // The result is built in a separate label, so this string's text, and an argument that views it,
  // stay intact until takeFrom at the end.
  TLabel front;
  // Set before assigning because assign keeps the target's encoding; the joined text thus stays in
  // the encoding of this string.
  front.m_encoding = m_encoding;
  front.assign(text);
  front.append(*this);
  takeFrom(front);
}

void TLabel::vprependFormat(TLabelArg format, va_list args) {
  if (m_encoding != kNarrow && m_encoding != kWide) return;
  TLabel front;
  front.m_encoding = m_encoding;
  // Formatting into a separate label lets the format and its values refer to this string's own
  // text, which printAt would not allow for values in its target.
  front.vformat(format, args);
  prepend(front);
}

void TLabel::prependFormat(TLabelArg format, ...) {
  va_list args;
  va_start(args, format);
  vprependFormat(format, args);
  va_end(args);
}
