/*
 * Checks how the API object loads and saves QELapi.ini in the data folder its host names, and how
 * the same folder places the exit log. The fixture's host answers with a temporary folder; tests
 * write the file by hand, load, save or set the host again, then compare the fields, the language
 * or the exact file text. The exit log path belongs to the whole process, so the fixture remembers
 * it first and puts it back at the end.
 */
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>

#include "api/QELapiInternal.h"
#include "api/TranslatorTable.h"
#include "base/Exit.h"
#include "base/IniFile.h"
#include "tests/TestSupport.h"
#include "tests/api/ApiTestSupport.h"

namespace {

using Thumbnail = QELapiInternal::Thumbnail;

// A host whose data folder the test chooses.
class FolderHost final : public QELapi::Client {
 public:
  // Does nothing, because the host is a member of the fixture and must not be freed by whoever
  // holds the pointer.
  void destroy(uint32_t) override {}
  QELapi::TextRef* getLabel(QELapi::TextRef* out) override {
    *out = QELapi::TextRef("test host");
    return out;
  }
  QELapi::TextRef* getDataFolder(QELapi::TextRef* out) override {
    // Counts the questions, so a test can tell a remembered folder from one asked for again.
    ++asked;
    *out = QELapi::TextRef(folder.c_str());
    return out;
  }
  uint8_t userMessage(uint32_t, uint8_t, const QELapi::TString*, const QELapi::TString*) override {
    return 0;
  }
  QELapiEx::ClientEx* getClientEx() override { return nullptr; }

  std::string folder;
  int asked = 0;
};

class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest() {
    host.folder = dir.path().string();
    api->setHostCallback(&host);
  }
  ~SettingsFileTest() override { QELbase::setExitLogPath(previousLog.c_str()); }

