/*
 * Runs ImageControl through its sizes, its text, description and binary forms, its host interface
 * and its dialog messages, with fakes in place of real pictures, colour transforms and content.
 * FakeImages installs itself as the image services for its lifetime; a control then reaches
 * FakePicture through a file path, or through a "__QEL:/" path looked up in the FakeInstance
 * belonging to its container's owner. The fakes append each request to one shared log, so a test
 * can check what was asked for, in which order, and that a refused request never got that far.
 * OwnedImage ties a control to the fake owner and must not outlive the FakeImages it was given.
 */
#include "controls/ImageControl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/APIObjectFactory.h"
#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/Types.h"
#include "controls/ControlContainer.h"
#include "controls/ImageServices.h"
#include "paramtree/HashedParamList.h"
#include "tests/TestSupport.h"
#include "tests/controls/ControlTestSupport.h"
#include "tests/controls/ItemPortTestSupport.h"

namespace {

using Log = std::vector<std::string>;

// Keeps only the low byte of each character, so a logged text matches its expectation only when
// its characters fit in one byte.
std::string narrow(const TLabel& text) {
  std::string out;
  for (int32_t i = 0; i < text.length(); ++i) out += char(text.charAt(i));
  return out;
}

// Pairs are numbers here; applying one adds it to every byte.
class FakeTransform final : public QELcontrols::ColorTransform {
 public:
  void release() override { delete this; }
  void clear() override { pairs.clear(); }
  int32_t count() const override { return int32_t(pairs.size()); }
  // The cast holds because the transforms in these tests come from FakeImages::newColorTransform,
  // which makes no other kind.
  void append(const ColorTransform& other) override {
    const auto& o = static_cast<const FakeTransform&>(other);
    pairs.insert(pairs.end(), o.pairs.begin(), o.pairs.end());
  }
  // The sum is cut to eight bits, so it wraps: a byte of 255 with one pair of 1 becomes 0.
  // PixelDataFitsCountsOrReadsThePicturesOwnPixels relies on this to see that a tint was applied.
  void apply(uint8_t* rgb, int64_t bytes) const override {
    for (int p : pairs) {
      for (int64_t i = 0; i < bytes; ++i) rgb[i] = uint8_t(rgb[i] + p);
    }
  }
  std::vector<int> pairs;
};

// A 2 x 2 picture: red, green, blue, white.
class FakePicture final : public QELcontrols::Picture {
 public:
  explicit FakePicture(Log* log) : m_log(log) {}
  void release() override { delete this; }
  // Has three modes. A null buffer without allocate returns the byte count alone and leaves width
  // and height as they were; a null buffer with allocate gets 12 bytes that the caller must
  // release through QELbase; a buffer passed in is filled and must hold 12 bytes. The log entry
  // comes first, so even a mere count shows up as "read".
  int32_t readRgb(uint8_t** buffer, bool allocate, int32_t* width, int32_t* height) override {
    m_log->push_back("read");
    static const uint8_t pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    if (!*buffer && !allocate) return 12;
    if (!*buffer) *buffer = static_cast<uint8_t*>(QELbase::allocate(12));
    std::copy(pixels, pixels + 12, *buffer);
    *width = 2;
    *height = 2;
    return 12;
  }
  // Takes heights before widths but logs width first, so "bitmap 10x20" means boxWidth 10 and
  // boxHeight 20. A null transform is logged as tint 0, the same as an empty one.
  void* makeBitmap(int32_t boxHeight, int32_t boxWidth, int32_t aspectHeight, int32_t aspectWidth,
                   const QELcontrols::ColorTransform* transform) override {
    m_log->push_back("bitmap " + std::to_string(boxWidth) + "x" + std::to_string(boxHeight) + " aspect " +
                     std::to_string(aspectWidth) + "x" + std::to_string(aspectHeight) + " tint " +
                     std::to_string(transform ? transform->count() : 0));
    // The handle is just the next number, starting at 1. It is therefore never null in these
    // tests, and each bitmap can be told apart when it is set and freed.
    return reinterpret_cast<void*>(uintptr_t(++s_bitmaps));
  }
  static inline int s_bitmaps = 0;

