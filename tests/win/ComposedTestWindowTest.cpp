/*
 * Drives the composed test window through its controls and checks what they then show. Each test
 * gets a fresh window on a recording host, finds controls by name through their ids, sends clicks
 * as WM_COMMAND and reads the window's log text. The log is compared as a whole and shows the
 * latest entry, so it has to be read right after the action in question. Calls to the controls'
 * setters are vetoed and logged too, so no real mouse input is needed.
 */
#include <gtest/gtest.h>

#include "tests/win/WindowTestSupport.h"
#include "tests/wincore/ItemTestSupport.h"

#include <string>

#include "win/ComposedTestWindow.h"

namespace {

using namespace QELwin;
using itemtest::textOf;

struct TestWindowFixture : ::testing::Test {
  void SetUp() override {
    window = new ComposedTestWindow;
    window->create(host.window, nullptr, kModeModeless);
    // A failure here skips the test body, but TearDown still runs and deletes the window.
    ASSERT_TRUE(window->getHwnd());
  }
  // The host is the window's parent and, as a member, dies only after TearDown, so the window goes
  // first.
  void TearDown() override { delete window; }
  // Tries the 200 ids from kFirstId upwards and returns the first control with that name, or null.
  // The cast is unchecked, so C must be the control's real class.
  template <class C = ControlBase>
  C* named(const char* name) {
    for (uint32_t id = ControlBase::kFirstId; id < ControlBase::kFirstId + 200; ++id) {
      ControlBase* c = window->controlById(id);
      if (c && textOf(c->getName()) == name) return static_cast<C*>(c);
    }
    return nullptr;
  }
  // Sent, not posted, so the click has been handled completely when this returns.
  void click(ControlBase* button) {
    ::SendMessageW(window->getHwnd(), WM_COMMAND, MAKEWPARAM(button->getId(), BN_CLICKED), LPARAM(button->getHwnd()));
  }
  std::string log() { return textOf(window->getLog()); }

