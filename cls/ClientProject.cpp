#include "cls/ClientProject.h"

#include <algorithm>
#include <utility>

#include "cls/ContentLibrary.h"
#include "cls/ContentSelection.h"
#include "cls/ProjectList.h"
#include "cls/RowKey.h"

namespace {

TLabel textOf(const QELapi::TextRef* text) { return TLabel(text && text->text ? *text : QELapi::TextRef("")); }

}  // namespace

ClientProject::ClientProject(ProjectList& table, int32_t index, ProjectFile::Project data, bool holdsAll)
    : m_table(table), m_index(index), m_data(std::move(data)), m_holdsAll(holdsAll) {}

void ClientProject::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

// Tables come only from this library's root, as a client of this library
// exists only with it.
void ClientProject::filter(QELcls::SelectionTable* table) {
  if (!table || m_holdsAll) return;
  QELbase::noThrow([&] {
    QELbase::Vector<ContentSelection::Placed> rows;
    for (const Category& category : m_data.categories) {
      if (category.contents.empty()) rows.push_back({QELbase::IdString(), category.name, TLabel(u"")});
      for (const ProjectFile::Content& content : category.contents)
        rows.push_back({content.id, category.name, content.name});
    }
    static_cast<ContentSelection*>(table)->place(std::move(rows));
  });
}

ClientProject::Category* ClientProject::find(TLabelArg category) {
  for (Category& held : m_data.categories) {
    if (held.name == category) return &held;
  }
  return nullptr;
}

int32_t ClientProject::findContent(const Category& category, const QELapi::ID& id, TLabelArg name) {
  for (size_t i = 0; i < category.contents.size(); ++i) {
    const ProjectFile::Content& content = category.contents[i];
    if (content.id.compare(id) == 0 && content.name == name) return int32_t(i);
  }
  return -1;
}

ClientProject::Category& ClientProject::addCategory(TLabelArg name) {
  m_data.categories.push_back(Category{TLabel(name), {}});
  Category& added = m_data.categories.back();
  sendCategory(QELcls::kEventCategoryAdded, added.name);
  return added;
}

void ClientProject::sendCategory(int32_t code, const TLabel& category) {
  const QELapi::TString* text = &category;
  m_table.notify(code, &text);
}

void ClientProject::sendContent(int32_t code, const TLabel& category, const QELcls::ContentKey* key,
                                const ProjectFile::Content& content) {
  QELcls::ContentEvent event{&category, const_cast<QELcls::ContentKey*>(key), &content.name,
                             const_cast<QELbase::IdString*>(&content.id)};
  m_table.notify(code, &event);
}

void ClientProject::sendAdded(const TLabel& category, const ProjectFile::Content& content) {
  const RowKey key(this, m_nextSerial++, true, RowKey::Row{content.id, category, content.name});
  sendContent(QELcls::kEventContentAdded, category, &key, content);
}

bool ClientProject::add(const QELapi::ID* id, const QELapi::TextRef* category, const QELapi::TextRef* name) {
  if (m_holdsAll) return false;
  return QELbase::noThrow(false, [&] {
    const TLabel categoryText = textOf(category);
    if (categoryText.length() == 0) return false;
    Category* held = find(categoryText);
    if (!id) {
      if (held) return false;
      addCategory(categoryText);
      return true;
    }
    const TLabel nameText = textOf(name);
    if (held && findContent(*held, *id, nameText) >= 0) return false;
    ProjectFile::Content content{QELbase::IdString(*id), nameText};
    if (!held) held = &addCategory(categoryText);
    held->contents.push_back(std::move(content));
    sendAdded(held->name, held->contents.back());
    return true;
  });
}

