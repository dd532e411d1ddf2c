/*
 * Runs the command-line creator inside the test process and judges it by its return value, its
 * console text, its report stream and the file it leaves behind. Tests put a description or a
 * source file into a temporary folder, call run() with the arguments that would follow the program
 * name, then look at the output either as raw bytes through versionOf() or as a tree through
 * reopen(). Console and report texts pile up over the runs of one test, so a test that needs the
 * text of one run clears the stream before it.
 */
#include "content/QELcreator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/PrimParam.h"
#include "controls/RolloutControl.h"
#include "paramtree/ParamListCache.h"
#include "tests/TestSupport.h"
#include "tests/api/ApiTestSupport.h"

namespace {

namespace fs = std::filesystem;

// A creator from the API object's interface code 11, its console and its
// reports caught.
class CreatorTest : public ::testing::Test {
 protected:
  CreatorTest() {
    creator = static_cast<QELcreator*>(api.api->newInterface(QELcreator::kInterfaceCode));
    // All members are built before this body runs, so the addresses of both streams are valid
    // although they are declared below the creator.
    creator->setConsole(&console);
    creator->setLogStream(&reports);
  }
  // The body runs before any member is destroyed, so the creator goes while the API object and the
  // two streams it was given still exist.
  ~CreatorTest() override { creator->destroy(QELapi::kDestroyFree); }

  bool run(std::vector<std::string> arguments) {
    // The name takes the place of argv[0]. It has to go in before the pointers are collected,
    // because the insertion moves the strings.
    arguments.insert(arguments.begin(), "qelcreate");
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    return creator->run(int32_t(pointers.size()), pointers.data());
  }
  // The description as an 8-bit file, or UTF-16 with its mark when it holds
  // a character beyond 8 bits.
  std::string describe(const std::u16string& text, const std::string& name = "item.txt") {
    const fs::path file = dir / name;
    std::ofstream stream(file, std::ios::binary);
    // One character beyond 8 bits makes the whole file two bytes per unit, low byte first: U+4E2D
    // becomes 2D 4E after the mark, and the plain letters around it get a zero high byte. Calls
    // without a name all write item.txt, so each replaces the description before it.
    const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
    if (wide) stream << "\xFF\xFE";
    for (char16_t c : text) {
      stream.put(char(c & 0xFF));
      if (wide) stream.put(char(c >> 8));
    }
    return file.string();
  }
  // Takes the first four bytes of the file as the version. A missing file or one shorter than four
  // bytes gives -1, which no test expects as a version.
  int32_t versionOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    int32_t version = -1;
    in.read(reinterpret_cast<char*>(&version), 4);
    return in ? version : -1;
  }
  // The string is a named local so that its characters stay alive through the call. A file that
  // does not open shows as an empty owner, which callers check before using the tree.
  QELbase::Owned<QELapi::ParamList> reopen(const fs::path& file) {
    const std::string path = file.string();
    const QELapi::TextRef ref(path.c_str());
    return QELbase::Owned<QELapi::ParamList>(api.api->readContentFile(&ref));
  }
  // A missing entry and an entry of another type both give -1. The type code is compared first
  // because the static_cast checks nothing itself.
  static int32_t intAt(QELapi::ParamList& root, const char* path) {
    const QELbase::Owned<QELapi::Param> entry(root.getParam(QELapi::TextRef(path)));
    return entry && entry->typeCode() == 6 ? static_cast<const QELapi::PrimP<int32_t>*>(entry.get())->get()
                                           : -1;
  }
  // Has three results, so an expected 0 proves that the flag is present and false, while an absent
  // flag gives -1.
  static int32_t boolAt(QELapi::ParamList& root, const char* path) {
    const QELbase::Owned<QELapi::Param> entry(root.getParam(QELapi::TextRef(path)));
    return entry && entry->typeCode() == 1 ? static_cast<const QELapi::PrimP<bool>*>(entry.get())->get() : -1;
  }
  static std::u16string textAt(QELapi::ParamList& root, const char* path) {
    const QELbase::Owned<QELapi::Param> entry(root.getParam(QELapi::TextRef(path)));
    if (!entry || entry->typeCode() != 11) return u"(none)";
    return qeltest::unitsOf(*static_cast<const TLabel*>(entry.get()));
  }

