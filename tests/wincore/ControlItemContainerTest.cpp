/*
 * Drives an item container and compares what it tells two observers: r logs the events sent to
 * listeners and can refuse them through its hook, while box logs the calls that update its window.
 * Events come in pairs such as 22 and 23, where an answer of 1 to the first refuses the change and
 * the second reports it as done. Tests fill box with add, empty both logs, act, and then check the
 * logs, the display order and the selection. In order() a > marks a child.
 */
#include "win/ControlItemContainer.h"

#include "tests/wincore/ItemTestSupport.h"

namespace {

using namespace itemtest;
using Log = std::vector<std::string>;

struct ControlItemContainerTest : ::testing::Test {
  void SetUp() override { box.setListener(&r, true, -1); }
  // Runs after the test body, whose locals a hook may have captured by reference. Taking r off
  // here keeps the destruction of box from calling such a hook.
  void TearDown() override { box.setListener(&r, false, -1); }
  void add(const char* names) {
    // One top-level item per character, so "AB" adds A and then B.
    for (const char* at = names; *at; ++at) box.addItem(nullptr, std::string(1, *at).c_str());
  }
  ControlItem* item(const char* name) { return box.findItemByText(name, 0); }
  void clearLogs() {
    r.take();
    box.take();
  }
  // Declared before box so that it is destroyed after it.
  Recorder r;
  RecordingContainer box;
};

TEST_F(ControlItemContainerTest, ModeOneKeepsExactlyOneSelected) {
  add("ABC");
  EXPECT_EQ(box.selected(), "A");
  // In mode 1 the first item is selected as part of its insert, hence 22 and 23 right after 13 A;
  // B and C find a selection and bring just their insert events.
  EXPECT_EQ(r.take(), (Log{"12 A - -", "13 A", "22 A 1", "23 A", "12 B - -", "13 B", "12 C - -", "13 C"}));
  EXPECT_EQ(box.take(), (Log{"inserted A", "selection A 1", "inserted B", "inserted C"}));
  box.removeItem(item("A"), true, false, false);
  EXPECT_EQ(box.selected(), "B");
  // The replacement is selected after A has gone: 15 names B as the next sibling, then B gets its
  // own 22 and 23. No deselect is sent for A.
  EXPECT_EQ(r.take(), (Log{"14 A", "15 A B -", "22 B 1", "23 B"}));
  box.removeItem(item("B"), true, false, false);
  box.removeItem(item("C"), true, false, false);
  EXPECT_EQ(box.selected(), "");
  EXPECT_EQ(box.getItemCount(true), 0);
}

TEST_F(ControlItemContainerTest, ModeTwoDeselectsTheOtherFirstAndAVetoStopsIt) {
  box.setSelectionMode(ControlItemContainer::kSingleOrNone);
  add("AB");
  EXPECT_EQ(box.selected(), "");
  item("A")->setSelected(true);
  clearLogs();
  EXPECT_TRUE(box.setSelected(item("B"), false, true));
  // B is asked first, then A is asked and told, and B is told last, so at no time are both
  // reported as selected.
  EXPECT_EQ(r.take(), (Log{"22 B 1", "22 A 0", "23 A", "23 B"}));
  r.hook = [](int32_t event, ControlItem* it) { return event == 22 && nameOf(it) == "B" ? 1 : 0; };
  // Selecting A needs B deselected, and the hook refuses that, so the whole change fails and B
  // stays.
  EXPECT_FALSE(box.setSelected(item("A"), false, true));
  EXPECT_EQ(box.selected(), "B");
  // A refused change read from the window is put back.
  box.take();
  EXPECT_FALSE(box.setSelected(item("B"), true, false));
  EXPECT_EQ(box.take(), (Log{"selection B 0"}));
}

TEST_F(ControlItemContainerTest, MultipleModesSelectFreelyAndClearEachWithEvents) {
  for (int32_t mode : {0, 3, 7}) {
    box.clear(true);
    box.setSelectionMode(mode);
    add("ABC");
    // C is selected before A to show that the selection is read, and later cleared, in display
    // order and not in the order of selecting.
    item("C")->setSelected(true);
    item("A")->setSelected(true);
    EXPECT_EQ(box.selected(), "AC");
    EXPECT_EQ(box.getSelectedCount(), 2);
    r.take();
    box.clearSelection();
    EXPECT_EQ(r.take(), (Log{"22 A 0", "23 A", "22 C 0", "23 C"}));
    EXPECT_EQ(box.findItem(ControlItem::kSelected, "", 0), nullptr);
  }
  item("A")->setSelected(true);
  item("B")->setSelected(true);
  EXPECT_EQ(box.setSelectionMode(1), 1);
  // Going back to mode 1 with A and B selected keeps the first in display order.
  EXPECT_EQ(box.selected(), "A");
}

TEST_F(ControlItemContainerTest, ParentsMustBeItemsOfThisContainerThatMayHaveChildren) {
  add("AB");
  ControlItem* a = item("A");
  EXPECT_EQ(box.addChildItem(a, nullptr, nullptr, "x"), nullptr);  // no bit 6
  a->setHasChildren(true);
  ControlItem* child = box.addChildItem(a, nullptr, nullptr, "C");
  ASSERT_NE(child, nullptr);
  child->setHasChildren(true);

  // A free parent, another container's item, the item itself or its descendant would make a cycle.
  RecordingContainer other;
  ControlItem* foreign = other.addItem(nullptr, "F");
  foreign->setHasChildren(true);
  ControlItem freeParent;
  freeParent.setHasChildren(true);
  clearLogs();
  // The new items are not deleted here, since a refused insert frees an item that belongs to no
  // container.
  EXPECT_EQ(box.insertItem(&freeParent, nullptr, new ControlItem), nullptr);
  EXPECT_EQ(box.insertItem(foreign, nullptr, new ControlItem), nullptr);
  // Refused because child still sits in box, under a itself.
  EXPECT_EQ(other.insertItem(child, nullptr, a), nullptr);
  EXPECT_EQ(other.insertItem(nullptr, nullptr, a), a);  // moving whole is fine
  // Now both are in other, and putting a below its own child returns a but changes nothing, as the
  // order further down shows.
  EXPECT_EQ(other.insertItem(child, nullptr, a), a);    // already there: nothing happens
  // r listens to box alone, so it sees one removal, that of A, and B taking over the selection.
  EXPECT_EQ(r.take(), (Log{"14 A", "15 A B -", "22 B 1", "23 B"}));
  EXPECT_EQ(other.order(), "F,A,>C");
  EXPECT_EQ(child->getContainer(), &other);
  EXPECT_EQ(box.getItemCount(true), 1);
  // F, A and the C that came along with A.
  EXPECT_EQ(other.getItemCount(true), 3);
  EXPECT_EQ(box.order(), "B");
}

TEST_F(ControlItemContainerTest, RefusedInsertsDeleteFreeItemsAndChildrenFollowTheirParent) {
  add("AC");
  clearLogs();
  EXPECT_EQ(box.addItemBefore(item("C"), nullptr, "B")->getContainer(), &box);
  // Without a before item the new one goes to the end, so the sibling in front of D is C.
  EXPECT_EQ(box.addItemBefore(nullptr, nullptr, "D")->stepMatching(nullptr, -1), item("C"));
  EXPECT_EQ(box.order(), "A,B,C,D");
  r.hook = [](int32_t event, ControlItem* it) { return event == 12 && nameOf(it) == "y" ? 1 : 0; };
  EXPECT_EQ(box.addItem(new Number(1), "y"), nullptr);  // freed with its data (ASan checks)

  auto* tree = new ControlItem;
  tree->setText("T", 0);
  tree->setHasChildren(true);
  RecordingContainer other;
  other.insertItem(nullptr, nullptr, tree);
  other.addChildItem(tree, nullptr, nullptr, "x");
  // The hook that refuses y hears box and not other, so y is accepted here and is refused later
  // when the tree moves.
  other.addChildItem(tree, nullptr, nullptr, "y");
  other.addChildItem(tree, nullptr, nullptr, "z");
  clearLogs();
  ASSERT_EQ(box.insertItem(nullptr, item("B"), tree), tree);
  // The parent is asked first and told last, with its children in between. The refused y has no 13
  // and is dropped, while T, x and z still go in.
  EXPECT_EQ(r.take(), (Log{"12 T B -", "12 x - T", "13 x", "12 y - T ->1", "12 z - T", "13 z", "13 T"}));
  // Each child is reported as it is inserted, and again by its parent's hook.
  EXPECT_EQ(box.take(), (Log{"inserted x", "inserted z", "inserted T", "inserted x", "inserted z"}));
  EXPECT_EQ(box.order(), "A,T,>x,>z,B,C,D");
  EXPECT_EQ(other.getItemCount(true), 0);
  // A, T, x, z, B, C and D make seven; without the two children of T, five are at the top level.
  EXPECT_EQ(box.getItemCount(true), 7);
  EXPECT_EQ(box.getItemCount(false), 5);
}

TEST_F(ControlItemContainerTest, RemovingWithDeleteTakesTheSubtreeAndNamesTheNeighbours) {
  add("AB");
  ControlItem* a = item("A");
  a->setHasChildren(true);
  ControlItem* c = box.addChildItem(a, nullptr, nullptr, "C");
  box.addChildItem(a, nullptr, nullptr, "D");
  clearLogs();
  box.removeItem(c, true, false, false);
  // 15 names the removed item, its next sibling and its parent: C, D, A.
  EXPECT_EQ(r.take(), (Log{"14 C", "15 C D A"}));
  box.removeItem(a, true, false, false);
  // D goes with its parent and gets no events of its own.
  EXPECT_EQ(r.take(), (Log{"14 A", "15 A B -", "22 B 1", "23 B"}));
  EXPECT_EQ(box.getItemCount(true), 1);
  // A vetoed removal keeps the item; deleting it anyway still takes it out.
  r.hook = [](int32_t event, ControlItem*) { return event == 14 || event == 16 ? 1 : 0; };
  box.removeItem(item("B"), true, false, false);
  box.clear(true);
  EXPECT_EQ(box.order(), "B");
  // Deleting the item directly is not subject to the veto, although the hook still answers 1 to
  // event 14.
  delete item("B");
  EXPECT_EQ(box.getItemCount(true), 0);
  r.hook = nullptr;
  add("XY");
  clearLogs();
  box.clear(true);
  // A clear asks and reports once for the whole container, not for X and Y separately.
  EXPECT_EQ(r.take(), (Log{"16", "17"}));
  EXPECT_EQ(box.take(), (Log{"clearing"}));
}

TEST_F(ControlItemContainerTest, RemoveSelectedSkipsItemsGoneWithTheirAncestor) {
  box.setSelectionMode(0);
  add("AB");
  ControlItem* a = item("A");
  a->setHasChildren(true);
  ControlItem* c = box.addChildItem(a, nullptr, nullptr, "C");
  c->setSelected(true);
  a->setSelected(true);
  item("B")->setSelected(true);
  // Removing A also deletes its selected child C, so the loop over the selection must not touch C
  // afterwards.
  box.removeSelected(true, false, false);
  EXPECT_EQ(box.getItemCount(true), 0);
  EXPECT_EQ(box.getSelectedCount(), 0);
}

TEST_F(ControlItemContainerTest, TextChangesAreRefusableAndARestartRefreshesTheWindow) {
  add("A");
  clearLogs();
  EXPECT_TRUE(box.setItemText(item("A"), false, 0, "B"));
  EXPECT_EQ(r.take(), (Log{"18 A B 0", "19 B 0"}));
  EXPECT_EQ(box.take(), (Log{"text B 0"}));
  // Setting the text an item already has succeeds without asking listeners.
  EXPECT_TRUE(box.setItemText(item("B"), true, 0, "B"));
  EXPECT_TRUE(r.take().empty());
  // The second argument says the text came from the window, so listeners are asked but the window
  // is not written again.
  EXPECT_TRUE(box.setItemText(item("B"), true, 0, "C"));
  EXPECT_TRUE(box.take().empty());  // shown already
  int restarts = 0;
  // An answer of 2 to event 19 makes the container write the text to the window after all, even
  // though it came from there. The counter limits this to one restart.
  r.hook = [&](int32_t event, ControlItem*) { return event == 19 && restarts++ == 0 ? 2 : 0; };
  EXPECT_TRUE(box.setItemText(item("C"), true, 0, "D"));
  EXPECT_EQ(box.take(), (Log{"text D 0"}));
  r.hook = [](int32_t event, ControlItem*) { return event == 18 ? 1 : 0; };
  EXPECT_FALSE(box.setItemText(item("D"), true, 0, "E"));
  // The refused E is still in the window, so the old text D is written back over it.
  EXPECT_EQ(box.take(), (Log{"text D 0"}));
}

TEST_F(ControlItemContainerTest, RowNumbersStayValidUntilAskedBeyondAChange) {
  // Uses its own list, created with row numbering switched on, in place of the fixture's box.
  RecordingContainer list(true);
  for (const char* name : {"a", "b", "c", "d", "e"}) list.addItem(nullptr, name);
  EXPECT_EQ(list.findItemByText("e", 0)->getIndex(), 4);
  ControlItem* x = list.addItemBefore(list.findItemByText("d", 0), nullptr, "x");
  // The rows are now a, b, c, x, d, e. Rows up to c keep their numbers, while x and those after it
  // have to be numbered anew.
  EXPECT_EQ(x->getIndex(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(list.getFirst(nullptr)->next(nullptr, i)->getIndex(), i);
  EXPECT_EQ(list.findItemByText("e", 0)->getIndex(), 5);
  list.removeItem(list.findItemByText("b", 0), true, false, false);
  // Without b the rows are a, c, x, d, e, which puts c at 1 and e at 4.
  EXPECT_EQ(list.findItemByText("c", 0)->getIndex(), 1);
  EXPECT_EQ(list.findItemByText("e", 0)->getIndex(), 4);
  // The generation wraps and renumbers everything.
  for (int32_t i = 0; i < ControlItemContainer::kMaxGeneration + 5; ++i) {
    // Putting a row in front and taking it out leaves e at 4, while the changes add up past
    // kMaxGeneration, where a stale number could pass for a current one.
    list.addItemBefore(list.getFirst(nullptr), nullptr, "n");
    list.removeItem(list.getFirst(nullptr), true, false, false);
    ASSERT_EQ(list.findItemByText("e", 0)->getIndex(), 4);
  }
  int32_t expected = 0;
  for (ControlItem* at = list.getFirst(nullptr); at; at = at->next(nullptr, 1)) EXPECT_EQ(at->getIndex(), expected++);
}

TEST_F(ControlItemContainerTest, CopiesTakeItemsSortingAndModeAsNewInserts) {
  box.setColumnCount(2);
  add("BA");
  ControlItem* a = item("A");
  a->setHasChildren(true);
  box.addChildItem(a, nullptr, new Number(2), "C", "c2");
  box.setSorted(true, nullptr, nullptr);
  RecordingContainer copy;
  copy = box;
  EXPECT_EQ(copy.order(), "A,>C,B");
  EXPECT_TRUE(copy.isSorted());
  EXPECT_EQ(copy.getColumnCount(), 2);
  // B was added to box first and so is selected there. The copy starts with A in display order, so
  // B shows that the selection is carried over too.
  EXPECT_EQ(copy.selected(), "B");
  copy.addItem(nullptr, "AA");
  // The copied sorting is active: AA goes between A and B and not to the end.
  EXPECT_EQ(copy.order(), "A,>C,AA,B");
  EXPECT_EQ(textOf(copy.findItemByText("C", 0)->getText(1)), "c2");
}

// Sorting.

TEST_F(ControlItemContainerTest, SortingByTextOrdersByCodeUnitsThenUserData) {
  add("baB");
  box.addItem(new Number(1), "a");
  box.addItem(nullptr, "a");
  clearLogs();
  box.setSorted(true, nullptr, &r);
  EXPECT_TRUE(r.take().empty());
  EXPECT_EQ(box.take(), (Log{"reordered", "visible b"}));
  // Upper case comes first because B has a smaller code than a. Among the three equal texts the
  // one with user data comes last, which the next line checks at position 3.
  EXPECT_EQ(box.order(), "B,a,a,a,b");
  EXPECT_EQ(box.getFirst(nullptr)->next(nullptr, 3)->getUserData()->compare(nullptr), 1);
  box.setSorted(true, nullptr, nullptr);
  EXPECT_TRUE(box.take().empty());  // same comparison: no new sort
  ControlItem* b = box.addItem(nullptr, "b");
  // An item equal to an existing one goes after it, so the new b follows the old one and is the
  // last.
  EXPECT_EQ(b->stepMatching(nullptr, -1), item("b"));
  EXPECT_EQ(b->stepMatching(nullptr, 1), nullptr);
  box.setSorted(false, nullptr, nullptr);
  box.addItem(nullptr, "A");
  // Switching sorting off keeps the order reached so far, and A is appended although it would sort
  // first.
  EXPECT_EQ(box.order(), "B,a,a,a,b,b,A");
  EXPECT_FALSE(box.moveItem(item("A"), 0, 1));
}

TEST_F(ControlItemContainerTest, SortingReachesEveryLevelAndKeepsTheSelection) {
  box.setSelectionMode(0);
  add("ZY");
  ControlItem* z = item("Z");
  z->setHasChildren(true);
  for (const char* name : {"q", "p", "r"}) box.addChildItem(z, nullptr, nullptr, name);
  item("q")->setSelected(true);
  item("Y")->setSelected(true);
  EXPECT_EQ(box.selected(), "qY");
  box.setSorted(true, nullptr, nullptr);
  EXPECT_EQ(box.order(), "Y,Z,>p,>q,>r");
  // The display order changed from Z,q,p,r,Y to Y,Z,p,q,r, so the same two selected items now read
  // Y before q.
  EXPECT_EQ(box.selected(), "Yq");
  EXPECT_EQ(box.getItemCount(true), 5);
}

TEST_F(ControlItemContainerTest, ARenamedItemMovesToItsPlaceBeforeTheNotice) {
  add("abc");
  box.setSorted(true, nullptr, nullptr);
  std::string orderAtNotice;
  r.hook = [&](int32_t event, ControlItem*) {
    // Reads the order inside event 19, which shows that the item has already moved when listeners
    // hear of the new text.
    if (event == 19) orderAtNotice = box.order();
    return 0;
  };
  item("a")->setText("d", 0);
  EXPECT_EQ(orderAtNotice, "b,c,d");
}

// Mixed classes of user data answer 2 both ways; the sort stays in bounds.
TEST_F(ControlItemContainerTest, SortingSurvivesAnInconsistentComparison) {
  // Equal texts force the comparison on to the user data, where the two classes have no consistent
  // order. That breaks what std::sort requires of a comparison, so the test checks that no item is
  // lost and not which order results.
  for (int i = 0; i < 300; ++i) box.addItem(i % 2 ? static_cast<ControlParam*>(new Other) : new Number(i), "same");
  box.setSorted(true, nullptr, nullptr);
  EXPECT_EQ(box.getItemCount(true), 300);
  box.addItem(new Other, "same");
  EXPECT_EQ(box.getItemCount(false), 301);
}

// Moving.

TEST_F(ControlItemContainerTest, SelectedBlocksMoveTogetherInTheirOrder) {
  box.setSelectionMode(0);
  add("ABCDE");
  item("A")->setSelected(false);
  item("B")->setSelected(true);
  item("C")->setSelected(true);
  box.moveSelected(2, 1);
  EXPECT_EQ(box.order(), "A,D,E,B,C");
  box.moveSelected(-5, 1);
  // The block is cut off at the start: B goes from 3 to 0, and C, asked for the same five steps,
  // stops behind B at 1.
  EXPECT_EQ(box.order(), "B,C,A,D,E");
  box.moveSelected(-1, 1);
  // B is at the start already and C is held back by B, so nothing moves.
  EXPECT_EQ(box.order(), "B,C,A,D,E");
  ControlItem* batch[] = {item("A"), item("E")};
  box.moveItems(batch, 2, 1, 1);
  // E is last and stays, while A steps over D.
  EXPECT_EQ(box.order(), "B,C,D,A,E");
  box.moveItems(nullptr, 2, 1, 1);
  box.moveItems(batch, 0, 1, 1);
  EXPECT_EQ(box.order(), "B,C,D,A,E");
  // The marks a batch puts on its items are gone once the move ends.
  EXPECT_EQ(item("A")->getMoveMark(), 0);
}

TEST_F(ControlItemContainerTest, MovesSendTheirEventsAndStepsBelowOneMoveNothing) {
  add("ABC");
  clearLogs();
  // The first item cannot go further up; that counts as success but sends no event.
  EXPECT_TRUE(box.moveItem(item("A"), -1, 1));
  EXPECT_TRUE(r.take().empty());
  EXPECT_FALSE(box.moveItem(item("A"), 1, 0));
  EXPECT_FALSE(box.moveItem(item("A"), 1, -1));
  EXPECT_EQ(box.order(), "A,B,C");
  EXPECT_TRUE(box.moveItem(item("A"), 1, 1));
  // The numbers after the name are the steps really taken, then the item it will stand in front
  // of: A one down in A,B,C lands before C.
  EXPECT_EQ(r.take(), (Log{"20 A 1 C", "21 A 1 C"}));
  EXPECT_EQ(box.take(), (Log{"removing A", "inserted A"}));
  EXPECT_TRUE(box.moveItem(item("C"), -5, 1));
  // Five steps up are cut to the two there are, and the listener sees -2 and not -5.
  EXPECT_EQ(r.take(), (Log{"20 C -2 B", "21 C -2 B"}));
  EXPECT_EQ(box.order(), "C,B,A");
  EXPECT_TRUE(item("C")->move(2, 2));
  EXPECT_EQ(box.order(), "B,A,C");
  r.hook = [](int32_t event, ControlItem*) { return event == 20 ? 1 : 0; };
  EXPECT_FALSE(box.moveItem(item("B"), 1, 1));
  EXPECT_EQ(box.order(), "B,A,C");
  // A was taken out and put back in the window, yet it is still the selected item.
  EXPECT_EQ(box.selected(), "A");
}

}  // namespace
