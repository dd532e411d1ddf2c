// Reports of the token stream: their exact layout, the excerpt, the chain of
// parent streams, the owner's context, the log stream and log file, and
// delivery as a user message.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/TokenStream.h"
#include "tests/TestSupport.h"
#include "tests/base/TokenStreamTestSupport.h"

using QELbase::TokenStream;

namespace {

std::string fileText(const std::filesystem::path& file) {
  const auto bytes = qeltest::readFileBytes(file);
  return std::string(bytes.begin(), bytes.end());
}

// ASSERT_TRUE returns from the function it stands in, so a failed read ends this helper but not
// the calling test, which goes on with fewer tokens skipped. The return type must stay void for
// the macro to compile.
void skipTokens(TokenStream& stream, int n) {
  TLabel token;
  for (int i = 0; i < n; ++i) ASSERT_TRUE(stream.readToken(token));
}

// The owner's context hook, as the creator uses it.
class PathOwner final : public TokenStream {
 public:
  // The text brings its own line feed. Without it the heading of the excerpt would run on in the
  // same line.
  void addReportContext(QELbase::ReportContext& context) override { context.prepend("QEL Path:  a/b\n"); }
};

TEST(TokenStreamReport, FromAStringStream) {
  qeltest::MessageSink sink;
  TokenStream stream;
  stream.setInputText("alpha beta\ngamma");
  skipTokens(stream, 1);
  stream.report(TokenStream::kError, "bad %s", "thing");
  ASSERT_EQ(sink.texts.size(), 1u);
  // The excerpt holds at most the text that is there, and its last character is replaced by a line
  // feed, not followed by one. As the input has no line end after "gamma", the final "a" gives way
  // and "gamm" is left.
  EXPECT_EQ(sink.texts[0], "Line:  1\nNear:\nalpha beta\ngamm\nbad thing\n\n");
  EXPECT_EQ(sink.kinds[0], 7u);
  EXPECT_FALSE(sink.flags[0]);
  EXPECT_EQ(sink.captions[0], "QELbase");
  EXPECT_EQ(stream.reportCount(TokenStream::kError), 1u);
  EXPECT_EQ(stream.reportCount(TokenStream::kWarning), 0u);
  // The counters go by the stream's own kinds. A number that is none of them gives 0, even 7,
  // which the sink has just received as the kind of this message.
  EXPECT_EQ(stream.reportCount(7), 0u);
}

TEST(TokenStreamReport, FromAFileCarriesItsNameAndLine) {
  qeltest::TempDir dir;
  const auto file = dir / "desc.txt";
  const std::string text = "first\nsecond third\nfourth\nfifth\n";
  qeltest::writeFileBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
  qeltest::MessageSink sink;
  TokenStream stream;
  ASSERT_TRUE(stream.openSource(qeltest::pathLabel(file), nullptr));
  skipTokens(stream, 3);
  stream.report(TokenStream::kWarning, "look");
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0], "File:  " + qeltest::text(stream.sourceName()) +
                               ":  2\nNear:\nfirst\nsecond third\nfourth\nlook\n\n");
  EXPECT_EQ(stream.reportCount(TokenStream::kWarning), 1u);
}

TEST(TokenStreamReport, WithoutInputOnlyTheMessage) {
  qeltest::MessageSink sink;
  TokenStream stream;
  stream.report(TokenStream::kError, "plain");
  ASSERT_EQ(sink.texts.size(), 1u);
  // With no input there is neither a line number nor an excerpt, and their headings are left out
  // too. The two line feeds at the end belong to the message and stay.
  EXPECT_EQ(sink.texts[0], "plain\n\n");
}

TEST(TokenStreamReport, OwnerContextComesBetweenLineAndExcerpt) {
  qeltest::MessageSink sink;
  PathOwner stream;
  stream.setInputText("x");
  skipTokens(stream, 1);
  stream.report(TokenStream::kError, "oops");
  ASSERT_EQ(sink.texts.size(), 1u);
  // The whole input is "x", so the excerpt has one character, and that one is turned into the line
  // feed. This gives the empty line between "Near:" and the message.
  EXPECT_EQ(sink.texts[0], "Line:  1\nQEL Path:  a/b\nNear:\n\noops\n\n");
}

