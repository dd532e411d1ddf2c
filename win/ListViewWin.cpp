/*
 * Reads and changes a native list view through window messages, with the window as the lasting
 * store of texts, item data and selection. Most calls fill an LVITEMW whose mask names the fields
 * that count, so the other fields of the row stay as they are. Searches, selection and deletion
 * are built from the same small calls: find a row number, then act on it. Row numbers hold only
 * until rows are inserted, deleted or sorted, so they should not be kept across such calls.
 * Sorting borrows each row's item data for a while and puts it back afterwards.
 */
#include "win/ListView.h"

#include <algorithm>
#include <type_traits>

#include "base/Allocation.h"

namespace QELwin::ListView {

namespace {

// Room for 255 characters and the closing NUL; longer cells are cut when read, which also bounds
// what searches and sorting compare.
constexpr int kCellBuffer = 256;

LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(window, message, wParam, lParam);
}

// The pointer belongs to the argument object, so callers keep that object in a named variable
// until the message has been sent.
wchar_t* wideOf(TLabelArg& text) { return reinterpret_cast<wchar_t*>(text.tcharText(true)); }

// Negative counts become 0 and a count of 10 becomes 8.
int clampedCount(int count) { return std::clamp(count, 0, kMaxTexts); }

// One cell read into its own buffer, with the row's lParam.
struct CellRecord {
  LVITEMW item{};
  wchar_t text[kCellBuffer]{};

  // Afterwards item points into this object's own text buffer, so a record must stay at its
  // address: a copy would still refer to the old buffer.
  bool read(HWND window, int row, int column) {
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = kCellBuffer;
    return send(window, LVM_GETITEMW, 0, LPARAM(&item)) != 0;
  }
};

class SortRecord : public QELbase::Allocated {
 public:
  CellRecord cell;
};

// Starts at column 1 because the callers send column 0 together with the item data. Returns 0 when
// there is no further column.
LRESULT setTexts(HWND window, int row, int count, const TLabelArg* texts) {
  LRESULT answer = 0;
  for (int c = 1; c < clampedCount(count); ++c) answer = setItemText(window, row, c, texts[c]);
  return answer;
}

// The row values handed in are SortRecord addresses, which holds only while sortByColumn has them
// stored in the rows. The third value is the compare function, passed through the sort message.
int CALLBACK sortAdapter(LPARAM a, LPARAM b, LPARAM compare) {
  return reinterpret_cast<Compare>(compare)(reinterpret_cast<SortRecord*>(a)->cell.item,
                                            reinterpret_cast<SortRecord*>(b)->cell.item);
}

// The element type decides how the array must be freed: trivially copyable elements come as raw
// storage from allocate, while others, such as TLabel, need their constructors and so use new[].
template <class T>
T* newArray(int count) {
  if constexpr (std::is_trivially_copyable_v<T>) {
    return static_cast<T*>(QELbase::allocate(uint64_t(count) * sizeof(T), __FILE_NAME__, __LINE__));
  } else {
    return QEL_NEW T[count];
  }
}

template <class T, class Value>
T* selectedArray(HWND window, int* count, Value value) {
  *count = getSelectedCount(window);
  if (*count == 0) return nullptr;
  T* out = newArray<T>(*count);
  int k = 0;
  // The walk is bounded by k as well as by the end of the selection, so it cannot write past the
  // array if the selection grows after it was counted.
  for (int row = getFirstSelected(window); row >= 0 && k < *count;
       row = int(send(window, LVM_GETNEXTITEM, WPARAM(row), LVNI_SELECTED))) {
    out[k++] = value(row);
  }
  return out;
}

}  // namespace

// The deleter gets the data first; then the row is set to 0, so it no longer carries a value that
// the deleter may have freed. The argument is a row number here, while the deleter receives item
// data.
int32_t EnumDelParam::visit(LPARAM row) {
  m_deleter->visit(getItemData(m_window, int(row)));
  setItemData(m_window, int(row), 0);
  return 0;
}

