// The token stream's typed reads: numbers, keywords and quoted strings, in
// their reporting and their silent (lookahead) forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "base/TokenStream.h"
#include "tests/base/TokenStreamTestSupport.h"

using QELbase::TokenStream;

namespace {

// Refused for its length, not its value: 99999999999 is merely clamped, while this numeral fails
// and is reported as EOF.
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
  // The second word tells whether a read consumed its token or left it.
  stream.setInputText((GetParam().text + " next").c_str());
  // Neither an expected result nor the 0 stored on failure, so an untouched target would be
  // noticed.
  int32_t value = 99;
  EXPECT_EQ(stream.readInteger(value, true), GetParam().ok);
  EXPECT_EQ(value, GetParam().value);
  if (GetParam().ok) {
    EXPECT_TRUE(sink.texts.empty());
  } else {
    ASSERT_EQ(sink.texts.size(), 1u);
    // The text is searched for, not compared as a whole, as the message may hold more than this.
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
  // The seventy-digit numeral is left out, because it is not read as an ordinary token.
  if (!GetParam().ok && GetParam().text.size() < 64) {
    // Compared with the following word rather than the token's own text, since the token of the ""
    // case is empty.
    EXPECT_NE(nextToken(stream), "next");
  }
}

// The whole token must be a decimal integer, quoted or not: "0012" is 12, not octal, while "1.5"
// and "0x10" fail. Values out of range succeed and stop at the 32-bit limits. An empty quoted
// string has nothing to show, so the message says EOF.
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

// Overflow and underflow count as success and give infinity or 0. The value 0.0000001e-320 is
// 1e-327, below the smallest double, though its exponent alone is not. An exponent without digits
// and a decimal comma are refused, and the message shows the token as it was read.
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
  // A failed conversion stores 0 even in the silent form; the token stays but the old value does
  // not.
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(nextToken(stream), "word");
  EXPECT_TRUE(stream.readReal(value, false));
  EXPECT_EQ(value, 2.5);
}

TEST(TokenStreamReads, EndOfInputLeavesTheTargetAndReportsNothing) {
  qeltest::MessageSink sink;
  TokenStream stream;
  // A comment yields no token, so these reads meet the end of the input. That differs from a bad
  // token: targets keep their values and no message appears, even though reporting is asked for.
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
  // Reads the token once and steps back, so the checks below know what the stream takes the text
  // to be, without quotes or prefix.
  stream.pushMark();
  ASSERT_TRUE(stream.readToken(before));
  stream.restoreMark();

  EXPECT_EQ(stream.expect("foobar", false), GetParam().ok);
  EXPECT_TRUE(sink.texts.empty());
  if (GetParam().ok) {
    // A match consumes the keyword, and the stream goes on behind it.
    EXPECT_EQ(nextToken(stream), "next");
    return;
  }
  EXPECT_EQ(nextToken(stream), qeltest::text(before));
  // The check above consumed the token, so the reporting form needs the input again from its
  // start.
  stream.setInputText((GetParam().text + " next").c_str());
  EXPECT_FALSE(stream.expect("foobar", true));
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_NE(sink.texts[0].find("Expected foobar, but got:  " + qeltest::text(before) + "\n\n"),
            std::string::npos)
      << sink.texts[0];
  // Even the reporting form leaves a wrong word in place, unlike readReal, which consumes it.
  EXPECT_EQ(nextToken(stream), qeltest::text(before));
}

// Quotes and the n prefix do not matter, but letter case and length do: "foo", "foobarx" and a
// quoted "foobar " with its trailing blank must all fail.
INSTANTIATE_TEST_SUITE_P(Keywords, ExpectTest,
                         testing::Values(KeywordCase{"foobar", true}, KeywordCase{"\"foobar\"", true},
                                         KeywordCase{"n\"foobar\"", true}, KeywordCase{"foo", false},
                                         KeywordCase{"foobarx", false}, KeywordCase{"FOOBAR", false},
                                         KeywordCase{"\"\"", false}, KeywordCase{"\"foobar \"", false}));

