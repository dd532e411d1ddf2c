/*
 * Checks the text a parameter list writes for itself, both with no options and under the
 * command-line style switches that limit, exclude, inject, suppress, thin out or extract entries.
 * Tests build a tree through a chained builder, pass it to one helper that parses the switches and
 * prints, and compare the result with exact strings, so tabs, indentation and blank lines matter.
 * The image tests skip printing: they set a list path and entry name on the options and read back
 * the decision made for that entry.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/IdString.h"
#include "base/PrimParam.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/ParamListCache.h"
#include "paramtree/PrintOptions.h"
#include "tests/TestSupport.h"
#include "tests/paramtree/ListTextTestSupport.h"
#include "tests/paramtree/ParamListTestSupport.h"

namespace {

using QELbase::Owned;

// A list under construction: entries are added in order, nested lists by path.
class Tree {
 public:
  Tree() : m_root(new ParamListCache()) {}
  // Below the root a list stores a copy, so every value is stored as one.
  Tree& put(const char* path, QELapi::Param* value) {
    // Passing true stores a copy of the value. The expectation is not fatal, so after a refused
    // path the test goes on with that entry missing, and the path in the message tells which one
    // it was.
    EXPECT_TRUE(m_root->add(QELapi::TextRef(path), value, true)) << path;
    // The list holds its own copy, so the original handed to this method is destroyed here;
    // callers pass a fresh object and must not use it afterwards.
    QELbase::destroy(value);
    return *this;
  }
  // Adds an empty list. Later paths such as "m/x" fill the stored copy, so the parent is added
  // before its children.
  Tree& list(const char* path) { return put(path, new ParamListCache()); }
  Tree& integer(const char* path, int value) { return put(path, new PrimParam<int>(value)); }
  Tree& text(const char* path, const char* value) { return put(path, new TLabel(value)); }
  Tree& texture(const char* path) { return put(path, new listtext::StandInTexture()); }
  ParamListCache& root() { return *m_root; }

 private:
  Owned<ParamListCache> m_root;
};

// With withOptions false the list gets a null options pointer; with an empty argument list it gets
// a real options object with no switches set. The two are separate cases, and the first ignores
// both arguments and fileName.
std::string print(const QELapi::Param& list, std::vector<const char*> arguments = {}, bool withOptions = true,
                  const char* fileName = "c:\\content\\box") {
  std::ostringstream out;
  if (!withOptions) {
    list.writeText(out, 0, nullptr);
    return out.str();
  }
  PrintOptions options;
  EXPECT_TRUE(options.parse(int32_t(arguments.size()), arguments.data()));
  // The options need the root list and the content file name before writing starts: injected
  // references are looked up by a path from the root, and file names are built from the last
  // segment, here "box".
  options.setRoot(ParamList::asList(const_cast<QELapi::Param*>(&list)), QELapi::TextRef(fileName));
  list.writeText(out, 0, &options);
  EXPECT_EQ(options.positionAt(0), -1) << "the position stack is back where it was";
  // Lines held back for lists that may turn out empty must have been written or dropped by the
  // end; one left over would mean lost output.
  EXPECT_TRUE(options.pendingLines().empty());
  return out.str();
}

// A value whose copy cannot be made: its entry cannot be fetched.
class NoCopy final : public qeltest::StubParam<>, public QELbase::Allocated {
 public:
  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  // The name is returned by reference, so it is a function-local static that outlives the call.
  const TLabel& typeName() const override {
    static const TLabel name("NoCopy");
    return name;
  }
  uint32_t typeCode() const override { return 6; }
};

TEST(ListPrinter, WritesCountsEntriesAndThePath) {
  Tree t;
  t.integer("a", 1).text("b", "x y");
  const std::string expected = "<\t# 2 entries\n\"a\" int 1\n\"b\" string \"x y\"\n> # /\n";
  EXPECT_EQ(print(t.root(), {}, false), expected);
  EXPECT_EQ(print(t.root()), expected);
}

// Entries move in three spaces per level and a nested list closes one level out: "y" in /m/n/ has
// six spaces, its closing line three. The root's entries and its closing line both start in the
// first column.
TEST(ListPrinter, NestedListsOpenOnTheirEntryLineAndCloseOneLevelOut) {
  Tree t;
  t.list("m").integer("m/x", 1).list("m/n").integer("m/n/y", 2).integer("k", 3);
  EXPECT_EQ(print(t.root(), {}, false),
            "<\t# 2 entries\n"
            "\"m\" list <\t# 2 entries\n"
            "   \"x\" int 1\n"
            "   \"n\" list <\t# 1 entries\n"
            "      \"y\" int 2\n"
            "   > # /m/n/\n"
            "> # /m/\n"
            "\"k\" int 3\n"
            "> # /\n");
}

// An empty list closes on its opening line. As an entry it is followed by a blank line; as the
// root it is not.
TEST(ListPrinter, EmptyListsPrintTheirCount) {
  Tree t;
  t.list("e").integer("z", 0);
  EXPECT_EQ(print(t.root(), {}, false), "<\t# 2 entries\n\"e\" list < >\t# 0 entries\n\n\"z\" int 0\n> # /\n");
  EXPECT_EQ(print(Tree().root(), {}, false), "< >\t# 0 entries\n");
}

TEST(ListPrinter, AnEntryThatCannotBeFetchedPrintsNull) {
  Tree t;
  // Added to the root directly with false, because put() asks for a stored copy and this value
  // cannot give one. The failed entry still counts in "2 entries" and does not stop "b" from
  // printing.
  ASSERT_TRUE(t.root().add("gone", new NoCopy(), false));
  t.integer("b", 2);
  EXPECT_EQ(print(t.root(), {}, false), "<\t# 2 entries\n\"gone\" NULL\n\"b\" int 2\n> # /\n");
}

// The header gives the number of entries stored, not printed, so it stays at 3 under an exclusion
// or a limit. A limit of 0 gives the short form of an empty list, yet still with the count 3.
TEST(ListPrinter, ExcludedEntriesAndTheEntryLimit) {
  Tree t;
  t.integer("a", 1).integer("b", 2).integer("c", 3);
  EXPECT_EQ(print(t.root(), {"-ex", "b"}), "<\t# 3 entries\n\"a\" int 1\n\"b\" EXCLUDED\n\"c\" int 3\n> # /\n");
  EXPECT_EQ(print(t.root(), {"-c", "1"}), "<\t# 3 entries\n\"a\" int 1\n> # /\n");
  EXPECT_EQ(print(t.root(), {"-c", "0"}), "< >\t# 3 entries\n");
}

TEST(ListPrinter, SuppressedEmptyListsLeaveNoTrace) {
  Tree t;
  t.list("m").integer("m/b", 1).list("m/e").integer("k", 2);
  // Suppression works from the inside out: "b" is excluded and "e" is empty, so "m" has nothing to
  // show and vanishes too, though the root still counts it. Excluding "k" as well leaves the root
  // with nothing, and the output is an empty string.
  EXPECT_EQ(print(t.root(), {"-suppEmpty", "-ex", "b"}), "<\t# 2 entries\n\"k\" int 2\n> # /\n");
  EXPECT_EQ(print(t.root(), {"-suppEmpty", "-ex", "b", "-ex", "k"}), "");
  EXPECT_EQ(print(Tree().root(), {"-suppEmpty"}), "");
  // A list that prints something writes its held-back first lines with it.
  EXPECT_EQ(print(t.root(), {"-suppEmpty", "-ex", "k"}),
            "<\t# 2 entries\n"
            "\"m\" list <\t# 2 entries\n"
            "   \"b\" int 1\n"
            "> # /m/\n"
            "> # /\n");
}

// Each -inj takes a list path, the entry to follow, a name, a type and a value. An empty entry to
// follow puts the new one first. Injecting the existing name "b" replaces its int 2 with the
// double instead of printing both, and the counts in the headers do not include injected entries.
TEST(ListPrinter, InjectedEntriesTakeTheirPlaces) {
  Tree t;
  t.integer("a", 1).integer("b", 2).list("m").integer("m/x", 3);
  EXPECT_EQ(print(t.root(), {"-inj", "/", "a", "after", "int", "10", "-inj", "/", "", "first", "string", "\"f\"",
                             "-inj", "/", "a", "b", "double", "2.5", "-inj", "/m", "x", "y", "int", "4"}),
            "<\t# 3 entries\n"
            "\"first\" string \"f\"\n"
            "\"a\" int 1\n"
            "\"after\" int 10\n"
            "\"b\" double 2.5\n"
            "\"m\" list <\t# 1 entries\n"
            "   \"x\" int 3\n"
            "   \"y\" int 4\n"
            "> # /m/\n"
            "> # /\n");
}

// The injected "k" refers to /a, the list it is injected into. Its first expansion prints the
// content of /a, closing with the path /a/ rather than /a/k/; the "k" met inside that expansion
// prints NULL, which ends the recursion.
TEST(ListPrinter, InjectedReferencesDoNotExpandInsideThemselves) {
  Tree t;
  t.list("a").integer("a/x", 1);
  EXPECT_EQ(print(t.root(), {"-inj", "/a", "", "k", "list", "__QEL:/a"}),
            "<\t# 1 entries\n"
            "\"a\" list <\t# 1 entries\n"
            "   \"k\" list <\t# 1 entries\n"
            "      \"k\" list NULL\n"
            "      \"x\" int 1\n"
            "   > # /a/\n"
            "   \"x\" int 1\n"
            "> # /a/\n"
            "> # /\n");
}

TEST(ListPrinter, InjectedFileNamesUseTheContentFilesLastSegment) {
  Tree t;
  t.integer("a", 1);
  EXPECT_EQ(print(t.root(), {"-inj2", "/", "a", "file", "string", "\"dir\\", "\""}),
            "<\t# 1 entries\n\"a\" int 1\n\"file\" string \"dir\\box\"\n> # /\n");
}

// The mask is one byte longer than the id, and the result takes the mask's length: 0x10 xor 0x01
// is 0x11, and so on, while the fifth byte is the mask's own 0x05. The same id outside the
// metadata list prints unchanged.
TEST(ListPrinter, TheIdentifierXorChangesOnlyTheMetadataId) {
  const uint8_t bytes[] = {0x10, 0x20, 0x30, 0x40};
  const uint8_t mask[] = {0x01, 0x02, 0x03, 0x04, 0x05};
  const uint8_t xored[] = {0x11, 0x22, 0x33, 0x44, 0x05};
  Tree t;
  t.list("metadata").put("metadata/id", new QELbase::IdString(bytes, 4)).put("id", new QELbase::IdString(bytes, 4));
  std::ostringstream maskText, plain, changed;
  QELbase::IdString(mask, 5).writeLiteral(maskText, false);
  QELbase::IdString(bytes, 4).writeText(plain, 0, nullptr);
  QELbase::IdString(xored, 5).writeText(changed, 0, nullptr);
  const std::string text = maskText.str();
  EXPECT_EQ(print(t.root(), {"-idxor", text.c_str()}),
            "<\t# 2 entries\n"
            "\"metadata\" list <\t# 1 entries\n"
            "   \"id\" id " + changed.str() + "\n"
            "> # /metadata/\n"
            "\"id\" id " + plain.str() + "\n"
            "> # /\n");
}

TEST(ListPrinter, OptionsAHostImplementedCountAsNone) {
  listtext::HostPrintOptions host;
  Tree t;
  t.list("e");
  std::ostringstream out;
  t.root().writeText(out, 0, &host);
  EXPECT_EQ(out.str(), print(t.root(), {}, false));
}

// Twelve shots of one ring of one time step: /tex/rgb/0/30/<angle>.
class Shots : public ::testing::Test {
 protected:
  void SetUp() override {
    t.list("tex").list("tex/rgb").list("tex/rgb/0").list("tex/rgb/0/30");
    for (int i = 0; i < 12; ++i) {
      const std::string path = "tex/rgb/0/30/" + std::to_string(i * 30);
      t.texture(path.c_str());
    }
  }
  // The shot names printed.
  std::vector<std::string> printed(std::vector<const char*> arguments) {
    const std::string text = print(t.root(), arguments);
    std::vector<std::string> names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      // The name lies between the first and last quote of the line: with quotes at columns 3 and 6
      // the length is 6 - 3 - 1 = 2. This relies on the rest of a texture's line having no quotes.
      if (line.find(" texture ") != std::string::npos) names.push_back(line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1));
    }
    return names;
  }
  Tree t;
};

// The ratio is shots present over shots wanted. For 5 of 12 it is 2.4, whose multiples 0, 2.4,
// 4.8, 7.2 and 9.6 round to shots 0, 2, 5, 7 and 10, hence 0, 60, 150, 210 and 300 degrees. An
// angle given with -aa is kept in addition, even when -na is 0.
TEST_F(Shots, AnglesAreKeptNearMultiplesOfTheRatio) {
  using V = std::vector<std::string>;
  EXPECT_EQ(printed({"-na", "4", "-ot", "t", "-suppNonExtracted"}), (V{"0", "90", "180", "270"}));
  EXPECT_EQ(printed({"-na", "5", "-ot", "t", "-suppNonExtracted"}), (V{"0", "60", "150", "210", "300"}));
  EXPECT_EQ(printed({"-na", "4", "-aa", "30", "-ot", "t", "-suppNonExtracted"}), (V{"0", "30", "90", "180", "270"}));
  EXPECT_EQ(printed({"-na", "0", "-aa", "120", "-ot", "t", "-suppNonExtracted"}), (V{"120"}));
  EXPECT_EQ(printed({"-na", "4"}).size(), 12u) << "entries that are not selected still print";
}

TEST_F(Shots, TimeStepsCountTheListTwoLevelsUp) {
  // Steps 1 and 2 hold one shot each, so the totals show which steps were kept: 12 + 1 + 1 = 14
  // for all three, 12 for step 0 alone.
  t.list("tex/rgb/1").list("tex/rgb/1/30").texture("tex/rgb/1/30/0");
  t.list("tex/rgb/2").list("tex/rgb/2/30").texture("tex/rgb/2/30/0");
  EXPECT_EQ(printed({"-nt", "5", "-ot", "t", "-suppNonExtracted"}).size(), 14u) << "3 steps, ratio 1: every step";
  EXPECT_EQ(printed({"-nt", "1", "-ot", "t", "-suppNonExtracted"}).size(), 12u) << "ratio 3: step 0 only";
  EXPECT_EQ(printed({"-nt", "0", "-ot", "t", "-suppNonExtracted"}).size(), 0u);
  EXPECT_EQ(printed({"-nt", "0"}).size(), 14u);
}

// The extraction decision for one image entry at a list path.
struct Extraction {
  int32_t mode;
  std::string name;
  // Points into the options object, so it is valid only while that object lives. Tests compare the
  // address to see which channel's counter was chosen; it is null for a test-output preview.
  const uint32_t* counter;
};

// Sets up by hand what selectEntry() reads while a list is being written: the list path, the entry
// name and a pushed position. The position is popped again so that one options object can serve
// several decisions in a row.
Extraction decide(PrintOptions& options, const char* listPath, const char* entry, bool image = true) {
  options.currentListPath() = listPath;
  options.currentEntryName() = entry;
  options.pushPosition();
  listtext::StandInTexture texture;
  EXPECT_TRUE(options.selectEntry(texture, image));
  options.popPosition();
  return {options.extractionMode(), qeltest::text(options.outputName()), options.chosenCounter()};
}

// The channel is the second segment of the four-part list path: rgb and alpha have their own
// settings and counters, and another name falls back to .IMG. A name given by -extractAlphaN
// replaces the file name and extension, and "out" gets its missing backslash.
TEST(ImageExtraction, NamesFollowTheChannelAndTheOptions) {
  PrintOptions options;
  const char* const arguments[] = {"-extractRGB", "-extractAlphaN", "alpha_", "-od", "out"};
  ASSERT_TRUE(options.parse(5, arguments));
  options.setRoot(nullptr, QELapi::TextRef("c:\\content\\box"));
  Extraction e = decide(options, "/tex/rgb/0/30/", "90");
  EXPECT_EQ(e.mode, PrintOptions::kExtracted);
  EXPECT_EQ(e.name, "out\\box.RGB");
  EXPECT_EQ(e.counter, &options.rgbExtraction().counter);
  e = decide(options, "/tex/alpha/0/30/", "90");
  EXPECT_EQ(e.name, "out\\alpha_");
  EXPECT_EQ(e.counter, &options.alphaExtraction().counter);
  e = decide(options, "/a/other/b/c/", "x");
  EXPECT_EQ(e.name, "out\\box.IMG");
  e = decide(options, "/a/other/b/c/", "mesh", false);
  EXPECT_EQ(e.mode, PrintOptions::kTestOutput);
  e = decide(options, "/metadata/", "name");
  EXPECT_EQ(e.mode, PrintOptions::kNotWritten);
}

TEST(ImageExtraction, TestOutputAndPreviews) {
  PrintOptions options;
  const char* const arguments[] = {"-ot", "tex", "-op", "prev", "-od", "out\\"};
  ASSERT_TRUE(options.parse(6, arguments));
  options.setRoot(nullptr, QELapi::TextRef("box"));
  Extraction e = decide(options, "/tex/rgb/0/30/", "90");
  EXPECT_EQ(e.mode, PrintOptions::kTestOutput);
  EXPECT_EQ(e.name, "out\\tex");
  EXPECT_NE(e.counter, nullptr);
  e = decide(options, "/metadata/", "preview");
  EXPECT_EQ(e.mode, PrintOptions::kTestOutput);
  EXPECT_EQ(e.name, "out\\prev");
  EXPECT_EQ(e.counter, nullptr);
  const char* const extract[] = {"-extractPrev"};
  // A second parse adds to the first: the output directory set earlier still leads the name, while
  // the preview changes from test output to extraction. The directory's own trailing backslash is
  // not doubled.
  ASSERT_TRUE(options.parse(1, extract));
  e = decide(options, "/metadata/", "preview texture");
  EXPECT_EQ(e.mode, PrintOptions::kExtracted);
  EXPECT_EQ(e.name, "out\\box.Preview");
}

TEST(LockedTextures, LinkToTheDefaultTexturesFirstImages) {
  Tree t;
  t.list("object data").list("object data/textures").list("object data/textures/textures");
  t.list("object data/textures/textures/default").list("object data/textures/textures/default/rgb");
  t.list("object data/textures/textures/default/rgb/0").list("object data/textures/textures/default/rgb/0/0");
  t.texture("object data/textures/textures/default/rgb/0/0/a.jpg");
  const std::string text = print(t.root(), {"-lockTexture", "locked", "-c", "1"});
  // The "locked" list follows "default" and repeats its levels down to the image. Four steps up
  // from locked/rgb/0/0 reach the list holding both, from where the link goes down into default.
  // These added lists open without a count and close with their own name instead of a path.
  const std::string links =
      "         > # /object data/textures/textures/default/\n"
      "         \"locked\" list <\n"
      "            \"rgb\" list <\n"
      "               \"0\" list <\n"
      "                  \"0\" list <\n"
      "                     \"a.jpg\" symlink \"../../../../default/rgb/0/0/a.jpg\"\n"
      "                  > # 0\n"
      "               > # 0\n"
      "            > # rgb\n"
      "         > # locked\n"
      "      > # /object data/textures/textures/\n";
  EXPECT_NE(text.find(links), std::string::npos) << text;
  EXPECT_EQ(print(t.root(), {"-c", "1"}).find("locked"), std::string::npos);
}

}  // namespace
