// The texts of the parameters and randomize dialogs in the user's language:
// translation content written into the content folder that the client
// library scans, the language set on the shared API object.
#include <gtest/gtest.h>

#include <string>

#include "api/QELapiInternal.h"
#include "api/TranslatorTable.h"
#include "base/IdString.h"
#include "content/Instance.h"
#include "dialogs/ParametersDialog.h"
#include "dialogs/RandomizeNumDlg.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/controls/ClassTestSupport.h"
#include "tests/win/WindowTestSupport.h"

namespace {

using QELdialogs::ParametersDialog;

constexpr const char* kContentId = "0x0123456789ABCDEF0123456789ABCDEF";

std::string textOf(HWND window) {
  const std::wstring shown = qeltest::windowTextOf(window);
  return std::string(shown.begin(), shown.end());
}

class DialogTranslations : public apitest::ContentFolderTest {
 protected:
  void SetUp() override {
    ASSERT_NE(api->getClientRoot(), nullptr);
    apitest::writeContent(
        content / "texts.qel", 11, {{"language", "de-de"}}, QELapiInternal::kTranslationsId,
        {{"API Messages", {{"No Controls", "Keine"}, {"check", "Library"}}},
         {"API Randomize Number", {{"Title", "Zufall"}, {"Random Min:", "Von:"}, {"Randomize", ""}}}});
    apitest::writeContent(content / "item.qel", 11, {{"language", "de-de"}}, kContentId,
                          {{"Parameters", {{"check", "Geprueft"}}}});
    speakGerman();
  }
  void speakGerman() {
    const QELapi::TextRef german("de-de");
    api->translatorTable().setLanguage(&german);
  }

  // A parameters dialog over the instance, as a child of the host.
  HWND open(ParametersDialog& dialog, Instance& instance) {
    dialog.setInstance(&instance);
    dialog.createChild(host.window, true, nullptr);
    return dialog.getHwnd();
  }
  void loadCheckBox(Instance& instance) {
    HashedParamList list;
    auto made = qeltest::readAs("checkbox", std::string(qeltest::kBasePart) + "off", nullptr, "check");
    list.add("check", made.release(), false);
    instance.getControlContainer().addFromParamList(list, true);
  }

  apitest::ApiObject api;
  qeltest::ApiFactory factory;
  qeltest::RecordingHost host;
};

TEST_F(DialogTranslations, CaptionsComeFromTheContentsOwnTextsElseTheLibrarys) {
  QELbase::IdString id;
  id.parse(kContentId);
  Instance withContent;
  withContent.setAPI(api.operator->());
  ASSERT_TRUE(withContent.setContent(&id));
  // Opening content made the content client, which loaded the stored settings.
  speakGerman();
  loadCheckBox(withContent);
  ParametersDialog own(nullptr);
  ASSERT_NE(open(own, withContent), nullptr);
  Control* check = withContent.getControlContainer().findByKey("check");
  EXPECT_EQ(textOf(GetDlgItem(own.getHwnd(), int(check->getId()))), "Geprueft");
  EXPECT_EQ(own.getInterpreter(), nullptr);

  Instance plain;
  loadCheckBox(plain);
  ParametersDialog library(nullptr);
  ASSERT_NE(open(library, plain), nullptr);
  Control* other = plain.getControlContainer().findByKey("check");
  EXPECT_EQ(textOf(GetDlgItem(library.getHwnd(), int(other->getId()))), "Library");

  Instance empty;
  ParametersDialog none(nullptr);
  ASSERT_NE(open(none, empty), nullptr);
  EXPECT_EQ(textOf(GetDlgItem(none.getHwnd(), int(none.controlAt(0)->getId()))), "Keine");
}

// Only non-empty translations replace a resource text.
TEST_F(DialogTranslations, TheNumberDialogsTextsAreTranslatedWhereATranslationExists) {
  QELdialogs::RandomizeNumDlg dialog(nullptr, 0);
  dialog.setLimits(0, 10);
  dialog.setRange(1, 2);
  dialog.setCaption("Count");
  // Modeless here, so that the test reads the texts without a modal loop.
  dialog.createModeless(host.window, true, nullptr);
  HWND shown = dialog.getHwnd();
  ASSERT_NE(shown, nullptr);
  using Dlg = QELdialogs::RandomizeNumDlg;
  EXPECT_EQ(textOf(shown), "Zufall - Count");
  EXPECT_EQ(textOf(GetDlgItem(shown, Dlg::kMinLabel)), "Von:");
  EXPECT_EQ(textOf(GetDlgItem(shown, Dlg::kRandomize)), "&Randomize");
  EXPECT_EQ(textOf(GetDlgItem(shown, Dlg::kFactorLabel)), "Apply Factor:");
  EXPECT_EQ(textOf(GetDlgItem(shown, Dlg::kMinField)), "1.0000");
  dialog.close(0);
}

}  // namespace
