/*
 * Turns the client's calls into work on the shared ContentLibrary, and holds the connection
 * settings, the started flag and the project table. Work that may throw runs inside noThrow, which
 * gives a failure value instead of letting the exception out. Methods that hand out arrays or
 * identifiers clear the output pointers first. Settings come before start, which scans the folders
 * and reports the state; projects are loaded on first request and written by commitProjects.
 */
#include "cls/LocalContentClient.h"

#include <algorithm>
#include <utility>

#include "base/Platform.h"
#include "cls/ContentLibrary.h"
#include "cls/FolderPath.h"
#include "cls/HandedArray.h"

namespace {

TLabel textOf(const QELapi::TextRef* text) { return TLabel(text && text->text ? *text : QELapi::TextRef("")); }

}  // namespace

void LocalContentClient::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

bool LocalContentClient::registerContentFile(const QELapi::TextRef* path, QELapi::ID** id, void** b, void** c) {
  if (id) *id = nullptr;
  if (b) *b = nullptr;
  if (c) *c = nullptr;
  return QELbase::noThrow(false, [&] {
    ContentIndex::Entry entry;
    if (!path || !path->text || !m_library.index().read(TLabelArg(*path), &entry)) return false;
    // The caller's copy is made before the index changes, so a failed allocation adds nothing.
    // Without an id pointer the copy is freed on return.
    QELbase::Owned<QELbase::IdString> copy(QEL_NEW QELbase::IdString(entry.id));
    m_library.index().add(std::move(entry));
    if (id) *id = copy.release();
    return true;
  });
}

void LocalContentClient::getConnectionSettings(uint32_t* mode, QELapi::TString* folder, QELapi::TString* address,
                                               uint16_t* port) {
  if (mode) *mode = m_mode;
  if (port) *port = m_port;
  QELbase::noThrow(0, [&] {
    if (folder) folder->assignTyped(QELapi::TextRef(m_folder));
    if (address) address->assignTyped(QELapi::TextRef(m_address));
    return 0;
  });
}

int64_t LocalContentClient::setConnectionSettings(uint32_t mode, const QELapi::TextRef* folder,
                                                  const QELapi::TextRef* address, uint16_t port) {
  return QELbase::noThrow<int64_t>(0, [&]() -> int64_t {
    // The connection window changes one setting at a time and passes 0 and
    // empty texts for the others: those keep what they were.
    TLabel folderText = textOf(folder);
    TLabel addressText = textOf(address);
    const uint32_t nextMode = mode != 0 ? mode : m_mode;
    // The folder is added before any member changes, so if that throws, the old settings stay.
    // With mode 40 held, a call with mode 0, texts of length 0 and port 5000 changes m_port alone.
    if (nextMode == QELcls::kModeLocal && folderText.length() > 0) m_library.addFolder(folderText);
    m_mode = nextMode;
    if (folderText.length() > 0) m_folder = std::move(folderText);
    if (addressText.length() > 0) m_address = std::move(addressText);
    if (port != 0) m_port = port;
    return 1;
  });
}

// The project file is read when the table is first asked for, so set the folder before that; for
// the projects, a later change only moves where commitProjects writes.
void LocalContentClient::setDataFolder(const QELapi::TextRef* folder) {
  QELbase::noThrow(0, [&] {
    m_library.setDataFolder(textOf(folder));
    return 0;
  });
}

void LocalContentClient::start() {
  // A 0 from run (the scan failed or one was already running) leaves m_started as it was. The
  // listeners are told in either case.
  if (m_job.run(true, true) == 1) m_started = true;
  notify(QELcls::kEventConnectionChanged);
}

void LocalContentClient::notify(int32_t code) { m_listeners.notify(this, code, nullptr); }

void LocalContentClient::setListener(QELcls::Callback* listener, bool add) {
  QELbase::noThrow([&] { m_listeners.set(listener, add); });
}

int32_t LocalContentClient::getConnectionKind() {
  return m_mode == QELcls::kModeNetwork ? QELcls::kKindManager : QELcls::kKindLocal;
}

// Folder, address and port are kept; isConnected stays false until a local mode is set and start
// succeeds again.
void LocalContentClient::disconnect() {
  m_mode = QELcls::kModeNone;
  m_started = false;
  notify(QELcls::kEventConnectionChanged);
}

