// Threads that open one unchanged content file share its kept root and read
// through their copies while another thread clears the caches.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "api/QELapiInternal.h"
#include "base/SharedCache.h"
#include "tests/api/ApiTestSupport.h"

namespace {

using QELbase::Owned;

class ContentRootCacheConcurrency : public apitest::ContentFolderTest {};

TEST_F(ContentRootCacheConcurrency, CopiesOfOneKeptRootReadOnSeveralThreads) {
  apitest::ApiObject api;
  const auto file = content / "lamp.qel";
  apitest::writeContent(file, 11, {{"contentName", "Lamp"}, {"author", "Someone"}});
  qeltest::dateBack(file);
  const std::string text = file.string();
  const QELapi::TextRef path(text.c_str());
  std::atomic<int> failures{0};
  std::atomic<bool> done{false};
  auto read = [&] {
    for (int i = 0; i < 30; ++i) {
      const Owned<QELapi::ParamList> root(api->readContentFile(&path));
      const Owned<QELapi::Param> name(root ? root->getParam("/metadata/contentName") : nullptr);
      const Owned<QELapi::Param> author(root ? root->getParam("/metadata/author") : nullptr);
      if (!name || !author || qeltest::text(*static_cast<TLabel*>(name.get())) != "Lamp") ++failures;
    }
  };
  std::thread clearing([&] {
    while (!done.load()) {
      QELbase::SharedCache::clear();
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(read);
  for (std::thread& thread : threads) thread.join();
  done = true;
  clearing.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
