/*
 * Drives the panels of the mass-edit dialog through window messages, the way a user's clicks and
 * typing would reach them. A cell activation or a command puts the dialog in a mode, the matching
 * panel appears, and the helpers type, press, spin or leave its controls. Results are read from
 * the entries' edit targets and the table cells, while the placed instances are checked to keep
 * their values where a test ends without a commit. Tree d is left unselected throughout, so it
 * shows whether an apply reaches beyond the selection.
 */
#include "dialogs/MassEditPanels.h"

#include <gtest/gtest.h>

#include "tests/dialogs/MassEditDialogSupport.h"

namespace {

using QELdialogs::MassEditDialog;
using QELdialogs::MassEditFramePanel;
using QELdialogs::MassEditHeightPanel;
using qeltest::Scene;

// Three selected trees and one that is not, each with the frame and
// self-illumination controls too; the dialog open on the first tree.
class MassEditPanelsTest : public qeltest::MassEditDialogTest {
 public:
  // The base set-up has to come first, and the dialog is opened last so that it starts with all
  // four trees.
  void SetUp() override {
    MassEditDialogTest::SetUp();
    for (const char* name : {"a", "b", "c", "d"}) {
      add(name, 3, name[0] != 'd', nullptr, 0,
          {qeltest::checkBox("Cycle", 1), qeltest::checkBox("Ping Pong", 0), qeltest::checkBox("Use Specified Frame", 0),
           qeltest::integerEdit("Ping Pong Begin Frame", 2), qeltest::integerEdit("Ping Pong Start Frame", 1),
           qeltest::integerEdit("Ping Pong End Frame", 9), qeltest::integerEdit("Current Frame", 5),
           qeltest::realEdit("Self Illumination", 0.25)});
    }
    open();
  }

