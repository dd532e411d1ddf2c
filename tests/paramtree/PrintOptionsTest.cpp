/*
 * Exercises command-line option parsing and the state a print later reads from it: limits,
 * exclusions, injected entries, the position stack, output names and file numbers. Most parsing
 * cases are rows of one table; a parameterized test parses a row's arguments into a fresh object
 * and hands that object to the row's own check. Cases for argument files write real files into a
 * temporary folder and name them with -af. A parse that fails does not undo what it has already
 * applied, so several tests look at the options after a false result to see how far it got.
 */
#include "paramtree/PrintOptions.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/PrimParam.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/TextureMap.h"
#include "tests/TestSupport.h"
#include "tests/paramtree/ListTextTestSupport.h"
#include "tests/paramtree/ParamListTestSupport.h"

namespace {

using qeltest::narrowOf;
using qeltest::slotOf;

// The vector's size becomes the count, so a list starts directly with the first option and has no
// program name in front.
bool parse(PrintOptions& options, std::vector<const char*> arguments) {
  return options.parse(int32_t(arguments.size()), arguments.data());
}

std::string text(const TLabel& label) { return qeltest::text(label); }

// The expected numbers are positions in the interface, so a method inserted or moved ahead of
// others shifts the numbers behind it and fails here.
TEST(PrintOptionsInterface, SlotsComeInTheDocumentedOrder) {
  EXPECT_EQ(slotOf(&QELapi::PrintOptions::destroy), 0);
  EXPECT_EQ(slotOf(&QELapi::PrintOptions::usage), 1);
  EXPECT_EQ(slotOf(&QELapi::PrintOptions::reset), 2);
  EXPECT_EQ(slotOf(&QELapi::PrintOptions::parse), 3);
  EXPECT_EQ(slotOf(&QELapi::PrintOptions::setRoot), 4);
}

TEST(TextureMapInterface, SlotsComeInTheDocumentedOrder) {
  EXPECT_EQ(slotOf(&ParamList::TextureMap::destroy), 0);
  EXPECT_EQ(slotOf(&ParamList::TextureMap::getCount), 1);
  EXPECT_EQ(slotOf(&ParamList::TextureMap::getImageAngle), 2);
  EXPECT_EQ(slotOf(&ParamList::TextureMap::getSortedAngle), 3);
  EXPECT_EQ(slotOf(&ParamList::TextureMap::getSortedPosition), 4);
  EXPECT_EQ(slotOf(&ParamList::TextureMap::read), 5);
}

// The usage text line by line as documented: one tab before each line (two
// where marked), a line feed after each but the last, which ends in a tab.
TEST(PrintOptions, UsageTextIsExact) {
  const char* const lines[] = {
      "\t-vm      == print Meshes' vertices and faces",
      "\t-vtm     == print TextureMeshes' vertices and faces",
      "\t-op name == prefix for output preview files",
      "\t-na #    == Number of angles from which to take test textures",
      "\t-aa #    == Specific angle from which to take test texture",
      "\t-nt #    == Number of time steps from which to take test textures",
      "\t-ot name == prefix for output texture files",
      "\t-extract[RGB|Alpha|Prev]<N> <prefix> == extract indicated images",
      "\t\toptionally (N) using the indicated prefix for output files",
      "\t-c #     == maximum number of entries per list to print",
      "\t-ex name == list entries with this name will not be printed",
      "\t-suppEmpty == suppress empty lists",
      "\t-suppNonExtracted == suppress non extracted images",
      "\t-inj [parent] [sibling] [key] [type] [value] ==",
      "\t\tinject [key] [type] [value] after sibling in parent",
      "\t-inj2 [parent] [sibling] [key] [type] [prevalue] [postvalue] ==",
      "\t\tjust like inj, but value is prevalue + QEL_File_Name + postvalue",
      "\t-idxor [string] == XOR ID w/ this ID",
      "\t-lockTexture [name] == add list of locked texture angles",
      "\t-af [arg_file] == use addition arguments in arg_file",
  };
  // Every line first gets a line feed, then the very last character is overwritten. The expected
  // text therefore ends in "arg_file" and a tab, with no line feed between them.
  std::string expected;
  for (const char* line : lines) expected += std::string(line) + "\n";
  expected.back() = '\t';
  PrintOptions options;
  const QELapi::TString* usage = options.usage();
  ASSERT_NE(usage, nullptr);
  EXPECT_EQ(narrowOf(static_cast<const TLabel&>(*usage)), expected);
  // Compares addresses, not text. The second object is a temporary, so the string it hands out
  // cannot live inside an instance.
  EXPECT_EQ(usage, PrintOptions().usage()) << "one string for the process";
}

TEST(PrintOptions, DefaultsKeepEverything) {
  PrintOptions options;
  // A count of -1 means the option was not given. It has to differ from 0, which is what a value
  // without digits, such as "x", is read as.
  EXPECT_EQ(options.angleCount(), -1);
  EXPECT_EQ(options.timeStepCount(), -1);
  EXPECT_EQ(options.entryLimit(), -1);
  EXPECT_FALSE(options.suppressEmpty());
  EXPECT_FALSE(options.suppressNonExtracted());
  EXPECT_FALSE(options.fullMeshes());
  EXPECT_EQ(options.lockedTextureCount(), 0);
  EXPECT_TRUE(options.injections().empty());
  // With no list entered there is no level 0, and an absent level answers -1.
  EXPECT_EQ(options.positionAt(0), -1);
  EXPECT_TRUE(parse(options, {}));
}

// One row of the parse table. The check also runs when the expected result is false, so a row can
// pin down which options took effect before the failure.
struct ParseCase {
  const char* name;
  std::vector<const char*> arguments;
  bool result;
  std::function<void(const PrintOptions&)> check;
};

// Rows whose result is false all run out of arguments in the middle of an option; a word that is
// no option at all does not make a parse fail.
const ParseCase kParses[] = {
    {"LastOptionWithoutValue", {"-na"}, false, [](const PrintOptions& o) { EXPECT_EQ(o.angleCount(), -1); }},
    {"EarlierOptionsStay", {"-na", "8", "-c"}, false,
     [](const PrintOptions& o) {
       // "-na" had taken its 8 before "-c" was found to have no value, so the angle count stays at
       // 8 while the entry limit keeps its default.
       EXPECT_EQ(o.angleCount(), 8);
       EXPECT_EQ(o.entryLimit(), -1);
     }},
    {"Flags", {"-vm", "-vtm", "-suppEmpty", "-suppNonExtracted"}, true,
     [](const PrintOptions& o) {
       EXPECT_TRUE(o.fullMeshes());
       EXPECT_TRUE(o.fullTextureMeshes());
       EXPECT_TRUE(o.suppressEmpty());
       EXPECT_TRUE(o.suppressNonExtracted());
     }},
    {"UnknownWordsAreSkipped", {"-bogus", "-c", "3", "plain"}, true,
     [](const PrintOptions& o) { EXPECT_EQ(o.entryLimit(), 3); }},
    {"NumbersReadAsAtoiReads", {"-na", "12abc", "-nt", "x", "-c", " +7"}, true,
     [](const PrintOptions& o) {
       // Reading stops at the first character that does not fit: "12abc" gives 12, "x" has no
       // digits and gives 0, and " +7" gives 7 after the blank and the sign.
       EXPECT_EQ(o.angleCount(), 12);
       EXPECT_EQ(o.timeStepCount(), 0);
       EXPECT_EQ(o.entryLimit(), 7);
     }},
    {"NumbersSaturate", {"-na", "99999999999", "-nt", "-99999999999"}, true,
     [](const PrintOptions& o) {
       // 99999999999 does not fit into 32 bits. The value is clamped to the nearest end of the
       // range instead of wrapping round.
       EXPECT_EQ(o.angleCount(), INT32_MAX);
       EXPECT_EQ(o.timeStepCount(), INT32_MIN);
     }},
    {"SpecificAngles", {"-aa", "22.5", "-aa", "-30x"}, true,
     [](const PrintOptions& o) {
       // Repeating -aa adds an angle instead of replacing the last one. "-30x" is taken as the
       // value although it starts with a dash, and it reads as -30.
       EXPECT_TRUE(o.hasAngle(22.5));
       EXPECT_TRUE(o.hasAngle(-30));
       EXPECT_FALSE(o.hasAngle(0));
     }},
    {"Texts", {"-op", "prev", "-ot", "tex", "-idxor", "0x12", "-od", "out", "-ex", "a", "-ex", "b"}, true,
     [](const PrintOptions& o) {
       EXPECT_EQ(text(o.previewPrefix()), "prev");
       EXPECT_EQ(text(o.texturePrefix()), "tex");
       EXPECT_EQ(text(o.idXor()), "0x12");
       EXPECT_EQ(text(o.outputFolder()), "out");
       EXPECT_TRUE(o.isExcluded(TLabel("a")));
       EXPECT_TRUE(o.isExcluded(TLabel("b")));
       // Excluded names are compared with case, so excluding "b" leaves "B" printed.
       EXPECT_FALSE(o.isExcluded(TLabel("B")));
     }},
    {"ExtractWithPrefix", {"-extractRGBN", "out", "-extractAlpha", "-extractPrevN", "pv"}, true,
     [](const PrintOptions& o) {
       // The N at the end of the option word is what makes it take the next argument.
       // "-extractAlpha" has none, so the word behind it is parsed as an option of its own and the
       // alpha prefix stays null.
       EXPECT_TRUE(o.rgbExtraction().on);
       EXPECT_EQ(text(o.rgbExtraction().prefix), "out");
       EXPECT_TRUE(o.alphaExtraction().on);
       EXPECT_EQ(o.alphaExtraction().prefix.data(), nullptr);
       EXPECT_TRUE(o.previewExtraction().on);
       EXPECT_EQ(text(o.previewExtraction().prefix), "pv");
     }},
    {"ExtractPrefixMissing", {"-extractAlphaN"}, false,
     [](const PrintOptions& o) { EXPECT_TRUE(o.alphaExtraction().on); }},
    {"Injection", {"-inj", "/a", "b", "key", "int", "5"}, true,
     [](const PrintOptions& o) {
       // An assertion that stops the check, because the next line indexes the first record.
       ASSERT_EQ(o.injections().size(), 1u);
       const PrintOptions::InjectionRecord& r = o.injections()[0];
       // The parent "/a" is stored with a closing slash, while "/a/" in the next row is stored
       // unchanged, so both spellings end up as the same path.
       EXPECT_EQ(text(r.parent), "/a/");
       EXPECT_EQ(text(r.sibling), "b");
       EXPECT_EQ(text(r.key), "key");
       EXPECT_EQ(text(r.type), "int");
       EXPECT_EQ(text(r.value), "5");
       // The kind follows the character after "-inj": none gives 1, "2" gives 2, and the "x" of a
       // later row gives 0.
       EXPECT_EQ(r.kind, 1);
     }},
    {"InjectionWithFileName", {"-inj2", "/a/", "", "key", "string", "pre", "post"}, true,
     [](const PrintOptions& o) {
       ASSERT_EQ(o.injections().size(), 1u);
       const PrintOptions::InjectionRecord& r = o.injections()[0];
       EXPECT_EQ(text(r.parent), "/a/");
       EXPECT_EQ(r.sibling.data(), nullptr);
       EXPECT_EQ(r.kind, 2);
       // The sixth argument exists for -inj2 alone and is kept apart from the value, since the
       // file name goes between the two when the entry is printed.
       EXPECT_EQ(text(r.postfix), "post");
     }},
    {"InjectionOfOtherKindTakesFive", {"-injx", "/p", "s", "k", "t", "v", "-vm"}, true,
     [](const PrintOptions& o) {
       ASSERT_EQ(o.injections().size(), 1u);
       EXPECT_EQ(o.injections()[0].kind, 0);
       // Shows that an unknown kind takes five arguments: had it taken six, "-vm" would have been
       // swallowed as a value.
       EXPECT_TRUE(o.fullMeshes());
     }},
    {"InjectionShortOfValues", {"-inj2", "/a", "b", "k", "t", "v"}, false,
     [](const PrintOptions& o) { EXPECT_TRUE(o.injections().empty()); }},
    {"LockedTextures", {"-lockTexture", "one", "-lockTexture", "two"}, true,
     [](const PrintOptions& o) {
       // Locked names keep the order in which they were given and are counted from 0, so index 1
       // is "two".
       ASSERT_EQ(o.lockedTextureCount(), 2);
       EXPECT_EQ(text(o.lockedTexture(1)), "two");
       EXPECT_EQ(o.rememberedRgbCount(), 0);
     }},
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

// The result is checked with an expectation that does not stop the test, so the row's check still
// reports on the options when the return value is wrong.
TEST_P(Parse, SetsWhatTheArgumentsSay) {
  const ParseCase& c = GetParam();
  PrintOptions options;
  EXPECT_EQ(parse(options, c.arguments), c.result);
  c.check(options);
}

// The row names become part of the test names, where GoogleTest accepts just letters, digits and
// underscores and wants each name once.
INSTANTIATE_TEST_SUITE_P(PrintOptions, Parse, ::testing::ValuesIn(kParses),
                         [](const auto& test) { return std::string(test.param.name); });

// A second parse builds on the first: a single value such as the limit is replaced, 3 by 5, while
// excluded names add up.
TEST(PrintOptions, OptionsAccumulateOverCalls) {
  PrintOptions options;
  EXPECT_TRUE(parse(options, {"-c", "3", "-ex", "a"}));
  EXPECT_TRUE(parse(options, {"-c", "5", "-ex", "b"}));
  EXPECT_EQ(options.entryLimit(), 5);
  EXPECT_TRUE(options.isExcluded(TLabel("a")));
  EXPECT_TRUE(options.isExcluded(TLabel("b")));
  // A count of zero or less succeeds without looking at the array, which is why null may be passed
  // with it.
  EXPECT_TRUE(options.parse(0, nullptr));
  EXPECT_TRUE(options.parse(-1, nullptr));
}

TEST(PrintOptions, ResetKeepsTheOutputFolderOnly) {
  PrintOptions options;
  EXPECT_TRUE(parse(options, {"-od", "folder", "-c", "2", "-vm", "-ex", "a", "-inj", "/", "", "k", "int", "1"}));
  // A new level starts at position 0, so without the reset the last check below would see 0
  // instead of -1.
  options.pushPosition();
  options.reset();
  EXPECT_EQ(text(options.outputFolder()), "folder");
  EXPECT_EQ(options.entryLimit(), -1);
  EXPECT_FALSE(options.fullMeshes());
  EXPECT_FALSE(options.isExcluded(TLabel("a")));
  EXPECT_TRUE(options.injections().empty());
  EXPECT_EQ(options.positionAt(0), -1);
}

// The outer list is entered and advanced twice, then the inner one once. Index 0 is the innermost
// level and gives 1, index 1 gives the outer 2, and an index outside the two levels gives -1.
TEST(PrintOptions, PositionStackCountsFromTheInnermostList) {
  PrintOptions options;
  options.pushPosition();
  options.advancePosition();
  options.advancePosition();
  options.pushPosition();
  options.advancePosition();
  EXPECT_EQ(options.positionAt(0), 1);
  EXPECT_EQ(options.positionAt(1), 2);
  EXPECT_EQ(options.positionAt(2), -1);
  EXPECT_EQ(options.positionAt(-1), -1);
  HashedParamList root;
  // Setting a root also empties the position stack, so levels left over from an earlier print do
  // not count in the next one.
  options.setRoot(&root, QELapi::TextRef("c:\\content\\box.qel"));
  EXPECT_EQ(options.positionAt(0), -1);
  EXPECT_EQ(options.root(), &root);
}

// A host may implement the same interface itself. Such an object has none of the library's own
// state, so the conversion answers null for it instead of casting.
TEST(PrintOptions, OnlyTheLibrarysOwnOptionsAreKnown) {
  PrintOptions options;
  EXPECT_EQ(PrintOptions::fromApi(&options), &options);
  EXPECT_EQ(PrintOptions::fromApi(nullptr), nullptr);
  listtext::HostPrintOptions host;
  EXPECT_EQ(PrintOptions::fromApi(&host), nullptr);
  QELapi::PrintOptions* made = QELparam::newPrintOptions();
  ASSERT_NE(PrintOptions::fromApi(made), nullptr);
  // An object from the factory goes back through the library's destroy call, not through delete.
  QELbase::destroy(made);
}

// Reports of files that do not open reach the user-message sink.
class Quiet final : public qeltest::RegisteredCallback {
 public:
  int64_t messageV(uint32_t, bool, const QELapi::TextRef*, const QELapi::TextRef*, va_list) override { return 0; }
};

// Each test gets a new fixture and with it its own folder and message sink, so file names may
// repeat between tests.
class ArgumentFiles : public ::testing::Test {
 protected:
  // Returns the path as an owned string. Callers keep it in a variable, since the argument list
  // holds nothing but a pointer into it.
  std::string write(const std::string& name, const std::string& text) {
    const auto path = dir / name;
    qeltest::writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path.string();
  }
  qeltest::TempDir dir;
  Quiet quiet;
};

TEST_F(ArgumentFiles, AddArgumentsWhereTheyStand) {
  // The words of a file may be spread over lines, so "-c" finds its 3 on the next one, and quotes
  // keep "two words" together as one name.
  const std::string file = write("args.txt", "# print options\n-vm -c\n3 -ex \"two words\"\n");
  PrintOptions options;
  EXPECT_TRUE(parse(options, {"-c", "1", "-af", file.c_str(), "-na", "4"}));
  EXPECT_TRUE(options.fullMeshes());
  // The file is read at the place of its -af: its limit of 3 replaces the 1 given before it, and
  // parsing then goes on with "-na 4" behind it.
  EXPECT_EQ(options.entryLimit(), 3);
  EXPECT_EQ(options.angleCount(), 4);
  EXPECT_TRUE(options.isExcluded(TLabel("two words")));
}

TEST_F(ArgumentFiles, FailuresEndTheParse) {
  PrintOptions options;
  const std::string missing = (dir / "missing.txt").string();
  EXPECT_FALSE(parse(options, {"-af", missing.c_str(), "-vm"}));
  EXPECT_FALSE(options.fullMeshes());
  // The file ends right after "-na". The option must not take its value from the outer list, where
  // "-vm" would be next, so the parse fails with "-vtm" already applied.
  const std::string shortOfValues = write("short.txt", "-vtm -na");
  EXPECT_FALSE(parse(options, {"-af", shortOfValues.c_str(), "-vm"}));
  EXPECT_TRUE(options.fullTextureMeshes());
  EXPECT_FALSE(options.fullMeshes());
  EXPECT_FALSE(parse(options, {"-af"}));
}

// Files may name further files, and the outer one goes on after the inner one: the limit comes
// from the inner file, "-vm" from the rest of the outer one.
TEST_F(ArgumentFiles, NestButNeverNameAnOpenFile) {
  const std::string inner = write("inner.txt", "-c 9");
  const std::string outer = write("outer.txt", "-af " + inner + " -vm");
  PrintOptions options;
  EXPECT_TRUE(parse(options, {"-af", outer.c_str()}));
  EXPECT_EQ(options.entryLimit(), 9);
  EXPECT_TRUE(options.fullMeshes());
  // The same file may be read again once it is closed.
  EXPECT_TRUE(parse(options, {"-af", inner.c_str(), "-af", inner.c_str()}));

  // The path is worked out before the file is written, because the file has to contain its own
  // name.
  const std::string self = (dir / "self.txt").string();
  write("self.txt", "-vtm -af " + self);
  EXPECT_FALSE(parse(options, {"-af", self.c_str()}));
  // Builds a ring of two files, a naming b and b naming a. The path of a is needed for the text of
  // b before a itself exists, hence the order of the writes.
  const std::string a = (dir / "a.txt").string();
  const std::string b = write("b.txt", "-af " + a);
  write("a.txt", "-af " + b);
  EXPECT_FALSE(parse(options, {"-af", a.c_str()}));
}

TEST_F(ArgumentFiles, NestToAFixedDepth) {
  // A chain of distinct files one deeper than the cap.
  std::string next = write("leaf.txt", "-vm");
  // Each new file names the one before it, so the last one written is the outermost and is the one
  // passed to the parse. With the leaf this makes one file more than the cap.
  for (int i = 0; i < PrintOptions::kMaxArgumentFileDepth; ++i) {
    next = write("level" + std::to_string(i) + ".txt", "-af " + next);
  }
  PrintOptions options;
  EXPECT_FALSE(parse(options, {"-af", next.c_str()}));
  // The leaf holds the chain's one "-vm", so a false here shows that the leaf was not applied.
  EXPECT_FALSE(options.fullMeshes());
}

class InjectedText : public qeltest::ListTest {
 protected:
  // Prints straight from a record, without a list being walked, so the text depends on the record
  // and on the root and path held by the options.
  std::string printed(const PrintOptions::InjectionRecord& record) {
    std::ostringstream out;
    options.printInjected(record, out, 0);
    return out.str();
  }
  static PrintOptions::InjectionRecord record(const char* key, const char* type, const char* value, int32_t kind,
                                              const char* postfix) {
    PrintOptions::InjectionRecord r;
    r.parent = "/";
    r.key = key;
    r.type = type;
    r.value = value;
    r.kind = kind;
    r.postfix = postfix;
    return r;
  }
  PrintOptions options;
};

TEST_F(InjectedText, WritesKeyTypeAndValue) {
  EXPECT_EQ(printed(record("k", "int", "5", 1, "")), "\"k\" int 5");
  EXPECT_EQ(printed(record("", "int", "5", 1, "")), " int 5");
  EXPECT_EQ(printed(record("k", "", "", 1, "post")), "\"k\"");
  // No root is given, just a path. Kind 2 needs its last part: "pre_", "box.qel" and "_post" are
  // joined, and the quotes round the result come from the value and the postfix themselves.
  options.setRoot(nullptr, QELapi::TextRef("c:\\content\\box.qel"));
  EXPECT_EQ(printed(record("k", "string", "\"pre_", 2, "_post\"")), "\"k\" string \"pre_box.qel_post\"");
  // Kinds other than 2 leave the postfix out, so here the closing quote, which is part of it, is
  // missing too.
  EXPECT_EQ(printed(record("k", "string", "\"pre_", 3, "_post\"")), "\"k\" string \"pre_");
}

// A value that starts with "__QEL:" names an entry below the root, and that entry's value is
// printed in its place. A name that is not found gives NULL, and "__QEL" without the colon is
// ordinary text.
TEST_F(InjectedText, ReferencesPrintTheEntryThere) {
  HashedParamList root;
  ASSERT_TRUE(root.add("n", new PrimParam<int>(42), false));
  options.setRoot(&root, QELapi::TextRef("box"));
  EXPECT_EQ(printed(record("k", "int", "__QEL:n", 1, "")), "\"k\" int 42");
  EXPECT_EQ(printed(record("k", "int", "__QEL:missing", 1, "")), "\"k\" int NULL");
  EXPECT_EQ(printed(record("k", "int", "__QEL", 1, "")), "\"k\" int __QEL");
  // Without a root a reference cannot be looked up and prints NULL as well.
  options.setRoot(nullptr, QELapi::TextRef("box"));
  EXPECT_EQ(printed(record("k", "int", "__QEL:n", 1, "")), "\"k\" int NULL");
}

}  // namespace

namespace {

TEST(PrintOptions, OutputFileNamesKeepOnlySafeCharacters) {
  struct Case {
    const char* name;
    const char* safe;
  };
  // Separators, colons and wildcards become underscores, byte by byte. Device names get an
  // underscore in front whatever their case, also with an extension or with blanks before it, as
  // in "Nul  .bmp". "COM10" and "console" merely begin like device names and stay as they are.
  const Case cases[] = {
      {"box.RGB", "box.RGB"},     {"a b_c-1.x", "a b_c-1.x"}, {"../up", ".._up"},     {"a\\b/c:d", "a_b_c_d"},
      {"..", "_.."},              {".", "_."},                {"", "_"},              {"CON", "_CON"},
      {"com1.txt", "_com1.txt"},  {"Nul  .bmp", "_Nul  .bmp"}, {"lpt9", "_lpt9"},    {"COM10", "COM10"},
      {"console", "console"},     {"con x", "con x"},         {"\xce\x94x*?", "__x__"},
  };
  for (const Case& c : cases) {
    TLabel name(c.name);
    PrintOptions::makeSafeFileName(name);
    EXPECT_EQ(qeltest::text(name), c.safe) << c.name;
  }
  // Wide text is replaced per character, so the delta, the slash and the smiley give three
  // underscores. The same delta as two narrow bytes gave two in the table above.
  TLabel wide(u"\u0394/\u263a.bmp");
  PrintOptions::makeSafeFileName(wide);
  EXPECT_EQ(qeltest::text(wide), "___.bmp");
}

TEST(PrintOptions, OutputNamesStayInTheOutputFolder) {
  PrintOptions options;
  const char* const arguments[] = {"-od", "out"};
  ASSERT_TRUE(options.parse(2, arguments));
  // Both backslashes are replaced before the folder is put in front, which turns the climb out of
  // the folder into the plain name ".._.._x".
  options.setOutputName("..\\..\\x");
  EXPECT_EQ(qeltest::text(options.outputName()), "out\\.._.._x");
  options.setOutputName("c:\\windows\\aux");
  EXPECT_EQ(qeltest::text(options.outputName()), "out\\c__windows_aux");
  // "aux" is a device name when it is the whole name and gets its underscore; as the tail of
  // "c__windows_aux" above it did not need one.
  options.setOutputName("aux");
  EXPECT_EQ(qeltest::text(options.outputName()), "out\\_aux");
}

TEST(PrintOptions, FileNumbersCountOnTheChosenCounter) {
  PrintOptions options;
  const char* const arguments[] = {"-extractRGB"};
  ASSERT_TRUE(options.parse(1, arguments));
  // Extraction is switched on, but no entry has been selected, so there is no counter to advance.
  // The final counter of 2 confirms that this call was not counted.
  EXPECT_EQ(options.takeFileNumber(), 0) << "no counter chosen";
  // The list path, the entry name and a position level are put in place by hand because the entry
  // is selected here without a print walking the lists.
  options.currentListPath() = "/t/rgb/0/0/";
  options.currentEntryName() = "0";
  options.pushPosition();
  listtext::StandInTexture texture;
  ASSERT_TRUE(options.selectEntry(texture, true));
  EXPECT_EQ(options.takeFileNumber(), 0);
  EXPECT_EQ(options.takeFileNumber(), 1);
  EXPECT_EQ(options.rgbExtraction().counter, 2u);
}

}  // namespace
