/*
 * Exercises the embeddable selection interface, which a host reaches through the API object and
 * shows as a child window. The fixture registers the dialogs, creates the interface and destroys
 * it after the test. An identifier or listener set before show takes effect while the window is
 * being made, and later choices in the lists come back through the selected identifier and the
 * listeners. Identifier, listeners and connection state belong to the interface, so they exist
 * without a window.
 */
#include "dialogs/SelectionInterface.h"

#include <gtest/gtest.h>

#include <functional>

#include "dialogs/DialogsRegistration.h"
#include "tests/dialogs/SelectionTestSupport.h"

namespace {

using namespace seltest;
using QELapiSI::SelectionInterface;

class Listener final : public QELapiSI::SelectionListener {
 public:
  void destroy(uint32_t) override {}
  void selectionChanged(SelectionInterface* from, int32_t code) override {
    ++calls;
    lastCode = code;
    // Runs after the counters are updated, so a call in which the listener removes itself is still
    // counted.
    if (hook) hook(from);
  }
  int calls = 0;
  int32_t lastCode = 0;
  std::function<void(SelectionInterface*)> hook;
};

class EmbeddedSelection : public SelectionContent {
 protected:
  void SetUp() override {
    SelectionContent::SetUp();
    // Comes before newInterface, which is asked for the selection interface by its code.
    QELdialogs::registerDialogs();
    face = static_cast<SelectionInterface*>(api->newInterface(SelectionInterface::kInterfaceCode));
    ASSERT_NE(face, nullptr);
  }
  void TearDown() override {
    // The pointer is null if SetUp failed, as TearDown runs even then. The interface goes before
    // the base TearDown, which clears the last selection, so that one stored by a closing window
    // does not reach the next test.
    if (face) face->destroy(QELapi::kDestroyFree);
    SelectionContent::TearDown();
  }
  // The casts are unchecked, so call this only after show has made a window; the tests do so with
  // styles 1 and 2.
  QELdialogs::SelectionWindow2Classic& window() {
    return *static_cast<QELdialogs::SelectionWindow2Classic*>(
        static_cast<QELdialogs::SelectionInterface*>(face)->getWindow());
  }

