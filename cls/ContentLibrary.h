// ContentLibrary: the root object of the content-client library, one per
// API object that loaded the library. It keeps the content folders (those
// listed under CONTENT_FOLDER in "QELcls.ini" in the data folder, and those
// a local connection adds), the content index over them with its record,
// and makes the content client, the scanner and selection tables by type
// code.
//
// Its registered factory makes nothing: type codes that a content file
// stores never make one of this library's objects (10076 in a file is
// another type, never a scanner).
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "cls/ContentIndex.h"
#include "qel/Api.h"
#include "qel/Cls.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ContentLibrary final : public ClientRoot, public QELbase::Allocated {
 public:
  static constexpr const char* kSettingsFile = "QELcls.ini";
  static constexpr const char* kFolderKey = "CONTENT_FOLDER";

  // Live roots of this library; the hooks change only while there is none.
  static int32_t liveRoots();
  // Set by the library's entry: the lock table of this module is the
  // library's own and goes with its last root. Code that links the library
  // statically shares its table with its host and leaves it alone.
  static void setOwnsLockTable(bool owns);

  explicit ContentLibrary(QELapi::Api* api);
  ContentLibrary(const ContentLibrary&) = delete;
  ContentLibrary& operator=(const ContentLibrary&) = delete;
  ~ContentLibrary();

  void destroy(uint32_t flags) override;
  int32_t request(int64_t, int64_t, int64_t, int64_t, int64_t) override { return 0; }
  // Both scan the folders on first use.
  ContentTable* contentTable() override;
  ContentRecord* contentRecord() override { return &m_record; }
  int32_t monitorTable(Monitor** table) override;
  QELapi::BaseObject* createObject(int32_t code) override;
  QELapi::TypeFactory typeFactory() override;
  QELapi::CompareFunction compareFunction() override;

  // The folder that holds the settings file; the working folder at first.
  void setDataFolder(TLabelArg folder);
  // Adds a folder to scan (once); scanned from the next scan on.
  void addFolder(TLabelArg folder);
  void rescan();
  ContentIndex& index() { return m_index; }
  // The settings file's folders, then the added ones.
  QELbase::Vector<TLabel> folders() const;

 private:
  class Record final : public ContentRecord {
   public:
    explicit Record(ContentLibrary& library) : m_library(library) {}
    void destroy(uint32_t) override {}
    const QELapi::TString* path(const QELapi::ID* id, const QELapi::TextRef* language) override;

   private:
    ContentLibrary& m_library;
  };

  void scanOnFirstUse();

  ContentIndex m_index;
  Record m_record;
  TLabel m_dataFolder;
  QELbase::Vector<TLabel> m_addedFolders;
};

#pragma GCC diagnostic pop
