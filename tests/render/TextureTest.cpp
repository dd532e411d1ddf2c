/*
 * Runs textures against real bytes. The fixture writes one content file of small images into a
 * temporary directory, remembers where each image starts, and answers path requests through a fake
 * locator. A texture is then built either from its stored form, with records that point into that
 * file by offset, or from a description holding angled shots. Its pixels, records or identity text
 * are compared with values worked out from the colours written at the start. Changing the order or
 * the colours of those images therefore changes the numbers expected further down.
 */
#include <gtest/gtest.h>

#include "base/PrimParam.h"
#include "paramtree/Vector.h"
#include "render/BitmapAccessor.h"
#include "render/DDSAccessor.h"
#include "render/Texture.h"
#include "tests/render/TextureTestSupport.h"

namespace {

using rendertest::Bytes;
using rendertest::FakeLocator;
using rendertest::Record;

// A content file of 1 × 2 BMPs at known offsets, and textures over it.
class TextureTest : public rendertest::ImageLibrary {
 protected:
  void SetUp() override {
    ImageLibrary::SetUp();
    Bytes file(16, 0);
    // Each BMP has two pixels of three bytes: v three times, then v / 2, 3 and 252. The first
    // bytes of the second pixels are thus 100, 50, 0 and 127. The 16 zero bytes in front hold no
    // image, which the missing-image test relies on.
    for (uint8_t v : {200, 100, 1, 254}) {
      offsets.push_back(int32_t(file.size()));
      const Bytes bmp = rendertest::makeBmp({.width = 1, .height = 2}, {v, v, v, uint8_t(v / 2), 3, 252});
      file.insert(file.end(), bmp.begin(), bmp.end());
    }
    offsets.push_back(int32_t(file.size()));
    // The DDS goes last, so its bytes run from offsets[4] to the end of the file and can be cut
    // out without knowing their length.
    const Bytes dds = rendertest::makeDds(124, 0x81007, 2, 1, 6, 0, 6);
    file.insert(file.end(), dds.begin(), dds.end());
    path = dir / "content.qel";
    qeltest::writeFileBytes(path, file);
    locator.path = TLabel(path.u16string().c_str());
  }

  void make(Texture& t, std::vector<Record> rgb, std::vector<Record> alpha, double opacity = 1.0,
            uint8_t flags = 0) {
    rendertest::makeTexture(t, locator, path, std::move(rgb), std::move(alpha), opacity, flags);
  }
  static rendertest::Delivery pixels(Texture& t, int32_t channel, int32_t w = 0, int32_t h = 0,
                                     int32_t mode = 1) {
    return rendertest::pixels(t, channel, w, h, mode);
  }

  qeltest::TempDir dir;
  std::filesystem::path path;
  std::vector<int32_t> offsets;
  FakeLocator locator;
};

TEST_F(TextureTest, InvalidRequestsAreRefusedWithTheirValue) {
  Texture t;
  EXPECT_EQ(pixels(t, 2).result, kStreamInvalid);
  EXPECT_EQ(pixels(t, 0, 0, 0, 3).result, kStreamInvalid);
  const auto logged = loggedMessages();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0], "Texture::data:  invalid channel requested.  channel == 2");
  EXPECT_EQ(logged[1], "Texture::data:  invalid scale mode requested.  scaleMode == 3");
}

TEST_F(TextureTest, WithoutRecordsRgbIsEmptyAndAlphaIsOpaque) {
  Texture t;
  // A buffer of the caller's own, filled with 9, shows that a request without images returns 0 and
  // writes nothing.
  Bytes mine(4, 9);
  uint8_t* into = mine.data();
  int32_t w = 0, h = 0;
  EXPECT_EQ(t.data(&into, false, 0, 1, &w, &h), 0);
  EXPECT_EQ(mine, Bytes(4, 9));
  EXPECT_FALSE(t.hasImages(0));
  EXPECT_FALSE(t.hasImages(1));

  Texture rgbOnly;
  make(rgbOnly, {{32, offsets[0], 1.0}}, {});
  EXPECT_EQ(pixels(rgbOnly, 1).pixels, Bytes(2, 255));
  Texture half;
  // Without alpha records the channel is filled from the opacity, one byte per pixel: 0.5 × 255 =
  // 127.5, truncated to 127.
  make(half, {{32, offsets[0], 1.0}}, {}, 0.5);
  EXPECT_EQ(pixels(half, 1).pixels, Bytes(2, 127));
  EXPECT_TRUE(half.hasImages(1));
  // An opacity this close to 1 counts as opaque, so there is no alpha to deliver; 0.9 below is
  // enough to make one.
  Texture nearlyOpaque;
  make(nearlyOpaque, {}, {}, 0.99995);
  EXPECT_FALSE(nearlyOpaque.hasImages(1));
  Texture translucent;
  make(translucent, {}, {}, 0.9);
  EXPECT_TRUE(translucent.hasImages(1));
}