namespace {

QELcls::ContentPath** newPaths(const QELbase::Vector<TLabel>& texts) {
  return handed::array<QELcls::ContentPath>(texts.size(), [&](size_t i) { return QEL_NEW FolderPath(texts[i]); });
}

}  // namespace

bool LocalContentClient::addPath(const QELapi::TextRef* folder, int32_t flag, bool recursive, int32_t* count,
                                 QELcls::ContentPath*** paths) {
  if (count) *count = 0;
  if (paths) *paths = nullptr;
  return QELbase::noThrow(false, [&] {
    const ContentIndex::Folder added{textOf(folder), recursive};
    TLabel wide(added.path);
    if (added.path.length() == 0 || !QELbase::platform::isDirectory(wide.toWide())) return false;
    QELbase::Vector<TLabel> texts;
    texts.push_back(added.path);
    // Made before anything changes, so that a listed path is always reported.
    QELcls::ContentPath** made = newPaths(texts);
    bool isNew = false;
    const bool listed = m_library.addPath(added, &isNew);
    // Reading at once is a convenience: the next scan reads the folder anyway.
    if (listed && flag == 1) QELbase::noThrow([&] { m_library.index().addFrom(added); });
    // A folder that was listed before still gives true, but with *count 0 and no array, so true
    // alone does not mean a new path.
    if (!listed || !isNew || !paths || !count) {
      handed::drop(made, 1);
      return listed;
    }
    *paths = made;
    *count = 1;
    return true;
  });
}

bool LocalContentClient::removePaths(const QELapi::TextRef* paths, int32_t count) {
  if (count < 0 || (count > 0 && !paths)) return false;
  return QELbase::noThrow(false, [&] {
    QELbase::Vector<TLabel> texts;
    for (int32_t i = 0; i < count; ++i) texts.push_back(textOf(&paths[i]));
    return m_library.removePaths(texts);
  });
}

bool LocalContentClient::rescanPaths() {
  const bool scanned = QELbase::noThrow(false, [&] {
    m_library.rescan();
    return true;
  });
  // Unlike start, this goes past m_job, so neither the job's progress nor m_started changes.
  if (scanned) notify(QELcls::kEventContentChanged);
  return scanned;
}

// The folder C:\Data gives C:\Data\QELprojects.cpr, Data/ keeps its own slash, and a data folder
// of length 0 gives the bare file name.
TLabel LocalContentClient::projectsFile() const {
  TLabel path(m_library.dataFolder());
  if (path.length() > 0 && !path.endsWith("\\") && !path.endsWith("/")) path.append("\\");
  path.append(kProjectsFile);
  return path;
}

QELcls::ProjectTable* LocalContentClient::getProjectTable() {
  return QELbase::noThrow<QELcls::ProjectTable*>(nullptr, [&]() -> QELcls::ProjectTable* {
    if (!m_projects) {
      QELbase::Owned<ProjectList> made(QEL_NEW ProjectList(m_library));
      // A missing or unsound file leaves the table with "All Content" only.
      ProjectFile::Projects stored;
      if (ProjectFile::load(projectsFile(), &stored) == 0) made->replace(stored);
      // Kept only once loading is over, so an exception leaves m_projects null and the next call
      // tries again.
      m_projects = std::move(made);
    }
    return m_projects.get();
  });
}

bool LocalContentClient::commitProjects(QELcls::ProjectTable* projects) {
  ProjectList* own = static_cast<ProjectList*>(getProjectTable());
  if (!projects || !own) return false;
  return QELbase::noThrow(false, [&] {
    // Another table is first copied into the client's own. If the save then fails, the result is
    // false although the table in memory is already the new one.
    if (projects != own && !projects->copyInto(own)) return false;
    return ProjectFile::save(projectsFile(), own->stored(), true);
  });
}

// Hands out the client's single job after clearing its progress; no object is made, so repeated
// calls give the same pointer.
QELcls::RescanJob* LocalContentClient::newLocalRescanJob() {
  m_job.reset();
  return &m_job;
}

int32_t LocalContentClient::getPaths(QELcls::ContentPath*** paths) {
  if (paths) *paths = nullptr;
  if (!paths) return 0;
  return QELbase::noThrow(0, [&] {
    QELbase::Vector<TLabel> texts;
    for (ContentIndex::Folder& folder : m_library.folders()) texts.push_back(std::move(folder.path));
    *paths = newPaths(texts);
    return int32_t(texts.size());
  });
}

ContentTable* LocalContentClient::getContentTable() { return m_library.contentTable(); }
