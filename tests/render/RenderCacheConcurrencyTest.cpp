// Threads that deliver the same textures from cold, under a budget that
// keeps evicting and while the caches are cleared, all get what one thread
// gets without the cache; so do threads that choose angles of one kept file.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "base/FileStream.h"
#include "base/SharedCache.h"
#include "paramtree/ParamListAccessor.h"
#include "render/AngleObject.h"
#include "render/RenderCache.h"
#include "tests/paramtree/AccessorTestSupport.h"
#include "tests/render/TextureTestSupport.h"

namespace {

using QELbase::SharedCache;
using rendertest::Record;

// With 40 rounds each, the four threads make 160 calls of the work in one race.
constexpr int kThreads = 4;
constexpr int kRounds = 40;

// The type factory, the cache and its budget are shared by the whole process, so each test starts
// from an emptied cache and gives back what it changed.
class RenderCacheConcurrency : public rendertest::ImageLibrary {
 protected:
  void SetUp() override {
    ImageLibrary::SetUp();
    QELbase::Types::registerFactory(&qeltest::makeType, true);
    SharedCache::clear();
  }
  void TearDown() override {
    // A race ends with whichever budget the clearing thread set last, so the default has to be put
    // back for later tests.
    SharedCache::setBudget(SharedCache::kDefaultBudget);
    QELrender::clearRenderCaches();
    QELbase::Types::registerFactory(&qeltest::makeType, false);
    ImageLibrary::TearDown();
  }

  // Runs work(thread, round) on every thread while one more clears the
  // caches and changes the budget; the number of failed rounds.
  static int race(const std::function<bool(int, int)>& work) {
    // Workers only count their failures. The test checks the total on its own thread once they
    // have ended.
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::thread clearing([&] {
      for (int i = 0; !done.load(); ++i) {
        // Clearing every third turn and switching the budget every second one makes the pairs
        // shift: turn 0 clears under the default budget, turn 3 under the small one.
        if (i % 3 == 0) QELrender::clearRenderCaches();
        SharedCache::setBudget(i % 2 ? 20000 : SharedCache::kDefaultBudget);
        std::this_thread::yield();
      }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int r = 0; r < kRounds; ++r) {
          if (!work(t, r)) ++failures;
        }
      });
    }
    // The workers are joined before done is set, so clearing goes on for as long as any of them is
    // still at work.
    for (std::thread& thread : threads) thread.join();
    done = true;
    clearing.join();
    return failures.load();
  }

  qeltest::TempDir dir;
  rendertest::FakeLocator locator;
};

TEST_F(RenderCacheConcurrency, TexturesDeliverAsUncached) {
  const auto path = dir / "content.qel";
  const std::vector<int32_t> at = rendertest::writeShotsFile(path, 0);
  locator.path = TLabel(path.u16string().c_str());
  const std::vector<std::vector<Record>> textures = {
      {{32, at[0], 1.0}}, {{32, at[0], 0.3}, {32, at[1], 0.7}}, {{16, at[2], 1.0}}, {{16, at[2], 0.5}, {16, at[2], 0.5}}};
  // Every call builds its own Texture, so the threads share the caches, the file and the locator,
  // but no texture object.
  auto deliver = [&](size_t i) {
    Texture t;
    rendertest::makeTexture(t, locator, path, textures[i], {});
    return rendertest::pixels(t, 0, 31, 23);
  };
  // A budget of 0 keeps nothing, which makes these the uncached answers. It must be lifted before
  // the race, or the first rounds might run without a cache.
  SharedCache::setBudget(0);
  std::vector<rendertest::Delivery> expected;
  for (size_t i = 0; i < textures.size(); ++i) expected.push_back(deliver(i));
  SharedCache::setBudget(SharedCache::kDefaultBudget);
  const int failures = race([&](int t, int r) {
    // In one round the four threads take four different textures, and in the next each takes its
    // neighbour's: texture 1 goes to thread 1 in round 0 and to thread 0 in round 1.
    const size_t i = size_t(t + r) % textures.size();
    return deliver(i) == expected[i];
  });
  EXPECT_EQ(failures, 0);
}

TEST_F(RenderCacheConcurrency, AnglesOfOneKeptFileChooseAsUncached) {
  using qeltest::intChild;
  using qeltest::listChild;
  const auto path = dir / "angles.qel";
  qeltest::writeFileBytes(path, qeltest::contentFile(qeltest::indexed({listChild(
                                    "30", {intChild("0", 1), intChild("90", 2), intChild("180", 3)})})));
  qeltest::dateBack(path);
  QELbase::InFile stream;
  stream.open(path.u16string().c_str());
  ParamListAccessor root(&stream, 8, ParamListAccessor::kTypeCode, false);
  const auto file = QELbase::identifyFile(path.u16string().c_str());
  ASSERT_TRUE(file);
  // Only the entry's key and stream matter here, so any held value will do.
  const auto held = std::make_shared<const int>(0);
  auto name = [&] {
    // Registered again after every clear, as opening the file again does.
    SharedCache::keep(SharedCache::Key(SharedCache::Kind::kContentRoot, *file), held, 10, SharedCache::epoch(),
                      root.streamPtr());
  };
  const int failures = race([&](int t, int) {
    // One thread registers the root while the others choose, so choices are made both with and
    // without a kept root.
    if (t == 0) name();
    const auto shots = qeltest::sublist(root, "30");
    double nearest[2] = {};
    // From 100 the distances are 10 to 90, 80 to 180 and 100 to 0, so 90 and 180 are chosen,
    // nearest first.
    return shots && QELrender::nearestAngleNames(*shots, 100, 2, nearest) == 2 && nearest[0] == 90 &&
           nearest[1] == 180;
  });
  EXPECT_EQ(failures, 0);
}

}  // namespace
