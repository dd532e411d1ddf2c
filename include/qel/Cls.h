// The content-client library (QELcls.dll, libQELcls.so) as the API object
// and hosts see it. Its root object gives the content table, the content
// record, a lock table to share and its object factory, and makes the
// content client and the network scanner by type code. A host may hand in
// a root of its own instead (QELgetAPI with the root's address); such a
// root must supply every slot below, getText, loadThumbnail and getApi
// included, since the dialogs call them on whichever root the API object
// holds.
//
// Every object here starts with destroy. Borrowed results stay owned by the
// object that gave them.
#pragma once

#include <cstdint>

#include "qel/Api.h"
#include "qel/ID.h"
#include "qel/Object.h"

class Monitor;
class ContentTable;

namespace QELcls {

class Project;
template <class T>
class NamedTable;
using ProjectTable = NamedTable<Project>;

// Type codes that ClientRoot::createObject makes.
inline constexpr int32_t kSelectionTableCode = 10017;
inline constexpr int32_t kContentClientCode = 10033;
inline constexpr int32_t kScannerCode = 10076;

// Connection modes.
inline constexpr uint32_t kModeLocal = 40;
inline constexpr uint32_t kModeNetwork = 32;
inline constexpr uint32_t kModeNone = 16;

// Event codes: the connection state changed; a rescan job made progress
// (sent on the thread that runs the job; source the job, no data).
inline constexpr int32_t kEventConnectionChanged = 8001;
inline constexpr int32_t kEventJobProgress = 4201;

// Connection kinds (ContentClient::getConnectionKind).
inline constexpr int32_t kKindManager = 2;  // the paths are a content manager's
inline constexpr int32_t kKindLocal = 3;    // the paths are the client's own

class Callback : public QELapi::BaseObject {
 public:
  virtual void notify(void* source, int32_t code, void* data) = 0;

 protected:
  Callback() = default;
  Callback(const Callback&) = default;
  Callback& operator=(const Callback&) = default;
  ~Callback() = default;
};

// One content folder of the client.
class ContentPath : public QELapi::BaseObject {
 public:
  // Borrowed, valid while the path object lives.
  virtual const QELapi::TString* getPath() = 0;

 protected:
  ContentPath() = default;
  ContentPath(const ContentPath&) = default;
  ContentPath& operator=(const ContentPath&) = default;
  ~ContentPath() = default;
};

// A rescan of content, owned by the client that made it: the caller never
// destroys it. While it runs it sends kEventJobProgress to its listeners on
// the running thread.
class RescanJob : public QELapi::BaseObject {
 public:
  virtual void setListener(Callback* listener, bool add) = 0;
  // busy: a run is going on; total and done: content files to read and read
  // so far; *question: a new text the caller destroys (a question for the
  // user, answered with answerQuestion) or null. Any pointer may be null.
  virtual void getProgress(bool* busy, int32_t* total, int32_t* done, QELapi::TString** question) = 0;
  virtual void answerQuestion(bool yes) = 0;
  // Runs the job to its end on this thread; report false sends no progress
  // events. wait is for jobs that run elsewhere: a local job always runs
  // here. 1 on success, 0 when it failed.
  virtual int32_t run(bool wait, bool report) = 0;

 protected:
  RescanJob() = default;
  RescanJob(const RescanJob&) = default;
  RescanJob& operator=(const RescanJob&) = default;
  ~RescanJob() = default;
};

// The first slots (up to setListener) are those the API object has always
// used; the others follow in the order the dialogs expect.
class ContentClient : public QELapi::BaseObject {
 public:
  virtual int64_t requestA(int64_t value) = 0;
  virtual int64_t requestB(void* data, uint32_t size, uint8_t flag) = 0;
  virtual int32_t requestC(const QELapi::TextRef* a, const QELapi::TextRef* b, int64_t value) = 0;
  // Adds the content file to the table; *id receives a new copy of its
  // identifier (the caller owns it). True on success.
  virtual bool registerContentFile(const QELapi::TextRef* path, QELapi::ID** id, void** b, void** c) = 0;
  virtual int32_t connectionState() = 0;
  // Either string may be null.
  virtual void getConnectionSettings(uint32_t* mode, QELapi::TString* folder, QELapi::TString* address,
                                     uint16_t* port) = 0;
  virtual int64_t setConnectionSettings(uint32_t mode, const QELapi::TextRef* folder,
                                        const QELapi::TextRef* address, uint16_t port) = 0;
  virtual int64_t selectionValue() = 0;
  virtual void setDataFolder(const QELapi::TextRef* folder) = 0;
  virtual bool isConnected() = 0;
  virtual uint8_t clientFlag() = 0;
  virtual void start() = 0;
  virtual void reset(bool full, int64_t value) = 0;
  virtual void setListener(Callback* listener, bool add) = 0;

