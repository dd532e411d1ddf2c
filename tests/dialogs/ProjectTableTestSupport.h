// A project table of the test's own for the selection windows: projects by
// index with their flags, listeners that hear the table's events, and a log
// of the editing calls each project received.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "qel/ClsSelection.h"

namespace seltest {

class FakeProjects;

class FakeProject final : public QELcls::Project {
 public:
  FakeProject(FakeProjects* table, int32_t projectIndex, const char* projectName, bool kind, bool readOnly)
      : owner(table), index(projectIndex), name(projectName), kindFlag(kind), readOnlyFlag(readOnly) {}
  void destroy(uint32_t) override {}
  // Holds everything: the tree shows the whole selection table.
  void filter(QELcls::SelectionTable*) override {}
  int32_t getIndex() override { return index; }
  const QELapi::TString* getName() override { return &name; }
  bool getKindFlag() override { return kindFlag; }
  bool isReadOnly() override { return readOnlyFlag; }

  FakeProjects* owner;
  int32_t index;
  TLabel name;
  bool kindFlag;
  bool readOnlyFlag;
  std::vector<std::string> calls;
};

class FakeProjects final : public QELcls::ProjectTable {
 public:
  void destroy(uint32_t) override {}
  void setListener(QELcls::Callback* listener, bool add) override {
    std::erase(listeners, listener);
    if (add) listeners.push_back(listener);
  }
  QELcls::Project* projectAt(int32_t index) override { return find(index); }
  bool entryAt(int32_t index) override { return find(index) != nullptr; }
  int32_t getEntries(int32_t** indices, QELapi::TString*** names) override {
    const auto count = int32_t(projects.size());
    *indices = static_cast<int32_t*>(QELbase::allocate(sizeof(int32_t) * (projects.size() + 1)));
    *names = static_cast<QELapi::TString**>(QELbase::allocate(sizeof(QELapi::TString*) * (projects.size() + 1)));
    for (int32_t i = 0; i < count; ++i) {
      (*indices)[i] = projects[size_t(i)]->index;
      (*names)[i] = QEL_NEW TLabel(projects[size_t(i)]->name);
    }
    return count;
  }

  FakeProject* add(int32_t index, const char* projectName, bool kind = false, bool readOnly = false) {
    projects.push_back(std::make_unique<FakeProject>(this, index, projectName, kind, readOnly));
    return projects.back().get();
  }
  void remove(int32_t index) {
    std::erase_if(projects, [&](const auto& project) { return project->index == index; });
  }
  FakeProject* find(int32_t index) {
    for (const auto& project : projects)
      if (project->index == index) return project.get();
    return nullptr;
  }
  void send(int32_t code, void* data) {
    const std::vector<QELcls::Callback*> round = listeners;
    for (QELcls::Callback* listener : round) listener->notify(this, code, data);
  }

  std::vector<std::unique_ptr<FakeProject>> projects;
  std::vector<QELcls::Callback*> listeners;
};

}  // namespace seltest
