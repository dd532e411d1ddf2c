/*
 * Tests DDSAccessor, which hands out a DDS file whole, header included, instead of decoding it to
 * pixels. The byte count comes from the header fields, so the tests build headers with chosen
 * values and compare size(), the delivered bytes and the extracted file. The pixel format and
 * scale mode passed to deliver() must leave the bytes unchanged.
 */
#include <gtest/gtest.h>

#include "render/DDSAccessor.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using rendertest::Bytes;
using rendertest::deliver;

class DDSAccessorTest : public rendertest::ImageLibrary {};

// ImageMagick's files: an uncompressed surface (pitch × height) and DXT1 (linear size).
TEST_F(DDSAccessorTest, StoredBytesAreDeliveredAsTheyAre) {
  for (const char* name : {"source-raw.dds", "source-dxt1.dds"}) {
    const Bytes file = qeltest::readFileBytes(rendertest::imageFixture(name));
    auto s = qeltest::streamOf(file);
    DDSAccessor image;
    EXPECT_EQ(image.fromStream(s, 0, 15), int32_t(file.size())) << name;
    // The resolution calls give 256 although the surface is 61 × 45; the sides from the header
    // arrive through deliver() below.
    EXPECT_EQ(image.horizontalResolution(), 256);
    EXPECT_EQ(image.verticalResolution(), 256);
    for (int32_t mode : {QELapi::kScaleStored, QELapi::kScaleFit}) {
      // Scale mode 2 with a small maximum must not treat the bytes as pixels.
      const auto d = deliver(image, QELapi::kPixelRgb, mode, 10, 10);
      EXPECT_EQ(d.width, 61) << name;
      EXPECT_EQ(d.height, 45) << name;
      EXPECT_EQ(d.pixels, file) << name << " mode " << mode;
    }
    EXPECT_EQ(qeltest::written(image), file);
  }
}

TEST_F(DDSAccessorTest, LinearSizeAndTheDx10ExtensionSetTheBinarySize) {
  const Bytes plain = rendertest::makeDds(124, 0x81007, 512, 512, 43690, 0, 43690);
  auto s = qeltest::streamOf(plain);
  DDSAccessor image(&s, 0);
  // The 4-byte stamp and the 124-byte header make 128, and the linear size 43690 brings it to
  // 43818.
  EXPECT_EQ(image.size(), 43818);
  const auto d = deliver(image, 0, 1);
  EXPECT_EQ(d.width, 512);
  EXPECT_EQ(d.height, 512);
  EXPECT_EQ(d.pixels, plain);

  // The 36 bytes after the header are a 20-byte extension and a 16-byte surface; leaving out the
  // extension would cut the file short.
  const Bytes dx10 = rendertest::makeDds(124, 0x81007, 4, 4, 16, 0x30315844, 36);
  auto t = qeltest::streamOf(dx10);
  DDSAccessor extended(&t, 0);
  EXPECT_EQ(extended.size(), 128 + 20 + 16);
}

TEST_F(DDSAccessorTest, WrongStampIsLoggedWithItsValue) {
  Bytes bytes = rendertest::makeDds(124, 0x81007, 4, 4, 8, 0, 8);
  // The stamp is read low byte first, so the changed fourth byte gives 0x58534444, the 1481851972
  // of the message.
  bytes[3] = 'X';
  auto s = qeltest::streamOf(bytes);
  DDSAccessor image(&s, 0);
  EXPECT_EQ(deliver(image, 0, 1).result, kStreamInvalid);
  const auto logged = loggedMessages();
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged[0], "DDSAccessor::getHeader:  Invalid stamp 1481851972 read for DDS image header");
}

TEST_F(DDSAccessorTest, SizeQueryAndExtraction) {
  const Bytes bytes = rendertest::makeDds(124, 0x81007, 8, 8, 32, 0, 32);
  auto s = qeltest::streamOf(bytes);
  DDSAccessor image(&s, 0);
  int32_t w = 0, h = 0;
  // The query returns the bytes of the whole file, 128 + 32 = 160, not 8 × 8 × 3.
  EXPECT_EQ(image.getImage(nullptr, false, 0, 1, &w, &h, 0, 0, 0, 0), 160);
  EXPECT_EQ(w, 8);

  qeltest::TempDir dir;
  TLabel name;
  const std::string prefix = (dir.path() / "tex").string();
  image.extractToFile(&name, TLabelArg(prefix.c_str()), 12);
  EXPECT_EQ(rendertest::textOf(name), prefix + "0012.dds");
  EXPECT_EQ(qeltest::readFileBytes(dir / "tex0012.dds"), bytes);
}

}  // namespace
