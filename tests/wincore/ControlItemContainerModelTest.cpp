// Long random sequences of container operations checked step by step
// against a plain model of the item tree and the selection.
#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "tests/wincore/ItemTestSupport.h"

namespace {

using namespace itemtest;

// The expected state, kept by id in plain containers. Ids start at 1, which leaves 0 free as the
// parent of top-level items. Its methods repeat the rules the real container should follow, so a
// change to selection, sorting or moving there has to be made here too.
struct Model {
  std::map<int, std::vector<int>> children;  // 0: the top level
  std::map<int, int> parent;
  // The model's own methods do not maintain mayHaveChildren; Fuzzer adds to it in insert() and
  // removes from it in forget().
  std::set<int> selected, checked, mayHaveChildren;
  // Has to equal the mode a new container starts in, because the fuzzer may run many steps before
  // it first sets a mode.
  int mode = 1;

  std::vector<int>& siblingsOf(int id) { return children[parent.at(id)]; }
  // Lists a child, then its whole subtree, then the next child. children[id] adds an empty entry
  // for a leaf; loops further up the recursion survive that because inserting into a std::map
  // leaves references valid.
  void preorder(int id, std::vector<int>* out) {
    for (int child : children[id]) {
      out->push_back(child);
      preorder(child, out);
    }
  }
  std::vector<int> order() {
    std::vector<int> out;
    preorder(0, &out);
    return out;
  }
  std::vector<int> selectedInOrder() {
    std::vector<int> out;
    // Goes through the display order because the set itself is sorted by id, which differs from it
    // after inserts in the middle or moves.
    for (int id : order())
      if (selected.count(id)) out.push_back(id);
    return out;
  }
  void select(int id, bool on) {
    // Modes 1 and 2 hold at most one selected item, so selecting one first drops the other.
    if (on && (mode == 1 || mode == 2)) selected.clear();
    if (on)
      selected.insert(id);
    else
      selected.erase(id);
  }
  void insert(int id, int parentId, int beforeIndex) {
    auto& list = children[parentId];
    // An index equal to the size appends. With {4, 7} and index 1, a new 9 gives {4, 9, 7}.
    list.insert(list.begin() + std::min<size_t>(beforeIndex, list.size()), id);
    parent[id] = parentId;
    // Mode 1 selects a new item if nothing else is selected, at whatever level it is inserted.
    if (mode == 1 && selected.empty()) selected.insert(id);
  }
  void erase(int id) {
    // Looks at the item alone and not at its subtree: if just a descendant was selected, no
    // replacement is chosen and mode 1 is left with an empty selection until a later step fills
    // it.
    bool wasSelected = selected.count(id);
    auto& list = siblingsOf(id);
    list.erase(std::find(list.begin(), list.end(), id));
    std::vector<int> gone{id};
    // The subtree has to be collected before the loop below erases the child lists it is read
    // from.
    preorder(id, &gone);
    for (int g : gone) {
      selected.erase(g);
      checked.erase(g);
      parent.erase(g);
      children.erase(g);
    }
    if (mode == 1 && wasSelected && !children[0].empty()) select(children[0].front(), true);
  }
  void setMode(int m) {
    if (m == 1 && selected.empty() && !children[0].empty()) selected.insert(children[0].front());
    // Narrowing to a single selection keeps the item that comes first in display order, not the
    // one selected first.
    if ((m == 1 || m == 2) && selected.size() > 1) {
      int first = selectedInOrder().front();
      selected = {first};
    }
    mode = m;
  }
  void sort() {
    // Items carry their id as text and sort as text, so 10 comes before 9. Ids are unique, so
    // there are no ties for std::sort to reorder.
    for (auto& [id, list] : children)
      std::sort(list.begin(), list.end(), [](int a, int b) { return std::to_string(a) < std::to_string(b); });
  }
  void move(int id, int n) {
    auto& list = siblingsOf(id);
    int at = int(std::find(list.begin(), list.end(), id) - list.begin());
    // The target is the final index after the item is taken out. In {1, 2, 3, 4}, moving 3 by 3
    // gives clamp(5, 0, 3) = 3 and the result {1, 2, 4, 3}.
    int to = std::clamp(at + n, 0, int(list.size()) - 1);
    list.erase(list.begin() + at);
    list.insert(list.begin() + to, id);
  }
  // Each sibling list's selected members move as a block that keeps its order.
  void moveSelected(int n) {
    for (auto& [id, list] : children) {
      auto member = [&](int i) { return selected.count(list[i]) > 0; };
      int size = int(list.size());
      for (int k = 0; k < size; ++k) {
        // Starts at the end the block moves towards, so the member in front has already made room.
        // With B and C selected in A,B,C,D,E and n = 2, C goes to index 4 first, then B to 3,
        // giving A,D,E,B,C.
        int i = n > 0 ? size - 1 - k : k;
        if (!member(i)) continue;
        int to = i;
        for (int steps = 0; steps < std::abs(n); ++steps) {
          int next = n > 0 ? to + 1 : to - 1;
          if (next < 0 || next >= size || member(next)) break;
          to = next;
        }
        int moving = list[i];
        list.erase(list.begin() + i);
        list.insert(list.begin() + to, moving);
      }
    }
  }
};

// Applies the same random operation to the container and to the model, then compares the two after
// each step. The seed fixes the whole sequence, so a failing run can be repeated.
class Fuzzer {
 public:
  Fuzzer(uint32_t seed, bool tree) : m_random(seed), m_tree(tree), m_box(!tree) {}

