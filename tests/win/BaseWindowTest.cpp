/*
 * Opens real dialogs on the test's own thread and checks how they are created, how they end, and
 * what reaches their handlers from other threads. A recording host window acts as parent or owner,
 * and a test window notes the messages it hears and offers hooks for initialization, messages and
 * destruction. Calls from a worker are queued for the window's thread, so they take effect only
 * while that thread pumps messages or runs a modal loop. A count of outstanding messages, shared
 * by the whole process, shows whether each queued request was delivered or released, and has to be
 * back at 0 when a test ends.
 */
#include "win/BaseWindow.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "base/ThreadPool.h"
#include "tests/base/ThreadActionTestSupport.h"
#include "tests/win/WindowTestSupport.h"
#include "win/Module.h"
#include "win/OutstandingMessages.h"
#include "win/WindowPumpPoster.h"

namespace {

using namespace QELwin;
using qeltest::pumpUntil;
using qeltest::RecordingHost;
using qeltest::TestWindow;

// An in-memory template of a child dialog of the given size without items.
TemplateBytes childTemplate(int16_t cx = 100, int16_t cy = 80) {
  // The buffer is just the header: the items of a dialog template would follow it, and there are
  // none. Sizes in a dialog template are dialog units, not pixels.
  TemplateBytes t(kComposedHeaderSize, 0);
  writeComposedHeader(t.data(), 0, 0, 0, cx, cy);
  return t;
}

TEST(BaseWindowTest, ResourceDialogsTakeTheStyleOfEachMode) {
  RecordingHost host;
  const struct {
    int32_t resource, mode;
    bool resizable;
    uint32_t style;  // as the window has it, less what the system adds
  } cases[] = {
      {300, kModeChild, true, 0x40000040},
      {300, kModeModeless, true, 0x80CF00C0},
      {300, kModeModal, true, 0x80CC00C0},
      {300, kModeModal, false, 0x80C800C0},
      {301, kModeModeless, true, 0x80C00040},  // a popup keeps its style
      {300, kModeModelessOwnerDisabled, false, 0x80CB00C0},
  };
  for (const auto& c : cases) {
    TestWindow w(c.resource);
    w.setResizable(c.resizable);
    if (c.mode == kModeModal) {
      // A modal create returns only once the dialog has ended, so the close has to come from
      // inside, during initialization. Its argument becomes the return value.
      w.onInit = [&](HWND hwnd) {
        qeltest::boundModal(hwnd);
        w.close(5);
      };
      EXPECT_EQ(w.create(host.window, nullptr, c.mode), 5);
    } else {
      EXPECT_EQ(w.create(host.window, nullptr, c.mode), 0);
      ASSERT_NE(w.getHwnd(), nullptr);
      EXPECT_EQ(w.getThreadId(), ::GetCurrentThreadId());
      w.close(0);
    }
    // The system and the toolkit may add these bits on their own, so they are masked out before
    // the comparison.
    EXPECT_EQ(w.initStyle & ~uint32_t(WS_VISIBLE | WS_CLIPSIBLINGS | DS_3DLOOK), c.style) << c.resource << " " << c.mode;
    EXPECT_EQ(w.getHwnd(), nullptr);
  }
  TestWindow missing(999);
  // A resource that does not exist gives -1, whereas a modeless or child dialog that opened gives
  // 0.
  EXPECT_EQ(missing.create(host.window, nullptr, kModeChild), -1);
}

TEST(BaseWindowTest, ResourceDialogIsShownInTheShellFontWithItsOwnSize) {
  RecordingHost host;
  TestWindow w(300);
  w.create(host.window, nullptr, kModeChild);
  ASSERT_NE(w.getHwnd(), nullptr);
  HFONT font = HFONT(::SendMessageW(w.getHwnd(), WM_GETFONT, 0, 0));
  // The structure holds the name the font was requested with, so the logical name is seen here and
  // not the face Windows maps it to. Weight and slant are checked with it.
  LOGFONTW face = {};
  ASSERT_TRUE(::GetObjectW(font, sizeof(face), &face));
  EXPECT_STREQ(face.lfFaceName, L"MS Shell Dlg");
  EXPECT_EQ(face.lfWeight, 700);
  EXPECT_TRUE(face.lfItalic);
  EXPECT_NE(::GetDlgItem(w.getHwnd(), 1002), nullptr);
  w.close(0);
}

TEST(BaseWindowTest, ModelessDialogAnnouncesItselfOnceAndRelaysKeyboardMessagesUp) {
  RecordingHost host;
  const UINT announce = BaseWindow::registerModelessMessage();
  const UINT begin = BaseWindow::beginKeyboardControlMessage();
  TestWindow outer(childTemplate());
  outer.create(host.window, nullptr, kModeModeless);
  ASSERT_NE(outer.getHwnd(), nullptr);
  auto records = host.of(announce);
  ASSERT_EQ(records.size(), 1u);
  // The announcement carries 1 in wParam for opening and 0 for closing, with the dialog's handle
  // in lParam both times.
  EXPECT_EQ(records[0].wParam, 1u);
  EXPECT_EQ(HWND(records[0].lParam), outer.getHwnd());

  // A child dialog of the outer one: its message travels up to the host.
  TestWindow inner(childTemplate(50, 40));
  // A child dialog announces nothing: after both windows are gone the host has still heard only
  // the outer one's two messages.
  inner.create(outer.getHwnd(), nullptr, kModeChild);
  ::SendMessageW(inner.getHwnd(), begin, 7, 8);
  ASSERT_EQ(host.of(begin).size(), 1u);
  EXPECT_EQ(host.of(begin)[0].wParam, 7u);
  EXPECT_TRUE(inner.heard(begin));

  // The handle has to be kept before closing, because the object forgets it when the window goes.
  const HWND was = outer.getHwnd();
  outer.close(0);
  records = host.of(announce);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].wParam, 0u);
  EXPECT_EQ(HWND(records[1].lParam), was);
}

