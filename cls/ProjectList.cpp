/*
 * Owns a list of projects reached by index, and tells the listeners after each change. Place 0
 * holds the project of all content, which the constructor makes and which the list does not store,
 * rename, save or delete. Methods build new objects first and change the list last, so a failed
 * allocation leaves it as it was. Whole sets enter through replace and single projects through
 * append; stored gives plain data back for the file or another table.
 */
#include "cls/ProjectList.h"

#include <algorithm>
#include <utility>

#include "cls/ContentLibrary.h"
#include "cls/HandedArray.h"

namespace {

TLabel textOf(const QELapi::TextRef* text) { return TLabel(text && text->text ? *text : QELapi::TextRef("")); }

}  // namespace

ProjectList::ProjectList(ContentLibrary& library) : m_library(library) {
  ProjectFile::Project all;
  all.name = TLabel(kAllContentName);
  QELbase::Owned<ClientProject> made(QEL_NEW ClientProject(*this, QELcls::kAllContentIndex, std::move(all), true));
  m_projects.push_back(std::move(made));
}

void ProjectList::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

void ProjectList::setListener(QELcls::Callback* listener, bool add) {
  QELbase::noThrow([&] { m_listeners.set(listener, add); });
}

// An index is not a place in the list: after a deletion the other projects keep theirs. The list
// still owns the result, which is null when no project has the index.
ClientProject* ProjectList::find(int32_t index) const {
  for (const auto& project : m_projects) {
    if (project->getIndex() == index) return project.get();
  }
  return nullptr;
}

ProjectFile::Projects ProjectList::stored() const {
  ProjectFile::Projects out;
  for (const auto& project : m_projects) {
    if (!project->holdsAll()) out.push_back(project->data());
  }
  return out;
}

void ProjectList::replace(const ProjectFile::Projects& projects) {
  QELbase::Vector<QELbase::Owned<ClientProject>> made;
  made.reserve(projects.size());
  // Room for the new projects and place 0, so the push_backs after the old ones are gone cannot
  // fail halfway.
  m_projects.reserve(projects.size() + 1);
  int32_t index = QELcls::kAllContentIndex + 1;
  for (const ProjectFile::Project& project : projects) {
    QELbase::Owned<ClientProject> one(QEL_NEW ClientProject(*this, index++, project, false));
    made.push_back(std::move(one));
  }
  // Keeps place 0 and destroys the other projects, so pointers to them end here. The new ones are
  // numbered upward from kAllContentIndex + 1.
  m_projects.resize(1);
  for (auto& project : made) m_projects.push_back(std::move(project));
  m_nextIndex = index;
  notify(QELcls::kEventProjectsChanged, nullptr);
}

// Tables come only from this library: a client's table and its copies.
QELcls::ProjectTable* ProjectList::copyInto(QELcls::ProjectTable* target) {
  return QELbase::noThrow<QELcls::ProjectTable*>(nullptr, [&]() -> QELcls::ProjectTable* {
    const ProjectFile::Projects projects = stored();
    if (target == this) return target;
    // A null target asks for a new table. made owns it until replace has succeeded, then release
    // passes it to the caller; with a target given, made holds nothing.
    QELbase::Owned<ProjectList> made(target ? nullptr : QEL_NEW ProjectList(m_library));
    ProjectList* into = target ? static_cast<ProjectList*>(target) : made.get();
    into->replace(projects);
    made.release();
    return into;
  });
}

// With X and X 2 taken, a unique X becomes X 3: each try starts again from name, so the numbers do
// not pile up. except lets a project that is being renamed keep its own name.
TLabel ProjectList::nameFor(TLabelArg name, bool unique, const ClientProject* except) const {
  TLabel candidate(name);
  if (!unique) return candidate;
  for (int32_t n = 2;; ++n) {
    const bool taken = std::any_of(m_projects.begin(), m_projects.end(), [&](const auto& project) {
      return project.get() != except && project->data().name == TLabelArg(candidate);
    });
    if (!taken) return candidate;
    candidate = TLabel(name);
    candidate.append(" ");
    candidate.append(std::to_string(n).c_str());
  }
}

