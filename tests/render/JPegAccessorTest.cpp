/*
 * Checks JPEG decoding against reference images and checks how the extent of a stored JPEG is
 * found. An image comes either from a plain .jpg file or from a wrapped form inside a content
 * file, where a four-byte mark and a four-byte total length stand before the JPEG. Locating and
 * copying the bytes works on a stream, but decoding goes through a replaceable decoder function
 * that takes a C file, so it needs a file name. Tests that swap the decoder or register a factory
 * change state outside the test object.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/PrimParam.h"
#include "base/Types.h"
#include "paramtree/ParamListAccessor.h"
#include "render/JPegAccessor.h"
#include "tests/paramtree/AccessorTestSupport.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using rendertest::Bytes;
using rendertest::deliver;

class JPegAccessorTest : public rendertest::ImageLibrary {
 protected:
  // Goes through UTF-16, so folder names outside ASCII are kept on each platform.
  static TLabel pathOf(const std::filesystem::path& p) { return TLabel(p.u16string().c_str()); }
};

// The name is the base of both the .jpg and its reference. With grey set, the scale no longer
// picks the reference and appears just in the test's name.
struct Decode {
  const char* name;
  int32_t scale;
  bool grey;
};

class DjpegMatch : public JPegAccessorTest, public ::testing::WithParamInterface<Decode> {};

// Asking for exactly djpeg's size at 1/scale must choose that reduction and
// give djpeg's pixels byte for byte.
TEST_P(DjpegMatch, PixelsEqualDjpegs) {
  const Decode c = GetParam();
  // For example, progressive at scale 4 reads progressive-1_4.pnm, and with grey set
  // progressive-grey.pnm.
  const std::string reference =
      std::string(c.name) + (c.grey ? "-grey" : "-1_" + std::to_string(c.scale)) + ".pnm";
  const auto expected = rendertest::readPnm(rendertest::imageFixture(reference));
  JPegAccessor image(pathOf(rendertest::imageFixture(std::string(c.name) + ".jpg")));
  // The format follows the reference's channel count and not the grey flag, so a reference with
  // one channel is compared as grey even where the flag is false.
  const uint8_t format = expected.channels == 1 ? QELapi::kPixelGrey : QELapi::kPixelRgb;
  const auto d = deliver(image, format, QELapi::kScaleStored, expected.width, expected.height);
  EXPECT_EQ(d.width, expected.width);
  EXPECT_EQ(d.height, expected.height);
  EXPECT_EQ(d.result, int32_t(expected.pixels.size()));
  EXPECT_EQ(d.pixels, expected.pixels);
}

INSTANTIATE_TEST_SUITE_P(Shots, DjpegMatch,
                         ::testing::Values(Decode{"baseline", 1, false}, Decode{"baseline", 2, false},
                                           Decode{"baseline", 4, false}, Decode{"baseline", 8, false},
                                           Decode{"progressive", 1, false}, Decode{"progressive", 2, false},
                                           Decode{"progressive", 4, false}, Decode{"progressive", 8, false},
                                           Decode{"grey", 1, false}, Decode{"grey", 2, false},
                                           Decode{"grey", 4, false}, Decode{"grey", 8, false},
                                           Decode{"baseline", 1, true}, Decode{"progressive", 1, true}),
                         [](const ::testing::TestParamInfo<Decode>& c) {
                           // Test names must be unique and hold only letters, digits and
                           // underscores, so scale and grey are spelled out: baselineGreyScale1.
                           return std::string(c.param.name) + (c.param.grey ? "Grey" : "") + "Scale" +
                                  std::to_string(c.param.scale);
                         });

TEST_F(JPegAccessorTest, ReductionNeverGoesBelowTheRequest) {
  JPegAccessor image(pathOf(rendertest::imageFixture("baseline.jpg")));
  // 61 x 45: 1/2 gives 31 x 23, 1/4 16 x 12, 1/8 8 x 6.
  const int32_t cases[][4] = {
      {32, 23, 61, 45}, {31, 23, 31, 23}, {17, 1, 31, 23}, {1, 1, 8, 6}, {0, 1, 61, 45}};
  // The smallest reduction that still covers both sides is chosen: 32 wide is more than the 31 of
  // 1/2, so it gets the full size, and 17 is more than the 16 of 1/4, so it gets 1/2. A zero side
  // asks for the full size.
  for (const auto& c : cases) {
    const auto d = deliver(image, QELapi::kPixelRgb, QELapi::kScaleStored, c[0], c[1]);
    EXPECT_EQ(d.width, c[2]) << c[0] << "x" << c[1];
    EXPECT_EQ(d.height, c[3]);
  }
}

// A content file: other bytes, then the wrapped JPEG.
class StoredJPeg : public JPegAccessorTest {
 protected:
  void SetUp() override {
    JPegAccessorTest::SetUp();
    jpeg = qeltest::readFileBytes(rendertest::imageFixture("baseline.jpg"));
    // The filler puts the wrapper at offset 100 and the JPEG itself at 108, so a reader that
    // assumed the start of the file would fail.
    Bytes file(100, 0x5A);
    file.insert(file.end(), {0xFF, 0x71, 0x65, 0x6C});
    // The total counts its own eight bytes of mark and length as well as the JPEG.
    rendertest::put32(file, uint32_t(jpeg.size() + 8));
    file.insert(file.end(), jpeg.begin(), jpeg.end());
    // Bytes after the image: a length taken from the end of the file would be 7 too large.
    file.insert(file.end(), 7, 0);
    qeltest::writeFileBytes(dir / "content.qel", file);
    stream.open(dir / "content.qel", std::ios::in | std::ios::binary);
  }
  void TearDown() override {
    stream.close();
    JPegAccessorTest::TearDown();
  }
  qeltest::TempDir dir;
  Bytes jpeg;
  std::ifstream stream;
};

TEST_F(StoredJPeg, WrappedImageDecodesFromTheContentFile) {
  JPegAccessor image;
  EXPECT_EQ(image.fromStream(stream, 100, 16), int32_t(jpeg.size() + 8));
  // The decoder opens the file by name, so the stream passed above is not enough for decoding.
  image.setFileName(TLabelArg((dir / "content.qel").u16string().c_str()));
  EXPECT_EQ(image.dataLength(), int32_t(jpeg.size()));
  EXPECT_EQ(image.size(), int32_t(jpeg.size() + 8));
  EXPECT_EQ(image.horizontalResolution(), 61);
  const auto d = deliver(image, QELapi::kPixelRgb, QELapi::kScaleStored);
  EXPECT_EQ(d.pixels, rendertest::readPnm(rendertest::imageFixture("baseline-1_1.pnm")).pixels);

  const Bytes stored = qeltest::written(image);
  ASSERT_EQ(stored.size(), jpeg.size() + 8);
  EXPECT_EQ(Bytes(stored.begin() + 8, stored.end()), jpeg);

  TLabel name;
  const std::string prefix = (dir.path() / "img").string();
  // The number is padded to four digits and the extension added. The extracted file holds the JPEG
  // without its wrapper.
  image.extractToFile(&name, TLabelArg(prefix.c_str()), 3);
  EXPECT_EQ(rendertest::textOf(name), prefix + "0003.jpg");
  EXPECT_EQ(qeltest::readFileBytes(dir / "img0003.jpg"), jpeg);
}

TEST_F(JPegAccessorTest, RawFileWritesTheWrappedForm) {
  const auto path = rendertest::imageFixture("progressive.jpg");
  const Bytes jpeg = qeltest::readFileBytes(path);
  JPegAccessor image(pathOf(path));
  // A plain file has no header to skip, yet writing it adds the eight bytes of mark and length, so
  // the stored form is longer than the source.
  EXPECT_EQ(image.headerLength(), 0);
  EXPECT_EQ(image.dataLength(), int32_t(jpeg.size()));
  const Bytes stored = qeltest::written(image);
  ASSERT_EQ(stored.size(), jpeg.size() + 8);
  EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 4), (Bytes{0xFF, 0x71, 0x65, 0x6C}));
  EXPECT_EQ(Bytes(stored.begin() + 8, stored.end()), jpeg);

  // Read back from memory it locates the same bytes; it cannot be decoded there.
  auto s = qeltest::streamOf(stored);
  JPegAccessor back;
  EXPECT_EQ(back.fromStream(s, 0, 16), int32_t(stored.size()));
  EXPECT_EQ(back.dataLength(), int32_t(jpeg.size()));
  EXPECT_EQ(deliver(back, QELapi::kPixelRgb, 1).result, kStreamNoStream);
}

// Reading a list creates its entries by type code; this adds the JPEG to the list types and leaves
// the other codes to the list factory.
QELapi::Param* makeListOrJPeg(int32_t code) {
  if (code == int32_t(JPegAccessor::kTypeCode)) return new JPegAccessor();
  return QELparam::createParamListAccessor(code);
}

// An unwrapped JPEG stored as the last entry of a list reads to the list's
// end, so bytes that a later edit appends behind the list change nothing.
TEST_F(JPegAccessorTest, UnwrappedEntryEndsWithItsList) {
  QELbase::Types::registerFactory(&makeListOrJPeg, true);
  const Bytes jpeg = qeltest::readFileBytes(rendertest::imageFixture("baseline.jpg"));
  const Bytes file = qeltest::contentFile(qeltest::indexed({{qeltest::str8("shot"), 16, jpeg}}));
  for (const size_t appended : {size_t(0), size_t(64)}) {
    Bytes bytes = file;
    // The second round puts 64 foreign bytes behind the list. A JPEG without a wrapper has no
    // length of its own here, so its end must come from the list.
    bytes.resize(bytes.size() + appended, 0xAB);
    auto s = qeltest::memoryStream(bytes);
    ParamListAccessor root(&s, 8, 0, false);
    const auto shot = qeltest::get(root, "shot");
    ASSERT_TRUE(shot) << appended;
    EXPECT_EQ(static_cast<JPegAccessor*>(shot.get())->dataLength(), int32_t(jpeg.size())) << appended;
  }
  QELbase::Types::registerFactory(&makeListOrJPeg, false);
}

// A list that ends the file grows in place when an edit adds to it or
// replaces one of its entries: the new record lands behind the JPEG, which
// still ends where its own entry did.
TEST_F(JPegAccessorTest, UnwrappedEntryEndsAtTheNextRecord) {
  QELbase::Types::registerFactory(&makeListOrJPeg, true);
  const Bytes jpeg = qeltest::readFileBytes(rendertest::imageFixture("baseline.jpg"));
  const qeltest::Child inner = qeltest::listChild("list", {qeltest::intChild("n", 1), {qeltest::str8("shot"), 16, jpeg}});
  // One value repeats the type of the entry it replaces and the other is of a larger type, so
  // replacement is tried with and without a change of type.
  PrimParam<int> same(2);
  PrimParam<double> wider(2.0);
  const struct {
    ParamListOp op;
    const char* path;
    QELapi::Param* value;
  } edits[] = {{kParamListReplace, "list/n", &same},
               {kParamListReplace, "list/n", &wider},
               {kParamListAdd, "list/m", &same}};
  for (const auto& edit : edits) {
    auto s = qeltest::memoryStream(qeltest::contentFile(qeltest::indexed({qeltest::intChild("a", 0), inner})));
    ParamListAccessor root(&s, 8, 0, false);
    const QELapi::TextRef at(edit.path);
    ASSERT_TRUE(edit.op == kParamListAdd ? root.add(at, edit.value, true) : root.replace(at, edit.value, true))
        << edit.path;
    // A second accessor reads the edited stream anew, so the length comes from what was written
    // and not from anything the first one remembers.
    ParamListAccessor fresh(&s, 8, 0, false);
    const auto shot = qeltest::get(fresh, "list/shot");
    ASSERT_TRUE(shot) << edit.path;
    EXPECT_EQ(static_cast<JPegAccessor*>(shot.get())->dataLength(), int32_t(jpeg.size())) << edit.path;
  }
  QELbase::Types::registerFactory(&makeListOrJPeg, false);
}

TEST_F(JPegAccessorTest, WithoutTheDecoderImagesAreEmpty) {
  QELrender::setJPegDecoder(nullptr);
  JPegAccessor image(pathOf(rendertest::imageFixture("baseline.jpg")));
  // A missing decoder gives an empty image with result 0, not an error code; the log is where the
  // cause shows.
  EXPECT_EQ(deliver(image, QELapi::kPixelRgb, 1).result, 0);
  EXPECT_EQ(image.horizontalResolution(), 0);
  EXPECT_EQ(image.verticalResolution(), 0);
  const auto logged = loggedMessages();
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged[0],
            "JPegAccessor::loadJPeg:  The JPeg extractor function was not loaded from QELJPeg.dll");
}

std::atomic<int> gDecodes{0};
// Forwards to the real decoder, so results stay the same while calls are counted.
uint8_t countingDecoder(std::FILE* f, uint8_t** d, bool w, int32_t* n, int32_t* x, int32_t* y, bool g) {
  ++gDecodes;
  return rendertest::companionDecoder()(f, d, w, n, x, y, g);
}

TEST_F(JPegAccessorTest, ResolutionsReadTheHeaderOnce) {
  QELrender::setJPegDecoder(&countingDecoder);
  gDecodes = 0;
  JPegAccessor image(pathOf(rendertest::imageFixture("grey.jpg")));
  EXPECT_EQ(image.horizontalResolution(), 61);
  EXPECT_EQ(image.verticalResolution(), 45);
  // Both sizes come from a single decoder call, so the first query must keep the height for the
  // second.
  EXPECT_EQ(gDecodes.load(), 1);
}

struct BadWrap {
  const char* name;
  Bytes bytes;
  int32_t code;
};

TEST_F(JPegAccessorTest, HostileWrappersAreRefusedBeforeDecoding) {
  // A total of 7 is less than the wrapper's own 8 bytes, and 11 is one more than the 10 bytes
  // present. The last three end before the eight bytes of mark and length are complete, which is
  // reported as reaching past the limit.
  const BadWrap cases[] = {
      {"total below 8", {0xFF, 0x71, 0x65, 0x6C, 7, 0, 0, 0, 1, 2}, kStreamInvalid},
      {"total past the stream", {0xFF, 0x71, 0x65, 0x6C, 11, 0, 0, 0, 1, 2}, kStreamInvalid},
      {"total word cut", {0xFF, 0x71, 0x65, 0x6C, 9, 0}, kStreamBeyondLimit},
      {"three bytes", {0xFF, 0xD8, 0xFF}, kStreamBeyondLimit},
      {"nothing", {}, kStreamBeyondLimit},
  };
  for (const BadWrap& c : cases) {
    auto s = qeltest::streamOf(c.bytes);
    JPegAccessor image;
    EXPECT_EQ(image.bindJPeg(&s, 0, -1), c.code) << c.name;
    EXPECT_EQ(image.fromStream(s, 0, 16), c.code) << c.name;
    // Decoding after a failed bind must give the same code, so the accessor has to keep the error.
    EXPECT_EQ(deliver(image, QELapi::kPixelRgb, 1).result, c.code) << c.name;
  }
  std::ostringstream writeOnly;
  JPegAccessor image;
  EXPECT_EQ(image.bindJPeg(&writeOnly, 0, -1), kStreamNotReadable);
}

TEST_F(JPegAccessorTest, CorruptJPegGivesTheDecoderError) {
  qeltest::TempDir dir;
  // A correct start marker and one complete 16-byte segment, after which the data ends without a
  // frame or any pixels.
  Bytes junk{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  qeltest::writeFileBytes(dir / "bad.jpg", junk);
  JPegAccessor image(TLabelArg((dir / "bad.jpg").u16string().c_str()));
  EXPECT_EQ(deliver(image, QELapi::kPixelRgb, 1).result, kStreamReadFailed);
  EXPECT_EQ(image.horizontalResolution(), 0);
}

// A header that claims 65535 x 65535 pixels is refused before any pixel
// buffer is allocated: its length does not fit 32 bits.
TEST_F(JPegAccessorTest, PixelCountBeyondTheLengthIsRefused) {
  Bytes jpeg = qeltest::readFileBytes(rendertest::imageFixture("baseline.jpg"));
  size_t sof = 0;
  while (sof + 1 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0)) ++sof;
  // The marker FF C0 is followed by two length bytes and one precision byte, so height starts at
  // sof + 5 and width at sof + 7. The check keeps the four writes inside the buffer.
  ASSERT_LT(sof + 9, jpeg.size());
  for (size_t i = sof + 5; i < sof + 9; ++i) jpeg[i] = 0xFF;  // height and width
  qeltest::TempDir dir;
  qeltest::writeFileBytes(dir / "huge.jpg", jpeg);
  JPegAccessor image(TLabelArg((dir / "huge.jpg").u16string().c_str()));
  EXPECT_EQ(image.horizontalResolution(), 0);
  // Grey needs the fewest bytes, one per pixel, and still 65535 x 65535 = 4294836225 exceeds the
  // 2147483647 an int32_t can hold.
  EXPECT_EQ(deliver(image, QELapi::kPixelGrey, 1).result, kStreamReadFailed);
  int32_t n = 0, w = 0, h = 0;
  EXPECT_EQ(rendertest::companionDecoder()(nullptr, nullptr, false, &n, &w, &h, false), 0);
}

}  // namespace
