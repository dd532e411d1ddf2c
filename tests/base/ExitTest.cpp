/*
 * Tests the fatal exit: it must append a record to the exit log, show the message through the
 * callback if one is set, and end the process with the given code. The exit itself runs in a
 * death-test child, and the parent then reads the log file the child left. The log path and the
 * callback are process-wide, so a test sets them before the exit and clears a callback it has
 * installed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/Exit.h"
#include "base/Platform.h"
#include "base/UserMessage.h"
#include "tests/TestSupport.h"
#include "tests/base/FatalExitTestSupport.h"

namespace {

using qeltest::ExitLogFolder;
using qeltest::exitLogMessages;
using ::testing::ExitedWithCode;

// Formats the message as the API object does and prints it to the error
// output, where the death test's pattern finds it.
class PrintingCallback final : public qeltest::ForwardingCallback {
 public:
  int64_t messageV(uint32_t kind, bool, const QELapi::TextRef* caption, const QELapi::TextRef* format,
                   va_list args) override {
    TLabel text;
    text.setNarrow("");
    text.vformat(*format, args);
    std::fprintf(stderr, "[%u|%s|%s]", kind, static_cast<const char*>(caption->text), text.narrowText(true));
    return 0;
  }
};

std::string exitLogPath() { return QELbase::exitLogPath().c_str(); }

TEST(ExitPath, KeepsOnlyPathsThatFitAndDefaultsToTheCurrentFolder) {
  EXPECT_FALSE(QELbase::setExitLogPath(nullptr));
  // The size includes the terminating zero, so the longest path kept is one character shorter. A
  // longer path is refused whole, not cut, and the earlier one stays in force.
  const std::string longest(QELbase::kExitLogPathSize - 1, 'a');
  EXPECT_TRUE(QELbase::setExitLogPath(longest.c_str()));
  EXPECT_EQ(exitLogPath(), longest);
  EXPECT_FALSE(QELbase::setExitLogPath((longest + "b").c_str()));
  EXPECT_EQ(exitLogPath(), longest);
  // An empty path is accepted and brings back the default file name.
  EXPECT_TRUE(QELbase::setExitLogPath(""));
  EXPECT_EQ(exitLogPath(), "QELbase.exit.log");
}

TEST(ExitDeathTest, WritesARecordAndEndsWithTheCode) {
  ExitLogFolder folder;
  folder.useForExitLog();
  QELbase::userMessageCallback = nullptr;
  EXPECT_EXIT(QELbase::exit(3, "Reader::open:  %s failed with %d", "a.qel", -12), ExitedWithCode(3), "");
  EXPECT_EQ(exitLogMessages(folder.logFile()),
            std::vector<std::string>{"Reader::open:  a.qel failed with -12"});
}

TEST(ExitDeathTest, TwoExitsAppendTwoRecords) {
  ExitLogFolder folder;
  folder.useForExitLog();
  EXPECT_EXIT(QELbase::exit(1, "first"), ExitedWithCode(1), "");
  EXPECT_EXIT(QELbase::exit(2, "second"), ExitedWithCode(2), "");
  EXPECT_EQ(exitLogMessages(folder.logFile()), (std::vector<std::string>{"first", "second"}));
}

TEST(ExitDeathTest, WithoutAPathTheLogIsInTheCurrentFolder) {
  ExitLogFolder folder;
  // The folder is changed inside the death-test statement, so the child moves and the parent keeps
  // its own current folder.
  EXPECT_EXIT(
      {
        QELbase::platform::changeDirectory(
            QELbase::platform::pathFromNarrow(folder.path().string().c_str()).c_str());
        QELbase::exit(1, "no data folder yet");
      },
      ExitedWithCode(1), "");
  EXPECT_EQ(exitLogMessages(folder.path() / "QELbase.exit.log"),
            std::vector<std::string>{"no data folder yet"});
}

TEST(ExitDeathTest, TheMessageIsShownUnchanged) {
  ExitLogFolder folder;
  folder.useForExitLog();
  PrintingCallback callback;
  QELbase::userMessageCallback = &callback;
  // The finished message contains % signs of its own. Were it passed on as a format, %d and %s
  // would take arguments that do not exist. The anchors in the pattern also rule out other error
  // output.
  EXPECT_EXIT(QELbase::exit(1, "%s", "done 100%d %s"), ExitedWithCode(1),
              "^\\[7\\|QELbase\\|done 100%d %s\\]$");
  QELbase::userMessageCallback = nullptr;
  EXPECT_EQ(exitLogMessages(folder.logFile()), std::vector<std::string>{"done 100%d %s"});
}

TEST(ExitDeathTest, LongMessagesAreCutAndWideCharactersEscaped) {
  ExitLogFolder folder;
  folder.useForExitLog();
  const std::string longText(600, 'x');
  EXPECT_EXIT(QELbase::exit(1, "%s", longText.c_str()), ExitedWithCode(1), "");
  EXPECT_EXIT(QELbase::exit(1, u"wide \u0100 end"), ExitedWithCode(1), "");
  // Of 600 characters 511 are kept. A character that does not fit a narrow text is written as a
  // backslash, x, four hexadecimal digits and a closing backslash, so U+0100 becomes \x0100\.
  EXPECT_EQ(exitLogMessages(folder.logFile()),
            (std::vector<std::string>{std::string(511, 'x'), "wide \\x0100\\ end"}));
}

}  // namespace
