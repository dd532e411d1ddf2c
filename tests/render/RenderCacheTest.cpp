// Textures answered from the shared cache deliver what they deliver
// uncached, in every request form, within the budget, and read their files
// again once they change.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/FileStream.h"
#include "base/SharedCache.h"
#include "paramtree/ParamListAccessor.h"
#include "render/AngleObject.h"
#include "render/BitmapAccessor.h"
#include "render/RenderCache.h"
#include "render/Texture.h"
#include "tests/paramtree/AccessorTestSupport.h"
#include "tests/render/ColorTestSupport.h"
#include "tests/render/TextureTestSupport.h"

namespace {

using QELbase::SharedCache;
using rendertest::Bytes;
using rendertest::Record;

constexpr int32_t kBmp = 32;
constexpr int32_t kJpeg = 16;

// One row of the table that the tests run through: the colour and alpha records of a texture and
// the arguments with which its pixels are asked for.
struct Request {
  const char* name;
  std::vector<Record> rgb;
  std::vector<Record> alpha;
  double opacity;
  int32_t channel;
  int32_t mode;
  int32_t width;
  int32_t height;
  // Red times this, by a colour transform; 0 for none.
  double red = 0;
};

// Each request form of one texture: allocating, a size query, filling.
struct Forms {
  rendertest::Delivery allocated;
  // The byte count that data() answers when it is given no buffer; it sizes the buffer of the
  // filling form.
  int32_t sizeQuery = 0;
  rendertest::Delivery filled;
  // Compares results, sizes and pixels of all three forms, so a cache that gets a single form
  // wrong is noticed.
  bool operator==(const Forms&) const = default;
};

// Lists and the BMPs inside them, for reading and editing content files.
QELapi::Param* makeContentType(int32_t code) {
  // BMP children become real accessors, which the edit in place needs; every other code goes to
  // the shared test factory.
  if (code == int32_t(BitmapAccessor::kTypeCode)) return new BitmapAccessor();
  return qeltest::makeType(code);
}

// Gives each test a content file with shots, a locator that points to it and an empty cache with
// the default budget. The cache, its budget and the factory belong to the whole process, so
// TearDown puts them back even when a test stopped while the budget was changed.
class RenderCacheTest : public rendertest::ImageLibrary {
 protected:
  void SetUp() override {
    ImageLibrary::SetUp();
    QELbase::Types::registerFactory(&makeContentType, true);
    SharedCache::clear();
    SharedCache::setBudget(SharedCache::kDefaultBudget);
    path = dir / "content.qel";
    writeContent(0);
    locator.path = TLabel(path.u16string().c_str());
  }
  void TearDown() override {
    SharedCache::setBudget(SharedCache::kDefaultBudget);
    QELrender::clearRenderCaches();
    QELbase::Types::registerFactory(&makeContentType, false);
    ImageLibrary::TearDown();
  }

  // Offsets are renewed together with the file. A request list built earlier still holds the old
  // ones, so requests() has to be called again after this.
  void writeContent(uint8_t seed) { offsets = rendertest::writeShotsFile(path, seed); }

  std::vector<Request> requests() const {
    // The first two offsets are BMP shots and the third is a JPEG.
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
        {"bmp with red halved", {{kBmp, b, 1.0}}, {}, 1.0, 0, 1, 0, 0, 0.5},
        {"bmp with red at three quarters", {{kBmp, b, 1.0}}, {}, 1.0, 0, 1, 0, 0, 0.75},
    };
  }