 private:
  Log* m_log;
};

// Counts openContent against closeContent in users, so a test can require that a draw closes what
// it opened, whether or not it found a picture. Each colour request adds one pair of 1 to the
// transform, which makes the tint count equal to the number of components asked for.
class FakeInstance final : public QELcontrols::ContentInstance {
 public:
  explicit FakeInstance(Log* log) : m_log(log) {}
  QELapi::ParamList* openContent() override {
    ++users;
    return &root;
  }
  void closeContent(bool all) override { users = all ? 0 : users - 1; }
  void getColorTransform(TLabelArg path, bool back, QELcontrols::ColorTransform* fill) override {
    m_log->push_back("colours " + narrow(path) + (back ? " back" : ""));
    static_cast<FakeTransform*>(fill)->pairs.push_back(1);
  }
  HashedParamList root;
  int users = 0;

 private:
  Log* m_log;
};

// Strings in the content are pictures; anything else is no image.
class FakeImages final : public QELcontrols::ImageServices {
 public:
  // The instance keeps a pointer to log, so log must outlive it; the member order below sees to
  // that. Only one FakeImages may exist at a time, since the destructor resets the services to
  // null rather than to an earlier value.
  FakeImages() : instance(&log) { QELcontrols::setImageServices(this); }
  ~FakeImages() { QELcontrols::setImageServices(nullptr); }
  FakeImages(const FakeImages&) = delete;
  FakeImages& operator=(const FakeImages&) = delete;

  QELcontrols::Picture* openImageFile(TLabelArg path) override {
    log.push_back("open " + narrow(path));
    return new FakePicture(&log);
  }
  // Takes the entry over and destroys it whether or not it is an image, so the caller must hand in
  // an object of its own and not the one stored in the content. The type is read first because the
  // entry is gone afterwards.
  QELcontrols::Picture* pictureOf(QELapi::Param* entry) override {
    const bool image = entry->typeCode() == TLabel::kTypeCode;
    QELbase::destroy(entry);
    return image ? new FakePicture(&log) : nullptr;
  }
  QELcontrols::ColorTransform* newColorTransform() override { return new FakeTransform(); }
  // Recognises the owner by address alone. A control without an owner, or with another one, gets
  // no instance and hence no content pictures and no component colours.
  QELcontrols::ContentInstance* instanceOf(QELcontrols::ControlOwner* o) override {
    return o == &owner ? &instance : nullptr;
  }

  Log log;
  // Only the address of ownerLog is stored here, which is why the log may be declared after the
  // owner.
  qeltest::RecordingOwner owner{&ownerLog};
  Log ownerLog;
  FakeInstance instance;
};

// Registers the object factory around each test and removes it again, so that no registration
// carries over into the next one. The ResampleRgbBoxTest below needs no objects and does without
// the fixture.
class ImageControlTest : public ::testing::Test {
 protected:
  void SetUp() override { QELbase::Types::registerFactory(&createAPIObject, true); }
  void TearDown() override { QELbase::Types::registerFactory(&createAPIObject, false); }

  // Returns null when the text cannot be read; the reason then stands in log. The log grows from
  // one call to the next, so a test that looks for one particular message must empty it first.
  QELbase::Owned<ImageControl> read(const std::string& text) {
    QELbase::Creator creator;
    creator.setInputText(text.c_str());
    creator.setLogStream(&log);
    return QELbase::Owned<ImageControl>(static_cast<ImageControl*>(creator.create("key", "imageControl")));
  }

