/*
 * Checks the base class that keeps a dialog's units and window, through a minimal subclass that
 * supplies an empty template. The first two tests need no window; the last one creates a modeless
 * window and waits for it to go.
 */
#include "dialogs/SingleInstanceDialog.h"

#include <gtest/gtest.h>

#include "tests/win/WindowTestSupport.h"

namespace {

using namespace QELdialogs;

// The smallest concrete dialog: a child template without items.
class PlainDialog : public SingleInstanceDialog {
 public:
  using SingleInstanceDialog::SingleInstanceDialog;
  // Resource number 0 goes with a template built in memory. The buffer is sized first because
  // writeComposedHeader writes into it through a plain pointer.
  void getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) override {
    *resourceId = 0;
    bytes->assign(QELwin::kComposedHeaderSize, 0);
    QELwin::writeComposedHeader(bytes->data(), 0, 0, 0, 60, 40);
  }
  INT_PTR handleMessage(HWND, UINT, WPARAM, LPARAM) override { return 0; }
};

TEST(UnitsDialog, CopiesTheUnitsItIsMadeWith) {
  Units units;
  units.set(1, 2.54, TLabelArg("cm"));
  units.set(3, 0.5, TLabelArg("m/s"));
  PlainDialog dialog(&units);
  // Changed after construction to show that the dialog holds a copy and no pointer to the caller's
  // units.
  units.set(1, 9.0, TLabelArg("changed"));

  EXPECT_DOUBLE_EQ(dialog.getUnits().getFactor(1), 2.54);
  EXPECT_EQ(dialog.getUnits().getName(1), TLabelArg("cm"));
  EXPECT_DOUBLE_EQ(dialog.getUnits().getFactor(3), 0.5);
  EXPECT_DOUBLE_EQ(dialog.getUnits().getFactor(0), 1.0);
  EXPECT_EQ(dialog.getApi(), nullptr);
  EXPECT_EQ(dialog.getInstance(), nullptr);
}

TEST(UnitsDialog, SetUnitChangesOnlyTheHostsIndices) {
  PlainDialog dialog(nullptr);
  dialog.setUnit(2, 57.3, TLabelArg("deg"));
  // 0 and 4 lie directly outside the indices 1 to 3 and have to be ignored; index 0 keeps its
  // factor 1.0 and empty name.
  dialog.setUnit(0, 3.0, TLabelArg("x"));
  dialog.setUnit(4, 3.0, TLabelArg("x"));

  EXPECT_DOUBLE_EQ(dialog.getUnits().getFactor(2), 57.3);
  EXPECT_EQ(dialog.getUnits().getName(2), TLabelArg("deg"));
  EXPECT_DOUBLE_EQ(dialog.getUnits().getFactor(0), 1.0);
  EXPECT_EQ(dialog.getUnits().getName(0).length(), 0);
}

TEST(UnitsDialog, AWindowMadeFromTheBaseCloses) {
  PlainDialog dialog(nullptr);
  EXPECT_EQ(dialog.setInstance(nullptr), 0);
  dialog.createModeless(nullptr, false, nullptr);
  ASSERT_NE(dialog.getHwnd(), nullptr);
  dialog.close(0);
  // The window may go only when messages are handled, so they are pumped until the handle is
  // cleared.
  EXPECT_TRUE(qeltest::pumpUntil([&] { return dialog.getHwnd() == nullptr; }));
}

}  // namespace
