/*
 * Joins the folder lists, the content index and the object factory under one root. folders puts
 * the list together anew from the settings file and the session's folders, and rescan hands it to
 * the index; contentTable and the record do this on first use through scanOnFirstUse. addFolder,
 * addPath and removePaths change only the lists, so the index shows their effect after the next
 * scan. A count of roots, shared by the module, decides when the lock table is given up.
 */
#include "cls/ContentLibrary.h"

#include <algorithm>
#include <atomic>

#include "base/IniFile.h"
#include "base/Synch.h"
#include "cls/ContentSelection.h"
#include "cls/LocalContentClient.h"
#include "cls/NullScanner.h"

namespace {

std::atomic<int32_t> roots{0};
std::atomic<bool> ownsLockTable{false};

QELapi::Param* makeNothing(int32_t) { return nullptr; }
int32_t compareNothing(const QELapi::Param*, const QELapi::Param*) { return 0; }

}  // namespace

int32_t ContentLibrary::liveRoots() { return roots.load(); }

void ContentLibrary::setOwnsLockTable(bool owns) { ownsLockTable.store(owns); }

ContentLibrary::ContentLibrary(QELapi::Api* api)
    : m_api(api), m_index(api), m_record(*this), m_dataFolder(TLabel::currentDirectory()) {
  // Counted in the body, after the members are built: if a member's constructor throws, the
  // destructor does not run and the count must not have risen.
  ++roots;
}

// The lock table of this library goes with its last root, before the
// library is unloaded: the API object has put its own table back by then.
ContentLibrary::~ContentLibrary() {
  // The decrement stands first so that it runs whatever the flag says. With two roots the first
  // destructor sees 1 and leaves the lock table; the second sees 0 and may drop it.
  if (--roots == 0 && ownsLockTable.load()) QELbase::Synch::initMonitors(false);
}

void ContentLibrary::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

ContentTable* ContentLibrary::contentTable() {
  // The index is returned whether or not the scan succeeds. If the scan throws, the index stays
  // marked as not scanned and the next call tries again.
  QELbase::noThrow(0, [&] {
    scanOnFirstUse();
    return 0;
  });
  return &m_index;
}

int32_t ContentLibrary::monitorTable(Monitor** table) {
  int32_t count = 0;
  QELbase::Synch::monitorTable(table, &count);
  return count;
}

QELapi::BaseObject* ContentLibrary::createObject(int32_t code) {
  return QELbase::noThrow<QELapi::BaseObject*>(nullptr, [&]() -> QELapi::BaseObject* {
    if (code == QELcls::kContentClientCode) return QEL_NEW LocalContentClient(*this);
    if (code == QELcls::kScannerCode) return QEL_NEW NullScanner;
    if (code == QELcls::kSelectionTableCode) return QEL_NEW ContentSelection(*this);
    return nullptr;
  });
}

QELapi::TypeFactory ContentLibrary::typeFactory() { return &makeNothing; }

QELapi::CompareFunction ContentLibrary::compareFunction() { return &compareNothing; }

void ContentLibrary::setDataFolder(TLabelArg folder) {
  // Copied before the assignment, since the argument may come from dataFolder and so refer to
  // m_dataFolder itself.
  TLabel copy(folder);
  m_dataFolder = std::move(copy);
}

void ContentLibrary::addFolder(TLabelArg folder) {
  for (const TLabel& added : m_addedFolders) {
    if (added == folder) return;
  }
  m_addedFolders.push_back(TLabel(folder));
}

namespace {

QELbase::Vector<TLabel> valuesOf(QELbase::IniFile& settings, const char* key) {
  QELbase::Vector<TLabel> values;
  int32_t count = 0;
  TLabel* listed = settings.getAll(key, &count);
  // The labels are copied out because the array goes back to IniFile just below.
  for (int32_t i = 0; i < count; ++i) values.push_back(listed[i]);
  QELbase::IniFile::freeStrings(listed);
  return values;
}

bool sameFolder(TLabelArg a, TLabelArg b) { return TLabel::compareText(a, b, true) == 0; }

}  // namespace

