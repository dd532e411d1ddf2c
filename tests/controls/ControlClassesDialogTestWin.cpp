// One dialog holding a control of every class, made by the system from the
// templates the dialog host builds, driven with the messages a user's
// actions send: values read back, the keyboard hand-over messages observed
// at the dialog's parent, and the random buttons showing their bitmap.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/BoxControl.h"
#include "controls/CheckBoxControl.h"
#include "controls/ControlContainer.h"
#include "controls/ControlDialogHost.h"
#include "controls/FileChooserButtonControl.h"
#include "controls/IntegerEditControl.h"
#include "controls/RealEditControl.h"
#include "controls/SliderControl.h"
#include "controls/TextEditControl.h"
#include "tests/controls/ClassTestSupport.h"
#include "tests/controls/ControlTestSupport.h"

namespace {

using QELcontrols::ControlDialogHost;
using qeltest::kBasePart;

// Messages seen by the parent window, in order of arrival. It is global because a window procedure
// has no argument for the test object, and it keeps its entries between tests, so a test clears it
// just before the action it observes.
std::vector<std::string> g_parent;

// The message numbers are assigned at run time, so they cannot be case labels. Registering the
// same string again gives the same number, which is how this procedure recognizes what the sender
// registered.
LRESULT CALLBACK parentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == RegisterWindowMessageA("QELapi Begin Keyboard Control")) g_parent.push_back("begin");
  if (message == RegisterWindowMessageA("QELapi End Keyboard Control")) g_parent.push_back("end");
  return DefWindowProcW(window, message, wParam, lParam);
}

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The host pointer arrives only with WM_INITDIALOG, as the last argument of the create call. It
  // is kept in the window so that later messages can find it.
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
  auto* host = reinterpret_cast<ControlDialogHost*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no host yet; FALSE leaves them to
  // the default handling.
  if (!host) return FALSE;
  return INT_PTR(host->handleMessage(dialog, message, wParam, lParam));
}

// A control in text form: keyword picks the class the creator makes, and part is the class's own
// text, appended to kBasePart, which holds the fields common to all of them.
struct Described {
  const char* key;
  const char* keyword;
  const char* part;
};

const Described kControls[] = {
    {"title", "static", ""},
    {"press", "button", ""},
    {"check", "checkbox", "off"},
    {"combo", "combobox", R"(0 < "red" "green" "blue" >)"},
    {"list", "listbox", R"(0 < "one" "two" >)"},
    {"text", "textedit", R"("start")"},
    {"whole", "intedit", "1 hasMin 0 hasMax 100 noUnits"},
    {"real", "realedit", "1 noMin noMax noUnits"},
    {"bar", "slider", "2 hasMin 0 hasMax 10 noUnits"},
    {"file", "fileChooser", R"("none" "Open" "Texts" "*.txt")"},
    {"filter", "filter", R"(off textureKey "skin")"},
    {"fixed", "constantcontrol", "int 3"},
};

