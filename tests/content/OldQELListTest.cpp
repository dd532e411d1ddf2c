// Old content files (versions 3, 4 and 6) read as trees: the fixtures come
// from tests/fixtures/old/make_old.py, which writes them from the layout
// alone with shots made by cjpeg and ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/IdString.h"
#include "base/PrimParam.h"
#include "base/TransformMatrix.h"
#include "base/Types.h"
#include "base/UserMessage.h"
#include "content/OldMeshAccessor.h"
#include "content/OldPreviewAccessor.h"
#include "content/OldQELLevels.h"
#include "content/OldQELList.h"
#include "paramtree/StreamTable.h"
#include "controls/RolloutControl.h"
#include "render/BitmapAccessor.h"
#include "render/DDSAccessor.h"
#include "render/JPegAccessor.h"
#include "tests/TestSupport.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Param = QELbase::Owned<QELapi::Param>;

// Counts messages that arrive by either entry, the one with variable arguments or the one with a
// va_list, so the total does not depend on which of the two the sender uses.
struct CountingSink final : QELbase::UserMessageCallback {
  int64_t message(uint32_t, bool, const QELapi::TextRef*, const QELapi::TextRef*, ...) override {
    ++count;
    return 0;
  }
  int64_t messageV(uint32_t, bool, const QELapi::TextRef*, const QELapi::TextRef*, va_list) override {
    ++count;
    return 0;
  }
  int32_t count = 0;
};

// Tests open trees from the fixture files or from bytes they have changed. Messages to the user go
// to the sink for the length of one test.
class OldQELListTest : public rendertest::ImageLibrary {
 protected:
  void SetUp() override {
    ImageLibrary::SetUp();
    // The global callback points at a member of this fixture, so TearDown has to clear it before
    // the fixture is destroyed, or later messages would reach a dead object.
    QELbase::userMessageCallback = &sink;
  }
  void TearDown() override {
    QELbase::userMessageCallback = nullptr;
    ImageLibrary::TearDown();
  }

  static QELbase::Owned<OldQELList> open(const std::string& name) {
    const std::string path = qeltest::fixture("old/" + name).string();
    return QELbase::Owned<OldQELList>(QEL_NEW OldQELList(TLabel(path.c_str())));
  }
  // A root over bytes held by the test; the stream outlives the root.
  QELbase::Owned<OldQELList> openBytes(const Bytes& bytes) {
    // The bytes are copied into the stream, so a caller may pass a temporary.
    streams.emplace_back(std::make_unique<std::stringstream>(std::string(bytes.begin(), bytes.end()),
                                                             std::ios::in | std::ios::binary));
    return QELbase::Owned<OldQELList>(QEL_NEW OldQELList(streams.back().get(), 0, false));
  }

  CountingSink sink;
  std::vector<std::unique_ptr<std::stringstream>> streams;
};

template <class T>
T primitive(const QELapi::ParamList& list, const char* path) {
  const Param p(list.getParam(path));
  EXPECT_NE(p, nullptr) << path;
  // A missing value records a failure and gives a default one, so the remaining checks of the test
  // still run.
  if (!p) return T{};
  EXPECT_EQ(p->typeCode(), PrimParam<T>::kTypeCode) << path;
  return static_cast<const PrimParam<T>&>(*p).get();
}

std::string string(const QELapi::ParamList& list, const char* path) {
  const Param p(list.getParam(path));
  if (!p || p->typeCode() != QELbase::kTypeString) return "<none>";
  return qeltest::text(static_cast<const QELapi::TString&>(*p));
}

std::vector<std::string> namesOf(const QELapi::ParamList& list) {
  const TLabel** names = nullptr;
  const int32_t n = list.getNames(&names);
  std::vector<std::string> out;
  // The names are copied as text before the array is released, because the pointers in it must not
  // be used afterwards.
  for (int32_t i = 0; i < n; ++i) out.push_back(qeltest::text(*names[i]));
  QELbase::release(names);
  return out;
}

// Every node and value below the list, asked of each node by its names.
int32_t walk(const QELapi::ParamList& list, int32_t depth = 0) {
  int32_t values = 0;
  for (const std::string& name : namesOf(list)) {
    // The name goes through "%s" because the path argument is a format. A percent sign in a
    // damaged name would otherwise be taken as a conversion.
    const Param child(list.getParam("%s", name.c_str()));
    // A name may be listed although its value cannot be made, as in a damaged file; it is passed
    // over and not counted.
    if (!child) continue;
    ++values;
    // The depth limit ends the walk even if a damaged file made nodes that contain one another.
    if (child->typeCode() == OldQELList::kTypeCode && depth < 16) {
      // The node itself was counted above, so this adds just what lies below it.
      values += walk(static_cast<const QELapi::ParamList&>(*child), depth + 1);
    }
  }
  return values;
}

Bytes fileBytes(const std::string& name) { return qeltest::readFileBytes(qeltest::fixture("old/" + name)); }

// Overwrites four bytes in place without a bounds check; the caller must choose a position with
// four bytes behind it. memcpy is used because the position need not be aligned.
void put32(Bytes& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
void putDouble(Bytes& bytes, size_t at, double v) { std::memcpy(bytes.data() + at, &v, 8); }
uint32_t get32(const Bytes& bytes, size_t at) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// What the tree must answer for one fixture file. Values that are the same in every fixture, such
// as the width, are written directly in the test.
struct FixtureCase {
  const char* file;
  int32_t version;
  int32_t contentType;
  int32_t userId;
  bool motion;
  // 1 gives shots as JPEG and 2 as DDS.
  int32_t imageFormat;
  // 0 for the version 3 file, whose header has no gait.
  double gait;
  double pivot;
  const char* description;
  // The internal name is also the component below "meshes" and "textures" in every path of the
  // file.
  const char* internalName;
};

// Between them the rows cover the three versions, three of the four content types and both image
// formats. The version 4 description keeps its "<GAIT,1.5" text, and the gait of that row is the
// same 1.5.
const FixtureCase kFixtures[] = {
    {"v3.qel", 3, 3, 0, false, 1, 0.0, -0.325, "An oak.", "oaktree"},
    {"v4.qel", 4, 4, 4242, true, 1, 1.5, 0.3, "Walks <GAIT,1.5 slowly", "walker"},
    {"v6.qel", 6, 1, 4242, false, 1, 2.25, -0.5, "Still.", "still"},
    {"v6-dds.qel", 6, 3, 4242, false, 2, 0.0, -0.325, "Surface.", "dds"},
};

TEST_F(OldQELListTest, MetadataAndObjectPropertiesComeFromTheHeaderAndTheLines) {
  for (const FixtureCase& c : kFixtures) {
    SCOPED_TRACE(c.file);
    const auto root = open(c.file);
    // If the version is not accepted the other answers mean nothing, so the test ends here.
    ASSERT_EQ(root->version(), c.version);
    EXPECT_EQ(primitive<int>(*root, "/metadata/version"), c.version);
    EXPECT_EQ(primitive<int>(*root, "/metadata/content type"), c.contentType);
    EXPECT_EQ(primitive<int>(*root, "/metadata/userID"), c.userId);
    EXPECT_EQ(primitive<bool>(*root, "/metadata/isMotionContent"), c.motion);
    EXPECT_EQ(primitive<int>(*root, "/metadata/imageFormat"), c.imageFormat);
    EXPECT_TRUE(primitive<bool>(*root, "/metadata/isKelvaneContent"));
    EXPECT_EQ(string(*root, "/metadata/categoryName"), "Trees");
    EXPECT_EQ(string(*root, "/metadata/contentName"), "Old Oak");
    EXPECT_EQ(string(*root, "/metadata/description"), c.description);
    EXPECT_EQ(string(*root, "/metadata/author"), "A. Maker");
    EXPECT_EQ(string(*root, "/metadata/contactInfo"), "maker@example.org");
    EXPECT_EQ(string(*root, "/metadata/creationDate"), "2001-02-03");
    const Param id(root->getParam("/metadata/id"));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->typeCode(), QELbase::IdString::kTypeCode);
    const uint8_t wantId[8] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
    // The length is asserted first because memcmp below reads eight bytes whatever the string
    // holds.
    ASSERT_EQ(static_cast<const QELbase::IdString&>(*id).length(), 8);
    EXPECT_EQ(std::memcmp(static_cast<const QELbase::IdString&>(*id).bytes(), wantId, 8), 0);

    EXPECT_EQ(primitive<int>(*root, "/object properties/self illumination"), 35);
    EXPECT_EQ(primitive<unsigned char>(*root, "/object properties/channels"), 120);
    EXPECT_DOUBLE_EQ(primitive<double>(*root, "/object properties/gait"), c.gait);
    EXPECT_DOUBLE_EQ(primitive<double>(*root, "/object properties/width"), 2.5);
    EXPECT_DOUBLE_EQ(primitive<double>(*root, "/object properties/height"), 4.0);
    // The scales are the random heights over the height: 3.0 ÷ 4.0 = 0.75 and 5.0 ÷ 4.0 = 1.25.
    EXPECT_DOUBLE_EQ(primitive<double>(*root, "/object properties/randomScaleMin"), 0.75);
    EXPECT_DOUBLE_EQ(primitive<double>(*root, "/object properties/randomScaleMax"), 1.25);
    // The pivot offset is the result of arithmetic on a stored number, so it is compared with a
    // small tolerance.
    EXPECT_NEAR(primitive<double>(*root, "/object properties/pivot offset"), c.pivot, 1e-12);

    EXPECT_EQ(namesOf(*root), (std::vector<std::string>{"metadata", "object properties", "object data"}));
    const Param meshes(root->getParam("/object data/meshes"));
    ASSERT_NE(meshes, nullptr);
    // A file holds one mesh, and its internal name is the sole name at this level.
    EXPECT_EQ(namesOf(static_cast<const QELapi::ParamList&>(*meshes)), std::vector<std::string>{c.internalName});
    EXPECT_TRUE(root->exists("/object data/textures/%s/textures/default/rgb/0/0", c.internalName));
  }
}

