// ContentIndex: the content-client library's table of the content files
// found in the content folders: identifier to path, and identifier and
// language to the file of that content in that language (the content
// record). A scan lists the ".qel" files of every folder (of its subfolders
// too for a recursive one), then reads each through the API object's
// opener, without warnings, for its "/metadata" "id", "categoryName",
// "contentName" and "language", telling its progress file by file.
//
// The index has lock order 8, above the one the opener takes: a scan reads
// the files without the lock and takes it only to put the new entries in
// place. Paths handed out stay valid until the next scan.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "base/IdString.h"
#include "base/Synch.h"
#include "base/TLabel.h"
#include "qel/Api.h"
#include "qel/Cls.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ContentIndex final : public ContentTable, public QELbase::Synch, public QELbase::Allocated {
 public:
  static constexpr int32_t kLockOrder = 8;
  // Folder levels below a content folder that a scan enters.
  static constexpr int32_t kMaxDepth = 32;
  // Content files one scan takes.
  static constexpr int32_t kMaxFiles = 100000;

  struct Folder {
    TLabel path;
    bool recursive = true;
  };

  // Told after each content file a scan read, on the scanning thread.
  class Progress {
   public:
    virtual void step(int32_t done, int32_t total) = 0;

   protected:
    ~Progress() = default;
  };

  struct Entry {
    QELbase::IdString id;
    TLabel path;
    TLabel category;
    TLabel name;
    TLabel language;
  };

  explicit ContentIndex(QELapi::Api* api);
  ContentIndex(const ContentIndex&) = delete;
  ContentIndex& operator=(const ContentIndex&) = delete;
  ~ContentIndex() override = default;

  void destroy(uint32_t flags) override;
  // The file of the identifier; with several languages, the first found.
  const QELapi::TString* path(const QELapi::ID* id) override;
  int64_t query(void** a, void** b, void** c) override;
  int64_t value(uint32_t* out) override;
  int64_t request(int64_t) override { return 0; }
  int32_t pairs(int64_t, QELapi::BaseObject*** first, QELapi::BaseObject*** second) override;

  // The file of the identifier in the language (compared without case).
  const QELapi::TString* pathIn(const QELapi::ID* id, TLabelArg language);
  // Replaces the entries by those of the folders; runs on first use too.
  void scan(const QELbase::Vector<Folder>& folders, Progress* progress = nullptr);
  // Adds or replaces the entries of the folder's files.
  void addFrom(const Folder& folder);
  bool scanned() const { return m_scanned; }
  int32_t count() const { return int32_t(m_entries.size()); }
  // Adds or replaces the entry of its path.
  void add(Entry entry);
  // A copy of every entry, taken under the lock.
  QELbase::Vector<Entry> snapshot() const;
  // Reads one content file; false when it does not open or has no identifier.
  bool read(TLabelArg path, Entry* entry) const;

 private:
  // The content files below the folder, at most kMaxFiles in all.
  void list(const TLabel& folder, int32_t depth, int32_t maxDepth, QELbase::Vector<TLabel>* found) const;
  QELbase::Vector<Entry> readAll(const QELbase::Vector<Folder>& folders, Progress* progress) const;

  QELapi::Api* m_api;
  QELbase::Vector<Entry> m_entries;
  bool m_scanned = false;
};

#pragma GCC diagnostic pop