TEST(TokenStreamReads, ExpectWithAnEmptyKeywordReadsNothing) {
  TokenStream stream;
  stream.setInputText("a");
  EXPECT_FALSE(stream.expect("", true));
  // The empty keyword is refused before any input is touched, so the word is still there.
  EXPECT_EQ(nextToken(stream), "a");
}

TEST(TokenStreamReads, ExpectAtTheEndNamesEof) {
  qeltest::MessageSink sink;
  TokenStream stream;
  // The string is never closed, so there is no token to show. Unlike input that holds nothing but
  // a comment, this is reported.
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

  // The unquoted word stays in the input after the silent and the reporting failure alike, so one
  // word serves both checks and is still read at the end.
  EXPECT_FALSE(stream.readQuoted(text, false));
  EXPECT_TRUE(sink.texts.empty());
  EXPECT_FALSE(stream.readQuoted(text, true));
  // A failure empties the target, which held "x" until then.
  EXPECT_EQ(text.length(), 0);
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_NE(sink.texts[0].find("Expected quoted string, but got:  word\n\n"), std::string::npos)
      << sink.texts[0];
  EXPECT_EQ(nextToken(stream), "word");

  ASSERT_TRUE(stream.readQuoted(text, true));
  // An empty quoted string is a success: its length is 0 but its data pointer is not null. The
  // result of the call, not the length, tells it from a failure.
  EXPECT_EQ(text.length(), 0);
  EXPECT_NE(text.data(), nullptr);
}

TEST(TokenStreamReads, TokensTakeTheInputsEncoding) {
  TokenStream stream;
  stream.setInputText(u"wide");
  // Starts narrow, so the read must change the label's encoding and not just its characters.
  TLabel token("narrow");
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(token.encoding(), QELapi::kWide);
  stream.setInputText("narrow");
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(token.encoding(), QELapi::kNarrow);
}

// The bytes of the codes in an input encoding (8-bit keeps the low byte).
std::string encoded(const std::u32string& text, int32_t encoding) {
  std::string bytes;
  for (const char32_t c : text) {
    const auto code = uint32_t(c);
    switch (encoding) {
      case TokenStream::k8Bit:
        bytes += char(code & 0xFF);
        break;
      case TokenStream::kUtf16LE:
        // Keeps the low 16 bits and forms no surrogate pair, so U+1F600 becomes the single unit
        // 0xF600. Expected results must therefore come from these bytes and not from the original
        // text.
        bytes += {char(code & 0xFF), char(code >> 8 & 0xFF)};
        break;
      case TokenStream::kUtf16BE:
        bytes += {char(code >> 8 & 0xFF), char(code & 0xFF)};
        break;
      case TokenStream::kUtf32LE:
        bytes += {char(code & 0xFF), char(code >> 8 & 0xFF), char(code >> 16 & 0xFF), char(code >> 24)};
        break;
      default:
        bytes += {char(code >> 24), char(code >> 16 & 0xFF), char(code >> 8 & 0xFF), char(code & 0xFF)};
    }
  }
  return bytes;
}

// The codes of the whole units of the bytes in an input encoding.
std::u32string decoded(const std::string& bytes, int32_t encoding) {
  // Depends on the order of the encoding constants: 8-bit first, then the two 16-bit forms, then
  // the 32-bit ones.
  const size_t width = encoding == TokenStream::k8Bit ? 1 : encoding <= TokenStream::kUtf16BE ? 2 : 4;
  const bool little = encoding == TokenStream::kUtf16LE || encoding == TokenStream::kUtf32LE;
  std::u32string codes;
  // An incomplete unit at the end is dropped, as happens when a text is cut in the middle of one.
  for (size_t at = 0; at + width <= bytes.size(); at += width) {
    uint32_t code = 0;
    for (size_t i = 0; i < width; ++i) {
      // Takes the most significant byte first in either order. For the little-endian pair 3A 26 it
      // takes index 1 and then 0, giving 0x263A. The cast to uint8_t keeps bytes above 0x7F from
      // being sign-extended.
      const auto byte = uint32_t(uint8_t(bytes[at + (little ? width - 1 - i : i)]));
      code = code << 8 | byte;
    }
    codes.push_back(char32_t(code));
  }
  return codes;
}