QELbase::Vector<ContentIndex::Folder> ContentLibrary::folders() const {
  QELbase::Vector<ContentIndex::Folder> all;
  QELbase::IniFile settings(kSettingsFile, m_dataFolder);
  // The order matters: the index returns the first match, so for an identifier found in several
  // folders a CONTENT_FOLDER file wins over a CONTENT_PATH one, and both win over the session's.
  for (TLabel& folder : valuesOf(settings, kFolderKey)) all.push_back({std::move(folder), true});
  for (TLabel& folder : valuesOf(settings, kPathKey)) all.push_back({std::move(folder), false});
  for (const TLabel& added : m_addedFolders) all.push_back({added, true});
  return all;
}

bool ContentLibrary::listed(TLabelArg folder) const {
  for (const ContentIndex::Folder& held : folders()) {
    if (sameFolder(held.path, folder)) return true;
  }
  return false;
}

bool ContentLibrary::addPath(const ContentIndex::Folder& folder, bool* added) {
  *added = false;
  // The check covers both keys and the session's folders, so a folder held under CONTENT_PATH is
  // not added again under CONTENT_FOLDER.
  if (listed(folder.path)) return true;
  QELbase::IniFile settings(kSettingsFile, m_dataFolder);
  const char* key = folder.recursive ? kFolderKey : kPathKey;
  // The values already stored are read first, because set is given the key's full list, not just
  // the new folder.
  QELbase::Vector<TLabel> values = valuesOf(settings, key);
  values.push_back(folder.path);
  if (!settings.set(key, values.data(), int32_t(values.size()))) return false;
  *added = true;
  return true;
}

bool ContentLibrary::removePaths(const QELbase::Vector<TLabel>& paths) {
  QELbase::IniFile settings(kSettingsFile, m_dataFolder);
  const TLabel keys[2] = {TLabel(kFolderKey), TLabel(kPathKey)};
  QELbase::Vector<TLabel> lists[2] = {valuesOf(settings, kFolderKey), valuesOf(settings, kPathKey)};
  // Removal works on copies of the three lists. The session's list is swapped in only after the
  // file is written, so each early return leaves everything as it was.
  QELbase::Vector<TLabel> session = m_addedFolders;
  bool fileChanged = false;
  // A path given twice, even in different case, is no longer found the second time and makes the
  // whole call return false.
  for (const TLabel& path : paths) {
    bool found = false;
    for (QELbase::Vector<TLabel>& list : lists) {
      const auto removed = std::erase_if(list, [&](const TLabel& held) { return sameFolder(held, path); });
      fileChanged = fileChanged || removed > 0;
      found = found || removed > 0;
    }
    // The erase stands left of the || so that it also runs when the path was already found in the
    // settings lists.
    found = std::erase_if(session, [&](const TLabel& held) { return sameFolder(held, path); }) > 0 || found;
    if (!found) return false;
  }
  // When only session folders were removed, the settings file is not written.
  if (fileChanged) {
    const TLabel* values[2] = {lists[0].data(), lists[1].data()};
    const int32_t counts[2] = {int32_t(lists[0].size()), int32_t(lists[1].size())};
    if (!settings.write(keys, 2, values, counts)) return false;
  }
  m_addedFolders.swap(session);
  return true;
}

void ContentLibrary::rescan(ContentIndex::Progress* progress) { m_index.scan(folders(), progress); }

void ContentLibrary::scanOnFirstUse() {
  if (!m_index.scanned()) rescan();
}

const QELapi::TString* ContentLibrary::Record::path(const QELapi::ID* id, const QELapi::TextRef* language) {
  return QELbase::noThrow<const QELapi::TString*>(nullptr, [&]() -> const QELapi::TString* {
    if (!language || !language->text) return nullptr;
    m_library.scanOnFirstUse();
    return m_library.m_index.pathIn(id, TLabelArg(*language));
  });
}

const QELapi::TString* ContentLibrary::getText(int32_t code, const QELapi::TextRef*) {
  return code == 1 ? &m_managerText : nullptr;
}

bool ContentLibrary::loadThumbnail(uint32_t, const QELapi::TextRef*, uint32_t*, int32_t, void** bitmap, int64_t,
                                   int64_t) {
  if (bitmap) *bitmap = nullptr;
  return false;
}
