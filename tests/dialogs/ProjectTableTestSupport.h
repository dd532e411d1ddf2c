// A project table of the test's own for the selection windows' source
// lists: projects by index with their flags (which the library's own table
// cannot make), and listeners that hear the events the test sends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "qel/ClsSelection.h"

namespace seltest {

class FakeProject final : public QELcls::Project {
 public:
  FakeProject(int32_t projectIndex, const char* projectName, bool kind, bool readOnly)
      : index(projectIndex), name(projectName), kindFlag(kind), readOnlyFlag(readOnly) {}
  // Does nothing because FakeProjects owns the project through a unique_ptr; deleting here would
  // free it twice.
  void destroy(uint32_t) override {}
  // Holds everything: the tree shows the whole selection table.
  void filter(QELcls::SelectionTable*) override {}
  int32_t getIndex() override { return index; }
  // Points into the project, so it is valid only until the project leaves its table.
  const QELapi::TString* getName() override { return &name; }
  bool getKindFlag() override { return kindFlag; }
  bool isReadOnly() override { return readOnlyFlag; }
  // Editing is the real library's: these projects are for listing only.
  bool add(const QELapi::ID*, const QELapi::TextRef*, const QELapi::TextRef*) override { return false; }
  bool contains(const QELapi::TextRef*, const QELapi::TextRef*, const QELapi::ID*) override { return false; }
  bool removeContent(const QELcls::ContentKey*, int32_t) override { return false; }
  bool removeCategory(const QELapi::TextRef*) override { return false; }
  bool renameContent(const QELcls::ContentKey*, const QELapi::TextRef*) override { return false; }
  bool renameCategory(const QELapi::TextRef*, const QELapi::TextRef*) override { return false; }

  int32_t index;
  TLabel name;
  bool kindFlag;
  bool readOnlyFlag;
};

// Projects are looked up by their own index and not by position. Indices should be unique: find()
// returns the first match, while remove() drops every match.
class FakeProjects final : public QELcls::ProjectTable {
 public:
  void destroy(uint32_t) override {}
  void setListener(QELcls::Callback* listener, bool add) override {
    // Erasing first means that a listener added twice is still heard once, now last in the order,
    // and that removing an unknown one has no effect.
    std::erase(listeners, listener);
    if (add) listeners.push_back(listener);
  }
  QELcls::Project* projectAt(int32_t index) override { return find(index); }
  bool entryAt(int32_t index) override { return find(index) != nullptr; }
  // Fills two parallel arrays, where entry i of both belongs to the same project. The caller owns
  // the arrays and the name copies, and has to destroy each name before releasing the arrays. The
  // extra element keeps the allocation above zero bytes for an empty table.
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

  // These calls refuse and change nothing. Tests edit through add() and remove(), which notify
  // nobody, so send() has to follow for listeners to learn of a change.
  QELcls::ProjectTable* copyInto(QELcls::ProjectTable*) override { return nullptr; }
  QELcls::Project* createProject(int32_t, int32_t, int32_t, const QELapi::TextRef*) override { return nullptr; }
  bool deleteProject(int32_t) override { return false; }
  bool renameProject(int32_t, const QELapi::TextRef*, int32_t) override { return false; }
  bool saveProject(int32_t, const QELapi::TextRef*, int32_t) override { return false; }

  FakeProject* add(int32_t index, const char* projectName, bool kind = false, bool readOnly = false) {
    projects.push_back(std::make_unique<FakeProject>(index, projectName, kind, readOnly));
    // The pointer survives later additions, because the vector moves only the unique_ptrs, but it
    // dangles after remove().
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
    // Iterates over a copy, so a listener may call setListener() from notify(). One removed during
    // the round is still called in it and must stay alive until the round ends.
    const std::vector<QELcls::Callback*> round = listeners;
    for (QELcls::Callback* listener : round) listener->notify(this, code, data);
  }

  std::vector<std::unique_ptr<FakeProject>> projects;
  std::vector<QELcls::Callback*> listeners;
};

}  // namespace seltest
