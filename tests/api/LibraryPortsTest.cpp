// What the running library lends the layers above it: the window toolkit's
// translator port and common-control set-up, and the textures' content
// locator.
#include <gtest/gtest.h>

#include <string>

#include "api/LibraryPlatform.h"
#include "api/QELapiInternal.h"
#include "api/TranslatorTable.h"
#include "base/IdString.h"
#include "render/TextureSources.h"
#include "tests/TestSupport.h"
#include "tests/api/ApiTestSupport.h"
#include "win/TranslatorPort.h"

namespace {

using apitest::ApiObject;
using apitest::writeContent;
using QELwin::TranslatorPort;

// The locator test writes this identifier into the file and parses the same text to find it again,
// so both uses must agree.
constexpr const char* kLamp = "0x4C414D50000000000000000000000001";

// Converts a copy, so the label under test keeps its own encoding.
std::string narrow(const TLabel& text) {
  TLabel copy(text);
  copy.convertTo(QELapi::kNarrow);
  return qeltest::narrowOf(copy);
}

QELbase::IdString idOf(const char* text) {
  QELbase::IdString id;
  id.parse(QELapi::TextRef(text));
  return id;
}

// A global, because the set-up is registered as a plain function pointer that cannot carry a
// counter.
int g_setUps = 0;
void countSetUp() { ++g_setUps; }

// Needs a process with no library object alive; one left over from another test would already have
// both ports installed.
TEST(LibraryPorts, InstalledOnlyWhileTheLibraryRuns) {
  ASSERT_EQ(QELapiInternal::objectCount(), 0);
  EXPECT_EQ(TranslatorPort::installed(), nullptr);
  EXPECT_EQ(ContentLocator::installed(), nullptr);
  {
    ApiObject first;
    ApiObject second;
    EXPECT_NE(TranslatorPort::installed(), nullptr);
    EXPECT_NE(ContentLocator::installed(), nullptr);
  }
  EXPECT_EQ(TranslatorPort::installed(), nullptr);
  EXPECT_EQ(ContentLocator::installed(), nullptr);
}

// The registration outlives a shutdown: first and second share one start-up, which gives 1, and
// again starts the library anew, which gives 2.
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
  // Takes the hook out again, since it would otherwise run at the start-up of every later test in
  // this process.
  libraryPlatform::registerCommonControlsInit(nullptr);
  EXPECT_EQ(g_setUps, 2);
}

class LibraryPortsContent : public apitest::ContentFolderTest {};

TEST_F(LibraryPortsContent, WindowTextsComeFromTheSectionInTheLanguage) {
  ApiObject api;
  writeContent(content / "texts-de.qel", 11, {{"language", "de-de"}}, QELapiInternal::kTranslationsId,
               {{"Export Dialog", {{"Title", "Ausgabe"}, {"okButton", "Gut"}, {"empty", ""}}}});
  const QELapi::TextRef german("de-de");
  // The language must be set before the search, because the same section is not found once the
  // language is French.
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
  // Resets the label so that a failed look-up that still wrote to it would show in the check
  // below.
  text.assign(TLabel("kept"));
  EXPECT_FALSE(port->lookUp(translator, TLabel("empty"), &text)) << "an empty translation keeps the text";
  EXPECT_FALSE(port->lookUp(translator, TLabel("missing"), &text));
  EXPECT_EQ(narrow(text), "kept");
  port->giveBack(translator);
  EXPECT_EQ(api->translatorTable().useCount(fileName), 0);

  // Three ways to find nothing: an unknown section, a text that is no identifier, and an
  // identifier that no content has.
  EXPECT_EQ(port->findTranslator(translationsId, TLabel("No Such Dialog")), nullptr);
  EXPECT_EQ(port->findTranslator(TLabel("not an identifier"), TLabel("Export Dialog")), nullptr);
  EXPECT_EQ(port->findTranslator(TLabel("0x77"), TLabel("Export Dialog")), nullptr);
  const QELapi::TextRef french("fr-fr");
  api->translatorTable().setLanguage(&french);
  EXPECT_EQ(port->findTranslator(translationsId, TLabel("Export Dialog")), nullptr);
  // A caller may hand back the null it got from a failed search.
  port->giveBack(nullptr);
}

TEST_F(LibraryPortsContent, LocatorFindsContentPathsAndConnectsOnceWhenAsked) {
  ApiObject api;
  writeContent(content / "lamp.qel", 11, {{"language", "en-us"}}, kLamp);
  ContentLocator* locator = ContentLocator::installed();
  ASSERT_NE(locator, nullptr);

  // Starts with old text to show that the path is replaced, not appended to.
  TLabel path("stale");
  EXPECT_EQ(locator->contentPath(&path, idOf(kLamp)), &path);
  EXPECT_EQ(narrow(path), content.string() + "\\lamp.qel");
  EXPECT_EQ(narrow(*locator->contentPath(&path, idOf("0x77"))), "") << "an unknown identifier empties the path";

  EXPECT_FALSE(locator->connectOnDemand()) << "only after control code 4";
  // The code allows a single connection: the first call after it connects and returns true, the
  // next returns false although nothing was reset.
  api->control(4);
  EXPECT_TRUE(locator->connectOnDemand());
  EXPECT_TRUE(api->connected());
  EXPECT_FALSE(locator->connectOnDemand()) << "connected once, never again";
}

}  // namespace