TEST(TokenStreamReport, ChildReportsGoThroughTheParentOutermostFirst) {
  qeltest::TempDir dir;
  const auto file = dir / "component.trn";
  qeltest::writeFileBytes(file, {'C', 'o', 'm', 'p', '\n'});
  qeltest::MessageSink sink;
  PathOwner parent;
  parent.setInputText("one\ntwo three\n");
  skipTokens(parent, 2);
  TokenStream child;
  // The child uses this address for its later reports. The parent is declared first and therefore
  // destroyed last, so the address stays valid as long as the child lives.
  child.setParent(&parent);
  ASSERT_TRUE(child.openSource(qeltest::pathLabel(file), nullptr));
  skipTokens(child, 1);
  child.report(TokenStream::kError, "inner %d", 5);
  ASSERT_EQ(sink.texts.size(), 1u);
  // Every stream of the chain adds its own place and excerpt, the parent's first with its owner's
  // context. The message itself comes once, at the end, and the sink gets one text for the whole
  // chain.
  EXPECT_EQ(sink.texts[0], "Line:  2\nQEL Path:  a/b\nNear:\none\ntwo three\nFile:  " +
                               qeltest::text(child.sourceName()) + ":  1\nNear:\nComp\ninner 5\n\n");
  EXPECT_EQ(parent.reportCount(TokenStream::kError), 1u);
  EXPECT_EQ(child.reportCount(TokenStream::kError), 1u);

  // The child counts its report before the parent turns it down, so the two counters part here:
  // the child goes to 2, the parent stays at 1 and nothing reaches the sink.
  parent.setReporting(false);
  child.report(TokenStream::kError, "dropped");
  EXPECT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(parent.reportCount(TokenStream::kError), 1u);
  EXPECT_EQ(child.reportCount(TokenStream::kError), 2u);
}

// A stream keeps its report buffers from one report to the next: reports
// in a row, short after long and at every place of the text, each read as
// their parts put together, to the user and to a log stream alike.
TEST(TokenStreamReport, ReportsInARowAreEachBuiltFromTheirOwnParts) {
  // At 5000 characters this value is far longer than the other parts of a report, so anything left
  // in a kept buffer would show up in the short report after it.
  const std::string kLong(5000, 'L');
  const struct {
    const char* text;
    bool wide;
  } kInputs[] = {{"alpha beta\ngamma delta\nepsilon\nzeta eta theta", false},
                 {"one\n\ntwo three four five six seven eight nine ten", true},
                 {"x", false}};
  for (const auto& input : kInputs) {
    for (const bool toLog : {false, true}) {
      qeltest::MessageSink sink;
      std::ostringstream log;
      PathOwner stream;
      if (toLog) stream.setLogStream(&log);
      if (input.wide) {
        const std::string narrow = input.text;
        // Copying char by char to char16_t is right only because the inputs are plain ASCII. Other
        // bytes would need a real conversion.
        const std::u16string wide(narrow.begin(), narrow.end());
        stream.setInputText(wide.c_str());
      } else {
        stream.setInputText(input.text);
      }
      std::string expected;
      TLabel token;
      // Each round reports first and reads a token afterwards, so the first report is made at
      // position 0 and there is none at the end of the input. The value runs "0", 5000 times "L",
      // "2", "3", then long again.
      for (int32_t i = 0; stream.hasMoreInput(); ++i) {
        TLabel excerpt;
        stream.nearText(excerpt);
        const std::string near = qeltest::text(excerpt);
        const std::string value = i % 3 == 1 ? kLong : std::to_string(i);
        stream.report(TokenStream::kError, "value %s", value.c_str());
        // The expected text is put together from the stream's own line number and excerpt, both
        // taken at the position of the report. An empty excerpt drops its heading as well, so
        // "Near:" may not be added without a check.
        const std::string text = "Line:  " + std::to_string(stream.lineNumber()) + "\nQEL Path:  a/b\n" +
                                 (near.empty() ? "" : "Near:\n" + near) + "value " + value + "\n\n";
        if (toLog) {
          // In a log each report starts with an extra line feed, which the text for the user does
          // not have.
          expected += "\n" + text;
        } else {
          // The count is asserted before back() is used, so that the text compared is the one this
          // round delivered and not an earlier one.
          ASSERT_EQ(sink.texts.size(), size_t(i + 1));
          EXPECT_EQ(sink.texts.back(), text) << i;
        }
        if (!stream.readToken(token)) break;
      }
      EXPECT_EQ(log.str(), expected);
      if (toLog) {
        EXPECT_TRUE(sink.texts.empty());
      }
    }
  }
}

