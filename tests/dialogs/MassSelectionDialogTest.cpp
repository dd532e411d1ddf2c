/*
 * Tests the modal dialog that runs through checked contents and switches one instance to each of
 * them in turn. The fixture places an instance holding Chair and attaches a client that notes
 * which content it holds at each full change, so the log gives the order of the switches. Each
 * test starts the dialog with a callback that acts on the tree and then closes it by a button,
 * since the modal call does not return before that. The last test goes through the mass-edit
 * interface instead of creating the dialog itself.
 */
#include "dialogs/MassSelectionDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/Instance.h"
#include "dialogs/MassEditInterface.h"
#include "dialogs/SelectionWindow2Tree.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/dialogs/SelectionTestSupport.h"

namespace {

using namespace seltest;
using QELdialogs::MassSelectionDialog;
using QELdialogs::SelectionWindow2;
using QELdialogs::SelectionWindow2Tree;

// The host's client of the instance: the content the instance holds at each
// "all parameters changed".
class SwitchLog final : public QELapi::ClientInstance {
 public:
  void destroy(uint32_t) override {}
  int32_t reserved1() override { return 0; }
  QELapi::TextRef* getName(QELapi::TextRef* out) override {
    *out = QELapi::TextRef("placed");
    return out;
  }
  void queryPivot(double, double, double, double*, double*) override {}
  int32_t getTime() override { return 0; }
  bool isSelected() override { return false; }
  void parametersChanged(bool all, const QELapi::TString* const*, int32_t) override {
    // The content is read during the call, because the next switch replaces it. Partial changes
    // are ignored, and so are calls before the instance is set.
    if (all && instance) held.push_back(nameOf(*instance->getID()));
  }
  void setSelected(bool) override {}

  static std::string nameOf(const QELapi::ID& id) {
    for (const char* known : {kChair, kStool, kLamp}) {
      // The loop variable is a copy of one of these pointers, so comparing addresses is enough to
      // tell which one matched.
      if (id.compare(idOf(known)) == 0) return known == kChair ? "Chair" : known == kStool ? "Stool" : "Lamp";
    }
    return "?";
  }

  Instance* instance = nullptr;
  std::vector<std::string> held;
};

class MassSelection : public SelectionContent {
 protected:
  void SetUp() override {
    SelectionContent::SetUp();
    instance = static_cast<Instance*>(api->newInterface(13));
    const QELbase::IdString chair = idOf(kChair);
    // The content is set before the client is attached, so this first content does not appear in
    // the log.
    ASSERT_TRUE(instance->setContent(&chair));
    log.instance = instance;
    instance->setClientInstance(&log);
  }
  // The instance goes before the base tear-down because it came from the fixture's API object. The
  // log is a member and outlives it, so the client pointer stays valid to the end.
  void TearDown() override {
    instance->destroy(QELapi::kDestroyFree);
    SelectionContent::TearDown();
  }

  static SelectionWindow2Tree& treeOf(MassSelectionDialog& dialog) {
    return *static_cast<SelectionWindow2Tree*>(dialog.getSelectionWindow());
  }
  static void check(SelectionWindow2Tree& tree, const char* text) {
    QELwin::ControlItem* item = rowWithText(tree.tree(), text);
    // A failed assertion here leaves this helper only; the calling test goes on, so it still
    // reaches the button that closes the dialog.
    ASSERT_NE(item, nullptr) << text;
    tree.tree().setChecked(item, false, true, true, true, true);
  }
  // Runs a dialog of the mode over the instance; act runs once it shows.
  INT_PTR run(uint32_t mode, const std::function<void(MassSelectionDialog&)>& act, Instance* over = nullptr) {
    // The dialog is local to this call, so what a test wants to check afterwards must be copied
    // out inside act.
    MassSelectionDialog dialog(mode);
    dialog.setApi(api.operator->());
    dialog.setInstance(over ? over : instance);
    return qeltest::runModalWith(dialog, host.window, [&](HWND) { act(dialog); });
  }
  std::string held() const { return SwitchLog::nameOf(*instance->getID()); }

