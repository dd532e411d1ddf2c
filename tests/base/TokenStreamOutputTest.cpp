// The token stream's output side: characters in each encoding, destination
// files with their marks, numbers, line ends and echo.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/TokenStream.h"
#include "tests/TestSupport.h"
#include "tests/base/TokenStreamTestSupport.h"

using QELbase::TokenStream;

namespace {

std::string fileText(const std::filesystem::path& file) {
  const auto bytes = qeltest::readFileBytes(file);
  return std::string(bytes.begin(), bytes.end());
}

struct CharCase {
  int32_t encoding;
  uint32_t code;
  // A std::string rather than a C string, because the expected bytes may contain NULs.
  std::string bytes;
};

class WriteCharTest : public testing::TestWithParam<CharCase> {};

TEST_P(WriteCharTest, Bytes) {
  std::ostringstream out;
  TokenStream stream;
  stream.setOutput(&out, false, GetParam().encoding);
  EXPECT_TRUE(stream.writeChar(GetParam().code));
  EXPECT_EQ(out.str(), GetParam().bytes);
}

// A code that does not fit the encoding's unit is written as '?': 256 in 8-bit text, 0xFFFF and
// 0x10000 in 16-bit text, where no surrogate pairs are formed. 0xFFFE is still written as it is.
// With the unknown encoding 9 writeChar reports success but writes no bytes.
INSTANTIATE_TEST_SUITE_P(
    Encodings, WriteCharTest,
    testing::Values(CharCase{1, 'A', "A"}, CharCase{1, 255, "\xFF"}, CharCase{1, 256, "?"},
                    CharCase{2, 0x263A, "\x3A\x26"}, CharCase{2, 0xFFFE, "\xFE\xFF"},
                    CharCase{2, 0xFFFF, std::string("?\0", 2)}, CharCase{3, 0x263A, "\x26\x3A"},
                    CharCase{3, 0x10000, std::string("\0?", 2)},
                    CharCase{4, 0x1F600, std::string("\x00\xF6\x01\x00", 4)},
                    CharCase{5, 0x1F600, std::string("\x00\x01\xF6\x00", 4)}, CharCase{9, 'A', ""}));

// Without an output each kind of write returns false instead of failing silently.
TEST(TokenStreamOutput, NothingToWriteWithoutOutput) {
  TokenStream stream;
  EXPECT_FALSE(stream.writeChar('a'));
  EXPECT_FALSE(stream.writeText("a"));
  EXPECT_FALSE(stream.writeLineEnd());
}

struct NumberCase {
  double value;
  const char* text;
};

class WriteRealTest : public testing::TestWithParam<NumberCase> {};

TEST_P(WriteRealTest, SixSignificantDigits) {
  std::ostringstream out;
  TokenStream stream;
  stream.setOutput(&out, false, TokenStream::k8Bit);
  ASSERT_TRUE(stream.writeReal(GetParam().value));
  EXPECT_EQ(out.str(), GetParam().text);
}

// Values are rounded to six digits, so 1234567 becomes 1.23457e+06 while 123456 stays whole. Small
// values change to exponent form between 0.0001 and 1e-05.
INSTANTIATE_TEST_SUITE_P(Numbers, WriteRealTest,
                         testing::Values(NumberCase{1.0, "1"}, NumberCase{0.1, "0.1"},
                                         NumberCase{-2.5, "-2.5"}, NumberCase{123456.0, "123456"},
                                         NumberCase{1234567.0, "1.23457e+06"}, NumberCase{0.0001, "0.0001"},
                                         NumberCase{1e-5, "1e-05"}, NumberCase{1e100, "1e+100"},
                                         NumberCase{3.14159265, "3.14159"}));

TEST(TokenStreamOutput, TextIntegersAndLineEnds) {
  std::ostringstream out;
  TokenStream stream;
  stream.setOutput(&out, false, TokenStream::kUtf16LE);
  ASSERT_TRUE(stream.writeText("k\t"));
  ASSERT_TRUE(stream.writeInteger(-42));
  ASSERT_TRUE(stream.writeLineEnd());
  // Seven characters of two bytes each make 14, and the line end is CR LF. The length is passed
  // because the text contains NULs. The literal is split since "\0" followed by 4 or 2 would be
  // read as one octal escape.
  EXPECT_EQ(out.str(), std::string("k\0\t\0-\0"
                                   "4\0"
                                   "2\0\r\0\n\0",
                                   14));
}

struct DestinationCase {
  int32_t encoding;
  // For encodings without a mark this holds the first bytes of the text instead, such as "al",
  // which proves that nothing was put in front.
  std::string mark;
  // The encoding the reader is expected to detect from the start of the file.
  int32_t readAs;
};

class DestinationTest : public testing::TestWithParam<DestinationCase> {};

TEST_P(DestinationTest, WritesTheMarkAndReadsBack) {
  qeltest::TempDir dir;
  const TLabel folder = qeltest::pathLabel(dir.path());
  TokenStream writer;
  ASSERT_TRUE(writer.openDestination("out.txt", folder, GetParam().encoding));
  // Folder and name are joined with a backslash in the reported name.
  EXPECT_EQ(qeltest::text(writer.destinationName()), qeltest::text(folder) + "\\out.txt");
  EXPECT_EQ(qeltest::codes(writer.destinationFolder()), qeltest::codes(folder));
  ASSERT_TRUE(writer.writeText(u"alpha \"b c\""));
  ASSERT_TRUE(writer.writeLineEnd());
  // Takes the file away from the writer, so that its contents are complete before they are read
  // below.
  writer.setOutput(nullptr, false, TokenStream::k8Bit);

  const std::string bytes = fileText(dir / "out.txt");
  EXPECT_EQ(bytes.substr(0, GetParam().mark.size()), GetParam().mark);
  TokenStream reader;
  ASSERT_TRUE(reader.openSource("out.txt", folder));
  EXPECT_EQ(reader.inputEncoding(), GetParam().readAs);
  // UTF-32 text without a mark is taken for 8-bit, so its tokens would be full of NULs; the
  // comparison is left out for that case.
  if (GetParam().readAs != TokenStream::k8Bit || GetParam().encoding == TokenStream::k8Bit) {
    EXPECT_EQ(qeltest::allTokens(reader), qeltest::words({"alpha", "b c"}));
  }
}

// Encoding 0 gives the same mark as 2 and is read back as little-endian UTF-16.
INSTANTIATE_TEST_SUITE_P(Encodings, DestinationTest,
                         testing::Values(DestinationCase{0, "\xFF\xFE", 2}, DestinationCase{1, "al", 1},
                                         DestinationCase{2, "\xFF\xFE", 2}, DestinationCase{3, "\xFE\xFF", 3},
                                         // No mark: the reader takes it for 8-bit text.
                                         DestinationCase{4, std::string("a\0\0\0", 4), 1}));

TEST(TokenStreamOutput, WideCharactersSurviveAUtf16File) {
  qeltest::TempDir dir;
  const TLabel path = qeltest::pathLabel(dir / "wide.txt");
  TokenStream writer;
  // With no folder, the name is used as a complete path.
  ASSERT_TRUE(writer.openDestination(path, nullptr, TokenStream::kUtf16BE));
  ASSERT_TRUE(writer.writeText(u"smile \u263A"));
  writer.setOutput(nullptr, false, TokenStream::k8Bit);
  TokenStream reader;
  ASSERT_TRUE(reader.openSource(path, nullptr));
  EXPECT_EQ(qeltest::allTokens(reader), (std::vector<std::u32string>{U"smile", U"\u263A"}));
}

TEST(TokenStreamOutput, DestinationThatDoesNotOpen) {
  qeltest::TempDir dir;
  qeltest::MessageSink sink;
  std::ostringstream previous;
  TokenStream stream;
  // Gives the stream a working output first, to show that a failed open does not fall back to it.
  stream.setOutput(&previous, false, TokenStream::kUtf16LE);
  const TLabel folder = qeltest::pathLabel(dir / "missing");
  EXPECT_FALSE(stream.openDestination("x.txt", folder, 2));
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0], "Unable to open destination file " + qeltest::text(folder) + "\\x.txt\n\n");
  // The earlier output is gone and the encoding is back at 8-bit.
  EXPECT_EQ(stream.output(), nullptr);
  EXPECT_EQ(stream.outputEncoding(), TokenStream::k8Bit);
  // An empty name also fails, but adds no message: the count stays at one.
  EXPECT_FALSE(stream.openDestination("", "", 2));
  EXPECT_EQ(sink.texts.size(), 1u);
}

TEST(TokenStreamOutput, EchoCopiesReadsAndMarksTakeTheOutputBack) {
  std::ostringstream out;
  TokenStream stream;
  stream.setOutput(&out, false, TokenStream::k8Bit);
  stream.setEcho(true);
  stream.setInputText("one two");
  TLabel token;
  ASSERT_TRUE(stream.readToken(token));
  // Set after "one" has been read and echoed, so this is the output position that restoreMark
  // returns to.
  stream.pushMark();
  ASSERT_TRUE(stream.readToken(token));
  stream.restoreMark();
  stream.setEcho(false);
  ASSERT_TRUE(stream.writeText("|"));
  // Moving back does not shorten the string. The "|" overwrites what was echoed right after "one",
  // and later characters may remain, so only the first four are compared.
  EXPECT_EQ(out.str().substr(0, 4), "one|");
}

}  // namespace
