/*
 * Holds one project's categories and their contents, answers lookups on them and applies changes.
 * Every change runs through edit(), which lets a callback alter a copy of the data and collect
 * events, swaps the copy in if the callback succeeds, and only then sends the events through the
 * project list. A content is identified by its id and name together within a category, and the
 * keys handed to listeners carry those three values. A project marked as holding everything
 * refuses edits, leaves selection tables alone and answers contains() from the library index
 * instead of its own data.
 */
#include "cls/ClientProject.h"

#include <algorithm>
#include <new>
#include <utility>

#include "cls/ContentLibrary.h"
#include "cls/ContentSelection.h"
#include "cls/ProjectList.h"
#include "cls/RowKey.h"

namespace {

// A null reference and a reference with null text give the same label, so callers need only test
// the length.
TLabel textOf(const QELapi::TextRef* text) { return TLabel(text && text->text ? *text : QELapi::TextRef("")); }

QELbase::Owned<QELbase::IdString> newId(const ProjectFile::IdBytes& bytes) {
  QELbase::Owned<QELbase::IdString> id(QEL_NEW QELbase::IdString(bytes.data(), int32_t(bytes.size())));
  // A length that differs from the input is treated as a failed allocation, so an edit is
  // abandoned before a shortened id can reach a listener.
  if (id->length() != int32_t(bytes.size())) throw std::bad_alloc();
  return id;
}

}  // namespace

ClientProject::ClientProject(ProjectList& table, int32_t index, ProjectFile::Project data, bool holdsAll)
    : m_table(table), m_index(index), m_data(std::move(data)), m_holdsAll(holdsAll) {}

void ClientProject::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

// Tables come only from this library's root, as a client of this library
// exists only with it.
void ClientProject::filter(QELcls::SelectionTable* table) {
  // A project that holds everything needs no narrowing, so the table keeps the rows it has.
  if (!table || m_holdsAll) return;
  QELbase::noThrow([&] {
    QELbase::Vector<ContentSelection::Placed> rows;
    for (const Category& category : m_data.categories) {
      // An empty category still gets one row, with no id and no name, so that it stays in the
      // table. A category with two contents gives two rows.
      if (category.contents.empty()) rows.push_back({ProjectFile::IdBytes(), category.name, TLabel(u"")});
      for (const ProjectFile::Content& content : category.contents)
        rows.push_back({content.id, category.name, content.name});
    }
    static_cast<ContentSelection*>(table)->place(std::move(rows));
  });
}

// All or nothing: if the callback returns false or throws before the swap, the copy and its events
// are dropped and m_data is unchanged. Callbacks must therefore alter only the data passed to
// them, not m_data.
template <class Change>
bool ClientProject::edit(Change&& change) {
  if (m_holdsAll) return false;
  return QELbase::noThrow(false, [&] {
    Data next = m_data;
    Events events;
    events.reserve(8);
    if (!change(next, events)) return false;
    // Swapped before telling, so a listener that queries the project already sees the new state.
    std::swap(m_data, next);
    tell(events);
    return true;
  });
}

// The result points into data.categories and is valid only until a category is added or erased.
ClientProject::Category* ClientProject::find(Data& data, TLabelArg category) {
  for (Category& held : data.categories) {
    if (held.name == category) return &held;
  }
  return nullptr;
}

// Both id and name must match, so one id can appear in a category under several names. Returns -1
// if there is no match.
int32_t ClientProject::findContent(const Category& category, const ProjectFile::IdBytes& id, TLabelArg name) {
  for (size_t i = 0; i < category.contents.size(); ++i) {
    const ProjectFile::Content& content = category.contents[i];
    if (content.id == id && content.name == name) return int32_t(i);
  }
  return -1;
}

// The category must be an element of this data's own vector, since its index comes from pointer
// subtraction: the third element gives 2.
void ClientProject::eraseCategory(Data& data, const Category* category) {
  data.categories.erase(data.categories.begin() + (category - data.categories.data()));
}