TEST(TokenStreamReport, ReportingOffCountsAndDeliversNothing) {
  qeltest::MessageSink sink;
  TokenStream stream;
  stream.setInputText("a");
  // setReporting returns the setting it replaces: true for a new stream, and false at the end of
  // the test, after this call has switched reports off.
  EXPECT_TRUE(stream.setReporting(false));
  stream.report(TokenStream::kError, "hidden");
  stream.report(TokenStream::kWarning, "hidden");
  EXPECT_EQ(stream.reportCount(TokenStream::kError), 0u);
  EXPECT_EQ(stream.reportCount(TokenStream::kWarning), 0u);
  EXPECT_TRUE(sink.texts.empty());
  EXPECT_FALSE(stream.setReporting(true));
}

// Without a sink or a log nobody reads a report: it is only counted, on
// every stream of the chain, and no owner is asked for its context. A log at
// the root of the chain reads it whole.
TEST(TokenStreamReport, UnreadReportsAreCountedAlongTheChain) {
  class CountingOwner final : public TokenStream {
   public:
    void addReportContext(QELbase::ReportContext& context) override {
      ++asked;
      context.prepend("QEL Path:  c\n");
    }
    int asked = 0;
  };
  CountingOwner parent;
  parent.setInputText("p");
  TokenStream child;
  child.setParent(&parent);
  child.setInputText("c");
  child.report(TokenStream::kError, "unread");
  child.report(TokenStream::kWarning, "unread");
  // The parent has counted both reports by now, yet its hook was not called. Counting therefore
  // must not depend on building the text.
  EXPECT_EQ(parent.asked, 0);
  const TokenStream* chain[] = {&parent, &child};
  for (const TokenStream* stream : chain) {
    EXPECT_EQ(stream->reportCount(TokenStream::kError), 1u);
    EXPECT_EQ(stream->reportCount(TokenStream::kWarning), 1u);
  }

  std::ostringstream log;
  parent.setLogStream(&log);
  skipTokens(child, 1);
  child.report(TokenStream::kError, "read %d", 2);
  EXPECT_EQ(parent.asked, 1);
  // Both excerpts shrink to a lone line feed, since "p" and "c" are inputs of one character. The
  // extra line feed of the log stands once before the whole chain, not before each stream's part.
  EXPECT_EQ(log.str(), "\nLine:  1\nQEL Path:  c\nNear:\n\nLine:  1\nNear:\n\nread 2\n\n");
  EXPECT_EQ(child.reportCount(TokenStream::kError), 2u);
}

TEST(TokenStreamReport, PercentInTheTextIsShownUnchanged) {
  qeltest::MessageSink sink;
  TokenStream stream;
  stream.setInputText("50% %s %d off");
  skipTokens(stream, 1);
  TLabel token;
  ASSERT_TRUE(stream.readToken(token));
  // The argument for %Ts is passed as a pointer to QELapi::TString, and the cast makes that the
  // exact type instead of a pointer to TLabel.
  stream.report(TokenStream::kError, "got %Ts", static_cast<const QELapi::TString*>(&token));
  ASSERT_EQ(sink.texts.size(), 1u);
  // The percent signs come through from the excerpt as well as from the argument. If the finished
  // text were used as a format once more, the "%s" and "%d" in it would be taken for arguments
  // that do not exist.
  EXPECT_EQ(sink.texts[0], "Line:  1\nNear:\n50% %s %d of\ngot %s\n\n");
}

