// Death tests of the fatal exit. The threadsafe death-test style runs the
// test body again in a child process, so the folder for the exit log is made
// by the parent and handed to the child through the environment.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/Exit.h"
#include "tests/TestSupport.h"

namespace qeltest {

class ExitLogFolder {
 public:
  ExitLogFolder() {
    if (const char* inherited = std::getenv(kVariable)) {
      m_path = inherited;
      return;
    }
    m_owned.emplace();
    m_path = m_owned->path();
    setVariable(m_path.string().c_str());
  }
  ~ExitLogFolder() {
    if (m_owned) setVariable(nullptr);
  }
  ExitLogFolder(const ExitLogFolder&) = delete;
  ExitLogFolder& operator=(const ExitLogFolder&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path logFile() const { return m_path / "exit.log"; }
  // Points the library's exit log at logFile().
  void useForExitLog() const { QELbase::setExitLogPath(logFile().string().c_str()); }

 private:
  static constexpr const char* kVariable = "QEL_TEST_EXIT_LOG_FOLDER";

  static void setVariable(const char* value) {
#if defined(_WIN32)
    _putenv_s(kVariable, value ? value : "");
#else
    if (value) {
      setenv(kVariable, value, 1);
    } else {
      unsetenv(kVariable);
    }
#endif
  }

  std::optional<TempDir> m_owned;
  std::filesystem::path m_path;
};

// The messages of the records in an exit log. Each record must read
// "QELbase::exit(): <thread id> <date text> <message>" and an empty line;
// a record of another form comes back as "malformed: <record>".
inline std::vector<std::string> exitLogMessages(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static const std::regex record(
      "QELbase::exit\\(\\): [0-9]+ [A-Z][a-z]{2} [A-Z][a-z]{2} [0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] "
      "[0-9]{4} ([^\n]*)\n\n");
  std::vector<std::string> messages;
  auto position = text.cbegin();
  std::smatch match;
  while (position != text.cend()) {
    if (!std::regex_search(position, text.cend(), match, record, std::regex_constants::match_continuous)) {
      messages.push_back("malformed: " + std::string(position, text.cend()));
      break;
    }
    messages.push_back(match[1]);
    position = match[0].second;
  }
  return messages;
}

}  // namespace qeltest
