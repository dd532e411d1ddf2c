/*
 * Runs two kinds of work at once against one API object: three threads each make, read and destroy
 * their own instances, and two threads open and close the content list of a shared one. Afterwards
 * no step may have failed, the shared open count must be back at zero and no instance may be left
 * waiting for its content.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "api/QELapiInternal.h"
#include "content/Instance.h"
#include "tests/api/ApiTestSupport.h"

namespace {

constexpr const char* kLamp = "0x4C414D5000000000000000000000000001";

class InstanceConcurrency : public apitest::ContentFolderTest {};

// Instances of one content are made, switched, read and destroyed on several
// threads, while other threads share one instance's counted content list.
TEST_F(InstanceConcurrency, InstancesOfOneContentOpenAndCloseOnSeveralThreads) {
  apitest::ApiObject api;
  apitest::writeContent(content / "lamp.qel", 11, {{"contentName", "Lamp"}}, kLamp);
  QELbase::IdString lamp;
  lamp.parse(kLamp);
  Instance* shared = static_cast<Instance*>(api->newInterface(13));
  ASSERT_TRUE(shared->setContent(&lamp));
  std::atomic<int> failures{0};
  auto own = [&] {
    for (int i = 0; i < 15; ++i) {
      auto* instance = static_cast<Instance*>(api->newInterface(13));
      // One bad pass can count twice, here and at the name below, so only a sum of zero has a
      // meaning.
      if (!instance || !instance->setContent(&lamp)) ++failures;
      QELbase::Owned<QELapi::TString> name(instance ? instance->getContentName() : nullptr);
      if (!name || qeltest::text(*name) != "Lamp") ++failures;
      if (instance) instance->destroy(QELapi::kDestroyFree);
    }
  };
  auto share = [&] {
    for (int i = 0; i < 30; ++i) {
      // Each open is paired with a close, so the count returns to zero after 60 pairs however the
      // two threads interleave.
      if (!shared->openContentList()) ++failures;
      shared->closeContentList(false);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) threads.emplace_back(own);
  for (int t = 0; t < 2; ++t) threads.emplace_back(share);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(shared->openCount(), 0);
  EXPECT_EQ(api->instanceRegistry().waitingCount(), 0);
  // Destroyed only after the joins, since the sharing threads use it until they end.
  shared->destroy(QELapi::kDestroyFree);
}

}  // namespace
