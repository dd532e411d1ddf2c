/*
 * Runs the static tree helpers of TreeView2 against two real tree-view controls that sit side by
 * side in a host window. Each test fills the left tree with the same two groups, changes it by
 * simulated check-box clicks, removals or moves, and compares the outcome, largely as text built
 * from the native nodes. The controls are made anew for each test, so nothing carries over.
 */
#include <gtest/gtest.h>

#include "tests/win/WindowTestSupport.h"

#include <string>
#include <vector>

#include "win/TreeView2.h"

namespace {

using QELwin::TreeView2;

// A null from narrowText becomes an empty string, since a std::string must not be built from a
// null pointer.
std::string narrow(const TLabel& text) {
  TLabel copy(text);
  const char* t = copy.narrowText(true);
  return t ? t : "";
}

struct TreeView2Fixture : ::testing::Test {
  HWND tree(int x) {
    return ::CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | TVS_CHECKBOXES | TVS_HASBUTTONS, x, 0, 200,
                             300, host.window, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  }
  void SetUp() override {
    left = tree(0);
    right = tree(250);
    ASSERT_TRUE(left && right);
  }
  void TearDown() override {
    ::DestroyWindow(left);
    ::DestroyWindow(right);
  }
  // "group[entry,entry] group[...]", groups and entries in tree order; a
  // checked node is marked with *.
  std::string shape(HWND w) {
    std::string out;
    for (auto g = TreeView_GetRoot(w); g; g = TreeView_GetNextSibling(w, g)) {
      if (!out.empty()) out += " ";
      out += name(w, g) + "[";
      for (auto e = TreeView_GetChild(w, g); e; e = TreeView_GetNextSibling(w, e)) {
        if (out.back() != '[') out += ",";
        out += name(w, e);
      }
      out += "]";
    }
    return out;
  }
  std::string name(HWND w, HTREEITEM node) {
    return narrow(TLabel(TreeView2::getItemText(w, node, nullptr))) + (TreeView2::isChecked(w, node) ? "*" : "");
  }
  // Adds pear before apple so that a sorted result differs from the insertion order. The loop then
  // clears the checks node by node without updateChecks, which gives the tests a known start
  // whatever addPath leaves.
  void fill(HWND w) {
    TreeView2::addPath(w, "fruit", "pear", 1, true);
    TreeView2::addPath(w, "fruit", "apple", 2, true);
    TreeView2::addPath(w, "veg", "leek", 3, true);
    for (auto g = TreeView_GetRoot(w); g; g = TreeView_GetNextSibling(w, g)) {
      TreeView2::setChecked(w, g, false);
      for (auto e = TreeView_GetChild(w, g); e; e = TreeView_GetNextSibling(w, e)) TreeView2::setChecked(w, e, false);
    }
  }
  // The group has to exist when an entry is asked for: with a null parent the second search would
  // run over the roots.
  HTREEITEM node(HWND w, const char* group, const char* entry = nullptr) {
    HTREEITEM g = TreeView2::findChild(w, nullptr, group);
    return entry ? TreeView2::findChild(w, g, entry) : g;
  }
  // What a click on a check box does: the update, then the control's toggle.
  void click(HWND w, HTREEITEM n) {
    // The update still sees the state before the click, so the order of these two calls matters.
    TreeView2::updateChecks(w, n);
    TreeView2::setChecked(w, n, !TreeView2::isChecked(w, n));
  }

