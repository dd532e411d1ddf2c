// ContentLibrary: the root object of the content-client library, one per
// API object that loaded the library. It keeps the content folders (those
// listed in "QELcls.ini" in the data folder: CONTENT_FOLDER scanned with
// its subfolders, CONTENT_PATH alone; and those a local connection adds for
// the session), the content index over them with its record, and makes the
// content client, the scanner and selection tables by type code.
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
  static constexpr const char* kPathKey = "CONTENT_PATH";
  // The start of a content manager's file chooser title.
  static constexpr const char16_t* kManagerText = u"OBK ";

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
  const QELapi::TString* getText(int32_t code, const QELapi::TextRef* language) override;
  bool loadThumbnail(uint32_t source, const QELapi::TextRef* path, uint32_t* picture, int32_t missing,
                     void** bitmap, int64_t reservedA, int64_t reservedB) override;
  QELapi::Api* getApi() override { return m_api; }

  // The folder that holds the settings file; the working folder at first.
  void setDataFolder(TLabelArg folder);
  TLabelArg dataFolder() const { return TLabelArg(m_dataFolder); }
  // Adds a folder to scan (once) for the session; scanned from the next scan on.
  void addFolder(TLabelArg folder);
  // Adds a folder to the settings file (once, compared without case); true
  // with *added false for one listed already. False when the file cannot
  // be written.
  bool addPath(const ContentIndex::Folder& folder, bool* added);
  // Removes the folders from the settings file and the session's; false,
  // with nothing changed, when one is not listed or the file cannot be written.
  bool removePaths(const QELbase::Vector<TLabel>& paths);
  void rescan(ContentIndex::Progress* progress = nullptr);
  ContentIndex& index() { return m_index; }
  // The settings file's folders, then the session's.
  QELbase::Vector<ContentIndex::Folder> folders() const;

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
  bool listed(TLabelArg folder) const;

  QELapi::Api* m_api;
  ContentIndex m_index;
  Record m_record;
  TLabel m_dataFolder;
  TLabel m_managerText{kManagerText};
  QELbase::Vector<TLabel> m_addedFolders;
};

#pragma GCC diagnostic pop
