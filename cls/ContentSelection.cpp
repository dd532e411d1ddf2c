#include "cls/ContentSelection.h"

#include <algorithm>
#include <utility>

#include "cls/ContentLibrary.h"

namespace {

// An array of count pointers from the allocation hook; null for none.
template <class T>
T** newArray(size_t count) {
  return count ? static_cast<T**>(QELbase::allocate(count * sizeof(T*))) : nullptr;
}

// Texts handed out as one array; on a failed allocation nothing is left behind.
QELapi::TString** copiesOf(const QELbase::Vector<const TLabel*>& texts) {
  QELapi::TString** out = newArray<QELapi::TString>(texts.size());
  size_t made = 0;
  try {
    for (; made < texts.size(); ++made) out[made] = QEL_NEW TLabel(*texts[made]);
  } catch (...) {
    for (size_t i = 0; i < made; ++i) QELbase::destroy(out[i]);
    QELbase::release(out);
    throw;
  }
  return out;
}

void clearOut(QELapi::TString*** a, QELapi::TString*** b) {
  if (a) *a = nullptr;
  if (b) *b = nullptr;
}

}  // namespace

void ContentSelection::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

void ContentSelection::Key::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

// Keys come only from tables of this class, so the other is one of ours.
int32_t ContentSelection::Key::compare(const QELcls::ContentKey* other) const {
  if (!other) return 1;
  const auto* key = static_cast<const Key*>(other);
  if (m_table != key->m_table) return m_table < key->m_table ? -1 : 1;
  if (m_serial != key->m_serial) return m_serial < key->m_serial ? -1 : 1;
  return 0;
}

QELcls::ContentKey* ContentSelection::Key::clone() const {
  return QELbase::noThrow<QELcls::ContentKey*>(nullptr, [&] { return QEL_NEW Key(m_table, m_serial); });
}

const ContentSelection::Row* ContentSelection::find(const QELapi::ID* id) const {
  if (!id) return nullptr;
  for (const Row& row : m_rows) {
    if (row.id.compare(*id) == 0) return &row;
  }
  return nullptr;
}

const ContentSelection::Row* ContentSelection::rowOf(const QELcls::ContentKey* key) const {
  if (!key) return nullptr;
  const auto* own = static_cast<const Key*>(key);
  if (own->table() != this) return nullptr;
  for (const Row& row : m_rows) {
    if (row.serial == own->serial()) return &row;
  }
  return nullptr;
}

bool ContentSelection::fill(ContentTable* table) {
  if (table != &m_library.index()) return false;
  return QELbase::noThrow(false, [&] {
    QELbase::Vector<Row> rows;
    uint64_t serial = m_nextSerial;
    for (ContentIndex::Entry& entry : m_library.index().snapshot()) {
      rows.push_back(Row{serial++, std::move(entry.id), std::move(entry.category), std::move(entry.name),
                         std::move(entry.path)});
    }
    for (Row& row : rows) m_rows.push_back(std::move(row));
    m_nextSerial = serial;
    return true;
  });
}

int32_t ContentSelection::getCategories(QELapi::TString*** categories) {
  clearOut(categories, nullptr);
  return QELbase::noThrow(0, [&] {
    QELbase::Vector<const TLabel*> found;
    for (const Row& row : m_rows) {
      const bool listed = std::any_of(found.begin(), found.end(),
                                      [&](const TLabel* text) { return *text == TLabelArg(row.category); });
      if (!listed && row.category.length() > 0) found.push_back(&row.category);
    }
    std::sort(found.begin(), found.end(),
              [](const TLabel* a, const TLabel* b) { return TLabel::compareText(*a, *b, true) < 0; });
    if (categories) *categories = copiesOf(found);
    return int32_t(found.size());
  });
}

int32_t ContentSelection::findPlaces(const QELapi::ID* id, bool all, QELapi::TString*** categories,
                                     QELapi::TString*** names) {
  clearOut(categories, names);
  if (!id || !categories || !names) return 0;
  return QELbase::noThrow(0, [&] {
    QELbase::Vector<const TLabel*> inCategories;
    QELbase::Vector<const TLabel*> withNames;
    for (const Row& row : m_rows) {
      if (row.id.compare(*id) != 0) continue;
      inCategories.push_back(&row.category);
      withNames.push_back(&row.name);
      if (!all) break;
    }
    QELapi::TString** first = copiesOf(inCategories);
    try {
      *names = copiesOf(withNames);
    } catch (...) {
      for (size_t i = 0; i < inCategories.size(); ++i) QELbase::destroy(first[i]);
      QELbase::release(first);
      throw;
    }
    *categories = first;
    return int32_t(withNames.size());
  });
}

int32_t ContentSelection::getContents(const QELapi::TextRef* category, bool ignoreCase, QELcls::ContentKey*** keys,
                                      QELapi::TString*** names) {
  if (keys) *keys = nullptr;
  clearOut(names, nullptr);
  if (!category || !category->text || !keys || !names) return 0;
  return QELbase::noThrow(0, [&] {
    const TLabel wanted(*category);
    QELbase::Vector<const Row*> rows;
    for (const Row& row : m_rows) {
      if (TLabel::compareText(row.category, wanted, ignoreCase) == 0) rows.push_back(&row);
    }
    QELbase::Vector<const TLabel*> texts;
    for (const Row* row : rows) texts.push_back(&row->name);
    QELcls::ContentKey** made = newArray<QELcls::ContentKey>(rows.size());
    size_t count = 0;
    try {
      for (; count < rows.size(); ++count) made[count] = QEL_NEW Key(this, rows[count]->serial);
      *names = copiesOf(texts);
    } catch (...) {
      for (size_t i = 0; i < count; ++i) QELbase::destroy(made[i]);
      QELbase::release(made);
      throw;
    }
    *keys = made;
    return int32_t(rows.size());
  });
}

const QELapi::TString* ContentSelection::getContentPath(const QELcls::ContentKey* key) {
  const Row* row = rowOf(key);
  return row ? &row->path : nullptr;
}

bool ContentSelection::getPreview(const QELapi::ID*, void** preview, void** side, uint32_t* colour) {
  if (preview) *preview = nullptr;
  if (side) *side = nullptr;
  if (colour) *colour = 0;
  return false;
}

const QELapi::ID* ContentSelection::getContentId(const QELcls::ContentKey* key) {
  const Row* row = rowOf(key);
  return row ? &row->id : nullptr;
}

bool ContentSelection::isAvailable(const QELapi::ID* id) {
  const Row* row = find(id);
  return row && row->path.length() > 0;
}
