// A dialog made by the system from a control's own template: the items it
// creates read back as the controls built them, and the controls' messages
// reach the dialog and its parent.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ControlContainer.h"
#include "controls/ControlDialogHost.h"
#include "tests/controls/ControlTestSupport.h"

namespace {

using QELcontrols::ControlDialogHost;
using qeltest::LoadedContainer;
using qeltest::newProbe;

// The window procedures are plain callbacks, so they report through a global. The test clears it
// before each step whose messages it compares.
std::vector<std::string> g_log;

// Characters from 128 upwards become '?', which is enough for the ASCII keys logged here.
std::string narrow(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) out += *text < 128 ? char(*text) : '?';
  return out;
}

LRESULT CALLBACK parentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) g_log.push_back("parent button " + std::to_string(wParam));
  return DefWindowProcW(window, message, wParam, lParam);
}

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The creation parameter, the host, arrives with WM_INITDIALOG and is kept in the window's user
  // data. Messages sent before that find null there and are left to the default handling.
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
  auto* host = reinterpret_cast<ControlDialogHost*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  // RegisterWindowMessage gives the same number for the same string, so the dialog recognises the
  // library's messages by their text alone.
  if (message == RegisterWindowMessageA("QELapi Update Control Display")) {
    g_log.push_back("update " + std::to_string(int64_t(wParam)) +
                    (HWND(lParam) == GetDlgItem(dialog, int(wParam)) ? " item" : " other"));
  } else if (message == RegisterWindowMessageA("QELapi Notify Parameter Change")) {
    // Here lParam points to the wide text of the control's key, which is copied at once.
    g_log.push_back("notify " + std::to_string(int64_t(wParam)) + " " +
                    narrow(reinterpret_cast<wchar_t*>(lParam)));
  }
  if (!host) return FALSE;
  return INT_PTR(host->handleMessage(dialog, message, wParam, lParam));
}

TEST(ControlDialogTestWin, TemplateMakesADialogWhoseItemsAndMessagesMatchTheControls) {
  const HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &parentProc;
  windowClass.hInstance = module;
  windowClass.lpszClassName = L"QELRecordingParent";
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  HWND parent = CreateWindowExW(0, L"QELRecordingParent", L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300,
                                nullptr, nullptr, module, nullptr);
  ASSERT_NE(parent, nullptr);

  // The literal is split before the e because a hex escape takes in all hex digits that follow;
  // unsplit, it would read as \xDFe.
  LoadedContainer loaded({newProbe("a",
                                   "Gr\xF6\xDF"
                                   "e"),
                          newProbe("b", "B")});
  // The euro sign lies outside Latin-1, so this caption shows that 16-bit characters survive the
  // way through the template.
  loaded.get("b")->setCaption(TLabel(u"\u20AC uro"));
  ControlDialogHost host;
  host.bind(&loaded.container);
  int32_t size = 0;
  uint8_t* bytes = host.buildTemplate(&size);
  ASSERT_NE(bytes, nullptr);
  // WM_INITDIALOG is handled inside this call, so the controls have their windows when it returns,
  // and the template bytes can be released straight afterwards.
  HWND dialog = CreateDialogIndirectParamW(module, reinterpret_cast<const DLGTEMPLATE*>(bytes), parent,
                                           &dialogProc, reinterpret_cast<LPARAM>(&host));
  QELbase::release(bytes);
  ASSERT_NE(dialog, nullptr);

  HWND itemA = GetDlgItem(dialog, 1150);
  HWND itemB = GetDlgItem(dialog, 1151);
  ASSERT_NE(itemA, nullptr);
  ASSERT_NE(itemB, nullptr);
  EXPECT_EQ(loaded.get("a")->getWindow(), itemA);
  EXPECT_EQ(loaded.get("b")->getWindow(), itemB);
  wchar_t text[64] = {};
  GetWindowTextW(itemA, text, 64);
  EXPECT_EQ(std::wstring(text), std::wstring(L"Gr\u00F6\u00DFe"));
  GetWindowTextW(itemB, text, 64);
  EXPECT_EQ(std::wstring(text), std::wstring(L"\u20AC uro"));
  wchar_t className[32] = {};
  GetClassNameW(itemA, className, 32);
  // Window class names ignore case, hence the comparison without it.
  EXPECT_EQ(_wcsicmp(className, L"Button"), 0);
  EXPECT_EQ(loaded.get("a")->messages.front(), uint32_t(WM_INITDIALOG));

  g_log.clear();
  const PrimParam<int> seven(7);
  // The messages are sent, not posted, so both are in the log when the call returns: first the
  // update with the control's id and window, then the notification with its key.
  loaded.get("a")->setValueIfEnabled(&seven);
  EXPECT_EQ(g_log, (std::vector<std::string>{"update 1150 item", "notify 1150 a"}));

  // The id goes in the low word and the notification code in the high word, the layout the host
  // takes apart.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1151, BN_CLICKED), LPARAM(itemB));
  EXPECT_EQ(loaded.get("b")->messages.back(), uint32_t(WM_COMMAND));
  g_log.clear();
  SendMessageW(dialog, WM_LBUTTONDOWN, 3, 0);
  // The dialog hands the button press to its parent with wParam intact.
  EXPECT_EQ(g_log, std::vector<std::string>{"parent button 3"});

  // The dialog holds a bare pointer to the host, so it is destroyed while the host and the
  // controls still exist.
  DestroyWindow(dialog);
  EXPECT_EQ(loaded.get("b")->messages.back(), uint32_t(WM_DESTROY));
  DestroyWindow(parent);
  // A window class can be unregistered when no window of it is left, so the parent goes first.
  UnregisterClassW(L"QELRecordingParent", module);
}

}  // namespace