  // Asked afresh on each use, because changing the mode replaces the panel and its window.
  HWND panel() const { return dialog->panel() ? dialog->panel()->getHwnd() : nullptr; }
  std::wstring textOf(int32_t id) const { return qeltest::windowTextOf(::GetDlgItem(panel(), id)); }
  // Setting the text does not move the focus, so a limit that is enforced when the box is left
  // takes effect only after leave.
  void type(int32_t id, const wchar_t* text) const { ::SetDlgItemTextW(panel(), id, text); }
  // Sends just the click notification; the button's own check state is not touched.
  void press(int32_t id) const { ::SendMessageW(panel(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  // Since press leaves the check mark alone, the state is flipped here first, as a real click on
  // an automatic check box would do before notifying its parent.
  void toggle(int32_t id) const {
    const bool on = ::IsDlgButtonChecked(panel(), id) == BST_CHECKED;
    ::CheckDlgButton(panel(), id, on ? BST_UNCHECKED : BST_CHECKED);
    press(id);
  }
  void leave(int32_t id) const { ::SendMessageW(panel(), WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), 0); }
  // Builds the notification an up-down control sends before it moves; the panel works out the new
  // text from the delta.
  void spin(int32_t id, int delta) const {
    NMUPDOWN change{};
    change.hdr.hwndFrom = ::GetDlgItem(panel(), id);
    change.hdr.idFrom = UINT_PTR(id);
    change.hdr.code = UDN_DELTAPOS;
    change.iDelta = delta;
    ::SendMessageW(panel(), WM_NOTIFY, WPARAM(id), LPARAM(&change));
  }
  // Reads the working copy if the entry has one and the placed instance otherwise, so it shows
  // pending edits.
  std::string targetValue(int row, const char* key) const { return Scene::valueOf(entryOfRow(row)->getEditTarget(), key); }
};

TEST_F(MassEditPanelsTest, TheHeightPanelShowsSetsScalesAndDrawsInUnitOne) {
  activate(1, 6);
  ASSERT_EQ(dialog->mode(), uint32_t(MassEditDialog::kModeHeight));
  ASSERT_NE(panel(), nullptr);
  // The trees store a height of 2 and unit 1 shows it as 200, a factor of 100, which the numbers
  // below follow as well.
  EXPECT_EQ(textOf(MassEditHeightPanel::kHeight), L"200.0000");
  EXPECT_EQ(textOf(MassEditHeightPanel::kFactor), L"1.00");

  type(MassEditHeightPanel::kHeight, L"2.5");
  spin(MassEditHeightPanel::kHeightSpin, 1);
  // One spin step is 0.01 in shown units, added to the typed text: 2.5 becomes 2.51.
  EXPECT_EQ(textOf(MassEditHeightPanel::kHeight), L"2.5100");
  type(MassEditHeightPanel::kHeight, L"-4");
  leave(MassEditHeightPanel::kHeight);
  // A negative height is raised to 0 on leaving the box.
  EXPECT_EQ(textOf(MassEditHeightPanel::kHeight), L"0.0000");

  type(MassEditHeightPanel::kHeight, L"150");
  press(MassEditHeightPanel::kHeightApply);
  // The typed 150 is divided by 100 before it is stored, giving 1.5, and row 3 is not selected and
  // keeps its 2.
  for (int row = 0; row < 3; ++row) EXPECT_EQ(targetValue(row, "Height"), "1.5") << row;
  EXPECT_EQ(targetValue(3, "Height"), "2");
  EXPECT_EQ(cell(0, 6), "150.00");

  // A factor beyond its limit scales by the limit.
  type(MassEditHeightPanel::kFactor, L"300");
  press(MassEditHeightPanel::kFactorApply);
  // The targets stood at 1.5, so 375 means that 250 was applied and not the typed 300.
  EXPECT_EQ(targetValue(2, "Height"), "375");

  type(MassEditHeightPanel::kLow, L"100");
  type(MassEditHeightPanel::kHigh, L"300");
  press(MassEditHeightPanel::kRandomApply);
  for (int row = 0; row < 3; ++row) {
    const double height = std::stod(targetValue(row, "Height"));
    // The random heights cannot be predicted, so just the range is checked: 100 to 300 shown is
    // 1.0 to 3.0 stored.
    EXPECT_GE(height, 1.0);
    EXPECT_LE(height, 3.0);
  }
  // All the applies went to working copies; without a commit the placed trees still hold 2.
  for (Instance* instance : instances) EXPECT_EQ(Scene::valueOf(instance, "Height"), "2");
}

TEST_F(MassEditPanelsTest, TheSelfIlluminationPanelWorksInPercent) {
  activate(0, 7);
  ASSERT_EQ(dialog->mode(), uint32_t(MassEditDialog::kModeSelfIllum));
  EXPECT_EQ(textOf(1058), L"25.0");
  spin(1059, 3);
  // A spin step is a tenth of a percent, so a delta of 3 takes 25.0 to 25.3.
  EXPECT_EQ(textOf(1058), L"25.3");
  type(1058, L"45");
  press(1075);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(targetValue(row, "Self Illumination"), "0.45") << row;
  EXPECT_EQ(targetValue(3, "Self Illumination"), "0.25");
  EXPECT_EQ(cell(1, 7), "45.0");
  type(1058, L"180");
  leave(1058);
  // 180 percent is cut to 100 on leaving. The corrected text has four decimals, unlike the one
  // decimal the panel shows on loading.
  EXPECT_EQ(textOf(1058), L"100.0000");
}

TEST_F(MassEditPanelsTest, TheFramePanelsChoicesExcludeEachOtherAndApplyToTheSelection) {
  activate(0, 8);
  ASSERT_EQ(dialog->mode(), uint32_t(MassEditDialog::kModeFrame));
  EXPECT_EQ(::IsDlgButtonChecked(panel(), MassEditFramePanel::kCycle), BST_CHECKED);
  EXPECT_EQ(textOf(1089), L"4");
  EXPECT_EQ(textOf(1079), L"9");

  // Checking one choice must clear the others, here Cycle, which the trees start with. The second
  // toggle below clears Ping Pong again, so no choice is left and the apply writes 0 for all three
  // keys.
  toggle(MassEditFramePanel::kPingPong);
  EXPECT_EQ(::IsDlgButtonChecked(panel(), MassEditFramePanel::kCycle), BST_UNCHECKED);
  EXPECT_EQ(::IsDlgButtonChecked(panel(), MassEditFramePanel::kUseSpecified), BST_UNCHECKED);
  toggle(MassEditFramePanel::kPingPong);
  type(1096, L"12");
  press(MassEditFramePanel::kApply);
  for (int row = 0; row < 3; ++row) {
    for (const char* key : {"Cycle", "Ping Pong", "Use Specified Frame"}) EXPECT_EQ(targetValue(row, key), "0") << key;
    EXPECT_EQ(targetValue(row, "Current Frame"), "12");
  }
  EXPECT_EQ(targetValue(3, "Cycle"), "1");
  // Apply reloads the panel from the current entry.
  EXPECT_EQ(::IsDlgButtonChecked(panel(), MassEditFramePanel::kCycle), BST_UNCHECKED);

  // With a random start frame the box for a fixed one has no use and is disabled. Each selected
  // row gets its own frame, so the table cell is compared with whatever value that row received.
  toggle(MassEditFramePanel::kCycleRandom);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(panel(), 1089)));
  press(MassEditFramePanel::kApply);
  for (int row = 0; row < 3; ++row) {
    const int frame = std::stoi(targetValue(row, "Cycle Start Frame"));
    EXPECT_GE(frame, 0);
    EXPECT_EQ(cell(row, 8), std::to_string(frame));
  }
  EXPECT_EQ(targetValue(3, "Cycle Start Frame"), "4");

