/*
 * Runs the system's own file, folder and message dialogs and popup menus, both on the calling
 * thread and on a pool's worker. A dialog on the calling thread blocks the test, so a Watcher on
 * another thread finds the window, operates it and is joined before the results are read. With a
 * pool, the test thread pumps messages until the box shows up, and the result comes back through
 * an Owner. Scratch supplies real folders and a file, and the file and folder tests called
 * directly also check that the process's current directory is unchanged.
 */
#include <gtest/gtest.h>

#include "tests/win/WindowTestSupport.h"

#include <commdlg.h>
#include <dlgs.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "base/ThreadPool.h"
#include "win/AsyncDirectoryBox.h"
#include "win/AsyncFileBox.h"
#include "win/AsyncMessageBox.h"
#include "win/AsyncPopupMenu.h"
#include "win/FileDialogs.h"

namespace {

using namespace QELwin;
using qeltest::windowTextOf;

// The cast only changes the type, as wchar_t is 16 bits wide on Windows. Null becomes an empty
// string.
std::wstring wide(const TLabel& label) {
  TLabel copy(label);
  const char16_t* t = copy.tcharText(true);
  return t ? reinterpret_cast<const wchar_t*>(t) : L"";
}

std::wstring currentDirectory() {
  wchar_t buffer[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, buffer);
  return buffer;
}

// A folder of its own under the temporary folder, with a file and a subfolder.
struct Scratch {
  Scratch() {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // The process id keeps test programs that run at the same time out of each other's folder. The
    // temporary path already ends in a backslash.
    root = std::wstring(temp) + L"qel-dialogs-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(root.c_str(), nullptr);
    sub = root + L"\\sub";
    ::CreateDirectoryW(sub.c_str(), nullptr);
    file = root + L"\\a.cpr";
    // Opened without sharing, so the handle has to be closed before a dialog or the destructor can
    // get at the file.
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ::CloseHandle(h);
  }
  // A folder can only be removed when empty, so files and subfolder go before the root. The file
  // new.cpr need not exist; deleting it then simply fails.
  ~Scratch() {
    ::DeleteFileW(file.c_str());
    ::DeleteFileW((root + L"\\new.cpr").c_str());
    ::RemoveDirectoryW(sub.c_str());
    ::RemoveDirectoryW(root.c_str());
  }
  std::wstring root, sub, file;
};

// Finds the visible dialog window of a thread, presses its buttons; runs on
// a thread of its own while the dialog's thread is in its modal loop. Every
// wait is bounded; the thread is joined before the test ends.
class Watcher {
 public:
  // The default is the window class of system dialogs; the menu test passes the class of menus
  // instead.
  explicit Watcher(DWORD thread, const wchar_t* className = L"#32770") : m_thread(thread), m_class(className) {}
  // Also covers a test that leaves early on a failed assertion: destroying a std::thread that is
  // still joinable would end the process.
  ~Watcher() { join(); }

  // Start this before the call that opens the dialog, since that call does not return until the
  // dialog is answered. The steps are copied into the thread because the parameter is gone long
  // before they run. If no window turns up, failed is set and the steps are skipped.
  void run(std::function<void(Watcher&, HWND)> steps) {
    m_worker = std::thread([this, steps] {
      HWND dialog = waitForWindow();
      if (!dialog) {
        failed = true;
        return;
      }
      steps(*this, dialog);
    });
  }
  void join() {
    if (m_worker.joinable()) m_worker.join();
  }