void ClientProject::categoryEvent(Events& events, int32_t code, TLabelArg category) {
  events.push_back(Event{code, TLabel(category), TLabel(), nullptr, nullptr, nullptr});
}

// The key belongs to the caller and is only passed along, while the name and id are copied, so the
// content may be erased right after this call.
void ClientProject::removedEvent(Events& events, TLabelArg category, const QELcls::ContentKey* key,
                                 const ProjectFile::Content& content) {
  events.push_back(
      Event{QELcls::kEventContentRemoved, TLabel(category), content.name, newId(content.id), key, nullptr});
}

void ClientProject::addedEvent(Events& events, TLabelArg category, const ProjectFile::Content& content) {
  const QELbase::Owned<QELbase::IdString> id = newId(content.id);
  // The event owns the new key, which keeps the plain pointer shown to listeners valid while
  // tell() runs. The serial advances even if the edit is later abandoned, so serials can have
  // gaps.
  QELbase::Owned<RowKey> key(QEL_NEW RowKey(this, m_nextSerial++, true, *id, category, content.name));
  const RowKey* shown = key.get();
  events.push_back(
      Event{QELcls::kEventContentAdded, TLabel(category), content.name, newId(content.id), shown, std::move(key)});
}

// Category events pass the address of a text pointer, the others a ContentEvent. Both point into
// the event list, which lives only until edit() returns.
void ClientProject::tell(const Events& events) noexcept {
  for (const Event& event : events) {
    if (event.code == QELcls::kEventCategoryAdded || event.code == QELcls::kEventCategoryRemoved) {
      const QELapi::TString* text = &event.category;
      m_table.notify(event.code, &text);
      continue;
    }
    QELcls::ContentEvent data{&event.category, const_cast<QELcls::ContentKey*>(event.key), &event.name,
                              event.id.get()};
    m_table.notify(event.code, &data);
  }
}

// Without an id this creates an empty category and fails if it already exists. With an id it adds
// a content, creating the category first when needed, so listeners hear of the category before its
// content.
bool ClientProject::add(const QELapi::ID* id, const QELapi::TextRef* category, const QELapi::TextRef* name) {
  return edit([&](Data& next, Events& events) {
    const TLabel categoryText = textOf(category);
    if (categoryText.length() == 0) return false;
    Category* held = find(next, categoryText);
    if (!id && held) return false;
    const TLabel nameText = textOf(name);
    if (id && held && findContent(*held, ProjectFile::bytesOf(*id), nameText) >= 0) return false;
    if (!held) {
      next.categories.push_back(Category{categoryText, {}});
      held = &next.categories.back();
      categoryEvent(events, QELcls::kEventCategoryAdded, categoryText);
    }
    if (id) {
      held->contents.push_back(ProjectFile::Content{ProjectFile::bytesOf(*id), nameText});
      addedEvent(events, categoryText, held->contents.back());
    }
    return true;
  });
}

// A null id or name matches anything, whereas a name that is present but empty matches only an
// empty name.
bool ClientProject::contains(const QELapi::TextRef* category, const QELapi::TextRef* name, const QELapi::ID* id) {
  return QELbase::noThrow(false, [&] {
    const TLabel categoryText = textOf(category);
    const bool anyName = !name || !name->text;
    const TLabel nameText = textOf(name);
    auto named = [&](const TLabel& heldName) { return anyName || heldName == TLabelArg(nameText); };
    if (m_holdsAll) {
      for (const ContentIndex::Entry& entry : m_table.library().index().snapshot()) {
        if (entry.category == TLabelArg(categoryText) && named(entry.name) && (!id || entry.id.compare(*id) == 0))
          return true;
      }
      return false;
    }
    const Category* held = find(m_data, categoryText);
    if (!held) return false;
    // With neither id nor name given, the question is just whether the category exists, so an
    // empty one counts. In the index branch above, a category is found only through an entry in
    // it.
    if (!id && anyName) return true;
    const ProjectFile::IdBytes wanted = id ? ProjectFile::bytesOf(*id) : ProjectFile::IdBytes();
    return std::any_of(held->contents.begin(), held->contents.end(),
                       [&](const ProjectFile::Content& c) { return named(c.name) && (!id || c.id == wanted); });
  });
}

