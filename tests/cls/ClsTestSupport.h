// Bases for stand-ins of the content-client library's host-visible objects:
// the slots a test does not care about answer "none", so a stand-in states
// only what its test needs.
#pragma once

#include <cstdint>

#include "base/IdString.h"
#include "qel/Cls.h"
#include "qel/ClsSelection.h"

namespace clstest {

// The identifier of a "0x..." literal.
inline QELbase::IdString idOf(const char* text) {
  QELbase::IdString id;
  id.parse(text);
  return id;
}

// A content client without settings, content, paths, projects or jobs.
class ClientBase : public QELcls::ContentClient {
 public:
  void destroy(uint32_t) override {}
  int64_t requestA(int64_t) override { return 0; }
  int64_t requestB(void*, uint32_t, uint8_t) override { return 0; }
  int32_t requestC(const QELapi::TextRef*, const QELapi::TextRef*, int64_t) override { return 0; }
  bool registerContentFile(const QELapi::TextRef*, QELapi::ID**, void**, void**) override { return false; }
  int32_t connectionState() override { return 0; }
  void getConnectionSettings(uint32_t* mode, QELapi::TString*, QELapi::TString*, uint16_t* port) override {
    *mode = 0;
    *port = 0;
  }
  int64_t setConnectionSettings(uint32_t, const QELapi::TextRef*, const QELapi::TextRef*, uint16_t) override {
    return 0;
  }
  int64_t selectionValue() override { return 0; }
  void setDataFolder(const QELapi::TextRef*) override {}
  bool isConnected() override { return false; }
  uint8_t clientFlag() override { return 0; }
  void start() override {}
  void reset(bool, int64_t) override {}
  void setListener(QELcls::Callback*, bool) override {}
  int32_t getConnectionKind() override { return QELcls::kKindLocal; }
  void disconnect() override {}
  bool addPath(const QELapi::TextRef*, int32_t, bool, int32_t* count, QELcls::ContentPath*** paths) override {
    *count = 0;
    *paths = nullptr;
    return false;
  }
  bool removePaths(const QELapi::TextRef*, int32_t) override { return false; }
  bool openMessageCenter() override { return false; }
  bool rescanPaths() override { return false; }
  bool commitProjects(QELcls::ProjectTable*) override { return false; }
  QELcls::RescanJob* newManagerRescanJob() override { return nullptr; }
  QELcls::RescanJob* newLocalRescanJob() override { return nullptr; }
  int32_t getPaths(QELcls::ContentPath*** paths) override {
    *paths = nullptr;
    return 0;
  }
  QELcls::ProjectTable* getProjectTable() override { return nullptr; }
  ContentTable* getContentTable() override { return nullptr; }

 protected:
  ~ClientBase() = default;
};

// A host's root without texts, thumbnails or API object.
class RootBase : public ClientRoot {
 public:
  const QELapi::TString* getText(int32_t, const QELapi::TextRef*) override { return nullptr; }
  bool loadThumbnail(uint32_t, const QELapi::TextRef*, uint32_t*, int32_t, void** bitmap, int64_t,
                     int64_t) override {
    *bitmap = nullptr;
    return false;
  }
  QELapi::Api* getApi() override { return nullptr; }

 protected:
  ~RootBase() = default;
};

}  // namespace clstest
