/*
 * Runs IniFile against real files in a temporary folder, covering lookups, listing, rewrites that
 * must keep the other lines byte for byte, and sets that must be refused. Tests put bytes on disk
 * directly, call the object, then compare what it returns or what the file now holds, so the file
 * on disk is the state that the two sides share. Two tables carry the grammar: one maps a text to
 * its entries, the other a text and new values to the exact text afterwards. Generated texts also
 * compare the object's reading with that of a token stream on the same file. Arrays handed out by
 * the object are given back through freeStrings once their contents are copied or checked.
 */
#include "base/IniFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/TLabel.h"
#include "base/TokenStream.h"
#include "tests/TestSupport.h"
#include "tests/base/TokenStreamTestSupport.h"

namespace {

using QELbase::IniFile;

std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string textOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Cuts each character to 16 bits, so it suits texts whose codes are below 0x10000.
std::u16string wideOf(const TLabel& text) {
  std::u16string out;
  for (int32_t i = 0; i < text.length(); ++i) out.push_back(char16_t(text.charAt(i)));
  return out;
}

// One settings file "test.ini" in a fresh folder.
class IniFileTest : public testing::Test {
 protected:
  IniFileTest() : m_ini("test.ini", qeltest::pathLabel(m_folder.path())) {}

  std::filesystem::path file() const { return m_folder / "test.ini"; }
  std::filesystem::path temporary() const { return m_folder / "test.ini.tmp"; }
  void store(const std::string& text) { qeltest::writeFileBytes(file(), bytesOf(text)); }
  // copy_file throws when the target exists, so a test that stores a second fixture must remove
  // the file first.
  void storeFixture(const std::string& name) {
    std::filesystem::copy_file(qeltest::fixture("ini/" + name), file());
  }
  std::string stored() const { return textOf(qeltest::readFileBytes(file())); }

  std::string get(const char* key) { return qeltest::text(TLabel(m_ini.get(key))); }
  // An absent key must give a null array and a count of 0, while a key with an empty value gives
  // an array of one empty string. The count starts at -1 so that a null result with the count left
  // unset fails the check. freeStrings is called for null as well.
  std::vector<std::string> getAll(const char* key) {
    int32_t count = -1;
    TLabel* values = m_ini.getAll(key, &count);
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i) out.push_back(qeltest::text(values[i]));
    EXPECT_EQ(values == nullptr, count == 0);
    IniFile::freeStrings(values);
    return out;
  }
  // Copies both arrays before freeing them; entry i is keys[i] with values[i], and each array is
  // released by its own call. It also expects list to succeed, so a test for a missing file has to
  // call m_ini.list directly.
  std::vector<std::pair<std::string, std::string>> list() {
    TLabel* keys = nullptr;
    TLabel* values = nullptr;
    int32_t count = -1;
    EXPECT_TRUE(m_ini.list(&keys, &values, &count));
    std::vector<std::pair<std::string, std::string>> out;
    for (int32_t i = 0; i < count; ++i) out.emplace_back(qeltest::text(keys[i]), qeltest::text(values[i]));
    IniFile::freeStrings(keys);
    IniFile::freeStrings(values);
    return out;
  }
  bool set(const char* key, std::vector<TLabel> values) {
    return m_ini.set(key, values.data(), int32_t(values.size()));
  }

  // Must stay declared before m_ini: members are built in declaration order, and m_ini is
  // constructed from this folder's path.
  qeltest::TempDir m_folder;
  IniFile m_ini;
};

using Entries = std::vector<std::pair<std::string, std::string>>;

// The text is a std::string and not a char pointer, because the UTF-16 and UTF-32 cases hold zero
// bytes.
struct ReadCase {
  const char* name;
  std::string text;
  Entries entries;
};

class IniFileRead : public IniFileTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(IniFileRead, EntriesInFileOrder) {
  store(GetParam().text);
  EXPECT_EQ(list(), GetParam().entries);
}

// Leading blank lines push an 8-bit text past the size whose entries are
// kept, so that it is read through the stream's window instead.
TEST_P(IniFileRead, EntriesInFileOrderPastTheHeldSize) {
  const std::string& text = GetParam().text;
  // A text that starts with 0xFF, 0xFE or 0 relies on its encoding mark being the first bytes.
  // Line feeds in front would displace the mark and change what the text means, so such a case
  // ends here without a check.
  if (!text.empty() && (uint8_t(text[0]) == 0xFF || uint8_t(text[0]) == 0xFE || text[0] == 0)) return;
  store(std::string(size_t(IniFile::kHeldBytes), '\n') + text);
  EXPECT_EQ(list(), GetParam().entries);
}