  // Declared first because out is built from it, and so that it outlives the API object, members
  // being destroyed in reverse order.
  qeltest::TempDir dir;
  apitest::ApiObject api;
  QELcreator* creator = nullptr;
  std::ostringstream console;
  std::ostringstream reports;
  const std::string out = (dir / "out.qel").string();
};

// Holds 8-bit characters only, so nothing in it raises the version above the default 7.
const char16_t* kPlain = uR"(< "metadata" list < "contentName" string "Oak" > >)";

TEST_F(CreatorTest, CommandLinesOutsideTheRulesPrintTheUsage) {
  const std::string in = describe(kPlain);
  // The groups are: input or output missing, two inputs, a version outside 7 to 12 or not a
  // number, an option at the end without its value, an unknown option, and flags run together such
  // as -iv.
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"-i", in},
      {"-o", out},
      {"-i", in, "-r", in, "-o", out},
      {"-i", in, "-i", in, "-o", out},
      {"-i", in, "-o", out, "-V", "6"},
      {"-i", in, "-o", out, "-V", "13"},
      {"-i", in, "-o", out, "-V", "seven"},
      {"-i", in, "-o", out, "-V"},
      {"-i", in, "-o"},
      {"-i", in, "-o", out, "-m"},
      {"-i", in, "-o", out, "-x"},
      {"-iv", in, "-o", out},
      {"-i", in, "-o", out, "-vv"},
  };
  for (const auto& arguments : refused) {
    console.str("");
    EXPECT_FALSE(run(arguments)) << ::testing::PrintToString(arguments);
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test that does not search the rest of the text.
    EXPECT_EQ(
        console.str().rfind("USE:  qelcreate\t[-i format file name | -r qel file name] [-o qel file name]"
                            " <-v> <-m number<K|M>> <-V number>\n\t-i\t== input format file name\n",
                            0),
        0u)
        << ::testing::PrintToString(arguments);
    EXPECT_FALSE(fs::exists(out));
  }
  // The usage goes to the console alone; a refused command line puts nothing into the reports.
  EXPECT_EQ(reports.str(), "");
}

TEST_F(CreatorTest, UsageTextHasItsEightLines) {
  std::ostringstream text;
  QELcreator::printUsage("tool", text);
  // Six lines of text and two empty ones make the eight. The option -m appears in the first line
  // but has no line of its own.
  EXPECT_EQ(text.str(),
            "USE:  tool\t[-i format file name | -r qel file name] [-o qel file name] <-v> <-m number<K|M>> "
            "<-V number>\n\t-i\t== input format file name\n\t-r\t== qel file name to input\n"
            "\t-o\t== output qel file name\n\t-v\t== verbose creation.  Default is non-verbose.\n"
            "\t-V\t== file version to produce (>= 7, default to 7).\n\n\n");
}

TEST_F(CreatorTest, AcceptedCommandLinesWriteTheirVersion) {
  const std::string in = describe(kPlain);
  struct Case {
    std::vector<std::string> arguments;
    int32_t version;
  };
  // A repeated -V or -o takes its last value, unlike a repeated -i, which is refused. In the fifth
  // case -m takes the following -V as its value, so no version is asked for and 7 results. A
  // number is read up to the first other character, so 10x counts as 10 while a word without
  // digits is refused.
  const Case cases[] = {
      {{"-i", in, "-o", out}, 7},
      {{"-o", out, "-i", in}, 7},
      {{"-i", in, "-o", out, "-V", "12"}, 12},
      {{"-i", in, "-V", "8", "-o", out, "-V", "+9"}, 9},
      {{"-i", in, "-o", "elsewhere", "-o", out, "-m", "-V"}, 7},
      {{"-i", in, "-o", out, "-V", "10x"}, 10},
  };
  for (const Case& c : cases) {
    console.str("");
    // Without this, a run that wrote nothing could pass on the output of the case before it.
    fs::remove(out);
    ASSERT_TRUE(run(c.arguments)) << ::testing::PrintToString(c.arguments) << console.str() << reports.str();
    EXPECT_EQ(versionOf(out), c.version) << ::testing::PrintToString(c.arguments);
    // Only the start is compared, since the elapsed time after it differs from run to run.
    EXPECT_EQ(console.str().rfind("QEL creation success.  0 errors and 0 warnings.  Elapsed time:  ", 0), 0u)
        << console.str();
    EXPECT_FALSE(fs::exists(out + ".tmp"));
  }
  auto root = reopen(out);
  ASSERT_TRUE(root);
  EXPECT_EQ(textAt(*root, "/metadata/contentName"), u"Oak");
}