  type(1078, L"-3");
  leave(1078);
  EXPECT_EQ(textOf(1078), L"0");
}

TEST_F(MassEditPanelsTest, TheParametersPanelOwnsTheMergedInstanceWhileItIsShown) {
  command(MassEditDialog::kEditControls);
  ASSERT_EQ(dialog->mode(), uint32_t(MassEditDialog::kModeParameters));
  Instance* merged = dialog->mergedInstance();
  ASSERT_NE(merged, nullptr);
  // The cast relies on the mode checked above: in parameters mode the panel is of this type.
  auto* panelObject = static_cast<QELdialogs::MassEditParametersPanel*>(dialog->panel());
  EXPECT_EQ(panelObject->merged(), merged);
  // The merged controls show in a parameters dialog inside the panel's frame.
  QELdialogs::ParametersDialog* parameters = panelObject->parametersDialog();
  ASSERT_NE(parameters, nullptr);
  ASSERT_NE(parameters->getHwnd(), nullptr);
  EXPECT_EQ(::GetParent(parameters->getHwnd()), panelObject->getHwnd());
  EXPECT_EQ(parameters->getInstance(), merged);
  EXPECT_GT(parameters->controlCount(), 0);
  const PrimParam<int> on(1);
  // A value set on the merged control is passed on at once to the edit targets of the selected
  // rows, and the table cell follows without an apply button.
  merged->getControlContainer().findByKey("Jitter")->setValueIfEnabled(&on);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(targetValue(row, "Jitter"), "1");
  EXPECT_EQ(cell(0, 3), "J");

  command(MassEditDialog::kAll);
  // Leaving the mode ends the merged instance, so the merged and panelObject pointers taken above
  // must not be used from here on.
  EXPECT_EQ(dialog->mergedInstance(), nullptr);
  command(MassEditDialog::kEditControls);
  EXPECT_NE(dialog->mergedInstance(), nullptr);
  command(IDCANCEL);
  // The window may go away only once pending messages are handled, so the test pumps them until
  // the handle is null.
  EXPECT_TRUE(qeltest::pumpUntil([&] { return dialog->getHwnd() == nullptr; }));
  EXPECT_EQ(dialog->mergedInstance(), nullptr);
  for (Instance* instance : instances) EXPECT_EQ(Scene::valueOf(instance, "Jitter"), "0");
}

}  // namespace

namespace {

TEST_F(MassEditPanelsTest, TheSelectionPanelSwitchesTheSelectedEntriesToItsChosenContent) {
  command(MassEditDialog::kSwitchContent);
  ASSERT_EQ(dialog->mode(), uint32_t(MassEditDialog::kModeSelection));
  auto* panelObject = static_cast<QELdialogs::MassEditSelectionPanel*>(dialog->panel());
  QELdialogs::SelectionDialog* selection = panelObject->selectionDialog();
  ASSERT_NE(selection, nullptr);
  ASSERT_NE(selection->getHwnd(), nullptr);
  EXPECT_EQ(::GetParent(selection->getHwnd()), panel());
  Instance* chosen = panelObject->chosen();
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(selection->getInstance(), chosen);

  // What a selection in the embedded dialog does to the chosen instance,
  // which finds its content through the scene's host here.
  const auto pine = scene.addContent({"Pine", "Conifers"}, {});
  // The API object has to be set before the switch, which looks up the new content through it.
  chosen->setAPI(&scene.host);
  QELapi::ParamList* opened = nullptr;
  ASSERT_TRUE(chosen->switchContent(pine, &opened));
  // The switch may hand back an opened list; it is closed again before the panel uses the chosen
  // instance.
  if (opened) chosen->closeContentList(false);
  press(QELdialogs::MassEditSelectionPanel::kApply);
  for (int32_t i = 0; i < 4; ++i) {
    // Entries 0 to 2 are selected and take Pine; d keeps its host name and is not marked as
    // switched.
    EXPECT_EQ(qeltest::text(dialog->entry(i)->name()), i < 3 ? "Pine" : "d") << i;
    EXPECT_EQ(dialog->entry(i)->isContentSwitched(), i < 3) << i;
  }

  command(MassEditDialog::kAll);
  EXPECT_NE(dialog->mode(), uint32_t(MassEditDialog::kModeSelection));
  command(IDCANCEL);
  EXPECT_TRUE(qeltest::pumpUntil([&] { return dialog->getHwnd() == nullptr; }));
}

}  // namespace