  // The temporary stream closes at the end of the statement, so the file is complete before
  // anything loads it.
  void writeSettings(const std::string& text) { std::ofstream(dir / "QELapi.ini", std::ios::binary) << text; }
  std::string settings() {
    std::ifstream in(dir / "QELapi.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string language() { return qeltest::text(*api->translatorTable().language()); }

  // Declared first so that the path is saved before the API object exists. The host likewise
  // stands before the API object and outlives it.
  const std::string previousLog{QELbase::exitLogPath().c_str()};
  qeltest::TempDir dir;
  FolderHost host;
  apitest::ApiObject api;
};

TEST_F(SettingsFileTest, LoadingTakesTheLastValueOfEachKnownKey) {
  struct Case {
    const char* file;
    Thumbnail expected;
    const char* language;
  };
  // Keys match by exact case, so thumb_x and Language are ignored. Numbers are read up to the
  // first other character: 12px gives 12 and wide gives 0. Values too large for an int stop at its
  // limits, and a repeated key takes its last value.
  const Case cases[] = {
      {"LANGUAGE\tde-de\r\nTHUMB_X\t10\r\nTHUMB_Y\t-20\r\nTHUMB_WIDTH\t300\r\nTHUMB_HEIGHT\t200\r\nTHUMB_"
       "MAX\t7\r\n",
       {10, -20, 300, 200, true},
       "de-de"},
      {"THUMB_MAX\t0\r\nTHUMB_X\t1\r\nTHUMB_X\t2\r\n", {2, 0, 0, 0, false}, ""},
      {"thumb_x\t5\r\nLanguage\tfr-fr\r\nTHUMB_WIDTH\twide\r\nTHUMB_HEIGHT\t12px\r\n",
       {0, 0, 0, 12, false},
       ""},
      {"THUMB_X\t99999999999\r\nTHUMB_Y\t-99999999999\r\n", {INT_MAX, INT_MIN, 0, 0, false}, ""},
  };
  for (const Case& c : cases) {
    // Without the reset, a value left by the case before could hide a key that was not read. The
    // language is not reset here: loading itself clears it when the file names none.
    api->thumbnail() = Thumbnail();
    writeSettings(c.file);
    api->loadSettings();
    const Thumbnail& t = api->thumbnail();
    EXPECT_EQ(t.x, c.expected.x) << c.file;
    EXPECT_EQ(t.y, c.expected.y) << c.file;
    EXPECT_EQ(t.width, c.expected.width) << c.file;
    EXPECT_EQ(t.height, c.expected.height) << c.file;
    EXPECT_EQ(t.max, c.expected.max) << c.file;
    EXPECT_EQ(language(), c.language) << c.file;
  }
}

TEST_F(SettingsFileTest, MissingFileKeepsTheFieldsAndClearsTheLanguage) {
  // Values other than the defaults, so that kept fields can be told from cleared ones.
  api->thumbnail() = {1, 2, 3, 4, true};
  const QELapi::TextRef chosen("de-de");
  api->translatorTable().setLanguage(&chosen);
  api->loadSettings();
  EXPECT_EQ(api->thumbnail().width, 3);
  EXPECT_TRUE(api->thumbnail().max);
  EXPECT_EQ(language(), "");
}

TEST_F(SettingsFileTest, SavingWritesThumbnailKeysOnlyForAPlacedWindow) {
  writeSettings("OTHER\tkept\r\nTHUMB_X\t5\r\nLANGUAGE\ten-us\r\n");
  const QELapi::TextRef chosen("fr-fr");
  api->translatorTable().setLanguage(&chosen);
  // A width of 0 marks a window that was never placed, so THUMB_X stays 5 in the file although the
  // field holds 7. Only the language is written.
  api->thumbnail() = {7, 8, 0, 50, true};
  api->saveSettings();
  EXPECT_EQ(settings(), "OTHER\tkept\r\nTHUMB_X\t5\r\nLANGUAGE\tfr-fr\r\n");
  api->thumbnail() = {-7, 8, 120, 50, false};
  api->saveSettings();
  // Keys already in the file change where they stand, new ones are added at the end, and the
  // unknown OTHER line is kept.
  EXPECT_EQ(settings(),
            "OTHER\tkept\r\nTHUMB_X\t-7\r\nLANGUAGE\tfr-fr\r\nTHUMB_Y\t8\r\nTHUMB_WIDTH\t120\r\n"
            "THUMB_HEIGHT\t50\r\nTHUMB_MAX\t0\r\n");
  api->loadSettings();
  EXPECT_EQ(api->thumbnail().x, -7);
  EXPECT_EQ(language(), "fr-fr");
}

TEST_F(SettingsFileTest, SettingTheHostCallbackReadsTheFileAgainOnceTheContentClientIsMade) {
  const std::string before = language();
  writeSettings("LANGUAGE\tfr-fr\r\nTHUMB_WIDTH\t40\r\n");
  api->setHostCallback(&host);
  EXPECT_EQ(language(), before) << "no content client yet: nothing is read";
  EXPECT_EQ(api->thumbnail().width, 0);
  ASSERT_NE(api->getContentClient(false), nullptr);
  // The file changes after the content client is made, so de-de and 60 can come only from the
  // second setHostCallback.
  writeSettings("LANGUAGE\tde-de\r\nTHUMB_WIDTH\t60\r\n");
  api->setHostCallback(&host);
  EXPECT_EQ(api->getHostCallback(), &host);
  EXPECT_EQ(language(), "de-de");
  EXPECT_EQ(api->thumbnail().width, 60);
}

TEST_F(SettingsFileTest, ObjectThatNeverLoadedKeepsTheUsersLanguage) {
  writeSettings("LANGUAGE\tde-de\r\n");
  // Nothing has been loaded, because there is no content client yet. Saving must then leave the
  // language line alone instead of replacing it with an empty one.
  api->saveSettings();
  EXPECT_EQ(settings(), "LANGUAGE\tde-de\r\n");
}

TEST_F(SettingsFileTest, ExitLogLiesInTheDataFolderOnce) {
  // Both strings are built before the loop starts, so changing host.folder inside it does not
  // affect the second turn. With or without the closing backslash, the log path is the same.
  for (const std::string& folder : {host.folder, host.folder + "\\"}) {
    apitest::ApiObject other;
    other->setHostCallback(&host);
    // Set after the callback and still seen, since the folder is asked for only at the first
    // getDataFolder.
    host.folder = folder;
    EXPECT_EQ(qeltest::text(other->getDataFolder()), folder);
    const std::string expected = dir.path().string() + "\\QELapi.exit.log";
    EXPECT_EQ(std::string(QELbase::exitLogPath().c_str()), expected);
    // Asked once: later calls keep the folder.
    const int asked = host.asked;
    host.folder = "elsewhere";
    other->getDataFolder();
    EXPECT_EQ(host.asked, asked);
  }
}

TEST_F(SettingsFileTest, FoldersThatGiveNoExitLogPath) {
  QELbase::setExitLogPath("before.log");
  // A folder of 600 characters is still returned as the data folder, but it gives no log path and
  // the previous one stays.
  host.folder = std::string(600, 'd');
  EXPECT_EQ(qeltest::text(api->getDataFolder()), host.folder);
  EXPECT_EQ(std::string(QELbase::exitLogPath().c_str()), "before.log");
  // An empty folder is taken and asked for again next time.
  apitest::ApiObject other;
  other->setHostCallback(&host);
  host.folder = "";
  EXPECT_EQ(qeltest::text(other->getDataFolder()), "");
  host.folder = dir.path().string();
  EXPECT_EQ(qeltest::text(other->getDataFolder()), host.folder);
  // Without a host the folder stays the working folder.
  apitest::ApiObject lone;
  const std::string working = qeltest::text(lone->getDataFolder());
  EXPECT_FALSE(working.empty());
  EXPECT_EQ(qeltest::text(lone->getDataFolder()), working);
}

}  // namespace
