/*
 * Tests the library's main object from start-up to shutdown: object lifetime, the layout of its
 * faces, messages, opening content files, upgrade warnings and memory hooks. Most tests hold an
 * object through ApiObject; those about lifetime call getAPI directly, whose argument asks for a
 * new object, the shared one or one built on a host's root. The shared object, message callback,
 * error log and allocation hooks are process-wide. Each test therefore has to destroy its objects
 * and put the default hooks back before it ends, or later tests start from the wrong state.
 */
#include "api/QELapiInternal.h"
#include "content/InstanceInterface.h"
#include "render/JPegDecoder.h"
#include "render/Texture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "api/APIMessages.h"
#include "api/TranslatorTable.h"
#include "base/Allocation.h"
#include "base/ErrorLog.h"
#include "base/Synch.h"
#include "base/UserMessage.h"
#include "qel/PrimP.h"
#include "tests/TestSupport.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/cls/ClsTestSupport.h"

namespace {

using apitest::ApiObject;
using apitest::HostClient;
using apitest::internalOf;
using apitest::testFace;
using apitest::writeContent;

// Takes ownership: the text is copied and then destroyed, so the caller must not use it again.
// Null becomes a marker that differs from an empty text.
std::string textOf(QELapi::TString* text) {
  if (!text) return "<null>";
  TLabel copy(*text);
  text->destroy(QELapi::kDestroyFree);
  copy.convertTo(QELapi::kNarrow);
  return qeltest::narrowOf(copy);
}

// Argument 0 makes a new object on each call, while 1 returns the shared one. The oldest object
// has the shared role, and the process-wide message callback follows it from first to second and
// then to null.
TEST(ApiObjectLife, SharedObjectIsTheFirstAndPassesOnWhenItGoes) {
  auto* first = QELapiInternal::getAPI(0);
  auto* second = QELapiInternal::getAPI(0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(QELapiInternal::getAPI(1), first);
  EXPECT_EQ(QELapiInternal::getAPI(1), first);
  // Upper bits do not count.
  EXPECT_EQ(QELapiInternal::getAPI(0x100000001ull), first);
  // Still two, because asking for the shared object creates nothing.
  EXPECT_EQ(QELapiInternal::objectCount(), 2);
  EXPECT_EQ(QELbase::userMessageCallback.load(), static_cast<QELbase::UserMessageCallback*>(internalOf(first)));

  first->destroy(QELapi::kDestroyFree);
  EXPECT_EQ(QELapiInternal::getAPI(1), second);
  EXPECT_EQ(QELbase::userMessageCallback.load(), static_cast<QELbase::UserMessageCallback*>(internalOf(second)));
  second->destroy(QELapi::kDestroyFree);
  EXPECT_EQ(QELapiInternal::sharedObject(), nullptr);
  EXPECT_EQ(QELbase::userMessageCallback.load(), nullptr);
  EXPECT_EQ(QELbase::errorLog, nullptr);
}

// The second round shows that shutdown leaves nothing behind that would stop a new start-up.
TEST(ApiObjectLife, LibraryStartsAgainAfterTheLastObject) {
  for (int round = 0; round < 2; ++round) {
    ApiObject api;
    ASSERT_NE(api.api, nullptr);
    EXPECT_NE(QELbase::errorLog, nullptr);
    // The companion client library loads from this program's folder each time.
    EXPECT_NE(api->getClientRoot(), nullptr) << round;
  }
  EXPECT_EQ(QELapiInternal::objectCount(), 0);
}

// The log line appears only when loading fails, so the test is skipped on machines that have the
// library.
TEST(ApiObjectLife, MissingJpegLibraryIsLoggedNotFatal) {
  ApiObject api;
  if (QELapiInternal::jpegDecodeEntry()) GTEST_SKIP() << "the JPEG library is present";
  TLabel log(*api->getErrorLogText());
  log.convertTo(QELapi::kNarrow);
  EXPECT_NE(qeltest::narrowOf(log).find("QELapiInternal::QELapiInternal:  unable to load "), std::string::npos);
}

TEST(ApiObjectLife, TheJpegDecoderServesImagesWhileTheLibraryRuns) {
  {
    ApiObject api;
    // Holds with and without the JPEG library, since both sides are null when it did not load.
    EXPECT_EQ(reinterpret_cast<void*>(QELrender::jpegDecoder()), QELapiInternal::jpegDecodeEntry());
  }
  EXPECT_EQ(QELrender::jpegDecoder(), nullptr);
}

void* countingAllocate(uint64_t size, const char*, int32_t);
void countingFree(void* block, const char*, int32_t);
int gAllocations = 0;
// Counts and then forwards to the default, so the library behaves as usual while the counter shows
// that the hook is in use.
void* countingAllocate(uint64_t size, const char* file, int32_t line) {
  ++gAllocations;
  return QELbase::defaultAllocate(size, file, line);
}
void countingFree(void* block, const char* file, int32_t line) { QELbase::defaultFree(block, file, line); }

// A change made while an object lives is ignored. Otherwise a block taken from one allocator could
// be given to the free function of another.
TEST(ApiObjectLife, HooksChangeOnlyWhileNoObjectExists) {
  {
    ApiObject api;
    QELapiInternal::setMemoryAllocation(&countingAllocate, &countingFree);
    EXPECT_EQ(QELbase::allocationHook(), &QELbase::defaultAllocate);
  }
  QELapiInternal::setMemoryAllocation(&countingAllocate, &countingFree);
  gAllocations = 0;
  {
    ApiObject api;
    EXPECT_GT(gAllocations, 0);
  }
  // Null for both hooks restores the defaults.
  QELapiInternal::setMemoryAllocation(nullptr, nullptr);
  EXPECT_EQ(QELbase::allocationHook(), &QELbase::defaultAllocate);
  EXPECT_EQ(QELbase::freeHook(), &QELbase::defaultFree);
}

// A host's own root: used for its lock table, factories, table and record,
// never deleted.
class HostRoot final : public clstest::RootBase {
 public:
  // Only counts, because the root belongs to the test and lives on its stack; the count must stay
  // 0.
  void destroy(uint32_t) override { ++destroyed; }
  // The sum of the first and last arguments lets the caller see them arrive: a request of 5 with
  // zeros returns 5.
  int32_t request(int64_t a, int64_t, int64_t, int64_t, int64_t e) override { return int32_t(a + e); }
  ContentTable* contentTable() override { return nullptr; }
  ContentRecord* contentRecord() override {
    ++recordAsked;
    return nullptr;
  }
  // Reports no table, with the pointer set to null and a result of 0, so the object has to run
  // without one from the host.
  int32_t monitorTable(Monitor** table) override {
    ++tableAsked;
    *table = nullptr;
    return 0;
  }
  QELapi::BaseObject* createObject(int32_t) override { return nullptr; }
  QELapi::TypeFactory typeFactory() override {
    ++factoryAsked;
    return nullptr;
  }
  QELapi::CompareFunction compareFunction() override { return nullptr; }

  int destroyed = 0;
  int recordAsked = 0;
  int tableAsked = 0;
  int factoryAsked = 0;
};

// The root's address is passed as the argument of getAPI. The object made later has a root of its
// own, neither null nor this one, so a host's root is not taken over by other objects.
TEST(ApiObjectLife, HostRootIsUsedNeverDeletedAndALaterObjectStillLoadsItsOwn) {
  HostRoot root;
  auto* hosted = QELapiInternal::getAPI(reinterpret_cast<uintptr_t>(&root));
  ASSERT_NE(hosted, nullptr);
  EXPECT_EQ(internalOf(hosted)->getClientRoot(), &root);
  EXPECT_EQ(root.tableAsked, 1);
  EXPECT_GE(root.factoryAsked, 1);
  EXPECT_EQ(static_cast<QELapiEx::Api*>(internalOf(hosted))->rootRequest(5, 0, 0, 0), 5);
  // The host's record is null, yet the version text is still found; the next check shows that the
  // host was asked for it.
  EXPECT_EQ(TLabel(getAPIMessage(apiMessages::kVersion)), TLabelArg("3.17.1.0"));
  EXPECT_GE(root.recordAsked, 1);
  {
    ApiObject later;
    EXPECT_NE(later->getClientRoot(), nullptr);
    EXPECT_NE(later->getClientRoot(), &root);
  }
  hosted->destroy(QELapi::kDestroyFree);
  EXPECT_EQ(root.destroyed, 0);
}

// Pins the binary layout that hosts are built against. Moving a face, or adding a virtual method
// ahead of one checked here, changes an offset or a slot and would make a compiled host call the
// wrong function.
TEST(ApiObjectFaces, FacesLieAtTheirPublishedOffsets) {
  ApiObject api;
  auto* faces = static_cast<QELapi::ApiFaces*>(api.api);
  // Casting to a base class moves the pointer to that base's part of the object, so the distance
  // in bytes from the first face is the offset.
  auto at = [&](const void* face) { return size_t(static_cast<const char*>(face) - reinterpret_cast<char*>(api.api)); };
  EXPECT_EQ(at(static_cast<QELapiTest::Api*>(faces)), QELapi::kTestFaceOffset);
  EXPECT_EQ(at(static_cast<QELapiML::Api*>(faces)), QELapi::kMLFaceOffset);
  EXPECT_EQ(at(static_cast<QELapiEx::Api*>(faces)), QELapi::kExFaceOffset);
  EXPECT_EQ(at(static_cast<QELapiSI::Api*>(faces)), QELapi::kSIFaceOffset);
  EXPECT_EQ(qeltest::slotOf(&QELapi::Api::userMessageV), 20);
  EXPECT_EQ(qeltest::slotOf(&QELapiTest::Api::runTestTool), 3);
  EXPECT_EQ(qeltest::slotOf(&QELapiML::Api::getTranslatorTable), 2);
  EXPECT_EQ(qeltest::slotOf(&QELapiEx::Api::getModuleHandle), 12);
  EXPECT_EQ(qeltest::slotOf(&QELapiSI::Api::getContentPreview), 9);
  EXPECT_EQ(qeltest::slotOf(&QELapiML::TranslatorTable::releaseTranslator), 7);
  EXPECT_EQ(qeltest::slotOf(&ClientRoot::compareFunction), 7);
}

// Each output of getInfo may be null, even all four at once. An unknown interface code gives null
// and a line in the error log that names the code.
TEST(ApiObjectFaces, InfoTextsAndUnknownInterfaceCodes) {
  ApiObject api;
  TLabel product, version, notice, about;
  api->getInfo(&product, &version, nullptr, &about);
  EXPECT_EQ(version, TLabelArg("3.17.1.0"));
  EXPECT_GT(product.length(), 0);
  EXPECT_GT(about.length(), 0);
  api->getInfo(nullptr, nullptr, nullptr, nullptr);
  // 16, 21 and 80 name objects of layers that are not built yet.
  for (int32_t code : {0, 22, 79, 81, 16, 21, 80}) {
    // Clears the log first, so the text found below can only come from this code.
    api->clearErrorLog();
    EXPECT_EQ(api->newInterface(code), nullptr) << code;
    TLabel log(*api->getErrorLogText());
    log.convertTo(QELapi::kNarrow);
    EXPECT_NE(qeltest::narrowOf(log).find("unrecognized Parameter Code " + std::to_string(code)), std::string::npos);
  }
  QELbase::Owned<QELapi::BaseObject> id(api->newInterface(12));
  EXPECT_NE(id, nullptr);
  QELbase::Owned<QELapi::BaseObject> options(api->newInterface(18));
  EXPECT_NE(options, nullptr);
  // The instance dialogs interface, bound to this object for its windows.
  QELbase::Owned<QELapi::BaseObject> windows(api->newInterface(InstanceInterface::kInterfaceCode));
  ASSERT_NE(windows, nullptr);
  // Compares with the object behind the handle, as the windows interface must point to the object
  // that made it.
  EXPECT_EQ(static_cast<InstanceInterface*>(windows.get())->api(), api.operator->());
  EXPECT_EQ(api->control(0), 0);
  EXPECT_EQ(api->control(8), 0);
}

TEST(ApiObjectFaces, TexturesLocateTheirContentThroughTheLibrary) {
  ApiObject api;
  QELbase::Owned<QELapi::Param> made(api->newParam(int32_t(Texture::kTypeCode)));
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->typeCode(), Texture::kTypeCode);
  EXPECT_NE(static_cast<Texture*>(made.get())->locator(), nullptr);
}

// Message texts are data, not format strings: "100% %s" has to reach the host with its percent
// signs intact. Both calls take their title from the same message number, so the two titles must
// match.
TEST(ApiObjectFaces, MessagesByNumberShowTheirTextsUnchanged) {
  ApiObject api;
  HostClient host(1);
  api->setHostCallback(&host);
  EXPECT_EQ(api->userMessageIds(2, 1, apiMessages::kProduct, apiMessages::kVersion), 1);
  EXPECT_EQ(api->userMessageTitleId(2, 0, apiMessages::kProduct, "100% %s"), 1);
  // Takes the host out while it still exists; it is declared after the object and so is destroyed
  // first.
  api->setHostCallback(nullptr);
  ASSERT_EQ(host.shown.size(), 2u);
  EXPECT_EQ(host.shown[0].text, "3.17.1.0");
  EXPECT_EQ(host.shown[0].title, host.shown[1].title);
  EXPECT_EQ(host.shown[1].text, "100% %s");
}

// Gives each test a running library and a temporary folder of its own.
class Opener : public ::testing::Test {
 protected:
  // Writes a well-formed content file, whereas raw below writes exact bytes for files that are
  // short or have a bad version.
  std::string file(const std::string& name, uint32_t version, const apitest::Strings& metadata = {}) {
    const auto path = dir / name;
    writeContent(path, version, metadata);
    return path.string();
  }
  std::string raw(const std::string& name, const std::vector<uint8_t>& bytes) {
    qeltest::writeFileBytes(dir / name, bytes);
    return (dir / name).string();
  }
  // The error text of a refused file, or "<opened>".
  std::string openError(const std::string& path, uint32_t flags = QELapiTest::kCheckApiVersion) {
    const QELapi::TextRef ref(path.c_str());
    // The error text is made only on request; without this flag a refusal would look the same as a
    // missing file.
    const uint8_t request = QELapiTest::kWantErrorText;
    QELapi::TString* error = nullptr;
    QELbase::Owned<QELapi::ParamList> root(testFace(api.api)->openContentFile(&ref, flags, &request, &error));
    if (root) return "<opened>";
    return textOf(error);
  }

