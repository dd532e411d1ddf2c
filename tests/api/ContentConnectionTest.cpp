/*
 * Checks how an API object connects its content client to a content manager. The first tests run
 * over a host's root: control(6) arms a search, connectContentManager scans through the root's
 * scanner, and the outcome reaches a recording client as connection settings. The next ones check
 * what the API's forwarders answer over such a root, with and without a content table. The last
 * group uses the library's own client over a temporary content folder, where setting a connection,
 * registering a file and connecting on demand have real effects.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "api/QELapiInternal.h"
#include "base/IdString.h"
#include "content/Instance.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/ConnectionTestSupport.h"

namespace {

using apitest::ApiObject;
using apitest::internalOf;
using namespace connectiontest;

// A host callback whose extended face names a parent window.
class HostWithWindow final : public QELapiEx::ClientEx {
 public:
  // The object lives on a test's stack, so this frees nothing.
  void destroy(uint32_t) override {}
  QELapi::TextRef* getLabel(QELapi::TextRef* out) override {
    *out = QELapi::TextRef("host");
    return out;
  }
  uint8_t userMessage(uint32_t, uint8_t, const QELapi::TString*, const QELapi::TString*) override { return 0; }
  QELapi::TextRef* getDataFolder(QELapi::TextRef* out) override {
    *out = QELapi::TextRef("");
    return out;
  }
  // Returning itself makes getValue reachable; a null here would mean a host without the extended
  // face.
  QELapiEx::ClientEx* getClientEx() override { return this; }
  // Code 7 asks for the parent window. The value is only compared as a pointer and stands for no
  // real window.
  int64_t getValue(int32_t code) override { return code == 7 ? 0x7700 : 0; }
};

struct ScanCase {
  const char* name;
  std::vector<Found> found;
  int32_t choice;
  bool windows;
  uint32_t mode;
  std::string address;
  uint16_t port;
  int choices;
  bool updateWindow;
};

TEST(ConnectContentManager, TheScanDecidesTheConnection) {
  const Found a{"studio", kIdA, "10.0.0.5", 5001};
  const Found b{"office", kIdB, "10.0.0.6", 5002};
  const Found plain{"odd", "", "10.0.0.7", 5003};
  const ScanCase cases[] = {
      {"one manager is taken without asking", {a}, -1, true, QELcls::kModeNetwork, "10.0.0.5", 5001, 0, false},
      {"none found: none, and the update window", {}, -1, true, QELcls::kModeNone, "", 0, 0, true},
      {"none found without windows", {}, -1, false, QELcls::kModeNone, "", 0, 0, false},
      {"several: the user's choice", {a, b}, 1, true, QELcls::kModeNetwork, "10.0.0.6", 5002, 1, false},
      {"several, cancelled", {a, b}, -1, true, QELcls::kModeNone, "", 0, 1, false},
      {"several without windows", {a, b}, 0, false, QELcls::kModeNone, "", 0, 0, false},
      {"a row without an identifier text is left out", {plain, b}, 0, true, QELcls::kModeNetwork, "10.0.0.6", 5002,
       1, false},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new API object and client for each case, so neither the arming nor the counts carry over.
    HostRootApi object;
    object.root.found = c.found;
    FakeClient client;
    // Constructing FakeWindows registers it, so an empty optional is what gives a case no windows
    // at all.
    std::optional<FakeWindows> windows;
    if (c.windows) windows.emplace();
    if (windows) windows->choice = c.choice;
    // Arms the search; without this call connectContentManager does not scan.
    object.api->control(6);
    object.api->connectContentManager(&client);
    EXPECT_EQ(object.root.scans, 1);
    EXPECT_EQ(client.mode, c.mode);
    EXPECT_EQ(client.address, c.address);
    EXPECT_EQ(client.local, "");
    EXPECT_EQ(client.port, c.port);
    // Settings are given exactly once even when no manager is chosen, so the client is told of
    // kModeNone explicitly. The mode alone could not show this, since the fake's fields already
    // have starting values.
    EXPECT_EQ(client.settingsSet, 1);
    if (windows) {
      EXPECT_EQ(windows->choices, c.choices);
      EXPECT_EQ(windows->updatedFor, c.updateWindow ? &client : nullptr);
      EXPECT_EQ(windows->warning, c.updateWindow);
    }
    // One search per arming.
    object.api->connectContentManager(&client);
    // The fake is still not connected, so only the used-up arming keeps the second call from
    // scanning again. The data folder is given on both calls, which makes two.
    EXPECT_EQ(object.root.scans, 1);
    EXPECT_EQ(client.foldersGiven, 2);
  }
}

// Three managers are found, but the middle one has no identifier and must not appear, so two rows
// are expected in the scanner's order.
TEST(ConnectContentManager, TheChoiceShowsEachManagerOverTheHostsWindow) {
  HostRootApi object;
  object.root.found = {{"studio", kIdA, "10.0.0.5", 5001}, {"odd", "", "10.0.0.7", 5003}, {"office", kIdB, "h", 2}};
  HostWithWindow host;
  object.api->setHostCallback(&host);
  FakeWindows windows;
  FakeClient client;
  object.api->control(6);
  object.api->connectContentManager(&client);
  // The expected texts come from parsing and writing the same identifiers with the library, so the
  // test does not fix the library's way of writing them.
  QELbase::IdString a, b;
  a.parse(kIdA);
  b.parse(kIdB);
  const QELbase::Owned<QELapi::TString> aText(a.newText()), bText(b.newText());
  EXPECT_EQ(windows.rows, (std::vector<std::string>{"studio|" + narrow(aText.get()) + "|10.0.0.5:5001",
                                                    "office|" + narrow(bText.get()) + "|h:2"}));
  // The value that the host gives for code 7 has to arrive unchanged as the window's parent.
  EXPECT_EQ(windows.parentSeen, reinterpret_cast<void*>(0x7700));
  // The host is declared after the API object and so goes away first; it has to be detached before
  // that, or the object would be left with a dangling callback.
  object.api->setHostCallback(nullptr);
}

// A manager is there to be found throughout, so a search that wrongly ran would show in the
// counts. The conditions are tried in turn on one object, and foldersGiven ends at 3 because each
// call gives the data folder, whatever else it skips.
TEST(ConnectContentManager, OnlyTheDataFolderWhileConnectedUnarmedOrWithoutAScanner) {
  HostRootApi object;
  object.root.found = {{"studio", kIdA, "10.0.0.5", 5001}};
  FakeWindows windows;
  FakeClient client;
  object.api->connectContentManager(&client);
  EXPECT_EQ(object.root.scans, 0) << "not armed";
  client.connected = true;
  object.api->control(6);
  object.api->connectContentManager(&client);
  EXPECT_EQ(object.root.scans, 0) << "connected already";
  client.connected = false;
  // From here on createObject gives null for the scanner's code, and the call has to cope with
  // that without touching the settings.
  object.root.scannerMade = false;
  object.api->connectContentManager(&client);
  EXPECT_EQ(client.settingsSet, 0) << "no scanner";
  EXPECT_EQ(client.foldersGiven, 3);
  EXPECT_EQ(windows.choices, 0);
}

TEST(HostRootConnection, ForwardersGiveTheirDefaultsWhileTheTableAndRootAnswer) {
  HostRootApi object;
  QELapiEx::Api* ex = object.api;
  QELapiSI::Api* si = object.api;
  EXPECT_EQ(object.api->getContentClient(true), nullptr) << "a host's root never gets a client of ours";
  EXPECT_EQ(ex->clientRequestA(4), 0);
  EXPECT_EQ(ex->clientRequestB(nullptr, 3, 1), 0);
  EXPECT_EQ(ex->clientRequestC(nullptr, nullptr, 5), -1);
  EXPECT_EQ(ex->clientFlag(), 0);
  EXPECT_EQ(ex->reconnect(), 0);
  // Answered by ScanRoot::request: 2 * 10 + 3 = 23.
  EXPECT_EQ(ex->rootRequest(2, 3, 0, 0), 23);
  EXPECT_EQ(si->setConnectionSettings(40, nullptr, nullptr, 1), 0);
  // The outputs start as non-null pointers, so a null afterwards proves that the call cleared
  // them.
  void* outs[3] = {&outs, &outs, &outs};
  EXPECT_EQ(si->registerContentFile(nullptr, &outs[0], &outs[1], &outs[2]), 0);
  EXPECT_EQ(outs[0], nullptr);
  EXPECT_EQ(outs[2], nullptr);
  // Non-zero starting values again, here and in the texts below, so that untouched outputs would
  // fail the checks.
  uint32_t mode = 7;
  uint16_t port = 7;
  char folder[4] = "x", address[4] = "y";
  si->getConnectionSettings(&mode, folder, address, &port);
  EXPECT_EQ(mode, 0u);
  EXPECT_EQ(port, 0);
  EXPECT_EQ(folder[0], 0);
  EXPECT_EQ(address[0], 0);

  void* a = nullptr;
  EXPECT_EQ(si->contentTableQuery(&a, nullptr, nullptr), 3);
  EXPECT_EQ(a, &object.root.table);
  uint32_t value = 0;
  EXPECT_EQ(si->contentTableValue(&value), 4);
  EXPECT_EQ(value, 9u);
  EXPECT_EQ(si->contentTableRequest(21), 42);
  // The caller frees this text, so it has to be a separate object and not the label inside the
  // table.
  const QELbase::Owned<QELapi::TString> path(si->getContentPath(nullptr));
  EXPECT_EQ(narrow(path.get()), "C:\\content\\lamp.qel");

  QELapi::BaseObject* first = nullptr;
  QELapi::BaseObject* second = nullptr;
  // Pair 0 is (null, b0) and is passed over; pair 1 is (a1, b1) and is the result. Both objects
  // then belong to the caller, hence the two destroy calls below.
  si->getFirstContentPair(0, &first, &second);
  EXPECT_EQ(narrow(static_cast<QELapi::TString*>(first)), "a1") << "the first pair with both entries";
  EXPECT_EQ(narrow(static_cast<QELapi::TString*>(second)), "b1");
  QELbase::destroy(first);
  QELbase::destroy(second);

  // Nothing to connect: nothing happens, and nothing is shown.
  object.api->setConnection(40, nullptr, nullptr, 0);
  object.api->resetConnection();
}

// The root here has no content table, so the forwarders have nobody to ask. They must return 0 or
// null and also overwrite the outputs, which all start with something else.
TEST(HostRootConnection, WithoutATableEveryOutputIsZeroed) {
  class Bare final : public clstest::RootBase {
   public:
    void destroy(uint32_t) override {}
    int32_t request(int64_t, int64_t, int64_t, int64_t, int64_t) override { return 1; }
    ContentTable* contentTable() override { return nullptr; }
    ContentRecord* contentRecord() override { return nullptr; }
    int32_t monitorTable(Monitor** out) override {
      *out = nullptr;
      return 0;
    }
    QELapi::BaseObject* createObject(int32_t) override { return nullptr; }
    QELapi::TypeFactory typeFactory() override { return nullptr; }
    QELapi::CompareFunction compareFunction() override { return nullptr; }
  } root;
  QELapiInternal* api = internalOf(QELapiInternal::getAPI(reinterpret_cast<uintptr_t>(&root)));
  QELapiSI::Api* si = api;
  void* outs[3] = {&outs, &outs, &outs};
  EXPECT_EQ(si->contentTableQuery(&outs[0], &outs[1], &outs[2]), 0);
  EXPECT_EQ(outs[1], nullptr);
  uint32_t value = 5;
  EXPECT_EQ(si->contentTableValue(&value), 0);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(si->contentTableRequest(3), 0);
  EXPECT_EQ(si->getContentPath(nullptr), nullptr);
  // Any non-null object will do as a starting value. The call must replace the pointers without
  // destroying what they point to, since the root is on the stack.
  QELapi::BaseObject* first = &root;
  QELapi::BaseObject* second = &root;
  si->getFirstContentPair(0, &first, &second);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  // No HostRootApi guards this object, so it is destroyed by hand while the root is still alive.
  api->destroy(QELapi::kDestroyFree);
}

// The library's own client over a scanned content folder.
class LibraryClient : public apitest::ContentFolderTest {};

// Follows one instance whose content is not in the scanned folder: it waits, a connection to the
// folder that holds the content resolves it, and a reset disconnects the client again.
TEST_F(LibraryClient, SetConnectionKeepsOrSetsTheSettingsThenStartsAndReloads) {
  ApiObject api;
  QELapiSI::Api* si = api.api ? apitest::internalOf(api.api) : nullptr;
  ASSERT_NE(api->getClientRoot(), nullptr);
  // Lies beside the scanned content folder and not inside it, so the lamp stays unknown until the
  // connection names this folder.
  const std::filesystem::path other = dir / "manager";
  std::filesystem::create_directories(other);
  apitest::writeContent(other / "lamp.qel", 11, {{"contentName", "Lamp"}}, kIdA);
  QELbase::IdString lamp;
  lamp.parse(kIdA);
  api->control(3);  // the first instance only makes the client
  // Declared after the API object, so the instance is released before the object is destroyed.
  QELbase::Owned<Instance> waiting(static_cast<Instance*>(api->newInterface(13)));
  EXPECT_TRUE(api->connected());
  // A client exists by now but is not connected, which is why the content set below has to wait.
  ASSERT_NE(api->getContentClient(true), nullptr);
  EXPECT_FALSE(api->getContentClient(true)->isConnected());
  waiting->setContent(&lamp);
  EXPECT_EQ(api->instanceRegistry().waitingCount(), 1);

  uint32_t mode = 0;
  uint16_t port = 9;
  // Nothing is reloaded either, so the instance is still waiting afterwards.
  api->setConnection(0, nullptr, nullptr, 0);
  si->getConnectionSettings(&mode, nullptr, nullptr, &port);
  EXPECT_EQ(mode, QELcls::kModeNone) << "mode 0 with nothing given keeps the settings";
  EXPECT_EQ(api->instanceRegistry().waitingCount(), 1);

  const std::string folderText = other.string();
  const QELapi::TextRef folder(folderText.c_str());
  const QELapi::TextRef empty("");
  // The address is given as empty because local mode uses the folder. Connecting scans that
  // folder, finds the lamp's identifier and takes the instance off the waiting list.
  api->setConnection(QELcls::kModeLocal, &folder, &empty, 0);
  EXPECT_TRUE(api->getContentClient(true)->isConnected());
  EXPECT_EQ(api->instanceRegistry().waitingCount(), 0) << "the manager's folder holds the waiting content";
  const QELbase::Owned<QELapi::TString> name(waiting->getContentName());
  EXPECT_EQ(narrow(name.get()), "Lamp");
  char folderOut[260];
  // Starts as "x", so the check for an empty address shows that the buffer was written.
  char addressOut[260] = "x";
  si->getConnectionSettings(&mode, folderOut, addressOut, &port);
  EXPECT_EQ(mode, QELcls::kModeLocal);
  EXPECT_EQ(std::string(folderOut), folderText);
  EXPECT_EQ(addressOut[0], 0);

  api->resetConnection();
  EXPECT_FALSE(api->getContentClient(true)->isConnected());
}

// The file lies outside the content folder, so no scan can find it; the path can only come from
// the registration, which has to survive the first scan.
TEST_F(LibraryClient, AFileRegisteredBeforeTheFirstScanKeepsItsPath) {
  ApiObject api;
  QELapiSI::Api* si = apitest::internalOf(api.api);
  const std::filesystem::path outside = dir / "elsewhere" / "lamp.qel";
  std::filesystem::create_directories(outside.parent_path());
  apitest::writeContent(outside, 11, {{"contentName", "Lamp"}}, kIdA);
  const std::string file = outside.string();
  const QELapi::TextRef path(file.c_str());
  void* id = nullptr;
  // An assertion that stops the test, because the identifier is used next. It comes back as an
  // untyped pointer that the caller has to free.
  ASSERT_EQ(si->registerContentFile(&path, &id, nullptr, nullptr), 1);
  QELbase::Owned<QELapi::ID> owned(static_cast<QELapi::ID*>(id));
  const QELbase::Owned<QELapi::TString> located(si->getContentPath(owned.get()));
  EXPECT_EQ(narrow(located.get()), narrow(&path));
}

TEST_F(LibraryClient, SettingsTextsAreCopiedOnlyWhenTheyFitWithTheirTerminator) {
  ApiObject api;
  QELapiSI::Api* si = apitest::internalOf(api.api);
  // The limit is 260 characters with the terminator: 259 + 1 fits, while 260 + 1 does not and
  // gives an empty text, not a shortened one.
  for (const std::size_t length : {std::size_t(1), std::size_t(259), std::size_t(260), std::size_t(400)}) {
    const std::string address(length, 'a');
    const QELapi::TextRef addressRef(address.c_str());
    const QELapi::TextRef empty("");
    EXPECT_EQ(si->setConnectionSettings(QELcls::kModeNetwork, &empty, &addressRef, 80), 1);
    // Larger than the longest address and filled with z, so a write past the limit lands inside
    // the buffer and can be seen.
    std::vector<char> out(500, 'z');
    uint32_t mode = 0;
    uint16_t port = 0;
    si->getConnectionSettings(&mode, nullptr, out.data(), &port);
    EXPECT_EQ(mode, QELcls::kModeNetwork);
    EXPECT_EQ(port, 80);
    EXPECT_EQ(std::string(out.data()), length <= 259 ? address : "") << length;
    // Looks at the character after the terminator: index 260 for length 259, and index 1 for a
    // text that was too long, where only the terminator at index 0 may be written.
    EXPECT_EQ(out[length <= 259 ? length + 1 : 1], 'z') << "nothing written past the text";
  }
}

TEST_F(LibraryClient, ConnectOnDemandConnectsOnceAndTheClientForwardersReachTheClient) {
  ApiObject api;
  QELapiEx::Api* ex = apitest::internalOf(api.api);
  EXPECT_FALSE(api->connectOnDemand()) << "not asked";
  // Asks for the connection. The request is used up by the first connectOnDemand, so the second
  // one returns false although the object is connected.
  api->control(4);
  EXPECT_TRUE(api->connectOnDemand());
  EXPECT_TRUE(api->connected());
  EXPECT_FALSE(api->connectOnDemand());
  EXPECT_EQ(ex->clientRequestA(5), 0);
  EXPECT_EQ(ex->clientRequestC(nullptr, nullptr, 5), -1);
  EXPECT_EQ(ex->enableClient(0), 1);
  EXPECT_EQ(ex->enableClient(1), 0);
  EXPECT_EQ(ex->reconnect(), 0);
}

}  // namespace
