// What the selection windows use of the content-client library: the
// selection table (made by ClientRoot::createObject with
// kSelectionTableCode), the content keys of its rows, and the project
// tables that narrow it.
//
// Handed-out arrays come from the allocation hook: the caller destroys each
// element and frees the array with the free hook. Borrowed results stay
// owned by the object that gave them and are valid until it changes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qel/Api.h"
#include "qel/Cls.h"
#include "qel/ID.h"
#include "qel/Object.h"

namespace QELcls {

// One content row of a selection table.
class ContentKey : public QELapi::BaseObject {
 public:
  // -1, 0 or 1; a null other orders first.
  virtual int32_t compare(const ContentKey* other) const = 0;
  // A new key owned by the caller, or null.
  virtual ContentKey* clone() const = 0;

 protected:
  ContentKey() = default;
  ContentKey(const ContentKey&) = default;
  ContentKey& operator=(const ContentKey&) = default;
  ~ContentKey() = default;
};

// The categories and contents that one selection window shows: filled from
// the content table, then narrowed by a project.
class SelectionTable : public QELapi::BaseObject {
 public:
  virtual void setListener(Callback* listener, bool add) = 0;
  virtual bool contains(const QELapi::ID* id) = 0;
  // The categories, sorted without case.
  virtual int32_t getCategories(QELapi::TString*** categories) = 0;
  // The (category, name) places of the identifier; with all false at most one.
  virtual int32_t findPlaces(const QELapi::ID* id, bool all, QELapi::TString*** categories,
                             QELapi::TString*** names) = 0;
  // The rows of the category (compared with case unless ignoreCase).
  virtual int32_t getContents(const QELapi::TextRef* category, bool ignoreCase, ContentKey*** keys,
                              QELapi::TString*** names) = 0;
  // What ClientRoot::loadThumbnail takes for the content: *source 0 (a file
  // of the client's own paths), *path a new text the caller destroys (the
  // content file), *picture 0 (the file's own preview), *available 1 when
  // the file can be opened from here. False, with zeros and a null path,
  // for content the table does not hold. Any pointer may be null.
  virtual bool getContentInfo(const QELapi::ID* id, uint32_t* source, QELapi::TString** path, uint32_t* picture,
                              uint8_t* available) = 0;
  // Borrowed; null for a key of another table or one that is gone.
  virtual const QELapi::TString* getContentPath(const ContentKey* key) = 0;
  // The content's own preview, side strip and strip colour (0x00BBGGRR);
  // false when it gives none: the window shows its own then.
  virtual bool getPreview(const QELapi::ID* id, void** preview, void** side, uint32_t* colour) = 0;
  // Borrowed; null for a key of another table or one that is gone. A key
  // that a project handed out (in its events) gives the identifier it carries.
  virtual const QELapi::ID* getContentId(const ContentKey* key) = 0;
  // The content's file can be opened from here.
  virtual bool isAvailable(const QELapi::ID* id) = 0;
  virtual void clear() = 0;
  virtual void setOption(bool option) = 0;
  // Adds every content of the table; false for a table of another library.
  virtual bool fill(ContentTable* table) = 0;

 protected:
  SelectionTable() = default;
  SelectionTable(const SelectionTable&) = default;
  SelectionTable& operator=(const SelectionTable&) = default;
  ~SelectionTable() = default;
};

// A named subset of the content, in categories of its own. Its changes are
// sent to the listeners of its project table: 1003 and 1004 with the
// address of the category's QELapi::TString pointer, 1006 and 1007 with a
// ContentEvent.
// Every editing slot is false, with nothing changed, on a read-only project.
class Project : public QELapi::BaseObject {
 public:
  // The table keeps only what the project holds, under the project's
  // categories and names; a read-only project that holds everything leaves
  // it as it is.
  virtual void filter(SelectionTable* table) = 0;
  // Adds the content (id, name) under the category, made when missing; with
  // a null id only the category. True when something was added.
  virtual bool add(const QELapi::ID* id, const QELapi::TextRef* category, const QELapi::TextRef* name) = 0;
  // The project holds the content under that category and name.
  virtual bool contains(const QELapi::TextRef* category, const QELapi::TextRef* name, const QELapi::ID* id) = 0;
  virtual int32_t getIndex() = 0;
  // Borrowed.
  virtual const QELapi::TString* getName() = 0;
  // True for a project the selection windows do not list (unless read-only).
  virtual bool getKindFlag() = 0;
  virtual bool isReadOnly() = 0;
  // Removes the content that the key names (a key of a selection table or
  // of this library's events); flag 1 also removes its category when it is
  // left empty. The event 1007 carries the key given.
  virtual bool removeContent(const ContentKey* key, int32_t flag) = 0;
  // Removes the category and everything in it.
  virtual bool removeCategory(const QELapi::TextRef* category) = 0;
  // Gives the content that the key names another name: 1007 with the key
  // given, then 1006 with a key of the project.
  virtual bool renameContent(const ContentKey* key, const QELapi::TextRef* name) = 0;
  // Moves everything of the category under the new name (merged into one
  // that exists): 1003 when it is new, 1006 for each content, then 1004.
  virtual bool renameCategory(const QELapi::TextRef* oldName, const QELapi::TextRef* newName) = 0;