TEST(BaseWindowTest, OwnerDisabledWhileOpenComesBackWhicheverWayTheWindowEnds) {
  RecordingHost host;
  {
    TestWindow w(childTemplate());
    w.create(host.window, nullptr, kModeModelessOwnerDisabled);
    EXPECT_FALSE(::IsWindowEnabled(host.window));
    w.close(0);
    EXPECT_TRUE(::IsWindowEnabled(host.window));
  }
  {
    TestWindow w(childTemplate());
    w.create(host.window, nullptr, kModeModelessOwnerDisabled);
    ::DestroyWindow(w.getHwnd());  // from outside
    EXPECT_TRUE(::IsWindowEnabled(host.window));
  }
  {
    auto* w = new TestWindow(childTemplate());
    w->create(host.window, nullptr, kModeModelessOwnerDisabled);
    // Handle and object end together here, so the handle is read before the delete to check
    // afterwards that the window is gone.
    HWND window = w->getHwnd();
    delete w;  // the destructor ends the window too
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(::IsWindowEnabled(host.window));
  }
}

TEST(BaseWindowTest, SelfDeletingObjectIsDeletedAfterItsHandlerSawTheDestruction) {
  RecordingHost host;
  bool sawDestroy = false, deleted = false;
  struct Dying : TestWindow {
    using TestWindow::TestWindow;
    // The flag lives outside the object, because nothing inside it may be read once the destructor
    // has run.
    ~Dying() override { *gone = true; }
    bool* gone = nullptr;
  };
  auto* w = new Dying(childTemplate());
  w->gone = &deleted;
  // True only if the handler runs while the object still exists. Deleting it before the handler
  // would leave this false.
  w->onDestroy = [&] { sawDestroy = !deleted; };
  // From here on the window's destruction deletes the object, so w must not be used or deleted
  // after DestroyWindow.
  w->setDeleteOnDestroy(true);
  w->create(host.window, nullptr, kModeChild);
  ::DestroyWindow(w->getHwnd());
  EXPECT_TRUE(sawDestroy);
  EXPECT_TRUE(deleted);
}

TEST(BaseWindowTest, ModalDialogClosedFromAWorkerReturnsItsResultAfterEndDialog) {
  RecordingHost host;
  TestWindow w(childTemplate());
  std::atomic<bool> workerBack{false};
  std::atomic<bool> endedWhenBack{false};
  // Declared outside the handler so that it can be joined after the dialog has ended. Joining
  // inside onInit would block the very thread that has to carry out the close the worker is
  // waiting for.
  std::thread worker;
  w.onInit = [&](HWND hwnd) {
    qeltest::boundModal(hwnd);
    // The handle is captured by value, since the handler's parameter is gone by the time the
    // worker uses it.
    worker = std::thread([&, hwnd] {
      w.close(42);
      // EndDialog hides the dialog at once; the loop ends afterwards.
      endedWhenBack = !::IsWindowVisible(hwnd);
      workerBack = true;
    });
  };
  EXPECT_EQ(w.runModal(host.window, nullptr), 42);
  worker.join();
  EXPECT_TRUE(workerBack);
  EXPECT_TRUE(endedWhenBack);
}

