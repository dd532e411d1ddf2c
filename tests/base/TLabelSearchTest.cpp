/*
 * Runs the string class TLabel through tables of cases and checks comparison, search, in-place
 * editing and path splitting. Most tests loop over a table, build the operands of a row with make
 * in 8-bit and wide form, and expect the same answer for each combination, so encoding must not
 * change a result. Results are judged by sign, by value or through holds, which ignores encoding;
 * show puts the operands into failure messages. Beside the tables, single tests borrow a local
 * buffer and check that an edit leaves the caller's text as it was.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/TLabel.h"

using QELapi::kNarrow;
using QELapi::kWide;
using QELapi::TextRef;

namespace {

// Nested loops over this array give the encoding pairs: narrow-narrow, narrow-wide, wide-narrow
// and wide-wide.
constexpr uint8_t kEncodings[] = {kNarrow, kWide};

// A string of the encoding holding the units (all below 256 for 8-bit); null
// units give a null string of that encoding.
TLabel make(const char16_t* units, uint8_t encoding) {
  // Null must stay apart from empty, because the tables expect different results for them, such as
  // null ordering before "".
  if (!units) return TLabel(encoding, nullptr, 0, true);
  if (encoding == kWide) return TLabel(units);
  std::string bytes;
  // The cast keeps just the low byte, so a unit of 256 or more would silently turn into another
  // character. Rows that are built in both encodings must stay below that.
  for (const char16_t* p = units; *p; ++p) bytes += char(*p);
  return TLabel(bytes.c_str());
}

// Readable form for failure messages: ASCII as is, other units as \u{hhhh}.
std::string show(const TLabel& s) {
  // A null string prints without quotes, so it can't be mistaken for an empty one, which prints as
  // n"" or w"".
  if (!s.data()) return "(null)";
  std::string out = s.encoding() == kNarrow ? "n\"" : "w\"";
  for (int32_t i = 0; i < s.length(); ++i) {
    uint32_t c = s.charAt(i);
    if (c >= 32 && c < 127) {
      out += char(c);
    } else {
      // The longest result is 13 bytes: three for the opening, eight hex digits, the closing brace
      // and the terminator.
      char hex[16];
      std::snprintf(hex, sizeof(hex), "\\u{%x}", c);
      out += hex;
    }
  }
  return out + "\"";
}

// Reduces a comparison result to -1, 0 or 1, so that the tables don't depend on its size.
// Subtracting two truth values can't overflow.
int sign(int32_t v) { return (v > 0) - (v < 0); }

// Whether the string holds exactly the units, in whichever encoding.
bool holds(const TLabel& s, const char16_t* units) { return TLabel::compareText(s, TLabelArg(units)) == 0; }

// ---- Comparison ----

struct CompareCase {
  const char16_t* a;
  const char16_t* b;
  bool ignoreCase;
  // Limit on the characters compared; -1 means none. With 2, "abX" equals "abY"; with 3 the last
  // characters decide. With 0 the result is 0 even for null against "a".
  int32_t n;
  // Where comparing begins in a; a negative start counts as 0. In the row with -5 and 1, "abc"
  // meets "bc", the rest of "zbc", and orders before it.
  int32_t startA;
  int32_t startB;
  // Sign only: the test passes the actual result through sign first.
  int expected;
};

// Every case holds only units below 256, so it must give the same answer for
// each of the four encoding pairs.
const CompareCase kCompareCases[] = {
    {u"abc", u"abc", false, -1, 0, 0, 0},
    {u"abc", u"abd", false, -1, 0, 0, -1},
    {u"abd", u"abc", false, -1, 0, 0, 1},
    {u"ab", u"abc", false, -1, 0, 0, -1},
    {u"ABC", u"abc", false, -1, 0, 0, -1},
    {u"ABC", u"abc", true, -1, 0, 0, 0},
    // Case folding goes to lower case, as the C library's does.
    {u"_", u"A", false, -1, 0, 0, 1},
    {u"_", u"A", true, -1, 0, 0, -1},
    // Only ASCII letters fold.
    {u"\u00C9", u"\u00E9", true, -1, 0, 0, -1},
    // 8-bit characters are unsigned.
    {u"\u00E9", u"e", false, -1, 0, 0, 1},
    {u"abX", u"abY", false, 2, 0, 0, 0},
    {u"abX", u"abY", false, 3, 0, 0, -1},
    {u"x", u"y", false, 0, 0, 0, 0},
    {u"xxabc", u"abc", false, -1, 2, 0, 0},
    {u"abc", u"zbc", false, -1, -5, 1, -1},
    // A start beyond the end compares the empty rest, never past the text.
    {u"ab", u"", false, -1, 7, 0, 0},
    {u"ab", u"q", false, -1, 0, 9, 1},
    {nullptr, nullptr, false, -1, 0, 0, 0},
    {nullptr, u"", false, -1, 0, 0, -1},
    {u"", nullptr, false, -1, 0, 0, 1},
    {nullptr, u"a", false, 0, 0, 0, 0},
};

// Runs each row through the static function and through the member that takes a TextRef, since
// both have to give the same order.
TEST(TLabelCompare, SameOrderInEveryEncodingPair) {
  for (const CompareCase& c : kCompareCases) {
    for (uint8_t ea : kEncodings) {
      for (uint8_t eb : kEncodings) {
        TLabel a = make(c.a, ea), b = make(c.b, eb);
        EXPECT_EQ(sign(TLabel::compareText(a, b, c.ignoreCase, c.n, c.startA, c.startB)), c.expected)
            << show(a) << " vs " << show(b) << " n " << c.n << " ignore " << c.ignoreCase;
        EXPECT_EQ(sign(a.compare(TextRef(b), c.ignoreCase, c.n, c.startA, c.startB)), c.expected)
            << show(a) << " vs " << show(b);
      }
    }
  }
}

TEST(TLabelCompare, WideUnitsAboveAByteOrderAfterEveryByte) {
  TLabel smile(u"\u263A");
  // Byte 0xFF has to count as 255. Read as a signed char it would be -1.
  EXPECT_GT(TLabel::compareText(smile, "\xFF"), 0);
  EXPECT_LT(TLabel::compareText("\xFF", smile), 0);
  // Guards against comparing wide text bytewise: on a little-endian machine the first bytes are
  // 0xFF and 0x3A, which would put U+00FF after U+263A.
  EXPECT_LT(TLabel::compareWide(u"\u00FF", u"\u263A", false, -1), 0);
  // The two mixed kernels are held to exactly 1 and -1 here, not just to a sign.
  EXPECT_EQ(TLabel::compareWideNarrow(u"\u263A", "\xFF", false, -1), 1);
  EXPECT_EQ(TLabel::compareNarrowWide("\xFF", u"\u263A", false, 1), -1);
}

TEST(TLabelCompare, KernelsAndTypedDispatch) {
  EXPECT_LT(TLabel::compareNarrow(nullptr, "", false, -1), 0);
  EXPECT_EQ(TLabel::compareWide(nullptr, nullptr, false, -1), 0);
  // The limit of 2 stops the comparison before the differing third character.
  EXPECT_EQ(TLabel::compareNarrow("abc", "abd", false, 2), 0);
  EXPECT_EQ(TLabel::compareTyped("abc", kNarrow, u"ABC", kWide, true, -1), 0);
  EXPECT_LT(TLabel::compareTyped(u"abc", kWide, "abd", kNarrow, false, -1), 0);
  // 0 and 3 stand where an encoding belongs but are neither kNarrow nor kWide. The expected 0 then
  // doesn't mean equal texts, as "abc" and "xyz" show.
  EXPECT_EQ(TLabel::compareTyped("abc", 0, "xyz", kNarrow, false, -1), 0);
  EXPECT_EQ(TLabel::compareTyped("abc", kNarrow, "xyz", 3, false, -1), 0);
}

TEST(TLabelCompare, OperatorsCompareWholeTextsAcrossEncodings) {
  TLabel narrow("abc"), wide(u"abc"), empty(""), null;
  EXPECT_TRUE(narrow == TLabelArg(wide));
  EXPECT_FALSE(narrow != TLabelArg(wide));
  EXPECT_TRUE(narrow == "abc");
  EXPECT_TRUE(wide != "abC");
  EXPECT_TRUE(empty == u"");
  // Null and empty differ for the operators too, in line with compareText, where null orders
  // first.
  EXPECT_FALSE(null == TLabelArg(empty));
  EXPECT_TRUE(wide < "abd");
  EXPECT_TRUE(wide <= "abc");
  // Case counts here: 'c' is 0x63 and 'B' is 0x42, so "abc" comes after "abB".
  EXPECT_TRUE(narrow > u"abB");
  EXPECT_TRUE(narrow >= u"abc");
  EXPECT_FALSE(narrow < "ab");
}

TEST(TLabelCompare, SortCallbacksOrderArraysOfLabelsAndOfPointers) {
  TLabel labels[] = {TLabel("b"), TLabel(u"B"), TLabel("a"), TLabel(u"C")};
  // qsort passes pointers to the elements. Here these point to labels, while in the pointer array
  // below they point to pointers, which is why there are separate Ptrs callbacks.
  std::qsort(labels, 4, sizeof(TLabel), TLabel::compareLabels);
  // Capitals come first because their codes are lower (B 66, C 67, a 97, b 98), and the mix of
  // encodings has no effect on the order.
  EXPECT_EQ(show(labels[0]) + show(labels[1]) + show(labels[2]) + show(labels[3]),
            "w\"B\"w\"C\"n\"a\"n\"b\"");

  TLabel x("x"), y(u"Y"), z("z");
  const TLabel* pointers[] = {&z, nullptr, &y, &x};
  std::qsort(pointers, 4, sizeof(pointers[0]), TLabel::compareLabelPtrsNoCase);
  // A null entry in the array is allowed and sorts before all labels.
  EXPECT_EQ(pointers[0], nullptr);
  EXPECT_EQ(pointers[1], &x);
  EXPECT_EQ(pointers[2], &y);
  EXPECT_EQ(pointers[3], &z);
  EXPECT_LT(TLabel::compareLabelsNoCase(&x, &y), 0);
  // Case-sensitive, "Y" orders before "x".
  EXPECT_LT(TLabel::compareLabelPtrs(&pointers[2], &pointers[1]), 0);
}

struct NaturalCase {
  const char16_t* a;
  const char16_t* b;
  bool ignoreCase;
  // Result for a against b; the test also swaps the operands and expects the negated value.
  int expected;
};

// The stem decides first, so "x9" comes before "y1". Equal stems are ordered by numeric value:
// "Tree 2" precedes "Tree 10" although '1' is below '2', and "a1" equals "a01". A text without a
// number precedes the same stem with one, even with 0.
const NaturalCase kNaturalCases[] = {
    {u"Tree", u"Tree 2", false, -1},
    {u"Tree 2", u"Tree 10", false, -1},
    {u"Tree 10", u"Tree 2", false, 1},
    {u"Tree 10", u"Tree 10", false, 0},
    {u"a1", u"a01", false, 0},
    {u"item", u"item0", false, -1},
    {u"x9", u"y1", false, -1},
    {u"tree 2", u"Tree 2", true, 0},
    {u"tree 2", u"Tree 2", false, 1},
    // Texts without numbers still order by their characters.
    {u"abc", u"abd", false, -1},
    {u"zeta", u"alpha", false, 1},
    {u"", u"a", false, -1},
};

TEST(TLabelCompare, NaturalOrderComparesStemsThenNumbers) {
  for (const NaturalCase& c : kNaturalCases) {
    for (uint8_t ea : kEncodings) {
      // Only a changes encoding. Since the test also swaps the operands, mixed pairs are still
      // covered in both directions.
      TLabel a = make(c.a, ea), b = make(c.b, kWide);
      EXPECT_EQ(sign(TLabel::naturalCompare(a, b, c.ignoreCase)), c.expected) << show(a) << " vs " << show(b);
      EXPECT_EQ(sign(TLabel::naturalCompare(b, a, c.ignoreCase)), -c.expected)
          << show(b) << " vs " << show(a);
    }
  }
}

struct PathCase {
  const char* a;
  const char* b;
  // When set, a path lying below the other gives a result beyond plain -1 or 1.
  bool descendants;
  char16_t separator;
  // Makes backslash the separator in place of the given one, and case then no longer counts: "A\B"
  // equals "a\b" although ignoreCase is false.
  bool backslash;
  bool ignoreCase;
  // Exact value, not just a sign. With descendants set, -2 means b is one level below a and -3
  // deeper, as for "a" and "a\b\c"; 2 and 3 are the mirrored cases. "a" and "ab" give plain -1,
  // because a shared prefix without a separator is no parent.
  int32_t expected;
};

const PathCase kPathCases[] = {
    {"a\\b", "a\\b", false, u'/', true, false, 0},
    {"a\\b", "a\\b\\", false, u'/', true, false, 0},
    {"A\\B", "a\\b", false, u'/', true, false, 0},
    {"a\\b", "a\\c", false, u'/', true, false, -1},
    {"a\\c", "a\\b", false, u'/', true, false, 1},
    {"a", "a\\b", false, u'/', true, false, -1},
    {"a", "a\\b", true, u'/', true, false, -2},
    {"a\\b", "a", true, u'/', true, false, 2},
    {"a", "a\\b\\c", true, u'/', true, false, -3},
    {"a\\b\\c", "a", true, u'/', true, false, 3},
    {"a\\", "a\\b", true, u'/', true, false, -2},
    {"a", "a\\b\\", true, u'/', true, false, -2},
    {"a", "ab", true, u'/', true, false, -1},
    {"ab", "a", true, u'/', true, false, 1},
    {"/list/", "/list/child/", true, u'/', false, false, -2},
    {"/List/", "/list/child/", true, u'/', false, false, -1},
    {"/List/", "/list/child/x", true, u'/', false, true, -3},
    {"p/q", "P/q", false, u'/', false, false, 1},
};

TEST(TLabelCompare, PathsOrderAndReportDescendants) {
  for (const PathCase& c : kPathCases) {
    EXPECT_EQ(TLabel::comparePaths(c.a, c.b, c.descendants, c.separator, c.backslash, c.ignoreCase),
              c.expected)
        << c.a << " vs " << c.b;
    // The paths in the table are 8-bit, so make can't build them. The wide copy of b comes from
    // assigning the bytes and then converting, which adds a mixed pair to each row.
    TLabel wide = make(nullptr, kWide);
    wide.assignNarrow(c.b);
    wide.convertTo(kWide);
    EXPECT_EQ(TLabel::comparePaths(c.a, wide, c.descendants, c.separator, c.backslash, c.ignoreCase),
              c.expected)
        << c.a << " vs wide " << c.b;
  }
}

// ---- Search and tests ----

struct FindCase {
  const char16_t* text;
  int32_t start;
  const char16_t* needle;
  // Index counted from the beginning of the text, not from start: "bc" in "abcabc" from 2 gives 4.
  // An empty or null needle is found at start itself as long as start isn't beyond the end, so in
  // "abc" 3 gives 3 and 4 gives -1.
  int32_t expected;
};

const FindCase kFindCases[] = {
    {u"abcabc", 0, u"bc", 1},
    {u"abcabc", 2, u"bc", 4},
    {u"abcabc", 5, u"bc", -1},
    {u"abcabc", 0, u"zz", -1},
    {u"abc", 3, u"", 3},
    {u"abc", 1, nullptr, 1},
    {u"abc", 4, u"", -1},
    {u"abc", -1, u"a", -1},
    {nullptr, 0, u"a", -1},
    {u"", 0, u"", 0},
    {u"a\u00E9b", 0, u"\u00E9", 1},
};

TEST(TLabelSearch, FindInEveryEncodingPair) {
  for (const FindCase& c : kFindCases) {
    for (uint8_t es : kEncodings) {
      for (uint8_t en : kEncodings) {
        TLabel s = make(c.text, es), needle = make(c.needle, en);
        EXPECT_EQ(s.find(c.start, needle), c.expected)
            << show(s) << " find " << show(needle) << " at " << c.start;
      }
    }
  }
}

TEST(TLabelSearch, FindConvertsTheTextToTheStringsEncoding) {
  // An 8-bit string holds a wide unit in its escaped form, and finds it.
  TLabel narrow(u"a\u263Ab");
  narrow.convertTo(kNarrow);
  // The backslashes are real characters of the converted text, which show copies as they are.
  EXPECT_EQ(show(narrow), "n\"a\\x263a\\b\"");
  EXPECT_EQ(narrow.find(0, u"\u263A"), 1);
  EXPECT_EQ(narrow.find(0, u"b"), 8);
  // A wide string holds the unit itself, so no escape shifts the index.
  EXPECT_EQ(TLabel(u"x\u263A").find(0, u"\u263A"), 1);
}

struct AffixCase {
  const char16_t* text;
  const char16_t* affix;
  bool ignoreCase;
  bool starts;
  bool ends;
};

// An empty or null affix matches any text that isn't null, including the empty one. A null text
// matches nothing, not even "". An affix longer than the text has to fail, without looking before
// the text's beginning.
const AffixCase kAffixCases[] = {
    {u"abc", u"ab", false, true, false},
    {u"abc", u"bc", false, false, true},
    {u"abc", u"AB", false, false, false},
    {u"abc", u"AB", true, true, false},
    {u"abc", u"BC", true, false, true},
    {u"abc", u"abc", false, true, true},
    {u"ab", u"abc", false, false, false},
    {u"abc", u"", false, true, true},
    {u"abc", nullptr, false, true, true},
    {u"", u"", false, true, true},
    {nullptr, u"", false, false, false},
    {nullptr, u"a", false, false, false},
    {u"\u00E9t\u00E9", u"\u00E9", false, true, true},
};

TEST(TLabelSearch, StartsAndEndsWithAcrossEncodings) {
  for (const AffixCase& c : kAffixCases) {
    for (uint8_t es : kEncodings) {
      for (uint8_t ea : kEncodings) {
        TLabel s = make(c.text, es), affix = make(c.affix, ea);
        EXPECT_EQ(s.startsWith(affix, c.ignoreCase), c.starts) << show(s) << " starts " << show(affix);
        EXPECT_EQ(s.endsWith(affix, c.ignoreCase), c.ends) << show(s) << " ends " << show(affix);
      }
    }
  }
}

struct NumberCase {
  const char16_t* text;
  const char16_t* prefix;
  bool ignoreCase;
  // -1 means no number. A text that is just the prefix counts as 1, as if it were the first of its
  // name.
  int32_t expected;
  // Index of the first digit, or kUntouched where the call must leave the caller's variable alone.
  int32_t start;
};

// Can't be a valid index, so any write to start shows up.
constexpr int32_t kUntouched = -7;

// After a prefix there has to be exactly one blank and then digits, so "name 12" gives 12 while
// "name12" and "name  5" give -1. Without a prefix the digits at the end count, wherever they
// begin. A number too large for 32 bits is held at INT32_MAX.
const NumberCase kNumberCases[] = {
    {u"name 12", u"name", false, 12, 5},
    {u"name", u"name", false, 1, kUntouched},
    {u"name12", u"name", false, -1, kUntouched},
    {u"name  5", u"name", false, -1, kUntouched},
    {u"name x", u"name", false, -1, kUntouched},
    {u"other 3", u"name", false, -1, kUntouched},
    {u"Name 4", u"name", true, 4, 5},
    {u"Name 4", u"name", false, -1, kUntouched},
    {u"abc123", nullptr, false, 123, 3},
    {u"007", nullptr, false, 7, 0},
    {u"abc", nullptr, false, -1, kUntouched},
    {u"", nullptr, false, -1, kUntouched},
    {nullptr, nullptr, false, -1, kUntouched},
    {u"n99999999999", nullptr, false, INT32_MAX, 1},
};

TEST(TLabelSearch, TrailingNumbersWithAndWithoutPrefix) {
  for (const NumberCase& c : kNumberCases) {
    for (uint8_t es : kEncodings) {
      TLabel s = make(c.text, es);
      TLabel prefix = make(c.prefix, kWide);
      // Set anew for each call, or a start written for one string would hide a missing write for
      // the next.
      int32_t start = kUntouched;
      // A row without a prefix has to pass a null pointer. The address of a null string would
      // still be a prefix argument.
      EXPECT_EQ(s.trailingNumber(&start, c.prefix ? &prefix : nullptr, c.ignoreCase), c.expected) << show(s);
      EXPECT_EQ(start, c.start) << show(s);
    }
  }
}

TEST(TLabelSearch, StripTrailingNumberCutsOnlyTheDigits) {
  for (uint8_t es : kEncodings) {
    TLabel s = make(u"file 12", es);
    EXPECT_EQ(s.stripTrailingNumber(), 12);
    // The blank before the digits stays, so the text doesn't shrink to "file".
    EXPECT_TRUE(s == "file ");
    EXPECT_EQ(s.stripTrailingNumber(), -1);
    EXPECT_TRUE(s == "file ");
  }
  // A borrowed buffer is copied first; the caller's text stays.
  char text[] = "take7";
  // The last argument, false, leaves ownership of the buffer with the caller.
  TLabel view(kNarrow, text, 0, false);
  EXPECT_EQ(view.stripTrailingNumber(), 7);
  EXPECT_TRUE(view == "take");
  EXPECT_STREQ(text, "take7");
}

// ---- Editing ----

struct RemoveCase {
  const char16_t* text;
  const char16_t* marker;
  const char16_t* expected;
};

// A marker is dropped, but one that directly follows a dropped marker is kept. So "xxx" loses its
// first and third x and becomes "x", "xxxx" becomes "xx", and "a----b--" becomes "a--b". An empty
// or null marker changes nothing.
const RemoveCase kRemoveCases[] = {
    {u"a\\\\b\\c", u"\\", u"a\\bc"},
    {u"xx", u"x", u"x"},
    {u"xxx", u"x", u"x"},
    {u"xxxx", u"x", u"xx"},
    {u"a----b--", u"--", u"a--b"},
    {u"abc", u"z", u"abc"},
    {u"abc", u"", u"abc"},
    {u"abc", nullptr, u"abc"},
    {u"\u00FF\\\u00E9", u"\\", u"\u00FF\u00E9"},
};

TEST(TLabelEdit, RemoveAllKeepsOneOfADoubledMarkerAndTheEncoding) {
  for (const RemoveCase& c : kRemoveCases) {
    for (uint8_t es : kEncodings) {
      for (uint8_t em : kEncodings) {
        TLabel s = make(c.text, es), marker = make(c.marker, em);
        s.removeAll(marker);
        // A marker in the other encoding must not convert the string that is edited.
        EXPECT_EQ(s.encoding(), es);
        EXPECT_TRUE(holds(s, c.expected)) << show(s) << " expected " << show(make(c.expected, kWide));
      }
    }
  }
}

TEST(TLabelEdit, RemoveAllLeavesBorrowedAndNullStringsAlone) {
  TLabel null;
  null.removeAll("x");
  EXPECT_EQ(null.data(), nullptr);

  char text[] = "a\\b";
  TLabel view(kNarrow, text, 0, false);
  view.removeAll("\\");
  EXPECT_TRUE(view == "ab");
  EXPECT_STREQ(text, "a\\b");
  // A marker that an 8-bit string cannot hold never matches.
  TLabel narrow("a?b");
  // The text contains '?' on purpose: if the marker were turned into a '?' on its way to 8 bits,
  // the result would be "ab".
  narrow.removeAll(u"\u263A");
  EXPECT_TRUE(narrow == "a?b");
  EXPECT_EQ(narrow.encoding(), kNarrow);
}

struct EscapeCase {
  // The first string is what gets inserted; it is also searched for unless skipFirst is set. The
  // others are only searched for.
  std::vector<const char16_t*> strings;
  // With "\" and "/", the text a\b/c becomes a\\b\/c when false and a\b\/c when true, as the
  // backslash in the text is then left alone.
  bool skipFirst;
  const char16_t* text;
  const char16_t* expected;
};

const EscapeCase kEscapeCases[] = {
    {{u"\\", u"/"}, false, u"a\\b/c", u"a\\\\b\\/c"},
    {{u"\\", u"/"}, true, u"a\\b/c", u"a\\b\\/c"},
    {{u"&"}, false, u"a&b&&", u"a&&b&&&&"},
    {{u"&"}, false, u"none", u"none"},
    {{u"\\", u"/"}, false, u"", u""},
    // Each place is escaped once, even when several strings match there.
    {{u"%", u"ab", u"a"}, false, u"xab", u"x%ab"},
    // An occurrence starting inside an earlier one is skipped; one that
    // covers an earlier start replaces it, and the length still fits.
    {{u"^", u"b", u"ab"}, false, u"abab", u"^ab^ab"},
    {{u"^", u"bc", u"c"}, false, u"bcc", u"^bc^c"},
    {{u"<>", u""}, false, u"abc", u"abc"},
    {{u"\u00FF", u"x"}, false, u"axb", u"a\u00FFxb"},
};

TEST(TLabelEdit, EscapeWithInsertsBeforeEveryOccurrence) {
  for (const EscapeCase& c : kEscapeCases) {
    for (uint8_t es : kEncodings) {
      for (uint8_t ea : kEncodings) {
        // Room for four strings; the longest row has three. A row with more than four needs a
        // larger array, as the loop below doesn't check.
        TLabel strings[4];
        int32_t count = 0;
        for (const char16_t* t : c.strings) strings[count++] = make(t, ea);
        TLabel s = make(c.text, es);
        s.escapeWith(strings, count, c.skipFirst);
        EXPECT_EQ(s.encoding(), es);
        EXPECT_TRUE(holds(s, c.expected)) << show(s) << " expected " << show(make(c.expected, kWide));
      }
    }
  }
}

TEST(TLabelEdit, EscapeWithReusesAnOwnedBufferThatFitsAndNeverWritesABorrowedOne) {
  const TLabel strings[] = {TLabel("\\"), TLabel("/")};
  TLabel roomy("a/b");
  // Makes room beyond the text, so that the longer result fits without a new buffer. The
  // comparison of pointers below relies on that.
  char* buffer = roomy.reserveNarrow(32, true);
  roomy.escapeWith(strings, 2, false);
  EXPECT_EQ(roomy.data(), buffer);
  EXPECT_TRUE(roomy == "a\\/b");

  char16_t text[] = u"p/q";
  TLabel view(kWide, text, 0, false);
  view.escapeWith(strings, 2, false);
  EXPECT_NE(view.data(), text);
  EXPECT_TRUE(view.ownsBuffer());
  // Four characters and the terminator: the new buffer is exactly as large as the result needs.
  EXPECT_EQ(view.capacity(), 5u);
  EXPECT_TRUE(view == u"p\\/q");
  EXPECT_EQ(std::u16string(text), u"p/q");

  // A wide insert that an 8-bit string cannot hold goes in escaped.
  const TLabel smile[] = {TLabel(u"\u263A"), TLabel("x")};
  TLabel narrow("axb");
  narrow.escapeWith(smile, 2, true);
  EXPECT_EQ(show(narrow), "n\"a\\x263a\\xb\"");

  TLabel untouched("a/b");
  // A null array and a count of 0 are both accepted and leave the text as it is.
  untouched.escapeWith(nullptr, 2, false);
  untouched.escapeWith(strings, 0, false);
  EXPECT_TRUE(untouched == "a/b");
}

TEST(TLabelEdit, ToUpperAsciiChangesOnlyAsciiLetters) {
  for (uint8_t es : kEncodings) {
    // U+00E9 has a capital form, U+00C9, but must stay, as it isn't an ASCII letter.
    TLabel s = make(u"abc-\u00E9z9", es);
    s.toUpperAscii();
    EXPECT_TRUE(holds(s, u"ABC-\u00E9Z9")) << show(s);
  }
  char text[] = "low";
  TLabel view(kNarrow, text, 0, false);
  view.toUpperAscii();
  EXPECT_TRUE(view == "LOW");
  EXPECT_STREQ(text, "low");
}

TEST(TLabelEdit, NextWordWalksBlankAndTabSeparatedWords) {
  const char16_t* text = u" \tone\ttwo  three  ";
  for (uint8_t es : kEncodings) {
    TLabel source = make(text, es);
    // Starts with a text so that the last call, which finds no word, can be seen to empty it.
    TLabel word(u"previous");
    int32_t index = 0;
    std::vector<std::pair<std::string, int32_t>> seen;
    while (word.nextWord(source, &index)) seen.emplace_back(show(word), index);
    // Each index lies past the blanks after the word: "one" ends at 5 and the tab there is
    // skipped, giving 6; "two" ends at 9 and two blanks give 11. The word comes out wide even from
    // an 8-bit source.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int32_t>>{
                        {"w\"one\"", 6}, {"w\"two\"", 11}, {"w\"three\"", 18}}));
    EXPECT_EQ(word.length(), 0);
    // The failed call leaves the index at the end of the text, 18.
    EXPECT_EQ(index, 18);
  }
}

// ---- Paths and segments ----

struct SegmentCase {
  const char16_t* text;
  const char16_t* separator;
  // Counts segments from the end for the tail and remove tables and separators from the front for
  // the after table.
  int32_t n;
  // Keeps the separator at the cut: in front of the view for tail and after, at the end of what
  // remains for remove.
  bool flag;
  const char16_t* expected;  // null: a null view
};

// n is the number of separators inside the tail: "a/b/c" gives "c" for 0 and "b/c" for 1. One
// closing the text isn't counted, so "a/b/" gives "b/". The whole text is the answer for n equal
// to its separator count, and null beyond that or for a negative n.
const SegmentCase kTailCases[] = {
    {u"a/b/c", u"/", 0, false, u"c"},        {u"a/b/c", u"/", 1, false, u"b/c"},
    {u"a/b/c", u"/", 2, false, u"a/b/c"},    {u"a/b/c", u"/", 3, false, nullptr},
    {u"a/b/", u"/", 0, false, u"b/"},        {u"abc", u"/", 0, false, u"abc"},
    {u"abc", u"/", 1, false, nullptr},       {u"a/b/c", u"/", 0, true, u"/c"},
    {u"a/b/c", u"/", 1, true, u"/b/c"},      {u"x::y::z", u"::", 0, false, u"z"},
    {u"x::y::z", u"::", 1, true, u"::y::z"}, {u"dir\\file", u"\\", 0, false, u"file"},
    {u"a/b", u"/", -1, false, nullptr},      {nullptr, u"/", 0, false, nullptr},
    {u"a/b", u"", 0, false, u"a/b"},
};

// The view begins after separator number n + 1: "/a/b" gives "a/b" for 0, "b" for 1 and null for
// 2. A text without a separator gives null even for 0, unlike the tail.
const SegmentCase kAfterCases[] = {
    {u"/object data/textures/x", u"/", 2, false, u"x"},
    {u"/object data/textures/x", u"/", 2, true, u"/x"},
    {u"/a/b", u"/", 0, false, u"a/b"},
    {u"/a/b", u"/", 0, true, u"/a/b"},
    {u"/a/b", u"/", 1, false, u"b"},
    {u"/a/b", u"/", 2, false, nullptr},
    {u"ab", u"/", 1, false, nullptr},
    {u"a", u"::", 0, false, nullptr},
    {u"", u"/", 0, false, nullptr},
    {nullptr, u"/", 0, false, nullptr},
};

void expectView(const TLabel& owner, const TLabelArg& view, const char16_t* expected,
                const std::string& what) {
  if (!expected) {
    EXPECT_EQ(view.data(), nullptr) << what << " gave " << show(view);
    return;
  }
  // A fatal check returns from this helper only, so the checks below don't see a null view while
  // the calling test goes on.
  ASSERT_NE(view.data(), nullptr) << what;
  EXPECT_FALSE(view.ownsBuffer()) << what;
  EXPECT_EQ(view.encoding(), owner.encoding()) << what;
  EXPECT_TRUE(holds(view, expected)) << what << " gave " << show(view);
}

TEST(TLabelSegments, TailAndAfterSegmentsAreViewsIntoTheString) {
  for (uint8_t es : kEncodings) {
    for (uint8_t ep : kEncodings) {
      for (const SegmentCase& c : kTailCases) {
        // The string needs a name of its own: the view points into its buffer and would dangle
        // after a temporary.
        TLabel s = make(c.text, es), separator = make(c.separator, ep);
        expectView(s, s.tailSegments(separator, c.n, c.flag), c.expected, "tail of " + show(s));
      }
      for (const SegmentCase& c : kAfterCases) {
        TLabel s = make(c.text, es), separator = make(c.separator, ep);
        expectView(s, s.afterSegments(separator, c.n, c.flag), c.expected, "after of " + show(s));
      }
    }
  }
}

TEST(TLabelSegments, SuffixViewsFromAnIndexInsideTheText) {
  TLabel s("abc");
  expectView(s, s.suffix(0), u"abc", "suffix 0");
  expectView(s, s.suffix(2), u"c", "suffix 2");
  // An index at the terminator gives a null view, not an empty one.
  expectView(s, s.suffix(3), nullptr, "suffix 3");
  expectView(s, s.suffix(-1), nullptr, "suffix -1");
  // One byte further in the same buffer, which shows that the suffix isn't a copy.
  EXPECT_EQ(s.suffix(1).data(), static_cast<char*>(s.data()) + 1);
}

// With n 0 only a closing separator goes, or nothing if the flag is set. An n at or above the
// segment count leaves an empty string, not a null one, and a negative n changes nothing.
const SegmentCase kRemoveLastCases[] = {
    {u"a/b/c", u"/", 1, false, u"a/b"},    {u"a/b/c", u"/", 1, true, u"a/b/"},
    {u"a/b/c", u"/", 2, false, u"a"},      {u"a/b/c", u"/", 3, false, u""},
    {u"a/b/c", u"/", 9, false, u""},       {u"a/b/", u"/", 0, false, u"a/b"},
    {u"a/b/", u"/", 0, true, u"a/b/"},     {u"a/b", u"/", 0, false, u"a/b"},
    {u"dir\\f", u"\\", 1, true, u"dir\\"}, {u"x::y", u"::", 1, false, u"x"},
    {u"a/b", u"/", -1, false, u"a/b"},     {nullptr, u"/", 1, false, nullptr},
};

TEST(TLabelSegments, RemoveLastSegmentsCutsThePath) {
  for (const SegmentCase& c : kRemoveLastCases) {
    for (uint8_t es : kEncodings) {
      for (uint8_t ep : kEncodings) {
        TLabel s = make(c.text, es);
        s.removeLastSegments(make(c.separator, ep), c.n, c.flag);
        if (!c.expected) {
          EXPECT_EQ(s.data(), nullptr);
        } else {
          EXPECT_TRUE(holds(s, c.expected)) << show(make(c.text, es)) << " n " << c.n << " gave " << show(s);
        }
      }
    }
  }
  char text[] = "keep/this";
  TLabel view(kNarrow, text, 0, false);
  view.removeLastSegments("/", 1, false);
  EXPECT_TRUE(view == "keep");
  EXPECT_STREQ(text, "keep/this");
}

struct JoinCase {
  const char16_t* text;
  const char16_t* added;
  const char16_t* expected;
};

// The separator goes in only after a text that isn't empty and doesn't already end with it, so
// "dir\" gains no second one and null or "" gains none. Adding "" to "dir" still gives "dir\".
const JoinCase kJoinCases[] = {
    {u"dir", u"file", u"dir\\file"}, {u"dir\\", u"file", u"dir\\file"},   {u"", u"file", u"file"},
    {nullptr, u"file", u"file"},     {u"c:\\a", u"b\\c", u"c:\\a\\b\\c"}, {u"dir", u"", u"dir\\"},
};

TEST(TLabelSegments, AppendSeparatedJoinsPaths) {
  for (const JoinCase& c : kJoinCases) {
    for (uint8_t es : kEncodings) {
      TLabel s = make(c.text, es);
      // The call returns the length of the joined text, 8 for "dir\file", for an 8-bit target with
      // a wide addition as well.
      EXPECT_EQ(s.appendSeparated(make(c.added, kWide), "\\"),
                int32_t(std::char_traits<char16_t>::length(c.expected)));
      EXPECT_TRUE(holds(s, c.expected)) << show(s);
    }
  }
}

}  // namespace