TEST_F(OldQELListTest, PathsFollowTheTreeAndNothingElse) {
  const auto root = open("v3.qel");
  // A path without the leading slash is accepted too, and the node it gives still knows its full
  // path.
  const Param metadata(root->getParam("metadata"));
  ASSERT_NE(metadata, nullptr);
  const auto& list = static_cast<const QELapi::ParamList&>(*metadata);
  EXPECT_EQ(qeltest::text(list.getPath()), "/metadata/");
  EXPECT_EQ(list.count(), 14);
  struct Case {
    const char* path;
    bool exists;
  };
  // A slash always separates components, so "oak/tree" is looked for as two levels. Numbers are
  // matched as text: "00" is not "0", and "44" is not rounded to the view at 45.
  const Case cases[] = {
      {"/metadata/version", true},
      {"/metadata/api version", false},           // a name of current files only
      {"/metadata/version/more", false},          // below a value
      {"/Metadata/version", false},               // case-sensitive
      {"/object data/meshes/oaktree/meshes/default/planar mesh", true},
      {"/object data/meshes/oak/tree/meshes", false},
      {"/object data/textures/oaktree/textures/default/alpha/0/0/315", true},
      {"/object data/textures/oaktree/textures/default/alpha/1", false},  // F is 1 in version 3
      {"/object data/textures/oaktree/textures/default/alpha/0/1", false},
      {"/object data/textures/oaktree/textures/default/alpha/00", false},
      {"/object data/textures/oaktree/textures/default/alpha/0/0/44", false},
  };
  for (const Case& c : cases) EXPECT_EQ(root->exists(c.path), c.exists) << c.path;

  const Param ring(root->getParam("/object data/textures/oaktree/textures/default/rgb/0/0"));
  ASSERT_NE(ring, nullptr);
  // Eight views divide the circle in steps of 45 degrees, and the names come in rising order and
  // not sorted as text.
  EXPECT_EQ(namesOf(static_cast<const QELapi::ParamList&>(*ring)),
            (std::vector<std::string>{"0", "45", "90", "135", "180", "225", "270", "315"}));

  // Nothing is returned by reference, not even for a node that getParam finds, because nodes and
  // values are made anew for each request.
  EXPECT_EQ(root->getParamRef("/metadata"), nullptr);
  Param extra(QEL_NEW PrimParam<int>(1));
  // The three calls that would change the tree are refused, for a new name and for an existing
  // one.
  EXPECT_FALSE(root->add("/metadata/x", extra.get(), true));
  EXPECT_FALSE(root->replace("/metadata/version", extra.get(), true));
  EXPECT_FALSE(root->remove("/metadata/version"));
  int32_t change = 7;
  // Applying an operation answers true but sets the change to 0: the call is accepted and nothing
  // has changed. The 7 set before shows that the argument is really written.
  EXPECT_TRUE(root->applyOp(&change, kParamListAdd, TLabel("x"), extra.get()));
  EXPECT_EQ(change, 0);
  // After all the attempts above the version is still the one in the file.
  EXPECT_EQ(primitive<int>(*root, "/metadata/version"), 3);
}

TEST_F(OldQELListTest, AFactoryNodeBecomesARootWhenBoundAndChildrenOutliveTheirParent) {
  Bytes bytes = fileBytes("v4.qel");
  std::stringstream in(std::string(bytes.begin(), bytes.end()), std::ios::in | std::ios::binary);
  // A node made without a stream is empty and answers null to every path asked here, until it is
  // bound.
  QELbase::Owned<OldQELList> node(QEL_NEW OldQELList());
  EXPECT_EQ(node->count(), 0);
  EXPECT_EQ(node->getParam("/metadata/version"), nullptr);
  // Binding at offset 0 turns the empty node into a root; the version it reads from the header
  // decides how the rest is laid out.
  EXPECT_EQ(node->fromStream(in, 0, OldQELList::kTypeCode), 0);
  EXPECT_EQ(node->version(), 4);
  Param metadata(node->getParam("/metadata"));
  // The parent goes before the child is used, so the child must hold the stream on its own
  // account.
  node.reset();
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(primitive<int>(static_cast<const QELapi::ParamList&>(*metadata), "version"), 4);
  // A copy keeps the path of its node and so reads the fields of the same level.
  const Param copy(metadata->clone());
  EXPECT_EQ(qeltest::text(static_cast<const QELapi::ParamList&>(*copy).getPath()), "/metadata/");
  EXPECT_EQ(primitive<int>(static_cast<const QELapi::ParamList&>(*copy), "userID"), 4242);
}

// Nodes of one file share their frame, shot and internal names: the names must stay
// whole after the root has gone and after a node is bound to another stream.
TEST_F(OldQELListTest, CountedNamesOutliveTheRootAndARebinding) {
  const char* const kFrames = "/object data/textures/walker/textures/default/rgb";
  const char* const kShots = "/object data/textures/walker/textures/default/rgb/1/0";
  const std::vector<std::string> frameNames{"0", "1", "2"};
  const std::vector<std::string> shotNames{"0", "180"};
  // The table is shared by everything in the process, so the test compares with the number of
  // entries at the start and not with a fixed number.
  const int32_t held = StreamTable::entryCount();
  auto root = open("v4.qel");
  Param frames(root->getParam(kFrames));
  Param shots(root->getParam(kShots));
  // A second node for the same path shares its names with the first, which makes it show whether
  // dropping one of them harms the other.
  Param again(root->getParam(kShots));
  Param meshes(root->getParam("/object data/meshes"));
  ASSERT_NE(frames, nullptr);
  ASSERT_NE(shots, nullptr);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(meshes, nullptr);
  root.reset();
  std::istringstream other(std::string(64, '\0'), std::ios::in | std::ios::binary);
  for (QELapi::Param* node : {frames.get(), shots.get(), again.get(), meshes.get()}) {
    // The new stream holds 64 zero bytes, from which none of the expected names could be read. The
    // right answers below must therefore come from names kept by the nodes.
    static_cast<OldQELList&>(*node).setStream(&other, 0, false);
  }
  // The file's stream goes with its last binding: only the new one is left.
  EXPECT_EQ(StreamTable::entryCount(), held + 1);
  // The copy is made after the rebinding and its origin is then dropped, so the names have to be
  // counted for the copy as well.
  const Param copy(shots->clone());
  shots.reset();
  EXPECT_EQ(namesOf(static_cast<const QELapi::ParamList&>(*frames)), frameNames);
  EXPECT_EQ(namesOf(static_cast<const QELapi::ParamList&>(*copy)), shotNames);
  EXPECT_EQ(namesOf(static_cast<const QELapi::ParamList&>(*again)), shotNames);
  EXPECT_EQ(namesOf(static_cast<const QELapi::ParamList&>(*meshes)), std::vector<std::string>{"walker"});
}