  std::ostringstream log;
};

// An image control with a value, held by a container whose owner is the
// fake instance.
struct OwnedImage {
  // The local list ends with this constructor, so the control is reached afterwards through get()
  // and not through the pointer made here. The owner is set last, on the filled container; without
  // it "__QEL:/" paths would find nothing.
  explicit OwnedImage(FakeImages& images, const char* value) {
    HashedParamList list;
    auto* image = QEL_NEW ImageControl();
    image->setKey("img");
    image->setValue(QELapi::TextRef(value));
    list.add("img", image, false);
    container.addFromParamList(list, true);
    container.setOwner(&images.owner);
  }
  ImageControl& get() { return *static_cast<ImageControl*>(container.findByKey("img")); }
  ControlContainer container;
};

// Lowest byte first, the order in which the binary form stores its counts.
std::vector<uint8_t> u32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

std::string textOf(const Control& c) {
  std::ostringstream out;
  c.writeText(out, 1, nullptr);
  return out.str();
}

TEST_F(ImageControlTest, HeightsFollowTheStoredProportionsWithinSixteenBits) {
  struct Case {
    int32_t width, height;
    uint16_t dialogHeight;
    int32_t displayHeight;
  };
  // The dialog height is 84 times height over width, with a fraction rounded up: 84 * 98 / 124 =
  // 66.4 gives 67, and 84 * 3 / 4 gives exactly 63. A width of zero or less, or a negative height,
  // falls back to 50. A height of 0 is kept for the dialog yet displays as the default 81. The
  // last two rows would pass 16 bits and stop at 65535 instead of wrapping.
  const Case cases[] = {
      {124, 98, 67, 108},
      {4, 3, 63, 103},
      {-1, -1, 50, 81},
      {0, 5, 50, 81},
      {-3, 5, 50, 81},
      {5, -1, 50, 81},
      {5, 0, 0, 81},
      {1, 1, 84, 137},
      {1, 100000, 65535, 65535},
      {1, 2147483647, 65535, 65535},
  };
  for (const Case& k : cases) {
    ImageControl image;
    image.setSize(k.width, k.height);
    EXPECT_EQ(image.getHeight(), k.dialogHeight) << k.width << " " << k.height;
    int32_t w = 0, h = 0;
    image.displaySize(&w, &h);
    EXPECT_EQ(w, 126);
    EXPECT_EQ(h, k.displayHeight) << k.width << " " << k.height;
  }
  ImageControl hidden;
  hidden.setVisible(false);
  EXPECT_EQ(hidden.getHeight(), 0);
  EXPECT_EQ(hidden.getWidth(), 0);
  EXPECT_EQ(ImageControl().getWidth(), 84);
}

TEST_F(ImageControlTest, TextFormsReadWriteAndReadBack) {
  constexpr const char* kBase = R"("Cap" visible enabled <> doesNotAffectOthers )";
  // The word previewSize stands for a size of 124 by 98 and is written back as those numbers. A
  // component name without a final slash gains one on reading, so "comp" and "x/" end up in the
  // same form.
  auto image = read(std::string(kBase) +
                    R"("pic.bmp" previewSize imageSize 4 3 colorTransform "comp" colorTransform "x/")");
  ASSERT_NE(image, nullptr) << log.str();
  EXPECT_EQ(*image->getValue(), TLabelArg("pic.bmp"));
  EXPECT_EQ(*static_cast<TLabel*>(image->getDefault()), TLabelArg("pic.bmp"));
  EXPECT_EQ(image->sizeWidth(), 124);
  EXPECT_EQ(image->sizeHeight(), 98);
  EXPECT_EQ(image->imageWidth(), 4);
  EXPECT_EQ(image->imageHeight(), 3);
  ASSERT_EQ(image->colorTransforms().size(), 2u);
  EXPECT_EQ(image->colorTransforms()[0], TLabelArg("comp/"));
  const std::string text = textOf(*image);
  EXPECT_EQ(
      text,
      "\"Cap\" visible enabled\r\n   <  > doesNotAffectOthers\r\n   \"pic.bmp\" size 124 98 imageSize 4 3"
      "\r\n      colorTransform \"comp/\"\r\n      colorTransform \"x/\"");
  // Reading the written text and writing it again must give the same text, which also covers
  // fields not compared one by one above.
  auto back = read(text);
  ASSERT_NE(back, nullptr) << log.str();
  EXPECT_EQ(textOf(*back), text);

  struct Case {
    std::string rest;
    bool ok;
    const char* report;
  };
  // The third row succeeds because reading stops after imageSize and leaves the late size words
  // unread. An empty report matches whatever was logged, so the rows with one check only success
  // or failure.
  const Case cases[] = {
      {R"("a.jpg")", true, ""},
      {R"("a.jpg" size 4 3)", true, ""},
      {R"("a.jpg" imageSize 4 3 size 2 2)", true, ""},  // size first or not at all
      {R"(a.jpg)", false, "Expected quoted string, but got:"},
      {R"("a.jpg" size 4 x)", false, "Expected an integer, but got:"},
      {R"("a.jpg" imageSize 4)", false, ""},  // the input ends
      {R"("a.jpg" colorTransform comp)", false, "Expected quoted string"},
  };
  for (const Case& k : cases) {
    log.str("");
    auto c = read(kBase + k.rest);
    EXPECT_EQ(c != nullptr, k.ok) << k.rest << "\n" << log.str();
    EXPECT_NE(log.str().find(k.report), std::string::npos) << k.rest << "\n" << log.str();
  }
  // Without size words the width stays at -1, the mark for no stored size.
  EXPECT_EQ(read(std::string(kBase) + R"("a.jpg")")->sizeWidth(), -1);
}

TEST_F(ImageControlTest, DescriptionsNeedADefaultAndASize) {
  auto described = [](std::initializer_list<std::pair<const char*, QELapi::Param*>> entries) {
    auto list = std::make_unique<HashedParamList>();
    for (auto& [key, value] : entries) list->add(key, value, false);
    return list;
  };
  {
    // The image height is given as text and is not converted: it counts as absent and stays -1,
    // while the reading as a whole still succeeds. The default also becomes the current value.
    auto d = described({{"default", QEL_NEW TLabel("p.jpg")},
                        {"previewSize", QEL_NEW PrimParam<bool>(true)},
                        {"imageWidth", QEL_NEW PrimParam<int>(16)},
                        {"imageHeight", QEL_NEW TLabel("9")},
                        {"colorTransform", QEL_NEW TLabel("body")}});
    ImageControl image;
    ASSERT_TRUE(image.readParamList(*d));
    EXPECT_EQ(*image.getValue(), TLabelArg("p.jpg"));
    EXPECT_EQ(image.sizeWidth(), 124);
    EXPECT_EQ(image.imageWidth(), 16);
    EXPECT_EQ(image.imageHeight(), -1);
    ASSERT_EQ(image.colorTransforms().size(), 1u);
    EXPECT_EQ(image.colorTransforms()[0], TLabelArg("body/"));
  }
  {
    auto d = described({{"default", QEL_NEW TLabel("p.jpg")},
                        {"width", QEL_NEW PrimParam<int>(4)},
                        {"height", QEL_NEW PrimParam<int>(3)}});
    ImageControl image;
    ASSERT_TRUE(image.readParamList(*d));
    EXPECT_EQ(image.getHeight(), 63);
  }
  // Built by push_back inside a lambda because an initializer list would have to copy the unique
  // pointers. The four cases are no default, a default that is not text, a width without a height,
  // and a height given as text. Unlike the image height above, a wrongly typed size fails the
  // reading.
  const std::vector<std::unique_ptr<HashedParamList>> failing = [&] {
    std::vector<std::unique_ptr<HashedParamList>> v;
    v.push_back(described({{"previewSize", QEL_NEW PrimParam<int>(1)}}));
    v.push_back(
        described({{"default", QEL_NEW PrimParam<int>(1)}, {"previewSize", QEL_NEW PrimParam<int>(1)}}));
    v.push_back(described({{"default", QEL_NEW TLabel("p")}, {"width", QEL_NEW PrimParam<int>(4)}}));
    v.push_back(described({{"default", QEL_NEW TLabel("p")},
                           {"width", QEL_NEW PrimParam<int>(4)},
                           {"height", QEL_NEW TLabel("3")}}));
    return v;
  }();
  for (const auto& d : failing) {
    ImageControl image;
    EXPECT_FALSE(image.readParamList(*d));
  }
}

TEST_F(ImageControlTest, BinaryLayoutsReadByCodeAndWriteTheNewest) {
  ImageControl image;
  image.setKey("k");
  image.setValue(QELapi::TextRef("v.bmp"));
  const TLabel def("d.bmp");
  image.setDefault(&def);
  image.setSize(4, 3);
  image.setImageWidth(8);
  image.setImageHeight(6);
  image.addColorTransform("comp");
  const std::vector<uint8_t> form = qeltest::written(image);
  {
    auto in = qeltest::streamOf(form);
    ImageControl back;
    ASSERT_EQ(back.fromStream(in, 0, ImageControl::kTypeCode), int32_t(form.size()));
    EXPECT_EQ(qeltest::written(back), form);
    EXPECT_EQ(back.imageWidth(), 8);
  }
  // Layout 54: the base part and the two strings; 58 adds size and names.
  const std::vector<uint8_t> form58(form.begin(), form.end() - 8);
  // A record is a four-byte length followed by the five characters of "comp/". The newest form
  // ends with this record and then eight bytes of image width and height; the 12 bytes before the
  // record are the size, two numbers of four bytes, and the record count.
  const size_t names = 4 + 5;  // one record "comp/"
  const std::vector<uint8_t> form54(form.begin(), form.end() - 8 - 12 - long(names));
  {
    auto in = qeltest::streamOf(form58);
    ImageControl back;
    ASSERT_EQ(back.fromStream(in, 0, ImageControl::kOlderCode), int32_t(form58.size()));
    EXPECT_EQ(back.sizeWidth(), 4);
    EXPECT_EQ(back.imageWidth(), -1);
    EXPECT_EQ(back.colorTransforms().size(), 1u);
  }
  {
    auto in = qeltest::streamOf(form54);
    ImageControl back;
    // Set beforehand to show that reading the oldest layout, which carries no size, resets it to
    // -1 instead of leaving 9 by 9 in place.
    back.setSize(9, 9);
    ASSERT_EQ(back.fromStream(in, 0, ImageControl::kOldestCode), int32_t(form54.size()));
    EXPECT_EQ(back.sizeWidth(), -1);
    EXPECT_EQ(back.sizeHeight(), -1);
    EXPECT_EQ(back.imageHeight(), -1);
    EXPECT_EQ(*back.getValue(), TLabelArg("v.bmp"));
    EXPECT_EQ(back.typeCode(), 66u);
    // Writing always uses the newest layout: the old bytes, then 12 for size and a count of zero,
    // then 8 for the image size.
    EXPECT_EQ(qeltest::written(back).size(), form54.size() + 12 + 8);
  }
  // Cuts the names and their count off the older form and puts a count of 0x10000000 there with no
  // records behind it. The reader must refuse the count itself rather than reserve room for that
  // many names.
  std::vector<uint8_t> hostile(form58.begin(), form58.end() - long(names) - 4);
  const std::vector<uint8_t> many = u32(0x10000000);
  hostile.insert(hostile.end(), many.begin(), many.end());
  auto in = qeltest::streamOf(hostile);
  ImageControl back;
  EXPECT_EQ(back.fromStream(in, 0, ImageControl::kOlderCode), kStreamBeyondLimit);
  // Each proper prefix of the form must give a negative result, so no field may be treated as
  // optional when the input ends early.
  for (size_t n = 0; n < form.size(); ++n) {
    auto cut = qeltest::streamOf(std::vector<uint8_t>(form.begin(), form.begin() + long(n)));
    ImageControl c;
    EXPECT_LT(c.fromStream(cut, 0, ImageControl::kTypeCode), 0) << n;
  }
}

TEST_F(ImageControlTest, EverySetValueIsAChangeAndHostsSetWhileDisabled) {
  Log heard;
  qeltest::RecordingListener listener(&heard);
  ImageControl image;
  image.setKey("img");
  image.setCallback(&listener, true);
  const TLabel path("a.bmp");
  image.setValue(&path, true);
  // Setting an equal value notifies again even though skipIfEqual is true. The number that follows
  // is not text, so it is refused without an event, and two entries remain.
  image.setValue(&path, true);
  const PrimParam<int> number(3);
  image.setValue(&number, false);
  EXPECT_EQ(heard, (Log{"listener img 1", "listener img 1"}));
  image.setEnabled(false);
  QELcon::Image& host = image;
  host.setValue(QELapi::TextRef("b.bmp"));
  EXPECT_EQ(*static_cast<const TLabel*>(host.getValue()), TLabelArg("b.bmp"));
  image.setCallback(&listener, false);
  EXPECT_EQ(host.getType(), 54u);
  QELbase::Owned<ImageControl> copy(static_cast<ImageControl*>(image.clone()));
  EXPECT_EQ(*copy->getValue(), TLabelArg("b.bmp"));
  // A copy must receive aspect effects itself. If it kept the original's receiver, an effect on
  // the copy would change the original, or reach it after its end.
  EXPECT_EQ(copy->aspectReceiver(), copy.get());
}

TEST_F(ImageControlTest, OnlyLocalOrdinaryFilesAreOpened) {
  FakeImages images;
  const qeltest::TempDir dir;
  const std::string file = (dir / "picture.bmp").string();
  qeltest::writeFileBytes(file, {'B', 'M'});
  // Network paths, with mixed slashes too, device paths in several spellings, a missing file and
  // an empty path. They have to be turned down before the image services are asked, which the
  // empty log after the loop confirms.
  const char* const refused[] = {"\\\\server\\share\\a.bmp",
                                 "//server/share/a.bmp",
                                 "\\/server/a.bmp",
                                 "\\\\.\\COM1",
                                 "\\\\?\\C:\\a.bmp",
                                 "\\??\\C:\\a.bmp",
                                 "/dev/null",
                                 "missing.bmp",
                                 ""};
  for (const char* path : refused) {
    ImageControl image;
    image.setValue(QELapi::TextRef(path));
    EXPECT_EQ(image.draw(nullptr, 10, 10), nullptr) << path;
    uint8_t* none = nullptr;
    // A size of 1 by 1 is valid, so the result can only come from the missing picture and not from
    // kBadSize.
    int32_t w = 1, h = 1;
    EXPECT_EQ(image.pixelData(&none, false, &w, &h, true), ImageControl::kNoPicture) << path;
  }
  EXPECT_TRUE(images.log.empty());
  const std::string folder = dir.path().string();
  ImageControl inFolder;
  inFolder.setValue(QELapi::TextRef(folder.c_str()));
  EXPECT_EQ(inFolder.draw(nullptr, 1, 1), nullptr);
  ImageControl image;
  image.setValue(QELapi::TextRef(file.c_str()));
  EXPECT_NE(image.draw(nullptr, 10, 20), nullptr);
  EXPECT_EQ(images.log, (Log{"open " + file, "bitmap 10x20 aspect -1x-1 tint 0"}));
}

TEST_F(ImageControlTest, ContentPicturesComeFromTheOwnersInstanceTintedByTheNamedComponents) {
  FakeImages images;
  images.instance.root.add("picture", QEL_NEW TLabel("pixels"), false);
  images.instance.root.add("number", QEL_NEW PrimParam<int>(4), false);
  OwnedImage owned(images, "__QEL:/picture");
  ImageControl& image = owned.get();
  image.addColorTransform("comp/");
  // The trailing "back texture/" is split off and passed on as the back flag, so the logged path
  // is "comp/" both times.
  image.addColorTransform("comp/back texture/");
  image.setImageWidth(4);
  image.setImageHeight(3);
  EXPECT_NE(image.draw(nullptr, 0, 0), nullptr);
  // A box of 0 by 0 falls back to the control's own size, 84 by 50 when none is stored. The two
  // components add one pair each, hence tint 2.
  EXPECT_EQ(images.log, (Log{"colours comp/", "colours comp/ back", "bitmap 84x50 aspect 4x3 tint 2"}));
  EXPECT_EQ(images.instance.users, 0);

  images.log.clear();
  image.setValue(QELapi::TextRef("__QEL:/number"));
  EXPECT_EQ(image.draw(nullptr, 5, 5), nullptr);
  image.setValue(QELapi::TextRef("__QEL:/absent"));
  EXPECT_EQ(image.draw(nullptr, 5, 5), nullptr);
  // The entry that is no picture and the entry that does not exist both end before any colours are
  // fetched.
  EXPECT_TRUE(images.log.empty());
  EXPECT_EQ(images.instance.users, 0);

  // Without the owner's instance there is no content, and no colours.
  ImageControl alone;
  alone.setValue(QELapi::TextRef("__QEL:/picture"));
  EXPECT_EQ(alone.draw(nullptr, 5, 5), nullptr);
  images.log.clear();
  // One side of zero drops the whole aspect: the height is still 3, yet both reach the picture as
  // -1.
  image.setImageWidth(0);  // "__QEL:aspect0x0"
  image.setValue(QELapi::TextRef("__QEL:/picture"));
  EXPECT_NE(image.draw(nullptr, 7, 9), nullptr);
  EXPECT_EQ(images.log.back(), "bitmap 7x9 aspect -1x-1 tint 2");
}

TEST_F(ImageControlTest, PixelDataFitsCountsOrReadsThePicturesOwnPixels) {
  FakeImages images;
  images.instance.root.add("picture", QEL_NEW TLabel("pixels"), false);
  OwnedImage owned(images, "__QEL:/picture");
  ImageControl& image = owned.get();
  uint8_t* buffer = nullptr;
  int32_t w = 0, h = 1;
  EXPECT_EQ(image.pixelData(&buffer, true, &w, &h, true), ImageControl::kBadSize);
  w = 40000;
  h = 40000;  // 4.8e9 bytes: beyond 32 bits
  EXPECT_EQ(image.pixelData(&buffer, true, &w, &h, true), ImageControl::kBadSize);
  images.log.clear();
  w = 3;
  h = 5;
  // 3 * 5 pixels of three bytes make 45. With a fixed target size the count follows from the
  // arguments, so the picture need not be opened.
  EXPECT_EQ(image.pixelData(&buffer, false, &w, &h, true), 45);
  EXPECT_TRUE(images.log.empty());  // the count alone reads nothing
  EXPECT_EQ(buffer, nullptr);

  w = 1;
  h = 1;
  ASSERT_EQ(image.pixelData(&buffer, true, &w, &h, true), 3);
  // In each channel two of the four pixels are 255, so the mean is 510 / 4 = 127.5 and becomes
  // 128.
  ASSERT_NE(buffer, nullptr);
  // The mean of red, green, blue and white, a half rounded up.
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 3), (std::vector<uint8_t>{128, 128, 128}));
  QELbase::release(buffer);
  // Reset because a pointer that is not null would be taken as a buffer to fill, and this one has
  // just been released.
  buffer = nullptr;

  image.addColorTransform("comp");
  w = h = 0;
  // With the last argument false the sizes are results: the zeros passed in are no error here and
  // are replaced by the picture's own 2 by 2.
  ASSERT_EQ(image.pixelData(&buffer, true, &w, &h, false), 12);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(buffer[0], 0);  // 255 + 1, tinted by the component's one pair
  EXPECT_EQ(buffer[1], 1);
  QELbase::release(buffer);

  ImageControl none;
  EXPECT_EQ(none.pixelData(&buffer, true, &w, &h, true), ImageControl::kNoPicture);
}

