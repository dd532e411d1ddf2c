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
  // Borrowed; null for a key of another table or one that is gone.
  virtual const QELapi::TString* getContentPath(const ContentKey* key) = 0;
  // The content's own preview, side strip and strip colour (0x00BBGGRR);
  // false when it gives none: the window shows its own then.
  virtual bool getPreview(const QELapi::ID* id, void** preview, void** side, uint32_t* colour) = 0;
  // Borrowed; null for a key of another table or one that is gone.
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

// A named subset of the content.
class Project : public QELapi::BaseObject {
 public:
  // Removes from the table what the project does not hold.
  virtual void filter(SelectionTable* table) = 0;
  virtual int32_t getIndex() = 0;
  // Borrowed.
  virtual const QELapi::TString* getName() = 0;
  virtual bool getKindFlag() = 0;
  virtual bool isReadOnly() = 0;

 protected:
  Project() = default;
  Project(const Project&) = default;
  Project& operator=(const Project&) = default;
  ~Project() = default;
};

// The projects of one source, by index.
class ProjectTable : public QELapi::BaseObject {
 public:
  virtual void setListener(Callback* listener, bool add) = 0;
  // Borrowed, or null when the index names none.
  virtual Project* projectAt(int32_t index) = 0;
  virtual bool entryAt(int32_t index) = 0;
  // The indices and names of every project (arrays from the allocation hook).
  virtual int32_t getEntries(int32_t** indices, QELapi::TString*** names) = 0;

 protected:
  ProjectTable() = default;
  ProjectTable(const ProjectTable&) = default;
  ProjectTable& operator=(const ProjectTable&) = default;
  ~ProjectTable() = default;
};

// The data of events 1006 and 1007; every pointer borrowed for the call.
// Event 1 carries a non-null data for begin and null for end; events 2004,
// 2005 and 2007 carry the project index itself as their data.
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
