#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/TLabel.h"
#include "qel/Creator.h"
#include "tests/TestSupport.h"

namespace {

using QELapi::kNarrow;
using QELapi::kWide;
using qeltest::streamOf;
using qeltest::unitsOf;
using qeltest::written;
using Bytes = std::vector<uint8_t>;

// Records written from the format's table: L (4 bytes, least significant
// first), then the 8-bit form or 0xFF, w and w bytes per character.
struct Golden {
  const char* name;
  TLabel text;
  Bytes bytes;
};

TEST(TLabelRecord, WritesTheGoldenBytes) {
  const Golden rows[] = {
      {"null narrow", TLabel(kNarrow, nullptr, 0, true), {0, 0, 0, 0}},
      {"null wide", TLabel(), {0, 0, 0, 0}},
      {"no encoding", TLabel(0, const_cast<char*>("x"), 0, false), {0, 0, 0, 0}},
      {"abc", TLabel("abc"), {3, 0, 0, 0, 'a', 'b', 'c'}},
      {"wide above 255", TLabel(u"A\u263A"), {6, 0, 0, 0, 0xFF, 2, 0x41, 0, 0x3A, 0x26}},
      {"wide Latin-1", TLabel(u"\u00E9t\u00E9"), {3, 0, 0, 0, 0xE9, 't', 0xE9}},
      {"8-bit 0xFF first",
       TLabel("\xFF"
              "ab"),
       {8, 0, 0, 0, 0xFF, 2, 0xFF, 0, 'a', 0, 'b', 0}},
      {"8-bit 0xFE inside", TLabel("a\xFE"), {6, 0, 0, 0, 0xFF, 2, 'a', 0, 0xFE, 0}},
      {"wide 0x00FF", TLabel(u"x\u00FF"), {6, 0, 0, 0, 0xFF, 2, 'x', 0, 0xFF, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(written(row.text), row.bytes);
    // size() includes the four length bytes, so it is 7 for "abc" and 4 for null.
    EXPECT_EQ(row.text.size(), int32_t(row.bytes.size()));
  }
}

TEST(TLabelRecord, WritesAtTheOffset) {
  std::stringstream out(std::string(3, 'z'), std::ios::in | std::ios::out | std::ios::binary);
  EXPECT_EQ(TLabel("hi").toStream(out, 3), 6);
  // The explicit length of 9 is needed because the zero bytes would otherwise end the literal
  // early.
  EXPECT_EQ(out.str(), std::string("zzz\x02\x00\x00\x00hi", 9));
  // A stream without a buffer is in the bad state from the start, so writing to it has to fail.
  std::ostream broken(nullptr);
  EXPECT_EQ(TLabel("hi").toStream(broken, 0), kStreamWriteFailed);
  EXPECT_EQ(TLabel("hi").toStream(out, -1), kStreamInvalid);
}

struct ReadCase {
  const char* name;
  Bytes bytes;
  // Bytes consumed including the four of the length, or a negative error code.
  int32_t result;
  uint8_t encoding;  // after a successful read
  std::u16string text;
  bool null = false;
};

// Empty on purpose: it only ties the case type to the parameterized test.
class RecordReading : public testing::TestWithParam<ReadCase> {};

TEST_P(RecordReading, ReadsTheTextPart) {
  const ReadCase& c = GetParam();
  auto in = streamOf(c.bytes);
  // Begins with wide text so that a failed read can be shown to keep both text and encoding.
  TLabel s(u"old");
  EXPECT_EQ(s.fromStream(in, 0, TLabel::kTypeCode), c.result);
  if (c.result < 0) {
    EXPECT_EQ(unitsOf(s), u"old");
    EXPECT_EQ(s.encoding(), kWide);
    return;
  }
  EXPECT_EQ(s.encoding(), c.encoding);
  EXPECT_EQ(s.data() == nullptr, c.null);
  EXPECT_EQ(unitsOf(s), c.text);
  if (!c.null) {
    EXPECT_TRUE(s.ownsBuffer());
    EXPECT_EQ(s.capacity(), uint32_t(c.text.size() + 1));
  }
}

// The result covers the whole record even if part of it yields no text: with L 5 and width 2,
// three bytes follow, one unit is read, the odd byte is skipped and the result is 9. What doesn't
// fit becomes '?': 0xFE and 0xFF in 8-bit data, and units above 0xFFFF.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordReading,
    testing::Values(
        ReadCase{"null keeps the encoding", {0, 0, 0, 0}, 4, kWide, u"", true},
        ReadCase{"8-bit", {3, 0, 0, 0, 'a', 'b', 'c'}, 7, kNarrow, u"abc"},
        ReadCase{"254 and 255 read as ?", {2, 0, 0, 0, 0xFE, 'x'}, 6, kNarrow, u"?x"},
        ReadCase{"marked w=2", {6, 0, 0, 0, 0xFF, 2, 0x41, 0, 0x3A, 0x26}, 10, kWide, u"A\u263A"},
        ReadCase{"marked w=1 is 8-bit", {4, 0, 0, 0, 0xFF, 1, 'a', 0xFF}, 8, kNarrow, u"a?"},
        ReadCase{
            "marked w=4", {10, 0, 0, 0, 0xFF, 4, 0x41, 0, 0, 0, 0x3A, 0x26, 0, 0}, 14, kWide, u"A\u263A"},
        ReadCase{"w=4 above 0xFFFF", {6, 0, 0, 0, 0xFF, 4, 0, 0, 1, 0}, 10, kWide, u"?"},
        ReadCase{"w=8", {10, 0, 0, 0, 0xFF, 8, 0x3A, 0x26, 0, 0, 0, 0, 0, 0}, 14, kWide, u"\u263A"},
        ReadCase{"a partial character is dropped", {5, 0, 0, 0, 0xFF, 2, 'A', 0, 'B'}, 9, kWide, u"A"},
        ReadCase{"no characters", {2, 0, 0, 0, 0xFF, 2}, 6, kWide, u""},
        ReadCase{"marker alone", {1, 0, 0, 0, 0xFF}, kStreamInvalid, 0, u""},
        ReadCase{"width 0", {3, 0, 0, 0, 0xFF, 0, 'a'}, kStreamInvalid, 0, u""},
        ReadCase{"width 9", {11, 0, 0, 0, 0xFF, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}, kStreamInvalid, 0, u""},
        ReadCase{"length above the maximum", {0, 0, 0, 1, 'a'}, kStreamLengthOutOfRange, 0, u""},
        ReadCase{"data ends early", {5, 0, 0, 0, 'a', 'b'}, kStreamBeyondLimit, 0, u""},
        ReadCase{"no width byte", {5, 0, 0, 0, 0xFF}, kStreamBeyondLimit, 0, u""},
        ReadCase{"length cut", {3, 0}, kStreamBeyondLimit, 0, u""}),
    [](const testing::TestParamInfo<ReadCase>& param) {
      std::string name;
      // Test names may hold only letters, digits and underscores, and must be unique, so two case
      // names must not differ in punctuation alone. The cast is needed because isalnum is
      // undefined for negative values.
      for (const char* p = param.param.name; *p; ++p) name += std::isalnum(uint8_t(*p)) ? *p : '_';
      return name;
    });

TEST(TLabelRecord, ReadsAtTheOffsetAndIgnoresTheTypeCode) {
  auto in = streamOf({9, 9, 2, 0, 0, 0, 'o', 'k', 9});
  TLabel s;
  // 4 + 2 bytes: the offset isn't part of the result, and the byte after the record isn't
  // consumed.
  EXPECT_EQ(s.fromStream(in, 2, 12345), 6);
  EXPECT_EQ(unitsOf(s), u"ok");
}

TEST(TLabelRecord, FailedStreamGivesReadFailed) {
  auto in = streamOf({3, 0, 0, 0, 'a', 'b', 'c'});
  // The data is good, so the error can only come from the state of the stream.
  in.setstate(std::ios::failbit);
  TLabel s("keep");
  EXPECT_EQ(s.fromStream(in, 0, 11), kStreamReadFailed);
  EXPECT_EQ(unitsOf(s), u"keep");
}

// Every truncation of a good record is an error and leaves the string alone.
TEST(TLabelRecord, EveryTruncationFails) {
  const Bytes records[] = {
      {3, 0, 0, 0, 'a', 'b', 'c'},
      {6, 0, 0, 0, 0xFF, 2, 0x41, 0, 0x3A, 0x26},
      {10, 0, 0, 0, 0xFF, 4, 0x41, 0, 0, 0, 0x3A, 0x26, 0, 0},
  };
  for (const Bytes& record : records) {
    // Begins with an empty stream and stops one byte short of the full record, so cuts fall in the
    // length, the marker and width, and the characters.
    for (size_t n = 0; n < record.size(); ++n) {
      auto in = streamOf(Bytes(record.begin(), record.begin() + n));
      TLabel s("keep");
      EXPECT_LT(s.fromStream(in, 0, 11), 0) << n;
      EXPECT_EQ(unitsOf(s), u"keep");
    }
  }
}

TEST(TLabelRecord, StoredLengthNeverAllocatesBeyondTheStream) {
  // The claimed length is 0x00FFFFFF, about 16 million. It is within the accepted maximum, as the
  // expected error is about missing data, so only the end of the stream can reject it.
  const Bytes hostile[] = {
      {0xFF, 0xFF, 0xFF, 0, 'a', 'b'},
      {0xFF, 0xFF, 0xFF, 0, 0xFF, 2, 'a'},
      {0xFF, 0xFF, 0xFF, 0, 0xFF, 8},
  };
  for (const Bytes& bytes : hostile) {
    auto in = streamOf(bytes);
    // Set up after the stream, so that building the stream isn't under watch.
    qeltest::AllocationHooks hooks;
    TLabel s;
    EXPECT_EQ(s.fromStream(in, 0, 11), kStreamBeyondLimit);
    EXPECT_LT(hooks.largest(), 64u);
  }
}

TEST(TLabelRecord, RoundTrips) {
  // The encoding after reading depends on the stored form, not on the source: the wide text with
  // U+00E9 returns as 8-bit, while the 8-bit text "\xFE\xFF" needs the marked form and returns
  // wide.
  const std::pair<TLabel, uint8_t> rows[] = {
      {TLabel("plain"), kNarrow},
      {TLabel(u"Latin \u00E9"), kNarrow},
      {TLabel(u"\u263A smile"), kWide},
      {TLabel("\xFF"
              "first"),
       kWide},
      {TLabel("\xFE\xFF"), kWide},
      {TLabel(""), kNarrow},
  };
  for (const auto& [text, encoding] : rows) {
    std::stringstream io(std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_EQ(text.toStream(io, 0), text.size());
    TLabel back;
    EXPECT_EQ(back.fromStream(io, 0, 11), text.size());
    EXPECT_EQ(unitsOf(back), unitsOf(text));
    // The empty text is stored with L = 0 and so reads back as a null string.
    if (text.length() > 0) {
      EXPECT_EQ(back.encoding(), encoding);
    }
  }
}

std::string textFormOf(const TLabel& s) {
  std::ostringstream out;
  s.writeText(out, 5, nullptr);
  return out.str();
}

TEST(TLabelText, QuotedForm) {
  // 8-bit characters such as 0xFF are written raw, but a wide U+00FF and above become \x, four hex
  // digits and a closing backslash; U+00FE is still a raw byte. A null string prints as two
  // quotes, one without an encoding as nothing at all.
  const std::pair<TLabel, std::string> rows[] = {
      {TLabel("a\t\""), "\"a\\t\\\"\""},
      {TLabel("\a\b\t\n\v\f\r"), "\"\\a\\b\\t\\n\\v\\f\\r\""},
      {TLabel("back\\slash"), "\"back\\\\slash\""},
      {TLabel("\x01\xE9\xFF"), "\"\x01\xE9\xFF\""},
      {TLabel(u"\u263A\u00FF\u00FEz"), "\"\\x263a\\\\x00ff\\\xFEz\""},
      {TLabel(), "\"\""},
      {TLabel(0, const_cast<char*>("x"), 0, false), ""},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(textFormOf(text), expected);
}

TEST(TLabelText, UnquotedStreamOutput) {
  // Quotes, backslashes and tabs pass unchanged here; wide units from U+00FF on are still escaped.
  const std::pair<TLabel, std::string> rows[] = {
      {TLabel("a\"b\\\t\xFF"), "a\"b\\\t\xFF"},
      {TLabel(u"x\u00FE\u00FF\u263A\""), "x\xFE\\x00ff\\\\x263a\\\""},
      {TLabel(), ""},
  };
  for (const auto& [text, expected] : rows) {
    std::ostringstream out;
    // The cast selects the output operator for the base class.
    out << static_cast<const QELapi::TString&>(text);
    EXPECT_EQ(out.str(), expected);
  }
}

TEST(TLabelHash, BytesShiftedByPosition) {
  // The shift grows by 8 for each byte and returns to 0 after four, so the fifth letter falls on
  // the first.
  const uint32_t abcde = 'a' ^ ('b' << 8) ^ ('c' << 16) ^ (uint32_t('d') << 24) ^ 'e';
  const std::pair<TLabel, uint32_t> rows[] = {
      {TLabel("abcde"), abcde},
      {TLabel(u"abcde"), abcde},
      {TLabel("\xE9"), 0xE9},
      {TLabel(u"\u00E9"), 0xE9},
      {TLabel(u"\u263A"), 0x263A},
      {TLabel(u"a\u263A"), 'a' ^ 0x3A00 ^ 0x260000},
      {TLabel(u"abc\u263A"), 'a' ^ ('b' << 8) ^ ('c' << 16) ^ 0x3A000000 ^ 0x26},
      {TLabel(), 0},
      {TLabel(0, const_cast<char*>("x"), 0, false), 0},
  };
  for (const auto& [text, hash] : rows) EXPECT_EQ(text.hash(), hash);
}

// A creator that records what it was handed.
class FakeCreator final : public QELapi::Creator {
 public:
  void destroy(uint32_t) override {}
  bool run(int32_t, const char* const*) override { return false; }
  bool readString(TLabel& string) override {
    handed = &string;
    string = "read";
    // The text is set before this and whatever the answer is, so the flag can be tested apart from
    // the text.
    return answer;
  }
  TLabel* handed = nullptr;
  bool answer = true;
};

TEST(TLabelText, ReadTextHandsOverToTheCreator) {
  FakeCreator creator;
  TLabel s;
  EXPECT_TRUE(s.readText(creator));
  // The creator has to get the string itself, not a copy, or its text wouldn't reach the caller.
  EXPECT_EQ(creator.handed, &s);
  EXPECT_EQ(unitsOf(s), u"read");
  creator.answer = false;
  EXPECT_FALSE(s.readText(creator));
}

}  // namespace
