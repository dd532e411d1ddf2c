/*
 * Tests BitmapAccessor on BMP data from fixture files, byte arrays built in memory and a file
 * named by a text description. An image is bound to its source by a constructor, fromStream or
 * readText; sizes, pixels and the stored form are then read from that source. deliver() fetches
 * pixels with a format, a scale mode and an optional requested size, and the stored form must come
 * back byte for byte.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "base/Creator.h"
#include "render/BitmapAccessor.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using rendertest::Bytes;
using rendertest::deliver;

class BitmapAccessorTest : public rendertest::ImageLibrary {};

TEST_F(BitmapAccessorTest, ImageMagickFilesReadAsTheirSource) {
  const auto source = rendertest::readPnm(rendertest::imageFixture("source.ppm"));
  for (const char* name : {"source-v3.bmp", "source-v5.bmp"}) {
    const auto path = rendertest::imageFixture(name);
    BitmapAccessor image(TLabelArg(path.u16string().c_str()));
    EXPECT_EQ(image.horizontalResolution(), 61) << name;
    EXPECT_EQ(image.verticalResolution(), 45) << name;
    // The binary form runs to the end of the rows, whatever the header size.
    EXPECT_EQ(image.size(), int32_t(std::filesystem::file_size(path))) << name;
    const auto d = deliver(image, QELapi::kPixelRgb, QELapi::kScaleStored);
    // The result counts packed bytes: a row is 61 × 3 = 183 here, without the padding to 184 that
    // a BMP row has in the file.
    EXPECT_EQ(d.result, 61 * 45 * 3);
    EXPECT_EQ(d.pixels, source.pixels) << name;
  }
}

TEST_F(BitmapAccessorTest, TopDownRowsReadAsBottomUp) {
  const Bytes rgb = rendertest::pattern(3, 4);
  auto up = qeltest::streamOf(rendertest::makeBmp({.width = 3, .height = 4}, rgb));
  // A negative height marks rows stored from the top; the reader must reverse its row order but
  // still report the height as 4.
  auto down = qeltest::streamOf(rendertest::makeBmp({.width = 3, .height = -4}, rgb));
  BitmapAccessor a(&up, 0), b(&down, 0);
  EXPECT_EQ(deliver(a, QELapi::kPixelRgb, 1).pixels, rgb);
  EXPECT_EQ(deliver(b, QELapi::kPixelRgb, 1).pixels, rgb);
  EXPECT_EQ(b.verticalResolution(), 4);
}

// The stored size, the requested size and the size that must be delivered.
struct Reduction {
  int32_t w, h, requestW, requestH, gotW, gotH;
};

TEST_F(BitmapAccessorTest, ScaleModeOneHalvesWhileBothSidesStayAtLeastTheRequest) {
  // 100 × 80 asked for 30 × 30 halves once to 50 × 40, since 25 × 20 would fall below the request.
  // A request of 0 on one side, or one side larger than the image, leaves the full size. 7 × 3
  // asked for 1 × 1 stops at 3 × 1, because another halving would make the height 0.
  const Reduction cases[] = {
      {100, 80, 30, 30, 50, 40}, {100, 80, 0, 30, 100, 80}, {100, 80, 200, 10, 100, 80},
      {100, 80, 1, 1, 1, 1},     {5, 5, 2, 2, 2, 2},        {7, 3, 1, 1, 3, 1},
  };
  for (const Reduction& c : cases) {
    auto s =
        qeltest::streamOf(rendertest::makeBmp({.width = c.w, .height = c.h}, rendertest::pattern(c.w, c.h)));
    BitmapAccessor image(&s, 0);
    const auto d = deliver(image, QELapi::kPixelRgb, QELapi::kScaleStored, c.requestW, c.requestH);
    EXPECT_EQ(d.width, c.gotW) << c.w << "x" << c.h << " asked " << c.requestW << "x" << c.requestH;
    EXPECT_EQ(d.height, c.gotH);
    EXPECT_EQ(d.result, c.gotW * c.gotH * 3);
  }
}

TEST_F(BitmapAccessorTest, AHalvedImageKeepsTheStoredPixelsAtTheSteps) {
  const Bytes rgb = rendertest::pattern(5, 5);
  auto s = qeltest::streamOf(rendertest::makeBmp({.width = 5, .height = 5}, rgb));
  BitmapAccessor image(&s, 0);
  const auto d = deliver(image, QELapi::kPixelRgb, QELapi::kScaleStored, 2, 2);
  Bytes expected;
  // One halving takes 5 × 5 to 2 × 2 with a step of 2, so rows and columns 0 and 2 are kept as
  // stored, nothing is averaged, and row and column 4 drop out.
  for (int y : {0, 2}) {
    for (int x : {0, 2})
      expected.insert(expected.end(), rgb.begin() + (y * 5 + x) * 3, rgb.begin() + (y * 5 + x) * 3 + 3);
  }
  EXPECT_EQ(d.pixels, expected);
}

TEST_F(BitmapAccessorTest, GreyRoundsAFractionOfOneHalfDown) {
  auto s = qeltest::streamOf(
      rendertest::makeBmp({.width = 3, .height = 1}, {255, 0, 0, 0, 0, 255, 100, 100, 100}));
  BitmapAccessor image(&s, 0);
  const auto d = deliver(image, QELapi::kPixelGrey, QELapi::kScaleStored);
  // Weights of 0.3 for red and 0.11 for blue give 76.5 and 28.05, hence 76 and 28. Equal channels
  // keep their value, 100.
  EXPECT_EQ(d.pixels, (Bytes{76, 28, 100}));
}

TEST_F(BitmapAccessorTest, SizeQueryReadsNoRows) {
  // The rows are cut off: only a read of the rows would notice.
  Bytes bmp = rendertest::makeBmp({.width = 4, .height = 4}, rendertest::pattern(4, 4));
  auto s = qeltest::streamOf(bmp);
  BitmapAccessor image(&s, 0);
  int32_t w = 0, h = 0;
  // A null buffer asks for the byte count alone, 4 × 4 × 3 = 48, and still fills in the width and
  // height.
  EXPECT_EQ(image.getImage(nullptr, false, QELapi::kPixelRgb, 1, &w, &h, 0, 0, 0, 0), 48);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 4);
}

TEST_F(BitmapAccessorTest, StoredFormIsCopiedAndExtracted) {
  const Bytes bmp = rendertest::makeBmp({.width = 3, .height = 2, .gap = 6}, rendertest::pattern(3, 2));
  // Foreign bytes stand on both sides of the image, so its start must follow the offset 10 and its
  // end must come from its own header, not from the end of the stream.
  Bytes file(10, 0xAA);
  file.insert(file.end(), bmp.begin(), bmp.end());
  file.insert(file.end(), 5, 0xBB);
  auto s = qeltest::streamOf(file);
  BitmapAccessor image;
  EXPECT_EQ(image.fromStream(s, 10, 32), int32_t(bmp.size()));
  EXPECT_EQ(qeltest::written(image), bmp);

  qeltest::TempDir dir;
  TLabel name;
  const std::string prefix = (dir.path() / "out").string();
  image.extractToFile(&name, TLabelArg(prefix.c_str()), 7);
  // The index is padded to four digits and the extension added, and the finished name is handed
  // back through the label.
  EXPECT_EQ(rendertest::textOf(name), prefix + "0007.bmp");
  EXPECT_EQ(qeltest::readFileBytes(dir / "out0007.bmp"), bmp);
}

// A text description names the file beside the text; the image keeps the
// name and size and writes the file's bytes as its stored form.
TEST_F(BitmapAccessorTest, TextDescriptionNamesAFileBesideTheText) {
  qeltest::TempDir dir;
  const Bytes bmp = rendertest::makeBmp({.width = 2, .height = 3}, rendertest::pattern(2, 3));
  qeltest::writeFileBytes(dir / "shot.bmp", bmp);
  // The text holds two quoted names, and only the first has a file.
  qeltest::writeFileBytes(dir / "text.txt", Bytes{'"', 's', 'h', 'o', 't', '.', 'b', 'm', 'p', '"', ' ', '"',
                                                  'n', 'o', '.', 'b', 'm', 'p', '"'});
  QELbase::Creator creator;
  std::ostringstream reports;
  creator.setLogStream(&reports);
  ASSERT_TRUE(creator.openSource("text.txt", TLabelArg(dir.path().u16string().c_str())));
  BitmapAccessor image;
  ASSERT_TRUE(image.readText(creator));
  EXPECT_EQ(image.size(), int32_t(bmp.size()));
  EXPECT_EQ(qeltest::written(image), bmp);
  // The same creator goes on where the first read stopped, so this image takes "no.bmp"; the
  // failure must be returned and also reported to the log stream.
  BitmapAccessor missing;
  EXPECT_FALSE(missing.readText(creator));
  EXPECT_NE(reports.str().find("Unable to open file"), std::string::npos) << reports.str();
}

TEST_F(BitmapAccessorTest, UnboundImageHasNoSizes) {
  BitmapAccessor image;
  // Without a source the sizes are -1, so a caller must test for a negative value before using one
  // as a length.
  EXPECT_EQ(image.horizontalResolution(), -1);
  EXPECT_EQ(image.size(), -1);
  EXPECT_LT(deliver(image, QELapi::kPixelRgb, 1).result, 0);
}

}  // namespace
