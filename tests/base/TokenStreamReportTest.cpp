// Reports of the token stream: their exact layout, the excerpt, the chain of
// parent streams, the owner's context, the log stream and log file, and
// delivery as a user message.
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

void skipTokens(TokenStream& stream, int n) {
  TLabel token;
  for (int i = 0; i < n; ++i) ASSERT_TRUE(stream.readToken(token));
}

// The owner's context hook, as the creator uses it.
class PathOwner final : public TokenStream {
 public:
  void addReportContext(QELbase::ReportContext& context) override { context.prepend("QEL Path:  a/b\n"); }
};

TEST(TokenStreamReport, FromAStringStream) {
  qeltest::MessageSink sink;
  TokenStream stream;
  stream.setInputText("alpha beta\ngamma");
  skipTokens(stream, 1);
  stream.report(TokenStream::kError, "bad %s", "thing");
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0], "Line:  1\nNear:\nalpha beta\ngamm\nbad thing\n\n");
  EXPECT_EQ(sink.kinds[0], 7u);
  EXPECT_FALSE(sink.flags[0]);
  EXPECT_EQ(sink.captions[0], "QELbase");
  EXPECT_EQ(stream.reportCount(TokenStream::kError), 1u);
  EXPECT_EQ(stream.reportCount(TokenStream::kWarning), 0u);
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
  EXPECT_EQ(sink.texts[0], "plain\n\n");
}

TEST(TokenStreamReport, OwnerContextComesBetweenLineAndExcerpt) {
  qeltest::MessageSink sink;
  PathOwner stream;
  stream.setInputText("x");
  skipTokens(stream, 1);
  stream.report(TokenStream::kError, "oops");
  ASSERT_EQ(sink.texts.size(), 1u);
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
  child.setParent(&parent);
  ASSERT_TRUE(child.openSource(qeltest::pathLabel(file), nullptr));
  skipTokens(child, 1);
  child.report(TokenStream::kError, "inner %d", 5);
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0], "Line:  2\nQEL Path:  a/b\nNear:\none\ntwo three\nFile:  " +
                               qeltest::text(child.sourceName()) + ":  1\nNear:\nComp\ninner 5\n\n");
  EXPECT_EQ(parent.reportCount(TokenStream::kError), 1u);
  EXPECT_EQ(child.reportCount(TokenStream::kError), 1u);

  parent.setReporting(false);
  child.report(TokenStream::kError, "dropped");
  EXPECT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(parent.reportCount(TokenStream::kError), 1u);
  EXPECT_EQ(child.reportCount(TokenStream::kError), 2u);
}

TEST(TokenStreamReport, ReportingOffCountsAndDeliversNothing) {
  qeltest::MessageSink sink;
  TokenStream stream;
  stream.setInputText("a");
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
  stream.report(TokenStream::kError, "got %Ts", static_cast<const QELapi::TString*>(&token));
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0], "Line:  1\nNear:\n50% %s %d of\ngot %s\n\n");
}

TEST(TokenStreamReport, LogStreamTakesTheReportAndDetachesTheParent) {
  qeltest::MessageSink sink;
  TokenStream parent;
  TokenStream stream;
  stream.setParent(&parent);
  std::ostringstream log;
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
  EXPECT_EQ(fileText(logFile), "\none\n\n\ntwo\n\n");
  EXPECT_TRUE(sink.texts.empty());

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
  EXPECT_EQ(sink.texts[0], "Unable to open source file " + qeltest::text(folder) + "\\absent.txt\n\n");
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
  paths.emplace_back("/dev/zero");
#endif
  for (TLabel& path : paths) {
    qeltest::MessageSink sink;
    TokenStream stream;
    EXPECT_FALSE(stream.openSource(path, nullptr)) << path.narrowText(true);
    ASSERT_EQ(sink.texts.size(), 1u);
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
  EXPECT_EQ(excerptAt("l1\nl2\nl3\nl4\nl5\n", 3), "l2\nl3\nl4\n");
  EXPECT_EQ(excerptAt("first line\nsecond\n", 1), "first line\nsecond\n");
}

TEST(TokenStreamExcerpt, NeverExceeds511CharactersAndEndsWithALineFeed) {
  const std::string longLine = std::string(400, 'a') + " mid " + std::string(400, 'b');
  const std::string excerpt = excerptAt(longLine, 1);
  EXPECT_EQ(excerpt.size(), 511u);
  EXPECT_EQ(excerpt.back(), '\n');
  // 255 characters before the position, the rest after it.
  EXPECT_EQ(excerpt.substr(0, 256), std::string(255, 'a') + " ");
}

TEST(TokenStreamExcerpt, AcrossABlockBoundary) {
  std::string text = std::string(1020, ' ') + "abcd\nefgh ijkl\n";
  TokenStream stream;
  stream.setInputText(text.c_str());
  skipTokens(stream, 2);
  TLabel excerpt;
  stream.nearText(excerpt);
  EXPECT_EQ(qeltest::text(excerpt), std::string(246, ' ') + "abcd\nefgh ijkl\n");
  TLabel token;
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(qeltest::text(token), "ijkl");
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
  EXPECT_EQ(out.str(), "ab ");
  ASSERT_TRUE(stream.readToken(token));
  EXPECT_EQ(out.str(), "ab cd");
}

}  // namespace