TEST_F(OldQELListTest, ShotsAreTheTablesImagesForEachViewAndFrame) {
  // make_old.py paints shot (channel, view, frame) in one colour.
  const auto colour = [](int32_t channel, int32_t view, int32_t frame) {
    // View 1, frame 2 of the alpha channel gives 30 + 40 = 70, 20 + 120 = 140 and 200. Every image
    // of the file has its own colour, so one taken from the wrong table entry is noticed.
    return std::vector<int32_t>{(30 + 40 * view) % 256, (20 + 60 * frame) % 256, channel ? 200 : 10};
  };
  const auto root = open("v4.qel");
  for (int32_t channel = 0; channel < 2; ++channel) {
    for (int32_t frame = 0; frame < 3; ++frame) {
      for (int32_t view = 0; view < 2; ++view) {
        SCOPED_TRACE(testing::Message() << channel << " " << frame << " " << view);
        // Below the channel the path gives the frame, a fixed "0" and the angle. With two views,
        // view 1 is the one at 180 degrees.
        Param shot(root->getParam("/object data/textures/walker/textures/default/%s/%d/0/%s",
                                  channel ? "alpha" : "rgb", frame, view ? "180" : "0"));
        ASSERT_NE(shot, nullptr);
        ASSERT_EQ(shot->typeCode(), JPegAccessor::kTypeCode);
        auto& image = static_cast<JPegAccessor&>(*shot);
        uint8_t* pixels = nullptr;
        int32_t w = 0, h = 0;
        ASSERT_GT(image.getImage(&pixels, true, QELapi::kPixelRgb, 0, &w, &h, 0, 0, 0, 0), 0);
        // The block takes over the pixels, so they are freed even when one of the assertions below
        // leaves the test.
        const QELrender::PixelBlock owned(pixels);
        ASSERT_EQ(w, 8);
        ASSERT_EQ(h, 8);
        const std::vector<int32_t> want = colour(channel, view, frame);
        // Pixel 27 is row 3, column 3 of the 8 by 8 image. JPEG does not keep colours exactly, so
        // each channel may differ by 3.
        for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(pixels[3 * 27 + i], want[i], 3) << i;
      }
    }
  }
  // The frame above F and the last alpha image, which runs to the file's end.
  EXPECT_FALSE(root->exists("/object data/textures/walker/textures/default/rgb/3"));
  const Param last(root->getParam("/object data/textures/walker/textures/default/alpha/2/0/180"));
  ASSERT_NE(last, nullptr);
  const auto& jpeg = static_cast<const JPegAccessor&>(*last);
  // No table entry follows the last image, so its length has to come from the size of the file.
  EXPECT_EQ(int64_t(jpeg.offset()) + jpeg.dataLength(), int64_t(fileBytes("v4.qel").size()));
}

TEST_F(OldQELListTest, DdsShotsAndUnknownFormatsAreToldOncePerFile) {
  const auto root = open("v6-dds.qel");
  const Param shot(root->getParam("/object data/textures/dds/textures/default/rgb/0/0/180"));
  ASSERT_NE(shot, nullptr);
  ASSERT_EQ(shot->typeCode(), DDSAccessor::kTypeCode);
  // A DDS file starts with 128 bytes of signature and header, so anything larger holds image data
  // as well.
  EXPECT_GT(static_cast<DDSAccessor&>(*shot).size(), 128);

  Bytes bytes = fileBytes("v6-dds.qel");
  // Byte 112 holds the image format in version 6, and 3 is neither of the two known ones.
  put32(bytes, 112, 3);
  const auto unknown = openBytes(bytes);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(unknown->getParam("/object data/textures/dds/textures/default/rgb/0/0/0"), nullptr);
  }
  // Three requests fail, but the root tells the user once. Otherwise every shot of an unknown file
  // would raise its own message.
  EXPECT_EQ(sink.count, 1);
}

TEST_F(OldQELListTest, ThePreviewHalvesAsBitmapsDoAndWritesAsABmpFile) {
  const auto root = open("v6.qel");
  Param preview(root->getParam("/metadata/preview"));
  ASSERT_NE(preview, nullptr);
  ASSERT_EQ(preview->typeCode(), OldPreviewAccessor::kTypeCode);
  auto& image = static_cast<OldPreviewAccessor&>(*preview);
  // 124 * 98 pixels of 3 bytes make 36456.
  EXPECT_EQ(image.size(), 36456);
  // make_old.py stores blue 2r, green 2c, red r + c at row r, column c.
  const auto stored = [](int32_t r, int32_t c) {
    // The expected colour is given as red, green, blue, the reverse of the stored order, so a
    // reader that does not swap the channels fails. Row 1, column 3 gives 4, 6, 2.
    return std::vector<int32_t>{(r + c) % 256, (2 * c) % 256, (2 * r) % 256};
  };
  struct Case {
    // The step is the number of stored pixels, across and down, for each pixel of the result.
    int32_t requestW, requestH, w, h, step;
    bool grey;
  };
  // Halving 124 by 98 gives 62 by 49 and then 31 by 24. For a request of 30 by 20 it stops there,
  // since the next halving would fall below the request; 49 becomes 24 because the remainder is
  // dropped.
  const Case cases[] = {
      {0, 0, 124, 98, 1, false}, {62, 49, 62, 49, 2, false}, {30, 20, 31, 24, 4, false}, {0, 0, 124, 98, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.requestW << "x" << c.requestH << (c.grey ? " grey" : ""));
    int32_t w = c.requestW, h = c.requestH, length = 0;
    // Without a place for pixels the call gives just the length and the size, which lets a caller
    // allocate first.
    EXPECT_EQ(image.loadBitmap(nullptr, false, &length, &w, &h, c.grey), 1);
    EXPECT_EQ(length, c.w * c.h * (c.grey ? 1 : 3));
    uint8_t* pixels = nullptr;
    // The call above has put the real size in w and h, so the request must be set again before the
    // second call.
    w = c.requestW;
    h = c.requestH;
    ASSERT_EQ(image.loadBitmap(&pixels, true, &length, &w, &h, c.grey), 1);
    const QELrender::PixelBlock owned(pixels);
    ASSERT_EQ(w, c.w);
    ASSERT_EQ(h, c.h);
    // The first two and the last row and column are sampled, so a wrong order of rows or a wrong
    // row length shows up at the far corner.
    for (int32_t y : {0, 1, c.h - 1}) {
      for (int32_t x : {0, 3, c.w - 1}) {
        // Pixels are picked and not averaged: at step 4, column 30 and row 23 of the result are
        // column 120 and row 92 of the stored image.
        const std::vector<int32_t> rgb = stored(y * c.step, x * c.step);
        if (c.grey) {
          // The expected grey weighs red, green and blue by 0.3, 0.59 and 0.11 and uses the
          // renderer's own rounding, so the two agree to the last unit.
          EXPECT_EQ(pixels[y * w + x], QELrender::greyRound(0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2]));
        } else {
          for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(pixels[3 * (y * w + x) + i], rgb[i]);
        }
      }
    }
  }

  // The BMP form read back by the BMP reader gives the full-size pixels.
  const OldPreviewToBitmap bitmap(image);
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_EQ(bitmap.toStream(out, 0), OldPreviewToBitmap::kFileSize);
  // The written form is read by the ordinary BMP reader, which checks the header and the row order
  // together.
  BitmapAccessor reader(&out, 0);
  uint8_t* bmp = nullptr;
  uint8_t* raw = nullptr;
  int32_t w = 0, h = 0, length = 0;
  ASSERT_EQ(reader.loadBitmap(&bmp, true, &length, &w, &h, false), 1);
  const QELrender::PixelBlock ownedBmp(bmp);
  ASSERT_EQ(w, 124);
  ASSERT_EQ(h, 98);
  // A request of 0 by 0 asks for the full size, so the sizes left by the BMP reader are cleared
  // first.
  w = h = 0;
  ASSERT_EQ(image.loadBitmap(&raw, true, &length, &w, &h, false), 1);
  const QELrender::PixelBlock ownedRaw(raw);
  // Both images are 124 by 98 in three channels, so the length of the second call holds for the
  // first block too.
  EXPECT_EQ(std::memcmp(bmp, raw, size_t(length)), 0);
}

