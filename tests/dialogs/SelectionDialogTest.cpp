/*
 * Opens the selection dialog in a host window and checks how it works with an instance, the API
 * object and the content client. The fixture supplies a content folder and an instance whose
 * client counts changes. A dialog gets its API object, and where needed its instance, before the
 * window is created, because creation fills the lists and picks the first selection. From then on
 * a row selection passes through the classic selection window to the instance. The last selection
 * is shared by all windows, so the order in which dialogs open and close matters.
 */
#include "dialogs/SelectionDialog.h"

#include <gtest/gtest.h>

#include "content/Instance.h"
#include "content/InstanceWindows.h"
#include "tests/content/ContentModelTestSupport.h"
#include "tests/dialogs/SelectionTestSupport.h"
#include "win/Module.h"

namespace {

using namespace seltest;
using QELdialogs::SelectionDialog;
using QELdialogs::SelectionWindow2Classic;

class SelectionDialogs : public SelectionContent {
 protected:
  // An instance of the API object showing the content.
  Instance* newInstance(const char* idText) {
    auto* instance = static_cast<Instance*>(api->newInterface(13));
    const QELbase::IdString id = idOf(idText);
    EXPECT_TRUE(instance->setContent(&id));
    instance->setClientInstance(&client);
    return instance;
  }
  static SelectionWindow2Classic& classicOf(SelectionDialog& dialog) {
    return *static_cast<SelectionWindow2Classic*>(dialog.getSelectionWindow());
  }

