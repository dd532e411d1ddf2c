// The randomize dialogs as the controls open them: a parameter control's
// random button in a parameters dialog opens the modal dialog, a script
// run inside its loop plays the user, and the control's value afterwards
// shows what was chosen.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/PrimParam.h"
#include "content/Instance.h"
#include "controls/FileChooserButtonControl.h"
#include "controls/IntegerEditControl.h"
#include "controls/RealEditControl.h"
#include "controls/TextEditControl.h"
#include "dialogs/DialogsRegistration.h"
#include "dialogs/ParameterControlDialogs.h"
#include "dialogs/ParametersDialog.h"
#include "dialogs/RandomizeNumDlg.h"
#include "dialogs/RandomizeTextDlg.h"
#include "tests/controls/ClassTestSupport.h"
#include "tests/win/WindowTestSupport.h"

namespace {

using QELdialogs::RandomizeNumDlg;
using QELdialogs::RandomizeTextDlg;

// The common start of each control's description. It ends in a space so that a control's own part
// can be appended, and its "Cap" is the caption that appears in the randomize dialog's title.
constexpr const char* kPlain = R"("Cap" visible enabled <> doesNotAffectOthers )";

// The script for the next randomize dialog, run once inside its modal loop.
std::function<void(HWND)> g_script;
// Tells a dialog whose script ran from one that never appeared, in which case the captured strings
// would just stay empty.
bool g_opened = false;

BOOL CALLBACK findRandomize(HWND window, LPARAM found) {
  // Either field identifies a randomize dialog, the minimum field for numbers and the list for
  // texts. A dialog not yet visible is passed over, and the next timer tick finds it.
  const bool ours =
      GetDlgItem(window, RandomizeNumDlg::kMinField) || GetDlgItem(window, RandomizeTextDlg::kList);
  if (!IsWindowVisible(window) || !ours) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

void CALLBACK runScript(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), findRandomize, LPARAM(&dialog));
  // The timer stays alive until the dialog is up, so this runs again at each tick.
  if (!dialog) return;
  // Stopped before the script runs, since a script that pumps messages could otherwise enter this
  // function again.
  KillTimer(nullptr, timer);
  g_opened = true;
  qeltest::boundModal(dialog);
  auto script = std::move(g_script);
  // A moved-from std::function has an unspecified value, so it is cleared explicitly.
  g_script = nullptr;
  if (script) script(dialog);
}

std::string text(HWND dialog, int id) {
  wchar_t buffer[256] = {};
  GetDlgItemTextW(dialog, id, buffer, 256);
  return std::string(buffer, buffer + wcslen(buffer));
}

std::string windowText(HWND window) {
  const std::wstring shown = qeltest::windowTextOf(window);
  return std::string(shown.begin(), shown.end());
}

void setField(HWND dialog, int id, const wchar_t* value) {
  SetDlgItemTextW(dialog, id, value);
  // Setting the text alone does not mean that the user is done. The focus notification makes the
  // dialog take the value: in the range test this turns 45 into 40.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), LPARAM(GetDlgItem(dialog, id)));
}

void click(HWND dialog, int id) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}

// Sends the notification an up-down control gives its parent before it moves. A delta of -1 lowers
// the field by one step.
void spin(HWND dialog, int arrows, int delta) {
  NMUPDOWN change{};
  change.hdr.hwndFrom = GetDlgItem(dialog, arrows);
  change.hdr.idFrom = UINT_PTR(arrows);
  change.hdr.code = UDN_DELTAPOS;
  change.iDelta = delta;
  SendMessageW(dialog, WM_NOTIFY, WPARAM(arrows), LPARAM(&change));
}

QELwin::TemplateBytes blankParent() {
  QELwin::TemplateBytes bytes(QELwin::kComposedHeaderSize, 0);
  QELwin::writeComposedHeader(bytes.data(), 0, 0, 0, 400, 300);
  return bytes;
}

class RandomizeDialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { QELdialogs::registerDialogs(); }
  void SetUp() override {
    // One stored unit is shown as 10, so with linearUnits a stored 1 reads 10 and 3 reads 30;
    // controls with noUnits show their stored value.
    units.set(1, 10.0, "cm");
    parent.createModeless(nullptr, true, nullptr);
    ASSERT_NE(parent.getHwnd(), nullptr);
  }
  void TearDown() override {
    // The dialog is a child of parent, so it is closed first.
    dialog.reset();
    parent.close(0);
  }

  // The controls in a parameters dialog shown in units, each with its random button.
  void show(std::initializer_list<std::tuple<const char*, const char*, std::string>> controls) {
    HashedParamList list;
    for (const auto& [key, keyword, part] : controls) {
      auto made = qeltest::readAs(keyword, std::string(kPlain) + part, nullptr, key);
      ASSERT_NE(made, nullptr) << key;
      // Ownership passes to the list here, which is why the controls are looked up by key
      // afterwards.
      list.add(key, made.release(), false);
    }
    instance.getControlContainer().addFromParamList(list, true);
    // Comes before the dialog is created; randomize() later needs the id of this button.
    for (const auto& c : controls) control(std::get<0>(c))->setRandomButton(true);
    dialog = std::make_unique<QELdialogs::ParametersDialog>(&units);
    dialog->setInstance(&instance);
    dialog->createChild(parent.getHwnd(), true, nullptr);
    ASSERT_NE(dialog->getHwnd(), nullptr);
  }
  Control* control(const char* key) { return instance.getControlContainer().findByKey(key); }
  // Clicks the control's random button with the script ready for the dialog it opens.
  template <class T>
  void randomize(const char* key, std::function<void(HWND)> script) {
    // Unchecked, so T has to be the control's real class.
    auto* target = static_cast<T*>(control(key));
    const uint32_t id = target->randomButton().button()->getId();
    g_script = std::move(script);
    g_opened = false;
    // Started before the click, because SendMessageW returns only after the modal dialog has
    // closed; the timer fires inside that dialog's message loop.
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, runScript);
    SendMessageW(dialog->getHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 LPARAM(GetDlgItem(dialog->getHwnd(), int(id))));
    KillTimer(nullptr, timer);
    // Scripts capture the test's locals by reference, so one that never ran must not be left for a
    // later dialog.
    g_script = nullptr;
  }
  int number(const char* key) { return static_cast<PrimParam<int>*>(control(key)->getValue())->get(); }
  double real(const char* key) { return static_cast<PrimParam<double>*>(control(key)->getValue())->get(); }
  std::string value(const char* key) {
    return qeltest::narrow(*static_cast<TLabel*>(control(key)->getValue()));
  }

  qeltest::ApiFactory factory;
  Units units;
  qeltest::TestWindow parent{blankParent()};
  Instance instance;
  std::unique_ptr<QELdialogs::ParametersDialog> dialog;
};

TEST_F(RandomizeDialogsTest, ARangeIsShownInTheDisplayUnitAndClampedToTheLimits) {
  // The two further controls supply the starting range through their names, "Random", the key and
  // the end: stored 1 and 3 show as 10 and 30. The limit of 4 shows as 40.
  show({{"count", "intedit", "2 hasMin 0 hasMax 4 linearUnits"},
        {"Random count Minimum", "intedit", "1 noMin noMax noUnits"},
        {"Random count Maximum", "intedit", "3 noMin noMax noUnits"}});
  std::string title, shownMin, shownMax, clamped;
  randomize<IntegerEditControl>("count", [&](HWND d) {
    title = windowText(d);
    shownMin = text(d, RandomizeNumDlg::kMinField);
    shownMax = text(d, RandomizeNumDlg::kMaxField);
    // 45 would be 4.5 stored, which is above the maximum of 4, so the field goes back to 40.
    setField(d, RandomizeNumDlg::kMaxField, L"45");
    clamped = text(d, RandomizeNumDlg::kMaxField);
    setField(d, RandomizeNumDlg::kMinField, L"40");
    click(d, RandomizeNumDlg::kRandomize);
  });
  ASSERT_TRUE(g_opened);
  EXPECT_EQ(title, "Randomize - Cap");
  EXPECT_EQ(shownMin, "10");
  EXPECT_EQ(shownMax, "30");
  EXPECT_EQ(clamped, "40");
  // Both ends at the maximum: the draw can only give 4.
  EXPECT_EQ(number("count"), 4);
}

