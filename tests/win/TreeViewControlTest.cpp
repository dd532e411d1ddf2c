/*
 * Checks that a ControlTreeView keeps its item container and the native tree control of a composed
 * window in step, in both directions. Tests fill the trees first, then call create(), which builds
 * the window and drops the item events recorded so far. After that they feed in clicks, key and
 * drag notifications or editor input and compare the container, the native state and the event
 * logs. Two listeners hear both trees: one records item events, the other the tree's own edit,
 * right-click and drop events.
 */
#include <gtest/gtest.h>

#include "tests/win/WindowTestSupport.h"
#include "tests/wincore/ItemTestSupport.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "win/ComposedWindow.h"
#include "win/ControlComboBox.h"
#include "win/ControlTreeView.h"

namespace {

using namespace QELwin;
using itemtest::nameOf;
using itemtest::Recorder;
using itemtest::textOf;

// Logs the tree's own events: 24 and 25 with their item, 30, and 33 with
// source, item, target tree and target item.
struct TreeEvents : Callback {
  // The arguments are read in the order the sender passed them, and just for the events whose
  // layout is known here; other events leave args untouched. Returning 0 refuses nothing.
  int32_t onEvent(CallbackList*, int32_t event, va_list args) override {
    std::string line = std::to_string(event);
    if (event == kEventEditBeginQuery || event == kEventEditEnded) {
      line += " " + nameOf(va_arg(args, ControlItem*));
    } else if (event == kEventItemDropped) {
      // Separate statements fix the order of the four reads; within the one expression below, the
      // order of evaluation would be left open.
      auto* source = va_arg(args, ControlTreeView*);
      ControlItem* dragged = va_arg(args, ControlItem*);
      auto* target = va_arg(args, ControlTreeView*);
      ControlItem* onto = va_arg(args, ControlItem*);
      line += std::string(source == first ? " first " : " second ") + nameOf(dragged) +
              (target == first ? " first " : " second ") + nameOf(onto);
    }
    if (event == kEventEditBeginQuery || event == kEventEditEnded || event == kEventRightClick ||
        event == kEventItemDropped) {
      log.push_back(line);
    }
    return 0;
  }
  std::vector<std::string> log;
  ControlTreeView* first = nullptr;
};

struct TreeViewFixture : ::testing::Test {
  void SetUp() override {
    left = place(new ControlTreeView, 5);
    right = place(new ControlTreeView, 205);
    events.first = left;
    for (ControlTreeView* t : {left, right}) t->setListener(&events, true, kEndOfEvents);
  }
  // Members are destroyed in reverse order, the listeners before the window, so the window is
  // closed here while both listeners are still alive.
  void TearDown() override { window.close(0); }
  ControlTreeView* place(ControlTreeView* tree, int32_t x) {
    tree->setRect(x, 5, 180, 200);
    tree->setListener(&r, true, kEndOfEvents);
    window.addControl(tree, true);
    return tree;
  }
  // fruit (a group that takes drops) with apple and pear; a plain leek.
  void fill(ControlTreeView* tree) {
    ControlItem* fruit = tree->addItem(nullptr, "fruit");
    fruit->setHasChildren(true);
    tree->addChildItem(fruit, nullptr, nullptr, "apple");
    tree->addChildItem(fruit, nullptr, nullptr, "pear");
    // An expanded group makes apple and pear visible rows; labelRect gets no rectangle for a
    // hidden one.
    fruit->setExpanded(true);
    tree->addItem(nullptr, "leek");
  }
  void create() {
    window.setWidth(400);
    window.setHeight(220);
    window.create(host.window, nullptr, kModeModeless);
    ::ShowWindow(host.window, SW_SHOW);
    ::UpdateWindow(window.getHwnd());
    qeltest::pumpFor(50);
    r.take();
  }
  ControlItem* item(ControlTreeView* tree, const char* text) { return tree->findItemByText(text, 0); }
  HTREEITEM node(ControlItem* i) { return reinterpret_cast<HTREEITEM>(i->getHandle()); }
  RECT labelRect(ControlTreeView* tree, ControlItem* i) {
    // TVM_GETITEMRECT takes the node from the start of the same RECT it then fills. TRUE limits
    // the result to the text, so the state icon lies to the left of it.
    RECT rect{};
    *reinterpret_cast<HTREEITEM*>(&rect) = node(i);
    ::SendMessageW(tree->getHwnd(), TVM_GETITEMRECT, TRUE, LPARAM(&rect));
    return rect;
  }
  // A real click at a client point of the tree: the cursor goes there too,
  // since the tree hit-tests the cursor.
  void clickAt(ControlTreeView* tree, POINT client) {
    POINT screen = client;
    ::ClientToScreen(tree->getHwnd(), &screen);
    ASSERT_TRUE(qeltest::placeCursor(screen.x, screen.y));
    // Both button messages are posted before either is dispatched: a native tree view runs a
    // message loop of its own on the press, and the release must already be in the queue for it to
    // find.
    const LPARAM at = MAKELPARAM(client.x, client.y);
    ::PostMessageW(tree->getHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(tree->getHwnd(), WM_LBUTTONUP, 0, at);
    qeltest::pumpFor(30);
  }
  void key(ControlTreeView* tree, WORD vk) {
    // Builds the notification a tree view sends to its parent on a key press, so the test needs
    // neither the keyboard nor the focus.
    NMTVKEYDOWN down{};
    down.hdr.hwndFrom = tree->getHwnd();
    down.hdr.idFrom = tree->getId();
    down.hdr.code = UINT(TVN_KEYDOWN);
    down.wVKey = vk;
    ::SendMessageW(window.getHwnd(), WM_NOTIFY, WPARAM(tree->getId()), LPARAM(&down));
  }
  UINT stateImage(ControlTreeView* tree, ControlItem* i) {
    // The state image index sits in bits 12 to 15: 0x2000 shifted by 12 gives 2, the checked
    // image, and 0x1000 gives 1, the unchecked one.
    return UINT(::SendMessageW(tree->getHwnd(), TVM_GETITEMSTATE, WPARAM(node(i)), TVIS_STATEIMAGEMASK)) >> 12;
  }
  // Typed, so that the field knows its text changed.
  static void type(HWND edit, const wchar_t* text) {
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    // The text has just been selected as a whole, so the first character replaces it and the
    // others follow.
    for (const wchar_t* c = text; *c; ++c) ::SendMessageW(edit, WM_CHAR, *c, 0);
  }
  HTREEITEM caret(ControlTreeView* tree) { return TreeView_GetSelection(tree->getHwnd()); }

  qeltest::RecordingHost host;
  ComposedWindow window;
  Recorder r;
  TreeEvents events;
  ControlTreeView* left = nullptr;
  ControlTreeView* right = nullptr;
};

TEST_F(TreeViewFixture, TheWindowShowsTheContainersNodesChecksAndSelection) {
  left->setCheckBoxes(true, true, true);
  EXPECT_EQ(left->setSelectionMode(0), 2);
  fill(left);
  item(left, "pear")->setChecked(true, false, false, false);
  left->setSelected(item(left, "leek"), false, true);
  create();
  EXPECT_EQ(TreeView_GetCount(left->getHwnd()), 4u);
  EXPECT_EQ(caret(left), node(item(left, "leek")));
  EXPECT_EQ(stateImage(left, item(left, "pear")), 2u);
  EXPECT_EQ(stateImage(left, item(left, "apple")), 1u);
  EXPECT_TRUE(::GetWindowLongW(left->getHwnd(), GWL_STYLE) & TVS_CHECKBOXES);
  EXPECT_EQ(left->itemFromHandle(nullptr), nullptr);
  // Selections made in the window come back into the container.
  TreeView_SelectItem(left->getHwnd(), node(item(left, "apple")));
  EXPECT_TRUE(item(left, "apple")->isSelected());
  EXPECT_FALSE(item(left, "leek")->isSelected());
}

TEST_F(TreeViewFixture, AClickOnTheStateIconChecksTheItem) {
  left->setCheckBoxes(true, false, false);
  fill(left);
  create();
  const RECT label = labelRect(left, item(left, "leek"));
  clickAt(left, POINT{label.left - 8, (label.top + label.bottom) / 2});
  EXPECT_TRUE(item(left, "leek")->isChecked());
  EXPECT_EQ(r.take(), (std::vector<std::string>{"31 leek 1", "32 leek"}));
  // A refusal puts the image back.
  r.hook = [](int32_t event, ControlItem*) { return event == kEventItemCheckQuery ? 1 : 0; };
  // leek is checked by now, so this click asks to uncheck it; the hook answers the query with 1,
  // and both the container and the native image have to stay checked.
  clickAt(left, POINT{label.left - 8, (label.top + label.bottom) / 2});
  EXPECT_TRUE(item(left, "leek")->isChecked());
  EXPECT_EQ(stateImage(left, item(left, "leek")), 2u);
}

TEST_F(TreeViewFixture, SpaceAndDeleteActOnlyWhenTurnedOn) {
  left->setCheckBoxes(true, false, false);
  fill(left);
  create();
  left->setSelected(item(left, "leek"), false, true);
  r.take();
  key(left, VK_SPACE);
  key(left, VK_DELETE);
  EXPECT_FALSE(item(left, "leek")->isChecked());
  EXPECT_TRUE(r.take().empty());
  left->setSpaceToggles(true);
  left->setDeleteKeyRemoves(true);
  key(left, VK_SPACE);
  EXPECT_TRUE(item(left, "leek")->isChecked());
  r.take();
  key(left, VK_DELETE);
  EXPECT_EQ(item(left, "leek"), nullptr);
  // The window's own selection change on the removal reports nothing: the
  // events are those of the same removal in a tree without a window.
  ControlTreeView bare;
  Recorder heard;
  fill(&bare);
  bare.setSelected(item(&bare, "leek"), false, true);
  // Attached after filling and selecting, so that heard holds the removal alone, as r does since
  // its last take().
  bare.setListener(&heard, true, kEndOfEvents);
  bare.removeSelected(true, false, false);
  EXPECT_EQ(r.take(), heard.take());
  EXPECT_EQ(TreeView_GetCount(left->getHwnd()), 3u);
}

TEST_F(TreeViewFixture, ASlowSecondClickEditsTheLabelAndEnterOrEscapeEndIt) {
  left->setEditable(true);
  fill(left);
  create();
  // With leek selected beforehand, the single click below counts as the second one.
  left->setSelected(item(left, "leek"), false, true);
  const RECT label = labelRect(left, item(left, "leek"));
  const POINT on{label.left + 4, (label.top + label.bottom) / 2};
  clickAt(left, on);
  // The edit may begin late, since a double click has to be ruled out first; the wait therefore
  // spans the system's double-click time plus two seconds.
  ASSERT_TRUE(qeltest::pumpUntil([&] { return left->getEditor() != nullptr; }, ::GetDoubleClickTime() + 2000));
  HWND edit = left->getEditor()->getHwnd();
  ASSERT_TRUE(edit);
  EXPECT_EQ(::GetParent(edit), left->getHwnd());
  EXPECT_EQ(::GetFocus(), edit);
  type(edit, L"onion");
  ::SendMessageW(edit, WM_CHAR, VK_RETURN, 0);
  qeltest::pumpFor(30);
  EXPECT_EQ(left->getEditor(), nullptr);
  ASSERT_NE(item(left, "onion"), nullptr);
  EXPECT_EQ(::GetFocus(), left->getHwnd());
  EXPECT_EQ(events.log, (std::vector<std::string>{"24 leek", "25 onion"}));
  events.log.clear();

  left->editItem(item(left, "onion"));
  edit = left->getEditor()->getHwnd();
  // Escape drops this text: the item remains onion, yet event 25 still comes, so a listener sees
  // an end for both outcomes.
  type(edit, L"garlic");
  ::SendMessageW(edit, WM_CHAR, VK_ESCAPE, 0);
  qeltest::pumpFor(30);
  EXPECT_EQ(left->getEditor(), nullptr);
  EXPECT_NE(item(left, "onion"), nullptr);
  EXPECT_EQ(::GetFocus(), left->getHwnd());
  EXPECT_EQ(events.log, (std::vector<std::string>{"24 onion", "25 onion"}));
}

TEST_F(TreeViewFixture, RemovingTheEditedItemEndsTheEdit) {
  left->setEditable(true);
  fill(left);
  create();
  left->editItem(item(left, "apple"));
  ASSERT_NE(left->getEditor(), nullptr);
  // The edited apple goes as a child of fruit. Its end event has to come while the item still
  // exists, because the listener reads its name.
  left->removeItem(item(left, "fruit"), true, false, false);
  qeltest::pumpFor(30);
  EXPECT_EQ(left->getEditor(), nullptr);
  EXPECT_EQ(events.log, (std::vector<std::string>{"24 apple", "25 apple"}));
}

TEST_F(TreeViewFixture, AnEditorFromAListenerIsUsedAndAFocusLossCommits) {
  left->setEditable(true);
  fill(left);
  create();
  ControlComboBox combo;
  combo.addItem(nullptr, "carrot");
  combo.addItem(nullptr, "turnip");
  struct Supplier : Callback {
    int32_t onEvent(CallbackList*, int32_t event, va_list args) override {
      if (event != kEventEditBeginQuery) return 0;
      // The slot for the editor's address is the third argument, so the item and the int have to
      // be read past first.
      va_arg(args, ControlItem*);
      va_arg(args, int);
      *va_arg(args, ControlBase**) = editor;
      return 0;
    }
    ControlBase* editor = nullptr;
  } supplier;
  supplier.editor = &combo;
  left->setListener(&supplier, true, kEventEditBeginQuery, kEndOfEvents);
  left->editItem(item(left, "leek"));
  ASSERT_EQ(left->getEditor(), &combo);
  EXPECT_EQ(combo.getHeight(), 120);
  combo.setSelected(combo.findItemByText("turnip", 0), true, true);
  qeltest::pumpFor(30);
  EXPECT_EQ(left->getEditor(), nullptr);
  EXPECT_NE(item(left, "turnip"), nullptr);
  // combo is a local of this test, so the tree has to let go of it when the edit ends.
  EXPECT_EQ(combo.getOwner(), nullptr);
  // Without the supplier the next edit gets an editor of the tree's own, and the tree, which
  // outlives this local, keeps no pointer to it.
  left->setListener(&supplier, false, kEndOfEvents);

  // A plain loss of focus commits and leaves the focus where it went.
  left->editItem(item(left, "apple"));
  HWND edit = left->getEditor()->getHwnd();
  type(edit, L"quince");
  ::SetFocus(host.window);
  qeltest::pumpFor(30);
  EXPECT_EQ(left->getEditor(), nullptr);
  EXPECT_NE(item(left, "quince"), nullptr);
  EXPECT_EQ(::GetFocus(), host.window);
}

struct Drag {
  static void begin(ComposedWindow& window, ControlTreeView* tree, HTREEITEM dragged) {
    NMTREEVIEWW start{};
    start.hdr.hwndFrom = tree->getHwnd();
    start.hdr.idFrom = tree->getId();
    start.hdr.code = UINT(TVN_BEGINDRAGW);
    start.itemNew.hItem = dragged;
    ::SendMessageW(window.getHwnd(), WM_NOTIFY, WPARAM(tree->getId()), LPARAM(&start));
  }
  // A point of the other tree in the source tree's client coordinates.
  static LPARAM pointIn(ControlTreeView* source, ControlTreeView* over, POINT clientOfOver) {
    ::ClientToScreen(over->getHwnd(), &clientOfOver);
    ::ScreenToClient(source->getHwnd(), &clientOfOver);
    // The trees stand side by side, so the point lies outside the source's client area, as with
    // the messages a window gets while it has the mouse capture.
    return MAKELPARAM(clientOfOver.x, clientOfOver.y);
  }
};

TEST_F(TreeViewFixture, ADragReportsItsDropOnlyOverAnAcceptingTree) {
  for (ControlTreeView* t : {left, right}) {
    t->setDragEnabled(true);
    fill(t);
  }
  create();
  // This is pear's label. A drop there is reported with fruit as its target, since pear is a plain
  // entry and fruit the group around it.
  const RECT fruit = labelRect(right, item(right, "pear"));
  const POINT overPear{fruit.left + 4, (fruit.top + fruit.bottom) / 2};
  struct Case {
    bool accepted;
    UINT end;  // the message that ends the drag
    std::vector<std::string> log;
  };
  // The refusing case has to come first: addDropTarget is not undone between the rounds, so right
  // goes on accepting from the second on.
  const Case cases[] = {
      {false, WM_LBUTTONUP, {}},
      {true, WM_LBUTTONUP, {"33 first leek second fruit"}},
      {true, WM_KEYDOWN, {}},
      {true, WM_CAPTURECHANGED, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    if (c.accepted) left->addDropTarget(right);
    events.log.clear();
    Drag::begin(window, left, node(item(left, "leek")));
    ASSERT_TRUE(left->isDragging());
    const LPARAM at = Drag::pointIn(left, right, overPear);
    ::SendMessageW(left->getHwnd(), WM_MOUSEMOVE, MK_LBUTTON, at);
    if (c.end == WM_LBUTTONUP) ::SendMessageW(left->getHwnd(), WM_LBUTTONUP, 0, at);
    if (c.end == WM_KEYDOWN) ::SendMessageW(left->getHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    // Releasing the capture makes the system send WM_CAPTURECHANGED to the tree that holds it, so
    // this case also relies on the drag having taken the capture.
    if (c.end == WM_CAPTURECHANGED) ::ReleaseCapture();
    EXPECT_FALSE(left->isDragging());
    EXPECT_EQ(events.log, c.log);
    // The trees themselves move nothing.
    EXPECT_EQ(TreeView_GetCount(right->getHwnd()), 4u);
  }
  // A drop below every node names no target; one onto the dragged item's own
  // tree needs that tree to accept itself.
  events.log.clear();
  Drag::begin(window, left, node(item(left, "apple")));
  ASSERT_TRUE(left->isDragging());
  const RECT last = labelRect(right, item(right, "leek"));
  // leek is the last row, so 20 pixels under it no node is hit. The drop is still reported, with -
  // for the missing target, because right was accepted in the loop.
  const LPARAM below = Drag::pointIn(left, right, POINT{20, last.bottom + 20});
  ::SendMessageW(left->getHwnd(), WM_MOUSEMOVE, MK_LBUTTON, below);
  EXPECT_TRUE(left->isDragging());
  ::SendMessageW(left->getHwnd(), WM_LBUTTONUP, 0, below);
  EXPECT_EQ(events.log, (std::vector<std::string>{"33 first apple second -"}));
}

TEST_F(TreeViewFixture, CustomDrawUsesTheItemsColours) {
  fill(left);
  item(left, "leek")->setColor(0, true, 250, 10, 10);
  item(left, "apple")->setColor(3, true, 10, 10, 250);
  create();
  left->setSelected(item(left, "apple"), false, true);
  ::RedrawWindow(left->getHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  qeltest::pumpFor(50);
  auto onScreen = [&](ControlItem* i) {
    RECT rect = labelRect(left, i);
    ::MapWindowPoints(left->getHwnd(), nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  };
  // The colour is matched exactly, so blended pixels at the edges of letters do not count, which
  // is why a few matches are enough.
  EXPECT_GT(qeltest::countScreenPixels(onScreen(item(left, "leek")), RGB(250, 10, 10)), 5);
  EXPECT_GT(qeltest::countScreenPixels(onScreen(item(left, "apple")), RGB(10, 10, 250)), 20);
}

}  // namespace