  // Builds a new texture for the request and asks for its pixels in three ways. Nothing but the
  // shared cache can carry over from one call to the next.
  Forms forms(const Request& r) {
    Texture t;
    ColorTransform transform;
    ColorMask everything;
    everything.addRGB({128, 128, 128}, {255, 255, 255}, {0, 0, 0});
    transform.setPair(0, colortest::redRow(r.red, 0), everything);
    // A red factor of 0 passes no transform at all, so most requests take the path without one.
    rendertest::makeTexture(t, locator, path, r.rgb, r.alpha, r.opacity, 0, r.red > 0 ? &transform : nullptr);
    Forms f;
    f.allocated = rendertest::pixels(t, r.channel, r.width, r.height, r.mode);
    // Width and height go in as the request and come back as the answer, so they are set before
    // the size query.
    f.filled.width = r.width;
    f.filled.height = r.height;
    f.sizeQuery = t.data(nullptr, false, r.channel, r.mode, &f.filled.width, &f.filled.height);
    // A failed query may be negative and must not become a huge size. The 0xEE filling exposes
    // bytes that one delivery writes and another leaves alone.
    f.filled.pixels.assign(size_t(std::max(f.sizeQuery, 0)), 0xEE);
    // The query may have replaced the requested size, so it is set again. The filling call then
    // gets the same request as the other two.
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
    // Proves that the budget of 0 really left nothing behind, without which the results would be
    // no baseline.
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
  // The last two requests differ only in the red factor, 0.5 against 0.75. If they looked alike, a
  // cache that mixed up transforms would pass unnoticed.
  ASSERT_FALSE(expected[all.size() - 1] == expected[all.size() - 2]) << "the transforms must tell apart";
  // The first pass fills the cache and the second finds it filled.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < all.size(); ++i) {
      const Forms got = forms(all[i]);
      // Two equal failures would also compare as equal, so a delivery has to succeed as well.
      EXPECT_GT(got.allocated.result, 0) << all[i].name;
      EXPECT_TRUE(got == expected[i]) << all[i].name << (pass == 0 ? ", cold" : ", warm");
    }
  }
  // Without kept entries the warm pass would have shown nothing about the cache.
  EXPECT_GT(SharedCache::entryCount(), 0u);
}

// A budget that holds about one delivery keeps evicting and never exceeds itself.
TEST_F(RenderCacheTest, ASmallBudgetEvictsAndStaysWithinItself) {
  const std::vector<Forms> expected = uncached();
  // 61 * 45 * 3 = 8235 bytes of pixels and 2000 more, 10235 in all.
  const uint64_t budget = 61 * 45 * 3 + 2000;
  SharedCache::setBudget(budget);
  const std::vector<Request> all = requests();
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_TRUE(forms(all[i]) == expected[i]) << all[i].name;
      EXPECT_LE(SharedCache::bytesHeld(), budget);
      // Something must still be kept. A cache that refused everything would stay within the budget
      // too.
      EXPECT_GT(SharedCache::entryCount(), 0u);
    }
  }
}

// The file rewritten with other pixels, another size and another time.
TEST_F(RenderCacheTest, AChangedFileIsReadAgain) {
  const std::vector<Forms> before = uncached();
  for (const Request& r : requests()) forms(r);
  writeContent(7);
  const std::vector<Forms> after = uncached();
  // Asked for anew, since rewriting the file renewed the offsets.
  const std::vector<Request> all = requests();
  // The rewritten file must deliver other pixels, or old and new answers could not be told apart.
  EXPECT_FALSE(before[0] == after[0]);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_TRUE(forms(all[i]) == after[i]) << all[i].name;
  }
}

