/*
 * Tests helper functions that work directly on the handles of native combo boxes, list boxes and
 * list views, without control objects. The box tests go through a table of function pointers, so
 * one body covers both kinds and creates and destroys a window on each pass. The list view tests
 * share a three-column report list, made in SetUp and destroyed in TearDown. Rows are addressed by
 * index, text or attached data, and the checks centre on these staying together through inserts,
 * renames, sorting and deletion.
 */
#include <gtest/gtest.h>

#include "tests/win/WindowTestSupport.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "win/ListView.h"
#include "win/NativeBoxes.h"

namespace {

using namespace QELwin;
using qeltest::RecordingHost;

// The label takes over the returned text, and the characters are copied into the result while the
// label is still alive. A missing text becomes an empty string, so callers can compare without a
// null check.
std::u16string text(TLabelPtrRet&& ret) {
  TLabel label(std::move(ret));
  const char16_t* t = label.tcharText(true);
  return t ? t : u"";
}

struct BoxesFixture : ::testing::Test {
  HWND child(const wchar_t* className, DWORD style) {
    return ::CreateWindowExW(0, className, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 150, host.window,
                             nullptr, ::GetModuleHandleW(nullptr), nullptr);
  }
  RecordingHost host;
};

// The combo box and the list box are twins: every case runs on both.
struct Box {
  const wchar_t* className;
  DWORD sortStyle;
  int (*addItem)(HWND, TLabelArg, LPARAM);
  int (*insertItem)(HWND, int, TLabelArg, LPARAM);
  bool (*selectByData)(HWND, LPARAM);
  bool (*select)(HWND, int);
  int (*getSelection)(HWND);
  LPARAM (*getSelectedData)(HWND);
  bool (*deleteItem)(HWND, int);
  bool (*deleteByText)(HWND, TLabelArg);
  void (*setItemText)(HWND, int, TLabelArg, bool);
  void (*renameByData)(HWND, LPARAM, TLabelArg, bool);
  int (*findText)(HWND, TLabelArg);
  int (*findData)(HWND, LPARAM);
  TLabelPtrRet (*getItemText)(HWND, int);
  TLabelPtrRet (*getSelectedText)(HWND);
};

// Fills Box by position, so the order must match the member order. The compiler won't notice every
// mix-up: select and deleteItem have the same signature and could be swapped silently.
#define QEL_BOX(NS, CLASS, SORT)                                                                           \
  Box {                                                                                                    \
    CLASS, SORT, NS::addItem, NS::insertItem, NS::selectByData, NS::select, NS::getSelection,              \
        NS::getSelectedData, NS::deleteItem, NS::deleteByText, NS::setItemText, NS::renameByData,          \
        NS::findText, NS::findData, NS::getItemText, NS::getSelectedText                                   \
  }

// These sort styles apply to the sorted test alone; the others create the boxes with style 0, so
// rows stay where they are put.
const Box kBoxes[] = {QEL_BOX(ComboBox, L"ComboBox", CBS_DROPDOWNLIST | CBS_SORT),
                      QEL_BOX(ListBox, L"ListBox", LBS_SORT | LBS_NOTIFY)};

TEST_F(BoxesFixture, SortedBoxesKeepEachEntrysDataAndAnswerByIt) {
  for (const Box& box : kBoxes) {
    SCOPED_TRACE(std::string(box.className == std::wstring(L"ComboBox") ? "combo" : "list"));
    HWND w = child(box.className, box.sortStyle);
    ASSERT_TRUE(w);
    // Added in order with their positions as data, as the parameter controls do.
    EXPECT_EQ(box.addItem(w, "pear", 0), 0);
    // "apple" goes in front of "pear" at 0, then "fig" between them at 1. The order is now apple,
    // fig, pear with data 1, 2, 0.
    EXPECT_EQ(box.addItem(w, "apple", 1), 0);
    EXPECT_EQ(box.addItem(w, "fig", 2), 1);
    // Without a selection the data reads as 0, which is also the data of "pear". Only the index,
    // -1, tells the two cases apart.
    EXPECT_EQ(box.getSelectedData(w), 0);
    EXPECT_EQ(box.getSelection(w), -1);
    EXPECT_FALSE(box.selectByData(w, 9));
    EXPECT_EQ(box.getSelection(w), -1);
    EXPECT_TRUE(box.selectByData(w, 0));
    EXPECT_EQ(text(box.getSelectedText(w)), u"pear");
    // A search that finds nothing returns false and keeps the selection, here "pear" at index 2.
    EXPECT_FALSE(box.selectByData(w, 9));
    EXPECT_EQ(box.getSelectedData(w), 0);
    EXPECT_EQ(box.getSelection(w), 2);
    // The search ignores case but needs the whole text, so "fi" does not find "fig".
    EXPECT_EQ(box.findText(w, "FIG"), 1);
    EXPECT_EQ(box.findText(w, "fi"), -1);
    EXPECT_EQ(box.findData(w, 1), 0);
    // Selecting -1 clears the selection and returns false.
    EXPECT_FALSE(box.select(w, -1));
    EXPECT_EQ(text(box.getSelectedText(w)), u"");
    // A resorted rename goes to its sorted place with its data and selection.
    EXPECT_TRUE(box.select(w, 2));
    // "pear" at index 2 becomes "banana" and sorts between "apple" and "fig", so it moves to index
    // 1 and brings its data 0 along.
    box.renameByData(w, 0, "banana", true);
    EXPECT_EQ(text(box.getItemText(w, 1)), u"banana");
    EXPECT_EQ(box.getSelection(w), 1);
    EXPECT_EQ(box.getSelectedData(w), 0);
    ::DestroyWindow(w);
  }
}

TEST_F(BoxesFixture, DeletingTheSelectedEntrySelectsItsNeighbour) {
  for (const Box& box : kBoxes) {
    HWND w = child(box.className, 0);
    // The rows a to d carry the data 10 to 13, so the data still names the row after deletions
    // have shifted the indices.
    for (int i = 0; i < 4; ++i) box.insertItem(w, i, std::string(1, char('a' + i)).c_str(), 10 + i);
    box.select(w, 3);
    EXPECT_TRUE(box.deleteItem(w, 3));  // the last: the new last is selected
    EXPECT_EQ(box.getSelection(w), 2);
    // The result tells whether the selected row was deleted, not whether the deletion worked. "a"
    // is gone here and "c", with data 12, stays selected.
    EXPECT_FALSE(box.deleteItem(w, 0));  // not selected: deleted all the same
    EXPECT_EQ(text(box.getItemText(w, 0)), u"b");
    EXPECT_EQ(box.getSelectedData(w), 12);
    // The text is matched without regard to case. "c" was selected and last, so the selection
    // falls back to "b", with data 11.
    EXPECT_TRUE(box.deleteByText(w, "C"));
    EXPECT_EQ(box.getSelectedData(w), 11);
    EXPECT_FALSE(box.deleteByText(w, "x"));
    EXPECT_TRUE(box.deleteItem(w, 0));  // the only one: nothing left to select
    EXPECT_EQ(box.getSelection(w), -1);
    EXPECT_EQ(text(box.getItemText(w, 0)), u"");
    ::DestroyWindow(w);
  }
}

TEST_F(BoxesFixture, RenamingInPlaceKeepsIndexDataAndSelection) {
  for (const Box& box : kBoxes) {
    HWND w = child(box.className, 0);
    box.addItem(w, "one", 1);
    box.addItem(w, "two", 2);
    box.addItem(w, "three", 3);
    box.select(w, 1);
    // Native combo and list boxes have no message that changes a row's text, so a rename has to
    // replace the row and then restore its index, data and selection.
    box.setItemText(w, 1, "zwei", false);
    // Index -1 names no row, so the call must change nothing and, in particular, not append
    // "none".
    box.setItemText(w, -1, "none", false);
    EXPECT_EQ(text(box.getItemText(w, 1)), u"zwei");
    EXPECT_EQ(box.getSelection(w), 1);
    EXPECT_EQ(box.getSelectedData(w), 2);
    EXPECT_EQ(box.findText(w, "none"), -1);
    ::DestroyWindow(w);
  }
}

struct ListViewFixture : BoxesFixture {
  void SetUp() override {
    list = child(WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS);
    ASSERT_TRUE(list);
    for (int c = 0; c < 3; ++c) ListView::insertColumn(list, "col", c, 60, LVCFMT_LEFT);
  }
  void TearDown() override { ::DestroyWindow(list); }
  // Reads one column from top to bottom, so a test can compare the order of all rows at once.
  // Cells that were given no text come out empty.
  std::vector<std::u16string> column(int c) {
    std::vector<std::u16string> out;
    for (int row = 0; row < ListView::getItemCount(list); ++row) out.push_back(text(ListView::getItemText(list, row, c)));
    return out;
  }
  HWND list = nullptr;
};

using Column = std::vector<std::u16string>;

TEST_F(ListViewFixture, InsertedRowsCarryTheirTextsAndData) {
  EXPECT_EQ(ListView::insertItem(list, -1, 100, {"a", "a1", "a2"}), 0);
  EXPECT_EQ(ListView::insertItem(list, -1, 101, {"b", "b1"}), 1);
  // Index -1 appended the first two rows, while 0 puts this one in front: a and b move down to
  // rows 1 and 2.
  EXPECT_EQ(ListView::insertItem(list, 0, 102, {"c"}), 0);
  EXPECT_EQ(column(0), (Column{u"c", u"a", u"b"}));
  EXPECT_EQ(column(2), (Column{u"", u"a2", u""}));
  EXPECT_EQ(ListView::getItemData(list, 1), 100);
  // A row that doesn't exist gives 0, the same answer as a row whose data is 0.
  EXPECT_EQ(ListView::getItemData(list, 7), 0);
  EXPECT_EQ(ListView::findText(list, "B1", 1), 2);
  EXPECT_EQ(ListView::findData(list, 101, nullptr), 2);
  // Texts beyond the eighth are left out instead of read past.
  const TLabelArg nine[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8"};
  EXPECT_EQ(ListView::insertItem(list, -1, 9, 9, nine), 3);
  // With a count of 0 the call reports failure. The next call succeeds and replaces the row's data
  // as well as its texts.
  EXPECT_EQ(ListView::setRowTexts(list, 3, 10, 0, nine), 0);
  EXPECT_TRUE(ListView::setRowTexts(list, 3, 11, {"x", "y"}));
  EXPECT_EQ(column(1)[3], u"y");
  EXPECT_EQ(ListView::getItemData(list, 3), 11);
}

TEST_F(ListViewFixture, SelectionsAreReadAsRowsDataAndTexts) {
  for (const char* name : {"a", "b", "c", "d"}) ListView::insertItem(list, -1, LPARAM(name[0]), {name, name});
  // Starts at -1 to show that the count is set to 0 even when the result is null.
  int none = -1;
  EXPECT_EQ(ListView::getSelectedRows(list, &none), nullptr);
  EXPECT_EQ(none, 0);
  EXPECT_TRUE(ListView::selectByText(list, true, "B", 0));
  // Selecting adds to what is already selected, so "b" and "d" are both marked afterwards.
  EXPECT_TRUE(ListView::selectByData(list, true, 'd', nullptr));
  EXPECT_FALSE(ListView::selectByData(list, true, 'z', nullptr));
  EXPECT_TRUE(ListView::isSelected(list, 1));
  EXPECT_FALSE(ListView::isSelected(list, 9));
  int count = 0;
  // The returned array belongs to the caller. Rows and data are freed with QELbase::release, but
  // the array of labels further down needs delete[].
  int* rows = ListView::getSelectedRows(list, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(rows[0], 1);
  EXPECT_EQ(rows[1], 3);
  QELbase::release(rows);
  LPARAM* data = ListView::getSelectedData(list, &count);
  EXPECT_EQ(data[1], 'd');
  QELbase::release(data);
  TLabel* texts = ListView::getSelectedTexts(list, &count, 1);
  EXPECT_TRUE(texts[0] == TLabelArg("b"));
  delete[] texts;
  EXPECT_EQ(ListView::getFirstSelectedData(list), 'b');
  EXPECT_EQ(text(ListView::getSelectedText(list, 0)), u"b");
  ListView::clearSelection(list);
  EXPECT_EQ(ListView::getSelectedCount(list), 0);
  // As with single rows, 0 stands for no selection, so data of 0 could not be told apart from it.
  EXPECT_EQ(ListView::getFirstSelectedData(list), 0);
}

// Puts higher data first: for data 1 and 3 the result is 2, which places the first row after the
// second. The difference is cut down to int, so the values compared must be small, as they are
// here.
int byData(const LVITEMW& a, const LVITEMW& b) { return int(b.lParam - a.lParam); }

TEST_F(ListViewFixture, SortingKeepsEveryRowsData) {
  struct Case {
    std::vector<const char*> added;
    // With no function given, rows are ordered by their text, and capitals come before small
    // letters, unlike in the text searches, which ignore case.
    ListView::Compare compare;
    Column rows;
  };
  const Case cases[] = {
      {{"b", "a", "c"}, nullptr, {u"a", u"b", u"c"}},
      {{"a", "B"}, nullptr, {u"B", u"a"}},  // case-sensitive, by code unit
      {{"x", "y", "z"}, byData, {u"z", u"y", u"x"}},
  };
  for (const Case& c : cases) {
    ListView::deleteAllItems(list, nullptr);
    LPARAM data = 1;
    // The data counts up from 1 in the order of adding, so byData turns x, y, z, with 1, 2, 3,
    // into z, y, x.
    for (const char* name : c.added) ListView::insertSorted(list, c.compare, data++, {name});
    EXPECT_EQ(column(0), c.rows);
  }
  // Sorting by the second column: its texts order, each row keeps its data.
  ListView::deleteAllItems(list, nullptr);
  ListView::insertItem(list, -1, 1, {"one", "c"});
  ListView::insertItem(list, -1, 2, {"two", "a"});
  ListView::insertItem(list, -1, 3, {"three", "b"});
  // The second column's texts c, a, b put "two" first, then "three", then "one". Their data 2, 3
  // and 1 must move with them.
  ListView::sortByColumn(list, nullptr, 1);
  EXPECT_EQ(column(0), (Column{u"two", u"three", u"one"}));
  EXPECT_EQ(ListView::getItemData(list, 0), 2);
  EXPECT_EQ(ListView::getItemData(list, 2), 1);
}

struct Collect : ListView::Enum {
  int32_t visit(LPARAM value) override {
    seen.push_back(value);
    // Returning 0 keeps the walk going, so deleteAllItems reaches the remaining rows.
    return 0;
  }
  std::vector<LPARAM> seen;
};

TEST_F(ListViewFixture, DeletersHearEachRowsDataOnce) {
  for (LPARAM d : {5, 6, 7}) ListView::insertItem(list, -1, d, {"r"});
  Collect one;
  ListView::deleteItem(list, 1, &one);
  // No row has the data 99, so nothing is deleted and the collector hears nothing more than the 6
  // from row 1.
  ListView::deleteByData(list, 99, &one);
  EXPECT_EQ(one.seen, (std::vector<LPARAM>{6}));
  Collect all;
  ListView::deleteAllItems(list, &all);
  EXPECT_EQ(all.seen, (std::vector<LPARAM>{5, 7}));
  EXPECT_EQ(ListView::getItemCount(list), 0);
}

}  // namespace