TEST(BaseWindowTest, CloseRequestOfAWindowThatWentIsReleasedNotLost) {
  RecordingHost host;
  TestWindow w(childTemplate());
  w.create(host.window, nullptr, kModeChild);
  HWND window = w.getHwnd();
  std::atomic<bool> back{false};
  // The worker's request is queued; the window goes before reading it.
  std::thread worker([&] {
    w.close(0);
    back = true;
  });
  // Waits until the request is registered. If the pump has already delivered it, the count may be
  // back at 0, and then the worker's flag ends the wait.
  ASSERT_TRUE(pumpUntil([] { return OutstandingMessages::instance().count() > 0; }, 3000) || back);
  ::DestroyWindow(window);
  // Destroying the window has to release the waiting worker; otherwise close would never return
  // and the join below would hang.
  EXPECT_TRUE(pumpUntil([&] { return back.load(); }));
  worker.join();
  EXPECT_EQ(OutstandingMessages::instance().count(), 0);
}

TEST(BaseWindowTest, WorkerSendsCarryTheirOwnPayloadCopies) {
  RecordingHost host;
  TestWindow w(childTemplate());
  wchar_t heardText[64] = {};
  LVCOLUMNW heardColumn = {};
  wchar_t heardColumnText[64] = {};
  DWORD heardOn = 0;
  const UINT kText = WM_APP + 1, kColumn = WM_APP + 2;
  // Payloads are valid only during the call, so the handler copies what it needs. The column's
  // text is copied separately, because the copied structure still holds a pointer that ends with
  // the message.
  w.onMessage = [&](HWND, UINT message, WPARAM, LPARAM lParam) -> INT_PTR {
    heardOn = ::GetCurrentThreadId();
    if (message == kText) wcscpy(heardText, reinterpret_cast<const wchar_t*>(lParam));
    if (message == kColumn) {
      heardColumn = *reinterpret_cast<const LVCOLUMNW*>(lParam);
      wcscpy(heardColumnText, heardColumn.pszText);
    }
    return 0;
  };
  w.create(host.window, nullptr, kModeChild);
  HWND window = w.getHwnd();

  // On the window's own thread: a plain send with the handler's result.
  EXPECT_EQ(BaseWindow::sendAsync(window, WM_GETDLGCODE, 0, 0, BaseWindow::kPayloadValue, nullptr, 0),
            ::SendMessageW(window, WM_GETDLGCODE, 0, 0));

  wchar_t* text = nullptr;
  wchar_t* columnText = nullptr;
  // The worker is joined before the test pumps again, so the sends cannot wait for the handler.
  // Both texts are therefore freed before anything is delivered, and only copies made while
  // sending can arrive intact.
  std::thread worker([&] {
    text = _wcsdup(L"from the worker");
    BaseWindow::sendAsync(window, kText, 0, LPARAM(text), BaseWindow::kPayloadText, nullptr, 0);
    std::memset(text, 0, 4);  // the caller may reuse its payload at once
    free(text);
    LVCOLUMNW column = {};
    // The mask says that the text pointer is in use, so the text has to be copied along with the
    // structure.
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 77;
    columnText = _wcsdup(L"Name");
    column.pszText = columnText;
    BaseWindow::sendAsync(window, kColumn, 0, LPARAM(&column), BaseWindow::kPayloadListColumn, nullptr, 0);
    free(columnText);
    // Unknown payloads are refused, nothing posted.
    EXPECT_EQ(BaseWindow::sendAsync(window, kText, 0, 0, 9, nullptr, 0), 0);
  });
  worker.join();
  // The column was sent after the text, so once its width of 77 has arrived the text has arrived
  // as well.
  EXPECT_TRUE(pumpUntil([&] { return heardColumn.cx == 77; }));
  EXPECT_STREQ(heardText, L"from the worker");
  EXPECT_STREQ(heardColumnText, L"Name");
  EXPECT_EQ(heardOn, ::GetCurrentThreadId());
  EXPECT_EQ(OutstandingMessages::instance().count(), 0);
  w.close(0);
}

