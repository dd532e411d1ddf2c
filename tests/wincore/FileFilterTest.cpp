/*
 * Checks how pairs of description and pattern labels become a FileTypes: a NUL-separated filter
 * string and a default extension. The labels go in either as variadic pointers, through types(),
 * or as an array, through fileTypesOf, and both routes must agree. The results are turned into
 * std::u16string before comparing, so embedded NULs count.
 */
#include <gtest/gtest.h>

#include <string>

#include "win/FileFilter.h"

namespace {

using QELwin::FileTypes;

// count is the number of pairs, so a positive count needs at least twice as many label pointers
// after it.
FileTypes types(int count, ...) {
  va_list args;
  va_start(args, count);
  FileTypes out = QELwin::readFileTypes(count, args);
  va_end(args);
  return out;
}

std::u16string text(const TLabel& label) {
  TLabel copy(label);
  // A null pointer can't build a std::u16string, so null text reads as empty.
  const char16_t* t = copy.tcharText(true);
  return t ? t : u"";
}

// A literal with embedded NULs, its own terminator left out.
template <size_t N>
std::u16string raw(const char16_t (&literal)[N]) {
  // The explicit length keeps the embedded NULs; building from the pointer alone would stop at the
  // first. For u"a\0", N is 3 and two units remain.
  return std::u16string(literal, N - 1);
}

std::u16string filterOf(const FileTypes& t) { return std::u16string(t.filter.data(), t.filter.size()); }

TEST(FileFilterTest, PairsComeFirstThenAllFilesAndAnEmptyEnd) {
  const TLabel project("Project File"), cpr("*.cpr"), image(u"Bild \u00e4"), jpg("*.jpg;*.jpeg");
  const FileTypes one = types(1, &project, &cpr);
  EXPECT_EQ(filterOf(one), raw(u"Project File (*.cpr)\0*.cpr\0All Files\0*.*\0\0"));
  EXPECT_EQ(text(one.defaultExtension), u"cpr");
  const FileTypes two = types(2, &project, &cpr, &image, &jpg);
  EXPECT_EQ(filterOf(two), raw(u"Project File (*.cpr)\0*.cpr\0Bild \u00e4 (*.jpg;*.jpeg)\0*.jpg;*.jpeg\0"
                                 u"All Files\0*.*\0\0"));
  // The last pair decides, and within it the first pattern: jpg, not cpr or jpeg.
  EXPECT_EQ(text(two.defaultExtension), u"jpg");
}

TEST(FileFilterTest, PairsInARowGiveTheSameFilterAsArguments) {
  const TLabel pairs[] = {TLabel("Project File"), TLabel("*.cpr"), TLabel("Texts"), TLabel("*.txt")};
  for (int count : {0, 1, 2}) {
    const FileTypes inRow = QELwin::fileTypesOf(pairs, count);
    // Four pointers are passed whatever the count, so the surplus ones must have no effect.
    const FileTypes asArguments = types(count, &pairs[0], &pairs[1], &pairs[2], &pairs[3]);
    EXPECT_EQ(filterOf(inRow), filterOf(asArguments)) << count;
    EXPECT_EQ(text(inRow.defaultExtension), text(asArguments.defaultExtension)) << count;
  }
}

TEST(FileFilterTest, ACountBelowOneReadsNoArgument) {
  for (int count : {0, -3}) {
    const FileTypes none = types(count);
    EXPECT_EQ(filterOf(none), raw(u"All Files\0*.*\0\0"));
    EXPECT_EQ(text(none.defaultExtension), u"");
  }
}

TEST(FileFilterTest, TheDefaultExtensionIsThePatternsOwnNeverAWildcard) {
  const struct {
    const char* pattern;
    const char16_t* extension;
  } cases[] = {
      {"*.cpr", u"cpr"}, {"*.*", u""}, {"*", u""}, {"*.tar.gz", u"gz"}, {"*.jp?", u""},
      {"*.txt;*.*", u"txt"}, {"", u""}, {"name.qel", u"qel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(text(TLabel(QELwin::extensionOfPattern(c.pattern))), c.extension);
  }
}

}  // namespace
