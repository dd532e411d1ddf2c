/*
 * Checks how text fields commit, refuse and undo their text, at three levels: the full edit
 * control, the EditBox that watches a plain edit window, and the subclassing of a dialog's edit.
 * Focus changes and sent key messages drive the tests, which is why the windows are brought to the
 * foreground first. The event logs are compared as numbers: 9 asks whether a text may be taken, 11
 * tells that it was, 10 is typing, and 27 is the end of the focus with its reason, 0 for leaving,
 * 1 for Enter and -1 for Escape.
 */
#include "win/ControlEdit.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/TestSupport.h"
#include "tests/win/WindowTestSupport.h"
#include "win/ComposedWindow.h"
#include "win/ControlButton.h"
#include "win/EditBox.h"

namespace {

using namespace QELwin;
using qeltest::EventLog;
using qeltest::RecordingHost;

// A modeless popup with a text field and a button after it, in the foreground.
struct EditFixture : ::testing::Test {
  void SetUp() override {
    field = new ControlEditText;
    field->setRect(5, 5, 120, 20);
    field->setValue("stored");
    button = new ControlButton;
    button->setRect(5, 30, 60, 20);
    window.addControl(field, true);
    window.addControl(button, true);
    window.setWidth(200);
    window.setHeight(100);
    window.create(host.window, nullptr, kModeModeless);
    window.show(0);
    ::SetForegroundWindow(window.getHwnd());
    // Attached after creation, so the logs start empty and hold only what the test itself does.
    field->setListener(&log, true, kEventTextQuery, kEventTextChanged, kEventFocusLost, kEndOfEvents);
  }
  // Members die in reverse order, log before window, so the window is closed here while its
  // listener still exists.
  void TearDown() override { window.close(0); }
  // What a user's typing does to the field: new text, marked modified.
  void type(const wchar_t* text) {
    ::SetWindowTextW(field->getHwnd(), text);
    ::SendMessageW(field->getHwnd(), EM_SETMODIFY, TRUE, 0);
  }