// A usable default order for insertSorted and sortByColumn, which take it when their compare
// function is null.
int compareText(const LVITEMW& a, const LVITEMW& b) {
  return TLabel::compareWide(reinterpret_cast<const char16_t*>(a.pszText),
                             reinterpret_cast<const char16_t*>(b.pszText), false, -1);
}

namespace {

int columnWidth(HWND window, int width) {
  if (width >= 0) return width;
  RECT client{};
  ::GetClientRect(window, &client);
  return client.right - client.left;
}

}  // namespace

int insertColumn(HWND window, TLabelArg title, int index, int width, int format) {
  LVCOLUMNW column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  column.fmt = format;
  column.cx = columnWidth(window, width);
  column.pszText = wideOf(title);
  return int(send(window, LVM_INSERTCOLUMNW, WPARAM(index), LPARAM(&column)));
}

int insertImageColumn(HWND window, int image, int index, int width, int format) {
  LVCOLUMNW column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_IMAGE;
  column.fmt = format | LVCFMT_COL_HAS_IMAGES;
  column.cx = columnWidth(window, width);
  column.iImage = image;
  return int(send(window, LVM_INSERTCOLUMNW, WPARAM(index), LPARAM(&column)));
}

int getItemCount(HWND window) { return int(send(window, LVM_GETITEMCOUNT, 0, 0)); }

namespace {

// LVM_SETITEMSTATE takes the row from wParam and changes only the bits in stateMask, so focus and
// selection can be set independently. Row -1 applies the change to all rows.
LRESULT setState(HWND window, int row, UINT mask, bool on) {
  LVITEMW item{};
  item.stateMask = mask;
  item.state = on ? mask : 0;
  return send(window, LVM_SETITEMSTATE, WPARAM(row), LPARAM(&item));
}

}  // namespace

LRESULT setFocused(HWND window, bool focus, int row) { return setState(window, row, LVIS_FOCUSED, focus); }

// The count is taken once and the visitor's answer is ignored, so a visit cannot stop the walk. A
// visitor must not insert or delete rows, or later numbers would skip rows or run past the end.
void forEachItem(HWND window, Enum& visitor) {
  const int count = getItemCount(window);
  for (int row = 0; row < count; ++row) visitor.visit(row);
}

// A result of 0 can also mean that the row exists and holds 0.
LPARAM getItemData(HWND window, int row) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  return send(window, LVM_GETITEMW, 0, LPARAM(&item)) ? item.lParam : 0;
}

// The point in info is an output: it is overwritten with the current cursor position in client
// coordinates. Passing null is fine when only the row is wanted.
int hitTest(HWND window, LVHITTESTINFO* info) {
  LVHITTESTINFO local{};
  LVHITTESTINFO* record = info ? info : &local;
  ::GetCursorPos(&record->pt);
  ::ScreenToClient(window, &record->pt);
  return int(send(window, LVM_HITTEST, 0, LPARAM(record)));
}

int insertItem(HWND window, int index, LPARAM data, int count, const TLabelArg* texts) {
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  // The row count is the index just past the last row, so with 5 rows -1 becomes 5.
  item.iItem = index < 0 ? getItemCount(window) : index;
  TLabelArg first(count > 0 ? TLabelArg(texts[0]) : TLabelArg(u""));
  item.pszText = wideOf(first);
  item.lParam = data;
  const int row = int(send(window, LVM_INSERTITEMW, 0, LPARAM(&item)));
  // LVM_INSERTITEMW cannot set subitems, so the other columns follow separately. They use the
  // returned row, which may differ from the requested index when the list sorts itself.
  if (row >= 0) setTexts(window, row, count, texts);
  return row;
}

int insertItem(HWND window, int index, LPARAM data, std::initializer_list<TLabelArg> texts) {
  return insertItem(window, index, data, int(texts.size()), texts.begin());
}

LRESULT setRowTexts(HWND window, int row, LPARAM data, int count, const TLabelArg* texts) {
  if (count < 1) return 0;
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = row;
  TLabelArg first(texts[0]);
  item.pszText = wideOf(first);
  item.lParam = data;
  LRESULT answer = send(window, LVM_SETITEMW, 0, LPARAM(&item));
  // With one text the answer is that of the message above; with more, it is that of the last
  // column set.
  if (count > 1) answer = setTexts(window, row, count, texts);
  return answer;
}

