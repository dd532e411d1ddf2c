/*
 * Drives SelectionWindow2Tree as a child of a host window and compares what the tree control holds
 * afterwards with flat strings. TreeWindow opens windows over the content table and feeds events,
 * key presses and sizes in by hand. ProjectTrees adds a project of the client's own table and two
 * windows, so an edit in the tree has to reach the project and the rows have to agree with it. The
 * selection is compared as category, name and identifier joined by slashes, with a dash where
 * there is no identifier. Steps within a test build on each other: the rows and selection left by
 * one step are the starting point of the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/SelectionWindow2Tree.h"
#include "tests/dialogs/ProjectTableTestSupport.h"
#include "tests/dialogs/SelectionTestSupport.h"

namespace {

using namespace seltest;
using QELdialogs::SelectionWindow2;
using QELdialogs::SelectionWindow2Tree;
using QELwin::ControlItem;
using State = SelectionWindow2::SelectionState;

// "Category: content content" per top-level item, in display order.
std::vector<std::string> treeOf(QELwin::ControlTreeView& tree) {
  // stepMatching(nullptr, 1) serves as "next sibling", so the outer loop stays among the
  // categories and the inner one within a single category. The blank goes in front of each child,
  // so a category without contents reads "Tables:" with nothing after the colon.
  std::vector<std::string> out;
  for (ControlItem* category = tree.getFirst(nullptr); category; category = category->stepMatching(nullptr, 1)) {
    std::string line = narrow(category->getText(0)) + ":";
    for (ControlItem* child = category->getFirstChild(nullptr); child; child = child->stepMatching(nullptr, 1))
      line += " " + narrow(child->getText(0));
    out.push_back(line);
  }
  return out;
}

// Writes the bytes in stored order, two digits each, high half first: a single byte of 13 gives
// "0x0D". The digits are upper case because the result is compared as text with constants such as
// kStool. An identifier of length zero gives just "0x".
std::string hexOf(const QELapi::ID* id) {
  std::string out = "0x";
  for (int32_t i = 0; i < id->length(); ++i) {
    static const char kDigits[] = "0123456789ABCDEF";
    out += kDigits[id->bytes()[i] >> 4];
    out += kDigits[id->bytes()[i] & 15];
  }
  return out;
}

class TreeWindow : public SelectionContent {
 protected:
  // The fields stand in the order of the constructor's last three arguments, and the tests fill
  // them by position or by designators, which must keep this order too.
  struct Options {
    bool checks;
    bool editable;
    bool draggable;
  };

  // The listener is attached before createChild, so the owner also records what is sent while the
  // window is being created. A test that counts later notices has to clear owner.codes first.
  std::unique_ptr<SelectionWindow2Tree> open(Options options = {false, false, false},
                                             QELcls::ProjectTable* projects = nullptr) {
    auto window = std::make_unique<SelectionWindow2Tree>(api->getClientRoot(), api->getContentTable(), projects,
                                                         nullptr, false, options.checks, options.editable,
                                                         options.draggable);
    window->setListener(&owner, true);
    window->createChild(host.window, true, nullptr);
    return window;
  }

  // A top-level item, or the child named so under it.
  static ControlItem* item(SelectionWindow2Tree& window, const char* category, const char* name = nullptr) {
    ControlItem* top = window.tree().findItem(ControlItem::kSameParent, TLabelArg(category), 0);
    // A missing category ends the search here, so a null result for a category and name means that
    // either of them is absent. Children are compared by their full text and the first match wins.
    if (!top || !name) return top;
    for (ControlItem* child = top->getFirstChild(nullptr); child; child = child->stepMatching(nullptr, 1))
      if (narrow(child->getText(0)) == name) return child;
    return nullptr;
  }

  // Selecting a row this way notifies the owner, with one kQuerySelectionChanged for a changed
  // selection.
  static void select(SelectionWindow2Tree& window, ControlItem* row) { window.tree().setSelected(row, false, true); }

  // Builds the WM_NOTIFY message a Win32 tree view sends its parent for a key press, so the
  // window's own message handling runs without keyboard focus. The header carries the tree's
  // handle and id, which is how a parent tells its controls apart. SendMessageW returns only after
  // the message is handled, so the result can be checked on the next line.
  static void pressDelete(SelectionWindow2Tree& window) {
    NMTVKEYDOWN down{};
    down.hdr.hwndFrom = window.tree().getHwnd();
    down.hdr.idFrom = window.tree().getId();
    down.hdr.code = UINT(TVN_KEYDOWN);
    down.wVKey = VK_DELETE;
    ::SendMessageW(window.getHwnd(), WM_NOTIFY, WPARAM(window.tree().getId()), LPARAM(&down));
  }

  // A fixture member, so it outlives the windows that the test bodies hold as locals and that
  // report to it.
  RecordingOwner owner;
};

TEST_F(TreeWindow, StyleOneShowsCategoriesWithTheirContentsAndNothingSelected) {
  // The factory returns the base type, and the cast proves that style 1 yields the tree variant.
  // Ownership stays with made; window is only a view of it.
  std::unique_ptr<SelectionWindow2> made(
      SelectionWindow2::create(1, api->getClientRoot(), api->getContentTable(), nullptr, nullptr, false));
  auto* window = dynamic_cast<SelectionWindow2Tree*>(made.get());
  ASSERT_NE(window, nullptr);
  // The default size is already set before createChild, while there is no native window yet.
  EXPECT_EQ(window->getWidth(), 162);
  EXPECT_EQ(window->getHeight(), 372);
  window->setListener(&owner, true);
  window->createChild(host.window, true, nullptr);
  ASSERT_NE(window->getHwnd(), nullptr);

  EXPECT_EQ(treeOf(window->tree()), (std::vector<std::string>{"Lights: Lamp", "Seats: Chair Stool"}));
  EXPECT_TRUE(item(*window, "Seats")->getHasChildren());
  // Levels are 0 for no item, 1 for a category and 2 for a content; getSelectionLevel uses the
  // same scale for the selected item.
  EXPECT_EQ(window->itemLevel(item(*window, "Seats")), 1);
  EXPECT_EQ(window->itemLevel(item(*window, "Seats", "Stool")), 2);
  EXPECT_EQ(window->itemLevel(nullptr), 0);
  EXPECT_EQ(selectionOf(*window), "//-");
  EXPECT_EQ(window->getSelectionLevel(), 0);
  // The single notice comes from opening the window, although nothing is selected; a source notice
  // is not sent along with it.
  EXPECT_EQ(owner.count(QELdialogs::kQuerySelectionChanged), 1);
  EXPECT_EQ(owner.count(QELdialogs::kQuerySourceSelected), 0);
  // The preview has a picture even while the selection is empty.
  EXPECT_NE(window->preview().getBitmap(), nullptr);
  // Plain selection: no check boxes, no editing, no dragging.
  EXPECT_FALSE(window->tree().hasCheckBoxes());
  EXPECT_FALSE(window->tree().isEditable());
  EXPECT_FALSE(window->tree().isDragEnabled());
  EXPECT_FALSE(window->tree().getDeleteKeyRemoves());
}

TEST_F(TreeWindow, SelectingAnItemTellsTheOwnersAndGivesCategoryNameAndId) {
  auto window = open();
  // Drops the notice recorded while opening, so the comparison of the whole list below proves that
  // one selection sends exactly one code.
  owner.codes.clear();
  select(*window, item(*window, "Seats", "Stool"));
  EXPECT_EQ(owner.codes, (std::vector<int32_t>{QELdialogs::kQuerySelectionChanged}));
  EXPECT_EQ(selectionOf(*window), std::string("Seats/Stool/") + kStool);
  EXPECT_EQ(window->getSelectionLevel(), 2);
  EXPECT_EQ(hexOf(window->getItemContentId(item(*window, "Seats", "Stool"))), kStool);
  // Only a content row has a key to give; a category row yields null, so callers have to check
  // before using it.
  EXPECT_EQ(window->getItemKey(item(*window, "Seats")), nullptr);

  select(*window, item(*window, "Lights"));
  EXPECT_EQ(selectionOf(*window), "Lights//-");
  EXPECT_EQ(window->getSelectionLevel(), 1);
}

TEST_F(TreeWindow, AStateSelectsItsItemWhenTheWindowOpensAndFollowsLater) {
  auto window = std::make_unique<SelectionWindow2Tree>(api->getClientRoot(), api->getContentTable(), nullptr,
                                                       nullptr, false, false, false, false);
  const QELbase::IdString stool = idOf(kStool);
  State wanted;
  wanted.setId(&stool);
  // There are no rows to select yet, so the state waits until createChild has filled the tree, and
  // the pending state is null afterwards. The identifier alone is enough to find Stool: category
  // and name are left empty.
  window->setSelectionState(&wanted);
  window->createChild(host.window, true, nullptr);
  EXPECT_EQ(window->getPendingState(), nullptr);
  EXPECT_EQ(selectionOf(*window), std::string("Seats/Stool/") + kStool);

  State lamp;
  lamp.category = "Lights";
  lamp.name = "Lamp";
  const QELbase::IdString lampId = idOf(kLamp);
  lamp.setId(&lampId);
  // With the window open the state takes effect at once. Here category, name and identifier all
  // agree, so Lamp is selected in place of Stool.
  window->followSelection(&lamp);
  EXPECT_EQ(selectionOf(*window), std::string("Lights/Lamp/") + kLamp);
  // A name whose identifier differs matches nothing: the selection is cleared.
  lamp.setId(&stool);
  window->followSelection(&lamp);
  EXPECT_EQ(selectionOf(*window), "//-");
  // A category state alone selects the category.
  State seats;
  seats.category = "Seats";
  window->setSelectionState(&seats);
  EXPECT_EQ(selectionOf(*window), "Seats//-");
}

TEST_F(TreeWindow, LaysOutThePreviewRowAndTheTreeForTheSizeGiven) {
  // Sizes are raised to at least 80 by 160: 100 by 100 becomes 100 by 160, and 20 wide becomes 80.
  // The strips share what lies right of x 124. At width 200 the side strip sits at 124 and the
  // colour strip runs from 152 to the edge, 200 - 152 = 48. At 140 the side strip is hidden and
  // the colour strip takes its place with 140 - 124 = 16. At 100 neither has room.
  struct Case {
    int32_t width, height;
    int32_t wantWidth, wantHeight;
    bool sideShown, colourShown;
    int32_t colourX, colourWidth;
  } cases[] = {
      {100, 100, 100, 160, false, false, 0, 0},
      {140, 300, 140, 300, false, true, 124, 16},
      {200, 400, 200, 400, true, true, 152, 48},
      {20, 400, 80, 400, false, false, 0, 0},
  };
  // One window goes through all the sizes, so a strip hidden by one case has to come back in a
  // later one and the last case has to hide both again.
  auto window = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    window->setPosition(0, 0, c.width, c.height, nullptr);
    EXPECT_EQ(window->getWidth(), c.wantWidth);
    EXPECT_EQ(window->getHeight(), c.wantHeight);
    EXPECT_EQ(window->sourceList().getWidth(), c.wantWidth);
    EXPECT_EQ(window->sideStrip().isVisible(), c.sideShown);
    EXPECT_EQ(window->colourStrip().isVisible(), c.colourShown);
    // Positions are compared only for visible strips; the table holds plain zeros for hidden ones.
    if (c.sideShown) {
      EXPECT_EQ(window->sideStrip().getX(), 124);
    }
    if (c.colourShown) {
      EXPECT_EQ(window->colourStrip().getX(), c.colourX);
      EXPECT_EQ(window->colourStrip().getWidth(), c.colourWidth);
    }
    // The tree starts below the fixed upper part and takes the remaining height: 400 - 122 = 278,
    // and 38 at the smallest height of 160.
    EXPECT_EQ(window->tree().getY(), 122);
    EXPECT_EQ(window->tree().getWidth(), c.wantWidth);
    EXPECT_EQ(window->tree().getHeight(), c.wantHeight - 122);
  }
}

TEST_F(TreeWindow, CheckingACategoryChecksItsContentsAndOnlyContentIdsAreCollected) {
  auto window = open({.checks = true, .editable = false, .draggable = false});
  EXPECT_TRUE(window->tree().hasCheckBoxes());
  // Starting at -1 shows that the call itself writes the zero. With nothing checked the array is
  // null, so the count has to be looked at before the array is used.
  int32_t count = -1;
  EXPECT_EQ(window->collectCheckedContent(&count), nullptr);
  EXPECT_EQ(count, 0);

  ASSERT_TRUE(item(*window, "Seats")->setChecked(true, true, false, false));
  EXPECT_TRUE(item(*window, "Seats", "Chair")->isChecked());
  EXPECT_TRUE(item(*window, "Seats", "Stool")->isChecked());
  ASSERT_TRUE(item(*window, "Lights", "Lamp")->setChecked(true, true, false, false));
  EXPECT_TRUE(item(*window, "Lights")->isChecked()) << "its only content checked";

  // Five rows are checked by now, two categories and three contents, but only the contents yield
  // identifiers, in display order. The array belongs to the caller and is freed with
  // QELbase::release after the identifiers have been read; the identifiers themselves are not
  // released.
  const QELapi::ID** ids = window->collectCheckedContent(&count);
  ASSERT_EQ(count, 3);
  std::vector<std::string> texts;
  for (int32_t i = 0; i < count; ++i) texts.push_back(hexOf(ids[i]));
  QELbase::release(ids);
  EXPECT_EQ(texts, (std::vector<std::string>{kLamp, kChair, kStool}));

  // A category stays checked as long as one of its contents is. Lamp and Stool remain, so Stool
  // moves up from index 2 to index 1.
  ASSERT_TRUE(item(*window, "Seats", "Chair")->setChecked(false, true, false, false));
  EXPECT_TRUE(item(*window, "Seats")->isChecked()) << "Stool is still checked";
  ids = window->collectCheckedContent(&count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(hexOf(ids[1]), kStool);
  QELbase::release(ids);
}

TEST_F(TreeWindow, ClientEventsAddAndRemoveItemsAndMoveTheSelection) {
  auto window = open();
  void* table = window->getSelectionTable();
  TLabel tables("Tables");
  // Category events pass the address of a pointer to the text, hence this extra variable; content
  // events pass the address of a ContentEvent instead.
  const QELapi::TString* tablesText = &tables;
  // An event that arrives between beginUpdate and endUpdate is not kept for later: the category is
  // still absent after the closing call. Both calls take the same argument and have to be paired.
  window->beginUpdate(1);
  window->notify(table, QELcls::kEventCategoryAdded, &tablesText);
  window->endUpdate(1);
  EXPECT_EQ(item(*window, "Tables"), nullptr) << "dropped during an update";

  // A project table's edits are another window's.
  FakeProjects projects;
  projects.setListener(window.get(), true);
  projects.send(QELcls::kEventCategoryAdded, &tablesText);
  EXPECT_EQ(item(*window, "Tables"), nullptr);

  // The same event as before, now outside an update and from the window's own table, so the
  // category is added and becomes the selection.
  window->notify(table, QELcls::kEventCategoryAdded, &tablesText);
  ASSERT_NE(item(*window, "Tables"), nullptr);
  EXPECT_EQ(selectionOf(*window), "Tables//-");

  // A content the table does not know is drawn in red and selected; one
  // without a name is left out.
  TLabel desk("Desk"), none(""), lamp("Lamp");
  const QELbase::IdString unknown = idOf("0x0D");
  QELcls::ContentEvent added{&tables, nullptr, &desk, const_cast<QELbase::IdString*>(&unknown)};
  QELcls::ContentEvent unnamed{&tables, nullptr, &none, const_cast<QELbase::IdString*>(&unknown)};
  // The unnamed content is sent first, and the count of one further down shows that it told the
  // owner nothing either.
  owner.codes.clear();
  window->notify(table, QELcls::kEventContentAdded, &unnamed);
  window->notify(table, QELcls::kEventContentAdded, &added);
  EXPECT_EQ(treeOf(window->tree()),
            (std::vector<std::string>{"Lights: Lamp", "Seats: Chair Stool", "Tables: Desk"}));
  ControlItem* deskItem = item(*window, "Tables", "Desk");
  ASSERT_NE(deskItem, nullptr);
  EXPECT_EQ(deskItem->getColor(0).red, 189);
  EXPECT_EQ(deskItem->getColor(3).red, 189);
  // A content the table knows has no colour of its own set.
  EXPECT_EQ(item(*window, "Seats", "Chair")->getColor(0).set, 0);
  EXPECT_EQ(selectionOf(*window), "Tables/Desk/-") << "the table does not know the content";
  EXPECT_EQ(owner.count(QELdialogs::kQueryContentAdded), 1);

  // The selected content removed: its category, being the only one.
  window->notify(table, QELcls::kEventContentRemoved, &added);
  EXPECT_EQ(treeOf(window->tree()).back(), "Tables:");
  EXPECT_EQ(selectionOf(*window), "Tables//-");
  EXPECT_EQ(owner.count(QELdialogs::kQueryContentRemoved), 1);

  // The selected category removed: the previous one, being the last.
  window->notify(table, QELcls::kEventCategoryRemoved, &tablesText);
  EXPECT_EQ(treeOf(window->tree()), (std::vector<std::string>{"Lights: Lamp", "Seats: Chair Stool"}));
  EXPECT_EQ(selectionOf(*window), "Seats//-");

  // Events about what the tree does not hold change nothing.
  QELcls::ContentEvent elsewhere{&tables, nullptr, &lamp, const_cast<QELbase::IdString*>(&unknown)};
  window->notify(table, QELcls::kEventContentRemoved, &elsewhere);
  window->notify(table, QELcls::kEventCategoryRemoved, &tablesText);
  EXPECT_EQ(treeOf(window->tree()), (std::vector<std::string>{"Lights: Lamp", "Seats: Chair Stool"}));
  // Clearing empties the tree and the selection; the content change sent next fills the tree again
  // from the content table, which these events never altered. Both are accepted with a null
  // sender.
  window->notify(nullptr, QELcls::kEventCategoriesCleared, nullptr);
  EXPECT_TRUE(treeOf(window->tree()).empty());
  EXPECT_EQ(selectionOf(*window), "//-");
  window->notify(nullptr, QELcls::kEventContentChanged, nullptr);
  EXPECT_EQ(treeOf(window->tree()), (std::vector<std::string>{"Lights: Lamp", "Seats: Chair Stool"}));
}

TEST_F(TreeWindow, AClientUpdateKeepsTheSelection) {
  auto window = open();
  select(*window, item(*window, "Seats", "Stool"));
  TLabel lost("Lost");
  const QELapi::TString* lostText = &lost;
  // A busy event with data opens a span in which table events are dropped, and the one with null
  // data closes it. The category sent in between does not turn up later, and Stool is still the
  // selection after the span.
  window->notify(nullptr, QELcls::kEventClientBusy, window.get());
  window->notify(window->getSelectionTable(), QELcls::kEventCategoryAdded, &lostText);
  window->notify(nullptr, QELcls::kEventClientBusy, nullptr);
  EXPECT_EQ(item(*window, "Lost"), nullptr);
  EXPECT_EQ(selectionOf(*window), std::string("Seats/Stool/") + kStool);
}

TEST_F(TreeWindow, TheDeleteKeyRemovesOnlyInAnEditableTreeAndTheSelectionMovesOn) {
  auto plain = open();
  // Chair is selected so that both ways of deleting have something to act on; without the editable
  // option neither may remove it.
  select(*plain, item(*plain, "Seats", "Chair"));
  pressDelete(*plain);
  plain->deleteSelected();
  EXPECT_NE(item(*plain, "Seats", "Chair"), nullptr);

  auto window = open({.checks = false, .editable = true, .draggable = true});
  EXPECT_TRUE(window->tree().getDeleteKeyRemoves());
  EXPECT_TRUE(window->tree().isDragEnabled());
  // The order of the cases matters. Chair goes first while Stool is there to take over the
  // selection; by the second case Stool has no sibling left, so its parent is selected.
  struct Case {
    const char* category;
    const char* name;
    std::string selectedAfter;
  } cases[] = {
      {"Seats", "Chair", std::string("Seats/Stool/") + kStool},  // the next sibling
      {"Seats", "Stool", "Seats//-"},                            // then the category
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    select(*window, item(*window, c.category, c.name));
    pressDelete(*window);
    EXPECT_EQ(item(*window, c.category, c.name), nullptr);
    EXPECT_EQ(selectionOf(*window), c.selectedAfter);
  }
  // Turning editing off also switches off the delete key and dragging. Seats is still selected
  // from the last case, so the refused call and the later successful one act on the same row.
  window->setEditingEnabled(false);
  EXPECT_FALSE(window->tree().getDeleteKeyRemoves());
  EXPECT_FALSE(window->tree().isEditable());
  EXPECT_FALSE(window->tree().isDragEnabled());
  window->deleteSelected();
  EXPECT_NE(item(*window, "Seats"), nullptr);
  window->setEditingEnabled(true);
  window->deleteSelected();
  EXPECT_EQ(item(*window, "Seats"), nullptr);
  EXPECT_EQ(selectionOf(*window), "Lights//-") << "the previous category";
}

TEST_F(TreeWindow, TheSourceListShowsTheProjectsAndFollowsTheirEvents) {
  // Declared before the window so that it is destroyed after it, as the window keeps working with
  // this table.
  FakeProjects projects;
  projects.add(1, "All");
  // Differs from project 3 only in its name and last flag, and gets no row in the source list.
  projects.add(2, "Hidden", true, false);
  projects.add(3, "Shared", true, true);
  auto window = open({false, false, false}, &projects);
  EXPECT_EQ(rows(window->sourceList()), (std::vector<std::string>{"All", "Shared"}));
  EXPECT_EQ(selectedText(window->sourceList()), "All");
  EXPECT_EQ(window->getCurrentProject(), projects.find(1));

  owner.codes.clear();
  // Shared is the second row but has project index 3, so the window has to take the index from the
  // entry and not from the row's position.
  window->sourceList().setSelected(rowWithText(window->sourceList(), "Shared"), false, true);
  EXPECT_EQ(window->getProjectIndex(), 3);
  EXPECT_EQ(window->getCurrentProject(), projects.find(3));
  EXPECT_EQ(owner.count(QELdialogs::kQuerySourceSelected), 1);
  EXPECT_EQ(treeOf(window->tree()), (std::vector<std::string>{"Lights: Lamp", "Seats: Chair Stool"}));

  uint32_t three = 3, four = 4, nine = 9;
  // The event carries only an index, so the table is changed first and the window can look the
  // name up there. The new row is sorted in between All and Shared, which moves Shared down
  // without changing the current project.
  projects.add(4, "Fresh");
  projects.send(QELcls::kEventProjectAdded, &four);
  EXPECT_EQ(rows(window->sourceList()), (std::vector<std::string>{"All", "Fresh", "Shared"}));
  EXPECT_EQ(window->getProjectIndex(), 3) << "the selected entry stays";
  projects.find(4)->name = "Renamed";
  projects.send(QELcls::kEventProjectRenamed, &four);
  EXPECT_EQ(rows(window->sourceList()), (std::vector<std::string>{"All", "Renamed", "Shared"}));

  // The current project removed: back to the first source entry.
  projects.remove(3);
  projects.send(QELcls::kEventProjectRemoved, &three);
  EXPECT_EQ(rows(window->sourceList()), (std::vector<std::string>{"All", "Renamed"}));
  EXPECT_EQ(window->getProjectIndex(), 1);
  // Events naming no entry change nothing.
  projects.send(QELcls::kEventProjectRenamed, &nine);
  projects.send(QELcls::kEventProjectAdded, &nine);
  EXPECT_EQ(rows(window->sourceList()), (std::vector<std::string>{"All", "Renamed"}));
}

// The client's own project table: a source window over "All Content" and
// a current window over a new project of that table.
class ProjectTrees : public TreeWindow {
 protected:
  // The base class goes first because the client is reached through api. In GoogleTest a failed
  // ASSERT in SetUp keeps the test body from running, so the tests use mine, source and current
  // without checking them.
  void SetUp() override {
    TreeWindow::SetUp();
    QELcls::ContentClient* client = api->getContentClient(false);
    ASSERT_NE(client, nullptr);
    projects = client->getProjectTable();
    ASSERT_NE(projects, nullptr);
    mine = projects->createProject(1, QELcls::kProjectNew, 0, nullptr);
    ASSERT_NE(mine, nullptr);
    source = openOn(QELcls::kAllContentIndex, {false, false, true});
    current = openOn(mine->getIndex(), {false, true, true});
    // The current window accepts drops from the source window and from itself. The source window
    // is not made a target of either.
    source->addDropTarget(current.get());
    current->addDropTarget(current.get());
  }

  // The project index has to be in the state before createChild, so that the window opens on that
  // project straight away. No owner is attached here; these tests look at trees and projects only.
  std::unique_ptr<SelectionWindow2Tree> openOn(int32_t index, Options options) {
    auto window = std::make_unique<SelectionWindow2Tree>(api->getClientRoot(), api->getContentTable(), projects,
                                                         nullptr, false, options.checks, options.editable,
                                                         options.draggable);
    State state;
    state.projectIndex = index;
    window->setSelectionState(&state);
    window->createChild(host.window, true, nullptr);
    return window;
  }

  // Asks the project and not the tree, which shows that an edit reached the data behind the rows.
  // The identifier is checked together with category and name, so a moved or renamed content is no
  // longer found under its old place.
  bool holds(const char* category, const char* name, const char* id) {
    const QELbase::IdString wanted = idOf(id);
    const QELapi::TextRef categoryText(category), nameText(name);
    return mine->contains(&categoryText, &nameText, &wanted);
  }

  // Event 33 as the tree view reports a drop.
  static void drop(SelectionWindow2Tree& from, ControlItem* dragged, SelectionWindow2Tree& to, ControlItem* target) {
    // The notice goes out through the tree the drag began in and names both trees, which lets the
    // window tell a move within one tree from a copy into another.
    from.tree().notify(QELwin::kStopNever, QELwin::kEventItemDropped, &from.tree(), dragged, &to.tree(), target);
  }

  // The fixture deletes neither of these two raw pointers; only the windows below are owned here.
  QELcls::ProjectTable* projects = nullptr;
  QELcls::Project* mine = nullptr;
  std::unique_ptr<SelectionWindow2Tree> source;
  std::unique_ptr<SelectionWindow2Tree> current;
};

TEST_F(ProjectTrees, CopiesAndDropsBetweenWindowsAddToTheCurrentProjectAndTheTreeFollows) {
  EXPECT_EQ(current->getProjectIndex(), mine->getIndex());
  EXPECT_TRUE(treeOf(current->tree()).empty());
  EXPECT_EQ(treeOf(source->tree()), (std::vector<std::string>{"Lights: Lamp", "Seats: Chair Stool"}));

  // A content copied with no target: its category is made first.
  select(*source, item(*source, "Lights", "Lamp"));
  source->copySelectedTo(current.get());
  EXPECT_EQ(treeOf(current->tree()), (std::vector<std::string>{"Lights: Lamp"}));
  EXPECT_EQ(selectionOf(*current), std::string("Lights/Lamp/") + kLamp);
  EXPECT_TRUE(holds("Lights", "Lamp", kLamp));

  // A category dropped onto a category: its contents go there.
  drop(*source, item(*source, "Seats"), *current, item(*current, "Lights"));
  EXPECT_EQ(treeOf(current->tree()), (std::vector<std::string>{"Lights: Chair Lamp Stool"}));
  EXPECT_TRUE(holds("Lights", "Stool", kStool));
  EXPECT_EQ(treeOf(source->tree()), (std::vector<std::string>{"Lights: Lamp", "Seats: Chair Stool"}))
      << "a drop between windows copies";

  // Within one window a drop moves.
  current->newCategory();
  EXPECT_EQ(selectionOf(*current), "New Category//-");
  // The move shows in the project as a removal from Lights and an addition under New Category, and
  // the selection goes along with the moved content.
  drop(*current, item(*current, "Lights", "Chair"), *current, item(*current, "New Category"));
  EXPECT_EQ(treeOf(current->tree()), (std::vector<std::string>{"Lights: Lamp Stool", "New Category: Chair"}));
  EXPECT_FALSE(holds("Lights", "Chair", kChair));
  EXPECT_TRUE(holds("New Category", "Chair", kChair));
  EXPECT_EQ(selectionOf(*current), std::string("New Category/Chair/") + kChair);

  // "New Category" again adds nothing and selects the one there is.
  select(*current, item(*current, "Lights"));
  current->newCategory();
  EXPECT_EQ(treeOf(current->tree()), (std::vector<std::string>{"Lights: Lamp Stool", "New Category: Chair"}));
  EXPECT_EQ(selectionOf(*current), "New Category//-");
}

TEST_F(ProjectTrees, DeletingAndRenamingInTheTreeChangeTheCurrentProject) {
  select(*source, item(*source, "Seats"));
  // Copying a selected category makes the category in the target and brings both of its contents
  // along.
  source->copySelectedTo(current.get());
  ASSERT_EQ(treeOf(current->tree()), (std::vector<std::string>{"Seats: Chair Stool"}));

  // The tree removed the item itself: the project's own event is not applied twice.
  select(*current, item(*current, "Seats", "Chair"));
  pressDelete(*current);
  EXPECT_EQ(treeOf(current->tree()), (std::vector<std::string>{"Seats: Stool"}));
  EXPECT_FALSE(holds("Seats", "Chair", kChair));
  EXPECT_EQ(selectionOf(*current), std::string("Seats/Stool/") + kStool);

  // An edited label as the tree view sets it.
  ASSERT_TRUE(current->tree().setItemText(item(*current, "Seats", "Stool"), true, 0, "Footstool"));
  EXPECT_TRUE(holds("Seats", "Footstool", kStool));
  // Renaming the category must carry its content over, including the name it was given one step
  // earlier.
  ASSERT_TRUE(current->tree().setItemText(item(*current, "Seats"), true, 0, "Stools"));
  EXPECT_TRUE(holds("Stools", "Footstool", kStool));
  EXPECT_EQ(treeOf(current->tree()), (std::vector<std::string>{"Stools: Footstool"}));

  // Both renames gave the content the key of its new row.
  select(*current, item(*current, "Stools", "Footstool"));
  // A row left with an old key would disagree with the project's names here. The content goes from
  // both the tree and the project, while the emptied category stays.
  current->deleteSelected();
  EXPECT_EQ(treeOf(current->tree()), (std::vector<std::string>{"Stools:"}));
  EXPECT_FALSE(holds("Stools", "Footstool", kStool));

  // The source tree is not editable: nothing there reaches its project.
  select(*source, item(*source, "Lights", "Lamp"));
  source->deleteSelected();
  source->newCategory();
  EXPECT_EQ(treeOf(source->tree()), (std::vector<std::string>{"Lights: Lamp", "Seats: Chair Stool"}));
}

}  // namespace