// Counts its clones and deletions, so a test sees what crossed the thread.
struct Probe : BaseWindow::CallbackObj {
  explicit Probe(std::atomic<int>* c, std::atomic<int>* d, int v) : clones(c), deleted(d), value(v) {}
  ~Probe() override { ++*deleted; }
  // The clone shares the counters, so copies made on one thread and deleted on another add to the
  // same totals. They are atomic for that reason.
  CallbackObj* clone() const override {
    ++*clones;
    return new Probe(clones, deleted, value);
  }
  std::atomic<int>* clones;
  std::atomic<int>* deleted;
  int value;
};

TEST(BaseWindowTest, EachPayloadTypeArrivesAsItsOwnCopyOrAsItStands) {
  RecordingHost host;
  TestWindow w(childTemplate());
  LPARAM heard[4] = {};
  LVITEMW heardItem = {};
  std::wstring heardTreeText;
  int heardValue = 0;
  w.onMessage = [&](HWND, UINT message, WPARAM, LPARAM lParam) -> INT_PTR {
    // The four messages are consecutive, so their distance from WM_APP + 10 is the index into
    // heard.
    if (message < WM_APP + 10 || message > WM_APP + 13) return 0;
    heard[message - WM_APP - 10] = lParam;
    if (message == WM_APP + 10) heardItem = *reinterpret_cast<const LVITEMW*>(lParam);
    if (message == WM_APP + 11) heardTreeText = reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)->itemex.pszText;
    if (message == WM_APP + 13) heardValue = reinterpret_cast<const Probe*>(lParam)->value;
    return 0;
  };
  w.create(host.window, nullptr, kModeChild);
  HWND window = w.getHwnd();
  std::atomic<int> clones{0}, deleted{0};
  // Belongs to the test and not to the worker, because the pointer is passed on uncopied and is
  // compared after the worker has ended.
  wchar_t notCopied[] = L"kept";
  std::thread worker([&] {
    LVITEMW item = {};
    item.mask = LVIF_PARAM;  // no text: the pointer goes as it stands
    item.pszText = notCopied;
    item.lParam = 99;
    BaseWindow::sendAsync(window, WM_APP + 10, 0, LPARAM(&item), BaseWindow::kPayloadListItem, nullptr, 0);
    wchar_t label[] = L"node";
    TVINSERTSTRUCTW insert = {};
    insert.itemex.mask = TVIF_TEXT;
    insert.itemex.pszText = label;
    BaseWindow::sendAsync(window, WM_APP + 11, 0, LPARAM(&insert), BaseWindow::kPayloadTreeInsert, nullptr, 0);
    // Changing the label after the send shows whether the tree item's text was copied: the handler
    // must still hear the old word.
    label[0] = L'X';
    BaseWindow::sendAsync(window, WM_APP + 12, 0, 0, BaseWindow::kPayloadObject, nullptr, 0);
    // This object ends with the worker's function, before the message is handled, so the handler
    // sees a clone. That makes one clone and two deletions in all.
    Probe probe(&clones, &deleted, 5);
    BaseWindow::sendAsync(window, WM_APP + 13, 0, LPARAM(&probe), BaseWindow::kPayloadObject, nullptr, 0);
  });
  worker.join();
  EXPECT_TRUE(pumpUntil([&] { return heardValue == 5; }));
  EXPECT_EQ(heardItem.pszText, notCopied);
  EXPECT_EQ(heardItem.lParam, 99);
  EXPECT_EQ(heardTreeText, L"node");
  EXPECT_EQ(heard[2], 0);  // a null object stays null
  EXPECT_EQ(clones, 1);
  EXPECT_EQ(deleted, 2);  // the worker's own and the delivered clone
  w.close(0);
}