TEST(TokenStreamReport, LogStreamTakesTheReportAndDetachesTheParent) {
  qeltest::MessageSink sink;
  TokenStream parent;
  TokenStream stream;
  stream.setParent(&parent);
  std::ostringstream log;
  // The order matters: setting the log stream after the parent cuts the link to the parent. The
  // report then goes to the log alone, and the parent's counter stays at 0.
  stream.setLogStream(&log);
  stream.setInputText("w");
  skipTokens(stream, 1);
  stream.report(TokenStream::kError, "to log");
  EXPECT_EQ(log.str(), "\nLine:  1\nNear:\n\nto log\n\n");
  EXPECT_TRUE(sink.texts.empty());
  EXPECT_EQ(parent.reportCount(TokenStream::kError), 0u);
}

TEST(TokenStreamReport, LogFileIsAppendedPerReport) {
  qeltest::TempDir dir;
  const auto logFile = dir / "reports.log";
  qeltest::MessageSink sink;
  TokenStream stream;
  stream.setLogFile(qeltest::pathLabel(logFile));
  stream.report(TokenStream::kError, "one");
  stream.report(TokenStream::kWarning, "two");
  // Each report is written as a line feed, the message and two line feeds, so two in a row leave
  // three between "one" and "two". The file is read while the stream still exists, so a report
  // must have reached it when report returns.
  EXPECT_EQ(fileText(logFile), "\none\n\n\ntwo\n\n");
  EXPECT_TRUE(sink.texts.empty());

  // The folder "missing" was never created, so the log file cannot be opened. The report is not
  // lost but goes to the user, in the user's form without the leading line feed.
  stream.setLogFile(qeltest::pathLabel(dir / "missing" / "x.log"));
  stream.report(TokenStream::kError, "to the user");
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0], "to the user\n\n");
}

TEST(TokenStreamReport, SourceThatDoesNotOpen) {
  qeltest::TempDir dir;
  qeltest::MessageSink sink;
  TokenStream stream;
  const TLabel folder = qeltest::pathLabel(dir.path());
  EXPECT_FALSE(stream.openSource("absent.txt", folder));
  ASSERT_EQ(sink.texts.size(), 1u);
  // The folder and the name are joined with a backslash whatever the platform, so the expected
  // text may not be built with std::filesystem.
  EXPECT_EQ(sink.texts[0], "Unable to open source file " + qeltest::text(folder) + "\\absent.txt\n\n");
  // After a failed open the stream is left without input, and its line number is 0, not 1. The
  // failure is also counted as an error of this stream.
  EXPECT_EQ(stream.input(), nullptr);
  EXPECT_EQ(stream.lineNumber(), 0);
  EXPECT_EQ(stream.reportCount(TokenStream::kError), 1u);
}

// A description may name any path; only an ordinary file is read, so a
// folder or a device (endless or blocking) is refused like a missing file.
TEST(TokenStreamReport, SourceThatIsNoOrdinaryFile) {
  qeltest::TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  std::vector<TLabel> paths{qeltest::pathLabel(dir / "folder")};
#ifndef _WIN32
  // This device opens like a file and delivers zero bytes without end, so a test of whether the
  // open succeeded would not turn it away.
  paths.emplace_back("/dev/zero");
#endif
  for (TLabel& path : paths) {
    qeltest::MessageSink sink;
    TokenStream stream;
    EXPECT_FALSE(stream.openSource(path, nullptr)) << path.narrowText(true);
    ASSERT_EQ(sink.texts.size(), 1u);
    // Searching backwards from offset 0 can match only at the start, so this checks the beginning
    // of the message and leaves the path open.
    EXPECT_EQ(sink.texts[0].rfind("Unable to open source file ", 0), 0u) << sink.texts[0];
    EXPECT_EQ(stream.input(), nullptr);
  }
}

