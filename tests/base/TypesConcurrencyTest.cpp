// Hosts and worker threads create and compare while the API object or a
// host registers and removes functions.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/TLabel.h"
#include "base/Types.h"

namespace {

using QELbase::Types;

// A non-null answer is a new object that the caller must destroy, as the readers do.
QELapi::Param* stringFactory(int32_t code) { return code == 500 ? QEL_NEW TLabel("made") : nullptr; }
QELapi::Param* otherFactory(int32_t) { return nullptr; }
int32_t orderNothing(const QELapi::Param*, const QELapi::Param*) { return 0; }

TEST(TypesConcurrency, ReadersSeeWholeListsWhileOthersRegister) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      TLabel a("a"), b("b");
      // Relaxed order is enough because the flag carries no other data; the joins provide the
      // synchronization before the final check.
      while (!stop.load(std::memory_order_relaxed)) {
        // The result is a label or null, depending on which factories are registered at that
        // moment, and destroy has to accept both.
        QELbase::destroy(Types::create(500));
        Types::compare(&a, &b);
        QELbase::destroy(Types::createByName("mlist"));
      }
    });
  }
  // Each round removes what it added, so no factory is left for code 500 at the end.
  for (int i = 0; i < 3000; ++i) {
    Types::registerFactory(&otherFactory, true);
    Types::registerFactory(&stringFactory, true);
    Types::registerCompare(&orderNothing, true);
    Types::registerFactory(&otherFactory, false);
    Types::registerCompare(&orderNothing, false);
    Types::registerFactory(&stringFactory, false);
  }
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(Types::create(500), nullptr);
}

}  // namespace