// Texts with zero bytes need the explicit length, since a string built from a bare literal stops
// at the first zero. Some neighbouring cases mark a border: a key followed by a line end has an
// empty value, but a key cut off by the end of the file is no entry. In k ab"cd" e the quote ends
// the value ab, so cd becomes the next key with the value e. The case names become test names, so
// they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, IniFileRead,
    testing::Values(ReadCase{"tabAndBlanks",
                             "key\tvalue\r\nkey  other value\r\n",
                             {{"key", "value"}, {"key", "other value"}}},
                    ReadCase{"trailingBlanksStayCommentGoes", "k  v1  # note\r\n", {{"k", "v1  "}}},
                    ReadCase{"keyOnlyHasEmptyValue", "k\r\nj x\r\n", {{"k", ""}, {"j", "x"}}},
                    ReadCase{"keyAloneAtTheEndIsNoEntry", "a 1\r\nlone", {{"a", "1"}}},
                    ReadCase{"quotedKeyAndValue", "\"my key\"  \"a # b\"  # c\r\n", {{"my key", "a # b"}}},
                    ReadCase{"blockComment", "#< k hidden\r\n j no ># k shown\r\n", {{"k", "shown"}}},
                    ReadCase{"commentLines", "# one\r\n#!# two\r\n\r\n\t#\r\nk 1", {{"k", "1"}}},
                    ReadCase{"unterminatedStringStops", "k 1\r\n\"open\r\nk 2\r\n", {{"k", "1"}}},
                    ReadCase{"badStreamVersionStops", "k 1\r\n#!v3\r\nk 2\r\n", {{"k", "1"}}},
                    ReadCase{"quoteEndsAPlainValue", "k ab\"cd\" e\r\n", {{"k", "ab"}, {"cd", "e"}}},
                    ReadCase{"lineFeedsOnly", "a 1\nb 2\n", {{"a", "1"}, {"b", "2"}}},
                    ReadCase{"empty", "", {}},
                    ReadCase{"utf16LittleEndian", std::string("\xFF\xFEk\0 \0v\0", 8), {{"k", "v"}}},
                    ReadCase{"utf16BigEndian", std::string("\xFE\xFF\0k\0 \0v", 8), {{"k", "v"}}},
                    ReadCase{"utf32LittleEndian", std::string("\xFF\xFE\0\0k\0\0\0 \0\0\0v\0\0\0", 16),
                             {{"k", "v"}}},
                    ReadCase{"utf32BigEndian", std::string("\0\0\xFE\xFF\0\0\0k\0\0\0 \0\0\0v", 16),
                             {{"k", "v"}}},
                    ReadCase{"halfUnitAtTheEnd", std::string("\xFF\xFEk\0 \0v\0w", 9), {{"k", "v"}}},
                    ReadCase{"markCutShort", "\xFF\xFE", {}}),
    [](const testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

// Both sample fixtures must give this list. The two THUMB_X entries stay separate and in file
// order, and the first keeps the three blanks after its number. A hex escape takes in every hex
// digit that follows it; the t in the last value ends the first one.
const Entries kSampleEntries = {
    {"LANGUAGE", "English"}, {"THUMB_X", "120   "}, {"quoted key", "quoted # value"},
    {"THUMB_X", "130"},      {"EMPTY", ""},         {"LAST", "\xe9t\xe9"}};

TEST_F(IniFileTest, FixtureInBothEncodings) {
  for (const char* name : {"sample.ini", "sample-utf16le.ini"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(file());
    storeFixture(name);
    EXPECT_EQ(list(), kSampleEntries);
    // The same text comes back narrow from the 8-bit file and wide from the UTF-16 one, so the
    // strings follow the file's encoding even where all characters would fit in 8 bits.
    const uint8_t encoding = std::string(name) == "sample.ini" ? QELapi::kNarrow : QELapi::kWide;
    EXPECT_EQ(TLabel(m_ini.get("LANGUAGE")).encoding(), encoding);
  }
}

// For a repeated key get gives the first value and getAll gives them all in file order. Keys match
// by case, and a key inside a block comment is not found. Only getAll tells a key with an empty
// value, one empty string, from an absent key, no strings at all.
TEST_F(IniFileTest, GetAndGetAll) {
  storeFixture("sample.ini");
  EXPECT_EQ(get("THUMB_X"), "120   ");
  EXPECT_EQ(get("thumb_x"), "");
  EXPECT_EQ(get("HIDDEN"), "");
  EXPECT_EQ(get(""), "");
  EXPECT_EQ(getAll("THUMB_X"), (std::vector<std::string>{"120   ", "130"}));
  EXPECT_EQ(getAll("EMPTY"), (std::vector<std::string>{""}));
  EXPECT_TRUE(getAll("NONE").empty());
}

// Repeated requests for one key take its lines in turn. The requests at 0, 2 and 4 all ask for
// key, which has two lines, so they get "value", "other value" and an empty string. The slot
// preset to "stale" shows that a missing key clears its result instead of leaving it.
TEST_F(IniFileTest, GetValuesFillsTheKthRequestWithTheKthLine) {
  store("key\tvalue\r\nother 1\r\nkey  other value\r\n");
  const TLabel keys[] = {"key", "missing", "key", "other", "key"};
  TLabel values[5];
  values[1] = "stale";
  m_ini.getValues(keys, values, 5);
  const std::vector<std::string> expected = {"value", "", "other value", "1", ""};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(qeltest::text(values[i]), expected[size_t(i)]) << i;
  // A count of zero must leave the results of the call before untouched.
  m_ini.getValues(keys, values, 0);
  EXPECT_EQ(qeltest::text(values[0]), "value");
}

TEST_F(IniFileTest, GetValuesOverManyKeys) {
  std::string text;
  std::vector<TLabel> keys;
  for (int i = 0; i < 300; ++i) {
    text += "k" + std::to_string(i) + " v" + std::to_string(i) + "\r\n";
    // The requests run against the file order: keys[0] is k299 and must get v299 from the last
    // line. A lookup that only walks forward through the file would miss nearly all of them.
    keys.emplace_back(("k" + std::to_string(299 - i)).c_str());
  }
  store(text);
  std::vector<TLabel> values(keys.size());
  m_ini.getValues(keys.data(), values.data(), int32_t(keys.size()));
  for (int i = 0; i < 300; ++i) EXPECT_EQ(qeltest::text(values[size_t(i)]), "v" + std::to_string(299 - i));
}

// Entries are kept with the bytes they came from, so a change by another
// writer that keeps the size and the clock step is read all the same.
TEST_F(IniFileTest, EveryReadSeesTheFileAsItStandsNow) {
  // Every text stored in this test is 10 bytes long, so the size never gives a change away. Each
  // way of reading, get, getAll, list and getValues, gets its own change to notice.
  store("k 1\r\nj 1\r\n");
  EXPECT_EQ(get("k"), "1");
  store("k 2\r\nj 2\r\n");
  EXPECT_EQ(get("k"), "2");
  EXPECT_EQ(getAll("j"), (std::vector<std::string>{"2"}));
  store("k 3\r\nj 3\r\n");
  EXPECT_EQ(list(), (Entries{{"k", "3"}, {"j", "3"}}));
  store("k 4\r\nj 4\r\n");
  const TLabel keys[] = {"j", "k"};
  TLabel values[2];
  m_ini.getValues(keys, values, 2);
  EXPECT_EQ(qeltest::text(values[0]), "4");
  EXPECT_EQ(qeltest::text(values[1]), "4");
  ASSERT_TRUE(set("k", {"5"}));
  EXPECT_EQ(get("k"), "5");
  // The tab matches the line that set has just written, so this text differs from the file in one
  // digit only. Entries remembered from the object's own write must not be served for it.
  store("k\t6\r\nj 4\r\n");
  EXPECT_EQ(get("k"), "6");
  // With the file gone, the entries of the last read must not be used either.
  std::filesystem::remove(file());
  EXPECT_EQ(get("k"), "");
  EXPECT_EQ(getAll("j"), std::vector<std::string>{});
}

// What a read hands out is the caller's own: it stays whole when the
// object reads again and when it is gone.
TEST_F(IniFileTest, ResultsOutliveLaterReadsAndTheObject) {
  store("k first\r\nj one\r\n");
  // Held by pointer so that the object can be destroyed while its results are still in use.
  auto ini = std::make_unique<IniFile>("test.ini", qeltest::pathLabel(m_folder.path()));
  TLabel* keys = nullptr;
  TLabel* values = nullptr;
  int32_t count = 0;
  ASSERT_TRUE(ini->list(&keys, &values, &count));
  int32_t allCount = 0;
  TLabel* all = ini->getAll("j", &allCount);
  const TLabel requested[] = {"k", "j"};
  TLabel found[2];
  ini->getValues(requested, found, 2);
  const TLabel got(ini->get("k"));
  // A much longer text with other contents replaces the first one, so a result that still pointed
  // into the object's own buffer would show it.
  store(std::string(4096, 'x') + " other\r\n");
  EXPECT_EQ(qeltest::text(TLabel(ini->get("k"))), "");
  ini.reset();
  ASSERT_EQ(count, 2);
  EXPECT_EQ(qeltest::text(keys[1]) + qeltest::text(values[1]), "jone");
  ASSERT_EQ(allCount, 1);
  EXPECT_EQ(qeltest::text(all[0]), "one");
  EXPECT_EQ(qeltest::text(found[0]) + qeltest::text(found[1]), "firstone");
  EXPECT_EQ(qeltest::text(got), "first");
  IniFile::freeStrings(keys);
  IniFile::freeStrings(values);
  IniFile::freeStrings(all);
}

TEST_F(IniFileTest, MissingFileGivesEmptyResultsAndOneReport) {
  qeltest::MessageSink sink;
  EXPECT_EQ(get("k"), "");
  int32_t count = -1;
  EXPECT_EQ(m_ini.getAll("k", &count), nullptr);
  EXPECT_EQ(count, 0);
  // Any non-null pointer will do here, and it is never followed. It shows that a failed list sets
  // both arrays to null rather than leaving them as they were. An empty file differs from a
  // missing one: there list succeeds with no entries.
  TLabel* keys = reinterpret_cast<TLabel*>(&count);
  TLabel* values = keys;
  EXPECT_FALSE(m_ini.list(&keys, &values, &count));
  EXPECT_EQ(keys, nullptr);
  EXPECT_EQ(values, nullptr);
  EXPECT_EQ(count, 0);
  const TLabel requested[] = {"k"};
  TLabel value("stale");
  m_ini.getValues(requested, &value, 1);
  EXPECT_EQ(qeltest::text(value), "");
  // Reporting is on until the first open, then off for good.
  ASSERT_GE(sink.texts.size(), 1u);
  EXPECT_NE(sink.texts[0].find("Unable to open source file"), std::string::npos);
  EXPECT_NE(sink.texts[0].find("test.ini"), std::string::npos);
  store("k 1\r\n");
  EXPECT_EQ(get("k"), "1");
  std::filesystem::remove(file());
  // The number of messages is taken here and not assumed to be one, since four reads failed before
  // the first one that opened the file.
  const size_t before = sink.texts.size();
  EXPECT_EQ(get("k"), "");
  EXPECT_EQ(sink.texts.size(), before);
}

// Each key comes with its list of new values, and after is compared byte for byte, line ends and
// blanks included.
struct RewriteCase {
  const char* name;
  std::string before;
  std::vector<std::pair<const char*, std::vector<const char*>>> keys;
  std::string after;
};

class IniFileRewrite : public IniFileTest, public testing::WithParamInterface<RewriteCase> {};

TEST_P(IniFileRewrite, KeepsEveryOtherLineExactly) {
  const RewriteCase& c = GetParam();
  store(c.before);
  std::vector<TLabel> keys;
  std::vector<std::vector<TLabel>> lists;
  for (const auto& [key, values] : c.keys) {
    keys.emplace_back(key);
    lists.emplace_back(values.begin(), values.end());
  }
  // write takes parallel arrays: the keys, a pointer to each key's values and the length of each
  // list. The pointers refer to labels owned by lists, which therefore has to live through the
  // call.
  std::vector<const TLabel*> listPointers;
  std::vector<int32_t> counts;
  for (const auto& values : lists) {
    listPointers.push_back(values.data());
    counts.push_back(int32_t(values.size()));
  }
  ASSERT_TRUE(m_ini.write(keys.data(), int32_t(keys.size()), listPointers.data(), counts.data()));
  EXPECT_EQ(stored(), c.after);
  EXPECT_FALSE(std::filesystem::exists(temporary()));
  // Each key now reads back as the first of its non-empty values.
  for (const auto& [key, values] : c.keys) {
    // Stays empty when the list holds no non-empty value; the key has then been removed, and get
    // gives an empty string for it.
    std::string first;
    for (const char* value : values) {
      if (*value) {
        first = value;
        break;
      }
    }
    EXPECT_EQ(get(key), first) << key;
  }
}

// New lines take the place of the key's first line, keeping its indentation but not its comment,
// and the key's later lines go. Kept lines keep their own line ends, while new ones end in CR LF.
// A key not yet present goes after the last line, or, if reading stops early, ahead of the text
// that stops it. That place must not lie inside a quoted value or block: in a "1 / 2" "open the
// second line begins within a's value, so the new key goes before a.
INSTANTIATE_TEST_SUITE_P(
    Table, IniFileRewrite,
    testing::Values(
        RewriteCase{"linesTwoAndFive",
                    "# head\r\nk old # note\r\n\r\nx 1\r\n  k older\r\ny 2\r\n",
                    {{"k", {"new1", "new2"}}},
                    "# head\r\nk\tnew1\r\nk\tnew2\r\n\r\nx 1\r\ny 2\r\n"},
        RewriteCase{"indentedFirstLine", "  k old\r\nz 1\r\n", {{"k", {"v"}}}, "  k\tv\r\nz 1\r\n"},
        RewriteCase{
            "emptyValueRemovesTheKey", "a 1\r\nk v\r\n  k w\r\nb 2\r\n", {{"k", {""}}}, "a 1\r\nb 2\r\n"},
        RewriteCase{"appendAfterTheLastLine", "a 1", {{"k", {"v"}}}, "a 1\r\nk\tv\r\n"},
        RewriteCase{"appendAfterAFinalComment", "a 1\r\n# end", {{"k", {"v"}}}, "a 1\r\n# end\r\nk\tv\r\n"},
        RewriteCase{"quotedLinesStayQuoted",
                    "\"my key\" \"q # v\" # c\r\nk old\r\n",
                    {{"k", {"new"}}},
                    "\"my key\" \"q # v\" # c\r\nk\tnew\r\n"},
        RewriteCase{"replacedQuotedKey", "\"my key\" old\r\n", {{"my key", {"new"}}}, "\"my key\"\tnew\r\n"},
        RewriteCase{"unsafeTextIsQuoted",
                    "",
                    {{"a#b", {" lead"}}, {"c", {"x # y"}}},
                    "\"a#b\"\t\" lead\"\r\nc\t\"x # y\"\r\n"},
        RewriteCase{"blockAfterTheValueGoesWithTheLine",
                    "k v #< x\r\ny >#\r\nz 1\r\n",
                    {{"k", {"new"}}},
                    "k\tnew\r\nz 1\r\n"},
        RewriteCase{"newKeysGoBeforeUnreadableText",
                    "a 1\r\n\"open\r\nb 2\r\n",
                    {{"k", {"v"}}},
                    "a 1\r\nk\tv\r\n\"open\r\nb 2\r\n"},
        RewriteCase{"newKeysGoBeforeABadCommand",
                    "a 1\r\n#!v3\r\nb 2\r\n",
                    {{"k", {"v"}}},
                    "a 1\r\nk\tv\r\n#!v3\r\nb 2\r\n"},
        RewriteCase{
            "newKeysGoBeforeAnOpenBlock", "a 1\r\n#< open\r\n", {{"k", {"v"}}}, "a 1\r\nk\tv\r\n#< open\r\n"},
        RewriteCase{"newKeysNeverGoInsideAQuotedValue",
                    "a \"1\r\n2\" \"open\r\n",
                    {{"k", {"v"}}},
                    "k\tv\r\na \"1\r\n2\" \"open\r\n"},
        RewriteCase{"newKeysNeverGoInsideABlock",
                    "a 1\r\n#< x\r\n ># \"open\r\n",
                    {{"k", {"v"}}},
                    "a 1\r\nk\tv\r\n#< x\r\n ># \"open\r\n"},
        // Text after a command at the very end could become its word.
        RewriteCase{"newKeysGoBeforeACommandAtTheEnd", "a 1\r\n#!", {{"k", {"v"}}}, "a 1\r\nk\tv\r\n#!"},
        RewriteCase{"newKeysGoBeforeACommandWithoutItsWord",
                    "a 1\r\n#! \"\n",
                    {{"k", {"v"}}},
                    "a 1\r\nk\tv\r\n#! \"\n"},
        RewriteCase{"quotedTextGoesBeforeAQuoteCommandAtTheEnd",
                    "#!quote+\r\n",
                    {{"k", {"a # b"}}},
                    "k\t\"a # b\"\r\n#!quote+\r\n"},
        RewriteCase{"commandOfAReplacedLineStays",
                    "k old #!v2\r\nj C:\\\\d\r\n",
                    {{"k", {"new"}}},
                    "k\tnew\r\n#!v2\r\nj C:\\\\d\r\n"},
        RewriteCase{"loneKeyAtTheEndStays", "a 1\r\nlone", {{"k", {"v"}}}, "a 1\r\nk\tv\r\nlone"},
        RewriteCase{"lineFeedLinesStay", "a 1\nk v\nb 2\n", {{"k", {"w"}}}, "a 1\nk\tw\r\nb 2\n"},
        RewriteCase{"newLineDoesNotJoinAPlainValue", "x 1\"k\" v\r\n", {{"k", {"w"}}}, "x 1\r\nk\tw\r\n"},
        RewriteCase{"escapesInVersionTwo",
                    "#!v2\r\nk old\r\n",
                    {{"k", {"C:\\dir"}}, {"j", {"a\\b"}}},
                    "#!v2\r\nk\tC:\\\\dir\r\nj\ta\\\\b\r\n"},
        RewriteCase{"escapedLastLineEndGetsAnotherOne",
                    "#!v2\r\na C:\\\r\n",
                    {{"k", {"v"}}},
                    "#!v2\r\na C:\\\r\n\r\nk\tv\r\n"},
        RewriteCase{"severalKeys",
                    "a 1\r\nb 2\r\nc 3\r\n",
                    {{"c", {"30"}}, {"a", {"10"}}, {"d", {"40"}}},
                    "a\t10\r\nb 2\r\nc\t30\r\nd\t40\r\n"},
        RewriteCase{"emptyFileGetsJustTheNewLines", "", {{"k", {"v", "", "w"}}}, "k\tv\r\nk\tw\r\n"}),
    [](const testing::TestParamInfo<RewriteCase>& p) { return std::string(p.param.name); });

// For a rewrite a missing file counts as an empty one, unlike for list, which fails.
TEST_F(IniFileTest, SetOnAMissingFileCreatesIt) {
  ASSERT_TRUE(set("k", {"v"}));
  EXPECT_EQ(stored(), "k\tv\r\n");
}

// Each key has exactly one value here. The empty one removes THUMB_X, and THUMB_MAX, which the
// file lacks, is added at the end.
TEST_F(IniFileTest, SetValuesGivesEachKeyItsValue) {
  store("LANGUAGE old\r\nTHUMB_X 1\r\n");
  const TLabel keys[] = {"LANGUAGE", "THUMB_X", "THUMB_MAX"};
  const TLabel values[] = {"German", "", "1"};
  ASSERT_TRUE(m_ini.setValues(keys, values, 3));
  EXPECT_EQ(stored(), "LANGUAGE\tGerman\r\nTHUMB_MAX\t1\r\n");
  // No keys at all is a success, not an error.
  EXPECT_TRUE(m_ini.setValues(keys, values, 0));
}

// The rewrite picks the encoding from the characters it has to write, not from the file it read.
// All characters of the sample fit in 8 bits, so the UTF-16 fixture comes back as the same 8-bit
// text without a mark. The two THUMB_X lines shrink to one at the place of the first.
TEST_F(IniFileTest, SampleRewriteIsTheSameFromBothEncodings) {
  const std::string expected =
      "# Settings of the sample host\r\n\r\nLANGUAGE\tEnglish\r\n   THUMB_X\t50\r\n"
      "\"quoted key\" \"quoted # value\"\r\n#< a block\r\nHIDDEN 1\r\n>#\r\nEMPTY\r\nLAST \xe9t\xe9\r\n";
  for (const char* name : {"sample.ini", "sample-utf16le.ini"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(file());
    storeFixture(name);
    ASSERT_TRUE(set("THUMB_X", {"50"}));
    EXPECT_EQ(stored(), expected);
  }
}

// The new value is plain, but the comment line that is kept holds the character 0x263A, and this
// alone keeps the file in UTF-16.
TEST_F(IniFileTest, WideCharactersMakeTheFileUtf16) {
  storeFixture("wide-utf16le.ini");
  ASSERT_TRUE(set("NAME", {"other"}));
  const std::u16string text = u"\xFEFF# \x263A smile\r\nNAME\tother\r\n";
  std::string expected;
  // Spells out the low byte first by hand, so the expected bytes do not depend on the byte order
  // of the machine.
  for (const char16_t unit : text) {
    expected.push_back(char(unit & 0xFF));
    expected.push_back(char(unit >> 8));
  }
  EXPECT_EQ(stored(), expected);

  // 254 and 255 read as "?" from an 8-bit file, so they need UTF-16 too.
  std::filesystem::remove(file());
  ASSERT_TRUE(set("thorn", {"\xFE"}));
  EXPECT_EQ(stored().substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(wideOf(TLabel(m_ini.get("thorn"))), u"\xFE");

  // A leading zero would turn the mark into the UTF-32 one.
  store(std::string("\0 a 1\r\n", 7));
  ASSERT_TRUE(set("thorn", {"\xFF"}));
  // FF FE followed by two zero bytes is the UTF-32 mark. The bytes after the mark are 20 00, the
  // blank, so the zero in front of it was left out.
  EXPECT_EQ(stored().substr(0, 4), std::string("\xFF\xFE \0", 4));
  EXPECT_EQ(get("a"), "1");

  std::filesystem::remove(file());
  store("a 1\r\n");
  // The other direction: an 8-bit file turns into UTF-16 because of a new value, and its old entry
  // must still read.
  ASSERT_TRUE(set("b", {TLabel(u"x\x263Ay")}));
  const std::string wide = stored();
  ASSERT_GE(wide.size(), 2u);
  EXPECT_EQ(wide.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(wideOf(TLabel(m_ini.get("b"))), u"x\x263Ay");
  EXPECT_EQ(get("a"), "1");
}

// A line end inside a value would start a line of its own: "x", CR LF, "evil 1" under k would read
// back as two entries. A quote does similar harm, as it ends a plain value and starts a new word.
// Keys follow the same rule and must not be empty. A refused set leaves neither a changed file nor
// a temporary one.
TEST_F(IniFileTest, TextThatWouldAddEntriesIsRefused) {
  const std::string before = "a 1\r\n";
  store(before);
  const char* badValues[] = {"x\r\nevil 1", "x\nevil 1", "x\revil", "x\"y", "\"q\""};
  for (const char* value : badValues) {
    EXPECT_FALSE(set("k", {value})) << value;
  }
  EXPECT_FALSE(set("", {"v"}));
  EXPECT_FALSE(set("a\nb", {"v"}));
  EXPECT_FALSE(set("a\"b", {"v"}));
  EXPECT_EQ(stored(), before);
  EXPECT_FALSE(std::filesystem::exists(temporary()));
  EXPECT_EQ(list(), (Entries{{"a", "1"}}));
}

// A value with # in it must be quoted, which does not work below this command, so the set fails,
// while a plain value needs no quotes and goes through. In the rewrite table the same value is
// accepted, because there the command is the last line and the new one can go above it.
TEST_F(IniFileTest, QuotedTextCannotStandWhereQuotesStayOpen) {
  const std::string before = "#!quote+\r\na 1\r\n";
  store(before);
  EXPECT_FALSE(set("k", {"a # b"}));
  EXPECT_EQ(stored(), before);
  ASSERT_TRUE(set("k", {"plain"}));
  EXPECT_EQ(get("k"), "plain");
}

// Reading stops at the unterminated quote, so a new key goes at the start
// of its line, where the word-less comment command before it would take the
// key as its word: the set must fail and leave the file.
TEST_F(IniFileTest, KeyThatWouldNotReadBackIsRefused) {
  const std::string before = "a 1\r\n#!\r\n\n\"open\r\n";
  store(before);
  EXPECT_FALSE(set("added", {"a # b"}));
  EXPECT_EQ(stored(), before);
  EXPECT_FALSE(std::filesystem::exists(temporary()));
  EXPECT_EQ(list(), (Entries{{"a", "1"}}));
  // The line of this key stands before the command, so replacing it is not affected by what
  // follows.
  ASSERT_TRUE(set("a", {"2"}));
  EXPECT_EQ(get("a"), "2");
}

// The settings file on which a long fuzz run stopped.
TEST_F(IniFileTest, FuzzFileEitherReadsTheKeyBackOrRefusesIt) {
  static const char kFile[] =
      "\x23\x21\x76\x32\x0D\x0A\x90\x9E\x8B\x97\x64\x69\x6B\xE0\x89\xDF\xE2\x3C\x20\x78\x0D\x0A"
      "\x79\x20\x3E\x23\x0D\x0A\x7A\x20\x32\x0D\x71\x75\x6F\x3A\x5C\x64\x69\x72\x0D\x0A\x23\x21"
      "\x9C\x3A\x5C\x64\x69\x72\x0D\x0A\x23\x21\x0D\x0A\x0A\x22\x6F\x23\x31\x76\x3A\x5C\x64\x69"
      "\x72\x0D\x0A\x23\x21\x9C\x3A\x5C\x64\x69\x72\x0D\x0A\x23\x21\x71\x75\x6F\x3A\x5C\x64\x69"
      "\x72\x0D\x0A\x23\x21\x9C\x3A\x5C\x64\x69\x72\x0D\x0A\x23\x21\x0D\x0A\x71\x20\x00\x23\x21"
      "\x76\x32\x0D\x0A\x70\x61\x00\x54\x00\x59\xCE\x00\x0D\x00\x0A\x00\x4C\x00\x41\x0A\x70\x61"
      "\x74\x68\x64\x69\x6B\xE0\x06\xE2\x3C\x2B\x0D\x29\x00\x00\x00\x00\x00\x00\x00\x00\x00";
  // The length is given because the text holds zero bytes; the subtraction drops only the zero
  // that ends the literal.
  store(std::string(kFile, sizeof(kFile) - 1));
  TLabel* keys = nullptr;
  TLabel* values = nullptr;
  int32_t count = 0;
  ASSERT_TRUE(m_ini.list(&keys, &values, &count));
  ASSERT_GT(count, 0);
  // Made before the arrays are freed, because the key is still needed for the set and the lookup
  // below.
  const TLabel first(keys[0]);
  IniFile::freeStrings(keys);
  IniFile::freeStrings(values);
  const TLabel newValue("new value");
  ASSERT_TRUE(m_ini.set(first, &newValue, 1));
  EXPECT_TRUE(TLabel(m_ini.get(first)) == newValue);
  const std::string before = stored();
  // Either outcome is accepted, but each has its condition: success means that the value reads
  // back, failure that the file is byte for byte what it was.
  if (set("added", {"a # b"})) {
    EXPECT_EQ(get("added"), "a # b");
  } else {
    EXPECT_EQ(stored(), before);
  }
  EXPECT_FALSE(std::filesystem::exists(temporary()));
}

// A text made of pieces that the grammar treats specially, in one of the
// five encodings: comments, commands, quotes, escapes, line ends, zeros,
// characters no 8-bit string holds and the code that ends a read.
struct GrammarText {
  // The seed alone decides the sequence of texts, so a failing text can be produced again by
  // counting up to it.
  explicit GrammarText(uint32_t seed) : m_state(seed) {}

  // Joins 0 to 29 pieces, about one in 16 of them a single code from kCodes. No piece is longer
  // than 10 characters, so a text has at most 290 codes, which makes 1165 bytes in UTF-32 with the
  // mark and the extra byte.
  std::vector<uint8_t> next() {
    static const char* const kPieces[] = {
        "k",      "v",         "key",          "e",         "n",        "e\"",      "n\"",
        "\"",     "\\",        "\\\\",         "#",         "#<",       ">#",       "#!",
        "#!v2\n", "#!v1\n",    "#!v3\n",       "#!quote+\n", "#!quote-\n", "#!#\n",  "#! v2\n",
        "#!x\n",  " ",         "\t",           "\r",        "\n",       "\r\n",     "x",
        "0",      "9",         "\\x41\\",      "\\101\\",   "\\#",      "\\#!quote+\n", "\\n",
        "\\x\\",  "\\8\\",     "\\#!v2\n",     "\"a\\0\\b\""};
    // Codes are cut to the width of the encoding drawn later: 0x3B1 becomes the byte B1 in an
    // 8-bit text, and 0x10000 becomes 0 in UTF-16.
    static const uint32_t kCodes[] = {0,      0xE9,    0xFE,    0xFF,       0x100,     0x3B1,
                                      0xFFFE, 0xFFFF,  0x10000, 0xFFFFFFFF, 0x7FFFFFFF};
    std::vector<uint32_t> codes;
    for (uint32_t n = draw(30); n > 0; --n) {
      if (draw(16) == 0) {
        codes.push_back(kCodes[draw(std::size(kCodes))]);
        continue;
      }
      // Each piece ends at its first zero byte, so a zero can only enter a text through kCodes.
      for (const char* c = kPieces[draw(std::size(kPieces))]; *c; ++c) codes.push_back(uint8_t(*c));
    }
    std::vector<uint8_t> bytes;
    // 0 to 3 mean 8-bit without a mark, 4 and 5 UTF-16, 6 and 7 UTF-32, the odd one of each pair
    // being big-endian. Half of the texts are thus 8-bit. Subtracting 4 gives the row in kMarks,
    // whose order must match.
    const uint32_t encoding = draw(8);
    static const uint8_t kMarks[][4] = {{0xFF, 0xFE}, {0xFE, 0xFF}, {0xFF, 0xFE, 0, 0}, {0, 0, 0xFE, 0xFF}};
    const int width = encoding < 4 ? 1 : encoding < 6 ? 2 : 4;
    const bool bigEndian = encoding == 5 || encoding == 7;
    if (width > 1) bytes.assign(kMarks[encoding - 4], kMarks[encoding - 4] + width);
    for (const uint32_t code : codes) {
      for (int i = 0; i < width; ++i) {
        // For 0x3B1 in two bytes, big-endian shifts by 8 and then 0 and gives 03 B1; little-endian
        // shifts by 0 and then 8 and gives B1 03.
        const int shift = 8 * (bigEndian ? width - 1 - i : i);
        bytes.push_back(uint8_t(code >> shift));
      }
    }
    // In the wider encodings this leaves a last unit that is cut short.
    if (draw(10) == 0) bytes.push_back('A');
    return bytes;
  }

 private:
  // A linear congruential step that relies on unsigned wrap-around. The low 8 bits are dropped
  // because they repeat after few steps. The result lies in 0 to n - 1, and n must not be zero.
  // One more draw anywhere, or one more piece, changes the texts that follow.
  uint32_t draw(size_t n) {
    m_state = m_state * 1103515245u + 12345u;
    return (m_state >> 8) % uint32_t(n);
  }
  uint32_t m_state;
};

std::string hexOf(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// An entry's texts as their units and encodings.
struct ReadEntry {
  uint8_t keyEncoding;
  std::vector<uint32_t> key;
  uint8_t valueEncoding;
  std::vector<uint32_t> value;
  bool operator==(const ReadEntry&) const = default;
};

ReadEntry entryOf(const TLabel& key, const TLabel& value) {
  const auto units = [](const TLabel& text) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < text.length(); ++i) out.push_back(text.charAt(i));
    return out;
  };
  return {key.encoding(), units(key), value.encoding(), units(value)};
}

// The entries that the token stream's own readers give, as readEntry reads them.
std::vector<ReadEntry> streamEntries(const std::filesystem::path& file) {
  QELbase::TokenStream stream;
  stream.setReporting(false);
  std::vector<ReadEntry> out;
  if (!stream.openSource(qeltest::pathLabel(file), TLabelArg())) return out;
  TLabel key;
  TLabel value;
  // An entry counts only when both its parts were read, so a key cut off by the end of the file is
  // dropped, as in list. The value is not asked for once the key has failed. These modes define
  // the reading that IniFile has to match.
  while (stream.readToken(key, QELbase::TokenStream::kWordMode, QELbase::TokenStream::kWordMode) &&
         stream.readToken(value, QELbase::TokenStream::kBlankMode, QELbase::TokenStream::kRestOfLineMode)) {
    out.push_back(entryOf(key, value));
  }
  return out;
}

// A held file is read from memory by a reader of its own: it must give what
// the stream gives, unit for unit and in the same encodings.
TEST_F(IniFileTest, HeldFileReadsAsTheTokenStreamReadsIt) {
  // A fixed seed keeps the 3000 texts the same from run to run.
  GrammarText texts(20261228);
  for (int i = 0; i < 3000; ++i) {
    const std::vector<uint8_t> bytes = texts.next();
    qeltest::writeFileBytes(file(), bytes);
    TLabel* keys = nullptr;
    TLabel* values = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(m_ini.list(&keys, &values, &count));
    std::vector<ReadEntry> held;
    for (int32_t e = 0; e < count; ++e) held.push_back(entryOf(keys[e], values[e]));
    IniFile::freeStrings(keys);
    IniFile::freeStrings(values);
    // Stops at the first difference and prints the text in hex, so that it can be made into a test
    // of its own.
    ASSERT_EQ(held, streamEntries(file())) << "text " << i << ": " << hexOf(bytes);
  }
}

// A code 0xFFFFFFFF ends the read it meets and is never copied, so a
// rewrite keeps the line around it without it, and the lines after it stand
// where reading saw them.
TEST_F(IniFileTest, RewriteLeavesOutTheCodeThatEndsARead) {
  // The UTF-32 mark in little-endian order; a code of 0xFFFFFFFF needs all four bytes.
  std::vector<uint8_t> bytes = {0xFF, 0xFE, 0, 0};
  for (const uint32_t code : std::vector<uint32_t>{'z', ' ', '0', '\r', '\n', 'k', ' ', 'e', 0xFFFFFFFF, 'x', '\r',
                                                   '\n', 'z', ' ', '1', '\r', '\n'}) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(code >> (8 * i)));
  }
  qeltest::writeFileBytes(file(), bytes);
  // The value of k goes on after the code, as e and x join to "ex", and the second z is still
  // found on its own line.
  EXPECT_EQ(list(), (Entries{{"z", "0"}, {"k", "ex"}, {"z", "1"}}));
  ASSERT_TRUE(set("z", {"new value"}));
  // What remains fits in 8 bits, so the file is written without a mark. The new value takes the
  // place of the first z line, and the second z line is removed.
  EXPECT_EQ(stored(), "z\tnew value\r\nk ex\r\n");
}

// A file too large to hold is read for a rewrite through the stream.
TEST_F(IniFileTest, RewritePastTheHeldSizeKeepsEveryOtherLine) {
  const std::string lead(size_t(IniFile::kHeldBytes), '\n');
  store(lead + "a 1\r\nb 2\r\n");
  ASSERT_TRUE(set("a", {"3"}));
  // The blank lines in front belong to the kept text and must come back in full.
  EXPECT_EQ(stored(), lead + "a\t3\r\nb 2\r\n");
  EXPECT_EQ(get("a"), "3");
  EXPECT_FALSE(std::filesystem::exists(temporary()));
}

// Checks the round trip, not how the file spells the values. The key with blanks has to be quoted
// itself, so each value is tried beside both a plain and a quoted key. Both keys stay in one file,
// so each set after the first round replaces an earlier value.
TEST_F(IniFileTest, ValuesReadBackAsWritten) {
  const char* values[] = {"plain",       "with # hash", " leading", "trailing  ",
                          "back\\slash", "tab\tinside", "#"};
  for (const char* value : values) {
    ASSERT_TRUE(set("k", {value})) << value;
    EXPECT_EQ(get("k"), value);
    ASSERT_TRUE(set("key with blanks", {value})) << value;
    EXPECT_EQ(get("key with blanks"), value);
  }
}

TEST_F(IniFileTest, TemporaryFileThatCannotBeMadeLeavesTheFile) {
  store("a 1\r\n");
  // A folder under the temporary name keeps the new text from being written. The set must then
  // fail with the settings file untouched, and must not remove what stands in its way.
  std::filesystem::create_directory(temporary());
  EXPECT_FALSE(set("a", {"2"}));
  EXPECT_EQ(stored(), "a 1\r\n");
  EXPECT_TRUE(std::filesystem::is_directory(temporary()));
}

// A folder in the place of the file exists but does not open as a file. That must not be taken for
// a missing file, which set would create.
TEST_F(IniFileTest, FileThatExistsButDoesNotOpenIsNotReplaced) {
  std::filesystem::create_directory(file());
  EXPECT_FALSE(set("a", {"2"}));
  EXPECT_TRUE(std::filesystem::is_directory(file()));
  EXPECT_FALSE(std::filesystem::exists(temporary()));
}

// A separator is added only when the folder does not end in one. An empty folder gives the bare
// name, since a backslash in front would make it a path from the root of the drive.
TEST(IniFile, NameAndFolder) {
  EXPECT_EQ(IniFile("a.ini", "C:\\data").fileName(), TLabelArg("C:\\data\\a.ini"));
  EXPECT_EQ(IniFile("a.ini", "C:\\data\\").fileName(), TLabelArg("C:\\data\\a.ini"));
  EXPECT_EQ(IniFile("a.ini", "").fileName(), TLabelArg("a.ini"));
  EXPECT_EQ(IniFile("a.ini", "C:\\data").lockOrderOf(), 6);
}

}  // namespace
