// Threads that open one unchanged content file, current or old, share its
// kept root and read through their copies while another thread clears the
// caches.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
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
  const auto current = content / "lamp.qel", old = content / "walker.qel";
  apitest::writeContent(current, 11, {{"contentName", "Lamp"}, {"author", "Someone"}});
  std::filesystem::copy_file(qeltest::fixture("old/v4.qel"), old);
  const struct {
    std::filesystem::path file;
    const char* path;
    const char* expected;
  } cases[] = {
      {current, "/metadata/contentName", "Lamp"},
      {old, "/metadata/description", "Walks <GAIT,1.5 slowly"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    apitest::ApiObject api;
    // Done before the first open, as the readers must all find the file unchanged.
    qeltest::dateBack(c.file);
    const std::string text = c.file.string();
    const QELapi::TextRef path(text.c_str());
    // The threads only count their failures, and the test checks the sum once they have ended.
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    auto read = [&] {
      for (int i = 0; i < 30; ++i) {
        // Each pass opens the file again and drops its root at the end of the pass, so four
        // threads make 120 opens per file. The two values are declared after the root and so are
        // released before it.
        const Owned<QELapi::ParamList> root(api->readContentFile(&path));
        const Owned<QELapi::Param> name(root ? root->getParam(c.path) : nullptr);
        const Owned<QELapi::Param> author(root ? root->getParam("/metadata/author") : nullptr);
        // The null checks come first because the cast and the text read need a value. The author
        // only has to be there.
        if (!name || !author || qeltest::text(*static_cast<TLabel*>(name.get())) != c.expected) ++failures;
      }
    };
    // Clears without pause, so a kept root can leave the cache while a reader still uses its copy.
    std::thread clearing([&] {
      while (!done.load()) {
        QELbase::SharedCache::clear();
        std::this_thread::yield();
      }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(read);
    for (std::thread& thread : threads) thread.join();
    // Set after the readers have ended, so that clearing goes on through all their reads. The
    // clearing thread loops until it sees this, so joining it earlier would hang.
    done = true;
    clearing.join();
    EXPECT_EQ(failures.load(), 0);
  }
}

}  // namespace