  ApiObject api;
  qeltest::TempDir dir;
};

// The version is the first four bytes, lowest byte first: 5 is stored as 5, 0, 0, 0 and 13 as 13,
// 0, 0, 0. Negative values are read as signed, so -7 appears as (-7) in the message.
TEST_F(Opener, UnsupportedVersionsGiveTheirNumberAndMessage12) {
  const std::string message = "The file has a version that is not supported by this QEL API";
  for (int32_t version : {5, 2, 13, 0, -7}) {
    const auto bytes = std::vector<uint8_t>{uint8_t(version), uint8_t(version >> 8), uint8_t(version >> 16),
                                            uint8_t(version >> 24), 17, 0, 0, 0};
    const std::string path = raw("v.qel", bytes);
    EXPECT_EQ(openError(path), path + "(" + std::to_string(version) + "):\n" + message) << version;
  }
  // Two bytes are too few for a version, which is then reported as -1.
  const std::string shortFile = raw("short.qel", {7, 0});
  EXPECT_EQ(openError(shortFile), shortFile + "(-1):\n" + message);
}

// Versions 3, 4 and 6 open as the old-file tree and convert into current
// files that reopen with the same values.
TEST_F(Opener, OldVersionsOpenAndConvertIntoCurrentFiles) {
  for (const char* name : {"v3.qel", "v4.qel", "v6.qel", "v6-dds.qel"}) {
    SCOPED_TRACE(name);
    const std::string path = qeltest::fixture(std::string("old/") + name).string();
    const QELapi::TextRef ref(path.c_str());
    QELbase::Owned<QELapi::ParamList> old(api->readContentFile(&ref));
    ASSERT_NE(old, nullptr);
    ParamListCache current;
    // Converts the old tree to version 7, the same number that is passed to the writer and
    // expected in the metadata below.
    current.convert(*old, 7);
    const auto converted = dir / "converted.qel";
    {
      // The trunc flag is needed because a stream opened for both reading and writing does not
      // create a missing file without it. The inner scope closes the stream, so all bytes are on
      // disk before the file is read back.
      std::fstream out(converted, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
      ASSERT_GT(current.writeContentFile(out, 7), 0);
    }
    const std::string convertedPath = converted.string();
    const QELapi::TextRef convertedRef(convertedPath.c_str());
    QELbase::Owned<QELapi::ParamList> reopened(api->readContentFile(&convertedRef));
    ASSERT_NE(reopened, nullptr);
    for (const char* value : {"/metadata/contentName", "/metadata/description", "/metadata/author"}) {
      QELbase::Owned<QELapi::Param> before(old->getParam(value)), after(reopened->getParam(value));
      ASSERT_NE(before, nullptr);
      ASSERT_NE(after, nullptr);
      // The casts rely on these three values being labels in both trees.
      EXPECT_EQ(static_cast<TLabel&>(*after), static_cast<TLabel&>(*before)) << value;
    }
    QELbase::Owned<QELapi::Param> version(reopened->getParam("/metadata/version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(static_cast<QELapi::PrimP<int>&>(*version).get(), 7);
    QELbase::Owned<QELapi::Param> preview(reopened->getParam("/metadata/preview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->size(), 36456);
  }
}

// A file that cannot be read has no version to report, so the error stays null even though a text
// was asked for. An empty path and a folder count as such files.
TEST_F(Opener, MissingFilesAndEmptyPathsGiveNoText) {
  EXPECT_EQ(openError((dir / "absent.qel").string()), "<null>");
  EXPECT_EQ(openError(""), "<null>");
  EXPECT_EQ(openError(dir.path().string()), "<null>");
}

// A required version as written in the metadata, and whether this library accepts it.
struct VersionCase {
  const char* required;
  bool opens;
};

TEST_F(Opener, ContentNeedingALaterApiIsRefusedOnlyWhenChecked) {
  const VersionCase cases[] = {{"3.17.1.0", true}, {"3.17.2.0", false}, {"3.18", false}, {"4", false},
                               {"3.9.9.9", true},  {"", true},          {"2.99.99.99", true}, {" 3.17.1.1", false}};
  for (const VersionCase& c : cases) {
    const std::string path = file("api.qel", 11, {{"api version", c.required}});
    const std::string got = openError(path);
    if (c.opens) {
      EXPECT_EQ(got, "<opened>") << c.required;
    } else {
      EXPECT_EQ(got, path + "(" + c.required + "):\nThe file requires a later version of the QEL API") << c.required;
      // The same file opens with flags 0, so the refusal comes from the check alone and not from
      // the content.
      EXPECT_EQ(openError(path, 0), "<opened>") << "no check without the flag";
    }
  }
}

TEST_F(Opener, TextOnlyWhenAskedAndRootsNameTheirFile) {
  const std::string bad = raw("bad.qel", {5, 0, 0, 0});
  const QELapi::TextRef ref(bad.c_str());
  // Starts as a pointer that is not null, so the check below proves that the call itself cleared
  // it. It must never be followed.
  QELapi::TString* error = reinterpret_cast<QELapi::TString*>(1);
  EXPECT_EQ(testFace(api.api)->openContentFile(&ref, 4, nullptr, &error), nullptr);
  EXPECT_EQ(error, nullptr);

  const std::string good = file("good.qel", 7, {{"name", "Teapot"}});
  const QELapi::TextRef goodRef(good.c_str());
  QELbase::Owned<QELapi::ParamList> root(api->readContentFile(&goodRef));
  ASSERT_NE(root, nullptr);
  QELbase::Owned<QELapi::Param> name(root->getParam("/metadata/name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(static_cast<TLabel&>(*name), TLabelArg("Teapot"));
}

// Cuts the file at each length short of the whole. With 0 to 3 bytes the version cannot be read
// and becomes -1; from 4 bytes on the version 11 is complete and the file opens, however much of
// the rest is gone.
TEST_F(Opener, EveryTruncationOpensOrNamesItsVersion) {
  const std::string whole = file("whole.qel", 11, {{"api version", "3.17.1.0"}, {"name", "Lamp"}});
  const std::vector<uint8_t> bytes = qeltest::readFileBytes(whole);
  for (size_t n = 0; n < bytes.size(); ++n) {
    const std::string cut = raw("cut.qel", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)));
    const std::string got = openError(cut);
    if (n < 4) {
      // A search from the end that is limited to position 0 tests whether the text starts with the
      // prefix.
      EXPECT_EQ(got.rfind(cut + "(-1):\n", 0), 0u) << n;
    } else {
      EXPECT_EQ(got, "<opened>") << n;
    }
  }
}

// Blanks and signs before a number are accepted, and a value that is too large is held at
// INT32_MAX. In " -2.+5.x.9" the x is no number, so the third part is 0 and the 9 behind it is not
// read.
TEST(ParseVersion, ReadsFourNumbersTheWayStrtolDoes) {
  struct Case {
    const char* text;
    int32_t expected[4];
  };
  const Case cases[] = {{"3.17.1.0", {3, 17, 1, 0}}, {"3.18", {3, 18, 0, 0}}, {"", {0, 0, 0, 0}},
                        {"4", {4, 0, 0, 0}},         {" -2.+5.x.9", {-2, 5, 0, 0}}, {"99999999999.1", {INT32_MAX, 1, 0, 0}}};
  for (const Case& c : cases) {
    int32_t got[4];
    QELapiInternal::parseVersion(c.text, got);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], c.expected[i]) << c.text << " part " << i;
  }
}

// Each refused path is shown to the host once; reading first.qel again adds nothing. The number of
// warned paths is limited, and the next new path brings a last notice in place of its own warning.
TEST_F(Opener, ReadContentFileWarnsOncePerPathAndStopsAtTheLimit) {
  HostClient host(1);
  api->setHostCallback(&host);
  const std::string first = raw("first.qel", {13, 0, 0, 0});
  const QELapi::TextRef ref(first.c_str());
  EXPECT_EQ(api->readContentFile(&ref), nullptr);
  EXPECT_EQ(api->readContentFile(&ref), nullptr);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].kind, 2u);
  EXPECT_EQ(host.shown[0].question, 1);
  EXPECT_EQ(host.shown[0].title, "QEL Upgrade");
  EXPECT_EQ(host.shown[0].text.rfind(first + "(13):\n", 0), 0u);

  // A path with "%" is shown as it is.
  const std::string percent = raw("100%s%d.qel", {2, 0, 0, 0});
  const QELapi::TextRef percentRef(percent.c_str());
  EXPECT_EQ(api->readContentFile(&percentRef), nullptr);
  ASSERT_EQ(host.shown.size(), 2u);
  EXPECT_EQ(host.shown[1].text.rfind(percent + "(2):\n", 0), 0u);

  // Starts at 3 because two paths have been warned about already, so the loop ends exactly at the
  // limit with warnings still on.
  for (int i = 3; i <= QELapiInternal::kWarnedFilesLimit; ++i) {
    const std::string path = raw("bad" + std::to_string(i) + ".qel", {5, 0, 0, 0});
    const QELapi::TextRef r(path.c_str());
    EXPECT_EQ(api->readContentFile(&r), nullptr);
  }
  ASSERT_EQ(host.shown.size(), size_t(QELapiInternal::kWarnedFilesLimit));
  EXPECT_TRUE(api->versionWarnings());
  const std::string over = raw("over.qel", {5, 0, 0, 0});
  const QELapi::TextRef overRef(over.c_str());
  EXPECT_EQ(api->readContentFile(&overRef), nullptr);
  ASSERT_EQ(host.shown.size(), size_t(QELapiInternal::kWarnedFilesLimit) + 1);
  // The last notice asks no question, unlike the warnings before it, and warnings are off from
  // then on.
  EXPECT_EQ(host.shown.back().question, 0);
  EXPECT_NE(host.shown.back().text.find("upgrade warning limit"), std::string::npos);
  EXPECT_FALSE(api->versionWarnings());
  api->setHostCallback(nullptr);
}

// With no host to show the warning to, one refused file is enough to switch warnings off.
TEST_F(Opener, WithoutAHostTheFirstWarningTurnsWarningsOff) {
  const std::string bad = raw("bad.qel", {5, 0, 0, 0});
  const QELapi::TextRef ref(bad.c_str());
  EXPECT_EQ(api->readContentFile(&ref), nullptr);
  EXPECT_FALSE(api->versionWarnings());
}

// Fails the n-th allocation from now on (n from 1); the rest succeed.
int gFailAt = 0;
// Counts the allocations of the current round and is set back to 0 before each one.
int gCount = 0;
// The count rises before the comparison, so a gFailAt of 1 fails the very first allocation.
// Exactly one allocation fails in a round.
void* failingAllocate(uint64_t size, const char* file, int32_t line) {
  if (++gCount == gFailAt) return nullptr;
  return QELbase::defaultAllocate(size, file, line);
}

// Runs the same calls over and over, failing one allocation later each time, so that each point
// where memory can run out is reached once.
TEST(ApiAllocationFailure, EverySlotFailsCleanlyAtEveryAllocation) {
  qeltest::TempDir dir;
  std::string path;
  {
    // The file is written under the default allocator, and the object is gone before the hooks
    // change, since they are ignored while one exists.
    ApiObject writer;
    path = (dir / "sweep.qel").string();
    // Asks for a later version than the library has, so the checked open is refused and the
    // allocations for its error text are covered too.
    writeContent(dir / "sweep.qel", 11, {{"api version", "9"}});
  }
  QELapiInternal::setMemoryAllocation(&failingAllocate, &QELbase::defaultFree);
  bool finished = false;
  // The upper bound makes the test fail instead of running forever if the number of allocations
  // kept growing.
  for (gFailAt = 1; !finished && gFailAt < 5000; ++gFailAt) {
    gCount = 0;
    QELapi::Api* api = QELapiInternal::getAPI(0);
    // Null means that the failure hit start-up itself; there is nothing to destroy, and the next
    // round fails a later allocation.
    if (!api) continue;
    const QELapi::TextRef ref(path.c_str());
    const uint8_t request = 1;
    QELapi::TString* error = nullptr;
    // Refused, or opened when a failed read hid the metadata: never a crash or a leak.
    QELbase::destroy(testFace(api)->openContentFile(&ref, 4, &request, &error));
    if (error) error->destroy(QELapi::kDestroyFree);
    QELbase::destroy(api->readContentFile(&ref));
    QELbase::destroy(api->newEmptyString());
    TLabel version;
    api->getInfo(nullptr, &version, nullptr, nullptr);
    // Fewer allocations than gFailAt means that nothing failed in this round, so the sweep is
    // complete. If a round needs 40, it ends at gFailAt 41, where the count stops at 40.
    finished = gCount < gFailAt;
    api->destroy(QELapi::kDestroyFree);
  }
  QELapiInternal::setMemoryAllocation(nullptr, nullptr);
  EXPECT_TRUE(finished);
  // Start-ups that failed halfway must not leave an object counted.
  EXPECT_EQ(QELapiInternal::objectCount(), 0);
}

}  // namespace

namespace {

// Blocks still out, by the file and line that asked for them.
std::map<void*, std::string>* gOutstanding = nullptr;
// Records a block only while a map is set and the allocation succeeded. The file name may be null
// and is then noted as a question mark.
void* trackingAllocate(uint64_t size, const char* file, int32_t line) {
  void* block = QELbase::defaultAllocate(size, file, line);
  if (gOutstanding && block) (*gOutstanding)[block] = std::string(file ? file : "?") + ":" + std::to_string(line);
  return block;
}
// Forgets the block before freeing it, because its address may be handed out again afterwards.
// Erasing a block that was never recorded does nothing.
void trackingFree(void* block, const char* file, int32_t line) {
  if (gOutstanding) gOutstanding->erase(block);
  QELbase::defaultFree(block, file, line);
}

// Follows the blocks through two full library lives, one on a host's root and one with two objects
// that open a file. The hooks are set before the first object exists and taken out after the last
// has gone.
TEST(ApiAllocationHooks, EveryBlockTheLibraryTookGoesBackWhenTheLastObjectGoes) {
  std::map<void*, std::string> outstanding;
  QELapiInternal::setMemoryAllocation(&trackingAllocate, &trackingFree);
  gOutstanding = &outstanding;
  {
    HostRoot root;
    QELapi::Api* hosted = QELapiInternal::getAPI(reinterpret_cast<uintptr_t>(&root));
    TLabel version;
    internalOf(hosted)->getInfo(nullptr, &version, nullptr, nullptr);
    hosted->destroy(QELapi::kDestroyFree);
  }
  {
    ApiObject first;
    ApiObject second;
    // Declared after the objects, so its text is given back before they are destroyed and the
    // library shuts down.
    TLabel version;
    first->getInfo(nullptr, &version, nullptr, nullptr);
    QELbase::destroy(first->newEmptyString());
    const std::string file = qeltest::fixture("content/two_ints.qel").string();
    const QELapi::TextRef ref(file.c_str());
    QELbase::Owned<QELapi::ParamList> root(first->readContentFile(&ref));
    ASSERT_NE(root, nullptr);
    const TLabel** names = nullptr;
    EXPECT_EQ(root->getNames(&names), 2);
    // The array of names belongs to the caller, as does the value from getParam below; either
    // would be listed as a leak if kept.
    QELbase::release(names);
    QELbase::destroy(root->getParam("/b"));
  }
  gOutstanding = nullptr;
  QELapiInternal::setMemoryAllocation(nullptr, nullptr);
  std::string left;
  // Joins the places that asked for the remaining blocks, so a failure prints where each leak
  // began.
  for (const auto& [block, where] : outstanding) left += where + " ";
  EXPECT_EQ(left, "");
}

}  // namespace