// A texture kept by a host, its file rewritten in place with other pixels
// at the same offsets: after the next texture request (which has every
// file looked at again) or a recent look's time the next delivery reads it.
TEST_F(RenderCacheTest, AFileChangedUnderAKeptTextureIsSeenAfterTheNextLook) {
  Texture t;
  rendertest::makeTexture(t, locator, path, {{kBmp, offsets[0], 1.0}}, {});
  rendertest::Delivery last = rendertest::pixels(t, 0);
  ASSERT_EQ(last.result, 36);
  // Lowered by 10 before each use, so the two rewrites are dated back by 30 and 20 and do not
  // share a time.
  int age = 40;
  const auto rewrite = [&] {
    Bytes bytes = qeltest::readFileBytes(path);
    // Changes the byte just before the second shot, which alters the first shot's pixels but no
    // length or offset. The second rewrite flips the same bits back, and the result again differs
    // from the delivery before it.
    bytes[size_t(offsets[1]) - 1] ^= 0x5A;
    qeltest::writeFileBytes(path, bytes);
    qeltest::dateBack(path, age -= 10);
  };
  const auto expectRead = [&](const char* after) {
    // Taken first, while the cache is still in use; setting the budget to 0 afterwards gives the
    // uncached answer to compare with.
    const rendertest::Delivery got = rendertest::pixels(t, 0);
    SharedCache::setBudget(0);
    EXPECT_TRUE(rendertest::pixels(t, 0) == got) << after;
    SharedCache::setBudget(SharedCache::kDefaultBudget);
    EXPECT_NE(got.pixels, last.pixels) << after;
    // Delivers once more under the default budget, because the budget of 0 emptied the cache. The
    // next rewrite then meets a cache that has been used since.
    last = rendertest::pixels(t, 0);
  };
  rewrite();
  QELbase::lookAgain();
  expectRead("a texture request's new round of looks");
  rewrite();
  // No new round is asked for here. The wait outlasts the look time by 10 ms, so the earlier look
  // is no longer recent.
  std::this_thread::sleep_for(std::chrono::nanoseconds(QELbase::kLookTime) + std::chrono::milliseconds(10));
  expectRead("a recent look's time");
}

TEST_F(RenderCacheTest, ClearingEmptiesEveryCache) {
  for (const Request& r : requests()) forms(r);
  // Makes sure that there is something to clear.
  EXPECT_GT(SharedCache::bytesHeld(), 0u);
  QELrender::clearRenderCaches();
  EXPECT_EQ(SharedCache::entryCount(), 0u);
  EXPECT_EQ(SharedCache::bytesHeld(), 0u);
}

// The file edited in place through the library, then given back its time:
// with size and time unchanged, only the edit's drop tells the cache. A file
// stream that does not say which file it is drops everything.
TEST_F(RenderCacheTest, AnEditInPlaceIsSeenAtOnce) {
  const Bytes shot = rendertest::makeBmp({.width = 4, .height = 3}, rendertest::pattern(4, 3));
  const Bytes file = qeltest::contentFile(qeltest::indexed({qeltest::intChild("n", 1), {qeltest::str8("shot"), 32, shot}}));
  qeltest::writeFileBytes(path, file);
  qeltest::dateBack(path);
  // Read after the file was dated back, so that the same time can be restored after each edit.
  const auto written = std::filesystem::last_write_time(path);
  // Finds the shot by its bytes, which gives the offset that the texture's record needs.
  const auto at = int32_t(std::search(file.begin(), file.end(), shot.begin(), shot.end()) - file.begin());
  for (const bool named : {true, false}) {
    Texture t;
    rendertest::makeTexture(t, locator, path, {{kBmp, at, 1.0}}, {});
    // Also fills the cache with the old pixels, which the edit then has to displace.
    const rendertest::Delivery before = rendertest::pixels(t, 0);
    ASSERT_EQ(before.result, 36);
    Bytes other = rendertest::pattern(4, 3);
    // Each pass uses its own mask. The second pass starts from the pixels the first one wrote, so
    // the same mask would change nothing.
    for (uint8_t& b : other) b ^= named ? 0x55 : 0x2A;
    const Bytes replacement = rendertest::makeBmp({.width = 4, .height = 3}, other);
    {
      // The block closes the stream before the time is restored; a later write or close could
      // change the time again.
      QELbase::InOutFile stream;
      stream.open(path, std::ios::in | std::ios::out | std::ios::binary);
      ParamListAccessor root(&stream, 8, ParamListAccessor::kTypeCode, false);
      // The root learns its file's name only in the first pass, so the second takes the way of a
      // stream that names no file.
      if (named) root.setFileName(TLabel(path.u16string().c_str()));
      std::stringstream bytes = qeltest::memoryStream(replacement);
      BitmapAccessor image;
      ASSERT_GT(image.fromStream(bytes, 0, BitmapAccessor::kTypeCode), 0);
      ASSERT_TRUE(root.replace(QELapi::TextRef("shot"), &image, true));
    }
    std::filesystem::last_write_time(path, written);
    const Bytes edited = qeltest::readFileBytes(path);
    // An equal size and the new bytes at the old offset prove that the edit was made in place.
    // Otherwise a changed size could give it away to the cache.
    ASSERT_EQ(edited.size(), file.size());
    ASSERT_TRUE(std::equal(replacement.begin(), replacement.end(), edited.begin() + at));
    // Must come before the budget is set to 0, since that would empty the cache and hide an old
    // entry.
    const rendertest::Delivery after = rendertest::pixels(t, 0);
    EXPECT_NE(after.pixels, before.pixels) << named;
    SharedCache::setBudget(0);
    EXPECT_TRUE(rendertest::pixels(t, 0) == after) << named;
    SharedCache::setBudget(SharedCache::kDefaultBudget);
  }
}