// What an echoing reading wrote, and whether it read to the end of the input.
struct Echo {
  std::string bytes;
  bool ended = false;
  int32_t line = 0;
};

// Everything that a sequence of mixed reads gives, step by step: results,
// tokens, lines, the largest character, report counts and texts. With an
// echo, the reads are echoed in UTF-32 little-endian.
std::string readingOf(const std::string& bytes, int32_t encoding, int32_t mode, Echo* echo) {
  std::istringstream in(bytes, std::ios::binary);
  std::ostringstream echoed;
  std::ostringstream log;
  TokenStream stream;
  // Messages go to a local log that becomes part of the result, so two readings must also agree in
  // what they report.
  stream.setLogStream(&log);
  stream.setInput(&in, false, 1, encoding);
  if (echo) {
    // The echo has one fixed encoding wide enough for any code, so nothing is lost whatever the
    // input encoding is.
    stream.setOutput(&echoed, false, TokenStream::kUtf32LE);
    stream.setEcho(true);
  }
  // The kinds of read, taken in turn.
  using Read = bool (*)(TokenStream&, TLabel&, int32_t mode, int32_t step);
  // The lambdas capture nothing, which lets them convert to plain function pointers; the stream,
  // label and mode are passed in.
  static const Read kReads[] = {
      [](TokenStream& s, TLabel& t, int32_t m, int32_t) { return s.readToken(t, m, m); },
      [](TokenStream& s, TLabel& t, int32_t m, int32_t) { return s.readQuoted(t, true, 0, m); },
      [](TokenStream& s, TLabel&, int32_t m, int32_t) { return s.expect("word", true, 0, m); },
      [](TokenStream& s, TLabel& t, int32_t, int32_t) {
        return s.readToken(t, TokenStream::kBlankMode, TokenStream::kRestOfLineMode);
      },
      [](TokenStream& s, TLabel& t, int32_t m, int32_t step) {
        // This kind comes up at steps 4, 9, 14 and so on, which alternate between even and odd.
        // The skipped text is therefore captured every second time.
        return s.skipBlanks(m, step % 2 ? &t : nullptr);
      },
  };
  std::ostringstream out;
  // The step limit ends the loop even if the input is not used up; callers learn of that through
  // Echo::ended.
  for (int32_t step = 0; step < 600 && stream.hasMoreInput(); ++step) {
    TLabel text;
    const bool ok = kReads[step % std::size(kReads)](stream, text, mode, step);
    out << step << (ok ? " ok" : " no") << " line " << stream.lineNumber() << " largest "
        << stream.largestChar() << " v" << stream.streamVersion() << " q" << stream.quoteLevel() << " [";
    // Written as numbers, so that NULs and unprintable codes stay visible and comparable.
    for (const char32_t c : qeltest::codes(text)) out << uint32_t(c) << ' ';
    out << "]\n";
    if (!ok) {
      uint32_t c = 0;
      // A failed read may leave its token in place, so one character is taken to keep the sequence
      // moving.
      stream.readChar(c);
    }
  }
  // Report counts are added after the last step, so that a message given twice or left out makes
  // the results differ.
  out << "errors " << stream.reportCount(TokenStream::kError) << " warnings "
      << stream.reportCount(TokenStream::kWarning) << "\n"
      << log.str();
  if (echo) *echo = Echo{echoed.str(), !stream.hasMoreInput(), stream.lineNumber()};
  return out.str();
}

// Texts for the readings below: every state of the scanner, block
// comments and comment commands, runs longer than the window and across
// its end, wide codes, NUL and the code that ends the input.
const std::u32string kTexts[] = {
      U"word other\nthird  word\r\nlast",
      U"#!v2\nw\\x41\\ \"q\\tq\" \"a\\\"b\" \\101\\ tail\\",
      U"a#comment\nb #< block #< nested >#>#c\n# to the end",
      U"\"open string\nstill open",
      U"#!quote+\n\"in \" side\" \"#!quote-\n\" end \"x\"\r\n\"two\nlines\"",
      std::u32string(100, U'x') + U" \"" + std::u32string(90, U'y') + U"\" word",
      std::u32string(1020, U'a') + U" " + std::u32string(30, U'b') + U"\n\"" + std::u32string(1500, U'q') +
          U"\" z\n" + std::u32string(1000, U'#') + U"\nend",
      U"\u00e9t\u00e9 \u4e2d\u6587 \U0001F600 \u00fe\u00ff \"\u0100\"",
      std::u32string(U"a\0b c\0\"d\0e\"", 11),
      std::u32string(U"ab") + char32_t(0xFFFFFFFF) + U"cd \"e" + char32_t(0xFFFFFFFF) + U"f\"",
      U"one two\nthree\tfour\n\n five  \n#!v2\n\"six\\#< c >#seven\" word",
};

