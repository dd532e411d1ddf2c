// The token stream's typed reads: numbers, keywords and quoted strings, in
// their reporting and their silent (lookahead) forms.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "base/TokenStream.h"
#include "tests/base/TokenStreamTestSupport.h"

using QELbase::TokenStream;

namespace {

const std::string kSeventyDigits(70, '7');

std::string nextToken(TokenStream& stream) {
  TLabel token;
  return stream.readToken(token) ? qeltest::text(token) : "<none>";
}

struct IntegerCase {
  std::string text;
  bool ok;
  int32_t value;
  std::string shown;  // the token in the message on failure
};

class IntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerTest, ReportingRead) {
  qeltest::MessageSink sink;
  TokenStream stream;
  stream.setInputText((GetParam().text + " next").c_str());
  int32_t value = 99;
  EXPECT_EQ(stream.readInteger(value, true), GetParam().ok);
  EXPECT_EQ(value, GetParam().value);
  if (GetParam().ok) {
    EXPECT_TRUE(sink.texts.empty());
  } else {
    ASSERT_EQ(sink.texts.size(), 1u);
    EXPECT_NE(sink.texts[0].find("Expected an integer, but got:  " + GetParam().shown + "\n\n"),
              std::string::npos)
        << sink.texts[0];
    EXPECT_EQ(stream.reportCount(TokenStream::kError), 1u);
  }
}

