// The parameters dialog as a real child window: the system makes it from
// the template the controls write, the controls' windows answer the user's
// actions, and the dialog stops reaching controls its container dropped.
#include "dialogs/ParametersDialog.h"

#include <gtest/gtest.h>

#include <string>

#include "api/APIMessages.h"
#include "content/Instance.h"
#include "controls/CheckBoxControl.h"
#include "controls/RealEditControl.h"
#include "tests/controls/ClassTestSupport.h"
#include "tests/win/WindowTestSupport.h"

namespace {

using QELdialogs::ParametersDialog;
using qeltest::kBasePart;

// An instance whose controls are read from their text forms.
void load(Instance& instance, std::initializer_list<std::pair<const char*, std::string>> controls) {
  HashedParamList list;
  for (const auto& [key, text] : controls) {
    // Splits at the first space: "checkbox off" gives the keyword "checkbox" and the rest " off",
    // which keeps its leading space and follows the shared base part. Text without a space is all
    // keyword.
    const std::string keyword = text.substr(0, text.find(' '));
    auto made =
        qeltest::readAs(keyword.c_str(), std::string(kBasePart) + text.substr(keyword.size()), nullptr, key);
    ASSERT_NE(made, nullptr) << key;
    // The list takes over the control here; release gives up the local ownership so that it is not
    // deleted twice.
    list.add(key, made.release(), false);
  }
  instance.getControlContainer().addFromParamList(list, true);
}

// The buffer is just large enough for the template header, so the parent has no controls of its
// own.
QELwin::TemplateBytes blankParent() {
  QELwin::TemplateBytes bytes(QELwin::kComposedHeaderSize, 0);
  QELwin::writeComposedHeader(bytes.data(), 0, 0, 0, 400, 300);
  return bytes;
}

// Narrows character by character, which is enough for the plain ASCII texts compared here.
std::string textOf(HWND window) {
  std::wstring text = qeltest::windowTextOf(window);
  return std::string(text.begin(), text.end());
}

// Holds a parent window that records the left-button presses it receives, and the instance shown
// by the dialogs. The dialogs are locals of the tests, so they are destroyed before TearDown
// closes their parent and before the instance goes.
class ParametersDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent.onMessage = [this](HWND, UINT message, WPARAM, LPARAM lParam) -> INT_PTR {
      if (message == WM_LBUTTONDOWN) clicks.push_back(lParam);
      return 0;
    };
    parent.createModeless(nullptr, true, nullptr);
    ASSERT_NE(parent.getHwnd(), nullptr);
  }
  void TearDown() override { parent.close(0); }

  // The instance must be set first, because the dialog's template is written from its controls
  // when the child window is created.
  void open(ParametersDialog& dialog) {
    dialog.setInstance(&instance);
    dialog.createChild(parent.getHwnd(), true, nullptr);
    ASSERT_NE(dialog.getHwnd(), nullptr);
  }
  Control* control(const char* key) { return instance.getControlContainer().findByKey(key); }
  // Finds a control's window by the control's ID. The key must exist in the instance, since the
  // control is used without a check.
  HWND item(const ParametersDialog& dialog, const char* key) {
    return GetDlgItem(dialog.getHwnd(), int(control(key)->getId()));
  }

  qeltest::ApiFactory factory;
  qeltest::TestWindow parent{blankParent()};
  std::vector<LPARAM> clicks;
  Instance instance;
};

TEST_F(ParametersDialogTest, TheControlsWindowsAnswerTheUsersActions) {
  load(instance, {{"check", "checkbox off"}, {"length", "realedit 1.5 noMin noMax linearUnits"}});
  ParametersDialog dialog(nullptr);
  open(dialog);
  HWND box = item(dialog, "check");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(control("check")->getWindow(), box);
  // BM_SETCHECK changes the mark without notifying the parent, so the click has to be reported
  // separately with the WM_COMMAND below.
  SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(dialog.getHwnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), BN_CLICKED), LPARAM(box));
  EXPECT_EQ(static_cast<PrimParam<int>*>(control("check")->getValue())->get(), 1);
  // Checks the beginning of the text alone, leaving room for a unit after the number.
  EXPECT_EQ(textOf(item(dialog, "length")).rfind("1.5", 0), 0u) << textOf(item(dialog, "length"));
  EXPECT_EQ(dialog.getInterpreter(), nullptr);
}

TEST_F(ParametersDialogTest, WithoutControlsTheNoControlsTextStandsAlone) {
  ParametersDialog dialog(nullptr);
  open(dialog);
  // The single control is the dialog's own placeholder; the instance has none.
  ASSERT_EQ(dialog.controlCount(), 1);
  Control* text = dialog.controlAt(0);
  EXPECT_EQ(qeltest::narrow(*text->getKey()), "No Controls");
  EXPECT_EQ(text->getHeight(), ParametersDialog::kPlaceholderHeight);
  const std::string message = qeltest::narrow(TLabel(getAPIMessage(ParametersDialog::kNoControlsMessage)));
  EXPECT_EQ(message.substr(0, 36), "There are no controls to display.  T");
  HWND shown = GetDlgItem(dialog.getHwnd(), int(text->getId()));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(textOf(shown), message);
  // 108 by 5 + 40 dialog units.
  RECT units{0, 0, 108, 45};
  // Converts the expected size to pixels with the dialog's own font, so the check does not depend
  // on the system's font size.
  MapDialogRect(dialog.getHwnd(), &units);
  EXPECT_EQ(dialog.getClientWidth(), units.right);
  EXPECT_EQ(dialog.getClientHeight(), units.bottom);
}

// The factor multiplies what is shown: 2 becomes "20cm" and 3 becomes "30cm". Both fields are
// checked, so refreshing just the first would fail.
TEST_F(ParametersDialogTest, AUnitChangeRedisplaysEveryShownNumber) {
  load(instance, {{"a", "realedit 2 noMin noMax linearUnits"}, {"b", "realedit 3 noMin noMax linearUnits"}});
  ParametersDialog dialog(nullptr);
  open(dialog);
  dialog.setUnit(1, 10.0, "cm");
  EXPECT_DOUBLE_EQ(dialog.getUnits().getFactor(1), 10.0);
  EXPECT_EQ(textOf(item(dialog, "a")), "20cm");
  EXPECT_EQ(textOf(item(dialog, "b")), "30cm");
}

TEST_F(ParametersDialogTest, ADroppedContainerIsNoLongerReached) {
  load(instance, {{"check", "checkbox off"}});
  ParametersDialog dialog(nullptr);
  open(dialog);
  // The ID and the window are fetched before clear, because the control can no longer be looked up
  // afterwards.
  const int id = int(control("check")->getId());
  HWND box = GetDlgItem(dialog.getHwnd(), id);
  instance.getControlContainer().clear();
  EXPECT_EQ(dialog.controlCount(), 0);
  SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageW(dialog.getHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(box)), 0);
  // A unit change walks the shown controls, so it must also cope with the dropped ones.
  dialog.setUnit(1, 2.0, "x");
}

TEST_F(ParametersDialogTest, LeftButtonPressesReachTheParent) {
  ParametersDialog dialog(nullptr);
  open(dialog);
  // The position arrives unchanged, in the dialog's coordinates. No messages are pumped here, so
  // the dialog has to pass the press on before SendMessage returns.
  SendMessageW(dialog.getHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
  EXPECT_EQ(clicks, std::vector<LPARAM>{MAKELPARAM(3, 4)});
}

}  // namespace
