// The token stream's input side: encodings, the window, lines, comments,
// comment commands, token modes, quoted strings and escapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/TokenStream.h"
#include "tests/TestSupport.h"
#include "tests/base/TokenStreamTestSupport.h"

using QELbase::TokenStream;
using qeltest::codes;
using qeltest::words;

namespace {

// Each call works on a new stream, so a version or quote level set by a command in one text cannot
// reach the next.
std::vector<std::u32string> tokensOf(const std::string& text, int32_t skipMode = 0, int32_t tokenMode = 0) {
  TokenStream stream;
  stream.setInputText(text.c_str());
  return qeltest::allTokens(stream, skipMode, tokenMode);
}

// --- Encodings -------------------------------------------------------------

struct EncodingCase {
  const char* file;
  int32_t encoding;
};

class EncodingTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingTest, GivesTheTokensOfThe8BitTwin) {
  qeltest::MessageSink sink;
  TokenStream stream;
  ASSERT_TRUE(
      stream.openSource(qeltest::pathLabel(qeltest::fixture("tokenstream") / GetParam().file), nullptr));
  EXPECT_EQ(stream.inputEncoding(), GetParam().encoding);
  // One list serves all five files, so a difference between two encodings shows up as a failure of
  // one parameter.
  std::vector<std::u32string> expected = words({"list", "top", "<", "integer", "count", "12", "real", "scale",
                                                "-1.5e2", "string", "name", "caf\xe9 au lait", ">"});
  EXPECT_EQ(qeltest::allTokens(stream), expected);
  EXPECT_EQ(stream.lineNumber(), 8);
  // The size is that of the largest code read, not of a unit in the file: the largest here is
  // 0xE9, which fits one byte even when the file stores four per character.
  EXPECT_EQ(stream.maxCharBytes(), 1);
  EXPECT_FALSE(stream.hasMoreInput());
  EXPECT_TRUE(sink.texts.empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EncodingTest,
                         testing::Values(EncodingCase{"sample-8bit.txt", 1},
                                         EncodingCase{"sample-utf16le.txt", 2},
                                         EncodingCase{"sample-utf16be.txt", 3},
                                         EncodingCase{"sample-utf32le.txt", 4},
                                         EncodingCase{"sample-utf32be.txt", 5}));

TEST(TokenStreamEncoding, FileWithoutMarkIs8BitEvenWhenItHoldsUtf16) {
  TokenStream stream;
  ASSERT_TRUE(stream.openSource(qeltest::pathLabel(qeltest::fixture("tokenstream/sample-utf16le-nomark.txt")),
                                nullptr));
  // Only a mark at the start of the file selects a wide encoding. The content is not examined, so
  // UTF-16 text without a mark is read byte by byte.
  EXPECT_EQ(stream.inputEncoding(), 1);
  EXPECT_EQ(stream.textEncoding(), QELapi::kNarrow);
  // The zero bytes between the characters separate tokens.
  const auto tokens = qeltest::allTokens(stream);
  // The size is asserted first because the next two checks use the indexes 0 and 1.
  ASSERT_GE(tokens.size(), 2u);
  EXPECT_EQ(tokens[0], codes(std::string("l")));
  EXPECT_EQ(tokens[1], codes(std::string("i")));
}

TEST(TokenStreamEncoding, Utf16KeepsSurrogatesAsUnitsAndUtf32GivesWholeCodes) {
  TokenStream utf16;
  ASSERT_TRUE(utf16.openSource(qeltest::pathLabel(qeltest::fixture("tokenstream/wide-utf16le.txt")), nullptr));
  // The two surrogates of one character stay separate units next to "x" in the same token. As
  // units they need two bytes at most, while the UTF-32 file below gives the whole code 0x1F600,
  // which needs three.
  EXPECT_EQ(qeltest::allTokens(utf16),
            (std::vector<std::u32string>{U"alpha", U"\u03A9", {0xD83D, 0xDE00, U'x'}}));
  EXPECT_EQ(utf16.textEncoding(), QELapi::kWide);
  EXPECT_EQ(utf16.maxCharBytes(), 2);

  TokenStream utf32;
  ASSERT_TRUE(utf32.openSource(qeltest::pathLabel(qeltest::fixture("tokenstream/wide-utf32le.txt")), nullptr));
  TLabel token;
  // Each read replaces the token, so after three of them the label holds the third one, the one
  // with the large code.
  ASSERT_TRUE(utf32.readToken(token));
  ASSERT_TRUE(utf32.readToken(token));
  ASSERT_TRUE(utf32.readToken(token));
  // The string stores "?" for a code it cannot hold; the largest code is kept.
  EXPECT_EQ(codes(token), U"?x");
  EXPECT_EQ(utf32.largestChar(), 0x1F600u);
  EXPECT_EQ(utf32.maxCharBytes(), 3);
}

struct MarkCase {
  // The bytes are kept as std::string with a given length, because many cases hold zero bytes at
  // which a plain C string would end.
  std::string bytes;
  int32_t encoding;
  // Empty means that the input has no token at all and readToken must return false.
  std::u32string firstToken;
};

class MarkTest : public testing::TestWithParam<MarkCase> {};

TEST_P(MarkTest, DecidesTheEncoding) {
  qeltest::TempDir dir;
  const auto file = dir / "mark.txt";
  qeltest::writeFileBytes(file, std::vector<uint8_t>(GetParam().bytes.begin(), GetParam().bytes.end()));
  TokenStream stream;
  ASSERT_TRUE(stream.openSource(qeltest::pathLabel(file), nullptr));
  EXPECT_EQ(stream.inputEncoding(), GetParam().encoding);
  TLabel token;
  const bool read = stream.readToken(token);
  EXPECT_EQ(read, !GetParam().firstToken.empty());
  if (read) {
    EXPECT_EQ(codes(token), GetParam().firstToken);
  }
}

// The longer mark wins: FF FE 00 00 is UTF-32, FF FE followed by "A" and 0 is UTF-16, and FF FE
// with nothing after it counts as UTF-32 without content. Some literals are split in two because
// "A" is a hexadecimal digit and would otherwise be taken into the escape before it.
INSTANTIATE_TEST_SUITE_P(
    Marks, MarkTest,
    testing::Values(MarkCase{std::string("\xFF\xFE\0\0A\0\0\0", 8), 4, U"A"},
                    MarkCase{std::string("\xFF\xFE", 2), 4, U""},
                    MarkCase{std::string("\xFF\xFE"
                                         "A\0",
                                         4),
                             2, U"A"},
                    MarkCase{std::string("\xFE\xFF\0A", 4), 3, U"A"},
                    MarkCase{std::string("\0\0\xFE\xFF\0\0\0A", 8), 5, U"A"},
                    MarkCase{std::string("\xE9"
                                         "A",
                                         2),
                             1,
                             U"\xE9"
                             "A"},
                    MarkCase{std::string("A", 1), 1, U"A"}, MarkCase{std::string(), 1, U""},
                    // Odd byte counts and cut units end the input; they are never read past.
                    MarkCase{std::string("\xFF\xFE"
                                         "A\0B",
                                         5),
                             2, U"A"},
                    MarkCase{std::string("\xFF\xFE\0\0A\0\0", 7), 4, U""},
                    // Lone surrogates are plain units.
                    MarkCase{std::string("\xFF\xFE\x00\xD8"
                                         "A\0",
                                         6),
                             2,
                             {0xD800, U'A'}}));

TEST(TokenStreamEncoding, Utf32UnitOfAllOnesIsNoCharacter) {
  // The middle unit ends the token "a" and adds no token of its own, and reading goes on behind
  // it. The length 12 must be given because of the zero bytes, and the literal is split since "b"
  // would join the last hexadecimal escape.
  qeltest::BytesInput in(
      std::string("a\0\0\0\xFF\xFF\xFF\xFF"
                  "b\0\0\0",
                  12));
  TokenStream stream;
  stream.setInput(in.stream(), false, 1, TokenStream::kUtf32LE);
  EXPECT_EQ(qeltest::allTokens(stream), words({"a", "b"}));
}

// An encoding the stream does not know reads each byte as a blank: a token
// never begins, however the bytes would read in a known encoding.
TEST(TokenStreamEncoding, UnknownEncodingReadsEachByteAsABlank) {
  // The known encodings are 1 to 5, so these values lie just below, just above and well outside
  // the range.
  for (const int32_t encoding : {0, 6, -1}) {
    qeltest::BytesInput in(std::string("ab\0\0\ncd", 7));
    TokenStream stream;
    stream.setInput(in.stream(), false, 1, encoding);
    std::u32string read;
    uint32_t c = 0;
    while (stream.readChar(c)) read.push_back(char32_t(c));
    // All seven bytes come back as blanks, among them the zero bytes and the line feed. With no
    // line feed seen, the line number checked below stays at 1.
    EXPECT_EQ(read, std::u32string(7, U' ')) << encoding;
    stream.setInput(in.stream(), false, 1, encoding);
    TLabel token;
    EXPECT_FALSE(stream.readToken(token)) << encoding;
    EXPECT_EQ(stream.lineNumber(), 1) << encoding;
  }
}

TEST(TokenStreamInput, TextInputAndDetaching) {
  TokenStream stream;
  EXPECT_FALSE(stream.setInputText(""));
  EXPECT_FALSE(stream.hasMoreInput());
  EXPECT_EQ(stream.lineNumber(), 0);
  TLabel token;
  EXPECT_FALSE(stream.readToken(token));

  ASSERT_TRUE(stream.setInputText(u"wide \u0100"));
  EXPECT_EQ(stream.inputEncoding(), 2);
  EXPECT_EQ(stream.lineNumber(), 1);
  EXPECT_EQ(qeltest::allTokens(stream), (std::vector<std::u32string>{U"wide", U"\u0100"}));
  EXPECT_EQ(stream.maxCharBytes(), 2);

  // A null input detaches the stream and also clears what was learnt from the old text, so the
  // character size falls from 2 to 0.
  stream.setInput(nullptr, false, -1, 1);
  EXPECT_FALSE(stream.hasMoreInput());
  EXPECT_EQ(stream.maxCharBytes(), 0);
}

TEST(TokenStreamInput, SourceFolderAndRelativeNames) {
  qeltest::TempDir dir;
  qeltest::writeFileBytes(dir / "inner.txt", {'o', 'k'});
  const TLabel folder = qeltest::pathLabel(dir.path());
  TokenStream stream;
  ASSERT_TRUE(stream.openSource("inner.txt", folder));
  TLabel token;
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(qeltest::text(token), "ok");
  EXPECT_EQ(codes(stream.sourceFolder()), codes(folder));
  // The folder is kept as it was given, and the full name joins it to the file name with a
  // backslash. That is why the folder can be handed to another stream to open a file beside this
  // one.
  EXPECT_EQ(qeltest::text(stream.sourceName()), qeltest::text(folder) + "\\inner.txt");

  TokenStream again;
  ASSERT_TRUE(again.openSource("inner.txt", stream.sourceFolder()));
  // The stream has an open source at this point, and an empty name must still be refused rather
  // than answered with the old one.
  EXPECT_FALSE(again.openSource("", ""));
}

// A stream reuses the file object of a closed source for the next one:
// each source reads as its file now stands, whatever came before it.
TEST(TokenStreamInput, EachSourceReadsItsFileAsItNowStands) {
  qeltest::TempDir dir;
  const auto write = [&](const char* name, const std::string& bytes) {
    qeltest::writeFileBytes(dir / name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  };
  write("a.txt", "alpha");
  // The string is built from single characters, since the zero bytes would end a C string. FF FE
  // marks it as UTF-16, and the pairs after it spell "beta".
  write("b.txt", std::string{'\xFF', '\xFE', 'b', 0, 'e', 0, 't', 0, 'a', 0});
  const TLabel folder = qeltest::pathLabel(dir.path());
  TokenStream stream;
  // All opens go through the one stream declared above, which is what the test depends on. The two
  // placeholder results tell a source that failed to open from one that opened but gave no token.
  const auto firstToken = [&](const char* name) -> std::string {
    if (!stream.openSource(name, folder)) return "<no source>";
    TLabel token;
    return stream.readToken(token) ? qeltest::text(token) : "<none>";
  };
  EXPECT_EQ(firstToken("a.txt"), "alpha");
  EXPECT_EQ(firstToken("b.txt"), "beta");
  EXPECT_EQ(stream.inputEncoding(), TokenStream::kUtf16LE);
  EXPECT_EQ(firstToken("missing.txt"), "<no source>");
  // The same name now holds other and longer content, more than one block of 1024. Neither the old
  // text nor the failed open just before may affect what is read, and the encoding must go back
  // from UTF-16 to 8-bit.
  write("a.txt", std::string(3000, 'g') + " tail");
  EXPECT_EQ(firstToken("a.txt"), std::string(3000, 'g'));
  EXPECT_EQ(stream.inputEncoding(), TokenStream::k8Bit);
  stream.setInputText("text");
  TLabel token;
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(qeltest::text(token), "text");
  write("a.txt", "again");
  EXPECT_EQ(firstToken("a.txt"), "again");
  // The source is closed by detaching here, after a text input has taken its place earlier on.
  // Opening a file must work after either.
  stream.setInput(nullptr, false, -1, TokenStream::k8Bit);
  EXPECT_EQ(firstToken("b.txt"), "beta");
}

// --- Token modes, comments and the scanner ---------------------------------

struct TokenCase {
  const char* name;
  std::string text;
  int32_t skipMode;
  int32_t tokenMode;
  std::vector<std::u32string> tokens;
};

class TokenTest : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenTest, Tokens) {
  qeltest::MessageSink sink;
  EXPECT_EQ(tokensOf(GetParam().text, GetParam().skipMode, GetParam().tokenMode), GetParam().tokens);
  // The message after << is evaluated only if the check fails, and then there is at least one
  // text, so the index 0 is valid.
  EXPECT_TRUE(sink.texts.empty()) << sink.texts[0];
}

// In "NestedBlocks" the depth goes 1, 2, 1, 0 before "b" is read. In "##<" the two hashes belong
// together, so the "<" opens nothing, and ">>#" closes nothing for the like reason. Escapes work
// only after "#!v2": both "\0101\" and "\x41\" then give 65, an "A". After "quote+" a plain quote
// is part of the token, until "quote-" lowers the level and the next quote ends it.
const TokenCase kTokenCases[] = {
    {"WordsAndLineEnds", "a b\tc\r\nd", 0, 0, words({"a", "b", "c", "d"})},
    {"QuoteStartsTheNextToken", "abc\"def\"", 0, 0, words({"abc", "def"})},
    {"QuotedKeepsBlanksAndDropsCarriageReturns", "\"a b\r\nc\"", 0, 0, words({"a b\nc"})},
    {"LetterBeforeQuoteIsDropped", "n\"x\" e\"y\"", 0, 0, words({"x", "y"})},
    {"LetterNotBeforeQuoteStays", "nx e n", 0, 0, words({"nx", "e", "n"})},
    {"LineComment", "a # note \"x\n b", 0, 0, words({"a", "b"})},
    {"NestedBlocks", "a #< x #< y >#  z >#b", 0, 0, words({"a", "b"})},
    {"HashHashOpensNothing", "#< ##< >#b", 0, 0, words({"b"})},
    {"GreaterGreaterClosesNothing", "#< a >>#  b >#c", 0, 0, words({"c"})},
    {"RestOfLine", "  value with blanks # comment\nnext line\n", 1, 2,
     words({"value with blanks ", "next line"})},
    {"LineModeGivesEmptyLines", "\n\nabc", 4, 4, words({"", "abc"})},
    {"BlankSeparatedKeepsHashAndLineEnds", "a#b c\nd", 3, 3, words({"a#b", "c\nd"})},
    {"Version1HasNoEscapes", "\"a\\tb\"", 0, 0, words({"a\\tb"})},
    {"Version2Escapes", "#!v2\n\"a\\tb\" \"\\0101\\\" \"\\x41\\\" \"\\q\" \"\\\"\\\\\"", 0, 0,
     words({"a\tb", "A", "A", "q", "\"\\"})},
    {"SimpleEscapeTable", "#!v2\n\"\\a\\b\\f\\n\\r\\t\\v\"", 0, 0, words({"\a\b\f\n\r\t\v"})},
    {"EscapesInUnquotedTokens", "#!v2\na\\ b \\#c", 0, 0, words({"a b", "#c"})},
    {"CarriageReturnAfterBackslashIsDropped", "#!v2\n\"a\\\r\nb\"", 0, 0, words({"a\nb"})},
    {"EscapedCommentJoinsLines", "#!v2\n\"first \\# rest of line\n second\"", 0, 0, words({"first  second"})},
    {"EscapedBlockInsideString", "#!v2\n\"a\\#< x >#b\"", 0, 0, words({"ab"})},
    {"QuoteLevel", "#!v2\n#!quote+\n\"say \"hi\" \\#!quote-\n\" after", 0, 0,
     words({"say \"hi\" ", "after"})},
    {"VersionCommandTakesEffectAtTheNextToken", "\"\\t\" #!v2\n\"\\t\"", 0, 0, words({"\\t", "\t"})},
    {"HashCommandIsSilent", "#!## whatever\na", 0, 0, words({"a"})},
    {"CommandWordMaySitOnTheNextLine", "#!\n\nv2 rest\n\"\\t\"", 0, 0, words({"\t"})},
};

// The names become part of the test names, so they must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Grammar, TokenTest, testing::ValuesIn(kTokenCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(TokenStreamScanner, OctalEscapeSaturatesInsteadOfOverflowing) {
  TokenStream stream;
  stream.setInputText(u"#!v2\n\"\\077777777777777777777\\\" \"\\xffffffffffff\\\"");
  TLabel token;
  ASSERT_TRUE(stream.readToken(token));
  // The value stops at 0x7FFFFFFF instead of wrapping round to a small code that would look valid.
  // The string cannot hold it and stores "?", while largestChar keeps the value itself, which
  // takes four bytes.
  EXPECT_EQ(codes(token), U"?");
  EXPECT_EQ(stream.largestChar(), 0x7FFFFFFFu);
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(codes(token), U"?");
  EXPECT_EQ(stream.maxCharBytes(), 4);
}