TEST(ResampleRgbBoxTest, EachPixelIsTheMeanOfTheAreaItCovers) {
  struct Case {
    std::vector<uint8_t> source;
    int32_t sw, sh, dw, dh;
    std::vector<uint8_t> expected;
  };
  // In the row from three pixels to two, each target covers one and a half source pixels: (0 * 1 +
  // 90 * 0.5) / 1.5 = 30 and (90 * 0.5 + 180 * 1) / 1.5 = 150. Enlarging repeats the pixel, and
  // the last row shows that full brightness does not overflow.
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6}, 2, 1, 2, 1, {1, 2, 3, 4, 5, 6}},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}, 2, 2, 1, 1, {0, 0, 0}},  // 0.25 rounds down
      {{1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}, 2, 2, 1, 1, {1, 1, 1}},  // 0.5 rounds up
      {{0, 0, 0, 90, 90, 90, 180, 180, 180}, 3, 1, 2, 1, {30, 30, 30, 150, 150, 150}},
      {{7, 8, 9}, 1, 1, 3, 2, std::vector<uint8_t>{7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9}},
      {{255, 255, 255, 255, 255, 255}, 1, 2, 1, 1, {255, 255, 255}},
  };
  for (const Case& k : cases) {
    // Filled with 99, a value no row expects, so a byte left unwritten shows as a mismatch.
    std::vector<uint8_t> out(size_t(k.dw * k.dh * 3), 99);
    QELcontrols::resampleRgbBox(out.data(), k.dw, k.dh, k.source.data(), k.sw, k.sh);
    EXPECT_EQ(out, k.expected) << k.sw << "x" << k.sh << " to " << k.dw << "x" << k.dh;
  }
  std::vector<uint8_t> untouched(3, 99);
  QELcontrols::resampleRgbBox(untouched.data(), 0, 1, untouched.data(), 1, 1);
  EXPECT_EQ(untouched, std::vector<uint8_t>(3, 99));
}