  Instance* instance = nullptr;
  SwitchLog log;
};

TEST_F(MassSelection, AcceptSwitchesToEachCheckedContentInTheTreesOrder) {
  std::string shown;
  const INT_PTR result = run(0, [&](MassSelectionDialog& dialog) {
    SelectionWindow2Tree& tree = treeOf(dialog);
    shown = selectionOf(tree);
    // Lights sorts first; checking Seats checks both of its contents.
    check(tree, "Seats");
    // Lamp is checked last but must be switched to first, which shows that the order comes from
    // the tree and not from the clicks.
    check(tree, "Lamp");
    EXPECT_TRUE(log.held.empty()) << "checking alone switches nothing";
    qeltest::clickButton(dialog.getHwnd(), MassSelectionDialog::kAcceptId);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(shown, std::string("Seats/Chair/") + kChair) << "opened on the instance's content";
  EXPECT_EQ(log.held, (std::vector<std::string>{"Lamp", "Chair", "Stool"}));
  // The switches run one after another on the same instance, so it ends with the last one, Stool.
  EXPECT_EQ(held(), "Stool");
}

TEST_F(MassSelection, CancelChangesNothingButKeepsTheTreesSelection) {
  const INT_PTR result = run(0, [&](MassSelectionDialog& dialog) {
    SelectionWindow2Tree& tree = treeOf(dialog);
    check(tree, "Lights");
    // Selecting a row is separate from checking it: the selection is what the next dialog
    // remembers, while the checks are dropped by Cancel.
    tree.tree().setSelected(rowWithText(tree.tree(), "Lamp"), false, true);
    qeltest::clickButton(dialog.getHwnd(), IDCANCEL);
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(log.held.empty());
  EXPECT_EQ(held(), "Chair");
  // A later dialog started from the last selection opens on Lamp.
  std::string shown;
  // This is a new dialog object, so the remembered selection must outlive the one that was
  // cancelled.
  run(MassSelectionDialog::kFromLastSelection | 1, [&](MassSelectionDialog& dialog) {
    shown = selectionOf(treeOf(dialog));
    qeltest::clickButton(dialog.getHwnd(), MassSelectionDialog::kAcceptId);
  });
  EXPECT_EQ(shown, std::string("Lights/Lamp/") + kLamp);
  EXPECT_TRUE(log.held.empty()) << "nothing checked: Accept switches nothing";
  EXPECT_EQ(held(), "Chair");
}

TEST_F(MassSelection, TheModeChoosesTheFirstSelectionAndTheTextsStay) {
  run(MassSelectionDialog::kNoPreselection | 1, [&](MassSelectionDialog& dialog) {
    // Level 0 means that nothing is selected, although the instance does hold a content.
    EXPECT_EQ(treeOf(dialog).getSelectionLevel(), 0);
    EXPECT_TRUE(treeOf(dialog).tree().hasCheckBoxes());
    EXPECT_EQ(qeltest::windowTextOf(dialog.getHwnd()), L"QEL Mass Selection");
    EXPECT_EQ(qeltest::itemText(dialog.getHwnd(), MassSelectionDialog::kAcceptId), L"&Accept");
    // The tree covers the hidden frame.
    RECT frame{}, placed{};
    ::GetWindowRect(::GetDlgItem(dialog.getHwnd(), MassSelectionDialog::kTreeAreaId), &frame);
    ::GetWindowRect(treeOf(dialog).getHwnd(), &placed);
    // Both rectangles are in screen coordinates, so they can be compared directly even though the
    // windows are different.
    EXPECT_EQ(placed.left, frame.left);
    EXPECT_EQ(placed.top, frame.top);
    EXPECT_EQ(placed.right - placed.left, frame.right - frame.left);
    qeltest::clickButton(dialog.getHwnd(), IDCANCEL);
  });
  // An instance without content opens on nothing.
  auto* empty = static_cast<Instance*>(api->newInterface(13));
  run(
      0,
      [&](MassSelectionDialog& dialog) {
        EXPECT_EQ(treeOf(dialog).getSelectionLevel(), 0);
        qeltest::clickButton(dialog.getHwnd(), IDCANCEL);
      },
      empty);
  // Freed here because the tear-down destroys just the fixture's own instance, and only after run,
  // since the dialog works on it until then.
  empty->destroy(QELapi::kDestroyFree);
}

TEST_F(MassSelection, TheMassEditInterfaceRunsItOverTheFirstInstance) {
  QELdialogs::MassEditInterface face;
  face.setApi(api.operator->());
  // Without an instance the call returns at once, so no callback is needed to close a window.
  EXPECT_EQ(face.run(host.window, 1), QELdialogs::MassEditInterface::kNoDialog) << "no instance";
  face.addInstance(instance);
  // Has to be set up before run, which blocks until the dialog closes.
  qeltest::whenWindow(
      [&] {
        // Polled before the dialog exists as well; the cast of a null pointer gives null, which
        // means keep waiting. The window is handed over only once it is visible.
        auto* dialog = dynamic_cast<MassSelectionDialog*>(face.dialog());
        return dialog && ::IsWindowVisible(dialog->getHwnd()) ? dialog->getHwnd() : nullptr;
      },
      [&](HWND window) {
        auto& dialog = *static_cast<MassSelectionDialog*>(face.dialog());
        EXPECT_EQ(dialog.getMassMode(), 0x10001u);
        EXPECT_EQ(treeOf(dialog).getSelectionLevel(), 0);
        check(treeOf(dialog), "Lamp");
        qeltest::clickButton(window, MassSelectionDialog::kAcceptId);
      });
  EXPECT_EQ(face.run(host.window, 0x10001), 1);
  EXPECT_EQ(log.held, (std::vector<std::string>{"Lamp"}));
  // The interface drops its pointer when the run ends, so dialog() may be used during the run
  // only.
  EXPECT_EQ(face.dialog(), nullptr);
}

}  // namespace