 protected:
  Project() = default;
  Project(const Project&) = default;
  Project& operator=(const Project&) = default;
  ~Project() = default;
};

// Ways of making a project (NamedTable::createProject).
inline constexpr int32_t kProjectNew = 0;
inline constexpr int32_t kProjectCopy = 1;
inline constexpr int32_t kProjectLoad = 2;

// Index of the read-only project that holds all content, in every project
// table of the client.
inline constexpr int32_t kAllContentIndex = 1;

// Projects by index. Events: 2002 when every project was replaced, 2003
// when they changed, 2004, 2005 and 2007 (data: a pointer to the uint32
// index) when one was added, removed or renamed; the source is the table.
template <class T>
class NamedTable : public QELapi::BaseObject {
 public:
  virtual void setListener(Callback* listener, bool add) = 0;
  // A copy of every project: made over target (a table of this library,
  // which keeps its listeners and gets 2003) or, with a null target, a new
  // table. The caller owns the result; null when the copy failed, with the
  // target as it was.
  virtual NamedTable* copyInto(NamedTable* target) = 0;
  // A new project (borrowed, owned by the table) or null: mode kProjectNew
  // an empty one, kProjectCopy a copy of the project at index, kProjectLoad
  // the project that the file at path holds (a ".cpr" file; null for a
  // file that does not open or is not a sound project file). flag 1 makes
  // its name unique in the table ("New Project 2"); 0 keeps it as it is.
  virtual T* createProject(int32_t flag, int32_t mode, int32_t index, const QELapi::TextRef* path) = 0;
  // Borrowed, or null when the index names none.
  virtual T* projectAt(int32_t index) = 0;
  virtual bool entryAt(int32_t index) = 0;
  // The indices and names of every project (arrays from the allocation hook).
  virtual int32_t getEntries(int32_t** indices, QELapi::TString*** names) = 0;
  // False for an unknown index or a read-only project.
  virtual bool deleteProject(int32_t index) = 0;
  // flag 1 makes the name unique in the table. False for an unknown index,
  // a read-only project or an empty name.
  virtual bool renameProject(int32_t index, const QELapi::TextRef* name, int32_t flag) = 0;
  // Writes the project to a ".cpr" file; flag 1 replaces a file that
  // exists, 0 refuses it. False for an unknown index, the project of all
  // content, or a file that cannot be written.
  virtual bool saveProject(int32_t index, const QELapi::TextRef* path, int32_t flag) = 0;

 protected:
  NamedTable() = default;
  NamedTable(const NamedTable&) = default;
  NamedTable& operator=(const NamedTable&) = default;
  ~NamedTable() = default;
};

// The data of events 1006 and 1007; every pointer borrowed for the call.
// Event 1 carries a non-null data for begin and null for end; events 2004,
// 2005 and 2007 carry the address of the project's uint32 index.
struct ContentEvent {
  const QELapi::TString* category;
  ContentKey* key;
  const QELapi::TString* name;
  QELapi::ID* id;
};
static_assert(sizeof(ContentEvent) == 32 && offsetof(ContentEvent, key) == 8 && offsetof(ContentEvent, id) == 24);

// Event codes of the selection and project tables.
inline constexpr int32_t kEventClientBusy = 1;
inline constexpr int32_t kEventContentChanged = 1001;
inline constexpr int32_t kEventCategoriesCleared = 1002;
inline constexpr int32_t kEventCategoryAdded = 1003;
inline constexpr int32_t kEventCategoryRemoved = 1004;
inline constexpr int32_t kEventCategoryChanged = 1005;
inline constexpr int32_t kEventContentAdded = 1006;
inline constexpr int32_t kEventContentRemoved = 1007;
inline constexpr int32_t kEventProjectsReset = 2002;
inline constexpr int32_t kEventProjectsChanged = 2003;
inline constexpr int32_t kEventProjectAdded = 2004;
inline constexpr int32_t kEventProjectRemoved = 2005;
inline constexpr int32_t kEventProjectRenamed = 2007;

}  // namespace QELcls