TEST(BaseWindowTest, ItemTextsAreFormattedAndPlacementFollowsSiblings) {
  RecordingHost host;
  TestWindow parent(childTemplate(300, 200));
  parent.create(host.window, nullptr, kModeChild);
  TestWindow w(300);
  w.create(parent.getHwnd(), nullptr, kModeChild);
  w.setItemText(1002, "%d items", 3);
  wchar_t text[32] = {};
  ::GetWindowTextW(::GetDlgItem(w.getHwnd(), 1002), text, 32);
  EXPECT_STREQ(text, L"3 items");
  w.setItemText(4711, "missing");  // no such item: nothing happens

  // Siblings above and left of the window, by their dialog ids.
  HWND above = ::CreateWindowExW(0, L"Static", L"", WS_CHILD, 0, 0, 300, 20, parent.getHwnd(), HMENU(501), nullptr, nullptr);
  HWND left = ::CreateWindowExW(0, L"Static", L"", WS_CHILD, 0, 0, 40, 200, parent.getHwnd(), HMENU(502), nullptr, nullptr);
  ASSERT_NE(above, nullptr);
  ASSERT_NE(left, nullptr);
  // An id of 0 stands for the parent's own edge. The top is 20 + 5 = 25 below the first sibling
  // and the left is 40 + 3 = 43 beside the second; right and bottom stay 7 and 10 inside the
  // client area.
  w.placeBetween(0, 501, 5, 0, 10, 502, 3, 0, 7);
  RECT r;
  getWindowRectInParent(w.getHwnd(), &r);
  RECT client;
  ::GetClientRect(parent.getHwnd(), &client);
  EXPECT_EQ(r.left, 43);
  EXPECT_EQ(r.top, 25);
  EXPECT_EQ(r.right, client.right - 7);
  EXPECT_EQ(r.bottom, client.bottom - 10);
  w.placeBetween(0, 999, 0, 0, 0, 0, 0, 0, 0);  // an id that is not there: no change
  RECT same;
  getWindowRectInParent(w.getHwnd(), &same);
  EXPECT_TRUE(::EqualRect(&r, &same));
  w.close(0);
  parent.close(0);
}

TEST(BaseWindowTest, ForgedAndQueuedMessagesAreNeverCarriedOut) {
  RecordingHost host;
  TestWindow w(childTemplate());
  int heard = 0;
  w.onMessage = [&](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR {
    if (message == WM_APP + 3) ++heard;
    return 0;
  };
  w.create(host.window, nullptr, kModeChild);
  HWND window = w.getHwnd();
  // Anyone may post the registered message with any value.
  ::PostMessageW(window, BaseWindow::asyncMessage(), 0, 12345);
  ::PostMessageW(window, BaseWindow::asyncMessage(), 0, LPARAM(&w));
  // Pumping gives the posted messages their chance to be read. Neither value belongs to a request
  // that was queued by sendAsync, so the handler hears nothing.
  qeltest::pumpFor(100);
  EXPECT_EQ(heard, 0);

  // Messages still queued when the window goes are freed, not sent.
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      BaseWindow::sendAsync(window, WM_APP + 3, 0, LPARAM(L"x"), BaseWindow::kPayloadText, nullptr, 0);
    }
  });
  worker.join();
  // Nothing has pumped since the worker sent its messages, so all three are still waiting. Closing
  // has to bring the count to 0, and the later pump shows that no leftover reaches the handler.
  EXPECT_EQ(OutstandingMessages::instance().count(), 3);
  w.close(0);
  EXPECT_EQ(OutstandingMessages::instance().count(), 0);
  qeltest::pumpFor(50);
  EXPECT_EQ(heard, 0);
}

TEST(BaseWindowTest, WheelScrollsOwnBarsByThirtyPixelsANotchUnlessCtrlIsHeld) {
  RecordingHost host;
  TestWindow w(childTemplate(100, 80));
  w.setScrollBars(false, true);
  w.create(host.window, nullptr, kModeChild);
  // The content has to be taller than the window, or there would be no range to scroll.
  w.setContentSize(true, 1000);
  EXPECT_TRUE(w.hasScrollBar(true));
  ::SendMessageW(w.getHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0);
  // The wheel's distance is the signed high word of wParam, with 120 for a notch. One notch down
  // moves 30 pixels, and the half notch up that follows takes back 15.
  EXPECT_EQ(w.getScrollPos(true), 30);
  ::SendMessageW(w.getHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0);
  EXPECT_EQ(w.getScrollPos(true), 15);
  ::SendMessageW(w.getHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WORD(-120)), 0);
  EXPECT_EQ(w.getScrollPos(true), 15);
  // The window deals with the wheel before its handler, which hears none of the three messages.
  EXPECT_FALSE(w.heard(WM_MOUSEWHEEL));

  // A control's scroll (a slider's End key) leaves the window where it is.
  HWND slider = ::CreateWindowExW(0, L"Button", L"", WS_CHILD, 0, 0, 10, 10, w.getHwnd(), nullptr, nullptr, nullptr);
  ::SendMessageW(w.getHwnd(), WM_VSCROLL, SB_BOTTOM, LPARAM(slider));
  EXPECT_EQ(w.getScrollPos(true), 15);
  ::SendMessageW(w.getHwnd(), WM_VSCROLL, SB_LINEDOWN, 0);
  // With 0 in lParam the message comes from the window's own bar, and a line is 10 pixels: 15 + 10
  // = 25.
  EXPECT_EQ(w.getScrollPos(true), 25);
  ::SendMessageW(w.getHwnd(), WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(w.getScrollPos(true), 0);
  w.close(0);
}