  qeltest::RecordingHost host;
  HWND left = nullptr, right = nullptr;
};

TEST_F(TreeView2Fixture, PathsMakeSortedGroupsAndFindChildLooksOneLevelOnly) {
  fill(left);
  EXPECT_EQ(shape(left), "fruit[apple,pear] veg[leek]");
  EXPECT_EQ(TreeView2::findChild(left, nullptr, "pear"), nullptr);
  EXPECT_EQ(TreeView2::findChild(left, nullptr, "Fruit"), nullptr);
  LPARAM value = 0;
  EXPECT_EQ(narrow(TLabel(TreeView2::getItemText(left, node(left, "fruit", "pear"), &value))), "pear");
  EXPECT_EQ(value, 1);
  EXPECT_EQ(TreeView2::getItemParam(left, node(left, "veg", "leek")), 3);
  TreeView2::removeGroup(left, "none");
  TreeView2::removePath(left, "fruit", "none");
  TreeView2::removePath(left, "none", "pear");
  EXPECT_EQ(shape(left), "fruit[apple,pear] veg[leek]");
  // Taking the last entry out of veg removes veg too, which is why the tree ends up empty after
  // fruit alone is removed as a group.
  TreeView2::removePath(left, "veg", "leek");
  TreeView2::removeGroup(left, "fruit");
  EXPECT_EQ(shape(left), "");
}

TEST_F(TreeView2Fixture, ChecksPropagateBetweenAGroupAndItsEntries) {
  fill(left);
  click(left, node(left, "fruit"));
  EXPECT_EQ(shape(left), "fruit*[apple*,pear*] veg[leek]");
  // fruit stays checked because pear still is; the group loses its mark when its last checked
  // entry does.
  click(left, node(left, "fruit", "apple"));
  EXPECT_EQ(shape(left), "fruit*[apple,pear*] veg[leek]");
  click(left, node(left, "fruit", "pear"));
  EXPECT_EQ(shape(left), "fruit[apple,pear] veg[leek]");
  click(left, node(left, "veg", "leek"));
  EXPECT_EQ(shape(left), "fruit[apple,pear] veg*[leek*]");
  struct Collect : TreeView2::Visitor {
    void visit(const TLabel& g, int32_t index, const TLabel& e, LPARAM value) override {
      // index is not the entry's place in its group: pear, second in fruit, comes with 0, and
      // leek, first in veg, with 1.
      seen += narrow(g) + std::to_string(index) + "/" + narrow(e) + "=" + std::to_string(value) + " ";
    }
    std::string seen;
  } collect;
  click(left, node(left, "fruit", "pear"));
  TreeView2::forEachChecked(left, collect);
  EXPECT_EQ(collect.seen, "fruit0/pear=1 veg1/leek=3 ");
}

TEST_F(TreeView2Fixture, MovesTakeEntriesAndTheirEmptiedGroupsAcross) {
  fill(left);
  click(left, node(left, "fruit", "pear"));
  TreeView2::moveChecked(left, right);
  EXPECT_EQ(shape(left), "fruit*[apple] veg[leek]");
  EXPECT_EQ(shape(right), "fruit[pear]");
  // pear was added with value 1, but moveChecked brings it over with 0; moveSelected below keeps
  // apple's 2.
  EXPECT_EQ(TreeView2::getItemParam(right, node(right, "fruit", "pear")), 0);

  TreeView_SelectItem(left, node(left, "veg", "leek"));
  TreeView2::selectCaretGroup(left);
  EXPECT_EQ(TreeView_GetSelection(left), node(left, "veg"));
  TreeView2::moveSelected(left, right);
  EXPECT_EQ(shape(left), "fruit*[apple]");
  EXPECT_EQ(shape(right), "fruit[pear] veg[leek]");

  TreeView_SelectItem(left, node(left, "fruit", "apple"));
  TreeView2::moveSelected(left, right);
  EXPECT_EQ(TreeView2::getItemParam(right, node(right, "fruit", "apple")), 2);
  EXPECT_EQ(shape(left), "");
}

TEST_F(TreeView2Fixture, MoveAllEmptiesTheTreeEmptyGroupsIncluded) {
  fill(left);
  // A root without entries is the sixth node: fruit, apple, pear, veg, leek and empty make the 6
  // counted on the right.
  TreeView2::insertItem(left, nullptr, "empty", 9, false);
  TreeView2::moveAll(left, right);
  EXPECT_EQ(TreeView_GetCount(left), 0u);
  EXPECT_EQ(narrow(TLabel(TreeView2::getItemText(right, node(right, "empty"), nullptr))), "empty");
  EXPECT_EQ(TreeView_GetCount(right), 6u);
}

}  // namespace
