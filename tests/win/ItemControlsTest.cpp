/*
 * Puts list box, tab, combo box and picture controls into a modeless window and checks that the
 * control objects and their native windows agree. Tests act on one side, through item methods or
 * window messages, and read the result from the other. Native messages such as LB_SETCURSEL change
 * a selection without telling the parent, so the tests send the matching notification themselves
 * afterwards. Events arrive as text in one shared recorder, and take() returns and empties its
 * log, which is why it is often called just before the step under test. The picture tests count
 * pixels on the real screen, so they need the window visible and uncovered.
 */
#include <gtest/gtest.h>

#include "tests/win/WindowTestSupport.h"
#include "tests/wincore/ItemTestSupport.h"

#include <commctrl.h>

#include "win/ComposedWindow.h"
#include "win/ControlComboBox.h"
#include "win/ControlImage.h"
#include "win/ControlListBox.h"
#include "win/ControlTab.h"

namespace {

using namespace QELwin;
using itemtest::Recorder;
using qeltest::RecordingHost;
using Log = std::vector<std::string>;

struct ItemControlsFixture : ::testing::Test {
  // Kept apart from place() so that a test decides what is set up before native windows exist.
  // Until this has run, the controls have no window to send messages to.
  void create() {
    window.setWidth(400);
    window.setHeight(300);
    window.create(host.window, nullptr, kModeModeless);
  }
  // Closes the window while the host and the recorder, which the controls use as listener, are
  // still alive; the members are destroyed after this.
  void TearDown() override { window.close(0); }
  template <class C>
  C* place(C* control, int32_t x, int32_t y) {
    control->setRect(x, y, 150, 80);
    // With kEndOfEvents directly after the flag, the event list is empty, and that subscribes the
    // recorder to all events.
    control->setListener(&r, true, kEndOfEvents);
    window.addControl(control, true);
    return control;
  }
  // Imitates what a native control sends its parent: the id in the low word, the notification code
  // in the high word and the control's handle in lParam. SendMessage returns after the handler has
  // run, so results can be checked on the next line.
  void command(ControlBase* c, WORD code) {
    ::SendMessageW(window.getHwnd(), WM_COMMAND, MAKEWPARAM(c->getId(), code), LPARAM(c->getHwnd()));
  }
  std::wstring rowText(ControlBase* c, int row) {
    // LB_GETTEXT takes no buffer size, so row texts must stay below 64 characters. For a row that
    // doesn't exist nothing is copied, and the zeroed buffer reads as an empty string.
    wchar_t buffer[64] = {};
    ::SendMessageW(c->getHwnd(), LB_GETTEXT, WPARAM(row), LPARAM(buffer));
    return buffer;
  }
  void fill(ControlItemContainer* c, std::initializer_list<const char*> names) {
    for (const char* name : names) c->addItem(nullptr, name);
  }