  void run(int steps) {
    for (int step = 0; step < steps; ++step) {
      int op = pick(12);
      SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
      apply(op);
      check();
      // A fatal assertion leaves only the function it is in, so the loop has to ask for it here to
      // stop at the first bad step.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
  ControlItem* of(int id) { return m_items.at(id); }
  int anyItem() {
    std::vector<int> all = m_model.order();
    // 0 means that there is no item to act on, and operations that need one then do nothing.
    return all.empty() ? 0 : all[pick(int(all.size()))];
  }

  void apply(int op) {
    int id = anyItem();
    switch (op) {
      case 0:
      case 1:
      case 2:
        return insert();
      case 3:
        if (!id) return;
        m_box.removeItem(of(id), true, false, false);
        // forget() reads the subtree from the model, so it has to run before the model erases it.
        forget(id);
        return m_model.erase(id);
      case 4:
      case 5:
        if (!id) return;
        m_box.setSelected(of(id), false, pick(3) != 0);
        // Takes over the state the item ended up in, not the one asked for, because a deselect
        // need not be carried out in mode 1. check() still tests the effect on the other items.
        return m_model.select(id, of(id)->isSelected());
      case 6: {
        int mode = pick(4);
        EXPECT_EQ(m_box.setSelectionMode(mode), mode);
        return m_model.setMode(mode);
      }
      case 7:
        if (!id) return;
        // With the last three arguments false the check does not spread to parent or children, so
        // one id changes in the model.
        of(id)->setChecked(!of(id)->isChecked(), false, false, false);
        if (of(id)->isChecked())
          m_model.checked.insert(id);
        else
          m_model.checked.erase(id);
        return;
      case 8:
        m_box.setSorted(true, nullptr, nullptr);
        // Sorting is switched off again at once, so later inserts and moves go to the position
        // asked for.
        m_box.setSorted(false, nullptr, nullptr);
        return m_model.sort();
      case 9: {
        if (!id) return;
        int n = pick(7) - 3;
        EXPECT_TRUE(m_box.moveItem(of(id), n, 1) || n == 0);
        if (n) m_model.move(id, n);
        return;
      }
      case 10: {
        int n = pick(7) - 3;
        m_box.moveSelected(n, 1);
        if (n) m_model.moveSelected(n);
        return;
      }
      default:
        // Operation 11 is one in twelve and goes on one time in eight, so a clear happens about
        // once in 96 steps.
        if (pick(8)) return;  // clearing is rare, so lists grow
        m_box.clear(true);
        // The pointers are dead after the clear. The mode outlives it, so it is carried over into
        // the fresh model, and m_next runs on so that ids are not reused.
        m_items.clear();
        int mode = m_model.mode;
        m_model = Model();
        m_model.mode = mode;
    }
  }

  void insert() {
    int id = ++m_next;
    std::vector<int> parents{0};
    if (m_tree)
      for (int p : m_model.mayHaveChildren) parents.push_back(p);
    int parentId = parents[pick(int(parents.size()))];
    auto& siblings = m_model.children[parentId];
    // The extra value, equal to the size, stands for appending and becomes a null before item
    // below.
    int beforeIndex = pick(int(siblings.size()) + 1);
    ControlItem* before = beforeIndex < int(siblings.size()) ? of(siblings[beforeIndex]) : nullptr;
    ControlItem* parentItem = parentId ? of(parentId) : nullptr;
    ControlItem* item = m_box.addChildItem(parentItem, before, nullptr, std::to_string(id).c_str());
    ASSERT_NE(item, nullptr);
    m_items[id] = item;
    if (m_tree && pick(3) == 0) {
      item->setHasChildren(true);
      m_model.mayHaveChildren.insert(id);
    }
    m_model.insert(id, parentId, beforeIndex);
  }

  void forget(int id) {
    std::vector<int> gone{id};
    m_model.preorder(id, &gone);
    for (int g : gone) {
      m_items.erase(g);
      m_model.mayHaveChildren.erase(g);
    }
  }

  void check() {
    std::vector<int> expected = m_model.order();
    std::vector<int> shown;
    std::set<ControlItem*> seen;
    // The size limit lets the walk go one item past the expected count, enough to show a surplus
    // item without running on endlessly through broken links.
    for (ControlItem* at = m_box.getFirst(nullptr); at && shown.size() <= expected.size(); at = at->next(nullptr, 1)) {
      ASSERT_TRUE(seen.insert(at).second) << "reached twice";
      int id = std::stoi(nameOf(at));
      shown.push_back(id);
      ControlItem* parent = at->getParent(nullptr);
      EXPECT_EQ(parent ? std::stoi(nameOf(parent)) : 0, m_model.parent[id]);
      EXPECT_EQ(at->isSelected(), m_model.selected.count(id) > 0) << id;
      EXPECT_EQ(at->isChecked(), m_model.checked.count(id) > 0) << id;
      EXPECT_EQ(at->getContainer(), &m_box);
    }
    ASSERT_EQ(shown, expected);
    EXPECT_EQ(m_box.getItemCount(true), int(expected.size()));
    EXPECT_EQ(m_box.getItemCount(false), int(m_model.children[0].size()));

    std::vector<int> selection;
    // Walks by the selected flag, a different route from the full walk above, and has to give the
    // same items in display order.
    for (ControlItem* at = m_box.findItem(ControlItem::kSelected, "", 0); at && selection.size() <= expected.size();
         at = at->nextMatchingFlags(ControlItem::kSelected, 1))
      selection.push_back(std::stoi(nameOf(at)));
    EXPECT_EQ(selection, m_model.selectedInOrder());
    EXPECT_EQ(m_box.getSelectedCount(), int(m_model.selected.size()));

    // Row indices are compared for numbered lists alone, and pick() needs at least one row to
    // choose from.
    if (m_tree || expected.empty()) return;
    // Asking one row renumbers only up to it; now and then all of them.
    int row = pick(int(expected.size()));
    EXPECT_EQ(of(expected[row])->getIndex(), row);
    if (pick(10)) return;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(of(expected[i])->getIndex(), int(i));
  }

  std::mt19937 m_random;
  bool m_tree;
  RecordingContainer m_box;
  Model m_model;
  // Borrowed pointers to live items; an entry has to go whenever the container deletes its item.
  std::map<int, ControlItem*> m_items;
  int m_next = 0;
};

TEST(ControlItemContainerModelTest, TreesFollowTheModelThroughLongMixedSequences) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Fuzzer(seed, true).run(600);
    // Stops at the first failing seed, so the trace names the one to run again.
    if (HasFatalFailure()) return;
  }
}

TEST(ControlItemContainerModelTest, NumberedListsKeepRowIndicesAtDisplayPositions) {
  for (uint32_t seed = 100; seed <= 120; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Fuzzer(seed, false).run(600);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
