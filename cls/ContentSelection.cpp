/*
 * Keeps a list of content rows, filled from the library's index or placed by a caller, and answers
 * queries about them. Each row gets a serial number, and getContents hands out keys that carry
 * this object and the serial; rowOf later searches for the row again, so a key does not depend on
 * where the row lies in memory. Keys that come from a project are resolved by identifier instead.
 * Methods that return two arrays build both before setting either result.
 */
#include "cls/ContentSelection.h"

#include <algorithm>
#include <new>
#include <utility>

#include "cls/ContentLibrary.h"
#include "cls/HandedArray.h"
#include "cls/RowKey.h"

namespace {

// Texts handed out as one array; on a failed allocation nothing is left behind.
QELapi::TString** copiesOf(const QELbase::Vector<const TLabel*>& texts) {
  return handed::array<QELapi::TString>(texts.size(), [&](size_t i) { return QEL_NEW TLabel(*texts[i]); });
}

void clearOut(QELapi::TString*** a, QELapi::TString*** b) {
  if (a) *a = nullptr;
  if (b) *b = nullptr;
}

}  // namespace

void ContentSelection::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const ContentSelection::Row* ContentSelection::find(const QELapi::ID* id) const {
  if (!id) return nullptr;
  for (const Row& row : m_rows) {
    // Rows without an identifier are passed over, so looking up an empty identifier finds nothing
    // instead of the first such row.
    if (row.id.length() > 0 && row.id.compare(*id) == 0) return &row;
  }
  return nullptr;
}

const ContentSelection::Row* ContentSelection::rowOf(const QELcls::ContentKey* key) const {
  if (!key) return nullptr;
  const RowKey* own = RowKey::of(key);
  // The owner is compared before the serial, because each selection counts its own serials and the
  // same number can occur in another one.
  if (own->owner() != this) return nullptr;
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
    // The loop runs over a copy of the index, so moving the fields out leaves the index intact.
    // Rows are appended, not replaced: with m_nextSerial at 5, three entries get 5, 6 and 7 and
    // the next serial is 8.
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
    // The count is returned even when categories is null, so a caller can ask for the number
    // alone.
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
    // Until both arrays exist the first has no owner, so it is dropped by hand if the second
    // fails. Entry i of one array belongs to entry i of the other.
    try {
      *names = copiesOf(withNames);
    } catch (...) {
      handed::drop(first, inCategories.size());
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
      // A row with neither identifier nor name only keeps its category in being: getCategories
      // lists the category, while getContents returns no entry for that row.
      const bool placeholder = row.id.length() == 0 && row.name.length() == 0;
      if (!placeholder && TLabel::compareText(row.category, wanted, ignoreCase) == 0) rows.push_back(&row);
    }
    QELbase::Vector<const TLabel*> texts;
    for (const Row* row : rows) texts.push_back(&row->name);
    QELcls::ContentKey** made = handed::array<QELcls::ContentKey>(rows.size(), [&](size_t i) {
      const Row& row = *rows[i];
      return QEL_NEW RowKey(this, row.serial, false, row.id, row.category, row.name);
    });
    try {
      *names = copiesOf(texts);
    } catch (...) {
      handed::drop(made, rows.size());
      throw;
    }
    *keys = made;
    return int32_t(rows.size());
  });
}

const QELapi::TString* ContentSelection::getContentPath(const QELcls::ContentKey* key) {
  // A project's key has no serial of this selection, so its identifier leads to the row. A row
  // without a file gives an empty path, not null.
  const Row* row = key && RowKey::of(key)->fromProject() ? find(&RowKey::of(key)->row().id) : rowOf(key);
  return row ? &row->path : nullptr;
}

bool ContentSelection::getPreview(const QELapi::ID*, void** preview, void** side, uint32_t* colour) {
  if (preview) *preview = nullptr;
  if (side) *side = nullptr;
  if (colour) *colour = 0;
  return false;
}

const QELapi::ID* ContentSelection::getContentId(const QELcls::ContentKey* key) {
  if (key && RowKey::of(key)->fromProject()) {
    const QELbase::IdString& carried = RowKey::of(key)->row().id;
    // The identifier comes from the key itself, so it is returned even when this selection holds
    // no row for it.
    return carried.length() > 0 ? &carried : nullptr;
  }
  const Row* row = rowOf(key);
  return row ? &row->id : nullptr;
}

bool ContentSelection::isAvailable(const QELapi::ID* id) {
  const Row* row = find(id);
  // Tells only whether a path is known; the disk is not looked at.
  return row && row->path.length() > 0;
}

bool ContentSelection::getContentInfo(const QELapi::ID* id, uint32_t* source, QELapi::TString** path, uint32_t* picture,
                                      uint8_t* available) {
  if (source) *source = 0;
  if (path) *path = nullptr;
  if (picture) *picture = 0;
  if (available) *available = 0;
  const Row* row = find(id);
  if (!row) return false;
  return QELbase::noThrow(false, [&] {
    // The caller gets a new label here, whereas getContentPath points into the row. source and
    // picture stay 0 on success too.
    if (path) *path = QEL_NEW TLabel(row->path);
    if (available) *available = row->path.length() > 0 ? 1 : 0;
    return true;
  });
}

void ContentSelection::place(QELbase::Vector<Placed> rows) {
  QELbase::Vector<Row> placed;
  placed.reserve(rows.size());
  uint64_t serial = m_nextSerial;
  for (Placed& row : rows) {
    const QELbase::IdString id(row.id.data(), int32_t(row.id.size()));
    // A length shorter than the one asked for means the copy failed without throwing; it is turned
    // into an exception here, so callers must be ready for one. The copy inside the new row is
    // checked the same way below.
    if (id.length() != int32_t(row.id.size())) throw std::bad_alloc();
    TLabel path;
    if (id.length() > 0) {
      // The old rows are searched before the index, so a content keeps the path it had. This is
      // why m_rows must stay untouched until the loop ends.
      if (const Row* held = find(&id)) {
        path = held->path;
      } else if (const QELapi::TString* indexed = m_library.index().path(&id)) {
        path = TLabel(*indexed);
      }
    }
    placed.push_back(Row{serial++, id, std::move(row.category), std::move(row.name), std::move(path)});
    if (placed.back().id.length() != id.length()) throw std::bad_alloc();
  }
  // Nothing has changed if an exception came earlier. Serials go on counting: if rows 1 to 3 are
  // replaced by two new ones, these get 4 and 5, and an old key with serial 2 finds no row instead
  // of a wrong one.
  m_rows.swap(placed);
  m_nextSerial = serial;
}