TEST(BaseWindowTest, PositionsKeepWhatIsNotGiven) {
  RecordingHost host;
  TestWindow w(childTemplate());
  w.create(host.window, nullptr, kModeChild);
  w.setPosition(20, 30, 200, 100, nullptr);
  RECT r;
  getWindowRectInParent(w.getHwnd(), &r);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 30);
  // Position and size mark a value to keep in different ways: 0 is a valid coordinate and needs a
  // constant of its own, while a width or height of 0 means unchanged.
  w.setPosition(kKeepCoordinate, kKeepCoordinate, 0, 0, nullptr);
  getWindowRectInParent(w.getHwnd(), &r);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(w.getWidth(), 200);
  w.setPosition(kKeepCoordinate, 50, 0, 0, nullptr);
  getWindowRectInParent(w.getHwnd(), &r);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(w.getHeight(), 100);
  w.setClientSize(150, 0);
  EXPECT_EQ(w.getClientWidth(), 150);
  w.close(0);
}

TEST(BaseWindowTest, FittingMovesAWindowOntoItsMonitor) {
  RECT r = {-50, -50, 50, 50};
  // The result says whether the rectangle was moved, so the second call returns false. Only the
  // position may change; the size stays 100. A null rectangle also gives false.
  EXPECT_TRUE(fitWindowToMonitor(nullptr, &r, true, 0, 0));
  EXPECT_GE(r.left, 0);
  EXPECT_GE(r.top, 0);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_FALSE(fitWindowToMonitor(nullptr, &r, true, 0, 0));
  EXPECT_FALSE(fitWindowToMonitor(nullptr, nullptr, true, 0, 0));
}

TEST(BaseWindowTest, VersionSixControlsExistOnlyInsideTheToolkitsContext) {
  initCommonControls();
  // Created outside the toolkit's activation context, this button is of the older class, which
  // does not answer BCM_GETIDEALSIZE. Initializing the common controls beforehand does not change
  // that.
  HWND classic = ::CreateWindowExW(0, L"Button", L"Go", WS_POPUP, 0, 0, 40, 20, nullptr, nullptr, nullptr, nullptr);
  SIZE size = {};
  EXPECT_FALSE(::SendMessageW(classic, BCM_GETIDEALSIZE, 0, LPARAM(&size)));
  ::DestroyWindow(classic);

  RecordingHost host;
  TestWindow w(300);
  w.create(host.window, nullptr, kModeChild);
  // Cleared so that the width can only come from the dialog's button.
  size = {};
  EXPECT_TRUE(::SendMessageW(::GetDlgItem(w.getHwnd(), 1002), BCM_GETIDEALSIZE, 0, LPARAM(&size)));
  EXPECT_GT(size.cx, 0);
  w.close(0);
}

TEST(BaseWindowTest, PoolDeliveriesArriveInsideAModalLoop) {
  WindowPumpPoster poster;
  ASSERT_NE(poster.window(), nullptr);
  // The pool keeps a pointer to the poster, so the poster is declared first and is destroyed last.
  ThreadPool pool(&poster);
  RecordingHost host;
  TestWindow w(childTemplate());
  DWORD deliveredOn = 0;
  // The action closes the dialog with the code it was given, so 17 travels from the worker through
  // the pool to the return value of runModal.
  qeltest::ProbeAction action({}, [&](qeltest::ProbeAction&, uint32_t code) {
    deliveredOn = ::GetCurrentThreadId();
    w.close(INT_PTR(code));
    return 0;
  });
  std::thread worker;
  w.onInit = [&](HWND hwnd) {
    qeltest::boundModal(hwnd);
    // Started during initialization, so the delivery depends on the dialog's own message loop; the
    // test does no pumping of its own here.
    worker = std::thread([&] { pool.runInMain(&action, 17, nullptr, false); });
  };
  EXPECT_EQ(w.runModal(host.window, nullptr), 17);
  worker.join();
  EXPECT_EQ(deliveredOn, ::GetCurrentThreadId());
}

}  // namespace