TEST_F(RandomizeDialogsTest, ShownIntegersRoundTowardZeroAndUpFromAHalf) {
  struct Case {
    const char* value;
    const char* low;
    const char* high;
  };
  // Without limits the range is half and twice the value: 2.5 and -2.5.
  for (const Case& c : {Case{"5", "3", "10"}, Case{"-5", "-2", "-10"}}) {
    // The key is used again in each pass. The dialog of the pass before is already gone, so it
    // does not show controls that are being cleared.
    instance.getControlContainer().clear();
    show({{"count", "intedit", std::string(c.value) + " noMin noMax noUnits"}});
    std::string low, high;
    randomize<IntegerEditControl>("count", [&](HWND d) {
      low = text(d, RandomizeNumDlg::kMinField);
      high = text(d, RandomizeNumDlg::kMaxField);
      click(d, IDCANCEL);
    });
    // A half rounds upward on both sides of zero: 2.5 gives 3 and -2.5 gives -2. For -5 the ends
    // are not swapped, so the minimum field shows -2 and the maximum -10.
    EXPECT_EQ(low, c.low) << c.value;
    EXPECT_EQ(high, c.high) << c.value;
    EXPECT_EQ(std::to_string(number("count")), c.value);
    dialog.reset();
  }
}

TEST_F(RandomizeDialogsTest, ARealRangeArrowStepsAHundredthOfTheShownUnit) {
  show({{"length", "realedit", "1.5 hasMin 0 hasMax 10 linearUnits"}});
  std::string before, after, lowAfter;
  randomize<RealEditControl>("length", [&](HWND d) {
    before = text(d, RandomizeNumDlg::kMaxField);
    spin(d, RandomizeNumDlg::kMaxArrows, -1);
    after = text(d, RandomizeNumDlg::kMaxField);
    spin(d, RandomizeNumDlg::kMinArrows, -5);
    lowAfter = text(d, RandomizeNumDlg::kMinField);
    click(d, IDCANCEL);
  });
  // With limits and no controls that set a range, the maximum starts at the limit: 10 shows as
  // 100.0000, not twice the value. One step is 0.01 as shown, or 0.001 stored.
  EXPECT_EQ(before, "100.0000");
  EXPECT_EQ(after, "99.9900");
  // The minimum cannot go below the control's minimum of 0.
  EXPECT_EQ(lowAfter, "0.0000");
  EXPECT_DOUBLE_EQ(real("length"), 1.5);
}

TEST_F(RandomizeDialogsTest, ApplyFactorScalesTheValueAndIsOfferedNextTime) {
  show({{"count", "intedit", "4 hasMin 0 hasMax 100 noUnits"}});
  randomize<IntegerEditControl>("count", [&](HWND d) {
    setField(d, RandomizeNumDlg::kFactorField, L"1.5");
    click(d, RandomizeNumDlg::kApplyFactor);
  });
  // 4 times 1.5 is 6, which lies inside the limits of 0 and 100.
  EXPECT_EQ(number("count"), 6);
  EXPECT_DOUBLE_EQ(RandomizeNumDlg::lastFactor(), 1.5);
  std::string offered;
  randomize<IntegerEditControl>("count", [&](HWND d) {
    offered = text(d, RandomizeNumDlg::kFactorField);
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(RandomizeNumDlg::kFactorField, EN_SETFOCUS), 0);
    // Closing with OK must not apply the offered factor again, which would turn 6 into 9.
    click(d, IDOK);
  });
  EXPECT_EQ(offered, "1.5000");
  EXPECT_EQ(number("count"), 6);
  // The last factor is static and would otherwise be offered to later tests.
  RandomizeNumDlg::setLastFactor(1.0);
}