// Names of lists read through a stream that a kept root names are parsed
// once per file version, and choose as names parsed anew do.
TEST_F(RenderCacheTest, AngleNamesOfAKeptFileAreParsedOnce) {
  using qeltest::intChild;
  using qeltest::listChild;
  const std::vector<qeltest::Child> ring = {intChild("0", 1), intChild("90", 2), intChild("180", 3),
                                            intChild("270", 4)};
  const Bytes file = qeltest::contentFile(
      qeltest::indexed({listChild("rgb", {listChild("0", {listChild("30", ring)}), listChild("7", {})})}));
  qeltest::writeFileBytes(path, file);
  qeltest::dateBack(path);
  QELbase::InFile stream;
  stream.open(path.u16string().c_str());
  ParamListAccessor root(&stream, 8, ParamListAccessor::kTypeCode, false);
  const auto channel = qeltest::sublist(root, "rgb");
  // Both lists read through the one stream, which is how a kept root that names this stream can
  // vouch for them.
  const auto shots = qeltest::sublist(root, "rgb/0/30");
  ASSERT_TRUE(channel && shots);
  auto choose = [&] {
    double nearest[2] = {};
    const int32_t n = QELrender::nearestAngleNames(*shots, 350, 2, nearest);
    return std::vector<double>{double(QELrender::timeStepCount(*channel)),
                               double(QELrender::nearestTimeStep(5, *channel)), double(n), nearest[0], nearest[1]};
  };
  // The steps are named 0 and 7, so the count is 8, one past the highest name, and step 7 is
  // nearest to 5. From 350 degrees, 0 is 10 away across the full turn and 270 is 80 away, so two
  // angles come back, nearest first.
  const std::vector<double> expected = {8, 7, 2, 0, 270};
  EXPECT_EQ(choose(), expected);
  // As long as no kept root names the stream, the lists are parsed each time and nothing is
  // stored.
  EXPECT_EQ(SharedCache::entryCount(), 0u);
  const auto file1 = QELbase::identifyFile(path.u16string().c_str());
  ASSERT_TRUE(file1);
  const auto held = std::make_shared<const int>(0);
  // Ties the stream to the file's identity. From here on, names read through it can be kept under
  // that file.
  SharedCache::keep(SharedCache::Key(SharedCache::Kind::kContentRoot, *file1), held, 10, SharedCache::epoch(),
                    root.streamPtr());
  EXPECT_EQ(choose(), expected);
  const size_t kept = SharedCache::entryCount();
  // The root itself, the names of the channel and the names of the shots. Both time step calls
  // share the channel's entry.
  EXPECT_EQ(kept, 3u);
  EXPECT_EQ(choose(), expected);
  // A further choice adds no entry, so it found the names already kept.
  EXPECT_EQ(SharedCache::entryCount(), kept);
}

}  // namespace