  SelectionInterface* face = nullptr;
};

TEST_F(EmbeddedSelection, AnUnknownStyleMakesNoWindowAndDropsThePreviousOne) {
  EXPECT_EQ(face->getSource(), api->getContentTable());
  ASSERT_NE(face->show(host.window, 1, SelectionInterface::kModeChild, 0, 0, 200, 300, nullptr), nullptr);
  // Style 7 yields no window, and the one from the call before is gone as well, so a failed show
  // does not leave the old window in place.
  EXPECT_EQ(face->show(host.window, 7, SelectionInterface::kModeChild, 0, 0, 200, 300, nullptr), nullptr);
  EXPECT_EQ(static_cast<QELdialogs::SelectionInterface*>(face)->getWindow(), nullptr);
  EXPECT_FALSE(QELdialogs::SelectionWindow2::hasLastSelection()) << "show does not store the old selection";
}

TEST_F(EmbeddedSelection, AChildWithoutAWidthFillsTheParentRightOfX) {
  HWND shown = static_cast<HWND>(face->show(host.window, 2, SelectionInterface::kModeChild, 30, 0, 0, 400, nullptr));
  ASSERT_NE(shown, nullptr);
  RECT area;
  ::GetClientRect(host.window, &area);
  // A client rectangle starts at 0, so its right edge is the parent's width, and a width of 0 at x
  // 30 leaves that width less 30.
  EXPECT_EQ(window().getWidth(), area.right - 30);
  EXPECT_TRUE(window().helpButton().isVisible()) << "style 2 carries its own buttons";
}

TEST_F(EmbeddedSelection, ASelectedIdentifierPreselectsAndFollowsTheWindow) {
  const QELbase::IdString stool = idOf(kStool);
  face->setSelectedId(&stool);
  Listener listener;
  face->setListener(&listener, true);
  face->show(host.window, 1, SelectionInterface::kModeChild, 0, 0, 200, 300, nullptr);
  EXPECT_EQ(selectedText(window().contentList()), "Stool");
  // How often listeners are told during creation is left open; at least one call is required.
  EXPECT_GE(listener.calls, 1);
  EXPECT_EQ(listener.lastCode, 2);

  // Choosing a category also selects its first content, so the identifier moves from Stool to Lamp
  // without a click on a content row.
  window().categoryList().setSelected(rowWithText(window().categoryList(), "Lights"), false, true);
  EXPECT_EQ(face->getSelectedId()->compare(idOf(kLamp)), 0);

  // An identifier the table lacks leaves the first source, first category.
  const QELbase::IdString unknown = idOf("0x77");
  face->setSelectedId(&unknown);
  face->show(host.window, 1, SelectionInterface::kModeChild, 0, 0, 200, 300, nullptr);
  EXPECT_EQ(selectedText(window().categoryList()), "Lights");
}

TEST_F(EmbeddedSelection, TheLastSelectionIsTakenWhileTheWindowIsMade) {
  face->show(host.window, 1, SelectionInterface::kModeChild, 0, 0, 200, 300, nullptr);
  window().categoryList().setSelected(rowWithText(window().categoryList(), "Seats"), false, true);
  window().contentList().setSelected(rowWithText(window().contentList(), "Stool"), false, true);
  face->closeWindow();
  EXPECT_TRUE(QELdialogs::SelectionWindow2::hasLastSelection());

  const QELbase::IdString lamp = idOf(kLamp);
  // Set to Lamp on purpose: the last selection, Stool, has to win over it when the flag is given.
  face->setSelectedId(&lamp);
  Listener listener;
  face->setListener(&listener, true);
  face->show(host.window, 1 | SelectionInterface::kFromLastSelection, SelectionInterface::kModeChild, 0, 0, 200, 300,
             nullptr);
  EXPECT_GE(listener.calls, 1) << "told before show returned";
  EXPECT_EQ(face->getSelectedId()->compare(idOf(kStool)), 0);
}

TEST_F(EmbeddedSelection, AListenerThatLeavesIsNotCalledAgainAndTheOthersAreStillTold) {
  Listener leaving, staying;
  // Removes the listener from inside its own call, while the interface is still telling its
  // listeners.
  leaving.hook = [&](SelectionInterface* from) { from->setListener(&leaving, false); };
  face->setListener(&leaving, true);
  face->setListener(&staying, true);
  face->show(host.window, 1, SelectionInterface::kModeChild, 0, 0, 200, 300, nullptr);
  // Calls made during creation vary in number, so the later change is measured against this value.
  const int stayingCalls = staying.calls;
  EXPECT_EQ(leaving.calls, 1);
  window().categoryList().setSelected(rowWithText(window().categoryList(), "Seats"), false, true);
  EXPECT_EQ(leaving.calls, 1);
  EXPECT_GT(staying.calls, stayingCalls);
}

TEST_F(EmbeddedSelection, TheConnectionStateIsKeptWithoutAWindow) {
  QELcls::ContentClient* client = api->getContentClient(false);
  const std::string folder = content.string();
  const QELapi::TextRef local(folder.c_str());
  const QELapi::TextRef none("");
  client->setConnectionSettings(QELcls::kModeLocal, &local, &none, 0);
  client->start();
  auto* own = static_cast<QELdialogs::SelectionInterface*>(face);
  // No window has been shown yet, so the interface itself must have recorded the state, which it
  // then gives to the window it makes.
  EXPECT_TRUE(own->isConnected());
  face->show(host.window, 1, SelectionInterface::kModeChild, 0, 0, 200, 300, nullptr);
  EXPECT_TRUE(window().isConnected());
}

}  // namespace