TEST(CreatorVersionTest, VersionFollowsTheRequestAndTheCharacters) {
  struct Case {
    int32_t version;
    bool given;
    int32_t level;
    int32_t chosen;
  };
  // The columns are the version asked for, whether it came from the command line, the character
  // level and the result. Levels 0 and 1 lift nothing. From level 2 on, 8 and 10 become 12 and 9
  // becomes 11, while 0 and -3 count as the default 7 and become 11. A given version is kept even
  // at level 2 or 3, but a given 6 is still raised to 7. 13 passes unchanged.
  const Case cases[] = {
      {0, false, 0, 7},  {0, false, 1, 7},   {0, false, 2, 11},  {-3, false, 3, 11}, {8, false, 2, 12},
      {9, false, 2, 11}, {10, false, 4, 12}, {11, false, 2, 11}, {12, false, 2, 12}, {8, false, 1, 8},
      {7, true, 2, 7},   {9, true, 3, 9},    {6, true, 0, 7},    {13, false, 2, 13},
  };
  for (const Case& c : cases) {
    // The function changes its argument in place, so it works on a copy and the failure message
    // can still show the request.
    int32_t version = c.version;
    QELcreator::chooseFileVersion(&version, c.given, c.level);
    EXPECT_EQ(version, c.chosen) << c.version << " " << c.given << " " << c.level;
  }
}

TEST_F(CreatorTest, WideCharactersMoveTheVersionAndTheStatedOne) {
  ASSERT_TRUE(
      run({"-i", describe(u"< \"metadata\" list < \"contentName\" string \"\u4E2D\" > >"), "-o", out}));
  EXPECT_EQ(versionOf(out), 11);
  EXPECT_EQ(reports.str(), "");
  ASSERT_TRUE(run(
      {"-i", describe(u"< \"metadata\" list < \"version\" int 9 \"n\" string \"\u4E2D\" > >"), "-o", out}));
  EXPECT_EQ(versionOf(out), 11);
  auto root = reopen(out);
  ASSERT_TRUE(root);
  // The version entry inside the content follows the version of the file: the stated 9 is
  // rewritten to 11, so the two agree.
  EXPECT_EQ(intAt(*root, "/metadata/version"), 11);
  // An open file cannot be replaced on Windows.
  root.reset();
  // A version asked for on the command line stands, with a warning.
  ASSERT_TRUE(run({"-i", describe(u"< \"n\" string \"\u4E2D\" >"), "-o", out, "-V", "8"}));
  EXPECT_EQ(versionOf(out), 8);
  EXPECT_NE(reports.str().find("and it was set to be created as file version 8.\n"
                               "Only QELs with file version 11+ may have multiple-byte characters."),
            std::string::npos);
}

// One flag is stated and the others are left out, so both keeping and filling in can be seen. The
// mesh is a mere null entry, yet it is enough to bring the warning at version 7.
const char16_t* kPlanar =
    uR"(<
  "metadata" list < "content type" int 5 "viewIndMesh" bool true >
  "object data" list < "meshes" list < "planar mesh" null > >
>)";

TEST_F(CreatorTest, ContentOfTypeFiveGetsItsMeshAndTextureFlags) {
  ASSERT_TRUE(run({"-i", describe(kPlanar), "-o", out, "-V", "7"})) << reports.str();
  EXPECT_EQ(versionOf(out), 7);
  EXPECT_NE(
      reports.str().find("QELs w/ version == 7 or 8 that include planar meshes have an important caveat."),
      std::string::npos)
      << reports.str();
  // A warning does not stop the creation; it is only counted, here in the singular.
  EXPECT_NE(console.str().find("QEL creation success.  0 errors and 1 warning.  "), std::string::npos);
  auto root = reopen(out);
  ASSERT_TRUE(root);
  // The four flags the description leaves out are added, the first two as true and the others as
  // false. The zeros matter, because an absent flag would give -1.
  EXPECT_EQ(boolAt(*root, "/metadata/viewDepMesh"), 1);
  EXPECT_EQ(boolAt(*root, "/metadata/timeIndMesh"), 1);
  EXPECT_EQ(boolAt(*root, "/metadata/timeDepMesh"), 0);
  EXPECT_EQ(boolAt(*root, "/metadata/viewDepTexture"), 0);
  EXPECT_EQ(boolAt(*root, "/metadata/viewIndMesh"), 1);  // stated, kept
  root.reset();
  // Version 9 takes planar meshes without the warning; other content types get no flags.
  reports.str("");
  ASSERT_TRUE(run({"-i", describe(kPlanar), "-o", out, "-V", "9"}));
  EXPECT_EQ(reports.str(), "");
  std::u16string other(kPlanar);
  // Both texts have five characters, so only the content type changes and the planar mesh stays in
  // the description.
  other.replace(other.find(u"int 5"), 5, u"int 4");
  ASSERT_TRUE(run({"-i", describe(other), "-o", out}));
  root = reopen(out);
  ASSERT_TRUE(root);
  // Asks for existence instead of the value, since a flag added as false would also be wrong here.
  EXPECT_FALSE(root->exists(QELapi::TextRef("/metadata/viewDepMesh")));
}

