/*
 * Checks that lists and texture view-angle tables are read correctly from text, and that bad input
 * gives the expected report. Description supplies the creator that parses a text and collects its
 * log; the tests then look at the resulting list through names and paths. The TextureMap tests
 * read the angle table directly. The ImageSet tests go the whole way: a list entry names a
 * transform file and a component, the transform file names a side file, and the side file's angles
 * become the labels of the new list's entries. Tables of cases drive most of the failure checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/PrimParam.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/TextureMap.h"
#include "qel/PrimP.h"
#include "tests/TestSupport.h"
#include "tests/paramtree/ListTextTestSupport.h"
#include "tests/paramtree/ParamListTestSupport.h"

namespace {

using listtext::Description;
using QELbase::Owned;

// The result is borrowed from p and is good only while p holds the object.
const QELapi::ParamList* asList(const Owned<QELapi::Param>& p) { return ParamList::asList(p.get()); }

// Gives -999 both when nothing is at the path and when the entry is not an int, so no test should
// store that value. The path is passed as a format without values and must not contain a percent
// sign.
int32_t intAt(const QELapi::ParamList& list, const char* path) {
  const Owned<QELapi::Param> value(list.getParam(QELapi::TextRef(path)));
  // The type code has to be checked before the cast, which itself checks nothing.
  if (!value || value->typeCode() != 6) return -999;
  return static_cast<const QELapi::PrimP<int>&>(*value).value();
}

struct ReadCase {
  const char* name;
  const char* text;
  bool ok;
  std::vector<std::string> names;  // of the list, also after a failure
  const char* message;             // in the log; "" for none
};

// A backslash does not escape the closing quote in this text, so the label "d\" is one letter and
// one backslash. It is stored with the backslash doubled, just as a slash in a label is stored
// with a backslash before it. Entries read before an error stay in the list: NoClosing still holds
// a, and RepeatedLabel keeps its first a.
const ReadCase kReads[] = {
    {"EmptyWord", "<>", true, {}, ""},
    {"EmptyPair", "< # nothing\n >", true, {}, ""},
    {"Entries", "< \"a\" int 1 \"b\" string \"two\" \"c\" double 2.5 >", true, {"a", "b", "c"}, ""},
    {"InsertionOrder", "<\n  \"z\" int 1\n  \"a\" int 2\n>", true, {"z", "a"}, ""},
    {"SlashIsEscaped", "< \"a/b\" int 1 >", true, {"a\\/b"}, ""},
    {"BackslashIsEscaped", "< \"d\\\" int 1 >", true, {"d\\\\"}, ""},
    {"NotAList", "5", false, {}, "Expected <>, but got:  5"},
    {"NoClosing", "< \"a\" int 1", false, {"a"}, "Expected closing '>'"},
    {"NoClosingAfterComment", "< \"a\" int 1 # end\n", false, {"a"}, "Expected closing '>'"},
    {"NoTypeName", "< \"a\"", false, {}, "Expected type name"},
    {"LabelNotQuoted", "< a int 1 >", false, {}, "Expected quoted string"},
    {"UnknownKeyword", "< \"a\" int 1 \"b\" nosuch 2 >", false, {"a"}, "Unrecognized type name:  nosuch"},
    {"ValueFails", "< \"a\" int x >", false, {}, "Expected an integer"},
    {"RepeatedLabel", "< \"a\" int 1 \"a\" int 2 >", false, {"a"},
     "Unable to insert \"a\" into ParamList.Did you repeat a label?"},
};

class Read : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Read, GivesTheEntriesOrTheReport) {
  const ReadCase& c = GetParam();
  Description d(c.text);
  HashedParamList list;
  EXPECT_EQ(list.readText(d.creator()), c.ok) << d.log();
  EXPECT_EQ(qeltest::names(list), c.names);
  if (*c.message) {
    EXPECT_NE(d.log().find(c.message), std::string::npos) << d.log();
  } else {
    // A row without a message must leave the log empty, so a stray warning on good input fails
    // too.
    EXPECT_EQ(d.log(), "");
  }
}

// The row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(ListText, Read, ::testing::ValuesIn(kReads),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ListText, NestedListsTakeTheirPathsFromTheirParents) {
  Description d("< \"m\" list < \"x\" int 1 \"n\" mlist < \"y\" int 2 > > \"k\" int 3 >");
  const Owned<QELapi::Param> root = d.read("list");
  ASSERT_TRUE(root) << d.log();
  EXPECT_EQ(root->typeCode(), 17u) << "keyword list stores itself as an indexed list";
  const QELapi::ParamList& list = *asList(root);
  EXPECT_EQ(qeltest::text(list.getPath()), "/");
  EXPECT_EQ(intAt(list, "m/x"), 1);
  EXPECT_EQ(intAt(list, "m/n/y"), 2);
  EXPECT_EQ(intAt(list, "k"), 3);
  const Owned<QELapi::Param> inner(list.getParam(QELapi::TextRef("m/n")));
  ASSERT_TRUE(inner);
  EXPECT_EQ(qeltest::text(ParamList::asList(inner.get())->getPath()), "/m/n/");
}

TEST(ListText, AListReadUnderANameTakesTheCreatorsPath) {
  Description d("<>");
  const Owned<QELapi::Param> list = d.read("mlist", "top");
  ASSERT_TRUE(list);
  // The name is taken as given and only the closing slash is added; no leading slash is put before
  // it.
  EXPECT_EQ(qeltest::text(asList(list)->getPath()), "top/");
}

// Labels are stored escaped, so a label that ends in a backslash still
// names a list whose entries its own paths reach.
TEST(ListText, EscapedLabelsAreReachableByTheirPaths) {
  Description d("< \"dir\\\" list < \"x\" int 1 > \"a/b\" list < \"y\" int 2 > >");
  const Owned<QELapi::Param> root = d.read("list");
  ASSERT_TRUE(root) << d.log();
  const QELapi::ParamList& list = *asList(root);
  EXPECT_EQ(intAt(list, "dir\\\\/x"), 1);
  EXPECT_EQ(intAt(list, "/a\\/b/y"), 2);
  const Owned<QELapi::Param> dir(list.getParam(QELapi::TextRef("dir\\\\")));
  ASSERT_TRUE(dir);
  const TLabel& path = ParamList::asList(dir.get())->getPath();
  EXPECT_EQ(qeltest::text(path), "/dir\\\\/");
  // A list's own path ends in a slash, so an entry's name can be appended to it directly and the
  // result works as a query from the root.
  EXPECT_EQ(intAt(list, (qeltest::text(path) + "x").c_str()), 1);
}

TEST(ListText, OnlyTheLibrarysCreatorIsRead) {
  qeltest::HostCreator host(true);
  HashedParamList list;
  EXPECT_FALSE(list.readText(host));
}

// One angle table and what it should become. Angles are brought into the range from 0 up to but
// not including 360, and sorted holds them in ascending order.
struct MapCase {
  const char* name;
  const char* text;
  bool ok;
  std::vector<double> sorted;
  // For each image in file order, the index of its angle in sorted. With angles 90 0 180, image 0
  // has 90, which is at index 1, so the row reads 1, 0, 2.
  std::vector<uint32_t> positions;
  const char* message;
};

// In AnglesComeIntoRange, -90 becomes 270, 450 becomes 90, and both 360 and -720 become 0. An
// angle of 1e300 needs a single remainder, since taking 360 away from so large a double does not
// change it. The count is only a claim: 2147483647 with two angles after it must fail and leave
// the table empty.
const MapCase kMaps[] = {
    {"Empty", "NUM_IMAGES 0 TEXTURES", true, {}, {}, ""},
    {"SortedWithPositions", "NUM_IMAGES 3 TEXTURES 90 0 180", true, {0, 90, 180}, {1, 0, 2}, ""},
    {"AnglesComeIntoRange", "NUM_IMAGES 4 TEXTURES -90 450 360 -720", true, {0, 0, 90, 270}, {3, 2, 0, 0}, ""},
    {"HugeAnglesTakeOneRemainder", "NUM_IMAGES 1 TEXTURES 1e300", true,
     {std::fmod(1e300, 360.0)}, {0}, ""},
    {"NegativeCount", "NUM_IMAGES -1 TEXTURES", false, {}, {}, "Must have a non-negative number of angels"},
    {"MissingAngle", "NUM_IMAGES 3 TEXTURES 1 2", false, {}, {}, ""},
    {"CountBeyondTheAngles", "NUM_IMAGES 2147483647 TEXTURES 1 2", false, {}, {}, ""},
    {"AngleNotANumber", "NUM_IMAGES 2 TEXTURES 1 x", false, {}, {}, "Expected a real number"},
    {"InfiniteAngle", "NUM_IMAGES 1 TEXTURES inf", false, {}, {}, "finite"},
    {"NotANumber", "NUM_IMAGES 1 TEXTURES nan", false, {}, {}, "finite"},
    {"NoCount", "NUM_IMAGES TEXTURES 1", false, {}, {}, "Expected an integer"},
    {"NoHead", "TEXTURES 1", false, {}, {}, "Expected NUM_IMAGES"},
    {"NoTextures", "NUM_IMAGES 1 ANGLES 1", false, {}, {}, "Expected TEXTURES"},
};

class Map : public ::testing::TestWithParam<MapCase> {};

TEST_P(Map, ReadsTheViewAngleTable) {
  const MapCase& c = GetParam();
  qeltest::TextSource source(c.text);
  ParamList::TextureMap map;
  EXPECT_EQ(map.read(source.stream()), c.ok) << source.log();
  // Stops here on a mismatch, because the loops below index the expected vectors by the map's own
  // count. The rows that fail expect a count of 0.
  ASSERT_EQ(map.getCount(), int32_t(c.sorted.size()));
  for (int32_t j = 0; j < map.getCount(); ++j) {
    EXPECT_DOUBLE_EQ(map.getSortedAngle(j), c.sorted[size_t(j)]);
  }
  for (int32_t i = 0; i < map.getCount(); ++i) {
    // Equal angles may take either position; the angle must match.
    EXPECT_DOUBLE_EQ(map.getImageAngle(i), c.sorted[map.getSortedPosition(i)]);
    // Images 2 and 3 of that row both have angle 0 and may swap places, so their exact positions
    // are not compared. The name is compared as a std::string because comparing two char pointers
    // would compare addresses.
    if (c.name != std::string("AnglesComeIntoRange")) {
      EXPECT_EQ(map.getSortedPosition(i), c.positions[size_t(i)]);
    }
  }
  // Unlike in Read, an empty message here means that the log is not checked at all.
  if (*c.message) {
    EXPECT_NE(source.log().find(c.message), std::string::npos) << source.log();
  }
}

INSTANTIATE_TEST_SUITE_P(TextureMap, Map, ::testing::ValuesIn(kMaps),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(TextureMap, OutOfRangeQueriesGiveZero) {
  // The angle 45 differs from 0, so a zero below cannot be the entry's own value. Position 0 is
  // also a real position, so a caller has to check the index against getCount() first.
  qeltest::TextSource source("NUM_IMAGES 1 TEXTURES 45");
  ParamList::TextureMap map;
  ASSERT_TRUE(map.read(source.stream()));
  EXPECT_EQ(map.getImageAngle(1), 0.0);
  EXPECT_EQ(map.getImageAngle(-1), 0.0);
  EXPECT_EQ(map.getSortedAngle(1), 0.0);
  EXPECT_EQ(map.getSortedPosition(5), 0u);
  qeltest::TextSource bad("NUM_IMAGES -2");
  EXPECT_FALSE(map.read(bad.stream()));
  EXPECT_EQ(map.getCount(), 0) << "a failed read empties the table";
}

// An image set on disk: a transform file naming the side file of a
// component, the side file, and descriptions that read them.
class ImageSet : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& text) {
    qeltest::writeFileBytes(dir / name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::string description() const { return (dir / "object.trn").string(); }
  // A textureList (or textureMeshList) entry over the component.
  std::string listText(const char* keyword, const char* component, const char* rest) const {
    // Gives, for example, < "set" textureList "<path>" "wheel" "img" ".jpg" >, so the new list is
    // found under the name set. The path goes in quoted but not escaped.
    return std::string("< \"set\" ") + keyword + " \"" + description() + "\" \"" + component + "\" " + rest + " >";
  }
  void SetUp() override {
    // The transform file names two side files. The tests write wheel.mtv themselves, while
    // none.mtv is never made, which gives the component body a side file that cannot be opened.
    write("object.trn", "Component body\nMTV_filename \"none.mtv\"\nComponent wheel\nMTV_filename \"wheel.mtv\"\n");
  }
  // The flag is global and ImageSetFailure may clear it, so it is set again here or later tests
  // would find no render classes.
  void TearDown() override { listtext::g_renderStandIns = true; }
  qeltest::TempDir dir;
};

TEST_F(ImageSet, SideFileNameJoinsTheDescriptionsFolderWithOneBackslash) {
  Description d("");
  TLabel path;
  ASSERT_TRUE(ParamList::readMTVFileName(d.creator(), description().c_str(), "wheel", &path)) << d.log();
  // The joining character is a backslash even if the description's own path uses forward slashes.
  EXPECT_EQ(qeltest::text(path), dir.path().string() + "\\wheel.mtv");
  EXPECT_FALSE(ParamList::readMTVFileName(d.creator(), description().c_str(), "axle", &path));
  EXPECT_NE(d.log().find("Unable to find Component axle in TRN file"), std::string::npos) << d.log();
  EXPECT_FALSE(ParamList::readMTVFileName(d.creator(), "", "wheel", &path));
  // The component is found here, but MTV_file is not the keyword MTV_filename, so there is no side
  // file name to return.
  write("bad.trn", "Component wheel\nMTV_file \"x\"");
  EXPECT_FALSE(ParamList::readMTVFileName(d.creator(), (dir / "bad.trn").string().c_str(), "wheel", &path));
}

TEST_F(ImageSet, TexturesComeInAngleOrderUnderTheirAngles) {
  write("wheel.mtv", "NUM_IMAGES 3\nTEXTURES 90 0 180\n");
  Description d(listText("textureList", "wheel", "\"img\" \".jpg\""));
  const Owned<QELapi::Param> root = d.read("list");
  ASSERT_TRUE(root) << d.log();
  const Owned<QELapi::Param> set(asList(root)->getParam(QELapi::TextRef("set")));
  ASSERT_TRUE(set);
  const QELapi::ParamList& list = *ParamList::asList(set.get());
  EXPECT_EQ(qeltest::names(list), (std::vector<std::string>{"0", "90", "180"}));
  // The number in a file name is the image's index in the side file and not its place in the
  // sorted list. Angle 0 is the second of 90 0 180, so the entry 0 comes from img0001.jpg.
  const char* const files[] = {"img0001.jpg", "img0000.jpg", "img0002.jpg"};
  const char* const labels[] = {"0", "90", "180"};
  for (int i = 0; i < 3; ++i) {
    const Owned<QELapi::Param> texture(list.getParam(QELapi::TextRef(labels[i])));
    ASSERT_TRUE(texture);
    EXPECT_EQ(qeltest::text(static_cast<const listtext::StandInTexture&>(*texture).file()), files[i]);
  }
}

TEST_F(ImageSet, AnEmptySetReads) {
  write("wheel.mtv", "NUM_IMAGES 0 TEXTURES");
  Description d(listText("textureList", "wheel", "\"img\" \".jpg\""));
  const Owned<QELapi::Param> root = d.read("list");
  ASSERT_TRUE(root) << d.log();
  // A set without images is still entered under its name; only its own list is empty.
  EXPECT_EQ(qeltest::names(*asList(root)), std::vector<std::string>{"set"});
}

struct SetFailure {
  const char* name;
  const char* keyword;
  const char* side;
  const char* rest;
  bool standIns;
  const char* message;
};

const char kTextures[] = "textureList";
const char kMeshes[] = "textureMeshList";

// Labels are made from angles in range, so 90 and 450 both give 90 and the second insert fails.
// NoSuffix ends the entry after the prefix, which puts the closing bracket where a quoted string
// is due. TooFewMeshes promises two images but has only one IMAGE_INDEX block.
const SetFailure kSetFailures[] = {
    {"EqualTextureAngles", kTextures, "NUM_IMAGES 2 TEXTURES 90 450", "\"img\" \".jpg\"", true,
     "could not insert texture into list."},
    {"NoTextureClass", kTextures, "NUM_IMAGES 1 TEXTURES 5", "\"img\" \".jpg\"", false,
     "could not create texture img0000.jpg"},
    {"NoSuffix", kTextures, "NUM_IMAGES 1 TEXTURES 5", "\"img\"", true, "Expected quoted string"},
    {"BadSideFile", kTextures, "NUM_IMAGES x", "\"img\" \".jpg\"", true, "Expected an integer"},
    {"NoImageIndex", kMeshes, "NUM_IMAGES 1 TEXTURES 5 TOTAL_TVERTS 5", "", true, "Expected IMAGE_INDEX"},
    {"TooFewMeshes", kMeshes, "NUM_IMAGES 2 TEXTURES 5 6 IMAGE_INDEX 0 TOTAL_TVERTS 5 x", "", true,
     "Expected IMAGE_INDEX"},
    {"NoImageNumber", kMeshes, "NUM_IMAGES 1 TEXTURES 5 IMAGE_INDEX TOTAL_TVERTS 5", "", true,
     "Expected an integer"},
    {"EqualMeshAngles", kMeshes, "NUM_IMAGES 2 TEXTURES 5 5 IMAGE_INDEX 0 TOTAL_TVERTS 1 IMAGE_INDEX 1 TOTAL_TVERTS 2",
     "", true, "could not insert textureMesh into list."},
    {"NoMeshClass", kMeshes, "NUM_IMAGES 1 TEXTURES 5 IMAGE_INDEX 0 TOTAL_TVERTS 5", "", false, "textureMesh"},
};

// Takes its parameter through WithParamInterface because ImageSet already derives from Test;
// TestWithParam would bring in a second Test base.
class ImageSetFailure : public ImageSet, public ::testing::WithParamInterface<SetFailure> {};

TEST_P(ImageSetFailure, LeavesNoImageEntries) {
  const SetFailure& c = GetParam();
  listtext::g_renderStandIns = c.standIns;
  write("wheel.mtv", c.side);
  Description d(listText(c.keyword, "wheel", c.rest));
  // No list comes back at all, not even one with the entries read so far: a failure inside the set
  // fails the outer list as well.
  EXPECT_FALSE(d.read("list"));
  EXPECT_NE(d.log().find(c.message), std::string::npos) << d.log();
}

INSTANTIATE_TEST_SUITE_P(ListText, ImageSetFailure, ::testing::ValuesIn(kSetFailures),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ImageSet, AMissingSideFileIsReported) {
  Description d(listText("textureList", "body", "\"img\" \".jpg\""));
  EXPECT_FALSE(d.read("list"));
  EXPECT_NE(d.log().find("Unable to open source file"), std::string::npos) << d.log();
}

TEST_F(ImageSet, TextureMeshesAreReadFromTheSideFileInAngleOrder) {
  // The mesh blocks belong to the images by their order in the file and not by the number after
  // IMAGE_INDEX: the block marked 7 comes first and goes to image 0, at 180 degrees. The OTHER
  // line between the angles and the first block is passed over.
  write("wheel.mtv",
        "NUM_IMAGES 2\nTEXTURES 180 0\nOTHER 1 2\n"
        "IMAGE_INDEX 7 TFACE 1 0 1 2 3 TOTAL_TVERTS 3 TVERTS 0 1 0 0 0 TVERTS 0 2 1 0 0 TVERTS 0 3 1 1 0\n"
        "IMAGE_INDEX 3 TOTAL_TVERTS 0\n");
  Description d(listText("textureMeshList", "wheel", ""));
  const Owned<QELapi::Param> root = d.read("list");
  ASSERT_TRUE(root) << d.log();
  const Owned<QELapi::Param> set(asList(root)->getParam(QELapi::TextRef("set")));
  ASSERT_TRUE(set);
  const QELapi::ParamList& list = *ParamList::asList(set.get());
  EXPECT_EQ(qeltest::names(list), (std::vector<std::string>{"0", "180"}));
  const Owned<QELapi::Param> first(list.getParam(QELapi::TextRef("0")));
  const Owned<QELapi::Param> second(list.getParam(QELapi::TextRef("180")));
  ASSERT_TRUE(first && second);
  // Image 0 (180 degrees) holds the face; its texture is image 1's angle, 0.
  const auto& at180 = static_cast<const QELapi::TextureMesh&>(*second);
  EXPECT_EQ(first->typeCode(), 26u);
  // Angle 0 belongs to image 1, whose block has no face, so this entry is a mesh without faces and
  // not a missing one.
  EXPECT_EQ(static_cast<const QELapi::TextureMesh&>(*first).getNumFaces(), 0);
  ASSERT_EQ(at180.getNumVerts(), 3);
  ASSERT_EQ(at180.getNumFaces(), 1);
  const QELapi::TextureFace face = at180.getFaceArray()[0];
  EXPECT_EQ(face.vertA, 0);
  EXPECT_EQ(face.vertC, 2);
  EXPECT_EQ(QELrender::textureIdOf(face), 0.0f);
}

}  // namespace
