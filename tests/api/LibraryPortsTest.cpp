// What the running library lends the layers above it: the window toolkit's
// translator port and common-control set-up.
#include <gtest/gtest.h>

#include <string>

#include "api/LibraryPlatform.h"
#include "api/QELapiInternal.h"
#include "api/TranslatorTable.h"
#include "tests/TestSupport.h"
#include "tests/api/ApiTestSupport.h"
#include "win/TranslatorPort.h"

namespace {

using apitest::ApiObject;
using apitest::writeContent;
using QELwin::TranslatorPort;

std::string narrow(const TLabel& text) {
  TLabel copy(text);
  copy.convertTo(QELapi::kNarrow);
  return qeltest::narrowOf(copy);
}

int g_setUps = 0;
void countSetUp() { ++g_setUps; }

TEST(LibraryPorts, InstalledOnlyWhileTheLibraryRuns) {
  ASSERT_EQ(QELapiInternal::objectCount(), 0);
  EXPECT_EQ(TranslatorPort::installed(), nullptr);
  {
    ApiObject first;
    ApiObject second;
    EXPECT_NE(TranslatorPort::installed(), nullptr);
  }
  EXPECT_EQ(TranslatorPort::installed(), nullptr);
}

TEST(LibraryPorts, EveryStartUpRunsTheRegisteredCommonControlSetUp) {
  g_setUps = 0;
  { ApiObject api; }
  EXPECT_EQ(g_setUps, 0) << "nothing registered, nothing run";
  libraryPlatform::registerCommonControlsInit(&countSetUp);
  {
    ApiObject first;
    ApiObject second;
    EXPECT_EQ(g_setUps, 1) << "only the first object starts the library";
  }
  { ApiObject again; }
  libraryPlatform::registerCommonControlsInit(nullptr);
  EXPECT_EQ(g_setUps, 2);
}

class LibraryPortsContent : public apitest::ContentFolderTest {};

TEST_F(LibraryPortsContent, WindowTextsComeFromTheSectionInTheLanguage) {
  ApiObject api;
  writeContent(content / "texts-de.qel", 11, {{"language", "de-de"}}, QELapiInternal::kTranslationsId,
               {{"Export Dialog", {{"Title", "Ausgabe"}, {"okButton", "Gut"}, {"empty", ""}}}});
  const QELapi::TextRef german("de-de");
  api->translatorTable().setLanguage(&german);
  TranslatorPort* port = TranslatorPort::installed();
  ASSERT_NE(port, nullptr);

  const TLabel translationsId(QELapiInternal::kTranslationsId);
  void* translator = port->findTranslator(translationsId, TLabel("Export Dialog"));
  ASSERT_NE(translator, nullptr);
  const TLabel fileName((content.string() + "\\texts-de.qel").c_str());
  EXPECT_EQ(api->translatorTable().useCount(fileName), 1) << "held until given back";
  TLabel text("kept");
  EXPECT_TRUE(port->lookUp(translator, TLabel("Title"), &text));
  EXPECT_EQ(narrow(text), "Ausgabe");
  EXPECT_TRUE(port->lookUp(translator, TLabel("okButton"), &text));
  EXPECT_EQ(narrow(text), "Gut");
  text.assign(TLabel("kept"));
  EXPECT_FALSE(port->lookUp(translator, TLabel("empty"), &text)) << "an empty translation keeps the text";
  EXPECT_FALSE(port->lookUp(translator, TLabel("missing"), &text));
  EXPECT_EQ(narrow(text), "kept");
  port->giveBack(translator);
  EXPECT_EQ(api->translatorTable().useCount(fileName), 0);

  EXPECT_EQ(port->findTranslator(translationsId, TLabel("No Such Dialog")), nullptr);
  EXPECT_EQ(port->findTranslator(TLabel("not an identifier"), TLabel("Export Dialog")), nullptr);
  EXPECT_EQ(port->findTranslator(TLabel("0x77"), TLabel("Export Dialog")), nullptr);
  const QELapi::TextRef french("fr-fr");
  api->translatorTable().setLanguage(&french);
  EXPECT_EQ(port->findTranslator(translationsId, TLabel("Export Dialog")), nullptr);
  port->giveBack(nullptr);
}

}  // namespace
