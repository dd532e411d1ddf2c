/*
 * Checks the printf-style formatter of TLabel, and the writes at a position that go with it,
 * against literal expected text. Table rows send their arguments through fmt, which runs vformat
 * on a fresh label, and checkRows compares the stored results. Nested formats, where an argument
 * is itself a format, get their own tests because width letters and %n can refer to enclosing
 * levels. The later tests drive raw buffers and whole labels, watching return values, encoding,
 * capacity and ownership.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <string>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "tests/TestSupport.h"

namespace {

using QELapi::kNarrow;
using QELapi::kWide;
using qeltest::narrowOf;
using qeltest::unitsOf;

// Formats into a new 8-bit string.
std::string fmt(TLabelArg format, ...) {
  // The 8-bit literal fixes the encoding of the result, so a UTF-16 format still ends up as 8-bit
  // text.
  TLabel out("");
  va_list args;
  va_start(args, format);
  out.vformat(format, args);
  va_end(args);
  return narrowOf(out);
}

std::u16string wideFmt(TLabelArg format, ...) {
  TLabel out(u"");
  va_list args;
  va_start(args, format);
  out.vformat(format, args);
  va_end(args);
  return unitsOf(out);
}

struct Row {
  const char* directive;
  std::string got;
  std::string expected;
};
// Formatting happens while the array is built, before the first comparison. Rows that need no
// value pass a spare 0 to fill the macro's argument list.
#define ROW(expected, format, ...) \
  Row { format, fmt(format, __VA_ARGS__), expected }

void checkRows(const Row* rows, size_t n) {
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(rows[i].got, rows[i].expected) << "format " << rows[i].directive;
}

// Unlike standard C, 0 wins over -, so %-05d gives 00042. As in C, a precision switches 0 off, so
// %08.3x pads 0ab with blanks.
TEST(TLabelFormat, Integers) {
  const Row rows[] = {
      ROW("0", "%d", 0),
      ROW("", "%.0d", 0),
      ROW("  007", "%5.3d", 7),
      ROW("00042", "%-05d", 42),
      ROW("+5 5", "%+d% d", 5, 5),
      ROW("-2147483648", "%d", std::numeric_limits<int32_t>::min()),
      ROW("  -42|-0042|42   |", "%5d|%05d|%-5d|", -42, -42, 42),
      ROW("3", "%i", 3),
      ROW("4294967295", "%u", 0xFFFFFFFFu),
      ROW("0xff 0XFF", "%#x %#X", 255, 255),
      ROW("010 0 0", "%#o %#o %#.0o", 8, 0, 0),
      ROW("0 0x0000ff", "%#x %#08x", 0, 255),
      ROW("     0ab", "%08.3x", 0xab),
      ROW("   (nil)|(nil)   |", "%8p|%-8p|", nullptr, nullptr),
      ROW("0x1234 +0x1234", "%p %+p", reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(0x1234)),
  };
  checkRows(rows, std::size(rows));
}

// The values travel through a variadic list, so the letters must match what was passed: %hhu keeps
// the low byte of 0x1FF, 255, while ll, L and Z read 64 bits.
TEST(TLabelFormat, SizeLettersChooseTheArgumentWidth) {
  const Row rows[] = {
      ROW("-1 -1 -1", "%hhd %Hd %hd", 255, 255, 65535),
      ROW("255 65535", "%hhu %hu", 0x1FF, 0x1FFFF),
      ROW("-1 4294967295", "%ld %lu", -1, 0xFFFFFFFFu),
      ROW("-9000000000 9000000000", "%lld %Ld", int64_t(-9000000000), int64_t(9000000000)),
      ROW("18446744073709551615 ffffffffffffffff", "%Zu %llx", ~uint64_t(0), ~uint64_t(0)),
      ROW("-1", "%hhlhd", 65535),  // -2 + 1 - 1 = -2: 8 bits
      ROW("2.500000 2.500000", "%lf %Lf", 2.5, 2.5),
  };
  checkRows(rows, std::size(rows));
}

// A negative width means left alignment, so -4 gives the same text as the minus flag with 4. The
// star in %*q has already taken the 3 when q proves unknown, so %d gets 5.
TEST(TLabelFormat, StarTakesWidthAndPrecisionFromTheArguments) {
  const Row rows[] = {
      ROW("   42", "%*d", 5, 42), ROW("7   |", "%-*d|", 4, 7),         ROW("7   |", "%*d|", -4, 7),
      ROW("007", "%.*d", 3, 7),   ROW("    1.00", "%*.*f", 8, 2, 1.0), ROW("ab", "%.*s", 2, "abcdef"),
      ROW("%*q5", "%*q%d", 3, 5),
  };
  checkRows(rows, std::size(rows));
}

// A directive without a known letter is copied out as written, yet its stars still consume values:
// %-*.*y takes 1 and 2, leaving 3 for %d.
TEST(TLabelFormat, LiteralAndUnfinishedDirectives) {
  const Row rows[] = {
      ROW("%qab", "%qab", 0), ROW("%q5", "%q%d", 5),     ROW("100%", "100%", 0),
      ROW("%5", "%5", 0),     ROW("%", "%%", 0),         ROW("%5%", "%5%", 0),
      ROW("a%-#", "a%-#", 0), ROW("%5q|7", "%5q|%d", 7), ROW("%-*.*y|3", "%-*.*y|%d", 1, 2, 3),
  };
  checkRows(rows, std::size(rows));
  // A UTF-16 letter is no conversion either, and takes no value.
  EXPECT_EQ(fmt(u"%\u263A%d", 5), "%?5");
}

// Ties round to even, so 0.5 gives 0 and 2.5 gives 2. A width or precision of 600 yields no number
// at all, but the x after it still appears.
TEST(TLabelFormat, Reals) {
  const double inf = std::numeric_limits<double>::infinity();
  const Row rows[] = {
      ROW("0.5 1.500000 3.14", "%g %f %.2f", 0.5, 1.5, 3.14159),
      ROW("  -1.500|1.50    |-0001.50", "%8.3f|%-8.2f|%08.2f", -1.5, 1.5, -1.5),
      ROW("+1  1", "%+g % g", 1.0, 1.0),
      ROW("1.234568e+04 1.234568E+04", "%e %E", 12345.678, 12345.678),
      ROW("1E-10 1e+20 100000 1e+06", "%G %g %g %g", 1e-10, 1e20, 100000.0, 1e6),
      ROW("1.00000 1. 1.e+00", "%#g %#.0f %#.0e", 1.0, 1.0, 1.0),
      ROW("0.000123 0 -0", "%.3g %g %g", 0.0001234, 0.0, -0.0),
      ROW("0 2 2", "%.0f %.0f %.0f", 0.5, 1.5, 2.5),
      ROW("0.1 0.10000000000000001", "%.15g %.17g", 0.1, 0.1),
      ROW("inf -INF   nan", "%f %F %5.1f", inf, -inf, std::nan("")),
      ROW("123456789012345683968.000000", "%f", 123456789012345678901.0),
      ROW("", "%600f", 1.0),
      ROW("x", "%.600fx", 1.0),
  };
  checkRows(rows, std::size(rows));
}

// Width is ignored for strings, so %10s adds no padding. With # the string is a format drawing on
// the same arguments: %#.3s cuts ab12345 to ab1, yet 12345 is used up and the next %d reads 7.
TEST(TLabelFormat, CharactersAndStrings) {
  const char16_t wide[] = u"\u0100wide";
  const Row rows[] = {
      ROW("abc|ab|ab", "%s|%.2s|%10s", "abc", "abcdef", "ab"),
      ROW("[]", "[%s]", static_cast<const char*>(nullptr)),
      ROW("?wide ?wide", "%S %ls", wide, wide),
      ROW("narrow", "%hS", "narrow"),
      ROW("\xFF x ?", "%C %c %lc", 0xFF, 'x', 0x263A),
      ROW("x=5", "%#s", "x=%d", 5),
      ROW("x=%d 5", "%s %d", "x=%d", 5),
      ROW("ab1|7", "%#.3s|%d", "ab%d", 12345, 7),
  };
  checkRows(rows, std::size(rows));
}

TEST(TLabelFormat, StringObjects) {
  const TLabel wide(u"A\u263A");
  const TLabel narrow("n\xE9");
  EXPECT_EQ(fmt("%Ts|%Ts", &wide, &narrow), "A?|n\xE9");
  EXPECT_EQ(wideFmt("%Ts|%Ts", &wide, &narrow), u"A\u263A|n\u00E9");
  EXPECT_EQ(fmt("[%Ts]", static_cast<const TLabel*>(nullptr)), "[]");
  const TLabel nested(u"%d-%ts");
  EXPECT_EQ(fmt("%#Ts!", &nested, 4, u"\u00E9"), "4-\xE9!");
}

TEST(TLabelFormat, FormatWidthsAcrossNesting) {
  // "%ts" takes a string of this format's width, "%tf1s" of the enclosing
  // format's, "%tds" an 8-bit one; beyond the outermost the outermost counts.
  EXPECT_EQ(fmt("%ts", "n"), "n");
  EXPECT_EQ(fmt(u"%ts", u"\u00E9"), "\xE9");
  EXPECT_EQ(fmt(u"%tds", "8bit"), "8bit");
  // The inner format is UTF-16 inside an 8-bit one, so its three strings are read as 8-bit, UTF-16
  // and 8-bit in turn.
  EXPECT_EQ(fmt("%#S", u"[%tf1s|%ts|%t9s]", "outer", u"inner", "top"), "[outer|inner|top]");
  EXPECT_EQ(fmt("%tc%tc", 'a', 0x263A), "a:");  // an 8-bit character: the low byte
  EXPECT_EQ(wideFmt(u"%tc", 0x263A), u"\u263A");
}

TEST(TLabelFormat, PositionsAcrossNesting) {
  int32_t top = 0, outer = 0, here = 0, enclosing = 0, missing = 0;
  EXPECT_EQ(fmt("abc%n", &top), "abc");
  EXPECT_EQ(top, 3);
  // For %n the width picks the level to count from and the precision the level whose position is
  // stored, both counted outwards. Here ab puts the nested format at 2 and cd brings the total to
  // 4; no level lies five out, hence -1.
  EXPECT_EQ(fmt("ab%#s!", "cd%n%0n%.1n%5n", &outer, &here, &enclosing, &missing), "abcd!");
  EXPECT_EQ(outer, 4);      // this level's position from the outermost start
  EXPECT_EQ(here, 2);       // from this level's own start
  EXPECT_EQ(enclosing, 2);  // where the enclosing level's directive began
  EXPECT_EQ(missing, -1);
  int32_t cleared = 0, lowered = 0;
  EXPECT_EQ(fmt("x%#s", "yz%0.1n%*.1n", &cleared, 0, &lowered), "xyz");
  EXPECT_EQ(cleared, 1);  // the precision clears "0": the width falls back to the outermost
  EXPECT_EQ(lowered, 2);  // a precision above the width is lowered to it
}

TEST(TLabelFormat, EncodingsOfFormatAndOutput) {
  EXPECT_EQ(fmt(u"%d\u263A\u00FF", 5), "5?\xFF");
  EXPECT_EQ(wideFmt("%s\xE9", "abc"), u"abc\u00E9");
  EXPECT_EQ(wideFmt(u"%S\u263A", u"\u263B"), u"\u263B\u263A");
}

TEST(TLabelPrintInto, CountsAndCuts) {
  // The count includes the terminator and turns negative when the text does not fit, so a null
  // buffer of size 0 just measures: five letters and a NUL give -6.
  EXPECT_EQ((TLabel::printInto<char, char>(nullptr, 0, "hello", -1, false, nullptr)), -6);
  char small[4] = "zzz";
  EXPECT_EQ(TLabel::printInto(small, 4, "hello", -1, false, nullptr), -6);
  EXPECT_STREQ(small, "hel");
  char fits[6];
  EXPECT_EQ(TLabel::printInto(fits, 6, u"hel\u0100o", -1, false, nullptr), 6);
  EXPECT_STREQ(fits, "hel?o");
  EXPECT_EQ(TLabel::printInto(fits, 6, "hello", 2, false, nullptr), 3);
  EXPECT_STREQ(fits, "he");
  // A length beyond the terminator stops at it; 8-bit codes widen unsigned.
  EXPECT_EQ(TLabel::printInto(fits, 6, "ab\0cd", 5, false, nullptr), 3);
  EXPECT_STREQ(fits, "ab");
  char16_t wide[4];
  EXPECT_EQ(TLabel::printInto(wide, 4, "\xE9\xFFz", -1, false, nullptr), 4);
  EXPECT_EQ(std::u16string(wide), u"\u00E9\u00FFz");
  // Without an argument list nothing that takes a value is read.
  EXPECT_EQ(TLabel::printInto(fits, 6, "%d%%", -1, true, nullptr), 4);
  EXPECT_STREQ(fits, "%d%");
}

TEST(TLabelPrintAt, WritingBeyondTheEndLeavesANulGap) {
  TLabel s;
  s.reserveNarrow(4, false);
  s.assign("abc");
  int32_t position = 5;
  // Needs seven units, index 5 plus the letter and its NUL, so the capacity of 4 doubles to 8. The
  // length stays 3 because counting stops at the old terminator.
  s.writeAt(&position, "b");
  EXPECT_EQ(s.capacity(), 8u);
  EXPECT_EQ(s.length(), 3);
  EXPECT_EQ(position, 6);
  EXPECT_EQ(s.charAt(4), 0u);
  EXPECT_EQ(s.charAt(5), uint32_t('b'));
}

TEST(TLabelPrintAt, PositionsAndRanges) {
  TLabel s("hello world");
  const void* buffer = s.data();
  int32_t position = 6;
  s.writeAt(&position, "there");
  EXPECT_EQ(narrowOf(s), "hello there");
  EXPECT_EQ(s.data(), buffer);
  position = 5;
  // The last two numbers are start and end, not start and count: indexes 1 to 3 give -ab, and the
  // old text beyond position 8 is cut off.
  s.writeRangeAt(&position, "--abcdef", 1, 4);
  EXPECT_EQ(narrowOf(s), "hello-ab");
  EXPECT_EQ(position, 8);
  position = 0;
  s.formatAt(&position, "%d", 42);
  EXPECT_EQ(narrowOf(s), "42");
  s.printAt(3, &position, kNarrow, "x", 0, -1, false, nullptr);
  EXPECT_EQ(position, 2);
  TLabel wide(u"ab");
  position = 1;
  wide.printAt(kNarrow, &position, kWide, u"\u263A", 0, -1, false, nullptr);
  EXPECT_EQ(wide.encoding(), kNarrow);
  EXPECT_EQ(narrowOf(wide), "a?");
}

TEST(TLabelPrintAt, NeverWritesABorrowedBuffer) {
  char borrowed[] = "base";
  TLabel s;
  s.viewNarrow(borrowed);
  // The returned 9 is the new total length, not the five characters added.
  EXPECT_EQ(s.append("+more"), 9);
  EXPECT_STREQ(borrowed, "base");
  EXPECT_EQ(narrowOf(s), "base+more");
  EXPECT_TRUE(s.ownsBuffer());
}

// Source and destination are the same label, so the old characters have to stay readable until the
// new text is complete.
TEST(TLabelPrintAt, OwnTextAsSource) {
  TLabel s("abc");
  s.append(s);
  EXPECT_EQ(narrowOf(s), "abcabc");
  s.assignRange(s, 2, 5);
  EXPECT_EQ(narrowOf(s), "cab");
  s.prepend(s);
  EXPECT_EQ(narrowOf(s), "cabcab");
  TLabel tail("0123456789");
  tail.viewFrom(tail, 7);
  EXPECT_EQ(narrowOf(tail), "789");
}

TEST(TLabelFormat, AppendPrependAndReplace) {
  TLabel s("x");
  EXPECT_EQ(s.appendFormat("=%d", 12), 4);
  s.prependFormat("[%s]", "p");
  EXPECT_EQ(narrowOf(s), "[p]x=12");
  s.prepend(u"\u263A");
  EXPECT_EQ(narrowOf(s), "?[p]x=12");
  s.format("%s", "new");
  EXPECT_EQ(narrowOf(s), "new");
  TLabel w(u"w");
  w.appendFormat("%d", 1);
  EXPECT_EQ(w.encoding(), kWide);
  EXPECT_EQ(unitsOf(w), u"w1");
}

// Growth at least doubles the capacity, so appends stay cheap.
TEST(TLabelPrintAt, GrowthDoubles) {
  qeltest::AllocationHooks hooks;
  {
    TLabel s("");
    for (int i = 0; i < 4096; ++i) s.append("y");
    EXPECT_EQ(s.length(), 4096);
  }
  // Doubling from a single unit reaches 8192 in 13 steps, room for 4096 letters and the NUL;
  // growing by a small fixed step would go far past 16.
  EXPECT_LE(hooks.allocations(), 16);
}

}  // namespace