  RecordingHost host;
  ComposedWindow window;
  ControlEditText* field = nullptr;
  ControlButton* button = nullptr;
  EventLog log;
};

TEST_F(EditFixture, OwnTextIsNoTypingAndARefusedTypingPutsTheValueBack) {
  EventLog typing;
  typing.refuse = {kEventTyping};
  // This listener is added beside the fixture's log, which keeps recording its own events.
  field->setListener(&typing, true, kEventTyping, kEndOfEvents);
  field->setValue("again");
  EXPECT_EQ(typing.joined(), "");  // its own WM_SETTEXT asks nothing
  EXPECT_EQ(qeltest::windowTextOf(field->getHwnd()), L"again");
  ::SetWindowTextW(field->getHwnd(), L"typed");
  EXPECT_EQ(typing.joined(), "10");  // once, not again for the text put back
  EXPECT_EQ(qeltest::windowTextOf(field->getHwnd()), L"again");
  field->setValue("again");
  // The pair comes from the first setValue alone. The refused typing never got as far as asking
  // for a commit.
  EXPECT_EQ(log.joined(), "9 11");  // the same value again sends nothing
}

TEST_F(EditFixture, LeavingAModifiedFieldCommitsItsText) {
  field->setFocus();
  type(L"new");
  button->setFocus();
  // Query, change and focus loss in this order: the value is already stored when the listener
  // hears that the focus went.
  EXPECT_EQ(log.joined(), "9 11 27:0");
  EXPECT_TRUE(field->getValue() == "new");
}

TEST_F(EditFixture, RefusedTextShowsTheStoredValueAgain) {
  log.refuse = {kEventTextQuery};
  field->setFocus();
  type(L"refused");
  button->setFocus();
  // A refused query is followed by no 11, but the focus is still lost and reported.
  EXPECT_EQ(log.joined(), "9 27:0");
  EXPECT_EQ(qeltest::windowTextOf(field->getHwnd()), L"stored");
}

TEST_F(EditFixture, EnterCommitsAndKeepsTheFocus) {
  field->setFocus();
  type(L"entered");
  ::SendMessageW(field->getHwnd(), WM_CHAR, VK_RETURN, 0);
  // Enter reports the end of editing with 1 although the field keeps the focus, so event 27 does
  // not prove that the focus moved.
  EXPECT_EQ(log.joined(), "9 11 27:1");
  EXPECT_EQ(::GetFocus(), field->getHwnd());
  EXPECT_TRUE(field->getValue() == "entered");
}

TEST_F(EditFixture, EscapeUndoesAndTakesNothing) {
  field->setFocus();
  ::SendMessageW(field->getHwnd(), WM_CHAR, 'x', 0);  // replaces the selected text
  EXPECT_EQ(qeltest::windowTextOf(field->getHwnd()), L"x");
  ::SendMessageW(field->getHwnd(), WM_CHAR, VK_ESCAPE, 0);
  // Neither 9 nor 11 appears, because Escape drops the text without asking anyone.
  EXPECT_EQ(log.joined(), "27:-1");
  EXPECT_EQ(qeltest::windowTextOf(field->getHwnd()), L"stored");
  EXPECT_TRUE(field->getValue() == "stored");
}

TEST_F(EditFixture, TabMovesOnAndFocusIsToldToTheHost) {
  field->setFocus();
  EXPECT_FALSE(host.of(BaseWindow::beginKeyboardControlMessage()).empty());
  ::SendMessageW(field->getHwnd(), WM_CHAR, VK_TAB, 0);
  EXPECT_EQ(::GetFocus(), button->getHwnd());
  EXPECT_FALSE(host.of(BaseWindow::endKeyboardControlMessage()).empty());
  // Without this answer the dialog manager would take Tab, Enter and Escape for itself, and the
  // field would never see them as characters.
  EXPECT_EQ(::SendMessageW(field->getHwnd(), WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
}

TEST_F(EditFixture, WorkerSetsTheValueThroughTheWindowsThread) {
  EventLog typing;
  field->setListener(&typing, true, kEventTyping, kEndOfEvents);
  std::thread worker([&] { field->setValue("from a worker"); });
  // The join comes before any message is pumped. If setValue waited for the window's thread, both
  // threads would block here for good, so it has to hand the text over and return.
  worker.join();
  EXPECT_TRUE(qeltest::pumpUntil([&] { return qeltest::windowTextOf(field->getHwnd()) == L"from a worker"; }));
  EXPECT_EQ(typing.joined(), "");  // the text it set itself is no typing
}

TEST(EditTabTest, WithoutAPopupTheTopLevelWindowHoldsTheTabOrder) {
  // An overlapped host with a child window inside leaves no popup among the field's ancestors.
  RecordingHost host(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ComposedWindow window;
  auto* field = new ControlEditText;
  field->setRect(5, 5, 100, 20);
  auto* button = new ControlButton;
  button->setRect(5, 30, 60, 20);
  window.addControl(field, true);
  window.addControl(button, true);
  window.setWidth(200);
  window.setHeight(80);
  window.create(host.window, nullptr, kModeChild);
  ::SetForegroundWindow(host.window);
  field->setFocus();
  // Confirms the precondition; with a popup found, the fallback to the top-level window would not
  // be tested.
  ASSERT_EQ(findPopupAncestor(field->getHwnd(), false), nullptr);
  ::SendMessageW(field->getHwnd(), WM_CHAR, VK_TAB, 0);
  EXPECT_EQ(::GetFocus(), button->getHwnd());
  window.close(0);
}

// Keeps each report as a pair of the changed flag and the text at that moment.
struct DoneLog : EditBox::Callback {
  int32_t editDone(EditBox*, uint32_t changed, const TLabel& text) override {
    calls.push_back({changed, qeltest::unitsOf(text)});
    return 0;
  }
  std::vector<std::pair<uint32_t, std::u16string>> calls;
};

TEST(EditBoxTest, ReportsTheEndOfEditingWithWhetherTheTextChanged) {
  RecordingHost host;
  qeltest::TestWindow dialog(300);
  dialog.create(host.window, nullptr, kModeModeless);
  ::SetForegroundWindow(dialog.getHwnd());
  HWND edit = ::GetDlgItem(dialog.getHwnd(), 1001);
  HWND go = ::GetDlgItem(dialog.getHwnd(), 1002);
  // Declared outside the block, as the box keeps a pointer to it and the reports are read after
  // the box is gone.
  DoneLog done;
  {
    // The key-up and the paste stand for a user's editing. After the paste the text is set to
    // empty, so the clipboard's content cannot affect the result.
    EditBox box(edit, &done);
    ::SetFocus(edit);
    ::SetWindowTextW(edit, L"abc");
    ::SendMessageW(edit, WM_KEYUP, VK_DELETE, 0);
    ::SetFocus(go);
    ::SetFocus(edit);
    ::SendMessageW(edit, WM_CHAR, VK_ESCAPE, 0);
    ::SendMessageW(edit, WM_PASTE, 0, 0);  // from the context menu
    ::SetWindowTextW(edit, L"");
    ::SetFocus(go);
  }
  ASSERT_EQ(done.calls.size(), 3u);
  EXPECT_EQ(done.calls[0], (std::pair<uint32_t, std::u16string>{1, u"abc"}));
  // Escape ends the editing with 0 and the text unchanged, and a later edit in the same box is
  // reported anew.
  EXPECT_EQ(done.calls[1], (std::pair<uint32_t, std::u16string>{0, u"abc"}));
  EXPECT_EQ(done.calls[2], (std::pair<uint32_t, std::u16string>{1, u""}));
  dialog.close(0);
}

TEST(SubclassEditControlTest, EnterCommitsThroughTheDialogAndTwiceIsHarmless) {
  RecordingHost host;
  qeltest::TestWindow dialog(300);
  std::vector<int> codes;
  dialog.onMessage = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_COMMAND && LOWORD(wParam) == 1001) codes.push_back(HIWORD(wParam));
    // Zero marks the message as not handled, so watching does not alter the dialog's behaviour.
    return 0;
  };
  dialog.create(host.window, nullptr, kModeModeless);
  ::SetForegroundWindow(dialog.getHwnd());
  HWND edit = ::GetDlgItem(dialog.getHwnd(), 1001);
  subclassEditControl(edit);
  subclassEditControl(edit);
  EXPECT_EQ(::SendMessageW(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
  ::SetFocus(edit);
  // Drops the notice caused by taking the focus, so that only Enter's own notices remain.
  codes.clear();
  ::SendMessageW(edit, WM_CHAR, VK_RETURN, 0);
  // Enter makes the edit lose and regain the focus, so a dialog that commits on EN_KILLFOCUS does
  // so. One pair, not two, shows that the second subclassing added nothing.
  EXPECT_EQ(codes, (std::vector<int>{EN_KILLFOCUS, EN_SETFOCUS}));
  ::SendMessageW(edit, WM_CHAR, VK_TAB, 0);
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog.getHwnd(), 1002));
  dialog.close(0);
}

}  // namespace