TEST_F(CreatorTest, RepeatedControlKeysStopTheCreation) {
  // Height names the outer rollout and also a control nested inside it, so keys must be unique
  // over all levels and not just among siblings. Width occurs once and must stay out of the list.
  const char16_t* text =
      uR"(< "object properties" list <
    "Height" rollout "Outer" visible enabled <> doesNotAffectOthers <
      "Height" rollout "Inner" visible enabled <> doesNotAffectOthers <>
      "Width" rollout "W" visible enabled <> doesNotAffectOthers <> >
  > >)";
  EXPECT_FALSE(run({"-i", describe(text), "-o", out}));
  EXPECT_NE(reports.str().find("The following QEL Control names were not unique:\n\tHeight"),
            std::string::npos)
      << reports.str();
  EXPECT_EQ(reports.str().find("\tWidth"), std::string::npos);
  EXPECT_NE(reports.str().find("QEL creation control name verification failed."), std::string::npos);
  // The names are verified before anything is written, so no output appears.
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(CreatorTest, InputsThatCannotBeReadFailWithTheirReason) {
  // Each run fails at a later stage than a good run would reach: opening the source, parsing,
  // opening a QEL source, writing the version, opening the output. The reports are never cleared
  // here, so each search looks for a text of its own.
  EXPECT_FALSE(run({"-i", (dir / "missing.txt").string(), "-o", out}));
  EXPECT_NE(reports.str().find("Unable to open source file"), std::string::npos);
  console.str("");
  EXPECT_FALSE(run({"-i", describe(u"< \"a\" nosuchtype 1 >"), "-o", out}));
  EXPECT_EQ(console.str(), "QEL creation failed.  1 errors and 0 warnings.\n");
  console.str("");
  EXPECT_FALSE(run({"-r", (dir / "missing.qel").string(), "-o", out}));
  // For -r the reason goes to the console, while a missing description is named in the reports.
  EXPECT_EQ(console.str(), "Unable to open " + (dir / "missing.qel").string() + "\n");
  // A stated version that no opener reads is not written either.
  EXPECT_FALSE(run({"-i", describe(u"< \"metadata\" list < \"version\" int 13 > >"), "-o", out}));
  EXPECT_NE(reports.str().find("Failed to write the QEL file."), std::string::npos);
  const std::string nowhere = (dir / "no folder" / "out.qel").string();
  EXPECT_FALSE(run({"-i", describe(kPlain), "-o", nowhere}));
  EXPECT_NE(reports.str().find("writeQELFile:  Unable to open " + nowhere), std::string::npos);
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(CreatorTest, ConvertedContentKeepsItsTextsAndGetsMissingFlags) {
  const fs::path source = dir / "source.qel";
  {
    ParamListCache root;
    auto* meta = QEL_NEW ParamListCache();
    meta->add("content type", QEL_NEW PrimParam<int32_t>(5), false);
    meta->add("version", QEL_NEW PrimParam<int32_t>(12), false);
    meta->add("timeDepMesh", QEL_NEW PrimParam<bool>(true), false);
    // The wide name keeps the converted file from falling back to 7, and the true timeDepMesh
    // above differs from the value that would be filled in, so keeping it is visible.
    meta->add("contentName", QEL_NEW TLabel(u"\u4E2D\u6587"), false);
    root.add("metadata", meta, false);
    // The trunc flag creates the file; in and out without it would fail on a file that does not
    // exist yet. The enclosing block closes the file before the creator opens it.
    std::fstream file(source, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    ASSERT_GT(root.writeContentFile(file, 12), 0);
  }
  ASSERT_TRUE(run({"-r", source.string(), "-o", out})) << reports.str() << console.str();
  // Written in a version that keeps the characters, not 7.
  EXPECT_EQ(versionOf(out), 11);
  auto root = reopen(out);
  ASSERT_TRUE(root);
  // The source's version 12 is not carried over: without -V the choice starts from the default,
  // and the wide name lifts that to 11.
  EXPECT_EQ(intAt(*root, "/metadata/version"), 11);
  EXPECT_EQ(boolAt(*root, "/metadata/timeDepMesh"), 1);
  EXPECT_EQ(boolAt(*root, "/metadata/viewDepMesh"), 0);
  EXPECT_EQ(textAt(*root, "/metadata/contentName"), u"\u4E2D\u6587");
  root.reset();
  // Asked for, the version stands; the source is never the output.
  ASSERT_TRUE(run({"-r", source.string(), "-o", out, "-V", "12"}));
  EXPECT_EQ(versionOf(out), 12);
  const auto before = qeltest::readFileBytes(source);
  // Naming one file as source and output is refused, and the byte comparison shows that it was not
  // opened for writing first.
  EXPECT_FALSE(run({"-r", source.string(), "-o", source.string()}));
  EXPECT_EQ(qeltest::readFileBytes(source), before);
}

// Old files of every version convert into current files that reopen with
// the old tree's values, the three rollouts of controls among them.
TEST_F(CreatorTest, OldContentFilesConvertIntoCurrentFilesThatReopen) {
  struct Case {
    const char* file;
    int32_t contentType;
    const char16_t* description;
    const char* internalName;
  };
  const Case cases[] = {{"v3.qel", 3, u"An oak.", "oaktree"},
                        {"v4.qel", 4, u"Walks <GAIT,1.5 slowly", "walker"},
                        {"v6.qel", 1, u"Still.", "still"},
                        {"v6-dds.qel", 3, u"Surface.", "dds"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path source = qeltest::fixture(std::string("old/") + c.file);
    // Taken before the run, so that the comparison below shows the source was only read.
    const auto before = qeltest::readFileBytes(source);
    ASSERT_TRUE(run({"-r", source.string(), "-o", out})) << reports.str() << console.str();
    EXPECT_EQ(versionOf(out), 7);
    EXPECT_EQ(qeltest::readFileBytes(source), before);
    // Local to the loop body, so the output is let go before the next case replaces it.
    auto root = reopen(out);
    ASSERT_TRUE(root);
    EXPECT_EQ(intAt(*root, "/metadata/version"), 7);
    EXPECT_EQ(intAt(*root, "/metadata/content type"), c.contentType);
    EXPECT_EQ(textAt(*root, "/metadata/description"), c.description);
    EXPECT_EQ(textAt(*root, "/metadata/contentName"), u"Old Oak");
    EXPECT_EQ(intAt(*root, "/object properties/self illumination"), 35);
    const QELbase::Owned<QELapi::Param> motion(root->getParam("/object properties/Motion"));
    ASSERT_TRUE(motion);
    ASSERT_EQ(motion->typeCode(), RolloutControl::kTypeCode);
    EXPECT_EQ(static_cast<const RolloutControl&>(*motion).children().size(), 10u);
    // The path is a format string; for v3.qel the %s becomes oaktree.
    EXPECT_TRUE(root->exists("/object data/textures/%s/textures/default/alpha/0/0/0", c.internalName));
    EXPECT_TRUE(root->exists("/metadata/preview"));
  }
}

TEST_F(CreatorTest, FailedWriteLeavesTheOldFile) {
  { std::ofstream(out, std::ios::binary) << "old bytes"; }
  // A parameter that cannot be stored, which makes the write fail after it has begun. It lives on
  // the stack, and the tree gets only its address.
  qeltest::HostVector unwritable(1, 2, 3);
  ParamListCache root;
  root.add("v", &unwritable, false);
  EXPECT_FALSE(creator->writeQELFile(root, out.c_str(), 7));
  EXPECT_NE(reports.str().find("Failed to write the QEL file."), std::string::npos);
  const auto kept = qeltest::readFileBytes(out);
  // The old content survives a failed write, so the target may be touched only once the new
  // content is complete.
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old bytes");
  EXPECT_FALSE(fs::exists(out + ".tmp"));
  // Takes the stack object out of the tree before either of them is destroyed.
  root.remove(QELapi::TextRef("v"));
}

}  // namespace
