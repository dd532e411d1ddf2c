// Helpers of the API object tests: content files written by the library's
// own list writer, a host callback object that records the messages it is
// shown, and the API object's faces.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "api/QELapiInternal.h"
#include "base/IdString.h"
#include "base/TLabel.h"
#include "paramtree/ParamListCache.h"
#include "qel/Api.h"
#include "tests/TestSupport.h"

namespace apitest {

using Strings = std::vector<std::pair<std::string, std::string>>;

inline QELapiInternal* internalOf(QELapi::Api* api) { return static_cast<QELapiInternal*>(api); }
inline QELapiTest::Api* testFace(QELapi::Api* api) { return internalOf(api); }

// An API object that the test owns.
struct ApiObject {
  QELapi::Api* api = QELapiInternal::getAPI(0);
  ~ApiObject() {
    if (api) api->destroy(QELapi::kDestroyFree);
  }
  ApiObject() = default;
  ApiObject(const ApiObject&) = delete;
  ApiObject& operator=(const ApiObject&) = delete;
  QELapiInternal* operator->() const { return internalOf(api); }
};

inline std::string pathText(const std::filesystem::path& path) { return path.string(); }

// A content file of the version with "/metadata" holding the strings (and
// the identifier text, when given) and, when given, a "translations" list
// of sections. Needs a started library.
inline void writeContent(const std::filesystem::path& file, uint32_t version, const Strings& metadata,
                         const std::string& idText = "",
                         const std::vector<std::pair<std::string, Strings>>& sections = {}) {
  ParamListCache root;
  auto* meta = QEL_NEW ParamListCache();
  for (const auto& [name, value] : metadata) meta->add(name.c_str(), QEL_NEW TLabel(value.c_str()), false);
  if (!idText.empty()) {
    auto* id = QEL_NEW QELbase::IdString();
    id->parse(idText.c_str());
    meta->add("id", id, false);
  }
  root.add("metadata", meta, false);
  if (!sections.empty()) {
    auto* translations = QEL_NEW ParamListCache();
    for (const auto& [section, entries] : sections) {
      auto* list = QEL_NEW ParamListCache();
      for (const auto& [key, text] : entries) list->add(key.c_str(), QEL_NEW TLabel(text.c_str()), false);
      translations->add(section.c_str(), list, false);
    }
    root.add("translations", translations, false);
  }
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  root.writeContentFile(out, version);
}

// A data folder whose "QELcls.ini" lists one content folder, made the
// working folder while the test runs, so that the client library's root
// scans it.
class ContentFolderTest : public ::testing::Test {
 protected:
  ContentFolderTest() : m_previous(std::filesystem::current_path()) {
    std::filesystem::create_directories(content);
    std::ofstream(dir / "QELcls.ini") << "CONTENT_FOLDER\t" << content.string() << "\n";
    std::filesystem::current_path(dir.path());
  }
  ~ContentFolderTest() override { std::filesystem::current_path(m_previous); }

  qeltest::TempDir dir;
  std::filesystem::path content = dir / "content" / "nested";

 private:
  std::filesystem::path m_previous;
};

// The host's callback object: records each message and gives a fixed answer.
class HostClient final : public QELapi::Client {
 public:
  struct Shown {
    uint32_t kind;
    uint8_t question;
    std::string title;
    std::string text;
  };

  explicit HostClient(uint8_t answer) : m_answer(answer) {}
  void destroy(uint32_t) override {}
  QELapi::TextRef* getLabel(QELapi::TextRef* out) override {
    *out = QELapi::TextRef(label);
    return out;
  }
  QELapi::TextRef* getDataFolder(QELapi::TextRef* out) override {
    *out = QELapi::TextRef("");
    return out;
  }
  QELapiEx::ClientEx* getClientEx() override { return nullptr; }
  uint8_t userMessage(uint32_t kind, uint8_t question, const QELapi::TString* title,
                      const QELapi::TString* text) override {
    TLabel t(*title), x(*text);
    t.convertTo(QELapi::kNarrow);
    x.convertTo(QELapi::kNarrow);
    shown.push_back({kind, question, qeltest::narrowOf(t), qeltest::narrowOf(x)});
    return m_answer;
  }

  std::vector<Shown> shown;
  const char* label = "test host";

 private:
  uint8_t m_answer;
};

}  // namespace apitest
