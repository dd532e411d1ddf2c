// LocalContentClient: the content client of the content-client library.
// A local connection (mode 40) adds its install folder to the scanned
// content folders; a network connection (mode 32) is kept as a setting but
// never made, since no network protocol is part of this library; mode 16
// is no connection. Starting rescans the folders through the local rescan
// job and tells the listeners that the connection state changed.
//
// Its paths are the content library's (see ContentLibrary); its project
// table is kept in "QELprojects.cpr" in the data folder, read on first use
// and written when projects are committed.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "cls/LocalRescanJob.h"
#include "cls/ProjectList.h"
#include "qel/Cls.h"
#include "qel/ClsSelection.h"

class ContentLibrary;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class LocalContentClient final : public QELcls::ContentClient, public QELbase::Allocated {
 public:
  static constexpr const char* kProjectsFile = "QELprojects.cpr";

  explicit LocalContentClient(ContentLibrary& library) : m_library(library), m_job(library) {}

  void destroy(uint32_t flags) override;
  int64_t requestA(int64_t) override { return 0; }
  int64_t requestB(void*, uint32_t, uint8_t) override { return 0; }
  int32_t requestC(const QELapi::TextRef*, const QELapi::TextRef*, int64_t) override { return -1; }
  bool registerContentFile(const QELapi::TextRef* path, QELapi::ID** id, void** b, void** c) override;
  int32_t connectionState() override { return isConnected() ? 1 : 0; }
  void getConnectionSettings(uint32_t* mode, QELapi::TString* folder, QELapi::TString* address,
                             uint16_t* port) override;
  int64_t setConnectionSettings(uint32_t mode, const QELapi::TextRef* folder, const QELapi::TextRef* address,
                                uint16_t port) override;
  int64_t selectionValue() override { return 0; }
  void setDataFolder(const QELapi::TextRef* folder) override;
  bool isConnected() override { return m_started && m_mode == QELcls::kModeLocal; }
  uint8_t clientFlag() override { return 0; }
  void start() override;
  void reset(bool, int64_t) override { m_started = false; }
  void setListener(QELcls::Callback* listener, bool add) override;
  int32_t getConnectionKind() override;
  void disconnect() override;
  bool addPath(const QELapi::TextRef* folder, int32_t flag, bool recursive, int32_t* count,
               QELcls::ContentPath*** paths) override;
  bool removePaths(const QELapi::TextRef* paths, int32_t count) override;
  bool openMessageCenter() override { return false; }
  bool rescanPaths() override;
  bool commitProjects(QELcls::ProjectTable* projects) override;
  QELcls::RescanJob* newManagerRescanJob() override { return nullptr; }
  QELcls::RescanJob* newLocalRescanJob() override;
  int32_t getPaths(QELcls::ContentPath*** paths) override;
  QELcls::ProjectTable* getProjectTable() override;
  ContentTable* getContentTable() override;

 private:
  void notify(int32_t code);
  TLabel projectsFile() const;

  ContentLibrary& m_library;
  LocalRescanJob m_job;
  QELbase::Owned<ProjectList> m_projects;
  uint32_t m_mode = QELcls::kModeNone;
  TLabel m_folder{u""};
  TLabel m_address{u""};
  uint16_t m_port = 0;
  bool m_started = false;
  QELbase::Vector<QELcls::Callback*> m_listeners;
};

#pragma GCC diagnostic pop