TEST_F(ImageControlTest, DialogMessagesShowThePictureAndDeleteEveryBitmapTheItemHeld) {
  qeltest::ItemPort port;
  FakeImages images;
  images.instance.root.add("picture", QEL_NEW TLabel("pixels"), false);
  OwnedImage owned(images, "__QEL:/picture");
  ImageControl& image = owned.get();
  image.setSize(4, 3);
  image.setId(20);
  // The counter is shared by all fake pictures and tests, so it is restarted to make the handles
  // below 1 and 2.
  FakePicture::s_bitmaps = 0;
  auto* dialog = reinterpret_cast<void*>(1000);
  EXPECT_EQ(image.dispatch(dialog, QELcontrols::kWmInitDialog, 0, 0, nullptr), 1);
  EXPECT_EQ(images.log.back(), "bitmap 168x126 aspect -1x-1 tint 0");  // 84 x 63 units, mapped
  EXPECT_EQ(image.handleMessage(dialog, qeltest::ItemPort::kRegistered, 20, 0),
            1);  // "QELapi Update Control Display"
  image.handleMessage(dialog, QELcontrols::kWmDestroy, 0, 0);
  // The item, 1000 + 20, gets bitmap 2 before bitmap 1 is freed, and is emptied before bitmap 2 is
  // freed. Freeing first would leave the item showing a deleted bitmap for a moment.
  EXPECT_EQ(port.calls, (Log{"set 1020 1", "set 1020 2", "free 1", "set 1020 0", "free 2"}));

  // Without a picture the item keeps what it shows.
  port.calls.clear();
  image.setValue(QELapi::TextRef("__QEL:/absent"));
  image.handleMessage(dialog, QELcontrols::kWmInitDialog, 0, 0);
  EXPECT_TRUE(port.calls.empty());
  EXPECT_EQ(image.handleMessage(dialog, QELcontrols::kWmCommand, 20, 0), 0);
}