bool ClientProject::contains(const QELapi::TextRef* category, const QELapi::TextRef* name, const QELapi::ID* id) {
  return QELbase::noThrow(false, [&] {
    const TLabel categoryText = textOf(category);
    const bool anyName = !name || !name->text;
    const TLabel nameText = textOf(name);
    if (m_holdsAll) {
      for (const ContentIndex::Entry& entry : m_table.library().index().snapshot()) {
        if (entry.category == TLabelArg(categoryText) && (anyName || entry.name == TLabelArg(nameText)) &&
            (!id || entry.id.compare(*id) == 0))
          return true;
      }
      return false;
    }
    const Category* held = find(categoryText);
    if (!held) return false;
    if (!id) return anyName || std::any_of(held->contents.begin(), held->contents.end(),
                                           [&](const ProjectFile::Content& c) { return c.name == TLabelArg(nameText); });
    return std::any_of(held->contents.begin(), held->contents.end(), [&](const ProjectFile::Content& c) {
      return c.id.compare(*id) == 0 && (anyName || c.name == TLabelArg(nameText));
    });
  });
}

bool ClientProject::removeContent(const QELcls::ContentKey* key, int32_t flag) {
  if (m_holdsAll || !key) return false;
  return QELbase::noThrow(false, [&] {
    const RowKey::Row& row = RowKey::of(key)->row();
    Category* held = find(row.category);
    const int32_t at = held ? findContent(*held, row.id, row.name) : -1;
    if (at < 0) return false;
    const ProjectFile::Content removed = std::move(held->contents[size_t(at)]);
    held->contents.erase(held->contents.begin() + at);
    sendContent(QELcls::kEventContentRemoved, held->name, key, removed);
    if (flag == 1 && held->contents.empty()) {
      const TLabel name = held->name;
      m_data.categories.erase(m_data.categories.begin() + (held - m_data.categories.data()));
      sendCategory(QELcls::kEventCategoryRemoved, name);
    }
    return true;
  });
}

bool ClientProject::removeCategory(const QELapi::TextRef* category) {
  if (m_holdsAll) return false;
  return QELbase::noThrow(false, [&] {
    Category* held = find(textOf(category));
    if (!held) return false;
    const TLabel name = held->name;
    m_data.categories.erase(m_data.categories.begin() + (held - m_data.categories.data()));
    sendCategory(QELcls::kEventCategoryRemoved, name);
    return true;
  });
}

bool ClientProject::renameContent(const QELcls::ContentKey* key, const QELapi::TextRef* name) {
  if (m_holdsAll || !key) return false;
  return QELbase::noThrow(false, [&] {
    const TLabel nameText = textOf(name);
    const RowKey::Row& row = RowKey::of(key)->row();
    Category* held = find(row.category);
    const int32_t at = held ? findContent(*held, row.id, row.name) : -1;
    if (at < 0 || nameText.length() == 0 || findContent(*held, row.id, nameText) >= 0) return false;
    ProjectFile::Content& content = held->contents[size_t(at)];
    const ProjectFile::Content old = content;
    content.name = nameText;
    sendContent(QELcls::kEventContentRemoved, held->name, key, old);
    sendAdded(held->name, content);
    return true;
  });
}

bool ClientProject::renameCategory(const QELapi::TextRef* oldName, const QELapi::TextRef* newName) {
  if (m_holdsAll) return false;
  return QELbase::noThrow(false, [&] {
    const TLabel from = textOf(oldName);
    const TLabel to = textOf(newName);
    if (to.length() == 0 || from == TLabelArg(to) || !find(from)) return false;
    // Everything that can fail happens before the project changes.
    const QELbase::Vector<ProjectFile::Content> moving = find(from)->contents;
    m_data.categories.reserve(m_data.categories.size() + 1);
    Category* target = find(to);
    if (!target) target = &addCategory(to);
    for (const ProjectFile::Content& content : moving) {
      if (findContent(*target, content.id, content.name) >= 0) continue;
      target->contents.push_back(content);
      sendAdded(target->name, target->contents.back());
    }
    Category* old = find(from);
    const TLabel name = old->name;
    m_data.categories.erase(m_data.categories.begin() + (old - m_data.categories.data()));
    sendCategory(QELcls::kEventCategoryRemoved, name);
    return true;
  });
}
