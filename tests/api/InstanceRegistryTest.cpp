/*
 * Follows instances from setting their content to being destroyed, together with the registry of
 * the API object that made them. An instance whose content is not found joins a waiting set, and a
 * reload takes it out once the file is known. Between an opening and a closing control call the
 * registry also gathers the names of tracked instances, and the outermost close reports them to
 * the host. The last test covers BMP encoding on its own.
 */
#include "api/InstanceRegistry.h"

#include <gtest/gtest.h>

#include "api/QELapiInternal.h"
#include "content/Instance.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/content/ContentModelTestSupport.h"

namespace {

using apitest::ApiObject;
using apitest::HostClient;
using apitest::writeContent;

constexpr const char* kLamp = "0x4C414D5000000000000000000000000001";
constexpr const char* kChair = "0x4348414952000000000000000000000001";

QELbase::IdString idOf(const char* text) {
  QELbase::IdString id;
  id.parse(text);
  return id;
}

// The caller owns the result and ends it with destroy(kDestroyFree).
Instance* newInstance(ApiObject& api) { return static_cast<Instance*>(api->newInterface(13)); }

using NamedClient = qeltest::HostClientInstance;

class Instances : public apitest::ContentFolderTest {};

TEST_F(Instances, ANewInstanceFindsItsContentThroughTheTable) {
  ApiObject api;
  writeContent(content / "lamp.qel", 11, {{"contentName", "Lamp"}}, kLamp);
  Instance* instance = newInstance(api);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->getAPI(), api.api);
  const QELbase::IdString lamp = idOf(kLamp);
  EXPECT_TRUE(instance->setContent(&lamp));
  EXPECT_NE(qeltest::text(*instance->getContentPath()).find("lamp.qel"), std::string::npos);
  QELbase::Owned<QELapi::TString> name(instance->getContentName());
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(qeltest::text(*name), "Lamp");
  // The content was found at once, so the instance did not join the waiting set.
  EXPECT_FALSE(api->isInstanceRegistered(instance));
  instance->destroy(QELapi::kDestroyFree);
}

TEST_F(Instances, AFileOutsideTheScannedFoldersIsIdentifiedByTheContentClient) {
  ApiObject api;
  // Beside the content folder, not in it, so the identifier has to come from the file itself.
  const auto outside = dir / "desk.qel";
  writeContent(outside, 11, {{"contentName", "Desk"}}, kChair);
  Instance* instance = newInstance(api);
  const std::string path = outside.string();
  const QELapi::TextRef ref(path.c_str());
  EXPECT_TRUE(instance->setContentFile(&ref));
  EXPECT_EQ(instance->getID()->compare(idOf(kChair)), 0);
  QELbase::Owned<QELapi::TString> name(instance->getContentName());
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(qeltest::text(*name), "Desk");
  const QELapi::TextRef missing("no-such-file.qel");
  EXPECT_FALSE(instance->setContentFile(&missing));
  instance->destroy(QELapi::kDestroyFree);
}

TEST_F(Instances, WaitingInstancesAreReloadedOnceTheirFileIsKnown) {
  ApiObject api;
  Instance* instance = newInstance(api);
  NamedClient client("Chair 1");
  instance->setClientInstance(&client);
  const QELbase::IdString chair = idOf(kChair);
  // False means not found yet, but the identifier is kept: the later reload needs no second
  // setContent.
  EXPECT_FALSE(instance->setContent(&chair));
  EXPECT_TRUE(api->isInstanceRegistered(instance));
  api->reloadInstances();
  EXPECT_TRUE(api->isInstanceRegistered(instance)) << "still not located";
  writeContent(content / "chair.qel", 11, {{"contentName", "Chair"}}, kChair);
  // A started content client scans the folders again, as a connection does.
  QELbase::Owned<QELapi::BaseObject> made(api->getClientRoot()->createObject(QELcls::kContentClientCode));
  ASSERT_NE(made, nullptr);
  static_cast<QELcls::ContentClient*>(made.get())->start();
  api->reloadInstances();
  EXPECT_FALSE(api->isInstanceRegistered(instance));
  EXPECT_EQ(client.allChanges, 1) << "the client hears that the instance left the set";
  EXPECT_NE(instance->rootComponent(), nullptr);
  instance->destroy(QELapi::kDestroyFree);
}

TEST_F(Instances, ADestroyedWaitingInstanceLeavesTheSet) {
  ApiObject api;
  Instance* instance = newInstance(api);
  const QELbase::IdString chair = idOf(kChair);
  instance->setContent(&chair);
  // A failed setContent alone puts the instance in the set, even without a client instance.
  EXPECT_EQ(api->instanceRegistry().waitingCount(), 1);
  instance->destroy(QELapi::kDestroyFree);
  EXPECT_EQ(api->instanceRegistry().waitingCount(), 0);
}

TEST_F(Instances, AnInstanceOutlivingItsApiObjectActsUnbound) {
  Instance* instance = nullptr;
  {
    // The block destroys the API object while the instance, still in its waiting set, lives on.
    ApiObject api;
    instance = newInstance(api);
    const QELbase::IdString chair = idOf(kChair);
    instance->setContent(&chair);
  }
  EXPECT_EQ(instance->getAPI(), nullptr);
  const QELbase::IdString lamp = idOf(kLamp);
  // Without an API object the call must fail rather than reach for the one that is gone.
  EXPECT_FALSE(instance->setContent(&lamp));
  instance->destroy(QELapi::kDestroyFree);
}