ClientProject* ProjectList::append(ProjectFile::Project data) {
  // With the room reserved, push_back cannot fail. m_nextIndex moves on only once the project is
  // held, so a failed attempt uses up no index.
  m_projects.reserve(m_projects.size() + 1);
  QELbase::Owned<ClientProject> made(QEL_NEW ClientProject(*this, m_nextIndex, std::move(data), false));
  ClientProject* project = made.get();
  m_projects.push_back(std::move(made));
  ++m_nextIndex;
  // The event carries a pointer to this local, so listeners must read the index during the call
  // and not keep the pointer.
  uint32_t index = uint32_t(project->getIndex());
  notify(QELcls::kEventProjectAdded, &index);
  return project;
}

// The mode decides which arguments count: a copy reads index, a load reads path and takes just the
// first project of the file. An unknown mode, a missing source or a failed load gives null.
QELcls::Project* ProjectList::createProject(int32_t flag, int32_t mode, int32_t index, const QELapi::TextRef* path) {
  return QELbase::noThrow<QELcls::Project*>(nullptr, [&]() -> QELcls::Project* {
    ProjectFile::Project data;
    if (mode == QELcls::kProjectNew) {
      data.name = TLabel(kNewName);
    } else if (mode == QELcls::kProjectCopy) {
      const ClientProject* source = find(index);
      if (!source) return nullptr;
      data = source->data();
      data.kindFlag = false;
    } else if (mode == QELcls::kProjectLoad) {
      ProjectFile::Projects loaded;
      if (ProjectFile::load(textOf(path), &loaded) < 0 || loaded.empty()) return nullptr;
      data = std::move(loaded.front());
    } else {
      return nullptr;
    }
    data.name = nameFor(data.name, flag == 1, nullptr);
    return append(std::move(data));
  });
}

int32_t ProjectList::getEntries(int32_t** indices, QELapi::TString*** names) {
  if (indices) *indices = nullptr;
  if (names) *names = nullptr;
  if (!indices || !names) return 0;
  return QELbase::noThrow(0, [&] {
    const size_t count = m_projects.size();
    auto* madeIndices = static_cast<int32_t*>(QELbase::allocate(count * sizeof(int32_t)));
    QELapi::TString** madeNames = nullptr;
    try {
      madeNames = handed::array<QELapi::TString>(
          count, [&](size_t i) { return QEL_NEW TLabel(m_projects[i]->data().name); });
    } catch (...) {
      // No object owns the index array yet, so it is freed by hand before the exception goes on.
      QELbase::release(madeIndices);
      throw;
    }
    for (size_t i = 0; i < count; ++i) madeIndices[i] = m_projects[i]->getIndex();
    *indices = madeIndices;
    *names = madeNames;
    return int32_t(count);
  });
}

bool ProjectList::deleteProject(int32_t index) {
  const ClientProject* project = find(index);
  if (!project || project->holdsAll()) return false;
  // This destroys the project, so project must not be followed afterwards and the event carries
  // the index instead.
  std::erase_if(m_projects, [&](const auto& held) { return held.get() == project; });
  uint32_t removed = uint32_t(index);
  notify(QELcls::kEventProjectRemoved, &removed);
  return true;
}

bool ProjectList::renameProject(int32_t index, const QELapi::TextRef* name, int32_t flag) {
  return QELbase::noThrow(false, [&] {
    ClientProject* project = find(index);
    const TLabel wanted = textOf(name);
    if (!project || project->holdsAll() || wanted.length() == 0) return false;
    project->setName(nameFor(wanted, flag == 1, project));
    uint32_t renamed = uint32_t(index);
    notify(QELcls::kEventProjectRenamed, &renamed);
    return true;
  });
}

bool ProjectList::saveProject(int32_t index, const QELapi::TextRef* path, int32_t flag) {
  return QELbase::noThrow(false, [&] {
    const ClientProject* project = find(index);
    if (!project || project->holdsAll()) return false;
    // The file holds a list, so the project is wrapped in a list of one. Only flag 1 lets save
    // replace an existing file.
    const ProjectFile::Projects one{project->data()};
    return ProjectFile::save(textOf(path), one, flag == 1);
  });
}
