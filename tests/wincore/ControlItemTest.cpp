/*
 * Checks what an item holds, how it matches a filter, how walks run from it and how checks spread
 * to its relatives. A filter is an ordinary free item whose flags, user data and non-empty texts
 * are the conditions. A free item just changes its own fields, whereas one in a container also
 * reports changes to listeners and to the window calls logged by box. Tree tests share the small
 * tree built in SetUp.
 */
#include "win/ControlItem.h"

#include "tests/wincore/ItemTestSupport.h"

namespace {

using namespace itemtest;

ControlItem* named(const char* text, int32_t columns = 1) {
  // The caller owns the item until it is inserted into a container.
  auto* item = new ControlItem(columns);
  item->setText(text, 0);
  return item;
}

// A tree A (A1, A2), B, all may have children.
struct ControlItemTreeTest : ::testing::Test {
  void SetUp() override {
    // The first item is selected on insert in the starting mode, and later tests count on A being
    // selected.
    a = box.addItem(nullptr, "A");
    a->setHasChildren(true);
    a1 = box.addChildItem(a, nullptr, nullptr, "A1");
    a2 = box.addChildItem(a, nullptr, nullptr, "A2");
    b = box.addItem(nullptr, "B");
    // Drops the calls made while building, so that a test sees its own alone.
    box.take();
  }
  RecordingContainer box;
  ControlItem *a, *a1, *a2, *b;
};

TEST(ControlItemTest, ColumnsAreAtLeastOneAndOutOfRangeColumnsAreEmpty) {
  for (int32_t columns : {0, -3, 1}) EXPECT_EQ(ControlItem(columns).getColumnCount(), 1);
  ControlItem item(2);
  item.setText("x", 1);
  // A two-column item has columns 0 and 1; setting column 2 is ignored and does not add a column.
  item.setText("y", 2);
  EXPECT_EQ(textOf(item.getText(1)), "x");
  EXPECT_EQ(textOf(item.getText(2)), "");
  EXPECT_EQ(textOf(item.getText(-1)), "");
}

TEST(ControlItemTest, FiltersMatchByFlagsUserDataAndNonEmptyTexts) {
  ControlItem item(2);
  item.setText("a", 0);
  item.setText("b", 1);
  item.setFlags(ControlItem::kChecked | ControlItem::kExpanded);
  item.setUserData(new Number(4));
  struct Case {
    uint32_t flags;
    std::vector<const char*> texts;
    int data;  // -1 none, -2 another class
    bool match;
  } cases[] = {
      {0, {""}, -1, true},
      {ControlItem::kChecked | ControlItem::kExpanded, {"", "b"}, 4, true},
      {ControlItem::kNotChecked, {""}, -1, false},
      {ControlItem::kSelected, {""}, -1, false},
      {ControlItem::kNotSelected | ControlItem::kNoChildren, {""}, -1, true},
      {ControlItem::kMayHaveChildren, {""}, -1, false},
      {0, {"a", "b", "c"}, -1, false},
      {0, {"a", "", ""}, -1, true},
      {0, {"A"}, -1, false},
      {0, {""}, 5, false},
      {0, {""}, -2, false},
  };
  for (const Case& c : cases) {
    // The number of texts is also the number of filter columns. A third text "c" fails against the
    // two-column item, whereas a third column left empty sets no condition and matches.
    ControlItem filter(static_cast<int32_t>(c.texts.size()));
    filter.setFlags(c.flags);
    for (size_t i = 0; i < c.texts.size(); ++i) filter.setText(c.texts[i], static_cast<int32_t>(i));
    if (c.data >= 0) filter.setUserData(new Number(c.data));
    if (c.data == -2) filter.setUserData(new Other);
    EXPECT_EQ(item.matches(&filter), c.match) << c.flags << " " << c.texts.size() << " " << c.data;
  }
}

TEST_F(ControlItemTreeTest, WalksRunInPreOrderAndSameParentWalksStayAmongSiblings) {
  EXPECT_EQ(a->next(nullptr, 1), a1);
  EXPECT_EQ(a->next(nullptr, 2), a2);
  EXPECT_EQ(a->next(nullptr, 3), b);
  EXPECT_EQ(a->next(nullptr, 4), nullptr);
  EXPECT_EQ(b->next(nullptr, -1), a2);
  EXPECT_EQ(b->next(nullptr, -3), a);
  EXPECT_EQ(a->next(nullptr, -1), nullptr);
  EXPECT_EQ(a->stepMatching(nullptr, 1), b);
  // B comes next in display order but has another parent, so the walk among siblings ends here.
  EXPECT_EQ(a2->stepMatching(nullptr, 1), nullptr);
  EXPECT_EQ(a2->stepMatching(nullptr, -1), a1);
  EXPECT_EQ(a1->stepMatching(nullptr, -1), nullptr);
  EXPECT_EQ(a->next(nullptr, 0), a);
  EXPECT_EQ(a->getFirstChild(nullptr), a1);
  EXPECT_EQ(a->getLastChild(nullptr), a2);
  // A filter keeps its own flags and parent after a same-parent walk.
  ControlItem filter;
  a2->setChecked(true, false, false, false);
  filter.setFlags(ControlItem::kChecked);
  EXPECT_EQ(a->getFirstChild(&filter), a2);
  EXPECT_EQ(filter.getFlags(), ControlItem::kChecked);
  EXPECT_EQ(filter.getParent(nullptr), nullptr);
  EXPECT_EQ(box.order(), "A,>A1,>A2,B");
}

TEST_F(ControlItemTreeTest, ContradictoryFiltersFindNothingAndExpandBitsSelect) {
  a->setExpanded(true);
  EXPECT_EQ(box.take(), (std::vector<std::string>{"expand A 1"}));
  ControlItem filter;
  filter.setFlags(ControlItem::kExpanded | ControlItem::kNotExpanded);
  EXPECT_EQ(box.getFirst(&filter), nullptr);
  // Zero steps give the item itself when there is no filter, but with a filter the item has to
  // match as well.
  EXPECT_EQ(a->next(&filter, 0), nullptr);
  filter.setFlags(ControlItem::kNotExpanded);
  // A is expanded and passed over, which makes its first child the first match.
  EXPECT_EQ(box.getFirst(&filter), a1);
  filter.setFlags(ControlItem::kExpanded);
  EXPECT_EQ(box.getFirst(&filter), a);
  EXPECT_EQ(box.getLast(&filter), a);
}

TEST_F(ControlItemTreeTest, SelectedWalksUseTheSelectionListOrTheDisplayOrder) {
  box.setSelectionMode(ControlItemContainer::kMultiple);
  b->setSelected(true);
  a1->setSelected(true);
  // A was already selected from the starting mode. B was selected before A1, but display order
  // decides.
  EXPECT_EQ(box.selected(), "AA1B");
  EXPECT_EQ(a1->nextMatchingFlags(ControlItem::kSelected, 1), b);
  EXPECT_EQ(b->previousMatchingFlags(ControlItem::kSelected, 2), a);
  // A2 is not selected itself, so the walk has to start from its place in the tree and not from a
  // place in the selection.
  EXPECT_EQ(a2->nextMatchingFlags(ControlItem::kSelected, 1), b);
  EXPECT_EQ(a2->previousMatchingFlags(ControlItem::kSelected, 1), a1);
}

TEST_F(ControlItemTreeTest, ChecksPropagateUpAndDownWithEventsForEachItem) {
  Recorder r;
  box.setListener(&r, true, -1);
  EXPECT_TRUE(a1->setChecked(true, false, true, false));
  EXPECT_TRUE(a->isChecked());
  // All are asked from the child upwards before anything changes, then told from the parent
  // downwards.
  EXPECT_EQ(r.take(), (std::vector<std::string>{"31 A1 1", "31 A 1", "32 A", "32 A1"}));
  EXPECT_EQ(box.take(), (std::vector<std::string>{"check A", "check A1"}));
  a2->setChecked(true, false, true, false);
  a1->setChecked(false, false, true, false);
  // A2 is still checked, which keeps the parent checked; clearing the last checked child clears
  // it.
  EXPECT_TRUE(a->isChecked());
  a2->setChecked(false, false, true, false);
  EXPECT_FALSE(a->isChecked());
  r.take();
  // A refused parent keeps the child as it was.
  r.hook = [&](int32_t event, ControlItem* item) { return event == 31 && item == a ? 1 : 0; };
  EXPECT_FALSE(a2->setChecked(true, false, true, false));
  EXPECT_FALSE(a2->isChecked());
  r.hook = nullptr;
  // The last argument sends the check down to the children, as the third sends it up.
  EXPECT_TRUE(a->setChecked(true, false, false, true));
  EXPECT_TRUE(a1->isChecked() && a2->isChecked());
  // r is local and ends before box, which belongs to the fixture.
  box.setListener(&r, false, -1);
}

TEST(ControlItemTest, FreeItemsChangeTheirOwnFieldsAndCopiesAreDeep) {
  ControlItem* a = named("A");
  a->setHasChildren(true);
  a->setSelected(true);
  a->setChecked(true, true, true, true);
  a->setColor(1, false, 0, 0, 0);
  // Switching off a colour that was not set leaves it unset.
  EXPECT_EQ(a->getColor(1).set, 0);
  a->setColor(2, true, 1, 2, 3);
  a->setColor(2, false, 0, 0, 0);
  EXPECT_EQ(a->getColor(2).red, 1);  // disabling keeps the colour bytes
  a->setColor(3, true, 9, 8, 7);
  a->setBold(true);
  a->setUserData(new Number(3));
  EXPECT_EQ(a->getStateColor(1).red, 9);  // selected: the selected background
  EXPECT_EQ(a->getColor(4).set, 0);
  EXPECT_EQ(a->getIndex(), 0);

  RecordingContainer box;
  ControlItem* top = box.insertItem(nullptr, nullptr, a);
  box.addChildItem(top, nullptr, new Number(7), "C");
  // Taken out without deleting, so the item is free again, keeps its child and belongs to the
  // test.
  box.removeItem(top, false, true, false);
  ASSERT_TRUE(top->isFree());
  auto* copy = new ControlItem(*top);
  // The original goes before the checks, so a child or user data shared with the copy would be
  // read after being freed.
  delete top;
  ASSERT_EQ(copy->getChildCount(), 1);
  ControlItem* child = copy->getFirstChild(nullptr);
  EXPECT_EQ(nameOf(child), "C");
  // The copied child has to point to the copy and not to the original parent.
  EXPECT_EQ(child->getParent(nullptr), copy);
  EXPECT_EQ(static_cast<Number*>(child->getUserData())->value, 7);
  EXPECT_EQ(copy->getFlags(), ControlItem::kMayHaveChildren | ControlItem::kSelected | ControlItem::kChecked);
  EXPECT_TRUE(copy->isBold());
  EXPECT_EQ(copy->getColor(3).green, 8);
  delete copy;
}

TEST(ControlItemTest, MoveMarksStack) {
  ControlItem item;
  EXPECT_EQ(item.getMoveMark(), 0);
  item.pushMoveMark(1);
  item.pushMoveMark(3);
  EXPECT_EQ(item.getMoveMark(), 3);
  item.popMoveMark();
  EXPECT_EQ(item.getMoveMark(), 1);
  item.popMoveMark();
  // One pop more than there were pushes: the marks go 3, 1, 0, and the extra pop leaves 0.
  item.popMoveMark();
  EXPECT_EQ(item.getMoveMark(), 0);
  // A free item has no siblings to move among, so the move reports failure.
  EXPECT_FALSE(item.move(1, 1));
}

}  // namespace