// Echo and capture see every character read, and a token read while they
// do steps back over its separator; without them, runs of plain characters
// come from the window at once and end before it. Both must read alike, in
// every encoding and mode, also where a text is cut short.
TEST(TokenStreamReads, RunsFromTheWindowReadAsOneCharacterAtATime) {
  for (const std::u32string& text : kTexts) {
    for (int32_t encoding = TokenStream::k8Bit; encoding <= TokenStream::kUtf32BE; ++encoding) {
      const std::string whole = encoded(text, encoding);
      // One byte less than the whole leaves a broken last unit in the 16-bit and 32-bit encodings.
      // Half the size usually ends inside a token, comment or string.
      for (const size_t size : {whole.size(), whole.size() - 1, whole.size() / 2, size_t(1025)}) {
        // Short texts have fewer than 1025 bytes, so the size is limited to what there is.
        const std::string bytes = whole.substr(0, std::min(size, whole.size()));
        for (int32_t mode = TokenStream::kDefaultMode; mode <= TokenStream::kLineMode; ++mode) {
          Echo echo;
          // Passing an Echo turns echoing on in the second reading; what it wrote is not looked at
          // here. Results are compared as text, so a failure shows the first step that differs.
          ASSERT_EQ(readingOf(bytes, encoding, mode, nullptr), readingOf(bytes, encoding, mode, &echo))
              << "text " << &text - kTexts << " encoding " << encoding << " size " << bytes.size() << " mode "
              << mode;
        }
      }
    }
  }
}

// A reading that reaches the end echoes each character once, in order,
// whatever it read twice through marks and steps back, and counts each
// line end once. (The code that ends the input is read without an echo.)
TEST(TokenStreamReads, EchoWritesEachCharacterOnceInOrder) {
  // Counts the readings that were really compared, so that the skips below cannot empty the test
  // unnoticed.
  int32_t compared = 0;
  for (const std::u32string& text : kTexts) {
    // Such a text is skipped in each encoding, because the code becomes 0xFF or 0xFFFF in the
    // narrower ones and the echo would lack it.
    if (text.find(char32_t(0xFFFFFFFF)) != std::u32string::npos) continue;
    for (int32_t encoding = TokenStream::k8Bit; encoding <= TokenStream::kUtf32BE; ++encoding) {
      const std::string whole = encoded(text, encoding);
      for (const size_t size : {whole.size(), whole.size() - 1, whole.size() / 2}) {
        const std::string bytes = whole.substr(0, size);
        // Expected codes are taken from the cut bytes, not from the text: in 8-bit input U+4E2D is
        // only 0x2D, and a broken last unit does not count.
        const std::u32string units = decoded(bytes, encoding);
        for (int32_t mode = TokenStream::kDefaultMode; mode <= TokenStream::kLineMode; ++mode) {
          Echo echo;
          readingOf(bytes, encoding, mode, &echo);
          // A reading stopped by the step limit has echoed just a part of the input and cannot be
          // compared with the whole.
          if (!echo.ended) continue;
          ++compared;
          ASSERT_EQ(decoded(echo.bytes, TokenStream::kUtf32LE), units)
              << "text " << &text - kTexts << " encoding " << encoding << " size " << size << " mode " << mode;
          // Lines are numbered from 1 and advance at LF, so a CR LF pair counts once.
          EXPECT_EQ(echo.line, 1 + std::count(units.begin(), units.end(), U'\n'));
        }
      }
    }
  }
  // Most readings reach the end; only the long texts stop at the step limit.
  EXPECT_GT(compared, 100);
}

}  // namespace