TEST(TokenStreamScanner, EscapedCodesOfWideTokens) {
  TokenStream stream;
  // A numeric escape runs up to a closing backslash. Of the two backslashes that meet in the
  // middle, the first ends 263a and the second begins 0101, so they are not an escaped backslash.
  stream.setInputText(u"#!v2\n\"\\x263a\\\\0101\\\"");
  TLabel token;
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(codes(token),
            U"\u263A"
            U"A");
}

struct ScanErrorCase {
  const char* name;
  std::string text;
  // An empty message means that the read fails without a report.
  const char* message;
};

class ScanErrorTest : public testing::TestWithParam<ScanErrorCase> {};

TEST_P(ScanErrorTest, FailsWithTheMessage) {
  qeltest::MessageSink sink;
  TokenStream stream;
  stream.setInputText(GetParam().text.c_str());
  TLabel token;
  EXPECT_FALSE(stream.readToken(token));
  // A failed read must leave the token empty and not with the part scanned so far.
  EXPECT_EQ(token.length(), 0);
  if (GetParam().message[0] == 0) {
    EXPECT_TRUE(sink.texts.empty());
  } else {
    ASSERT_EQ(sink.texts.size(), 1u);
    // The two line feeds tie the match to the end of the message, so "version 2147483647" is not
    // found in a longer number. What stands before it, the line and the excerpt, is not compared.
    EXPECT_NE(sink.texts[0].find(std::string(GetParam().message) + "\n\n"), std::string::npos)
        << sink.texts[0];
  }
}