  qeltest::HostClientInstance client{"placed"};
};

TEST_F(SelectionDialogs, AClickOnAContentRowSwitchesTheInstance) {
  Instance* instance = newInstance(kChair);
  Units units;
  QELcontent::InstanceWindow* shown = QELdialogs::makeSelectionDialog(units, SelectionDialog::kModeDialog);
  ASSERT_NE(shown, nullptr);
  shown->setInstance(instance);
  shown->setApi(api.operator->());
  shown->createChild(host.window);
  EXPECT_EQ(api->selectionDialogs().count(), 1);

  // With no class or title given, the call returns the host's first child window, which here is
  // the dialog just created.
  HWND dialog = ::FindWindowExW(host.window, nullptr, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  // The toolkit keeps each window's object in its user data.
  auto* opened = dynamic_cast<SelectionDialog*>(
      reinterpret_cast<QELwin::BaseWindow*>(::GetWindowLongPtrW(dialog, GWLP_USERDATA)));
  ASSERT_NE(opened, nullptr);
  SelectionWindow2Classic& window = classicOf(*opened);
  // The instance's own content is shown selected; nothing was switched.
  EXPECT_EQ(selectedText(window.categoryList()), "Seats");
  EXPECT_EQ(selectedText(window.contentList()), "Chair");
  EXPECT_EQ(instance->getID()->compare(idOf(kChair)), 0);

  // Taken after the dialog has opened, so the count below covers the row selection alone: one
  // selection, one change.
  const int32_t before = client.allChanges;
  window.contentList().setSelected(rowWithText(window.contentList(), "Stool"), false, true);
  EXPECT_EQ(instance->getID()->compare(idOf(kStool)), 0);
  EXPECT_NE(qeltest::text(*instance->getContentPath()).find("stool.qel"), std::string::npos);
  EXPECT_EQ(client.allChanges, before + 1);

  // Closing takes the dialog out of the API object's list and stores its selection as the last
  // one. The instance is destroyed afterwards, since the dialog works on it while open.
  shown->destroy();
  EXPECT_EQ(api->selectionDialogs().count(), 0);
  EXPECT_TRUE(QELdialogs::SelectionWindow2::hasLastSelection()) << "stored when the window went";
  instance->destroy(QELapi::kDestroyFree);
}

TEST_F(SelectionDialogs, TheModeChoosesWhatTheDialogOpensOn) {
  Instance* instance = newInstance(kChair);
  {
    // The last selection: Stool, stored by a window closed before.
    std::unique_ptr<SelectionWindow2Classic> earlier(newWindow());
    earlier->createChild(host.window, true, nullptr);
    earlier->categoryList().setSelected(rowWithText(earlier->categoryList(), "Seats"), false, true);
    earlier->contentList().setSelected(rowWithText(earlier->contentList(), "Stool"), false, true);
    // Captured while the window still exists, because the selection is read from it.
    QELdialogs::SelectionWindow2::captureLastSelection(earlier.get());
  }
  // The order of the cases matters, because a dialog leaves its selection behind as the last one.
  // The first case finds Stool from the window above. The fourth shows Chair, and that is what the
  // fifth then opens on. Without a preselection the first category is Lights, whose one content is
  // Lamp.
  struct Case {
    uint32_t mode;
    const char* shown;
  } cases[] = {
      {SelectionDialog::kModeDialog | SelectionDialog::kFromLastSelection, "Stool"},
      {SelectionDialog::kModeDialog, "Chair"},
      {SelectionDialog::kModeDialog | SelectionDialog::kNoPreselection, "Lamp"},
      {SelectionDialog::kModeThumbnails, "Chair"},
      // Each dialog stored its selection as it went.
      {SelectionDialog::kModeDialog | SelectionDialog::kFromLastSelection, "Chair"},
  };
  for (const Case& c : cases) {
    const QELbase::IdString chair = idOf(kChair);
    // The previous dialog switched the instance to whatever it opened on. Without this reset the
    // second case would start from Stool, left by the first, and not from Chair.
    instance->setContent(&chair);
    SelectionDialog dialog(nullptr, c.mode);
    dialog.setApi(api.operator->());
    dialog.setInstance(instance);
    dialog.createChild(host.window, true, nullptr);
    ASSERT_NE(dialog.getSelectionWindow(), nullptr);
    EXPECT_EQ(selectedText(classicOf(dialog).contentList()), c.shown) << c.mode;
    // Whatever the window opened on is the instance's content now.
    TLabel category, name;
    const QELapi::ID* id = nullptr;
    dialog.getSelectionWindow()->getSelection(&category, &name, &id);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(instance->getID()->compare(*id), 0) << c.mode;
  }
  instance->destroy(QELapi::kDestroyFree);
}

TEST_F(SelectionDialogs, TheConnectionIconFollowsTheClient) {
  SelectionDialog dialog;
  dialog.setApi(api.operator->());
  dialog.createChild(host.window, true, nullptr);
  // A shared icon is loaded once per resource and size, so asking again gives the same handle.
  // That is why comparing handles is enough to tell which icon is shown.
  const auto iconOf = [&](int32_t id) {
    return reinterpret_cast<HICON>(
        ::LoadImageW(QELwin::moduleHandle(), MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  };
  const auto shownIcon = [&] {
    return reinterpret_cast<HICON>(::SendDlgItemMessageW(dialog.getHwnd(), SelectionDialog::kIconId, STM_GETIMAGE,
                                                         IMAGE_ICON, 0));
  };
  EXPECT_FALSE(dialog.isConnected());
  EXPECT_EQ(shownIcon(), iconOf(230));

  QELcls::ContentClient* contentClient = api->getContentClient(false);
  ASSERT_NE(contentClient, nullptr);
  // Named, so that the characters behind the text reference outlive the statement that makes it.
  const std::string folder = content.string();
  const QELapi::TextRef local(folder.c_str());
  const QELapi::TextRef none("");
  contentClient->setConnectionSettings(QELcls::kModeLocal, &local, &none, 0);
  contentClient->start();
  // No messages are pumped between the start and these checks, so state and icon have to be up to
  // date when start returns.
  EXPECT_TRUE(dialog.isConnected());
  EXPECT_EQ(shownIcon(), iconOf(225));
}

TEST_F(SelectionDialogs, TheApiObjectsRefreshShowsNewContent) {
  SelectionDialog dialog;
  dialog.setApi(api.operator->());
  dialog.createChild(host.window, true, nullptr);
  EXPECT_EQ(rows(classicOf(dialog).categoryList()), (std::vector<std::string>{"Lights", "Seats"}));

  // Written after the dialog has filled its lists, so Tables can appear only through the restart
  // and the refresh that follow.
  apitest::writeContent(content / "desk.qel", 11, {{"categoryName", "Tables"}, {"contentName", "Desk"}}, "0x0E");
  api->getContentClient(false)->start();
  api->refreshSelectionDialogs();
  EXPECT_EQ(rows(classicOf(dialog).categoryList()), (std::vector<std::string>{"Lights", "Seats", "Tables"}));
  // Taking the API object away ends the registration even though the dialog's window still exists.
  dialog.setApi(nullptr);
  EXPECT_EQ(api->selectionDialogs().count(), 0);
}

TEST_F(SelectionDialogs, ResourceTextsStayWithoutTranslations) {
  SelectionDialog dialog;
  dialog.setApi(api.operator->());
  dialog.createChild(host.window, true, nullptr);
  EXPECT_EQ(qeltest::windowTextOf(::GetDlgItem(dialog.getHwnd(), SelectionDialog::kLinkId)), L"Message Center");
  EXPECT_EQ(qeltest::windowTextOf(::GetDlgItem(dialog.getHwnd(), SelectionDialog::kAboutId)), L"&About QEL...");
  // The low bits of a static control's style hold one type number, not separate flags, so they are
  // masked out and compared for equality.
  const LONG style = ::GetWindowLongW(::GetDlgItem(dialog.getHwnd(), SelectionDialog::kLinkId), GWL_STYLE);
  EXPECT_EQ(style & SS_TYPEMASK, SS_OWNERDRAW);
}

}  // namespace