TEST_F(TextureTest, BlendsByWeight) {
  Texture t;
  make(t, {{32, offsets[0], 0.75}, {32, offsets[1], 0.25}}, {});
  const auto d = pixels(t, 0);
  ASSERT_EQ(d.result, 6);
  EXPECT_EQ(d.pixels[0], 150 + 25);
  EXPECT_EQ(d.pixels[3], 75 + 12);  // 100 × .75 and 50 × .25, each truncated
}

TEST_F(TextureTest, ByteSumsSaturate) {
  Texture t;
  // 254 × 0.9 is 228 after truncation, and twice that is 456. A sum kept in a byte would wrap
  // round to 200 instead of stopping at 255.
  make(t, {{32, offsets[3], 0.9}, {32, offsets[3], 0.9}}, {});
  EXPECT_EQ(pixels(t, 0).pixels[0], 255);
}

TEST_F(TextureTest, AlphaThresholdsAndOpacity) {
  Texture t;
  make(t, {}, {{32, offsets[2], 1.0}});
  // Grey 1 becomes 0, 254 becomes 255; 29 and 68 stay.
  EXPECT_EQ(pixels(t, 1).pixels, (Bytes{0, 29}));
  Texture bright;
  make(bright, {}, {{32, offsets[3], 1.0}});
  EXPECT_EQ(pixels(bright, 1).pixels, (Bytes{255, 68}));
}

TEST_F(TextureTest, DdsIsDeliveredUnchanged) {
  Texture t;
  // Two half weights and an opacity of 0.5 would change any blended bitmap; the DDS bytes must
  // still come out exactly as they lie in the file.
  make(t, {{15, offsets[4], 0.5}, {15, offsets[4], 0.5}}, {}, 0.5);
  const Bytes file = qeltest::readFileBytes(path);
  EXPECT_EQ(pixels(t, 0).pixels, Bytes(file.begin() + offsets[4], file.end()));
}

TEST_F(TextureTest, MissingOrMismatchedImagesFail) {
  Texture missing;
  // Offset 3 lies inside the zero filler, so the file opens but no image starts there.
  make(missing, {{32, 3, 1.0}}, {});
  EXPECT_EQ(pixels(missing, 0).result, kStreamOther);
  Texture mismatched;
  // A BMP and a DDS in one channel cannot be blended, which gives a different result code from an
  // image that is missing.
  make(mismatched, {{32, offsets[0], 0.5}, {15, offsets[4], 0.5}}, {});
  EXPECT_EQ(pixels(mismatched, 0).result, kStreamInvalid);
  Texture moved;
  make(moved, {{32, offsets[0], 1.0}}, {});
  // Both sources of the content file go: the locator's answer becomes empty and the stored path no
  // longer exists.
  locator.path.setNarrow("");
  std::filesystem::remove(path);
  EXPECT_EQ(pixels(moved, 0).result, kStreamOther);
  // The locator counts over all three textures, so exactly one of the failures asked for a
  // connection.
  EXPECT_EQ(locator.connects, 1);
}

TEST_F(TextureTest, StoredFormIsBoundedOnRead) {
  Texture t;
  // Weights and opacity are clamped to 0..1 on reading: 7.5 becomes 1, -2 becomes 0 and 4.0
  // becomes 1. Dropped records leave no gap, so the fourth one given is found at index 1.
  make(t, {{32, offsets[0], 7.5}, {99, 0, 1.0}, {30, 0, 1.0}, {32, offsets[1], -2}}, {}, 4.0);
  EXPECT_EQ(t.recordCount(0), 2);  // codes 99 and 30 make no image
  EXPECT_EQ(t.record(0, 0)->weight, 1.0);
  EXPECT_EQ(t.record(0, 1)->weight, 0.0);
  EXPECT_EQ(t.opacity(), 1.0);
  Texture unc;
  make(unc, {{0, 0, 1.0, "\\\\server\\share\\a.bmp"}}, {});
  EXPECT_EQ(pixels(unc, 0).result, kStreamOther);
}

TEST_F(TextureTest, FileRecordsOpenImageFiles) {
  const auto bmp = dir / "shot.bmp";
  qeltest::writeFileBytes(bmp, rendertest::makeBmp({.width = 1, .height = 1}, {9, 8, 7}));
  Texture t;
  // A record of code 0 names an image file itself and ignores the content file. Record keeps only
  // the bare pointer, so the temporary string has to live until make has returned, as it does
  // here.
  make(t, {{0, 0, 1.0, bmp.string().c_str()}}, {});
  EXPECT_EQ(pixels(t, 0).pixels, (Bytes{9, 8, 7}));
}

TEST_F(TextureTest, BillboardsDeliverFullSize) {
  Texture t;
  make(t, {{32, offsets[0], 1.0}}, {}, 1.0, 1);
  // A size of 1 × 1 is requested, but flag 1 marks a billboard and the full 1 × 2 comes back.
  const auto d = pixels(t, 0, 1, 1, 2);
  EXPECT_EQ(d.width, 1);
  EXPECT_EQ(d.height, 2);
}