LRESULT setRowTexts(HWND window, int row, LPARAM data, std::initializer_list<TLabelArg> texts) {
  return setRowTexts(window, row, data, int(texts.size()), texts.begin());
}

LRESULT setItemText(HWND window, int row, int column, TLabelArg text) {
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = wideOf(text);
  return send(window, LVM_SETITEMW, 0, LPARAM(&item));
}

LRESULT setItemData(HWND window, int row, LPARAM data) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  item.lParam = data;
  return send(window, LVM_SETITEMW, 0, LPARAM(&item));
}

TLabelPtrRet getItemText(HWND window, int row, int column) {
  CellRecord cell;
  TLabel text(u"");
  // The cell is copied into the label before its local buffer goes; a failed read leaves the empty
  // text.
  if (cell.read(window, row, column)) text = reinterpret_cast<const char16_t*>(cell.text);
  return TLabelPtrRet(text);
}

bool isSelected(HWND window, int row) {
  LVITEMW item{};
  item.mask = LVIF_STATE;
  item.iItem = row;
  item.stateMask = LVIS_SELECTED;
  return send(window, LVM_GETITEMW, 0, LPARAM(&item)) && (item.state & LVIS_SELECTED);
}

// Returns true whatever the window answers, so in selectByData and selectByText the result tells
// whether a row was found.
bool setSelected(HWND window, bool select, int row) {
  setState(window, row, LVIS_SELECTED, select);
  return true;
}

void clearSelection(HWND window) { setState(window, -1, LVIS_SELECTED, false); }