// Input that just ends inside a string or a block fails silently, but a single quote as the last
// character is reported. Version numbers are read with a limit: 99999999999 becomes 2147483647,
// and a word without a number counts as 0.
INSTANTIATE_TEST_SUITE_P(
    Errors, ScanErrorTest,
    testing::Values(
        ScanErrorCase{"OctalBadCharacter", "#!v2\n\"\\7x\"",
                      "Illegal octal character code (should be of the form \\012...78\\"},
        ScanErrorCase{"OctalAtEnd", "#!v2\n\"\\07",
                      "Illegal octal character code (should be of the form \\012...78\\"},
        ScanErrorCase{"HexBadCharacter", "#!v2\n\"\\x4g\\\"",
                      "Illegal hexadecimal character code (should be of the form \\x012...Ef\\"},
        ScanErrorCase{"QuoteAtEnd", "\"", "Unterminated string literal"},
        ScanErrorCase{"UnterminatedString", "\"abc", ""},
        ScanErrorCase{"EndAfterBackslash", "#!v2\n\"ab\\", ""},
        ScanErrorCase{"UnterminatedBlockInString", "#!v2\n\"a\\#< never closed", ""},
        ScanErrorCase{"StreamVersion3", "#!v3\na", "Unrecognized stream version 3"},
        ScanErrorCase{"StreamVersionWithoutNumber", "#!version\na", "Unrecognized stream version 0"},
        ScanErrorCase{"StreamVersionHuge", "#!v99999999999\na", "Unrecognized stream version 2147483647"},
        ScanErrorCase{"UnterminatedBlock", "#< #< >#", ""}, ScanErrorCase{"LineCommentAtEnd", "# only", ""}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(TokenStreamScanner, UnterminatedStringLeavesThePositionBeforeIt) {
  TokenStream stream;
  stream.setInputText("  \"abc");
  TLabel token;
  EXPECT_FALSE(stream.readToken(token));
  EXPECT_TRUE(stream.hasMoreInput());
  uint32_t c = 0;
  // The two blanks are skipped for good, but the string that never closes is given back whole. The
  // next character is therefore its opening quote, not the "a" and not the end of the input.
  ASSERT_TRUE(stream.readChar(c));
  EXPECT_EQ(c, uint32_t('"'));
}

struct WarningCase {
  std::string text;
  std::string message;
};

class CommandWarningTest : public testing::TestWithParam<WarningCase> {};

TEST_P(CommandWarningTest, WarnsAndSkipsTheLine) {
  qeltest::MessageSink sink;
  TokenStream stream;
  stream.setInputText(GetParam().text.c_str());
  // Everything up to the line end goes with the unknown command, so "rest" and "there" never
  // appear as tokens, and reading goes on in the next line.
  EXPECT_EQ(qeltest::allTokens(stream), words({"next"}));
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_NE(sink.texts[0].find(GetParam().message + "\n\n"), std::string::npos) << sink.texts[0];
  EXPECT_EQ(stream.reportCount(TokenStream::kWarning), 1u);
  EXPECT_EQ(stream.reportCount(TokenStream::kError), 0u);
}

// "quote" counts as a command only with its sign, and "quotes" is not taken for it. The message
// names the word up to the first blank, so "hello there" is reported as "hello".
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandWarningTest,
    testing::Values(WarningCase{"#!quote rest\nnext", "WARNING:  Unrecognized comment command:  quote"},
                    WarningCase{"#!quotes\nnext", "WARNING:  Unrecognized comment command:  quotes"},
                    WarningCase{"#!hello there\nnext", "WARNING:  Unrecognized comment command:  hello"},
                    WarningCase{"next #!", "WARNING:  Unable to read comment command"}));

// --- Bounded work on hostile input -----------------------------------------

TEST(TokenStreamHostile, DeepBlockNestingIsACounter) {
  // The 200000 characters make 100000 opening marks. A scanner that called itself for each level
  // would use up the stack, where a counter needs no more room than for one level.
  std::string open(200000, ' ');
  for (size_t i = 0; i + 1 < open.size(); i += 2) {
    open[i] = '#';
    open[i + 1] = '<';
  }
  std::string closed = open;
  for (size_t i = 0; i + 1 < open.size(); i += 2) closed += ">#";
  // Without closing marks the input ends inside the comment and gives no token. With exactly as
  // many closing marks the depth returns to 0 and "end" is read.
  EXPECT_TRUE(tokensOf(open).empty());
  EXPECT_EQ(tokensOf(closed + " end"), words({"end"}));
}

TEST(TokenStreamHostile, CommandsInsideEscapedCommentsDoNotNest) {
  // Each quoted command word would open the next command inside itself.
  std::string text = "#!v2\n#!";
  for (int i = 0; i < 100000; ++i) text += "\"\\#!";
  qeltest::MessageSink sink;
  TokenStream stream;
  stream.setInputText(text.c_str());
  TLabel token;
  // What the tokens are is not checked. The test passes if the loop comes to its end without
  // exhausting the stack.
  while (stream.readToken(token)) {
  }
  SUCCEED();
}

TEST(TokenStreamHostile, LongTokenIsReadWhole) {
  // 5000 characters are more than one block of input and more than the first token buffer, so the
  // window moves and the buffer grows within a single token.
  const std::string word(5000, 'w');
  EXPECT_EQ(tokensOf(word + " x"), words({word.c_str(), "x"}));
}

TEST(TokenStreamHostile, RetryKeepsTheQuoteLevelOfTheFirstScan) {
  // The token does not fit the first buffer, so it is scanned twice; the
  // command inside it must not be applied twice.
  const std::string body(100, 'b');
  qeltest::MessageSink sink;
  // At the raised level the quote after the "b"s is text. The command then lowers the level, and
  // the quote on the next line ends the token. If the second scan began at the lowered level, it
  // would already stop at the first of these quotes.
  EXPECT_EQ(tokensOf("#!v2\n#!quote+\n\"" + body + "\"\\#!quote-\n\" \"q\""),
            words({(body + "\"").c_str(), "q"}));
  EXPECT_TRUE(sink.texts.empty());
}

TEST(TokenStreamHostile, RetryReportsOnce) {
  const std::string body(100, 'b');
  qeltest::MessageSink sink;
  TokenStream stream;
  stream.setInputText(("#!v2\n\"" + body + "\\#!odd\n\"").c_str());
  TLabel token;
  ASSERT_TRUE(stream.readToken(token));
  // The command and the rest of its line leave no trace in the token. Its warning comes up in both
  // scans but may be delivered and counted only once.
  EXPECT_EQ(qeltest::text(token), body);
  EXPECT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(stream.reportCount(TokenStream::kWarning), 1u);
}

// --- Position, marks, lines and the window ---------------------------------

// The line is the line of the position: a token that ends at a line end
// stays on its line, and stepping back or restoring a mark takes it back.
TEST(TokenStreamPosition, LinesStayExactAcrossLookaheadAndLineEnds) {
  TokenStream stream;
  stream.setInputText("a\nb\n\n#< c\n>#\nd\n");
  TLabel token;
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(stream.lineNumber(), 1);
  stream.pushMark();
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(stream.lineNumber(), 2);
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(qeltest::text(token), "d");
  EXPECT_EQ(stream.lineNumber(), 6);
  stream.restoreMark();
  EXPECT_EQ(stream.lineNumber(), 1);
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(qeltest::text(token), "b");
  EXPECT_EQ(stream.lineNumber(), 2);
  // After "b" the position is 3. Two back is 1, just before the first line end, so the line is 1
  // again and the next token is "b" once more.
  stream.unread(2);
  EXPECT_EQ(stream.lineNumber(), 1);
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(qeltest::text(token), "b");
  EXPECT_EQ(stream.lineNumber(), 2);
  // The failed call has passed the blanks and the comment, which brings the line to 6, but it has
  // not taken "d": the read below still gets a token.
  EXPECT_FALSE(stream.expect("x", false));
  EXPECT_EQ(stream.lineNumber(), 6);
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(stream.lineNumber(), 6);
  // Looking for another token passes the last line end, so even a read that finds nothing moves
  // the line from 6 to 7.
  EXPECT_FALSE(stream.readToken(token));
  EXPECT_EQ(stream.lineNumber(), 7);
}

TEST(TokenStreamPosition, MarksNestAndRestoreTheVersion) {
  TokenStream stream;
  stream.setInputText("one #!v2\n two three");
  TLabel token;
  stream.pushMark();
  ASSERT_TRUE(stream.readToken(token));
  stream.pushMark();
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(stream.streamVersion(), 2);
  stream.restoreMark();
  // The inner mark was set before the command, so going back to it also undoes the version. The
  // command is then read again and takes effect again.
  EXPECT_EQ(stream.streamVersion(), 1);
  // popMark drops the outer mark without moving. If it restored the position, the next token would
  // be "one" and not "two".
  stream.popMark();
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(qeltest::text(token), "two");
  stream.restoreMark();  // nothing left to restore
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(qeltest::text(token), "three");
}

TEST(TokenStreamPosition, WindowFollowsThePositionAcrossBlocks) {
  std::string text;
  // Each line has one token, and 3000 characters span more than two blocks of 1024, so the mark at
  // the start lies in a block that is no longer loaded when the end is reached.
  for (int i = 0; text.size() < 3000; ++i) text += "w" + std::to_string(i) + "\n";
  TokenStream stream;
  stream.setInputText(text.c_str());
  stream.pushMark();
  const auto first = qeltest::allTokens(stream);
  EXPECT_EQ(stream.lineNumber(), int32_t(first.size()) + 1);
  EXPECT_EQ(stream.lineNumber(), 1 + int32_t(std::count(text.begin(), text.end(), '\n')));
  stream.restoreMark();
  EXPECT_EQ(qeltest::allTokens(stream), first);
  // An excerpt loads an earlier block; the end of the input stays the end.
  TLabel excerpt;
  stream.nearText(excerpt);
  EXPECT_FALSE(stream.hasMoreInput());
  // This is more than has been read. The position does not stop at the start of the text but stays
  // at the end, as the two checks after it show.
  stream.unread(int32_t(text.size()) + 5);
  EXPECT_FALSE(stream.hasMoreInput());
  uint32_t c = 0;
  EXPECT_FALSE(stream.readChar(c));
}

TEST(TokenStreamPosition, TokenEndingAtABlockBoundary) {
  // Both texts are exactly one or two blocks long, for instance 1019 blanks and the five
  // characters of "q" in quotes, a blank and x. The last token is thus ended by the end of the
  // input right at the block edge.
  for (size_t size : {1024u, 2048u}) {
    EXPECT_EQ(tokensOf(std::string(size - 4, ' ') + "last"), words({"last"}));
    EXPECT_EQ(tokensOf(std::string(size - 5, ' ') + "\"q\" x"), words({"q", "x"}));
  }
}

TEST(TokenStreamPosition, SkipBlanksCapturesWhatItSkips) {
  TokenStream stream;
  stream.setInputText("  # note\n\t key value");
  TLabel captured;
  ASSERT_TRUE(stream.skipBlanks(1, &captured));
  // The captured text is what stood in the input, including the comment and its line end, so it
  // can be written out again unchanged.
  EXPECT_EQ(qeltest::text(captured), "  # note\n\t ");
  TLabel key;
  ASSERT_TRUE(stream.readToken(key, 1, 1));
  TLabel separator;
  ASSERT_TRUE(stream.skipBlanks(3, &separator));
  EXPECT_EQ(qeltest::text(separator), " ");
  TLabel end;
  ASSERT_TRUE(stream.readToken(key));
  // With nothing left the call returns false, and the capture is empty.
  EXPECT_FALSE(stream.skipBlanks(1, &end));
  EXPECT_EQ(end.length(), 0);
}

TEST(TokenStreamPosition, ScanTokenReportsTheSizeNeeded) {
  TokenStream stream;
  stream.setInputText("abcdef");
  TLabel small;
  small.reserve(4, QELapi::kNarrow, false);
  int32_t count = 0;
  // scanToken does not repeat itself when the buffer is too small. The mark lets the caller go
  // back and scan the same token again with more room.
  stream.pushMark();
  EXPECT_FALSE(stream.scanToken(1, small, count, false, nullptr));
  // The count is the size to reserve, one more than the six characters of "abcdef". It is given on
  // failure and on success alike, and the buffer that was too small stays empty.
  EXPECT_EQ(count, 7);
  EXPECT_EQ(small.length(), 0);
  stream.restoreMark();
  small.reserve(7, QELapi::kNarrow, false);
  EXPECT_TRUE(stream.scanToken(1, small, count, false, nullptr));
  EXPECT_EQ(count, 7);
  EXPECT_EQ(qeltest::text(small), "abcdef");
}

TEST(TokenStreamPosition, ScanNeverWritesABorrowedBuffer) {
  // "keep" and "word" have the same length, so the token would fit into the borrowed array. Size
  // alone would not prevent the write: the label has to get storage of its own first.
  char borrowed[] = "keep";
  TLabel view;
  view.viewNarrow(borrowed);
  TokenStream stream;
  stream.setInputText("word");
  ASSERT_TRUE(stream.readToken(view));
  EXPECT_EQ(qeltest::text(view), "word");
  EXPECT_STREQ(borrowed, "keep");
}

}  // namespace
