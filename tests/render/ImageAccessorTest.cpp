/*
 * Binds bitmap accessors to BMP bytes built in memory from known pixels, and checks the decoded
 * pixels, the framed bitmaps and the extracted files against them. The first tests call the
 * decoding methods directly. The later ones go through a fixture that parses command-line options,
 * selects a list entry and prints the image, so a test can check both the printed text and the
 * files left in a temporary folder. Options, their parsed flag and that folder are shared by the
 * print calls of one test, so file numbering carries on from one call to the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "paramtree/PrintOptions.h"
#include "render/BitmapAccessor.h"
#include "render/ColorTransform.h"
#include "render/JPegAccessor.h"
#include "tests/paramtree/ListTextTestSupport.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using rendertest::Bytes;
using rendertest::deliver;

class ImageAccessorTest : public rendertest::ImageLibrary {
 protected:
  // A bound BMP of the pattern.
  struct Bmp {
    // Members are built in declaration order: the stream needs the pixels and the image takes the
    // stream's address, so reordering the fields would use members that do not exist yet. An empty
    // rgb selects the pattern.
    Bmp(int32_t w, int32_t h, Bytes rgb = {})
        : pixels(rgb.empty() ? rendertest::pattern(w, h) : rgb),
          stream(qeltest::streamOf(rendertest::makeBmp({.width = w, .height = h}, pixels))),
          image(&stream, 0) {}
    Bytes pixels;
    std::stringstream stream;
    BitmapAccessor image;
  };
};

TEST_F(ImageAccessorTest, BufferRules) {
  Bmp bmp(4, 3);
  // Width and height carry the request in and the real size back. The result 36 is 4 x 3 pixels of
  // 3 bytes.
  int32_t w = -5, h = -1;
  // Size query: negative requests count as no limit, nothing is allocated.
  EXPECT_EQ(bmp.image.getImage(nullptr, false, QELapi::kPixelRgb, 1, &w, &h, 0, 0, 0, 0), 36);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 3);
  uint8_t* query = nullptr;
  w = h = 0;
  EXPECT_EQ(bmp.image.getImage(&query, false, QELapi::kPixelRgb, 1, &w, &h, 0, 0, 0, 0), 36);
  EXPECT_EQ(query, nullptr);

  // The caller's buffer is filled in place.
  Bytes mine(36, 0);
  // A separate pointer is passed, so the check below can tell whether the call replaced it with a
  // buffer of its own.
  uint8_t* into = mine.data();
  w = h = 0;
  EXPECT_EQ(bmp.image.getImage(&into, false, QELapi::kPixelRgb, 1, &w, &h, 0, 0, 0, 0), 36);
  EXPECT_EQ(into, mine.data());
  EXPECT_EQ(mine, bmp.pixels);

  // Allocating needs a place to return the buffer, and the size needs both its out-parameters;
  // without either the call gives an error code instead of a length.
  EXPECT_EQ(bmp.image.getImage(nullptr, true, QELapi::kPixelRgb, 1, &w, &h, 0, 0, 0, 0), kStreamInvalid);
  EXPECT_EQ(bmp.image.getImage(&into, true, QELapi::kPixelRgb, 1, nullptr, &h, 0, 0, 0, 0), kStreamInvalid);
}

TEST_F(ImageAccessorTest, FitLimitsEachSideOnItsOwn) {
  Bmp bmp(8, 6);
  // Each row is the request, then the expected size. Zero means no limit, a larger limit never
  // enlarges, and proportions are not kept: {4, 0} on 8 x 6 gives 4 x 6.
  const int32_t cases[][4] = {{100, 100, 8, 6}, {4, 0, 4, 6}, {0, 3, 8, 3}, {4, 3, 4, 3}, {8, 2, 8, 2}};
  for (const auto& c : cases) {
    const auto d = deliver(bmp.image, QELapi::kPixelRgb, QELapi::kScaleFit, c[0], c[1]);
    EXPECT_EQ(d.width, c[2]) << c[0] << "x" << c[1];
    EXPECT_EQ(d.height, c[3]);
    EXPECT_EQ(d.result, c[2] * c[3] * 3);
  }
  EXPECT_EQ(deliver(bmp.image, QELapi::kPixelRgb, QELapi::kScaleFit, 100, 100).pixels, bmp.pixels);
  // Grey takes one byte per pixel and rows are not padded: 2 x 2 gives 4, where rows padded to
  // four bytes would give 8.
  const auto grey = deliver(bmp.image, QELapi::kPixelGrey, QELapi::kScaleFit, 2, 2);
  EXPECT_EQ(grey.result, 4);
}

// Border and corners extend the nearest pixel: an even image stays even,
// with no green share from a fill colour at the corners.
TEST_F(ImageAccessorTest, ResamplingAUniformImageKeepsItsColour) {
  Bytes flat;
  for (int i = 0; i < 9; ++i) flat.insert(flat.end(), {100, 50, 200});
  Bmp bmp(3, 3, flat);
  const auto d = deliver(bmp.image, QELapi::kPixelRgb, QELapi::kScaleFit, 2, 2);
  ASSERT_EQ(d.result, 12);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(d.pixels[i * 3], 100, 1) << i;
    EXPECT_NEAR(d.pixels[i * 3 + 1], 50, 1) << i;
    EXPECT_NEAR(d.pixels[i * 3 + 2], 200, 1) << i;
  }
}

TEST_F(ImageAccessorTest, BsplineWeightsSumToOne) {
  for (float f : {0.0f, 0.25f, 0.5f, 0.9f}) {
    float sum = 0;
    // The four samples around a position lie at -1 to 2, and f is the fraction between pixels: f =
    // 0.25 asks for the weights at -1.25, -0.25, 0.75 and 1.75. A sum other than one would
    // brighten or darken even areas.
    for (int m = -1; m <= 2; ++m) sum += QELrender::bsplineWeight(float(m) - f);
    EXPECT_NEAR(sum, 1.0f, 1e-5f) << f;
  }
  EXPECT_NEAR(QELrender::bsplineWeight(0), 4.0f / 6.0f, 1e-6f);
  EXPECT_EQ(QELrender::bsplineWeight(2), 0.0f);
}

// The frame's height comes before its width. A failure code in result gives empty bytes, because a
// negative code cannot serve as a length.
Bytes bitsOf(BitmapAccessor& image, int32_t fh, int32_t fw, int32_t ph, int32_t pw, ColorTransform* t,
             int32_t* result) {
  uint8_t* raw = nullptr;
  *result = image.createBitmapBits(fh, fw, ph, pw, t, &raw);
  Bytes out(raw, raw + (*result > 0 ? *result : 0));
  QELbase::release(raw);
  return out;
}

TEST_F(ImageAccessorTest, BitmapBitsCentreThePictureInABlackFrame) {
  Bytes white(50 * 50 * 3, 255);
  Bmp bmp(50, 50, white);
  int32_t result = 0;
  // The 50 x 50 picture grows until it meets the frame's height, so it becomes 100 x 100 and
  // leaves (200 - 100) / 2 = 50 black columns on each side. White therefore covers columns 50 to
  // 149.
  const Bytes bits = bitsOf(bmp.image, 100, 200, 50, 50, nullptr, &result);
  ASSERT_GT(result, 0);
  auto s = qeltest::streamOf(bits);
  BitmapAccessor framed(&s, 0);
  const auto d = deliver(framed, QELapi::kPixelRgb, 1);
  ASSERT_EQ(d.width, 200);
  ASSERT_EQ(d.height, 100);
  auto at = [&](int x, int y) { return d.pixels[size_t(y * 200 + x) * 3]; };
  EXPECT_EQ(at(49, 50), 0);
  EXPECT_EQ(at(50, 50), 255);
  EXPECT_EQ(at(149, 0), 255);
  EXPECT_EQ(at(150, 99), 0);
}

TEST_F(ImageAccessorTest, BitmapBitsApplyTheTransformAndRefuseAnEmptyFrame) {
  Bmp bmp(1, 1, {100, 50, 20});
  QELbase::TransformMatrix doubleRed;
  doubleRed.set(0, 0, 2);
  ColorTransform transform;
  transform.setPair(0, doubleRed, ColorMask());
  int32_t result = 0;
  // With -1 for all four sizes the picture keeps its own 1 x 1. The 58 bytes are 54 of headers and
  // one row of 3 bytes padded to 4.
  const Bytes bits = bitsOf(bmp.image, -1, -1, -1, -1, &transform, &result);
  ASSERT_EQ(result, 58);
  // BMP stores blue first, so red, doubled from 100 to 200, comes last.
  EXPECT_EQ(Bytes(bits.begin() + 54, bits.begin() + 57), (Bytes{20, 50, 200}));

  // A zero side used to divide by it.
  bitsOf(bmp.image, 0, 10, 5, 5, nullptr, &result);
  EXPECT_EQ(result, kStreamInvalid);
  bitsOf(bmp.image, 10, 10, 0, 0, nullptr, &result);
  // An empty picture is no error; the whole frame is still made. Ten pixels take 30 bytes, padded
  // to 32 a row, so the total is 54 + 10 x 32 = 374.
  EXPECT_EQ(result, 58 + 10 * 32 - 4);
#if !defined(_WIN32)
  EXPECT_EQ(bmp.image.getBitmap(), nullptr);
#endif
}

TEST_F(ImageAccessorTest, OpenImageFileGoesByTheFirstBytes) {
  qeltest::TempDir dir;
  struct Probe {
    const char* name;
    Bytes bytes;
    int32_t code;  // type code, 0 for no image
  };
  const Bytes bmp = rendertest::makeBmp({.width = 1, .height = 1}, {1, 2, 3});
  // The extension does not decide: an empty .jpg and a BMP cut after its signature give no image,
  // and neither does a complete DDS file.
  const Probe probes[] = {
      {"a.bmp", bmp, 32},
      {"a.jpg", qeltest::readFileBytes(rendertest::imageFixture("baseline.jpg")), 16},
      {"a.dds", qeltest::readFileBytes(rendertest::imageFixture("source-dxt1.dds")), 0},
      {"short.bmp", {'B', 'M', 0}, 0},
      {"empty.jpg", {}, 0},
  };
  for (const Probe& p : probes) {
    qeltest::writeFileBytes(dir / p.name, p.bytes);
    ImageAccessor* image = ImageAccessor::openImageFile(TLabelArg((dir / p.name).u16string().c_str()));
    EXPECT_EQ(image ? int32_t(image->typeCode()) : 0, p.code) << p.name;
    QELbase::destroy(image);
  }
  EXPECT_EQ(ImageAccessor::openImageFile(TLabelArg((dir / "missing.bmp").u16string().c_str())), nullptr);
  // Some platforms let a folder be opened and fail only when it is read, so this is a different
  // path from the missing file.
  EXPECT_EQ(ImageAccessor::openImageFile(TLabelArg(dir.path().u16string().c_str())), nullptr);
}

TEST_F(ImageAccessorTest, TextFormNamesTheTypeAndSize) {
  Bmp bmp(7, 2);
  std::ostringstream out;
  bmp.image.writeText(out, 0, nullptr);
  EXPECT_NE(out.str().find("NO_FILE"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find(" # BitmapAccessor (7 x 2)"), std::string::npos) << out.str();
}

// The printer's view of one image entry: options parsed from the
// arguments, the entry at the list path selected, then its text form.
class Extraction : public ImageAccessorTest {
 protected:
  // Only the first call parses; later calls ignore their arguments and go on with the same
  // options. To use new arguments a test must reset the options and clear the parsed flag.
  std::string print(std::vector<const char*> arguments, const char* listPath = "/tex/rgb/0/0/",
                    const char* entry = "90", const char* file = "c:\\content\\box.qel") {
    arguments.push_back("-od");
    arguments.push_back(folder.c_str());
    if (!parsed) {
      // EXPECT is needed here because ASSERT returns without a value, which a function returning a
      // string cannot do.
      EXPECT_TRUE(options.parse(int32_t(arguments.size()), arguments.data()));
    }
    parsed = true;
    options.setRoot(nullptr, QELapi::TextRef(file));
    options.currentListPath() = listPath;
    options.currentEntryName() = entry;
    options.pushPosition();
    listtext::StandInTexture texture;
    options.selectEntry(texture, true);
    options.popPosition();
    std::ostringstream out;
    bmp.image.writeText(out, 0, &options);
    return out.str();
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    // Directory order is unspecified, hence the sort below before names are compared.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  qeltest::TempDir dir;
  std::string folder = dir.path().string();
  PrintOptions options;
  bool parsed = false;
  Bmp bmp{3, 2};
};

TEST_F(Extraction, StoredBytesGoToNumberedFiles) {
  EXPECT_EQ(print({"-extractRGBN", "shot"}), "\"shot0000.bmp\" # BitmapAccessor (3 x 2)");
  EXPECT_EQ(print({}), "\"shot0001.bmp\" # BitmapAccessor (3 x 2)");
  EXPECT_EQ(qeltest::readFileBytes(dir / "shot0000.bmp"), qeltest::written(bmp.image));
  EXPECT_EQ(files(), (std::vector<std::string>{"shot0000.bmp", "shot0001.bmp"}));
}

TEST_F(Extraction, TestOutputIsTheDecodedPixelsAsABmp) {
  // The name joins the prefix, the content file's last path part, the list path and the entry,
  // with slashes turned into underscores: /tex/rgb/0/0/ and 90 become _tex_rgb_0_0_90.
  EXPECT_EQ(print({"-ot", "t"}), "\"t.box.qel.no0._tex_rgb_0_0_90.bmp\" # BitmapAccessor (3 x 2)");
  BitmapAccessor written(TLabelArg((dir / "t.box.qel.no0._tex_rgb_0_0_90.bmp").u16string().c_str()));
  EXPECT_EQ(deliver(written, QELapi::kPixelRgb, QELapi::kScaleStored).pixels, bmp.pixels);
}

TEST_F(Extraction, NothingIsWrittenWithoutAChosenOutput) {
  EXPECT_EQ(print({"-na", "4"}), "\"NO_FILE\" # BitmapAccessor (3 x 2)");
  EXPECT_TRUE(files().empty());
}

TEST_F(Extraction, SuppressedEntriesPrintNothing) {
  EXPECT_EQ(print({"-na", "0", "-extractRGB", "-suppNonExtracted"}), "");
  EXPECT_TRUE(files().empty());
}

// Content and option texts name files inside the output folder only.
TEST_F(Extraction, HostileNamesStayInTheOutputFolder) {
  struct Case {
    std::vector<const char*> arguments;
    const char* listPath;
    const char* entry;
    const char* file;
    const char* written;
  };
  // Separators and colons become underscores and the device name con gets one in front. In the
  // fourth case the last path part is two dots, followed by .RGB and the number, which makes three
  // dots in a row.
  const Case cases[] = {
      {{"-extractRGBN", "../../up"}, "/tex/rgb/0/0/", "90", "box", ".._.._up0000.bmp"},
      {{"-extractRGBN", "/abs/x"}, "/tex/rgb/0/0/", "90", "box", "_abs_x0000.bmp"},
      {{"-extractRGBN", "con"}, "/tex/rgb/0/0/", "90", "box", "_con0000.bmp"},
      {{"-extractRGB"}, "/tex/rgb/0/0/", "90", "c:\\x\\..", "...RGB0000.bmp"},
      {{"-extractRGB"}, "/tex/rgb/0/0/", "90", "c:\\x\\a:b", "a_b.RGB0000.bmp"},
      {{"-ot", "t"}, "/../../rgb/0/", "..\\..\\e:v", "q/../r", "t.q_.._r.no0._.._.._rgb_0_.._.._e_v.bmp"},
  };
  for (const Case& c : cases) {
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e.path());
    options.reset();
    parsed = false;
    print(c.arguments, c.listPath, c.entry, c.file);
    // Exactly one file must be there; one written outside the folder would leave this list empty.
    EXPECT_EQ(files(), (std::vector<std::string>{c.written})) << c.written;
  }
}

// The texts the user is shown.
class Shown final : public qeltest::RegisteredCallback {
 public:
  // The text is formatted at once, since the argument list is valid only during the call.
  int64_t messageV(uint32_t, bool, const QELapi::TextRef*, const QELapi::TextRef* format, va_list args) override {
    TLabel text;
    text.vformat(TLabelArg(*format), args);
    texts.push_back(qeltest::text(text));
    return 0;
  }
  std::vector<std::string> texts;
};

TEST_F(Extraction, AnExistingFileIsNeverReplaced) {
  const Shown shown;
  const Bytes mine{'m', 'i', 'n', 'e'};
  qeltest::writeFileBytes(dir / "shot0000.bmp", mine);
  qeltest::writeFileBytes(dir / "t.box.qel.no0._tex_rgb_0_0_90.bmp", mine);
  // A refused extraction prints an empty name, while the test output further down still prints the
  // name of the file it left alone.
  EXPECT_EQ(print({"-extractRGBN", "shot"}), "\"\" # BitmapAccessor (3 x 2)");
  EXPECT_EQ(qeltest::readFileBytes(dir / "shot0000.bmp"), mine);
  options.reset();
  parsed = false;
  EXPECT_EQ(print({"-ot", "t"}), "\"t.box.qel.no0._tex_rgb_0_0_90.bmp\" # BitmapAccessor (3 x 2)");
  EXPECT_EQ(qeltest::readFileBytes(dir / "t.box.qel.no0._tex_rgb_0_0_90.bmp"), mine);
  ASSERT_EQ(shown.texts.size(), 2u);
  EXPECT_EQ(shown.texts[0], folder + "\\shot0000.bmp exists already and is not replaced");
}

TEST_F(Extraction, AFolderThatCannotTakeTheFileIsReported) {
  const Shown shown;
  // The folder has to change before the first print, which hands it to the parser.
  folder = (dir / "missing").string();
  EXPECT_EQ(print({"-extractRGBN", "shot"}), "\"\" # BitmapAccessor (3 x 2)");
  EXPECT_EQ(shown.texts, (std::vector<std::string>{"Unable to open " + folder + "\\shot0000.bmp"}));
}

TEST_F(Extraction, AnUnreadableImageKeepsNoFile) {
  // The signature is right but the header is missing, so decoding fails after the file type has
  // been recognised.
  std::stringstream broken = qeltest::streamOf(Bytes{'B', 'M', 0, 0});
  bmp.image.bindImage(&broken, 0);
  EXPECT_EQ(print({"-ot", "t"}).substr(0, 9), "\"NO_FILE\"");
  EXPECT_TRUE(files().empty());
}

}  // namespace