TEST_F(ImageControlTest, AspectEffectsReachTheImageSize) {
  ImageControl image;
  // The receiver is the control itself, so values set through it must appear in its own image
  // size.
  image.aspectReceiver()->setImageWidth(16);
  image.aspectReceiver()->setImageHeight(9);
  EXPECT_EQ(image.imageWidth(), 16);
  EXPECT_EQ(image.imageHeight(), 9);
}

TEST_F(ImageControlTest, SlotsStandInTheirDocumentedOrder) {
  using qeltest::slotOf;
  // Callers of QELcon::Image reach a virtual method by its position in the table. Adding, removing
  // or moving one ahead of these shifts the numbers and breaks such callers, even though the code
  // still compiles.
  EXPECT_EQ(slotOf(&QELcon::Image::displaySize), 9);
  EXPECT_EQ(slotOf(&QELcon::Image::draw), 10);
  EXPECT_EQ(slotOf(&QELcon::Image::pixelData), 11);
  EXPECT_EQ(slotOf(&QELcon::Image::getValue), 12);
  EXPECT_EQ(slotOf(&QELcon::Image::setValue), 13);
  EXPECT_GT(slotOf(&ImageControl::setImageHeight), 57);
  EXPECT_LT(slotOf(&ImageControl::setImageHeight), slotOf(&ImageControl::showImage));
}