TEST_P(IntegerTest, SilentReadLeavesAFailedTokenInPlace) {
  qeltest::MessageSink sink;
  TokenStream stream;
  stream.setInputText((GetParam().text + " next").c_str());
  int32_t value = 99;
  EXPECT_EQ(stream.readInteger(value, false), GetParam().ok);
  EXPECT_EQ(value, GetParam().value);
  EXPECT_TRUE(sink.texts.empty());
  EXPECT_EQ(stream.reportCount(TokenStream::kError), 0u);
  if (!GetParam().ok && GetParam().text.size() < 64) {
    EXPECT_NE(nextToken(stream), "next");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, IntegerTest,
    testing::Values(IntegerCase{"12", true, 12, ""}, IntegerCase{"-7", true, -7, ""},
                    IntegerCase{"+3", true, 3, ""}, IntegerCase{"\"12\"", true, 12, ""},
                    IntegerCase{"0012", true, 12, ""}, IntegerCase{"99999999999", true, INT32_MAX, ""},
                    IntegerCase{"-99999999999", true, INT32_MIN, ""}, IntegerCase{"12abc", false, 0, "12abc"},
                    IntegerCase{"1.5", false, 0, "1.5"}, IntegerCase{"0x10", false, 0, "0x10"},
                    IntegerCase{"-", false, 0, "-"}, IntegerCase{"\"\"", false, 0, "EOF"},
                    IntegerCase{kSeventyDigits, false, 0, "EOF"}));

struct RealCase {
  std::string text;
  bool ok;
  double value;
  std::string shown;
};

class RealTest : public testing::TestWithParam<RealCase> {};

TEST_P(RealTest, ReportingRead) {
  qeltest::MessageSink sink;
  TokenStream stream;
  stream.setInputText((GetParam().text + " next").c_str());
  double value = 99.0;
  EXPECT_EQ(stream.readReal(value, true), GetParam().ok);
  EXPECT_EQ(value, GetParam().value);
  if (GetParam().ok) {
    EXPECT_TRUE(sink.texts.empty());
  } else {
    ASSERT_EQ(sink.texts.size(), 1u);
    EXPECT_NE(sink.texts[0].find("Expected a real number, but got:  " + GetParam().shown + "\n\n"),
              std::string::npos)
        << sink.texts[0];
  }
  // A reporting read consumes even a bad token.
  if (GetParam().text.size() < 64) {
    EXPECT_EQ(nextToken(stream), "next");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RealTest,
    testing::Values(RealCase{"1.5", true, 1.5, ""}, RealCase{"-2e3", true, -2000.0, ""},
                    RealCase{".5", true, 0.5, ""}, RealCase{"5.", true, 5.0, ""},
                    RealCase{"+1E+2", true, 100.0, ""}, RealCase{"7", true, 7.0, ""},
                    RealCase{"\"2.25\"", true, 2.25, ""}, RealCase{"1e400", true, HUGE_VAL, ""},
                    RealCase{"-1e400", true, -HUGE_VAL, ""}, RealCase{"1e-400", true, 0.0, ""},
                    RealCase{"0.0000001e-320", true, 0.0, ""}, RealCase{"inf", true, HUGE_VAL, ""},
                    RealCase{"1,5", false, 0.0, "1,5"}, RealCase{"1e", false, 0.0, "1e"},
                    RealCase{"abc", false, 0.0, "abc"}, RealCase{"--1", false, 0.0, "--1"},
                    RealCase{kSeventyDigits, false, 0.0, "EOF"}));

TEST(TokenStreamReads, SilentRealLeavesTheWordToBeReadAgain) {
  TokenStream stream;
  stream.setInputText("word 2.5");
  double value = 1.0;
  EXPECT_FALSE(stream.readReal(value, false));
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(nextToken(stream), "word");
  EXPECT_TRUE(stream.readReal(value, false));
  EXPECT_EQ(value, 2.5);
}

TEST(TokenStreamReads, EndOfInputLeavesTheTargetAndReportsNothing) {
  qeltest::MessageSink sink;
  TokenStream stream;
  stream.setInputText("  # only a comment\n");
  double real = 3.0;
  int32_t integer = 3;
  TLabel text("kept");
  EXPECT_FALSE(stream.readReal(real, true));
  EXPECT_FALSE(stream.readInteger(integer, true));
  EXPECT_FALSE(stream.readQuoted(text, true));
  EXPECT_FALSE(stream.expect("x", true));
  EXPECT_EQ(real, 3.0);
  EXPECT_EQ(integer, 3);
  EXPECT_TRUE(sink.texts.empty());
}

struct KeywordCase {
  std::string text;
  bool ok;
};

class ExpectTest : public testing::TestWithParam<KeywordCase> {};

TEST_P(ExpectTest, MatchesOnlyTheWholeKeyword) {
  qeltest::MessageSink sink;
  TokenStream stream;
  stream.setInputText((GetParam().text + " next").c_str());
  TLabel before;
  stream.pushMark();
  ASSERT_TRUE(stream.readToken(before));
  stream.restoreMark();

  EXPECT_EQ(stream.expect("foobar", false), GetParam().ok);
  EXPECT_TRUE(sink.texts.empty());
  if (GetParam().ok) {
    EXPECT_EQ(nextToken(stream), "next");
    return;
  }
  EXPECT_EQ(nextToken(stream), qeltest::text(before));
  stream.setInputText((GetParam().text + " next").c_str());
  EXPECT_FALSE(stream.expect("foobar", true));
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_NE(sink.texts[0].find("Expected foobar, but got:  " + qeltest::text(before) + "\n\n"),
            std::string::npos)
      << sink.texts[0];
  EXPECT_EQ(nextToken(stream), qeltest::text(before));
}

INSTANTIATE_TEST_SUITE_P(Keywords, ExpectTest,
                         testing::Values(KeywordCase{"foobar", true}, KeywordCase{"\"foobar\"", true},
                                         KeywordCase{"n\"foobar\"", true}, KeywordCase{"foo", false},
                                         KeywordCase{"foobarx", false}, KeywordCase{"FOOBAR", false},
                                         KeywordCase{"\"\"", false}, KeywordCase{"\"foobar \"", false}));

TEST(TokenStreamReads, ExpectWithAnEmptyKeywordReadsNothing) {
  TokenStream stream;
  stream.setInputText("a");
  EXPECT_FALSE(stream.expect("", true));
  EXPECT_EQ(nextToken(stream), "a");
}

TEST(TokenStreamReads, ExpectAtTheEndNamesEof) {
  qeltest::MessageSink sink;
  TokenStream stream;
  stream.setInputText("\"open");
  EXPECT_FALSE(stream.expect("foobar", true));
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_NE(sink.texts[0].find("Expected foobar, but got:  EOF\n\n"), std::string::npos) << sink.texts[0];
}

TEST(TokenStreamReads, QuotedStrings) {
  qeltest::MessageSink sink;
  TokenStream stream;
  stream.setInputText("\"a b\" n\"x\" word \"\" ");
  TLabel text;
  ASSERT_TRUE(stream.readQuoted(text, true));
  EXPECT_EQ(qeltest::text(text), "a b");
  ASSERT_TRUE(stream.readQuoted(text, true));
  EXPECT_EQ(qeltest::text(text), "x");

  EXPECT_FALSE(stream.readQuoted(text, false));
  EXPECT_TRUE(sink.texts.empty());
  EXPECT_FALSE(stream.readQuoted(text, true));
  EXPECT_EQ(text.length(), 0);
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_NE(sink.texts[0].find("Expected quoted string, but got:  word\n\n"), std::string::npos)
      << sink.texts[0];
  EXPECT_EQ(nextToken(stream), "word");

  ASSERT_TRUE(stream.readQuoted(text, true));
  EXPECT_EQ(text.length(), 0);
  EXPECT_NE(text.data(), nullptr);
}

TEST(TokenStreamReads, TokensTakeTheInputsEncoding) {
  TokenStream stream;
  stream.setInputText(u"wide");
  TLabel token("narrow");
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(token.encoding(), QELapi::kWide);
  stream.setInputText("narrow");
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(token.encoding(), QELapi::kNarrow);
}

}  // namespace