  // Up to 500 rounds with 10 ms between them, about five seconds, then null. The result is cleared
  // in each round, so an old handle is not returned.
  HWND waitForWindow() {
    for (int i = 0; i < 500; ++i) {
      m_found = nullptr;
      ::EnumThreadWindows(m_thread, found, LPARAM(this));
      if (m_found) return m_found;
      ::Sleep(10);
    }
    return nullptr;
  }
  // Waits until the window is gone or another window took its place.
  bool waitGone(HWND window) {
    for (int i = 0; i < 500; ++i) {
      // A hidden window counts as gone too.
      if (!::IsWindow(window) || !::IsWindowVisible(window)) return true;
      ::Sleep(10);
    }
    return false;
  }
  // Posted, so the watcher can go on while the dialog acts on the button, even if that closes it
  // or opens another.
  static void press(HWND dialog, int id) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(dialog, id)));
  }
  // The explorer dialog's name field: cmb13 where it has one, else edt1.
  static void typeName(HWND dialog, const std::wstring& text) {
    HWND field = ::GetDlgItem(dialog, cmb13);
    if (!field) field = ::GetDlgItem(dialog, edt1);
    ::SendMessageW(field, WM_SETTEXT, 0, LPARAM(text.c_str()));
  }

  // Atomic because the worker writes it and the test thread reads it. The handle found below is
  // used by the worker alone.
  std::atomic<bool> failed{false};

 private:
  static BOOL CALLBACK found(HWND window, LPARAM self) {
    auto* watcher = reinterpret_cast<Watcher*>(self);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (::IsWindowVisible(window) && std::wstring(name) == watcher->m_class) {
      watcher->m_found = window;
      // FALSE stops the enumeration, so the first visible window whose class matches exactly is
      // the one kept.
      return FALSE;
    }
    return TRUE;
  }

  DWORD m_thread;
  std::wstring m_class;
  HWND m_found = nullptr;
  std::thread m_worker;
};

// CB_GETLBTEXT is given no buffer size, so entries must stay below 128 characters. A bad index
// leaves the buffer empty.
std::wstring comboText(HWND combo, int index) {
  wchar_t buffer[128] = {};
  ::SendMessageW(combo, CB_GETLBTEXT, WPARAM(index), LPARAM(buffer));
  return buffer;
}

TEST(FileDialogsTest, OpenListsTheTypesThenAllFilesAndKeepsTheCurrentDirectory) {
  Scratch scratch;
  const std::wstring before = currentDirectory();
  const TLabel description("Project File"), pattern("*.cpr");
  Watcher watcher(::GetCurrentThreadId());
  // Filled by the watcher's thread and read only after the join, which makes the plain variables
  // sufficient.
  std::wstring first, second;
  LRESULT count = 0, selected = -1;
  watcher.run([&](Watcher&, HWND dialog) {
    HWND types = ::GetDlgItem(dialog, cmb1);
    count = ::SendMessageW(types, CB_GETCOUNT, 0, 0);
    selected = ::SendMessageW(types, CB_GETCURSEL, 0, 0);
    first = comboText(types, 0);
    second = comboText(types, 1);
    // The text is sent and the press posted, so the name is in the field before OK is handled.
    Watcher::typeName(dialog, scratch.file);
    Watcher::press(dialog, IDOK);
  });
  TLabel path(runFileDialogWithTypes(true, nullptr, "Open", 1, &description, &pattern));
  watcher.join();
  ASSERT_FALSE(watcher.failed);
  // One given type plus the added "All Files" entry; the pattern is appended to the given
  // description in brackets.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(first, L"Project File (*.cpr)");
  EXPECT_EQ(second, L"All Files");
  EXPECT_EQ(wide(path), scratch.file);
  EXPECT_EQ(currentDirectory(), before);
}