// Every allocation of the host's slots and the forms fails in turn: each
// reports failure and nothing leaks.
TEST_F(ImageControlTest, FailedAllocationsLeaveImageControlsDestroyable) {
  FakeImages images;
  images.instance.root.add("picture", QEL_NEW TLabel("pixels"), false);
  OwnedImage owned(images, "__QEL:/picture");
  ImageControl& image = owned.get();
  image.addColorTransform("comp/back texture/");
  image.setSize(4, 3);
  const std::vector<uint8_t> form = qeltest::written(image);
  const std::string text = textOf(image);
  // Once the countdown reaches zero, later library allocations in the same attempt fail too. The
  // steps run on regardless, so a control that was only half read must still be copied and
  // destroyed. The owned image is shared by the attempts and must remain usable after each failed
  // draw.
  EXPECT_TRUE(qeltest::sweepAllocations([&](auto arm) {
    auto in = qeltest::streamOf(form);
    QELbase::Owned<ImageControl> back(QEL_NEW ImageControl());
    QELbase::Creator creator;
    creator.setInputText(text.c_str());
    std::ostringstream sink;
    creator.setLogStream(&sink);
    QELbase::Owned<ImageControl> fromText(QEL_NEW ImageControl());
    // Set-up stays above this line; a failure there would test the helpers instead of the control.
    arm();
    const int32_t read = back->fromStream(in, 0, ImageControl::kTypeCode);
    const bool textRead = fromText->readText(creator);
    QELbase::Owned<QELapi::Param> copy(back->clone());
    uint8_t* pixels = nullptr;
    int32_t w = 2, h = 2;
    const int32_t bytes = image.pixelData(&pixels, true, &w, &h, true);
    // Also runs when pixelData failed, with pixels then still null unless a buffer was handed out,
    // so a partial result does not leak.
    QELbase::release(pixels);
    void* bitmap = image.draw(nullptr, 3, 3);
    // True only if all five steps succeed in the same attempt, which ends the sweep. The 12 bytes
    // are 2 * 2 pixels of three bytes.
    return read == int32_t(form.size()) && textRead && copy && bytes == 12 && bitmap;
  }));
}

}  // namespace