  // kKindLocal or kKindManager.
  virtual int32_t getConnectionKind() = 0;
  // Drops the connection (mode kModeNone, not started); the listeners get
  // kEventConnectionChanged.
  virtual void disconnect() = 0;
  // Adds a content folder to the client's paths and keeps it in the
  // settings file. recursive: its subfolders are scanned too. flag 1 reads
  // the folder's content into the content table at once; 0 only lists it.
  // *count and *paths: the paths added (an array from the allocation hook;
  // none for a folder already listed). False, with nothing changed, for an
  // empty folder, one that is not a folder, or a settings file that cannot
  // be written.
  virtual bool addPath(const QELapi::TextRef* folder, int32_t flag, bool recursive, int32_t* count,
                       ContentPath*** paths) = 0;
  // Removes the count paths (compared without case) from the client's paths
  // and the settings file; their content leaves the table at the next scan.
  // False, with nothing changed, when one is not listed or the settings
  // file cannot be written.
  virtual bool removePaths(const QELapi::TextRef* paths, int32_t count) = 0;
  // The content manager's message centre; false when there is none to open.
  virtual bool openMessageCenter() = 0;
  // Reads the content of every path into the content table again. True on success.
  virtual bool rescanPaths() = 0;
  // The client's project table takes a copy of the projects (a table of
  // this library; the caller keeps and destroys it) and keeps them in the
  // data folder. False when the copy failed, or when it could not be kept
  // (the table then holds it for this session only).
  virtual bool commitProjects(ProjectTable* projects) = 0;
  // Rescans the content manager's own paths; null without a content manager.
  virtual RescanJob* newManagerRescanJob() = 0;
  // The local rescan job: the client's next start runs it, and run runs it
  // at once. Never null.
  virtual RescanJob* newLocalRescanJob() = 0;
  // The client's paths: the settings file's folders, then those the
  // connection adds. Count and an array from the allocation hook.
  virtual int32_t getPaths(ContentPath*** paths) = 0;
  // Borrowed, owned by the client.
  virtual ProjectTable* getProjectTable() = 0;
  // Borrowed: the root's content table.
  virtual ContentTable* getContentTable() = 0;

 protected:
  ContentClient() = default;
  ContentClient(const ContentClient&) = default;
  ContentClient& operator=(const ContentClient&) = default;
  ~ContentClient() = default;
};

class OBKscanner : public QELapi::BaseObject {
 public:
  // The content managers found: their count and four parallel arrays from
  // the allocation hook (nicknames, identifiers, addresses, ports); the
  // caller destroys every element and frees the arrays. Null arrays when
  // none is found.
  virtual int32_t scan(int32_t option, bool wait, QELapi::TString*** nicknames, QELapi::BaseObject*** ids,
                       QELapi::TString*** addresses, uint16_t** ports) = 0;

 protected:
  OBKscanner() = default;
  OBKscanner(const OBKscanner&) = default;
  OBKscanner& operator=(const OBKscanner&) = default;
  ~OBKscanner() = default;
};

}  // namespace QELcls

// Content identifier to file path.
class ContentTable : public QELapi::BaseObject {
 public:
  // Borrowed, valid until the table changes; null when the identifier is unknown.
  virtual const QELapi::TString* path(const QELapi::ID* id) = 0;
  virtual int64_t query(void** a, void** b, void** c) = 0;
  virtual int64_t value(uint32_t* out) = 0;
  virtual int64_t request(int64_t value) = 0;
  // Two parallel arrays and their count (caller frees them); 0 and nulls when there are none.
  virtual int32_t pairs(int64_t value, QELapi::BaseObject*** first, QELapi::BaseObject*** second) = 0;

 protected:
  ContentTable() = default;
  ContentTable(const ContentTable&) = default;
  ContentTable& operator=(const ContentTable&) = default;
  ~ContentTable() = default;
};

// (Content identifier, language) to the file of that content in that language.
class ContentRecord : public QELapi::BaseObject {
 public:
  // Borrowed, valid until the record changes; null when there is none.
  virtual const QELapi::TString* path(const QELapi::ID* id, const QELapi::TextRef* language) = 0;

 protected:
  ContentRecord() = default;
  ContentRecord(const ContentRecord&) = default;
  ContentRecord& operator=(const ContentRecord&) = default;
  ~ContentRecord() = default;
};

class ClientRoot : public QELapi::BaseObject {
 public:
  virtual int32_t request(int64_t a, int64_t b, int64_t c, int64_t d, int64_t e) = 0;
  virtual ContentTable* contentTable() = 0;
  virtual ContentRecord* contentRecord() = 0;
  // The root's table of ordered monitors; 0 and null when it has none to share.
  virtual int32_t monitorTable(Monitor** table) = 0;
  // A new object owned by the caller, or null.
  virtual QELapi::BaseObject* createObject(int32_t code) = 0;
  virtual QELapi::TypeFactory typeFactory() = 0;
  virtual QELapi::CompareFunction compareFunction() = 0;

  // Texts of the content client; code 1 is the content manager's name that
  // starts a file chooser's title ("OBK "). Borrowed, valid while the root
  // lives; null for an unknown code. language: null for English.
  virtual const QELapi::TString* getText(int32_t code, const QELapi::TextRef* language) = 0;
  // The thumbnail of a content file as the arguments of
  // SelectionTable::getContentInfo give them (source, path, picture),
  // missing 1 for content not available here. *bitmap: on Windows a new
  // 24-bit DIB section (HBITMAP) that the caller deletes; null when there is
  // none. The two last arguments are reserved (0). True when a bitmap is given.
  virtual bool loadThumbnail(uint32_t source, const QELapi::TextRef* path, uint32_t* picture, int32_t missing,
                             void** bitmap, int64_t reservedA, int64_t reservedB) = 0;
  // The API object the root was made for; may be null.
  virtual QELapi::Api* getApi() = 0;

 protected:
  ClientRoot() = default;
  ClientRoot(const ClientRoot&) = default;
  ClientRoot& operator=(const ClientRoot&) = default;
  ~ClientRoot() = default;
};

// Entries of the content-client library.
using ClsSetMemoryAllocation = void (*)(QELapi::AllocationHook, QELapi::FreeHook);
using ClsGetRoot = ClientRoot* (*)(QELapi::Api* api);