class ControlClassesDialogTestWin : public ::testing::Test {
 protected:
  // The order matters: the common control classes must exist before the dialog creates its items,
  // and the controls must be complete before the template is built from them. A failed ASSERT
  // leaves this function early, but TearDown still runs.
  void SetUp() override {
    INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_UPDOWN_CLASS | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&classes));
    module = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &parentProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = L"QELClassesParent";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    parent = CreateWindowExW(0, L"QELClassesParent", L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 400, 900, nullptr,
                             nullptr, module, nullptr);
    ASSERT_NE(parent, nullptr);
    HashedParamList list;
    for (const Described& d : kControls) {
      auto made = qeltest::readAs(d.keyword, std::string(kBasePart) + d.part, nullptr, d.key);
      ASSERT_NE(made, nullptr) << d.keyword;
      // The list adopts the object, so the owning pointer has to let go of it here or it would be
      // released twice.
      list.add(d.key, made.release(), false);
    }
    container.addFromParamList(list, true);
    // Must come before buildTemplate, since a random button is an item of its own in the dialog,
    // found at the control's id plus 1.
    for (const char* key : {"check", "combo", "text", "bar"}) control(key)->setRandomButton(true);
    host.bind(&container);
    int32_t size = 0;
    uint8_t* bytes = host.buildTemplate(&size);
    ASSERT_NE(bytes, nullptr);
    dialog = CreateDialogIndirectParamW(module, reinterpret_cast<const DLGTEMPLATE*>(bytes), parent, &dialogProc,
                                        reinterpret_cast<LPARAM>(&host));
    // The system reads the template only during the create call, so the bytes can go right after
    // it, even before the result is checked.
    QELbase::release(bytes);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(parent, SW_SHOW);
    ShowWindow(dialog, SW_SHOW);
  }
  // The dialog goes first, because destroying the parent would take it along and leave a stale
  // handle. The class can be unregistered only when no window of it is left. The handles are
  // tested because SetUp may have stopped before making them.
  void TearDown() override {
    if (dialog) DestroyWindow(dialog);
    if (parent) DestroyWindow(parent);
    UnregisterClassW(L"QELClassesParent", module);
  }

  Control* control(const char* key) { return container.findByKey(key); }
  // A control's items have consecutive ids: extra 0 is the main item, and 1 is its companion, the
  // random button or the spin buttons of a number field.
  HWND item(const char* key, uint32_t extra = 0) { return GetDlgItem(dialog, int(control(key)->getId() + extra)); }
  // Sends the notification the item itself would send, with the id in the low word and the code in
  // the high word. It is needed because setting a selection or losing focus by program does not
  // produce every notification a user's action would.
  void command(HWND window, WORD code) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), code), LPARAM(window));
  }
  // The value is cast unchecked, so the key must name a control with a text value; number below
  // needs one with an int value in the same way.
  std::string text(const char* key) { return qeltest::narrow(*static_cast<TLabel*>(control(key)->getValue())); }
  int number(const char* key) { return static_cast<PrimParam<int>*>(control(key)->getValue())->get(); }

  // Declared first so that the factory is registered before the container exists and withdrawn
  // only after the container and its values are gone.
  qeltest::ApiFactory factory;
  HINSTANCE module = nullptr;
  HWND parent = nullptr;
  HWND dialog = nullptr;
  ControlContainer container;
  ControlDialogHost host;
};

TEST_F(ControlClassesDialogTestWin, EveryItemIsMadeAndShowsItsControlsValue) {
  // The template's items all exist: the invisible filter and constant make none.
  int children = 0;
  // The comma expression counts the window and then returns TRUE, since returning FALSE would end
  // the enumeration at the first child.
  EnumChildWindows(dialog, [](HWND, LPARAM count) { return ++*reinterpret_cast<int*>(count), TRUE; },
                   LPARAM(&children));
  int32_t items = 0;
  for (int32_t i = 0; i < host.count(); ++i) items += host.control(i)->getItemCount();
  EXPECT_EQ(children, items);
  EXPECT_EQ(control("filter")->getItemCount(), 0);
  wchar_t buffer[64] = {};
  GetWindowTextW(item("text"), buffer, 64);
  EXPECT_EQ(std::wstring(buffer), L"start");
  GetWindowTextW(item("whole"), buffer, 64);
  EXPECT_EQ(std::wstring(buffer), L"1");
  EXPECT_EQ(SendMessageW(item("bar"), TBM_GETPOS, 0, 0), 2);
  EXPECT_EQ(SendMessageW(item("combo"), CB_GETCOUNT, 0, 0), 3);
  // The random buttons show bitmap resource 185.
  for (const char* key : {"check", "combo", "text"}) {
    // BM_GETIMAGE returns the bitmap's handle, or 0 when the button has none.
    EXPECT_NE(SendMessageW(item(key, 1), BM_GETIMAGE, IMAGE_BITMAP, 0), 0) << key;
  }
}

TEST_F(ControlClassesDialogTestWin, ClicksAndSelectionsReachTheControls) {
  qeltest::ChosenFile files;
  SendMessageW(item("check"), BM_CLICK, 0, 0);
  EXPECT_EQ(number("check"), 1);
  SendMessageW(item("check"), BM_CLICK, 0, 0);
  EXPECT_EQ(number("check"), 0);

  // "blue" is entry 0 of the sorted box and item 2 of the control.
  SendMessageW(item("combo"), CB_SETCURSEL, 0, 0);
  // CB_SETCURSEL changes the box without notifying the dialog, so the selection reaches the
  // control only through this message; the list box below needs the same.
  command(item("combo"), CBN_SELCHANGE);
  EXPECT_EQ(text("combo"), "blue");
  SendMessageW(item("list"), LB_SETCURSEL, 1, 0);
  command(item("list"), LBN_SELCHANGE);
  EXPECT_EQ(text("list"), "two");

  SendMessageW(item("file"), BM_CLICK, 0, 0);
  EXPECT_EQ(text("file"), "chosen.txt");
}

