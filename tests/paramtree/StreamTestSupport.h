// Helpers of the shared-stream tests: the library state that binding needs,
// a concrete accessor, a stream that tells when it is deleted, and the
// messages of the error log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "base/ErrorLog.h"
#include "base/Synch.h"
#include "base/TLabel.h"
#include "paramtree/StreamAccessor.h"

namespace qeltest {

// Lock table, error log and stream table, made and removed in the library's order.
class StreamLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    QELbase::Synch::initMonitors(true);
    QELbase::errorLog = new QELbase::ErrorLog;
    StreamAccessor::initStreamTable(true);
  }
  void TearDown() override {
    StreamAccessor::initStreamTable(false);
    delete QELbase::errorLog;
    QELbase::errorLog = nullptr;
    QELbase::Synch::initMonitors(false);
  }

  // The messages of the calling thread, oldest first, without the log's decoration.
  static std::vector<std::string> loggedMessages() {
    const TLabel& text = QELbase::errorLog->text();
    std::string all;
    for (int32_t i = 0; i < text.length(); ++i) all += char(text.charAt(i));
    std::vector<std::string> out;
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("  --", 0) == 0) out.push_back(line.substr(4));
    }
    return out;
  }
};

class TestAccessor final : public StreamAccessor {
 public:
  TestAccessor() = default;
  TestAccessor(std::ios* stream, int32_t offset, bool owns) : StreamAccessor(stream, offset, owns) {}
  TestAccessor(TLabelArg fileName, std::ios_base::openmode mode) : StreamAccessor(fileName, mode) {}
  TestAccessor(const TestAccessor&) = default;
  ~TestAccessor() = default;

  void commit() override { ++commits; }
  const TLabel& className() const override {
    static const TLabel name("TestAccessor");
    return name;
  }
  int32_t size() const override { return dataSize; }

  int32_t commits = 0;
  int32_t dataSize = 0;
};

// A string stream that marks its deletion, made through the hooks as an owned stream must be.
class TrackedStream final : public std::stringstream {
 public:
  explicit TrackedStream(bool* deleted, const std::string& bytes = "")
      : std::stringstream(bytes, std::ios::in | std::ios::out | std::ios::binary), m_deleted(deleted) {}
  ~TrackedStream() override { *m_deleted = true; }

 private:
  bool* m_deleted;
};

// Names the cases of a parameterised test by their name field.
struct CaseName {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& info) const {
    return info.param.name;
  }
};

inline std::string bytesOf(int32_t n) {
  std::string out;
  for (int32_t i = 0; i < n; ++i) out += char(i * 7 + 3);
  return out;
}

}  // namespace qeltest