// --- The excerpt ------------------------------------------------------------

std::string excerptAt(const std::string& text, int64_t tokensToSkip) {
  TokenStream stream;
  stream.setInputText(text.c_str());
  skipTokens(stream, int(tokensToSkip));
  TLabel excerpt;
  stream.nearText(excerpt);
  return qeltest::text(excerpt);
}

TEST(TokenStreamExcerpt, RunsFromTheLineBeforeToTheLineAfter) {
  // After "l3" the position is just before its line end. Going back, the second line end met is
  // the one after "l1", so the excerpt starts at "l2", and going forward it stops after the third
  // line end, the one after "l4".
  EXPECT_EQ(excerptAt("l1\nl2\nl3\nl4\nl5\n", 3), "l2\nl3\nl4\n");
  EXPECT_EQ(excerptAt("first line\nsecond\n", 1), "first line\nsecond\n");
}

TEST(TokenStreamExcerpt, NeverExceeds511CharactersAndEndsWithALineFeed) {
  // The line has 400 + 5 + 400 = 805 characters and no line end, so only the length limit can stop
  // the excerpt on either side.
  const std::string longLine = std::string(400, 'a') + " mid " + std::string(400, 'b');
  const std::string excerpt = excerptAt(longLine, 1);
  EXPECT_EQ(excerpt.size(), 511u);
  EXPECT_EQ(excerpt.back(), '\n');
  // 255 characters before the position, the rest after it.
  EXPECT_EQ(excerpt.substr(0, 256), std::string(255, 'a') + " ");
}

TEST(TokenStreamExcerpt, AcrossABlockBoundary) {
  // "abcd" fills units 1020 to 1023, the last of the first 1024. After "efgh" the position is
  // 1029, and 255 units back is 774, so the excerpt needs the earlier block again: 246 blanks,
  // "abcd", a line feed and "efgh".
  std::string text = std::string(1020, ' ') + "abcd\nefgh ijkl\n";
  TokenStream stream;
  stream.setInputText(text.c_str());
  skipTokens(stream, 2);
  TLabel excerpt;
  stream.nearText(excerpt);
  EXPECT_EQ(qeltest::text(excerpt), std::string(246, ' ') + "abcd\nefgh ijkl\n");
  TLabel token;
  // The excerpt has moved the window back, but the reading position must not follow it: the next
  // token is still the one after "efgh".
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(qeltest::text(token), "ijkl");
}

// The excerpt as a plain reading of the decoded units gives it: back over at
// most 255 units to the second line end, never past a unit 0xFFFFFFFF (which
// ends the input), then forward through the third line end, at most 511
// units, the last one made a line end; codes that the text cannot hold
// become "?".
std::u16string modelExcerpt(const std::vector<uint32_t>& units, size_t position, bool narrow) {
  size_t start = position;
  for (int passed = 0, lineEnds = 0; passed < 255 && start > 0; ++passed) {
    const uint32_t c = units[start - 1];
    if (c == 0xFFFFFFFF) break;
    --start;
    if (c == '\n' && ++lineEnds == 2) {
      // The second line end closes a line that does not belong to the excerpt, so the start moves
      // forward again past it.
      ++start;
      break;
    }
  }
  std::u16string out;
  for (size_t at = start, lineEnds = 0; at < units.size() && out.size() < 511 && lineEnds < 3; ++at) {
    const uint32_t c = units[at];
    if (c == 0xFFFFFFFF) break;
    out.push_back(char16_t(c >= (narrow ? 254u : 65534u) ? '?' : c));
    if (c == '\n') ++lineEnds;
  }
  // The last unit is overwritten rather than a line end appended, which keeps the length within
  // 511 and changes nothing where the excerpt already ends with a line end.
  if (!out.empty()) out.back() = u'\n';
  return out;
}

