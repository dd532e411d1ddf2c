// ProjectList: the project table of the content client, and the working
// copies that the project panel edits. Index 1 is always the read-only
// "All Content" project; the others are numbered from 2 in the order they
// are made and keep their index while the table lives.
//
// A table has no lock: the window that edits it uses it on its own thread,
// and its events come on that thread.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "cls/ClientProject.h"
#include "cls/ProjectFile.h"
#include "qel/ClsSelection.h"

class ContentLibrary;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ProjectList final : public QELcls::ProjectTable, public QELbase::Allocated {
 public:
  static constexpr const char16_t* kAllContentName = u"All Content";
  static constexpr const char16_t* kNewName = u"New Project";

  explicit ProjectList(ContentLibrary& library);
  ProjectList(const ProjectList&) = delete;
  ProjectList& operator=(const ProjectList&) = delete;
  ~ProjectList() = default;

  void destroy(uint32_t flags) override;
  void setListener(QELcls::Callback* listener, bool add) override;
  QELcls::ProjectTable* copyInto(QELcls::ProjectTable* target) override;
  QELcls::Project* createProject(int32_t flag, int32_t mode, int32_t index, const QELapi::TextRef* path) override;
  QELcls::Project* projectAt(int32_t index) override { return find(index); }
  bool entryAt(int32_t index) override { return find(index) != nullptr; }
  int32_t getEntries(int32_t** indices, QELapi::TString*** names) override;
  bool deleteProject(int32_t index) override;
  bool renameProject(int32_t index, const QELapi::TextRef* name, int32_t flag) override;
  bool saveProject(int32_t index, const QELapi::TextRef* path, int32_t flag) override;

  ContentLibrary& library() { return m_library; }
  // The projects other than "All Content", as stored.
  ProjectFile::Projects stored() const;
  // Replaces the projects other than "All Content" (numbered again from 2);
  // the listeners get 2003.
  void replace(const ProjectFile::Projects& projects);
  void notify(int32_t code, void* data);

 private:
  ClientProject* find(int32_t index) const;
  // The name, or with unique the first of "name", "name 2", ... that no
  // other project has.
  TLabel nameFor(TLabelArg name, bool unique, const ClientProject* except) const;
  ClientProject* append(ProjectFile::Project data);

  ContentLibrary& m_library;
  QELbase::Vector<QELbase::Owned<ClientProject>> m_projects;
  int32_t m_nextIndex = QELcls::kAllContentIndex + 1;
  QELbase::Vector<QELcls::Callback*> m_listeners;
};

#pragma GCC diagnostic pop
