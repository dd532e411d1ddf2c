/*
 * Runs a three-column list view control in a real window and checks that its items, native rows,
 * events and cell editor stay in step. SetUp configures the control before any window exists;
 * tests then fill it and call create(), which also empties the event log. Clicks and activations
 * are imitated with notification structures sent to the parent window, while state changes made in
 * the native list arrive through its own notifications. Events are collected by the general
 * recorder or by RowEvents, which also notes the row and column.
 */
#include <gtest/gtest.h>

#include "tests/win/WindowTestSupport.h"
#include "tests/wincore/ItemTestSupport.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "win/ComposedWindow.h"
#include "win/ControlListView.h"

namespace {

using namespace QELwin;
using itemtest::nameOf;
using itemtest::Recorder;
using itemtest::textOf;

struct ListViewFixture : ::testing::Test {
  void SetUp() override {
    list = new ControlListView;
    list->setColumnCount(3);
    for (int c = 0; c < 3; ++c) {
      list->setColumnWidth(c, 60);
      list->setColumnTitle(c, std::string(1, char('A' + c)).c_str());
    }
    list->setRect(5, 5, 300, 150);
    list->setListener(&r, true, kEndOfEvents);
    window.addControl(list, true);
  }
  void TearDown() override { window.close(0); }
  // Each name becomes a row of three texts, such as "two", "two-b" and "two-c", so a cell's text
  // tells its row and column. It takes any item container, so a list without a window can be
  // filled the same way.
  void fill(ControlItemContainer* c) {
    for (const char* name : {"one", "two", "three"}) {
      ControlItem* i = c->addItem(nullptr, name, (std::string(name) + "-b").c_str(), (std::string(name) + "-c").c_str());
      (void)i;
    }
  }
  void create() {
    window.setWidth(320);
    window.setHeight(170);
    window.create(host.window, nullptr, kModeModeless);
    ::UpdateWindow(window.getHwnd());
    qeltest::pumpFor(50);
    r.take();
  }
  // The row travels in wParam and the column in the structure. Texts are cut to fit the
  // 64-character buffer.
  std::wstring cell(int row, int column) {
    wchar_t buffer[64] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 64;
    ::SendMessageW(list->getHwnd(), LVM_GETITEMTEXTW, WPARAM(row), LPARAM(&item));
    return buffer;
  }
  // The header is taken by reference because it is the first member of a larger structure: its
  // address is also that of the whole NMITEMACTIVATE, from which the receiver reads the row and
  // column.
  void notifyList(NMHDR& header, UINT code) {
    header.hwndFrom = list->getHwnd();
    header.idFrom = list->getId();
    header.code = code;
    ::SendMessageW(window.getHwnd(), WM_NOTIFY, WPARAM(list->getId()), LPARAM(&header));
  }
  DWORD extendedStyle() { return DWORD(::SendMessageW(list->getHwnd(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)); }

  qeltest::RecordingHost host;
  ComposedWindow window;
  Recorder r;
  ControlListView* list = nullptr;
};

TEST_F(ListViewFixture, ColumnsClampAndTakeTheClientWidthWhenNegative) {
  // Alignments are limited to the range -1 to 1, so 5 becomes 1 and -7 becomes -1. Column 9 does
  // not exist: setting it has no effect, and reading it gives 0 and an empty title.
  list->setColumnAlign(0, 5);
  list->setColumnAlign(1, -7);
  list->setColumnAlign(9, 1);
  EXPECT_EQ(list->getColumnAlign(0), 1);
  EXPECT_EQ(list->getColumnAlign(1), -1);
  EXPECT_EQ(list->getColumnAlign(9), 0);
  EXPECT_EQ(textOf(list->getColumnTitle(9)), "");
  // With the other two columns at 60 each in a list 300 wide, the space left over is well above
  // 60. The exact width depends on borders, so the check below asks just for more than 60.
  list->setColumnWidth(2, -1);
  list->setShowHeader(false);
  // A copy takes over the columns' titles and alignments but not the hidden header, which is shown
  // again.
  ControlListView copy(*list);
  EXPECT_TRUE(copy.isShowHeader());
  EXPECT_EQ(copy.getColumnAlign(0), 1);
  EXPECT_EQ(textOf(copy.getColumnTitle(1)), "B");
  fill(list);
  create();
  EXPECT_EQ(::SendMessageW(list->getHwnd(), LVM_GETCOLUMNWIDTH, 1, 0), 60);
  EXPECT_GT(::SendMessageW(list->getHwnd(), LVM_GETCOLUMNWIDTH, 2, 0), 60);
  EXPECT_TRUE(::GetWindowLongW(list->getHwnd(), GWL_STYLE) & LVS_NOCOLUMNHEADER);
  EXPECT_EQ(cell(1, 0), L"two");
  EXPECT_EQ(cell(2, 2), L"three-c");
  EXPECT_EQ(list->itemAt(7), nullptr);
}

TEST_F(ListViewFixture, SelectionsTravelBothWaysAndARemovalReportsOnlyTheContainersEvents) {
  fill(list);
  create();
  // Here the native list sends its own change notification to the parent, so none has to be built
  // by hand.
  ListView_SetItemState(list->getHwnd(), 1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_TRUE(list->findItemByText("two", 0)->isSelected());
  EXPECT_FALSE(list->findItemByText("one", 0)->isSelected());
  r.take();
  list->removeItem(list->findItemByText("two", 0), true, false, false);
  // This second list never gets a window and goes through the same removal, so its log is the
  // expected one. If deleting the native row set off further selection events, the first log would
  // be longer.
  ControlListView bare;
  bare.setColumnCount(3);
  fill(&bare);
  bare.setSelected(bare.findItemByText("two", 0), false, true);
  Recorder heard;
  bare.setListener(&heard, true, kEndOfEvents);
  bare.removeItem(bare.findItemByText("two", 0), true, false, false);
  EXPECT_EQ(r.take(), heard.take());
  EXPECT_EQ(ListView_GetItemCount(list->getHwnd()), 2);
  EXPECT_EQ(cell(1, 0), L"three");
}

struct RowEvents : Callback {
  // The arguments have to be read with the types that belong to the event: an item for the two
  // clicks, an item and then a column number for the two edit events. Other events leave them
  // unread. Returning 0 lets a queried edit go ahead.
  int32_t onEvent(CallbackList*, int32_t event, va_list args) override {
    if (event == kEventRowClicked || event == kEventRightClick) {
      log.push_back(std::to_string(event) + " " + nameOf(va_arg(args, ControlItem*)));
    } else if (event == kEventEditBeginQuery || event == kEventEditEnded) {
      ControlItem* item = va_arg(args, ControlItem*);
      log.push_back(std::to_string(event) + " " + nameOf(item) + " " + std::to_string(va_arg(args, int)));
    }
    return 0;
  }
  std::vector<std::string> log;
};

TEST_F(ListViewFixture, ClicksNameTheirRowsItem) {
  fill(list);
  create();
  RowEvents events;
  list->setListener(&events, true, kEventRowClicked, kEventRightClick, kEndOfEvents);
  // Only the row index is filled in, so the control has to find the item itself: row 2 is "three",
  // row 0 is "one".
  NMITEMACTIVATE click{};
  click.iItem = 2;
  notifyList(click.hdr, UINT(NM_CLICK));
  click.iItem = 0;
  notifyList(click.hdr, UINT(NM_RCLICK));
  click.iItem = -1;  // below the rows
  notifyList(click.hdr, UINT(NM_CLICK));
  EXPECT_EQ(events.log, (std::vector<std::string>{"29 three", "30 one"}));
}

TEST_F(ListViewFixture, ActivatingACellEditsItAndEnterCommitsThatColumn) {
  list->setEditable(true);
  fill(list);
  create();
  // The recorder hears every event, the edit query too.
  EXPECT_TRUE(extendedStyle() & LVS_EX_TWOCLICKACTIVATE);
  // The style depends on who is listening: without the recorder nobody hears the edit query and it
  // goes away, and registering for that query below brings it back.
  list->setListener(&r, false, kEndOfEvents);
  EXPECT_FALSE(extendedStyle() & LVS_EX_TWOCLICKACTIVATE);
  RowEvents events;
  list->setListener(&events, true, kEventEditBeginQuery, kEventEditEnded, kEndOfEvents);
  EXPECT_TRUE(extendedStyle() & LVS_EX_TWOCLICKACTIVATE);
  EXPECT_TRUE(extendedStyle() & LVS_EX_FULLROWSELECT);
  // Wine ignores two-click activation: the edit starts from the activation.
  NMITEMACTIVATE activate{};
  activate.iItem = 1;
  activate.iSubItem = 2;
  notifyList(activate.hdr, UINT(LVN_ITEMACTIVATE));
  ASSERT_NE(list->getEditor(), nullptr);
  EXPECT_EQ(list->getEditedColumn(), 2);
  RECT bounds{};
  // LVM_GETSUBITEMRECT reads its input from the rectangle it fills: top holds the column and left
  // the kind of rectangle. Both must be set again before another call.
  bounds.top = 2;
  bounds.left = LVIR_BOUNDS;
  ::SendMessageW(list->getHwnd(), LVM_GETSUBITEMRECT, 1, LPARAM(&bounds));
  EXPECT_EQ(list->getEditor()->getX(), bounds.left);
  // The editor is one pixel wider than its cell: bounds from 120 to 180 give a width of 61.
  EXPECT_EQ(list->getEditor()->getWidth(), bounds.right + 1 - bounds.left);
  HWND edit = list->getEditor()->getHwnd();
  ::SendMessageW(edit, EM_SETSEL, 0, -1);
  // The whole text was selected just before, so the first character typed replaces "two-c" instead
  // of adding to it.
  for (const wchar_t* c = L"deux"; *c; ++c) ::SendMessageW(edit, WM_CHAR, *c, 0);
  ::SendMessageW(edit, WM_CHAR, VK_RETURN, 0);
  qeltest::pumpFor(30);
  EXPECT_EQ(list->getEditor(), nullptr);
  EXPECT_EQ(cell(1, 2), L"deux");
  EXPECT_EQ(cell(1, 0), L"two");
  EXPECT_EQ(events.log, (std::vector<std::string>{"24 two 2", "25 two 2"}));
  // Column 0 of three columns covers only its own cell.
  activate.iSubItem = 0;
  notifyList(activate.hdr, UINT(LVN_ITEMACTIVATE));
  ASSERT_NE(list->getEditor(), nullptr);
  // For column 0 the native list returns the bounds of the whole row, so the left edge of column 1
  // serves as the end of column 0. The same extra pixel gives the + 1 below.
  bounds.top = 1;
  bounds.left = LVIR_BOUNDS;
  ::SendMessageW(list->getHwnd(), LVM_GETSUBITEMRECT, 1, LPARAM(&bounds));
  EXPECT_EQ(list->getEditor()->getX() + list->getEditor()->getWidth(), bounds.left + 1);
  // Removing the row that is being edited must close its editor as well.
  list->removeItem(list->findItemByText("two", 0), true, false, false);
  EXPECT_EQ(list->getEditor(), nullptr);
}

TEST_F(ListViewFixture, CustomDrawUsesTheItemsColours) {
  fill(list);
  // Colour 0 is looked for on an unselected row and colour 3 on the selected one. Both are set
  // before the window exists.
  list->findItemByText("one", 0)->setColor(0, true, 250, 10, 10);
  ControlItem* two = list->findItemByText("two", 0);
  two->setColor(3, true, 10, 10, 250);
  list->setSelected(two, false, true);
  create();
  ::RedrawWindow(list->getHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  qeltest::pumpFor(50);
  // The row's rectangle comes back in client coordinates and is mapped to the screen, where the
  // pixels are counted. The kind of rectangle goes in through left.
  auto rowOnScreen = [&](int row) {
    RECT rect{};
    rect.left = LVIR_BOUNDS;
    ::SendMessageW(list->getHwnd(), LVM_GETITEMRECT, WPARAM(row), LPARAM(&rect));
    ::MapWindowPoints(list->getHwnd(), nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  };
  // These are lower bounds, since the number of pixels with exactly this colour depends on how the
  // row is drawn.
  EXPECT_GT(qeltest::countScreenPixels(rowOnScreen(0), RGB(250, 10, 10)), 5);
  EXPECT_GT(qeltest::countScreenPixels(rowOnScreen(1), RGB(10, 10, 250)), 20);
}

}  // namespace
