#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "api/QELapiInternal.h"
#include "qel/Api.h"

namespace {

// Two plugins of one host make and destroy API objects on their own
// threads: the shared object, the count and the start-up stay consistent.
TEST(ApiObjectConcurrency, ObjectsComeAndGoOnSeveralThreads) {
  std::atomic<int> failures{0};
  auto plugin = [&] {
    for (int i = 0; i < 40; ++i) {
      QELapi::Api* api = QELapiInternal::getAPI(0);
      if (!api) {
        ++failures;
        continue;
      }
      TLabel version;
      api->getInfo(nullptr, &version, nullptr, nullptr);
      if (!(version == TLabelArg("3.17.1.0"))) ++failures;
      if (!QELapiInternal::getAPI(1)) ++failures;
      api->destroy(QELapi::kDestroyFree);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) threads.emplace_back(plugin);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(QELapiInternal::objectCount(), 0);
  EXPECT_EQ(QELapiInternal::sharedObject(), nullptr);
}

}  // namespace
