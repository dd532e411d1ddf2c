/*
 * Checks the classic selection window against a small content table with two categories, Lights
 * (Lamp) and Seats (Chair, Stool). A test makes a window, may give it listeners or a state before
 * it has an HWND, then creates it as a child of the host, which fills the lists and makes the
 * first selection. After that it acts through the list controls or notify and reads back the rows,
 * the selection and the codes the recording owner heard. The last selection belongs to the class,
 * so it can pass from one window to the next.
 */
#include <gtest/gtest.h>

#include <memory>

#include "api/DialogsStartup.h"
#include "dialogs/DialogsRegistration.h"
#include "tests/dialogs/SelectionTestSupport.h"

namespace {

using namespace seltest;
using QELdialogs::SelectionWindow2;
using QELdialogs::SelectionWindow2Classic;
using State = SelectionWindow2::SelectionState;

// The empty subclass gives these tests a suite name of their own; members such as api and host
// come through the base.
class SelectionWindow : public SelectionContent {};

TEST_F(SelectionWindow, OnlyTheThreeStylesMakeAWindow) {
  // -1 and 3 lie directly outside the accepted styles 0 to 2, and 7 lies further off.
  for (int32_t style : {-1, 3, 7}) {
    EXPECT_EQ(SelectionWindow2::create(style, api->getClientRoot(), api->getContentTable(), nullptr, nullptr, false),
              nullptr);
  }
  // Without a client root there is no selection table to show.
  EXPECT_EQ(SelectionWindow2::create(0, nullptr, nullptr, nullptr, nullptr, false), nullptr);
  // Style 1 is the category tree (tested on its own).
  for (int32_t style : {0, 2}) {
    std::unique_ptr<SelectionWindow2> window(
        SelectionWindow2::create(style, api->getClientRoot(), api->getContentTable(), nullptr, nullptr, false));
    // A null window also makes the cast null, so this fails both for a refused style and for a
    // window of another class.
    EXPECT_NE(dynamic_cast<SelectionWindow2Classic*>(window.get()), nullptr) << style;
  }
}

TEST_F(SelectionWindow, OpensOnTheFirstCategoryAndTellsItsOwners) {
  std::unique_ptr<SelectionWindow2Classic> window(newWindow());
  RecordingOwner owner;
  // Registered before createChild, because the first selection is reported while the window is
  // being created.
  window->setListener(&owner, true);
  window->setListener(&owner, true);
  window->createChild(host.window, true, nullptr);
  ASSERT_NE(window->getHwnd(), nullptr);

  EXPECT_EQ(rows(window->categoryList()), (std::vector<std::string>{"Lights", "Seats"}));
  EXPECT_EQ(rows(window->contentList()), (std::vector<std::string>{"Lamp"}));
  EXPECT_EQ(selectionOf(*window), std::string("Lights/Lamp/") + kLamp);
  EXPECT_EQ(window->getSelectionLevel(), 2);
  // A listener added twice hears the rebuild's one query 2 once; query 1
  // never leaves a rebuild.
  EXPECT_EQ(owner.count(QELdialogs::kQuerySelectionChanged), 1);
  EXPECT_EQ(owner.count(QELdialogs::kQuerySourceSelected), 0);
  EXPECT_NE(window->preview().getBitmap(), nullptr);
}

TEST_F(SelectionWindow, ChoosingACategoryAndARowChangesTheSelection) {
  std::unique_ptr<SelectionWindow2Classic> window(newWindow());
  RecordingOwner owner;
  window->setListener(&owner, true);
  window->createChild(host.window, true, nullptr);

  // Changing the category refills the content list and selects its first row, Chair, so a
  // selection exists before a row is chosen.
  window->categoryList().setSelected(rowWithText(window->categoryList(), "Seats"), false, true);
  EXPECT_EQ(rows(window->contentList()), (std::vector<std::string>{"Chair", "Stool"}));
  EXPECT_EQ(selectedText(window->contentList()), "Chair");
  // Drops the codes from creation and from the category change, so the comparison below sees the
  // row choice alone.
  owner.codes.clear();
  window->contentList().setSelected(rowWithText(window->contentList(), "Stool"), false, true);
  EXPECT_EQ(owner.codes, (std::vector<int32_t>{QELdialogs::kQuerySelectionChanged}));
  EXPECT_EQ(selectionOf(*window), std::string("Seats/Stool/") + kStool);
}

TEST_F(SelectionWindow, AStateSelectsItsContentOrFallsBackToTheFirstSource) {
  std::unique_ptr<SelectionWindow2Classic> window(newWindow());
  const QELbase::IdString stool = idOf(kStool);
  State wanted;
  // Only the identifier is given. The window has to find the category Seats from it.
  wanted.setId(&stool);
  window->setSelectionState(&wanted);
  EXPECT_NE(window->getPendingState(), nullptr) << "kept until the window exists";
  window->createChild(host.window, true, nullptr);
  EXPECT_EQ(window->getPendingState(), nullptr);
  EXPECT_EQ(selectedText(window->categoryList()), "Seats");
  EXPECT_EQ(selectedText(window->contentList()), "Stool");

  State missing;
  // Neither this source nor this content is in the table. Although Seats exists in the source
  // fallen back on, the category of the failed state is not reused: the selection starts again at
  // Lights.
  missing.sourceKind = 0;
  missing.projectIndex = 4;
  missing.category = "Seats";
  missing.name = "Gone";
  const QELbase::IdString unknown = idOf("0x77");
  missing.setId(&unknown);
  // The window exists by now, so the state is resolved during this call and not kept as pending.
  window->setSelectionState(&missing);
  EXPECT_EQ(window->getSourceKind(), 1);
  EXPECT_EQ(window->getProjectIndex(), 1);
  EXPECT_EQ(selectedText(window->categoryList()), "Lights");

  // While the client is busy nothing changes, not even the pending state.
  window->notify(nullptr, QELcls::kEventClientBusy, window.get());
  window->setSelectionState(&wanted);
  EXPECT_EQ(selectedText(window->categoryList()), "Lights");
  EXPECT_EQ(window->getPendingState(), nullptr);
  // The data pointer tells the two halves of the event apart: non-null begins a busy period, null
  // ends it. One of each brings the count back to 0.
  window->notify(nullptr, QELcls::kEventClientBusy, nullptr);
  EXPECT_EQ(window->getClientBusyCount(), 0);
}

TEST_F(SelectionWindow, AnOwnerThatDestroysTheWindowEndsTheNotification) {
  // A raw pointer, because the hook below deletes the window; a smart pointer would delete it a
  // second time.
  auto* window = newWindow();
  window->createChild(host.window, true, nullptr);
  RecordingOwner first, second;
  first.hook = [&](SelectionWindow2* sender, int32_t) { delete sender; };
  window->setListener(&first, true);
  window->setListener(&second, true);
  // Removing a listener that is already gone has to be harmless. The last call adds it again, so
  // it stands behind first and would be the next one told.
  window->setListener(&second, false);
  window->setListener(&second, false);
  window->setListener(&second, true);
  // The window is gone when this returns. The loop over the listeners must notice that and stop
  // before it reaches second, and the test may not use window afterwards.
  window->notifyListeners(window, QELdialogs::kQueryHelpRequested);
  EXPECT_EQ(first.codes, (std::vector<int32_t>{QELdialogs::kQueryHelpRequested}));
  EXPECT_TRUE(second.codes.empty());
}

TEST_F(SelectionWindow, UpdatesCountDownToZeroOnly) {
  std::unique_ptr<SelectionWindow2Classic> window(newWindow());
  window->beginUpdate(2);
  // 2 - 5 would give -3; the count stops at 0, so a surplus endUpdate cannot cancel a later
  // beginUpdate.
  window->endUpdate(5);
  EXPECT_EQ(window->getUpdateCount(), 0);
}

TEST_F(SelectionWindow, TheLastSelectionOutlivesItsWindowUntilShutDown) {
  {
    std::unique_ptr<SelectionWindow2Classic> window(newWindow());
    window->createChild(host.window, true, nullptr);
    window->categoryList().setSelected(rowWithText(window->categoryList(), "Seats"), false, true);
    window->contentList().setSelected(rowWithText(window->contentList(), "Stool"), false, true);
    // Captured while the window still exists; the closing brace then destroys it, and what is kept
    // must not depend on it.
    SelectionWindow2::captureLastSelection(window.get());
  }
  std::unique_ptr<SelectionWindow2Classic> later(newWindow());
  // Applied before creation, so the window opens on Stool and not on the default Lamp.
  SelectionWindow2::applyLastSelection(later.get());
  later->createChild(host.window, true, nullptr);
  EXPECT_EQ(selectedText(later->contentList()), "Stool");

  QELdialogs::registerDialogs();
  DialogsStartup* startup = DialogsStartup::implementation();
  ASSERT_NE(startup, nullptr);
  // The same call serves start and shutdown, told apart by its first argument. Starting must leave
  // the stored selection alone; only the call with false drops it.
  startup->libraryStartup(true, DialogsStartup::kSelectionResources, DialogsStartup::kSelectionResourceCount);
  EXPECT_TRUE(SelectionWindow2::hasLastSelection());
  startup->libraryStartup(false, DialogsStartup::kSelectionResources, DialogsStartup::kSelectionResourceCount);
  EXPECT_FALSE(SelectionWindow2::hasLastSelection());
  EXPECT_EQ(SelectionWindow2::resources().connected, 225);
}

TEST_F(SelectionWindow, LaysOutItsControlsForTheSizeGiven) {
  // The size asked for, the size expected after the minimum is applied, and which strips are
  // shown. 50 x 60 is raised to 83 x 100. The colourX of 0 in that row is not compared, as the
  // strip is hidden there.
  struct Case {
    int32_t width, height;
    bool buttons;
    int32_t wantWidth, wantHeight, colourX;
    bool sideShown, colourShown;
  } cases[] = {
      {50, 60, false, 83, 100, 0, false, false},
      {140, 300, false, 140, 300, 124, false, true},
      {200, 400, true, 200, 400, 152, true, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<SelectionWindow2Classic> window(newWindow());
    // Set before createChild, so the first layout already knows whether room for the button row is
    // needed.
    window->setShowButtons(c.buttons);
    window->createChild(host.window, true, nullptr);
    window->setPosition(0, 0, c.width, c.height, nullptr);
    EXPECT_EQ(window->getWidth(), c.wantWidth);
    EXPECT_EQ(window->getHeight(), c.wantHeight);
    EXPECT_EQ(window->sideStrip().isVisible(), c.sideShown) << c.width;
    EXPECT_EQ(window->colourStrip().isVisible(), c.colourShown) << c.width;
    if (c.colourShown) {
      EXPECT_EQ(window->colourStrip().getX(), c.colourX);
      // The strip ends at the right edge whatever its width: 140 - 124 leaves it 16, 200 - 152
      // leaves it 48.
      EXPECT_EQ(window->colourStrip().getX() + window->colourStrip().getWidth(), c.wantWidth);
    }
    EXPECT_EQ(window->thumbnailsButton().getX(), c.wantWidth - 21);
    // The lower end of the space for list and preview. Without buttons it is the window height;
    // with them it is 14 above the message center icon.
    const int32_t bottom = c.buttons ? window->messageCenterIcon().getY() - 2 - 12 : c.wantHeight;
    EXPECT_EQ(window->preview().getY(), bottom - 98);
    // The list takes what is left over the preview. For a height of 300 without buttons the
    // preview starts at 300 - 98 = 202 and the list is 300 - 98 - 54 - 7 = 141 high.
    EXPECT_EQ(window->contentList().getHeight(), bottom - 98 - 54 - 7);
    if (c.buttons) {
      EXPECT_EQ(window->helpButton().getY(), c.wantHeight - 18);
    }
  }
}

TEST_F(SelectionWindow, ClientEventsChangeTheListsUnlessTheyArriveDuringAnUpdate) {
  std::unique_ptr<SelectionWindow2Classic> window(newWindow());
  RecordingOwner owner;
  window->setListener(&owner, true);
  window->createChild(host.window, true, nullptr);

  TLabel tables("Tables");
  // Category events carry the address of a string pointer, not the string itself, hence the extra
  // variable.
  const QELapi::TString* tablesText = &tables;
  window->beginUpdate(1);
  window->notify(nullptr, QELcls::kEventCategoryAdded, &tablesText);
  // Ending the update does not replay the event; a client that adds a category in between has to
  // cause a rebuild to get it shown.
  window->endUpdate(1);
  EXPECT_EQ(rows(window->categoryList()), (std::vector<std::string>{"Lights", "Seats"})) << "dropped";

  window->notify(nullptr, QELcls::kEventCategoryAdded, &tablesText);
  EXPECT_EQ(rows(window->categoryList()), (std::vector<std::string>{"Lights", "Seats", "Tables"}));
  // An added category also becomes the selected one, which the content event below relies on.
  EXPECT_EQ(selectedText(window->categoryList()), "Tables");

  // A content the table does not know is listed in red.
  TLabel desk("Desk");
  const QELbase::IdString unknown = idOf("0x0D");
  // The event names its category, here the selected one, so the new row appears in the list now
  // shown. The cast is needed because the event holds a non-const identifier pointer.
  QELcls::ContentEvent added{&tables, nullptr, &desk, const_cast<QELbase::IdString*>(&unknown)};
  window->notify(nullptr, QELcls::kEventContentAdded, &added);
  QELwin::ControlItem* row = rowWithText(window->contentList(), "Desk");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->getColor(0).red, 189);
  EXPECT_EQ(owner.count(QELdialogs::kQueryContentAdded), 1);

  // The selected category removed: the one before it, being the last.
  window->notify(nullptr, QELcls::kEventCategoryRemoved, &tablesText);
  EXPECT_EQ(rows(window->categoryList()), (std::vector<std::string>{"Lights", "Seats"}));
  EXPECT_EQ(selectedText(window->categoryList()), "Seats");
  EXPECT_EQ(selectedText(window->contentList()), "Chair");
}

TEST_F(SelectionWindow, AClientUpdateKeepsTheSelectionAndDropsTheEventsMeanwhile) {
  std::unique_ptr<SelectionWindow2Classic> window(newWindow());
  window->createChild(host.window, true, nullptr);
  // Moves away from the default Lights/Lamp, so that a kept selection can be told from a fresh one
  // after the update.
  window->categoryList().setSelected(rowWithText(window->categoryList(), "Seats"), false, true);
  window->contentList().setSelected(rowWithText(window->contentList(), "Stool"), false, true);

  TLabel lost("Lost");
  const QELapi::TString* lostText = &lost;
  window->notify(nullptr, QELcls::kEventClientBusy, window.get());
  window->notify(nullptr, QELcls::kEventCategoryAdded, &lostText);
  // The end of the busy period rebuilds the lists from the table, which has no Lost, and then
  // restores Seats and Stool.
  window->notify(nullptr, QELcls::kEventClientBusy, nullptr);
  EXPECT_EQ(rows(window->categoryList()), (std::vector<std::string>{"Lights", "Seats"}));
  EXPECT_EQ(selectedText(window->categoryList()), "Seats");
  EXPECT_EQ(selectedText(window->contentList()), "Stool");
}

}  // namespace