TEST_F(Instances, StoredInstancesReadFromAListBelongToTheSharedObject) {
  ApiObject api;
  QELbase::Owned<QELapi::Param> made(api->newParam(79));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->typeCode(), 79u);
  // The instance belongs to the shared object although it was asked for through this test's own
  // one.
  EXPECT_EQ(static_cast<Instance*>(made.get())->getAPI(), QELapiInternal::sharedObject());
  QELbase::Owned<QELapi::Param> component(api->newParam(29));
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->typeCode(), 29u);
}

// Connects a recording host for the length of a test. The host member is destroyed before the API
// object, so the destructor takes the callback away while both still exist.
class Tracking : public ::testing::Test {
 protected:
  ApiObject api;
  HostClient host{0};
  Tracking() { api->setHostCallback(&host); }
  ~Tracking() override { api->setHostCallback(nullptr); }
};

TEST_F(Tracking, OneLinePerMissingContentWhenTheOutermostBracketCloses) {
  Instance* a = newInstance(api);
  Instance* b = newInstance(api);
  Instance* c = newInstance(api);
  Instance* d = newInstance(api);
  NamedClient clientA("Lamp 1"), clientC("Chair 1");
  a->setClientInstance(&clientA);
  c->setClientInstance(&clientC);
  const QELbase::IdString lamp = idOf(kLamp), chair = idOf(kChair);
  // None of these contents has a file, so a and b miss one content, c and d another.
  a->setContent(&lamp);
  b->setContent(&lamp);
  c->setContent(&chair);
  d->setContent(&chair);
  api->control(1);
  // A second, nested bracket: the depth goes 1, 2, then back to 1 and 0 with the two closes.
  api->control(1);
  // The percent sign must reach the message unchanged, which fails if the name is used as a format
  // string.
  api->trackInstanceName(a, "lamp 100%d.qel");
  api->trackInstanceName(b, "lamp.qel");
  // With an empty file name the line is the client's name alone, without the dash.
  api->trackInstanceName(c, "");
  api->trackInstanceName(d, "chair.qel");
  // Untracking d leaves c as the only entry for the chair.
  api->untrackInstanceName(d);
  api->control(2);
  EXPECT_TRUE(host.shown.empty()) << "only the outermost bracket reports";
  api->control(2);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].kind, 2u);
  EXPECT_EQ(host.shown[0].title, "QELapi");
  const std::string& text = host.shown[0].text;
  // Two lines for two contents: a speaks for the lamp and c for the chair.
  EXPECT_NE(text.find(":\n\tLamp 1 - lamp 100%d.qel\n\tChair 1\n"), std::string::npos) << text;
  // The name given for a does not contain this text, so finding it would mean that b got a line
  // too.
  EXPECT_EQ(text.find("lamp.qel"), std::string::npos) << "one line per content";
  for (Instance* i : {a, b, c, d}) i->destroy(QELapi::kDestroyFree);
}

TEST_F(Tracking, EmptyBracketsShowNothingAndUnbalancedClosesStartAgain) {
  api->control(1);
  api->control(2);
  EXPECT_TRUE(host.shown.empty());
  // A close with no bracket open takes the depth from 0 to -1. The next open must then give 1, not
  // 0, or its own close would not count as the outermost.
  api->control(2);
  EXPECT_EQ(api->instanceRegistry().trackingDepth(), -1);
  api->control(1);
  EXPECT_EQ(api->instanceRegistry().trackingDepth(), 1);
  Instance* instance = newInstance(api);
  api->trackInstanceName(instance, "gone.qel");
  // Destroyed inside the bracket, so the close must not touch the freed instance.
  instance->destroy(QELapi::kDestroyFree);
  api->control(2);
  EXPECT_TRUE(host.shown.empty()) << "a destroyed instance is no longer tracked";
}

TEST(ApiEncodeBmp, EncodesThroughTheHooksAndRefusesBadSizes) {
  ApiObject api;
  const uint8_t pixel[3] = {1, 2, 3};
  uint8_t* out = nullptr;
  // 54 header bytes and one row of 3 bytes padded to 4 make 58.
  ASSERT_EQ(api.api->encodeBmp(pixel, 1, 1, &out), 58);
  ASSERT_NE(out, nullptr);
  // The first pixel byte is blue, the last of the R G B input.
  EXPECT_EQ(out[54], 3);
  QELbase::release(out);
  // A zero width, a negative width, and a size whose 4,900,000,000 pixels do not fit in 32 bits.
  for (const auto& [w, h] : {std::pair{0, 1}, std::pair{-3, 1}, std::pair{70000, 70000}}) {
    // Not null beforehand, so the check below shows that a refusal clears it.
    out = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(api.api->encodeBmp(pixel, w, h, &out), 0) << w << " x " << h;
    EXPECT_EQ(out, nullptr);
  }
}

}  // namespace