TEST_F(OldQELListTest, HeaderFieldsReadByVersionAndTablesStayInBounds) {
  const auto v3 = open("v3.qel");
  struct Case {
    QELold::Field field;
    // The type code the caller wants the value in: 6 is an integer and 9 a double, whatever type
    // the field has in the file.
    uint32_t code;
    double value;  // NAN: no value
  };
  // The view count is given as an integer but refused for codes 10 and 0. The gait is refused
  // because version 3 has none, while the frame count, missing as well, is answered with 1.
  const Case cases[] = {{QELold::Field::kViews, 6, 8},   {QELold::Field::kWidth, 9, 2.5},
                        {QELold::Field::kFrames, 9, 1},  // absent in version 3: always int 1
                        {QELold::Field::kSelfIllumination, 6, 35}, {QELold::Field::kGait, 8, NAN},
                        {QELold::Field::kViews, 10, NAN}, {QELold::Field::kViews, 0, NAN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.field) << " code " << c.code);
    const Param p(v3->readMetadataPrimitive(c.field, c.code));
    if (std::isnan(c.value)) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr);
    // Any type other than the two asked for becomes NaN, which cannot equal the wanted value and
    // so fails the row.
    const double got = p->typeCode() == 6   ? static_cast<const PrimParam<int>&>(*p).get()
                       : p->typeCode() == 9 ? static_cast<const PrimParam<double>&>(*p).get()
                                            : NAN;
    EXPECT_EQ(got, c.value);
  }

  // The last RGB image ends where alpha image 0 begins.
  const Bytes bytes = fileBytes("v3.qel");
  int64_t offset = 0, size = 0;
  // The arguments are the channel, frame, view and number of views; view 7 of 8 is the last RGB
  // image of this one-frame file.
  ASSERT_TRUE(v3->getImageOffsetAndSize(&offset, &size, 0, 0, 7, 8));
  // In version 3 the place of the alpha table is at byte 80. The inner read finds the table, and
  // the outer one its first entry, the offset of alpha image 0.
  EXPECT_EQ(offset + size, int64_t(get32(bytes, get32(bytes, 80))));
  ASSERT_TRUE(v3->getImageOffsetAndSize(&offset, &size, 1, 0, 7, 8));
  EXPECT_EQ(offset + size, int64_t(bytes.size()));
  struct Bounds {
    int32_t frame, view, views;
  };
  // Each row breaks one limit: frame 1 of a single frame, view 8 of 8, a negative frame, a
  // negative view and no views at all. All must be refused before a table is read.
  for (const Bounds& b : {Bounds{1, 0, 8}, Bounds{0, 8, 8}, Bounds{-1, 0, 8}, Bounds{0, -1, 8}, Bounds{0, 0, 0}}) {
    EXPECT_FALSE(v3->getImageOffsetAndSize(&offset, &size, 0, b.frame, b.view, b.views)) << b.frame << " " << b.view;
  }
}

// Halving is repeated, so 130 goes to 65 and then 32.5, and -120 to -60 and -30. The integer part
// decides: 50.9 has 50 and stays, 51 has 51 and becomes 25.5. Values whose integer part does not
// fit in 32 bits, such as 1e10, are left as they are.
TEST_F(OldQELListTest, ThePivotHalvesOnlyWhileItsIntegerPartFitsAndExceedsFifty) {
  struct Case {
    double x, halved;
  };
  const Case cases[] = {{130.0, 32.5}, {50.0, 50.0}, {-120.0, -30.0}, {50.9, 50.9}, {51.0, 25.5}, {1e10, 1e10},
                        {-3e9, -3e9},  {0.0, 0.0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(OldQELLevels::halvePivot(c.x), c.halved) << c.x;
  // Infinity would never shrink by halving, and NaN has no integer part; both must come back
  // without a loop.
  EXPECT_TRUE(std::isinf(OldQELLevels::halvePivot(INFINITY)));
  EXPECT_TRUE(std::isnan(OldQELLevels::halvePivot(NAN)));
}

TEST_F(OldQELListTest, ViewsAndContentTypesFollowTheCounts) {
  struct ViewCase {
    double angle;
    int32_t views, view;
  };
  // The angle is divided by the step and rounded to the nearest view. With 8 views 22.4 is still
  // view 0 and 22.5 is view 1, while 337.5 rounds up to 8 and wraps to 0.
  const ViewCase views[] = {{0, 8, 0}, {315, 8, 7}, {337.5, 8, 0}, {22.4, 8, 0}, {22.5, 8, 1}, {180, 1, 0}};
  for (const ViewCase& c : views) EXPECT_EQ(OldQELLevels::viewOfAngle(c.angle, c.views), c.view) << c.angle;
  struct TypeCase {
    int32_t views, frames, type;
  };
  // More than one frame adds 1 to the type and more than one view adds 2, starting from 1. Counts
  // of 0 are treated as 1.
  const TypeCase types[] = {{1, 1, 1}, {1, 24, 2}, {8, 1, 3}, {8, 5, 4}, {0, 0, 1}};
  for (const TypeCase& c : types) EXPECT_EQ(OldQELLevels::contentType(c.views, c.frames), c.type);
}

TEST_F(OldQELListTest, TheRolloutsCarryTheirStates) {
  struct Case {
    const char* file;
    const char* name;
    bool enabled, visible;
  };
  // Motion is shown for the version 4 file with its three frames and hidden for the version 3
  // file, which has one. Randomize is hidden even where it is enabled.
  const Case cases[] = {{"v3.qel", "Parameters", true, true}, {"v3.qel", "Motion", false, false},
                        {"v4.qel", "Motion", true, true},     {"v4.qel", "Randomize", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " " << c.name);
    const auto root = open(c.file);
    const Param first(root->getParam("/object properties/%s", c.name));
    const Param second(root->getParam("/object properties/%s", c.name));
    ASSERT_NE(first, nullptr);
    // Two requests must give two objects, or a change made to the controls of one user would
    // appear in those of another.
    ASSERT_NE(first.get(), second.get());
    ASSERT_EQ(first->typeCode(), RolloutControl::kTypeCode);
    const auto& rollout = static_cast<const RolloutControl&>(*first);
    EXPECT_EQ(qeltest::text(*rollout.getKey()), c.name);
    EXPECT_EQ(qeltest::text(*rollout.getCaption()), c.name);
    EXPECT_EQ(rollout.isEnabled(), c.enabled);
    EXPECT_EQ(rollout.isVisible(), c.visible);
  }
}

TEST_F(OldQELListTest, ThePlanarTransformScalesByTheSizeAndMovesByThePivot) {
  const auto root = open("v3.qel");
  EXPECT_NE(Param(root->getParam("/object data/meshes/oaktree/meshes/default/planar mesh")), nullptr);
  const Param matrix(root->getParam("/object data/meshes/oaktree/meshes/default/planar transform matrix"));
  ASSERT_NE(matrix, nullptr);
  ASSERT_EQ(matrix->typeCode(), QELbase::TransformMatrix::kTypeCode);
  QELbase::TransformMatrix want;
  // Scaling comes before moving, and the order matters because the pivot shift is already in
  // scaled units: 2.5 * -0.325 = -0.8125 along x.
  want.scale(2.5, 2.5, 4.0);
  want.translate(2.5 * -0.325, 0, 0);
  const auto& got = static_cast<const QELbase::TransformMatrix&>(*matrix);
  // All sixteen elements are compared, so a stray shift along y or z is noticed too.
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < 4; ++j) EXPECT_NEAR(got(i, j), want(i, j), 1e-12) << i << j;
  }
}