  qeltest::RecordingHost host;
  ComposedTestWindow* window = nullptr;
};

TEST_F(TestWindowFixture, TheWindowHoldsEveryControlAtItsSize) {
  EXPECT_EQ(window->getWidth(), 846);
  EXPECT_EQ(window->getHeight(), 700);
  EXPECT_EQ(window->controlCount(), 25);
  EXPECT_EQ(log(), "Static Text");
  EXPECT_EQ(named<ControlEditInteger>("editInteger")->getValue(), 4);
  EXPECT_FALSE(named("Move")->isEnabled());
  auto* list = named<ControlListBox>("ListBox");
  EXPECT_EQ(textOf(list->getFirst(nullptr)->getText(0)), "__zero");
  click(named("Button Caption"));
  EXPECT_EQ(log(), "Button Caption clicked");
}

TEST_F(TestWindowFixture, UncheckedAllowChangesVetoesEveryChangeAndLogsNothing) {
  auto* list = named<ControlListBox>("ListBox");
  auto* tree = named<ControlTreeView>("TreeView");
  named<ControlCheckBox>("Allow Changes")->setState(0);
  // Counted after the box is unchecked and compared after one add and one remove. An add and a
  // remove that both slipped through would cancel out here, but the unchanged log would still show
  // them.
  const int32_t rows = list->getItemCount(true);
  list->addItem(nullptr, "refused");
  list->removeItem(list->findItemByText("b_two", 0), true, false, false);
  list->setSelected(list->findItemByText("f_six", 0), false, true);
  tree->setChecked(tree->findItemByText("c_three", 0), false, true, true, false, false);
  EXPECT_EQ(list->getItemCount(true), rows);
  EXPECT_FALSE(list->findItemByText("f_six", 0)->isSelected());
  EXPECT_FALSE(tree->findItemByText("c_three", 0)->isChecked());
  EXPECT_EQ(log(), "Static Text");
  named<ControlCheckBox>("Allow Changes")->setState(1);
  list->addItem(nullptr, "accepted");
  // The entry replaces the old text instead of being appended to it.
  EXPECT_EQ(log(), "ListBox inserted accepted");
  tree->setChecked(tree->findItemByText("c_three", 0), false, true, true, false, false);
  EXPECT_EQ(log(), "TreeView checked c_three");
}

TEST_F(TestWindowFixture, CopiesComeAndGoAndSortingGovernsMove) {
  click(named("Copy Controls"));
  // 25 originals and 25 copies. The second click finds copies already there and must not bring the
  // count to 75.
  EXPECT_EQ(window->controlCount(), 50);
  EXPECT_TRUE(window->hasCopies());
  click(named("Copy Controls"));
  EXPECT_EQ(window->controlCount(), 50);
  // Searched by its text because named() compares names only. The loop ends at the first match.
  ControlBase* remover = nullptr;
  for (uint32_t id = ControlBase::kFirstId; id < ControlBase::kFirstId + 200 && !remover; ++id) {
    ControlBase* c = window->controlById(id);
    if (c && textOf(c->getText()) == "Delete Copied Controls") remover = c;
  }
  ASSERT_TRUE(remover);
  click(remover);
  EXPECT_EQ(window->controlCount(), 25);
  EXPECT_FALSE(window->hasCopies());

  named<ControlCheckBox>("Sort ListBox")->setState(0);
  EXPECT_TRUE(named("Move")->isEnabled());
  named<ControlCheckBox>("Sort ListBox")->setState(1);
  EXPECT_FALSE(named("Move")->isEnabled());
}

TEST_F(TestWindowFixture, TheSliderAndTheIntegerEditFollowEachOther) {
  named<ControlSlider>("slider")->setValue(17);
  EXPECT_EQ(named<ControlEditInteger>("editInteger")->getValue(), 17);
  // The edit follows to 17 as well, yet the log names the slider: the control that was set is
  // logged, not the one that followed.
  EXPECT_EQ(log(), "slider:17");
  named<ControlEditInteger>("editInteger")->setValue(9);
  EXPECT_EQ(named<ControlSlider>("slider")->getValue(), 9);
  EXPECT_EQ(log(), "editInteger:9");
}

TEST_F(TestWindowFixture, DropsMoveWithinATreeCopyAcrossAndNeverOntoTheirOwnSubtree) {
  auto* tree1 = named<ControlTreeView>("TreeView");
  auto* tree2 = named<ControlTreeView>("TreeView2");
  ControlItem* zero = tree2->findItemByText("__zero", 0);
  ControlItem* inner = tree2->findItemByText("__zero_1", 0);
  const int32_t total = tree2->getItemCount(true);
  // The arguments after the event are the source tree, the dragged item, the target tree and the
  // item dropped on. Here __zero is dropped on its own child, which would cut the branch off from
  // the tree, so nothing may change.
  tree2->notify(kStopNever, kEventItemDropped, tree2, zero, tree2, inner);
  EXPECT_EQ(tree2->getItemCount(true), total);
  EXPECT_EQ(inner->getParent(nullptr), zero);
  ControlItem* aOne = tree2->findItemByText("a_one", 0);
  tree2->notify(kStopNever, kEventItemDropped, tree2, tree2->findItemByText("b_two_1", 0), tree2, aOne);
  EXPECT_EQ(tree2->findItemByText("b_two_1", 0)->getParent(nullptr), aOne);
  EXPECT_EQ(tree2->getItemCount(true), total);
  tree1->notify(kStopNever, kEventItemDropped, tree1, tree1->findItemByText("c_three", 0), tree2, aOne);
  // c_three and its three children are copied, so the target grows by 1 + 3 = 4 while the source
  // keeps its branch.
  EXPECT_EQ(tree2->getItemCount(true), total + 4);
  EXPECT_EQ(tree1->findItemByText("c_three", 0)->getChildCount(), 3);
}

}  // namespace