bool ClientProject::removeContent(const QELcls::ContentKey* key, int32_t flag) {
  if (!key) return false;
  return edit([&](Data& next, Events& events) {
    // The row is looked up by category, id and name rather than by position, so the key still
    // finds its content after neighbours were removed.
    const RowKey::Row& row = RowKey::of(key)->row();
    Category* held = find(next, row.category);
    const int32_t at = held ? findContent(*held, ProjectFile::bytesOf(row.id), row.name) : -1;
    if (at < 0) return false;
    removedEvent(events, held->name, key, held->contents[size_t(at)]);
    held->contents.erase(held->contents.begin() + at);
    // With flag 1, removing the last content also removes its category, and listeners get the
    // content event first.
    if (flag == 1 && held->contents.empty()) {
      categoryEvent(events, QELcls::kEventCategoryRemoved, held->name);
      eraseCategory(next, held);
    }
    return true;
  });
}

bool ClientProject::removeCategory(const QELapi::TextRef* category) {
  return edit([&](Data& next, Events& events) {
    const Category* held = find(next, textOf(category));
    if (!held) return false;
    categoryEvent(events, QELcls::kEventCategoryRemoved, held->name);
    eraseCategory(next, held);
    return true;
  });
}

bool ClientProject::renameContent(const QELcls::ContentKey* key, const QELapi::TextRef* name) {
  if (!key) return false;
  return edit([&](Data& next, Events& events) {
    const TLabel nameText = textOf(name);
    const RowKey::Row& row = RowKey::of(key)->row();
    Category* held = find(next, row.category);
    const int32_t at = held ? findContent(*held, ProjectFile::bytesOf(row.id), row.name) : -1;
    // Keeping the current name is refused too, because the search for the new name then finds the
    // content itself.
    if (at < 0 || nameText.length() == 0 || findContent(*held, ProjectFile::bytesOf(row.id), nameText) >= 0)
      return false;
    ProjectFile::Content& content = held->contents[size_t(at)];
    // A rename is reported as a removal under the old key and an addition under a new one, though
    // the content keeps its place in the vector. The removal must be recorded before the name
    // changes.
    removedEvent(events, held->name, key, content);
    content.name = nameText;
    addedEvent(events, held->name, content);
    return true;
  });
}

// Renaming to an existing category merges the two. Equal names are refused, which also guarantees
// that target and old are different elements, so appending to one does not disturb the loop over
// the other.
bool ClientProject::renameCategory(const QELapi::TextRef* oldName, const QELapi::TextRef* newName) {
  return edit([&](Data& next, Events& events) {
    const TLabel from = textOf(oldName);
    const TLabel to = textOf(newName);
    if (to.length() == 0 || from == TLabelArg(to) || !find(next, from)) return false;
    if (!find(next, to)) {
      next.categories.push_back(Category{to, {}});
      categoryEvent(events, QELcls::kEventCategoryAdded, to);
    }
    // Both found again: the push may have moved them.
    Category* target = find(next, to);
    const Category* old = find(next, from);
    for (const ProjectFile::Content& content : old->contents) {
      // Contents the target already has are skipped: merging A and B into a category holding B
      // adds and reports only A.
      if (findContent(*target, content.id, content.name) >= 0) continue;
      target->contents.push_back(content);
      addedEvent(events, to, content);
    }
    // Contents of the old category get no removal events of their own; this one event stands for
    // them all. The erase comes last because it invalidates both category pointers.
    categoryEvent(events, QELcls::kEventCategoryRemoved, from);
    eraseCategory(next, old);
    return true;
  });
}