// Each row damages one field of the version 4 fixture; the tree answers what
// the row says and a walk of the whole tree stays inside the file.
TEST_F(OldQELListTest, HostileFilesGiveNullsNeverACrash) {
  const Bytes good = fileBytes("v4.qel");
  // In version 4 the offsets of the mesh, the RGB table and the alpha table are at 64, 80 and 88.
  // They are read from the good file, so the damage lands on the right entries wherever the
  // fixture puts them.
  const uint32_t rgbTable = get32(good, 80), alphaTable = get32(good, 88), mesh = get32(good, 64);
  const char* kShot = "/object data/textures/walker/textures/default/rgb/0/0/0";
  const char* kLastRgb = "/object data/textures/walker/textures/default/rgb/2/0/180";
  const char* kChannel = "/object data/textures/walker/textures/default/rgb";
  struct Case {
    const char* what;
    // A function object is used because some of the changes capture the offsets read above.
    std::function<void(Bytes&)> damage;
    const char* path;
    // Whether the path must still give a value; not every kind of damage makes its node disappear.
    bool answers;
  };
  // An image ends where the next begins, so a next offset below its own would give a negative
  // length and must be refused. The pivot follows two vertices, at mesh + 16 + 48, and 1e300 is
  // still a number to return. The preview answers even past the end, since making it does not read
  // its pixels.
  const Case cases[] = {
      {"version 5", [](Bytes& b) { put32(b, 0, 5); }, "/metadata/version", false},
      {"version 7", [](Bytes& b) { put32(b, 0, 7); }, "/metadata", false},
      {"RGB table past the end", [&](Bytes& b) { put32(b, 80, uint32_t(b.size())); }, kShot, false},
      {"negative table offset", [](Bytes& b) { put32(b, 80, 0x80000000u); }, kShot, false},
      {"next image before this one", [&](Bytes& b) { put32(b, rgbTable + 8, get32(b, rgbTable) - 1); }, kShot,
       false},
      {"image past the end", [&](Bytes& b) { put32(b, rgbTable, uint32_t(b.size()) + 10); }, kShot, false},
      {"first alpha before the last RGB", [&](Bytes& b) { put32(b, alphaTable, 16); }, kLastRgb, false},
      {"huge frame count", [](Bytes& b) { put32(b, 52, 0x7FFFFFFF); }, kChannel, false},
      {"huge view count", [](Bytes& b) { put32(b, 48, 0x7FFFFFFF); }, "/object data/textures/walker/textures/default/rgb/0/0", false},
      {"negative view count", [](Bytes& b) { put32(b, 48, 0xFFFFFFFF); }, kShot, false},
      {"frame count 0 counts as 1", [](Bytes& b) { put32(b, 52, 0); }, "/object data/textures/walker/textures/default/rgb/0", true},
      {"mesh past the end", [](Bytes& b) { put32(b, 64, 0x7FFFFFF0); }, "/object properties/pivot offset", false},
      {"huge vertex count", [&](Bytes& b) { put32(b, mesh, 0x7FFFFFFF); }, "/object properties/pivot offset", false},
      {"pivot of 1e300", [&](Bytes& b) { putDouble(b, mesh + 16 + 24 * 2, 1e300); }, "/object properties/pivot offset", true},
      {"preview past the end", [](Bytes& b) { put32(b, 72, 0x7FFFFF00); }, "/metadata/preview", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row starts from an undamaged copy, so the faults do not add up.
    Bytes bytes = good;
    c.damage(bytes);
    const auto root = openBytes(bytes);
    const Param answer(root->getParam(c.path));
    EXPECT_EQ(answer != nullptr, c.answers);
    // The number of values is not compared. The walk asks for all the other nodes and has to come
    // to an end without leaving the file.
    walk(*root);
  }
}

// What a request gave, for comparing two ways of asking: lists by path and
// names, strings by text, numbers by value, other values by type and size.
std::string describe(const QELapi::Param* p) {
  if (!p) return "null";
  std::ostringstream out;
  // The type code leads the text, so an integer 3 and a string "3" do not look alike.
  out << p->typeCode() << ":";
  if (p->typeCode() == OldQELList::kTypeCode) {
    const auto& list = static_cast<const QELapi::ParamList&>(*p);
    out << qeltest::text(list.getPath());
    // The names are part of a list's text, so two nodes with equal paths but different children
    // are told apart.
    for (const std::string& name : namesOf(list)) out << "|" << name;
  } else if (p->typeCode() == QELbase::kTypeString) {
    out << qeltest::text(static_cast<const QELapi::TString&>(*p));
  } else if (p->typeCode() == PrimParam<int>::kTypeCode) {
    out << static_cast<const PrimParam<int>&>(*p).get();
  } else if (p->typeCode() == PrimParam<double>::kTypeCode) {
    out << static_cast<const PrimParam<double>&>(*p).get();
  } else {
    // For the remaining types the size has to do; such values count as equal when type and size
    // agree.
    out << p->size();
  }
  return out.str();
}

// The path asked of each node in turn, one component at a time; a path
// ending in "/" gives the node it ends at.
Param stepwise(const QELapi::ParamList& root, const std::string& path, bool* found) {
  std::vector<std::string> parts;
  std::string part;
  // The first character is dropped as the leading slash, so a path has to begin with one.
  // "/metadata/version" leaves "metadata" in parts and "version" in part.
  for (char c : path.substr(1)) {
    if (c != '/') {
      part.push_back(c);
      continue;
    }
    parts.push_back(part);
    part.clear();
  }
  Param node;
  const QELapi::ParamList* at = &root;
  for (size_t i = 0; i < parts.size(); ++i) {
    const TLabel name(parts[i].c_str());
    // The child is made before reset lets go of the old node, so the list that at points to is
    // still alive during the call.
    node.reset(at->getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(&name)));
    // A value or nothing in the middle of the path ends the search. found is not written in that
    // case and keeps the false set by the caller.
    if (!node || node->typeCode() != OldQELList::kTypeCode) return nullptr;
    at = static_cast<const QELapi::ParamList*>(node.get());
  }
  // The path ended in a slash, so the last node reached is the answer and no further name is
  // looked up.
  if (part.empty()) {
    *found = node != nullptr;
    return node;
  }
  const TLabel name(part.c_str());
  *found = at->exists(QELapi::TextRef(), static_cast<const QELapi::TString*>(&name));
  // The value is asked for apart from exists(), so a name that exists but cannot be made shows as
  // true together with null.
  return Param(at->getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(&name)));
}