  RecordingHost host;
  ComposedWindow window;
  Recorder r;
};

TEST_F(ItemControlsFixture, AListBoxFilledBeforeItsWindowShowsItsRowsAndSelection) {
  auto* list = place(new ControlListBox, 5, 5);
  fill(list, {"a", "b", "c"});
  // Selected while there is no native window yet, so creation has to carry over the selection as
  // well as the rows: "b" must come out as row 1.
  list->findItemByText("b", 0)->setSelected(true);
  create();
  HWND w = list->getHwnd();
  ASSERT_TRUE(w);
  EXPECT_EQ(::SendMessageW(w, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(rowText(list, 2), L"c");
  EXPECT_EQ(::SendMessageW(w, LB_GETCURSEL, 0, 0), 1);
  // The row's item data is the item's own pointer, which ties a native row to its object.
  EXPECT_EQ(::SendMessageW(w, LB_GETITEMDATA, 1, 0), LRESULT(list->findItemByText("b", 0)));
  EXPECT_FALSE(::GetWindowLongW(w, GWL_STYLE) & WS_BORDER);
  // Rows follow inserts, renames and removals at their indices.
  list->addItemBefore(list->findItemByText("a", 0), nullptr, "z");
  // The rows go from z a b c to z a b d here, then to z b d after the removal. The selected "b"
  // moves from row 1 to 2 and back to 1, so the last check shows that the selection follows the
  // item and not the index.
  list->findItemByText("c", 0)->setText("d", 0);
  list->removeItem(list->findItemByText("a", 0), true, false, false);
  EXPECT_EQ(::SendMessageW(w, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(rowText(list, 0), L"z");
  EXPECT_EQ(rowText(list, 2), L"d");
  EXPECT_EQ(::SendMessageW(w, LB_GETCURSEL, 0, 0), 1);
}

TEST_F(ItemControlsFixture, AClickInASingleListMovesTheSelectionAndAVetoClearsTheWindow) {
  auto* list = place(new ControlListBox, 5, 5);
  fill(list, {"a", "b", "c"});
  create();
  r.take();
  ::SendMessageW(list->getHwnd(), LB_SETCURSEL, 2, 0);
  command(list, LBN_SELCHANGE);
  // "a" was selected without the test asking for it. Event 22 precedes a change and carries the
  // new state, 0 or 1; event 23 follows it. The old item finishes both before the new item is
  // asked.
  EXPECT_EQ(r.take(), (Log{"22 a 0", "23 a", "22 c 1", "23 c"}));
  EXPECT_EQ(list->findItem(ControlItem::kSelected, "", 0), list->findItemByText("c", 0));
  // Returning 1 from event 22 refuses the change. Since "c" is let go before "b" is asked, the
  // refusal leaves no item selected, and the row that LB_SETCURSEL had already marked must be
  // cleared too.
  r.hook = [](int32_t event, ControlItem* item) { return event == 22 && itemtest::nameOf(item) == "b" ? 1 : 0; };
  ::SendMessageW(list->getHwnd(), LB_SETCURSEL, 1, 0);
  command(list, LBN_SELCHANGE);
  EXPECT_EQ(list->getSelectedCount(), 0);
  EXPECT_EQ(::SendMessageW(list->getHwnd(), LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(ItemControlsFixture, AMultipleListTakesEveryRowSelectedInTheWindow) {
  auto* list = place(new ControlListBox, 5, 5);
  list->setSelectionMode(ControlItemContainer::kMultiple);
  fill(list, {"a", "b", "c", "d", "e", "f"});
  create();
  EXPECT_EQ(::GetWindowLongW(list->getHwnd(), GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL),
            LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
  ::SendMessageW(list->getHwnd(), LB_SETSEL, 1, 2);
  ::SendMessageW(list->getHwnd(), LB_SETSEL, 1, 5);
  r.take();
  command(list, LBN_SELCHANGE);
  // One notification reports two rows, because both were marked before it was sent. The handler
  // therefore has to compare the rows with the items instead of relying on one changed index; rows
  // already in step log nothing.
  EXPECT_EQ(r.take(), (Log{"22 c 1", "23 c", "22 f 1", "23 f"}));
  ::SendMessageW(list->getHwnd(), LB_SETSEL, 0, 2);
  command(list, LBN_SELCHANGE);
  EXPECT_EQ(r.take(), (Log{"22 c 0", "23 c"}));
  // The opposite direction: a selection made on the item must show up in the native list.
  list->findItemByText("a", 0)->setSelected(true);
  EXPECT_TRUE(::SendMessageW(list->getHwnd(), LB_GETSEL, 0, 0));
}

// Focus notifications from the list reach the host window as its begin and end keyboard control
// messages. The counts are compared with those taken beforehand, not with zero.
TEST_F(ItemControlsFixture, ListFocusIsAnnouncedToTheHost) {
  auto* list = place(new ControlListBox, 5, 5);
  create();
  // The window may have given it the focus already.
  size_t begins = host.of(BaseWindow::beginKeyboardControlMessage()).size();
  size_t ends = host.of(BaseWindow::endKeyboardControlMessage()).size();
  command(list, LBN_SETFOCUS);
  EXPECT_EQ(host.of(BaseWindow::beginKeyboardControlMessage()).size(), begins + 1);
  command(list, LBN_KILLFOCUS);
  EXPECT_EQ(host.of(BaseWindow::endKeyboardControlMessage()).size(), ends + 1);
}

TEST_F(ItemControlsFixture, TabsShowTheItemsAndFollowTheSelectionBothWays) {
  auto* tabs = place(new ControlTab, 5, 5);
  // The call returns the mode in force, not the one asked for. Tabs stay at kSingleAlways, which
  // is also why the first tab is selected right after creation.
  EXPECT_EQ(tabs->setSelectionMode(ControlItemContainer::kMultiple), ControlItemContainer::kSingleAlways);
  fill(tabs, {"one", "two", "three"});
  create();
  HWND w = tabs->getHwnd();
  ASSERT_TRUE(w);
  EXPECT_EQ(::SendMessageW(w, TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(::SendMessageW(w, TCM_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(tabs->getItemAt(2), tabs->findItemByText("three", 0));
  EXPECT_EQ(tabs->getItemAt(7), nullptr);
  r.take();
  tabs->findItemByText("three", 0)->setSelected(true);
  // Unlike in the list box, both 22 queries come before either 23, so both tabs have been asked
  // before a change is reported.
  EXPECT_EQ(r.take(), (Log{"22 three 1", "22 one 0", "23 one", "23 three"}));
  EXPECT_EQ(::SendMessageW(w, TCM_GETCURSEL, 0, 0), 2);

  ::SendMessageW(w, TCM_SETCURSEL, 1, 0);
  // TCM_SETCURSEL sends no TCN_SELCHANGE, so the notification is built by hand with the tab's
  // handle, id and code.
  NMHDR change = {w, UINT_PTR(tabs->getId()), UINT(TCN_SELCHANGE)};
  ::SendMessageW(window.getHwnd(), WM_NOTIFY, WPARAM(tabs->getId()), LPARAM(&change));
  EXPECT_EQ(r.take(), (Log{"22 two 1", "22 three 0", "23 three", "23 two"}));
  EXPECT_EQ(::SendMessageW(w, TCM_GETCURSEL, 0, 0), 1);

  // Removing the selected tab at index 1 leaves "one" and "three". One tab must stay selected, so
  // the selection moves to index 0, and "three" shifts from index 2 to 1.
  tabs->removeItem(tabs->findItemByText("two", 0), true, false, false);
  EXPECT_EQ(::SendMessageW(w, TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(::SendMessageW(w, TCM_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(tabs->getItemAt(1), tabs->findItemByText("three", 0));
}

// Combo boxes.

TEST_F(ItemControlsFixture, AComboPicksFromItsListAndReportsOnlyPicksMadeWhileDroppedDown) {
  auto* combo = place(new ControlComboBox, 5, 5);
  // The height given to a native drop-down combo box includes its list, so it needs more than the
  // 80 that place() sets.
  combo->setHeight(120);
  fill(combo, {"a", "b", "c"});
  create();
  HWND w = combo->getHwnd();
  EXPECT_EQ(::SendMessageW(w, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(::SendMessageW(w, CB_GETCURSEL, 0, 0), 0);
  size_t begins = host.of(BaseWindow::beginKeyboardControlMessage()).size();
  r.take();
  command(combo, CBN_DROPDOWN);
  EXPECT_EQ(host.of(BaseWindow::beginKeyboardControlMessage()).size(), begins + 1);
  ::SendMessageW(w, CB_SETCURSEL, 2, 0);
  command(combo, CBN_SELENDOK);
  command(combo, CBN_CLOSEUP);
  EXPECT_EQ(r.take(), (Log{"22 a 0", "23 a", "22 c 1", "23 c", "34"}));
  EXPECT_EQ(itemtest::textOf(combo->getText()), "c");
  ::SendMessageW(w, CB_SETCURSEL, 1, 0);
  command(combo, CBN_SELENDOK);
  // The same kind of pick outside a drop-down logs the selection change without the closing 34,
  // which above followed a pick made between CBN_DROPDOWN and CBN_CLOSEUP.
  EXPECT_EQ(r.take(), (Log{"22 c 0", "23 c", "22 b 1", "23 b"}));
  // A refused pick puts the window back.
  r.hook = [](int32_t event, ControlItem* item) { return event == 22 && itemtest::nameOf(item) == "a" ? 1 : 0; };
  ::SendMessageW(w, CB_SETCURSEL, 0, 0);
  command(combo, CBN_SELENDOK);
  // As in the list box, "b" is let go before "a" refuses, so nothing remains selected.
  // CB_GETCURSEL answers CB_ERR, which has the same value as LB_ERR, -1.
  EXPECT_EQ(::SendMessageW(w, CB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(combo->getSelectedCount(), 0);
  r.hook = nullptr;
  r.take();
  command(combo, CBN_SELENDCANCEL);
  EXPECT_EQ(r.take(), (Log{"28"}));
}

TEST_F(ItemControlsFixture, TypingIntoAnEditableComboReplacesTheSelectionWithTheText) {
  auto* combo = place(new ControlComboBox, 5, 5);
  combo->setHeight(120);
  combo->setEditable(true);
  fill(combo, {"a", "b"});
  combo->findItemByText("b", 0)->setSelected(true);
  create();
  HWND edit = ::GetWindow(combo->getHwnd(), GW_CHILD);
  ASSERT_TRUE(edit);
  EXPECT_EQ(qeltest::windowTextOf(combo->getHwnd()), L"b");
  // The edit child has the edit fields' keys (it wants Tab, Enter and Escape).
  EXPECT_EQ(::SendMessageW(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
  ::SendMessageW(edit, WM_CHAR, VK_RETURN, 0);
  ::SendMessageW(edit, WM_SETTEXT, 0, LPARAM(L"typed"));
  ::SendMessageW(edit, EM_SETMODIFY, 1, 0);
  // EM_SETMODIFY has marked the text as changed by the user, which replacing it with WM_SETTEXT
  // does not do.
  r.take();
  command(combo, CBN_SELENDCANCEL);  // closed without a pick after typing: no event
  command(combo, CBN_KILLFOCUS);
  // Losing the focus commits the text: "b" is deselected and no item takes its place, so getText()
  // then answers from the typed text.
  EXPECT_EQ(r.take(), (Log{"9", "22 b 0", "23 b", "11", "27 0"}));
  EXPECT_EQ(itemtest::textOf(combo->getText()), "typed");
  EXPECT_EQ(combo->getSelectedCount(), 0);
  // A pick from the list drops the text again.
  ::SendMessageW(combo->getHwnd(), CB_SETCURSEL, 0, 0);
  command(combo, CBN_SELENDOK);
  EXPECT_EQ(itemtest::textOf(combo->getText()), "a");
  // Setting the text from code has the same effect as typing: the picked "a" loses its selection.
  combo->setEditText("set");
  EXPECT_EQ(qeltest::windowTextOf(combo->getHwnd()), L"set");
  EXPECT_EQ(combo->getSelectedCount(), 0);
}

// Pictures.

struct PictureFixture : ItemControlsFixture {
  ControlImage* addPicture(int32_t x, int32_t y) {
    auto* picture = new ControlImage;
    picture->setRect(x, y, 60, 40);
    window.addControl(picture, true);
    return picture;
  }
  // The pixel tests read the screen, so another window on top would spoil their counts. The zero
  // position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE.
  void showOnTop() {
    create();
    ::SetWindowPos(window.getHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  // Repaints at once, pumps messages so that the result can reach the screen, then counts exact
  // matches of the colour within the picture's window rectangle. An inset of 1 leaves out the
  // outermost pixel on all four sides.
  int pixels(ControlImage* picture, COLORREF colour, int inset = 0) {
    ::RedrawWindow(window.getHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    qeltest::pumpFor(100);
    RECT box;
    ::GetWindowRect(picture->getHwnd(), &box);
    ::InflateRect(&box, -inset, -inset);
    return qeltest::countScreenPixels(box, colour);
  }
  static HBITMAP solidBitmap(int cx, int cy, COLORREF colour) {
    HDC screen = ::GetDC(nullptr);
    // Made from the screen's context, because a new memory context holds a monochrome bitmap and
    // would give a bitmap without colours. The caller owns the result.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, cx, cy);
    HDC memory = ::CreateCompatibleDC(screen);
    // The old object has to go back in before the bitmap is handed out, since a bitmap can be
    // selected into just one device context at a time.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    RECT all = {0, 0, cx, cy};
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FillRect(memory, &all, brush);
    ::DeleteObject(brush);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return bitmap;
  }
};

TEST_F(PictureFixture, ANewPictureIsABlackFilledRectangle) {
  ControlImage* picture = addPicture(10, 10);
  showOnTop();
  RECT box;
  ::GetClientRect(picture->getHwnd(), &box);
  // The count covers the window rectangle while the expected number comes from the client area, so
  // they match only if the picture has no border and is black throughout.
  EXPECT_EQ(pixels(picture, RGB(0, 0, 0)), box.right * box.bottom);
  EXPECT_FALSE(::GetWindowLongW(picture->getHwnd(), GWL_STYLE) & WS_TABSTOP);
}

TEST_F(PictureFixture, AFramedPictureTakesItsColourOnItsEdgesOnly) {
  ControlImage* picture = addPicture(10, 10);
  picture->setKind(ControlImage::kFramed);
  showOnTop();
  picture->setColor(255, 0, 0);
  RECT box;
  ::GetClientRect(picture->getHwnd(), &box);
  // The perimeter of a one-pixel frame, less the four corners that would be counted twice: a 60 by
  // 40 client area gives 2 * 100 - 4 = 196.
  EXPECT_EQ(pixels(picture, RGB(255, 0, 0)), 2 * (box.right + box.bottom) - 4);
  EXPECT_EQ(pixels(picture, RGB(255, 0, 0), 1), 0);
}

TEST_F(PictureFixture, BitmapsAreCentredOwnedAndReplaced) {
  ControlImage* picture = addPicture(10, 10);
  HBITMAP first = solidBitmap(10, 10, RGB(0, 0, 255));
  picture->setBitmap(first);
  picture->setBitmap(first);  // the same handle is kept
  // GetObjectType returns 0 for a deleted handle, which is how this test tells whether the control
  // has freed a bitmap.
  EXPECT_NE(::GetObjectType(first), 0u);
  showOnTop();
  EXPECT_EQ(picture->getBitmap(), first);
  RECT box;
  ::GetWindowRect(picture->getHwnd(), &box);
  int cx = box.right - box.left, cy = box.bottom - box.top;
  // Three pixels either way from the middle make a 6 by 6 box, 36 pixels, which lies inside a
  // centred 10 by 10 bitmap. The later total of 100 shows that the bitmap is not stretched.
  RECT centre = {box.left + cx / 2 - 3, box.top + cy / 2 - 3, box.left + cx / 2 + 3, box.top + cy / 2 + 3};
  ::RedrawWindow(window.getHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  qeltest::pumpFor(100);
  EXPECT_EQ(qeltest::countScreenPixels(centre, RGB(0, 0, 255)), 36);
  EXPECT_EQ(pixels(picture, RGB(0, 0, 255)), 100);

  picture->setBitmap(solidBitmap(8, 8, RGB(0, 255, 0)));
  EXPECT_EQ(::GetObjectType(first), 0u);  // deleted once replaced
  // The clone holds a bitmap of its own, so deleting the clone leaves the original's handle alone.
  auto* copy = static_cast<ControlImage*>(picture->clone());
  EXPECT_NE(copy->getBitmap(), picture->getBitmap());
  delete copy;
  picture->setIcon(::LoadIconW(nullptr, MAKEINTRESOURCEW(32512)));
  EXPECT_EQ(picture->getBitmap(), nullptr);
}

TEST_F(PictureFixture, ClicksAreReportedWhenHeardAsTheWindowWasMade) {
  ControlImage* picture = addPicture(10, 10);
  // A static control sends STN_CLICKED to its parent only with SS_NOTIFY, so the click listener is
  // registered before create() chooses the window's style.
  picture->setListener(&r, true, kEventClicked, kEndOfEvents);
  create();
  EXPECT_TRUE(::GetWindowLongW(picture->getHwnd(), GWL_STYLE) & SS_NOTIFY);
  r.log.clear();
  command(picture, STN_CLICKED);
  EXPECT_EQ(r.log.size(), 1u);
}

}  // namespace