TEST_F(RandomizeDialogsTest, ATextIsPickedFromTheRowsTypedIn) {
  show({{"name", "textedit", R"("start")"}});
  std::string addText;
  int rowsAfterDelete = -1;
  randomize<TextEditControl>("name", [&](HWND d) {
    addText = text(d, RandomizeTextDlg::kAdd);
    HWND list = GetDlgItem(d, RandomizeTextDlg::kList);
    for (const wchar_t* typed : {L"beta", L"alpha", L"gamma"}) {
      click(d, RandomizeTextDlg::kAdd);
      HWND edit = HWND(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0));
      ASSERT_NE(edit, nullptr);
      SetWindowTextW(edit, typed);
      // Taking the focus away ends the label editing and puts the typed text into the row;
      // otherwise the next Add would find the edit still open.
      SetFocus(GetDlgItem(d, RandomizeTextDlg::kAdd));
    }
    // Rows stay sorted; the selected row goes.
    ListView_SetItemState(list, 2, LVIS_SELECTED, LVIS_SELECTED);
    click(d, RandomizeTextDlg::kDelete);
    // Sorted, row 2 is gamma, so alpha and beta remain for the draw. The count is taken now
    // because the list is gone once the dialog closes.
    rowsAfterDelete = ListView_GetItemCount(list);
    click(d, RandomizeTextDlg::kRandomize);
  });
  ASSERT_TRUE(g_opened);
  // The text is always set: the resource's access key goes with it.
  EXPECT_EQ(addText, "Add");
  EXPECT_EQ(rowsAfterDelete, 2);
  EXPECT_TRUE(value("name") == "alpha" || value("name") == "beta") << value("name");
}

TEST_F(RandomizeDialogsTest, NoRowsKeepTheValueAndAFileChoosersDialogIsNamedAfterIt) {
  show({{"name", "textedit", R"("start")"}, {"file", "fileChooser", R"("none" "Open" "Texts" "*.txt")"}});
  randomize<TextEditControl>("name", [&](HWND d) { click(d, RandomizeTextDlg::kRandomize); });
  EXPECT_EQ(value("name"), "start");
  std::string title, addText;
  randomize<FileChooserButtonControl>("file", [&](HWND d) {
    title = windowText(d);
    addText = text(d, RandomizeTextDlg::kAdd);
    click(d, IDCANCEL);
  });
  // Compared with the control's live window text, so the check follows whatever the control itself
  // displays.
  EXPECT_EQ(title, "Randomize - " + windowText(HWND(control("file")->getWindow())));
  EXPECT_EQ(addText, "Add...");
  EXPECT_EQ(value("file"), "none");
}

TEST_F(RandomizeDialogsTest, OtherControlsGetNoDialog) {
  show({{"check", "checkbox", "off"}});
  g_opened = false;
  // Cancels a dialog that should not have opened, so that the test fails at the end instead of
  // hanging in a modal loop.
  g_script = [](HWND d) { click(d, IDCANCEL); };
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, runScript);
  QELdialogs::ParameterControlDialogs::implementation().runRandomizeNumber(control("check"));
  QELdialogs::ParameterControlDialogs::implementation().runRandomizeText(control("check"));
  QELdialogs::ParameterControlDialogs::implementation().runRandomizeText(nullptr);
  // Leaves time for several ticks of the 10 ms timer, so a dialog that appeared without blocking
  // would be found as well.
  qeltest::pumpFor(50);
  KillTimer(nullptr, timer);
  g_script = nullptr;
  EXPECT_FALSE(g_opened);
}

}  // namespace
