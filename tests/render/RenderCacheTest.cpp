// Textures answered from the shared cache deliver what they deliver
// uncached, in every request form, within the budget, and read their files
// again once they change.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/SharedCache.h"
#include "render/RenderCache.h"
#include "render/Texture.h"
#include "tests/render/TextureTestSupport.h"

namespace {

using QELbase::SharedCache;
using rendertest::Bytes;
using rendertest::Record;

constexpr int32_t kBmp = 32;
constexpr int32_t kJpeg = 16;

struct Request {
  const char* name;
  std::vector<Record> rgb;
  std::vector<Record> alpha;
  double opacity;
  int32_t channel;
  int32_t mode;
  int32_t width;
  int32_t height;
};

// Each request form of one texture: allocating, a size query, filling.
struct Forms {
  rendertest::Delivery allocated;
  int32_t sizeQuery = 0;
  rendertest::Delivery filled;
  bool operator==(const Forms&) const = default;
};

bool operator==(const rendertest::Delivery& a, const rendertest::Delivery& b) {
  return a.result == b.result && a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// A content file: filler, two 4 x 3 BMPs, then the wrapped baseline JPEG (61 x 45).
class RenderCacheTest : public rendertest::ImageLibrary {
 protected:
  void SetUp() override {
    ImageLibrary::SetUp();
    SharedCache::clear();
    SharedCache::setBudget(SharedCache::kDefaultBudget);
    path = dir / "content.qel";
    writeContent(0);
    locator.path = TLabel(path.u16string().c_str());
  }
  void TearDown() override {
    SharedCache::setBudget(SharedCache::kDefaultBudget);
    QELrender::clearRenderCaches();
    ImageLibrary::TearDown();
  }

  // seed changes the BMPs' pixels and the filler's length.
  void writeContent(uint8_t seed) {
    Bytes file(16 + seed, 0);
    offsets.clear();
    for (int i = 0; i < 2; ++i) {
      offsets.push_back(int32_t(file.size()));
      Bytes rgb = rendertest::pattern(4, 3);
      for (uint8_t& b : rgb) b = uint8_t(b * (i + 1) + seed);
      const Bytes bmp = rendertest::makeBmp({.width = 4, .height = 3}, rgb);
      file.insert(file.end(), bmp.begin(), bmp.end());
    }
    offsets.push_back(int32_t(file.size()));
    const Bytes jpeg = qeltest::readFileBytes(rendertest::imageFixture("baseline.jpg"));
    file.insert(file.end(), {0xFF, 0x71, 0x65, 0x6C});
    rendertest::put32(file, uint32_t(jpeg.size() + 8));
    file.insert(file.end(), jpeg.begin(), jpeg.end());
    qeltest::writeFileBytes(path, file);
  }

  std::vector<Request> requests() const {
    const int32_t a = offsets[0], b = offsets[1], j = offsets[2];
    return {
        {"one bmp", {{kBmp, a, 1.0}}, {}, 1.0, 0, 1, 0, 0},
        {"two bmps blended", {{kBmp, a, 0.6}, {kBmp, b, 0.4}}, {}, 1.0, 0, 1, 0, 0},
        {"alpha with opacity", {{kBmp, a, 1.0}}, {{kBmp, b, 1.0}}, 0.7, 1, 1, 0, 0},
        {"opaque alpha", {{kBmp, b, 1.0}}, {}, 1.0, 1, 1, 0, 0},
        {"jpeg", {{kJpeg, j, 1.0}}, {}, 1.0, 0, 1, 0, 0},
        {"jpeg at a reduction", {{kJpeg, j, 1.0}}, {}, 1.0, 0, 1, 31, 23},
        {"jpeg fitted", {{kJpeg, j, 1.0}}, {}, 1.0, 0, 2, 20, 20},
        {"jpeg blended with a bmp", {{kJpeg, j, 0.5}, {kJpeg, j, 0.5}}, {{kBmp, a, 1.0}}, 1.0, 1, 1, 0, 0},
        {"jpeg grey", {}, {{kJpeg, j, 1.0}}, 0.5, 1, 1, 16, 12},
    };
  }

  Forms forms(const Request& r) {
    Texture t;
    rendertest::makeTexture(t, locator, path, r.rgb, r.alpha, r.opacity);
    Forms f;
    f.allocated = rendertest::pixels(t, r.channel, r.width, r.height, r.mode);
    f.filled.width = r.width;
    f.filled.height = r.height;
    f.sizeQuery = t.data(nullptr, false, r.channel, r.mode, &f.filled.width, &f.filled.height);
    f.filled.pixels.assign(size_t(std::max(f.sizeQuery, 0)), 0xEE);
    f.filled.width = r.width;
    f.filled.height = r.height;
    uint8_t* into = f.filled.pixels.data();
    f.filled.result = t.data(&into, false, r.channel, r.mode, &f.filled.width, &f.filled.height);
    return f;
  }

  // Every request without the cache: a budget of 0 keeps nothing.
  std::vector<Forms> uncached() {
    SharedCache::setBudget(0);
    std::vector<Forms> all;
    for (const Request& r : requests()) all.push_back(forms(r));
    EXPECT_EQ(SharedCache::entryCount(), 0u);
    SharedCache::setBudget(SharedCache::kDefaultBudget);
    return all;
  }

  qeltest::TempDir dir;
  std::filesystem::path path;
  std::vector<int32_t> offsets;
  rendertest::FakeLocator locator;
};

TEST_F(RenderCacheTest, CachedDeliveriesEqualUncachedOnes) {
  const std::vector<Forms> expected = uncached();
  const std::vector<Request> all = requests();
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < all.size(); ++i) {
      const Forms got = forms(all[i]);
      EXPECT_GT(got.allocated.result, 0) << all[i].name;
      EXPECT_TRUE(got == expected[i]) << all[i].name << (pass == 0 ? ", cold" : ", warm");
    }
  }
  EXPECT_GT(SharedCache::entryCount(), 0u);
}

// A budget that holds about one delivery keeps evicting and never exceeds itself.
TEST_F(RenderCacheTest, ASmallBudgetEvictsAndStaysWithinItself) {
  const std::vector<Forms> expected = uncached();
  const uint64_t budget = 61 * 45 * 3 + 2000;
  SharedCache::setBudget(budget);
  const std::vector<Request> all = requests();
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_TRUE(forms(all[i]) == expected[i]) << all[i].name;
      EXPECT_LE(SharedCache::bytesHeld(), budget);
      EXPECT_GT(SharedCache::entryCount(), 0u);
    }
  }
}

// The file rewritten with other pixels, another size and another time.
TEST_F(RenderCacheTest, AChangedFileIsReadAgain) {
  const std::vector<Forms> before = uncached();
  for (const Request& r : requests()) forms(r);
  const auto written = std::filesystem::last_write_time(path);
  writeContent(7);
  std::filesystem::last_write_time(path, written + std::chrono::seconds(2));
  const std::vector<Forms> after = uncached();
  const std::vector<Request> all = requests();
  EXPECT_FALSE(before[0] == after[0]);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_TRUE(forms(all[i]) == after[i]) << all[i].name;
  }
}

TEST_F(RenderCacheTest, ClearingEmptiesEveryCache) {
  for (const Request& r : requests()) forms(r);
  EXPECT_GT(SharedCache::bytesHeld(), 0u);
  QELrender::clearRenderCaches();
  EXPECT_EQ(SharedCache::entryCount(), 0u);
  EXPECT_EQ(SharedCache::bytesHeld(), 0u);
}

}  // namespace
