#include "cls/ContentLibrary.h"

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
    : m_index(api), m_record(*this), m_dataFolder(TLabel::currentDirectory()) {
  ++roots;
}

// The lock table of this library goes with its last root, before the
// library is unloaded: the API object has put its own table back by then.
ContentLibrary::~ContentLibrary() {
  if (--roots == 0 && ownsLockTable.load()) QELbase::Synch::initMonitors(false);
}

void ContentLibrary::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

ContentTable* ContentLibrary::contentTable() {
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
  TLabel copy(folder);
  m_dataFolder = std::move(copy);
}

void ContentLibrary::addFolder(TLabelArg folder) {
  for (const TLabel& added : m_addedFolders) {
    if (added == folder) return;
  }
  m_addedFolders.push_back(TLabel(folder));
}

QELbase::Vector<TLabel> ContentLibrary::folders() const {
  QELbase::Vector<TLabel> all;
  QELbase::IniFile settings(kSettingsFile, m_dataFolder);
  int32_t count = 0;
  TLabel* listed = settings.getAll(kFolderKey, &count);
  for (int32_t i = 0; i < count; ++i) all.push_back(listed[i]);
  QELbase::IniFile::freeStrings(listed);
  for (const TLabel& added : m_addedFolders) all.push_back(added);
  return all;
}

void ContentLibrary::rescan() { m_index.scan(folders()); }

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