// A whole path is walked without making the nodes between: it must answer
// as the nodes asked one by one do, for sound and damaged files alike.
TEST_F(OldQELListTest, AWholePathAnswersAsItsNodesAskedOneByOne) {
  const Bytes v4 = fileBytes("v4.qel");
  const uint32_t rgbTable = get32(v4, 80);
  struct File {
    const char* what;
    Bytes bytes;
    // Takes the place of "@" in the paths below.
    const char* internalName;
  };
  std::vector<File> files;
  for (const FixtureCase& f : kFixtures) files.push_back({f.file, fileBytes(f.file), f.internalName});
  // Each variant starts from its own copy of the version 4 file and keeps "walker" as the internal
  // name, even where the damage has removed that line.
  const auto damaged = [&](const char* what, const std::function<void(Bytes&)>& damage) {
    Bytes bytes = v4;
    damage(bytes);
    files.push_back({what, bytes, "walker"});
  };
  // The lengths run from an empty file over cuts in the header and the text, which starts at 96,
  // to one that loses the last nine bytes.
  for (size_t n : {size_t(0), size_t(60), size_t(100), size_t(140), size_t(200), v4.size() / 2, v4.size() - 9}) {
    damaged("truncated", [n](Bytes& b) { b.resize(n); });
  }
  damaged("huge frame count", [](Bytes& b) { put32(b, 52, 0x7FFFFFFF); });
  damaged("frame count 0", [](Bytes& b) { put32(b, 52, 0); });
  damaged("negative view count", [](Bytes& b) { put32(b, 48, 0xFFFFFFFF); });
  damaged("version 5", [](Bytes& b) { put32(b, 0, 5); });
  damaged("RGB table past the end", [](Bytes& b) { put32(b, 80, uint32_t(b.size())); });
  // The entry 8 bytes into the table belongs to the next image. Set below the first image's
  // offset, it leaves that image without a valid length.
  damaged("next image before this one", [&](Bytes& b) { put32(b, rgbTable + 8, get32(b, rgbTable) - 1); });
  damaged("mesh past the end", [](Bytes& b) { put32(b, 64, 0x7FFFFFF0); });

  // Many of these paths must fail, among them names below a value, wrong case and numbers out of
  // range. Those ending in a slash ask for the node itself, which "width/" cannot give because it
  // is a value.
  const char* const kPaths[] = {
      "/metadata/version",
      "/metadata/contentName",
      "/metadata/preview",
      "/metadata/",
      "/metadata/version/more",
      "/object properties/Parameters",
      "/object properties/pivot offset",
      "/object properties/width/",
      "/object data/meshes",
      "/object data/meshes/",
      "/object data/meshes/@/",
      "/object data/meshes/@/meshes/default/editMesh",
      "/object data/meshes/@/meshes/default/planar transform matrix",
      "/object data/meshes/@/meshes/default/",
      "/object data/meshes/@/meshes/other/editMesh",
      "/object data/meshes/wrong/meshes",
      "/object data/textures/@/textures/default/rgb",
      "/object data/textures/@/textures/default/rgb/0/",
      "/object data/textures/@/textures/default/rgb/0/0",
      "/object data/textures/@/textures/default/rgb/0/0/",
      "/object data/textures/@/textures/default/rgb/0/0/0",
      "/object data/textures/@/textures/default/alpha/1/0/90",
      "/object data/textures/@/textures/default/alpha/2/0/180",
      "/object data/textures/@/textures/default/rgb/00/0/0",
      "/object data/textures/@/textures/default/rgb/3/0",
      "/object data/textures/@/textures/default/rgb/0/1/0",
      "/object data/textures/@/textures/default/rgb/0/0/0/more",
      "/object data/textures/@/textures/default/rgb/0/0/44",
      "/Metadata/version",
      "/nothing/at/all",
  };
  for (const File& file : files) {
    SCOPED_TRACE(file.what);
    const auto root = openBytes(file.bytes);
    for (const char* pattern : kPaths) {
      std::string path = pattern;
      if (const size_t at = path.find('@'); at != std::string::npos) path.replace(at, 1, file.internalName);
      SCOPED_TRACE(path);
      bool found = false;
      const Param expected = stepwise(*root, path, &found);
      // The whole path is resolved in one call on the root, while the expected answer came from a
      // separate request at each level.
      const Param whole(root->getParam("%s", path.c_str()));
      EXPECT_EQ(describe(whole.get()), describe(expected.get()));
      // exists() is compared on its own, because it may be answered without making the value.
      EXPECT_EQ(root->exists("%s", path.c_str()), found);
    }
  }
}

TEST_F(OldQELListTest, LinesUpTo1199CharactersReadWholeAndLongerOnesFail) {
  const Bytes good = fileBytes("v3.qel");
  // The text block starts at 88 in version 3; line 0 is "Trees".
  const auto withFirstLine = [&](size_t length) {
    // The 88 header bytes stay, and the five letters of "Trees" are replaced, but not the line end
    // behind them. What follows shifts by length - 5 while the stored offsets do not, so just the
    // text lines are asked for.
    Bytes bytes(good.begin(), good.begin() + 88);
    bytes.insert(bytes.end(), length, 'x');
    bytes.insert(bytes.end(), good.begin() + 88 + 5, good.end());
    return bytes;
  };
  const auto whole = openBytes(withFirstLine(1199));
  EXPECT_EQ(string(*whole, "/metadata/categoryName"), std::string(1199, 'x'));
  // The next line is checked too: after a line of the greatest length the reader must stand at the
  // right place.
  EXPECT_EQ(string(*whole, "/metadata/contentName"), "Old Oak");
  const auto tooLong = openBytes(withFirstLine(1200));
  EXPECT_EQ(string(*tooLong, "/metadata/categoryName"), "<none>");
  // Lines are found by passing those before them, so one that is too long also makes the later
  // ones unreadable.
  EXPECT_EQ(string(*tooLong, "/metadata/creationDate"), "<none>");
  // The lines are numbered 0 to 6, so 7 and -1 lie just outside on either side.
  EXPECT_EQ(tooLong->readMetadataString(7), nullptr);
  EXPECT_EQ(tooLong->readMetadataString(-1), nullptr);
}

// The text of a line ends at its first zero byte; only the internal name
// (line 3, the name of the mesh and texture nodes) drops its slashes.
// The version 3 file with text line index (its block starts at 88) replaced.
Bytes withLine(int32_t index, const std::string& text) {
  const Bytes good = fileBytes("v3.qel");
  // Lines have no stored positions, so the start is found by stepping past as many line ends as
  // the index says.
  size_t start = 88;
  for (int32_t i = 0; i < index; ++i)
    start = size_t(std::find(good.begin() + start, good.end(), '\n') - good.begin()) + 1;
  // The end is the place of the line end itself, which stays in the file behind the new text.
  const size_t end = size_t(std::find(good.begin() + start, good.end(), '\n') - good.begin());
  Bytes bytes(good.begin(), good.begin() + start);
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.insert(bytes.end(), good.begin() + end, good.end());
  return bytes;
}

TEST_F(OldQELListTest, ALineEndsAtItsFirstZeroByteAndOnlyTheInternalNameDropsSlashes) {
  using namespace std::string_literals;
  struct Case {
    int32_t line;
    std::string text;
    std::string read;
  };
  // The texts carry the s suffix so that they keep their zero bytes. In "/a/\0b/" the text is cut
  // at the zero first and loses its slashes afterwards, which gives "a". A name of slashes alone
  // becomes empty, and the mesh level still has that one empty name.
  const Case cases[] = {
      {0, "ab\0cd"s, "ab"},       {0, "\0x"s, ""},        {0, "a/b", "a/b"},    {1, "x\0\0"s, "x"},
      {3, "oak/tree", "oaktree"}, {3, "oak\0/x"s, "oak"}, {3, "/a/\0b/"s, "a"}, {3, "//", ""},
  };
  for (const Case& c : cases) {
    const auto root = openBytes(withLine(c.line, c.text));
    // The internal name is not among the metadata strings, so it is read as the name of the node
    // below "meshes".
    if (c.line == 3) {
      const Param meshes(root->getParam("/object data/meshes"));
      ASSERT_NE(meshes, nullptr) << c.read;
      EXPECT_EQ(namesOf(static_cast<const QELapi::ParamList&>(*meshes)), std::vector<std::string>{c.read});
    } else {
      EXPECT_EQ(string(*root, c.line == 0 ? "/metadata/categoryName" : "/metadata/contentName"), c.read);
    }
  }
}