TEST_F(TextureTest, IdentityTextAndRoundTrip) {
  Texture t;
  // No pixels are requested here, so offset 1000 need not hold an image; the identity is built
  // from the records alone.
  make(t, {{32, 1000, 1.0}}, {}, 0.5, 1 | 4);
  const std::string identity = rendertest::textOf(*static_cast<const TLabel*>(t.identityString()));
  EXPECT_NE(identity.find("(00:t32p1000w1)(op:0.5)(bb)(p0:0)"), std::string::npos) << identity;
  Texture copy(t);
  EXPECT_EQ(rendertest::textOf(*static_cast<const TLabel*>(copy.identityString())), identity);

  const Bytes stored = qeltest::written(t);
  auto s = qeltest::streamOf(stored);
  Texture back;
  // Reading must consume exactly the bytes that were written, and writing the result again must
  // reproduce them.
  EXPECT_EQ(back.fromStream(s, 0, 47), int32_t(stored.size()));
  EXPECT_EQ(rendertest::textOf(*static_cast<const TLabel*>(back.identityString())), identity);
  EXPECT_EQ(qeltest::written(back), stored);
  double value = -1;
  EXPECT_EQ(back.getParameter(0, &value), 1);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(back.getParameter(1, &value), 0);
}

TEST_F(TextureTest, FromADescriptionWithoutBlendOnlyTheHeaviestShot) {
  PreTexture description;
  description.setAPI(&locator);
  description.setViewDirection(::Vector(0.3, 0.4, 0.5), false);
  const double ring = description.viewElevation(), az = description.viewAzimuth();
  std::ifstream content(path, std::ios::binary);
  for (int i = 0; i < 2; ++i) {
    auto* image = new BitmapAccessor(&content, offsets[size_t(i)]);
    // 22.5 and 67.5 degrees away on the view's own ring: weights 3 : 1.
    EXPECT_TRUE(description.setAngleObject(0, i, ring, az + (i == 0 ? 67.5 : -22.5), image));
  }
  EXPECT_FALSE(description.setAngleObject(2, 0, 0, 0, new BitmapAccessor()));
  Texture single;
  // Shot 1 is the nearer one with weight 0.75. Without blending it is kept alone and its weight is
  // raised to 1.
  single.setFromPreTexture(description);
  ASSERT_EQ(single.recordCount(0), 1);
  EXPECT_EQ(single.record(0, 0)->offset, offsets[1]);
  EXPECT_EQ(single.record(0, 0)->weight, 1.0);

  description.setBlend(true);
  Texture blended;
  blended.setFromPreTexture(description);
  ASSERT_EQ(blended.recordCount(0), 2);
  EXPECT_NEAR(blended.record(0, 0)->weight + blended.record(0, 1)->weight, 1.0, 1e-12);
  EXPECT_EQ(rendertest::textOf(blended.contentPath()), path.string());
  EXPECT_EQ(pixels(blended, 0).pixels[0], uint8_t(100 * 0.75f) + uint8_t(200 * 0.25f));
}

TEST_F(TextureTest, ADescriptionWithoutLocatorUsesTheInstalledOne) {
  PreTexture description;
  Texture without;
  without.setFromPreTexture(description);
  EXPECT_EQ(rendertest::textOf(without.contentPath()), "");
  ContentLocator::install(&locator);
  Texture located;
  located.setFromPreTexture(description);
  // The locator is a member of the fixture and dies with it, so it must not stay installed after
  // the test.
  ContentLocator::install(nullptr);
  EXPECT_EQ(rendertest::textOf(located.contentPath()), path.string());
}

TEST(PreTextureTest, SettingsCopiesAndBillboards) {
  PreTexture d;
  // Index 4 is out of range: the value is dropped instead of being stored.
  d.setParameter(4, 1.0);
  EXPECT_FALSE(d.parameterSet(4));
  ColorTransform empty;
  d.setColorTransform(&empty);
  EXPECT_EQ(d.colorTransform(), nullptr);
  d.setViewDirection(::Vector(1, 2, 3), true);
  EXPECT_EQ(d.viewAzimuth(), PreTexture::kBillboardAzimuth);
  const double elevation = d.viewElevation();
  d.setViewDirection(::Vector(1, 2, 3), false);
  EXPECT_EQ(d.viewElevation(), elevation);
  d.setId(QELbase::IdString(1, 2));
  d.setParameter(1, 0.5);
  d.setAngleObject(0, 0, 1, 2, new PrimParam<int>(3));
  PreTexture copy(d);
  // A copy takes the settings, such as parameter 1, but neither the id nor the shots.
  EXPECT_EQ(copy.id().length(), 0);
  EXPECT_FALSE(copy.angleObjects(0)[0].shot);
  EXPECT_EQ(copy.parameter(1), 0.5);
}

}  // namespace