TEST_F(ControlClassesDialogTestWin, TypedTextIsCommittedAtFocusLossAndEnter) {
  HWND field = item("text");
  SetWindowTextW(field, L"typed");
  command(field, EN_KILLFOCUS);
  EXPECT_EQ(text("text"), "typed");

  // A second start installs the key handling again on the same field: it
  // replaces itself, so Enter is still handled once.
  SendMessageW(dialog, WM_INITDIALOG, 0, LPARAM(&host));
  // Focus is set before the record is cleared, so messages caused by gaining focus do not mix with
  // those caused by Enter.
  SetFocus(field);
  SetWindowTextW(field, L"entered");
  g_parent.clear();
  SendMessageW(field, WM_CHAR, VK_RETURN, 0);
  EXPECT_EQ(text("text"), "entered");
  // Enter gives the keyboard back and takes it again, as the field keeps the focus. A single pair
  // shows that the key was handled once, despite the second start.
  EXPECT_EQ(g_parent, (std::vector<std::string>{"end", "begin"}));
  EXPECT_EQ(GetFocus(), field);
  SendMessageW(field, WM_CHAR, VK_TAB, 0);
  EXPECT_NE(GetFocus(), field);

  SetWindowTextW(item("whole"), L"250");
  command(item("whole"), EN_KILLFOCUS);
  EXPECT_EQ(number("whole"), 100);  // clamped to the maximum
  // Sets the position on the spin item beside the field; the focus loss then commits it. 42 lies
  // within 0 to 100 and is stored unchanged.
  SendMessageW(item("whole", 1), UDM_SETPOS32, 0, 42);
  command(item("whole"), EN_KILLFOCUS);
  EXPECT_EQ(number("whole"), 42);

  SetWindowTextW(item("real"), L"2.5");
  command(item("real"), EN_KILLFOCUS);
  EXPECT_DOUBLE_EQ(static_cast<PrimParam<double>*>(control("real")->getValue())->get(), 2.5);
  // A click on the up arrow, written out by hand: the dialog gets the sender, its id and a change
  // of 1. One step is 0.01 for this field, so 2.5 becomes 2.51.
  NMUPDOWN up{};
  up.hdr.hwndFrom = item("real", 1);
  up.hdr.idFrom = UINT_PTR(GetDlgCtrlID(up.hdr.hwndFrom));
  up.hdr.code = UINT(UDN_DELTAPOS);
  up.iDelta = 1;
  SendMessageW(dialog, WM_NOTIFY, up.hdr.idFrom, LPARAM(&up));
  EXPECT_DOUBLE_EQ(static_cast<PrimParam<double>*>(control("real")->getValue())->get(), 2.51);
}

TEST_F(ControlClassesDialogTestWin, SliderDragsAndArrowKeysStoreThePosition) {
  HWND bar = item("bar");
  SendMessageW(bar, TBM_SETPOS, TRUE, 7);
  // TBM_SETPOS moves the thumb without notifying the dialog. This is the message a trackbar sends
  // when the mouse lets go of it, and it makes the control store the 7.
  NMHDR released{bar, UINT_PTR(GetDlgCtrlID(bar)), UINT(NM_RELEASEDCAPTURE)};
  SendMessageW(dialog, WM_NOTIFY, released.idFrom, LPARAM(&released));
  EXPECT_EQ(number("bar"), 7);
  SetFocus(bar);
  // The keys go to the trackbar itself, which moves from 7 to 8; here no notification is built by
  // hand.
  SendMessageW(bar, WM_KEYDOWN, VK_RIGHT, 0);
  SendMessageW(bar, WM_KEYUP, VK_RIGHT, 0);
  EXPECT_EQ(number("bar"), 8);
  // The other direction: a value set on the control has to move the thumb on the screen.
  static_cast<SliderControl*>(control("bar"))->setValue(3);
  EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 3);
}

}  // namespace