// A root reads its lines from the bytes it read when bound; read from the
// stream instead (after another binding), every line gives the same text,
// the same failure and the same log entry.
TEST_F(OldQELListTest, LinesReadFromTheBoundBytesAsFromTheStream) {
  std::vector<Bytes> files;
  for (const char* name : {"v3.qel", "v4.qel", "v6.qel"}) files.push_back(fileBytes(name));
  // 1199 characters is the longest line that can be read. The two longer ones stand at other
  // lines, so the failure begins in the middle of the block.
  files.push_back(withLine(0, std::string(1199, 'x')));
  files.push_back(withLine(2, std::string(1200, 'x')));
  files.push_back(withLine(6, std::string(1300, 'x')));
  // Cut inside every line of the block and just past each "\n", for each
  // version's place of the block.
  const std::pair<const char*, size_t> kBlocks[] = {{"v3.qel", 88}, {"v4.qel", 96}, {"v6.qel", 132}};
  for (const auto& [name, block] : kBlocks) {
    const Bytes whole = fileBytes(name);
    for (size_t at = block, line = 0; line < 7; ++line) {
      const size_t end = size_t(std::find(whole.begin() + at, whole.end(), '\n') - whole.begin());
      // Two cuts are made for each line, one in the middle of its text and one just behind its
      // line end, where the next line is empty at the end of the file.
      files.emplace_back(whole.begin(), whole.begin() + (at + end) / 2);
      files.emplace_back(whole.begin(), whole.begin() + end + 1);
      at = end + 1;
    }
  }
  const auto readAll = [&](const OldQELList& root) {
    std::vector<std::string> out;
    // The range goes one past each end of the valid lines, so refusals are compared as well as
    // texts.
    for (int32_t i = -1; i <= 7; ++i) {
      // Clearing the log before each line ties every entry to the line that caused it.
      QELbase::errorLog->clear();
      const Param line(root.readMetadataString(i));
      out.push_back(line ? qeltest::text(static_cast<const QELapi::TString&>(*line)) : "<none>");
      for (const std::string& message : loggedMessages()) out.push_back("log: " + message);
    }
    out.push_back(string(root, "/metadata/author"));
    const Param kelvane(root.getParam("/metadata/isKelvaneContent"));
    out.push_back(kelvane ? std::to_string(static_cast<const PrimParam<bool>&>(*kelvane).get()) : "<none>");
    // Covers the use of the internal name inside a path, which takes another way to the lines than
    // readMetadataString does.
    out.push_back(namesOf(root).empty() ? "" : std::to_string(root.exists("/object data/meshes/%s", "walker")));
    return out;
  };
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    const auto root = openBytes(files[i]);
    const std::vector<std::string> bound = readAll(*root);
    // Bound again to the stream it already had, the root no longer uses the bytes read at the
    // first binding. Both readings therefore see the same data by different ways.
    root->setStream(streams.back().get(), 0, false);
    EXPECT_EQ(readAll(*root), bound);
  }
}

// Node paths of every length: the internal name sets the length of every
// path below the meshes and textures levels.
TEST_F(OldQELListTest, NodePathsHoldTheWholeInternalNameHoweverLong) {
  // The longest name is also the longest line that can be read. The others run from a single
  // character upwards, with four neighbouring lengths in a row, so a fixed size for paths would
  // show up.
  for (const size_t length : {1, 60, 73, 74, 75, 76, 150, 1199}) {
    const std::string name(length, 'n');
    SCOPED_TRACE(length);
    const auto root = openBytes(withLine(3, name));
    const std::string variants = "/object data/meshes/" + name + "/meshes/";
    const Param meshes(root->getParam("/object data/meshes"));
    ASSERT_NE(meshes, nullptr);
    // The node is reached from its parent here and by a whole path below, because the path text is
    // put together differently in the two cases.
    const Param named(static_cast<const QELapi::ParamList&>(*meshes).getParam("%s", name.c_str()));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(qeltest::text(static_cast<const QELapi::ParamList&>(*named).getPath()),
              "/object data/meshes/" + name + "/");
    const Param byPath(root->getParam("%sdefault", variants.c_str()));
    ASSERT_NE(byPath, nullptr);
    const auto& mesh = static_cast<const QELapi::ParamList&>(*byPath);
    EXPECT_EQ(qeltest::text(mesh.getPath()), variants + "default/");
    EXPECT_EQ(namesOf(mesh), (std::vector<std::string>{"planar mesh", "editMesh", "planar transform matrix"}));
    // The copy must have the full path as well, however long the name in it is.
    const Param copy(byPath->clone());
    EXPECT_EQ(qeltest::text(static_cast<const QELapi::ParamList&>(*copy).getPath()), variants + "default/");
    EXPECT_TRUE(root->exists("/object data/textures/%s/textures/default/rgb/0/0", name.c_str()));
  }
}

// A node made by its parent copies its bytes as the root does, also once the
// root is gone.
TEST_F(OldQELListTest, ANodeCopiesTheFilesBytesAsItsRootDoes) {
  const Bytes good = fileBytes("v4.qel");
  auto root = openBytes(good);
  Param node(root->getParam("/object data/meshes"));
  ASSERT_NE(node, nullptr);
  // The node stands for the level of the meshes, but copying bytes works on the whole file and
  // counts from its start.
  auto& child = static_cast<OldQELList&>(*node);
  struct Copy {
    int32_t from;
    int32_t size;
  };
  const int32_t total = int32_t(good.size());
  // The ranges are a plain one at the start, one that ends exactly at the end of the file, one
  // that goes a byte too far and one that begins past the end.
  const Copy copies[] = {{0, 16}, {total - 7, 7}, {total - 7, 8}, {total + 1, 1}};
  // The answer joins the result and the bytes written, so a failed copy that leaves some bytes
  // behind is compared in full.
  const auto copyOf = [](OldQELList& list, const Copy& c) {
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    const int32_t r = list.toStream(out, 0, c.from, c.size);
    return std::to_string(r) + ":" + out.str();
  };
  std::vector<std::string> fromRoot;
  for (const Copy& c : copies) fromRoot.push_back(copyOf(*root, c));
  // The first copy is checked against the file itself. The others are compared with what the root
  // gives, whatever that is.
  EXPECT_EQ(fromRoot[0], "16:" + std::string(good.begin(), good.begin() + 16));
  for (size_t i = 0; i < std::size(copies); ++i) EXPECT_EQ(copyOf(child, copies[i]), fromRoot[i]) << i;
  // The node has to keep the stream open without the root, for the copies that fail as well as for
  // those that succeed.
  root.reset();
  for (size_t i = 0; i < std::size(copies); ++i) EXPECT_EQ(copyOf(child, copies[i]), fromRoot[i]) << i;
  const Param copy(child.clone());
  EXPECT_EQ(copyOf(static_cast<OldQELList&>(*copy), copies[0]), fromRoot[0]);
}

// What a stream binding answers, as a string; the tests add what it logged.
// The first calls are those of every stream accessor, the others a node's.
struct StreamCall {
  const char* name;
  std::function<std::string(StreamAccessor&)> call;
};

// Each entry turns a result into text, numbers and pointers included, so that answers of different
// kinds fit in one comparison.
const StreamCall kStreamCalls[] = {
    {"file name", [](StreamAccessor& a) { return qeltest::text(a.getFileName()); }},
    {"holder", [](StreamAccessor& a) { return std::to_string(uintptr_t(a.streamPtr())); }},
    {"stream size", [](StreamAccessor& a) { return std::to_string(a.streamSize()); }},
    {"read",
     [](StreamAccessor& a) {
       // The buffer starts as zeros, so a read that fails or comes up short still gives the same
       // text each time.
       char bytes[8] = {};
       const int32_t r = a.readAt(96, bytes, sizeof bytes);
       return std::to_string(r) + ":" + std::string(bytes, sizeof bytes);
     }},
    {"read error",
     [](StreamAccessor& a) {
       // The read starts 4 bytes past the end so that it fails, and the error report that follows
       // has a failure to describe.
       char byte = 0;
       const int32_t r = a.readAt(a.streamSize() + 4, &byte, 1);
       return std::to_string(r) + "," + std::to_string(a.reportStreamError(StreamAccessor::kRead, "probe"));
     }},
    {"write error",
     [](StreamAccessor& a) {
       // This read succeeds, so the report is made with no failed read before it and under the
       // other operation.
       char byte = 0;
       const int32_t r = a.readAt(0, &byte, 1);
       return std::to_string(r) + "," + std::to_string(a.reportStreamError(StreamAccessor::kWrite, "probe"));
     }},
};

// These calls need the node type, so they have a table of their own and are not used for the
// preview or the mesh.
struct NodeCall {
  const char* name;
  std::function<std::string(OldQELList&)> call;
};