TEST(FileDialogsTest, SavingAddsThePatternsExtensionAndCancelGivesNothing) {
  Scratch scratch;
  const std::wstring before = currentDirectory();
  const TLabel description("Project File"), pattern("*.cpr");
  {
    Watcher watcher(::GetCurrentThreadId());
    watcher.run([&](Watcher&, HWND dialog) {
      // Typed without an extension: "new" with the pattern *.cpr comes back as new.cpr.
      Watcher::typeName(dialog, scratch.root + L"\\new");
      Watcher::press(dialog, IDOK);
    });
    TLabel path(runFileDialogWithTypes(false, nullptr, "Save", 1, &description, &pattern));
    watcher.join();
    EXPECT_EQ(wide(path), scratch.root + L"\\new.cpr");
  }
  {
    Watcher watcher(::GetCurrentThreadId());
    watcher.run([&](Watcher&, HWND dialog) { Watcher::press(dialog, IDCANCEL); });
    TLabel path(runFileDialog(true, nullptr, "Open", nullptr, "", nullptr, ""));
    watcher.join();
    EXPECT_EQ(path.length(), 0);
  }
  EXPECT_EQ(currentDirectory(), before);
}

TEST(FileDialogsTest, TheFolderChooserReturnsTheFolderOnTheSecondUsePath) {
  Scratch scratch;
  const std::wstring before = currentDirectory();
  AsyncDirectoryBox::CheckWin check;
  Watcher watcher(::GetCurrentThreadId());
  std::wstring label, ok, fieldAfterOpen;
  bool typesHidden = false;
  RECT checkRect{}, client{};
  watcher.run([&](Watcher& w, HWND dialog) {
    ::Sleep(200);
    label = windowTextOf(::GetDlgItem(dialog, stc3));
    ok = windowTextOf(::GetDlgItem(dialog, IDOK));
    typesHidden = !::IsWindowVisible(::GetDlgItem(dialog, cmb1));
    // The rectangle is converted from screen to dialog coordinates so that it can be compared with
    // the dialog's client area. Without an embedded window it stays zero and the position checks
    // fail.
    if (HWND embedded = check.getHwnd()) {
      ::GetWindowRect(embedded, &checkRect);
      ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&checkRect), 2);
    }
    ::GetClientRect(dialog, &client);
    Watcher::typeName(dialog, scratch.sub);
    Watcher::press(dialog, IDOK);
    ::Sleep(300);
    // The first OK only enters the typed folder. The field should then hold that folder's full
    // path, and the second OK accepts it.
    HWND field = ::GetDlgItem(dialog, cmb13) ? ::GetDlgItem(dialog, cmb13) : ::GetDlgItem(dialog, edt1);
    fieldAfterOpen = windowTextOf(field);
    Watcher::press(dialog, IDOK);
    // If the dialog is still open after the wait, Cancel ends its modal loop, so the test fails
    // instead of hanging.
    if (!w.waitGone(dialog)) Watcher::press(dialog, IDCANCEL);
  });
  // Copies unit by unit, which loses nothing because both character types are 16 bits wide here.
  const std::u16string root(scratch.root.begin(), scratch.root.end());
  TLabel path(runDirectoryDialog(nullptr, "Folder", root.c_str(), &check));
  watcher.join();
  ASSERT_FALSE(watcher.failed);
  EXPECT_EQ(label, L"Path:");
  EXPECT_EQ(ok, L"Use Path");
  EXPECT_TRUE(typesHidden);
  EXPECT_EQ(checkRect.left, 314 - 125);
  EXPECT_EQ(checkRect.top, client.bottom - 30);
  EXPECT_EQ(fieldAfterOpen, scratch.sub);
  EXPECT_EQ(wide(path), scratch.sub);
  EXPECT_EQ(currentDirectory(), before);
}

// Keeps every result in order and hands the dialog to an optional hook. A test reads what it needs
// from the dialog inside that hook.
struct Owner : AsyncDlgCallback {
  void dialogDone(AsyncDialog* dialog, int32_t result) override {
    heard.push_back(result);
    if (onDone) onDone(dialog);
  }
  std::vector<int32_t> heard;
  std::function<void(AsyncDialog*)> onDone;
};

