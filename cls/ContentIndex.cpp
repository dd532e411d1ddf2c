/*
 * Builds a table of content files in memory and answers path lookups by walking it in order, so
 * the first match wins. Building has two phases: list gathers file paths folder by folder, then
 * read opens each file and makes an entry from it. scan swaps the whole result in, while addFrom
 * merges it entry by entry through add. Listing and reading fill local vectors, so the lock is not
 * held during that slow work.
 */
#include "cls/ContentIndex.h"

#include <utility>

#include "base/Platform.h"
#include "base/Types.h"
#include "qel/ParamList.h"

namespace {

// A copy of the string entry at the path, or false when it is absent or no string.
bool stringAt(const QELapi::ParamList& root, const char* path, TLabel* out) {
  const QELbase::Owned<QELapi::Param> entry(root.getParam(path));
  // The type code is checked before the cast, because static_cast checks nothing at run time. On
  // false *out keeps its value, so read leaves an absent category, name or language empty.
  if (!entry || entry->typeCode() != QELbase::kTypeString) return false;
  *out = TLabel(static_cast<const QELapi::TString&>(*entry));
  return true;
}

}  // namespace

ContentIndex::ContentIndex(QELapi::Api* api) : Synch(kLockOrder), m_api(api) {}

void ContentIndex::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const QELapi::TString* ContentIndex::path(const QELapi::ID* id) {
  if (!id) return nullptr;
  const QELbase::SynchGuard guard(*this);
  for (const Entry& entry : m_entries) {
    if (entry.id.compare(*id) == 0) return &entry.path;
  }
  return nullptr;
}

const QELapi::TString* ContentIndex::pathIn(const QELapi::ID* id, TLabelArg language) {
  if (!id) return nullptr;
  const QELbase::SynchGuard guard(*this);
  for (const Entry& entry : m_entries) {
    if (entry.id.compare(*id) == 0 && TLabel::compareText(entry.language, language, true) == 0) {
      return &entry.path;
    }
  }
  return nullptr;
}

int64_t ContentIndex::query(void** a, void** b, void** c) {
  for (void** out : {a, b, c}) {
    if (out) *out = nullptr;
  }
  return 0;
}

int64_t ContentIndex::value(uint32_t* out) {
  if (out) *out = 0;
  return 0;
}

int32_t ContentIndex::pairs(int64_t, QELapi::BaseObject*** first, QELapi::BaseObject*** second) {
  if (first) *first = nullptr;
  if (second) *second = nullptr;
  return 0;
}

bool ContentIndex::read(TLabelArg path, Entry* entry) const {
  auto* opener = static_cast<QELapiTest::Api*>(static_cast<QELapi::ApiFaces*>(m_api));
  const QELapi::TextRef pathRef(path);
  const QELbase::Owned<QELapi::ParamList> root(opener->openContentFile(&pathRef, 0, nullptr, nullptr));
  if (!root) return false;
  const QELbase::Owned<QELapi::Param> id(root->getParam("/metadata/id"));
  if (!id || id->typeCode() != QELbase::kTypeId) return false;
  const auto& stored = static_cast<const QELapi::ID&>(*id);
  // A file with an empty identifier is refused, so entries made here can be found by identifier.
  if (stored.length() <= 0) return false;
  entry->id.set(stored.bytes(), stored.length());
  entry->path = TLabel(path);
  stringAt(*root, "/metadata/categoryName", &entry->category);
  stringAt(*root, "/metadata/contentName", &entry->name);
  stringAt(*root, "/metadata/language", &entry->language);
  return true;
}

void ContentIndex::list(const TLabel& folder, int32_t depth, int32_t maxDepth, QELbase::Vector<TLabel>* found) const {
  // Depth 0 is the content folder itself. With maxDepth 0 its own files are listed and the calls
  // for its subfolders return here at once; with 32 the 33rd level is the first one refused.
  if (depth > maxDepth) return;
  QELbase::Vector<QELbase::U16String> files;
  QELbase::Vector<QELbase::U16String> folders;
  TLabel wide(folder);
  if (!QELbase::platform::listFolder(wide.toWide(), &files, &folders)) return;
  auto child = [&](const QELbase::U16String& name) {
    TLabel path(folder);
    if (!path.endsWith("\\")) path.append("\\");
    path.append(name.c_str());
    return path;
  };
  for (const QELbase::U16String& name : files) {
    // The limit holds across folders, because found is shared by the whole scan. Once it is
    // reached, later calls add nothing.
    if (int32_t(found->size()) >= kMaxFiles) return;
    TLabel path = child(name);
    if (path.endsWith(".qel", true)) found->push_back(std::move(path));
  }
  for (const QELbase::U16String& name : folders) list(child(name), depth + 1, maxDepth, found);
}

QELbase::Vector<ContentIndex::Entry> ContentIndex::readAll(const QELbase::Vector<Folder>& folders,
                                                           Progress* progress) const {
  QELbase::Vector<TLabel> files;
  for (const Folder& folder : folders) list(folder.path, 0, folder.recursive ? kMaxDepth : 0, &files);
  QELbase::Vector<Entry> found;
  const auto total = int32_t(files.size());
  for (int32_t i = 0; i < total; ++i) {
    Entry entry;
    if (read(files[size_t(i)], &entry)) found.push_back(std::move(entry));
    // Files that could not be read are counted too, so the last step reports done equal to total.
    if (progress) progress->step(i + 1, total);
  }
  return found;
}

void ContentIndex::scan(const QELbase::Vector<Folder>& folders, Progress* progress) {
  // Without the lock: reading a file takes lower orders.
  QELbase::Vector<Entry> found = readAll(folders, progress);
  // The guard is declared after found, so it is released first and the old entries, now in found,
  // are freed without the lock. If readAll throws, the old table stays in place.
  const QELbase::SynchGuard guard(*this);
  m_entries.swap(found);
  m_scanned = true;
}

void ContentIndex::addFrom(const Folder& folder) {
  QELbase::Vector<Folder> one;
  one.push_back(folder);
  // add takes the lock for each entry. m_scanned is not set here, so a first-use scan can still
  // follow and replace these entries.
  for (Entry& entry : readAll(one, nullptr)) add(std::move(entry));
}

void ContentIndex::add(Entry entry) {
  const QELbase::SynchGuard guard(*this);
  for (Entry& held : m_entries) {
    // The path is the key, not the identifier: two language files of one content both stay in the
    // table.
    if (held.path == entry.path) {
      held = std::move(entry);
      return;
    }
  }
  m_entries.push_back(std::move(entry));
}

QELbase::Vector<ContentIndex::Entry> ContentIndex::snapshot() const {
  const QELbase::SynchGuard guard(*this);
  return m_entries;
}