int getFirstSelected(HWND window) { return int(send(window, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); }

// Counts by walking from one selected row to the next; the row count is an upper bound that ends
// the walk in any case.
int getSelectedCount(HWND window) {
  int count = 0;
  const int rows = getItemCount(window);
  for (int row = getFirstSelected(window); row >= 0 && count < rows;
       row = int(send(window, LVM_GETNEXTITEM, WPARAM(row), LVNI_SELECTED))) {
    ++count;
  }
  return count;
}

LPARAM getFirstSelectedData(HWND window) {
  const int row = getFirstSelected(window);
  return row < 0 ? 0 : getItemData(window, row);
}

int* getSelectedRows(HWND window, int* count) {
  return selectedArray<int>(window, count, [](int row) { return row; });
}

LPARAM* getSelectedData(HWND window, int* count) {
  return selectedArray<LPARAM>(window, count, [window](int row) { return getItemData(window, row); });
}

TLabel* getSelectedTexts(HWND window, int* count, int column) {
  return selectedArray<TLabel>(window, count,
                               [window, column](int row) { return TLabel(getItemText(window, row, column)); });
}

TLabelPtrRet getSelectedText(HWND window, int column) {
  const int row = getFirstSelected(window);
  if (row >= 0) return getItemText(window, row, column);
  TLabel empty(u"");
  return TLabelPtrRet(empty);
}

// Without a matcher the values are compared directly. The first match from the top wins, so later
// duplicates are not reached.
int findData(HWND window, LPARAM data, Matcher* matcher) {
  const int count = getItemCount(window);
  for (int row = 0; row < count; ++row) {
    const LPARAM rowData = getItemData(window, row);
    if (matcher ? matcher->matches(rowData, data) : rowData == data) return row;
  }
  return -1;
}

int findText(HWND window, TLabelArg text, int column) {
  const int count = getItemCount(window);
  for (int row = 0; row < count; ++row) {
    // The cell is read through getItemText, so a searched text of more than 255 characters finds
    // nothing.
    if (TLabel::compareText(TLabel(getItemText(window, row, column)), text, true) == 0) return row;
  }
  return -1;
}

void deleteItem(HWND window, int row, Enum* visitor) {
  // The visitor runs while the row still exists, because its data can no longer be read once the
  // row is deleted.
  if (row >= 0 && visitor) visitor->visit(getItemData(window, row));
  send(window, LVM_DELETEITEM, WPARAM(row), 0);
}

void deleteByData(HWND window, LPARAM data, Enum* visitor) {
  const int row = findData(window, data, nullptr);
  if (row >= 0) deleteItem(window, row, visitor);
}

void deleteByText(HWND window, TLabelArg text, Enum* visitor) {
  const int row = findText(window, std::move(text), 0);
  if (row >= 0) deleteItem(window, row, visitor);
}

void deleteAllItems(HWND window, Enum* deleter) {
  if (deleter) {
    // Each row's data is handed over and cleared before any row goes, so handlers that run during
    // the deletion find 0 in the rows.
    EnumDelParam clearing(window, deleter);
    forEachItem(window, clearing);
  }
  send(window, LVM_DELETEALLITEMS, 0, 0);
}

bool selectByData(HWND window, bool select, LPARAM data, Matcher* matcher) {
  const int row = findData(window, data, matcher);
  return row >= 0 && setSelected(window, select, row);
}

bool selectByText(HWND window, bool select, TLabelArg text, int column) {
  const int row = findText(window, std::move(text), column);
  return row >= 0 && setSelected(window, select, row);
}

int insertSorted(HWND window, Compare compare, LPARAM data, int count, const TLabelArg* texts) {
  const Compare order = compare ? compare : compareText;
  TLabelArg first(count > 0 ? TLabelArg(texts[0]) : TLabelArg(u""));
  LVITEMW added{};
  added.mask = LVIF_TEXT | LVIF_PARAM;
  added.pszText = wideOf(first);
  added.lParam = data;
  const int rows = getItemCount(window);
  int position = rows;
  for (int row = 0; row < rows; ++row) {
    CellRecord probe;
    // Only column 0 takes part, and a row that cannot be read is passed over. Adding "b" to "a",
    // "b", "b", "c" compares greater, equal, equal, less, so it goes in at 3, after its equals. If
    // no row compares greater, position stays at the row count and the new row is appended.
    if (probe.read(window, row, 0) && order(added, probe.item) < 0) {
      position = row;
      break;
    }
  }
  return insertItem(window, position, data, count, texts);
}

int insertSorted(HWND window, Compare compare, LPARAM data, std::initializer_list<TLabelArg> texts) {
  return insertSorted(window, compare, data, int(texts.size()), texts.begin());
}

// LVM_SORTITEMS gives its callback only the item data of two rows, not their texts. So each row's
// text and data are first read into a SortRecord, the record's address takes the place of the data
// for the sort, and the data is put back at the end. Code that reads item data during the sort
// would see record addresses.
void sortByColumn(HWND window, Compare compare, int column) {
  const int rows = getItemCount(window);
  if (rows <= 0) return;
  QELbase::Vector<SortRecord*> records;
  records.reserve(size_t(rows));
  // Frees the records when the function is left, which is after the last loop has read them. They
  // are held by pointer so that their addresses stay valid even if the vector moves its storage.
  struct Release {
    QELbase::Vector<SortRecord*>& records;
    ~Release() {
      for (SortRecord* record : records) delete record;
    }
  } release{records};
  for (int row = 0; row < rows; ++row) {
    records.push_back(QEL_NEW SortRecord);
    // The read must come before setItemData, as it saves the row's own data in the record.
    records.back()->cell.read(window, row, column);
    setItemData(window, row, LPARAM(records.back()));
  }
  // The compare function travels in wParam and comes back as the third argument of sortAdapter.
  send(window, LVM_SORTITEMS, WPARAM(compare ? compare : compareText), LPARAM(sortAdapter));
  // Rows moved: each finds its record through the address it now carries.
  for (int row = 0; row < rows; ++row) {
    // Going by row number into records would give rows each other's data, since the vector keeps
    // the order from before the sort.
    auto* record = reinterpret_cast<SortRecord*>(getItemData(window, row));
    if (record) setItemData(window, row, record->cell.item.lParam);
  }
}

}  // namespace QELwin::ListView