TEST(AsyncDialogsTest, MessageBoxStylesFollowTheirKinds) {
  // A yes/no box gets its second button, No, as default. Kind 1 changes its icon with the
  // question, while kind 2 has the warning icon with buttons as well.
  const struct {
    uint32_t kind;
    bool yesNo;
    UINT style;
  } cases[] = {
      {1, true, MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2},
      {1, false, MB_ICONINFORMATION},
      {3, false, MB_ICONERROR},
      {4, false, MB_ICONERROR},
      {7, false, MB_ICONWARNING},
      {2, true, MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2},
  };
  for (const auto& c : cases) EXPECT_EQ(AsyncMessageBox::styleOf(c.kind, c.yesNo), c.style) << c.kind;
}

TEST(AsyncDialogsTest, ASynchronousYesNoBoxAnswersSixAfterTheOwnerHeardIt) {
  Owner owner;
  Watcher watcher(::GetCurrentThreadId());
  bool noIsDefault = false;
  watcher.run([&](Watcher&, HWND box) {
    // The low four bits of a button's style hold its type, so they are masked out before
    // comparing.
    noIsDefault = (::GetWindowLongW(::GetDlgItem(box, IDNO), GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON;
    Watcher::press(box, IDYES);
  });
  // There is no pool, so the box runs on this thread and the answer is also the return value. By
  // then the owner has heard it and nothing is left pending.
  EXPECT_EQ(AsyncMessageBox::show(&owner, true, nullptr, nullptr, 2, true, "Caption", "Sure?"), IDYES);
  watcher.join();
  EXPECT_TRUE(noIsDefault);
  EXPECT_EQ(owner.heard, std::vector<int32_t>{IDYES});
  EXPECT_EQ(owner.pendingCount(), 0u);
  // No watcher is running to press a button, so this call has to return 0 without waiting for an
  // answer.
  EXPECT_EQ(AsyncMessageBox::show(&owner, true, nullptr, nullptr, 0, false, "", ""), 0);
}

TEST(AsyncDialogsTest, AnOwnerDestroyedWhileItsBoxIsOpenOnAWorkerClosesItUnheard) {
  ThreadPool pool;
  qeltest::RecordingHost host;
  std::atomic<DWORD> workerThread{0};
  bool closed = false;
  // On the heap so that it can be deleted while the box is open. The flag its hook sets lives
  // outside it and can still be read afterwards.
  auto* owner = new Owner;
  bool heard = false;
  owner->onDone = [&](AsyncDialog*) { heard = true; };
  const TLabel description("Project File"), pattern("*.cpr");
  AsyncFileBox::show(owner, true, host.window, &pool, true, "Open", "", "", 1, &description, &pattern);
  // The box opens on the worker: find it among every thread's windows.
  HWND box = nullptr;
  // Keeps handling messages while the worker opens the box, because the host window that owns the
  // box belongs to this thread.
  qeltest::pumpUntil([&] {
    box = ::FindWindowW(L"#32770", L"Open");
    return box != nullptr;
  });
  ASSERT_TRUE(box);
  workerThread = ::GetWindowThreadProcessId(box, nullptr);
  EXPECT_NE(workerThread.load(), ::GetCurrentThreadId());
  delete owner;
  // Checked straight after the delete with no pumping between: the owner's destructor must itself
  // have closed the box.
  closed = !::IsWindow(box) || !::IsWindowVisible(box);
  EXPECT_TRUE(closed);
  // Lets a late report come through, by window message or by the pool, before the silence is
  // checked.
  qeltest::pumpFor(100);
  pool.pump();
  EXPECT_FALSE(heard);
}

TEST(AsyncDialogsTest, AFolderBoxOnAWorkerReportsItsFolderAndCheckBox) {
  Scratch scratch;
  ThreadPool pool;
  // Declared after the pool and so destroyed before it.
  Owner owner;
  std::wstring path;
  bool checked = false;
  owner.onDone = [&](AsyncDialog* dialog) {
    auto* box = static_cast<AsyncDirectoryBox*>(dialog);
    path = wide(box->getPath());
    checked = box->isChecked();
  };
  const std::u16string root(scratch.root.begin(), scratch.root.end());
  AsyncDirectoryBox::show(&owner, true, nullptr, &pool, "Pick", root.c_str(), "Also", true);
  HWND box = nullptr;
  ASSERT_TRUE(qeltest::pumpUntil([&] { return (box = ::FindWindowW(L"#32770", L"Pick")) != nullptr; }));
  // The watcher must search the worker's windows, so the thread is taken from the box that was
  // found.
  Watcher watcher(::GetWindowThreadProcessId(box, nullptr));
  // Nothing is typed, so the starting folder is what the presses of OK confirm.
  watcher.run([&](Watcher& w, HWND dialog) {
    ::Sleep(200);
    Watcher::press(dialog, IDOK);
    ::Sleep(300);
    Watcher::press(dialog, IDOK);
    if (!w.waitGone(dialog)) Watcher::press(dialog, IDCANCEL);
  });
  ASSERT_TRUE(qeltest::pumpUntil([&] {
    // The pool is pumped along with the window messages until the owner has its result.
    pool.pump();
    return !owner.heard.empty();
  }));
  watcher.join();
  EXPECT_EQ(owner.heard, std::vector<int32_t>{1});
  EXPECT_EQ(path, scratch.root);
  EXPECT_TRUE(checked);
}

struct Menus {
  Menus() {
    ::AppendMenuW(popup, MF_STRING, 41, L"First");
    ::AppendMenuW(popup, MF_STRING, 42, L"Second");
    ::AppendMenuW(menu, MF_POPUP, UINT_PTR(popup), L"Menu");
  }
  // These initialisers run before the constructor's body, so both handles exist when the items are
  // appended.
  HMENU menu = ::CreateMenu();
  HMENU popup = ::CreatePopupMenu();
};

// Records where the hidden window stands when the menu is tracked.
struct PlaceListener : AsyncPopupMenu::Listener {
  explicit PlaceListener(RECT* out) : m_out(out) {}
  INT_PTR onMessage(HWND window, UINT message, WPARAM wParam, LPARAM) override {
    // Other messages, and other steps of this message, pass without effect.
    if (message == AsyncPopupMenu::kStepMessage && wParam == 1) ::GetWindowRect(window, m_out);
    return 0;
  }
  RECT* m_out;
};

TEST(AsyncPopupMenuTest, APopupAtTheCursorAnswersTheChosenCommandOrZero) {
  qeltest::RecordingHost host;
  // One round picks an item, the other escapes. Both must report to the owner, the second with 0.
  for (const bool choose : {true, false}) {
    SCOPED_TRACE(choose);
    Menus menus;
    Owner owner;
    RECT place{};
    ASSERT_TRUE(qeltest::placeCursor(300, 200));
    Watcher watcher(::GetCurrentThreadId(), L"#32768");
    watcher.run([&](Watcher&, HWND menuWindow) {
      // Nothing is highlighted at first: the first Down reaches item 41, the second 42, and Return
      // chooses it.
      if (choose) {
        ::PostMessageW(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageW(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageW(menuWindow, WM_KEYDOWN, VK_RETURN, 0);
      } else {
        ::PostMessageW(menuWindow, WM_KEYDOWN, VK_ESCAPE, 0);
      }
    });
    const int32_t answer = AsyncPopupMenu::show(&owner, true, host.window, nullptr, menus.menu, menus.popup,
                                                new PlaceListener(&place), AsyncPopupMenu::kAtCursor, 50);
    watcher.join();
    ASSERT_FALSE(watcher.failed);
    EXPECT_EQ(answer, choose ? 42 : 0);
    EXPECT_EQ(owner.heard, std::vector<int32_t>{answer});
    // The horizontal place comes from the cursor at (300, 200), the vertical one from the 50
    // passed in, not from the cursor's 200.
    EXPECT_EQ(place.left, 300);
    EXPECT_EQ(place.top, 50);
  }
}

}  // namespace
