// Free functions over a native list view window (report view), for code
// that drives dialog-resource lists directly. No state; each call talks to
// the window with SendMessageW on the window's thread. Rows and columns are
// int, -1 meaning none; a row's item data is its lParam.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <initializer_list>

#include "base/TLabel.h"

namespace QELwin::ListView {

// Visitor of rows (forEachItem) or of item data (the deleting functions).
class Enum {
 public:
  virtual ~Enum() = default;
  virtual int32_t visit(LPARAM value) = 0;
};

// Compares a row's item data with the looked-for data in findData.
class Matcher {
 public:
  virtual ~Matcher() = default;
  virtual bool matches(LPARAM rowData, LPARAM data) = 0;
};

// Hands each row's item data to the deleter, then clears it in the row.
class EnumDelParam final : public Enum {
 public:
  EnumDelParam(HWND window, Enum* deleter) : m_window(window), m_deleter(deleter) {}
  int32_t visit(LPARAM row) override;

 private:
  HWND m_window;
  Enum* m_deleter;
};

// Orders two item records (pszText and lParam set) like strcmp.
using Compare = int (*)(const LVITEMW& a, const LVITEMW& b);
// Whole UTF-16 texts, case-sensitive, by code unit; a null text first.
int compareText(const LVITEMW& a, const LVITEMW& b);

// Rows take at most this many texts; further ones are left out.
inline constexpr int kMaxTexts = 8;

// A negative width takes the width of the window's client area.
int insertColumn(HWND window, TLabelArg title, int index, int width, int format);
int insertImageColumn(HWND window, int image, int index, int width, int format);
int getItemCount(HWND window);
LRESULT setFocused(HWND window, bool focus, int row);
void forEachItem(HWND window, Enum& visitor);
// 0 when the row does not exist.
LPARAM getItemData(HWND window, int row);
// The row under the cursor, or -1; info receives the whole record.
int hitTest(HWND window, LVHITTESTINFO* info);
// Index -1 appends. texts[0] is column 0, texts[c] column c. The new row or -1.
int insertItem(HWND window, int index, LPARAM data, int count, const TLabelArg* texts);
int insertItem(HWND window, int index, LPARAM data, std::initializer_list<TLabelArg> texts);
// The answer of the last set; 0 when count is below 1.
LRESULT setRowTexts(HWND window, int row, LPARAM data, int count, const TLabelArg* texts);
LRESULT setRowTexts(HWND window, int row, LPARAM data, std::initializer_list<TLabelArg> texts);
LRESULT setItemText(HWND window, int row, int column, TLabelArg text);
LRESULT setItemData(HWND window, int row, LPARAM data);
// At most 255 characters of the cell.
TLabelPtrRet getItemText(HWND window, int row, int column);
bool isSelected(HWND window, int row);
bool setSelected(HWND window, bool select, int row);
void clearSelection(HWND window);
int getFirstSelected(HWND window);
int getSelectedCount(HWND window);
LPARAM getFirstSelectedData(HWND window);
// New arrays through the allocation hooks, null when no row is selected:
// rows and data are freed with QELbase::release, texts with delete[].
int* getSelectedRows(HWND window, int* count);
LPARAM* getSelectedData(HWND window, int* count);
TLabel* getSelectedTexts(HWND window, int* count, int column);
TLabelPtrRet getSelectedText(HWND window, int column);
int findData(HWND window, LPARAM data, Matcher* matcher);
// Whole text, not case-sensitive.
int findText(HWND window, TLabelArg text, int column);
// The enum, when given, hears the row's item data before the row goes.
void deleteItem(HWND window, int row, Enum* visitor);
void deleteByData(HWND window, LPARAM data, Enum* visitor);
void deleteByText(HWND window, TLabelArg text, Enum* visitor);
void deleteAllItems(HWND window, Enum* deleter);
bool selectByData(HWND window, bool select, LPARAM data, Matcher* matcher);
bool selectByText(HWND window, bool select, TLabelArg text, int column);
// Before the first row that compares greater; equal rows stay before it.
int insertSorted(HWND window, Compare compare, LPARAM data, int count, const TLabelArg* texts);
int insertSorted(HWND window, Compare compare, LPARAM data, std::initializer_list<TLabelArg> texts);
// The compare function sees the column's cell texts and the rows' own data.
void sortByColumn(HWND window, Compare compare, int column);

}  // namespace QELwin::ListView