std::string encodeUnits(const std::vector<uint32_t>& units, int32_t encoding) {
  std::string bytes;
  const bool big = encoding == TokenStream::kUtf16BE || encoding == TokenStream::kUtf32BE;
  // This relies on the order of the encoding constants: 8-bit first, then the two of UTF-16, then
  // the two of UTF-32.
  const int width = encoding == TokenStream::k8Bit ? 1 : encoding <= TokenStream::kUtf16BE ? 2 : 4;
  for (const uint32_t unit : units) {
    // For 0x1234 in two bytes, big-endian shifts by 8 and then by 0 and gives 12 34, while
    // little-endian shifts by 0 and then by 8 and gives 34 12.
    for (int i = 0; i < width; ++i) bytes.push_back(char(unit >> (8 * (big ? width - 1 - i : i))));
  }
  return bytes;
}

// Lines short and long, block edges in every encoding, codes past what the
// text holds and, where the encoding has them, units that end the input.
TEST(TokenStreamExcerpt, MatchesAPlainReadingAtEveryPositionInEveryEncoding) {
  const struct {
    int32_t encoding;
    std::vector<uint32_t> special;
  } cases[] = {
      {TokenStream::k8Bit, {254, 255, 200}},
      {TokenStream::kUtf16LE, {0xFFFE, 0xFFFF, 0x1234}},
      {TokenStream::kUtf16BE, {0xFFFE, 0x0A00, 0x1234}},
      {TokenStream::kUtf32LE, {0xFFFFFFFF, 0x10000, 0xFFFE}},
      {TokenStream::kUtf32BE, {0xFFFFFFFF, 0x0A000000, 0x41}},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> units{'x'};
    for (const size_t line : {0, 3, 300, 1, 0, 700, 5, 1100, 2, 40}) {
      // Special units stand at 50, 147 and 244 of a line and so on every 97, taking the three
      // values in turn. Lines of up to 50 units have none, the line of 300 has all three.
      for (size_t i = 0; i < line; ++i) units.push_back(i % 97 == 50 ? c.special[(i / 97) % 3] : 'a' + i % 26);
      units.push_back('\n');
    }
    units.push_back('z');
    // A cut unit at the end is no character.
    const std::string cut = c.encoding == TokenStream::k8Bit ? "" : "\x01";
    std::istringstream in(encodeUnits(units, c.encoding) + cut, std::ios::binary);
    TokenStream stream;
    stream.setInput(&in, false, 1, c.encoding);
    // Every ninth position: each excerpt spans hundreds of them, so block
    // edges and special units still fall at every place in one.
    for (size_t position = 0;; ++position) {
      if (position % 9 == 0 || !stream.hasMoreInput()) {
        TLabel excerpt;
        stream.nearText(excerpt);
        std::u16string got;
        for (int32_t i = 0; i < excerpt.length(); ++i) got.push_back(char16_t(excerpt.charAt(i)));
        ASSERT_EQ(got, modelExcerpt(units, position, c.encoding == TokenStream::k8Bit))
            << "encoding " << c.encoding << " at " << position;
      }
      if (!stream.hasMoreInput()) break;
      uint32_t code = 0;
      // The result is not looked at, because the loop ends on hasMoreInput. Each call must move by
      // one unit, or position would no longer fit the model.
      stream.readChar(code);
    }
  }
}

TEST(TokenStreamExcerpt, DoesNotEchoOrCapture) {
  std::ostringstream out;
  TokenStream stream;
  stream.setOutput(&out, false, TokenStream::k8Bit);
  stream.setEcho(true);
  stream.setInputText("ab cd");
  TLabel token;
  ASSERT_TRUE(stream.readToken(token));
  TLabel excerpt;
  stream.nearText(excerpt);
  // The blank that ended "ab" has been read and echoed already. The excerpt reads on to the end of
  // the input, but "cd" may not appear in the output until the token itself is read, and the blank
  // is not echoed twice.
  EXPECT_EQ(out.str(), "ab ");
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(out.str(), "ab cd");
}

}  // namespace