const NodeCall kNodeCalls[] = {
    {"offset", [](OldQELList& n) { return std::to_string(n.offset()); }},
    {"state",
     [](OldQELList& n) {
       char byte = 0;
       const int32_t r = n.readAt(0, &byte, 1);
       return std::to_string(r) + "," + std::to_string(n.reportStreamError(0, "probe"));
     }},
    {"copy",
     [](OldQELList& n) {
       std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
       return std::to_string(n.toStream(out, 0, 0, 12)) + ":" + out.str();
     }},
    {"copy past the end",
     [](OldQELList& n) {
       std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
       // Two bytes are left at this position and four are asked for, so the copy meets the end of
       // the file halfway.
       return std::to_string(n.toStream(out, 0, int32_t(n.streamSize()) - 2, 4)) + ":" + out.str();
     }},
    {"clone's binding",
     [](OldQELList& n) {
       const Param copy(n.clone());
       const auto& list = static_cast<const OldQELList&>(*copy);
       // The holder's address is compared as a number: equal addresses mean that the copy uses the
       // same holder and has not opened the file again.
       return qeltest::text(list.getFileName()) + "@" + std::to_string(uintptr_t(list.streamPtr()));
     }},
    {"shared binding",
     [](OldQELList& n) {
       qeltest::TestAccessor other;
       // Another accessor takes over the binding of the node, and its file name, holder and offset
       // show what was passed on.
       other.shareStream(n);
       return qeltest::text(other.getFileName()) + "@" + std::to_string(uintptr_t(other.streamPtr())) + "+" +
              std::to_string(other.offset());
     }},
    {"holder word",
     [](OldQELList& n) {
       // The word is set through the node and read back from its holder, which shows that the two
       // are connected.
       n.setHolderWord(77);
       const StreamPtr* holder = n.streamPtr();
       return holder ? std::to_string(holder->holderWord()) : "<unbound>";
     }},
};

// A node made by its parent, by a path, by its own parent node or as a copy
// is bound as its root is: every call on its binding answers alike, also
// once the root is gone.
TEST_F(OldQELListTest, NodesAnswerEveryBindingCallAsTheirRootDoes) {
  auto root = open("v4.qel");
  std::vector<Param> nodes;
  nodes.emplace_back(root->getParam("/metadata"));
  nodes.emplace_back(root->getParam("/object data/textures/walker/textures/default/rgb/1"));
  ASSERT_NE(nodes[0], nullptr);
  ASSERT_NE(nodes[1], nullptr);
  // This one comes from a child node and not from the root, and the next is a copy, so each way of
  // getting a node is present once the vector is filled.
  nodes.emplace_back(static_cast<const QELapi::ParamList&>(*nodes[1]).getParam("0"));
  nodes.emplace_back(nodes[0]->clone());
  const auto answer = [](const auto& row, auto& target) {
    // The messages logged by the call become part of its answer, so a node must fail with the same
    // words as the root.
    QELbase::errorLog->clear();
    std::string out = row.call(target);
    for (const std::string& message : loggedMessages()) out += "|" + message;
    return out;
  };
  const auto answersOf = [&](OldQELList& node) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const StreamCall& row : kStreamCalls) {
      out.emplace_back(row.name, answer(row, static_cast<StreamAccessor&>(node)));
    }
    for (const NodeCall& row : kNodeCalls) out.emplace_back(row.name, answer(row, node));
    return out;
  };
  // The root's answers are taken once and kept as text, so they can still be compared after it has
  // been released.
  const auto rootAnswers = answersOf(*root);
  // Without a file name the comparisons could pass with empty answers on both sides.
  EXPECT_NE(rootAnswers[0].second, "");
  const auto checkNodes = [&](const char* when) {
    for (size_t k = 0; k < nodes.size(); ++k) {
      ASSERT_NE(nodes[k], nullptr) << k;
      const auto got = answersOf(static_cast<OldQELList&>(*nodes[k]));
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], rootAnswers[i]) << when << ", node " << k << ": " << got[i].first;
      }
    }
  };
  checkNodes("beside the root");
  root.reset();
  // The stream now depends on the nodes alone, and the same answers are expected, the address of
  // the holder included.
  checkNodes("after the root");
}

// The preview and the edit mesh are bound to the holder of the node that
// made them: their binding answers as the node's does, also once the root
// and the node are gone, and the table holds no other entry for the file.
TEST_F(OldQELListTest, StreamValuesAnswerTheirBindingCallsAsTheirNodeDoes) {
  // Counted before the file is opened, so the checks below measure just the entries this file
  // adds.
  const int32_t held = StreamTable::entryCount();
  auto root = open("v4.qel");
  Param metadata(root->getParam("/metadata"));
  Param mesh(root->getParam("/object data/meshes/walker/meshes/default"));
  ASSERT_NE(metadata, nullptr);
  ASSERT_NE(mesh, nullptr);
  const auto& metadataNode = static_cast<const QELapi::ParamList&>(*metadata);
  const auto& meshNode = static_cast<const QELapi::ParamList&>(*mesh);
  Param preview(metadataNode.getParam("preview"));
  Param editMesh(meshNode.getParam("editMesh"));
  ASSERT_NE(preview, nullptr);
  ASSERT_NE(editMesh, nullptr);
  ASSERT_EQ(editMesh->typeCode(), OldMeshAccessor::kTypeCode);
  // Pairs a stream value with the node that made it. Both are plain pointers and keep nothing
  // alive; the node's pointer must not be followed once the nodes have been released.
  struct Value {
    const char* name;
    StreamAccessor* accessor;
    OldQELList* node;
  };
  const Value values[] = {
      {"preview", &static_cast<OldPreviewAccessor&>(*preview), &static_cast<OldQELList&>(*metadata)},
      {"edit mesh", &static_cast<OldMeshAccessor&>(*editMesh), &static_cast<OldQELList&>(*mesh)},
  };
  const auto answer = [](const StreamCall& row, StreamAccessor& accessor) {
    QELbase::errorLog->clear();
    std::string out = row.call(accessor);
    for (const std::string& message : loggedMessages()) {
      // The class name leads each line; the rest must match.
      const size_t name = message.find("::");
      out += "|" + (name == std::string::npos ? message : message.substr(name));
    }
    return out;
  };
  // The nodes are asked while they exist, and the second round of checks uses these stored
  // answers.
  std::vector<std::vector<std::string>> nodeAnswers;
  for (const Value& v : values) {
    nodeAnswers.emplace_back();
    for (const StreamCall& row : kStreamCalls) nodeAnswers.back().push_back(answer(row, *v.node));
  }
  EXPECT_NE(nodeAnswers[0][0], "");
  // The root, two nodes and two values are alive here and share one entry.
  EXPECT_EQ(StreamTable::entryCount(), held + 1);
  const auto check = [&](const char* when) {
    for (size_t k = 0; k < std::size(values); ++k) {
      for (size_t i = 0; i < std::size(kStreamCalls); ++i) {
        EXPECT_EQ(answer(kStreamCalls[i], *values[k].accessor), nodeAnswers[k][i])
            << when << ", " << values[k].name << ": " << kStreamCalls[i].name;
      }
    }
  };
  check("beside the node");
  root.reset();
  metadata.reset();
  // With the root and both nodes gone, just the preview and the mesh keep the stream open.
  mesh.reset();
  check("after the node");
  EXPECT_EQ(StreamTable::entryCount(), held + 1);
  preview.reset();
  editMesh.reset();
  // The last two bindings are gone, so the entry must be gone too. One left behind would mean that
  // a value keeps a reference it never gives back.
  EXPECT_EQ(StreamTable::entryCount(), held);
}

TEST_F(OldQELListTest, EveryTruncationWalksWithoutReadingPastTheEnd) {
  const Bytes good = fileBytes("v4.qel");
  // Up to 400 bytes every length is tried, which covers the header at the start one byte at a
  // time. After that a step of 997 keeps the number of walks small.
  for (size_t n = 0; n <= good.size(); n += n < 400 ? 1 : 997) {
    const auto root = openBytes(Bytes(good.begin(), good.begin() + n));
    walk(*root);
  }
  // The whole file must give more than 50 values. This guards the loop above, which would also
  // pass if the walk found nothing anywhere.
  EXPECT_GT(walk(*open("v4.qel")), 50);
}

}  // namespace
