/*
 * Tests how the creator turns a name and a keyword into an object and lets that object read its
 * own body from the input. Probe objects, supplied by a registered factory, create their children
 * through the same creator, so creation recurses and each probe records the path, names and depth
 * it finds on entry. The tests then check those records, the log and the live-probe count, above
 * all after failures, when names, hand-over stack and objects must be back where they were. A
 * derived fixture adds files on disk to test the search for named components.
 */
#include "base/Creator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/Calendar.h"
#include "base/TLabel.h"
#include "base/Types.h"
#include "tests/TestSupport.h"

namespace {

using QELbase::Creator;
using QELbase::Types;
using qeltest::HostCreator;

std::string narrow(TLabelArg text) { return text.narrowText(true); }

// What a probe saw of the creator while its reader ran.
struct Seen {
  std::string path;
  // Index 0 is the object being read, 1 its parent and 2 its grandparent; a level that does not
  // exist gives an empty name.
  std::string name0, name1, name2;
  std::string type0, type1;
  int32_t depth;
};

std::vector<Seen> gSeen;
// Raised by both constructors and lowered by the destructor, so a value other than 0 after a test
// means a leaked or doubly destroyed probe.
int gLiveProbes = 0;

// Test types behind keywords whose codes the base library never builds:
// "list" (59) reads { "name" keyword body ... }, "null" (30) reads one word
// and fails on the word fail; both record what they saw.
class Probe final : public qeltest::StubParam<>, public QELbase::Allocated {
 public:
  explicit Probe(uint32_t code) : m_code(code) { ++gLiveProbes; }
  // The copy starts without children. Each probe destroys the children in its list, so sharing the
  // pointers would destroy them twice.
  Probe(const Probe& other) : qeltest::StubParam<>(other), m_code(other.m_code) { ++gLiveProbes; }
  ~Probe() {
    for (QELapi::Param* child : m_children) QELbase::destroy(child);
    --gLiveProbes;
  }
  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override {
    static const TLabel name("Probe");
    return name;
  }
  bool readText(QELapi::Creator& face) override {
    // fromApi gives null for a creator that is not the library's own; the probe then fails before
    // it records or reads anything.
    Creator* creator = Creator::fromApi(face);
    if (!creator) return false;
    // Recorded before the body is read, so a parent stands in gSeen ahead of its children.
    gSeen.push_back({narrow(creator->path()), narrow(creator->nameAt(0)), narrow(creator->nameAt(1)),
                     narrow(creator->nameAt(2)), narrow(creator->typeNameAt(0)),
                     narrow(creator->typeNameAt(1)), creator->depth()});
    return m_code == 59 ? readList(*creator) : readLeaf(*creator);
  }
  uint32_t typeCode() const override { return m_code; }

 private:
  bool readList(Creator& creator) {
    if (!creator.expect("{", true)) return false;
    // When the next word is not the closing brace, the loop goes on to read it as a name, so the
    // failed check must leave that word in the input.
    while (!creator.expect("}", false)) {
      TLabel name, keyword;
      if (!creator.readQuoted(name, true) || !creator.readToken(keyword)) return false;
      // The recursion happens here: create builds the child and calls its readText, which may come
      // back to this loop one level deeper. A null child ends the list, and the children stored so
      // far go with this probe's destructor.
      QELapi::Param* child = creator.create(name, keyword);
      if (!child) return false;
      m_children.push_back(child);
    }
    return true;
  }
  bool readLeaf(Creator& creator) {
    TLabel word;
    if (!creator.readToken(word)) return false;
    const std::string text = narrow(word);
    // The words pop and push change the hand-over stack and then fail on purpose, which lets a
    // test see whether create puts the stack back.
    if (text == "pop") creator.popObject();
    if (text == "push") creator.pushObject(this);
    if (text == "pop" || text == "push" || text == "fail") {
      creator.report(3, "leaf failed");
      return false;
    }
    return true;
  }

  uint32_t m_code;
  QELbase::Vector<QELapi::Param*> m_children;
};

// Unknown keywords ask for -1; "wstring" is one of them.
bool gStringsForUnknownKeywords = false;

// Null for other codes means this factory cannot build them. Code -1 yields a string object only
// while the flag is set, so unknown keywords fail in the other tests.
QELapi::Param* probeFactory(int32_t code) {
  if (code == 59 || code == 30) return QEL_NEW Probe(static_cast<uint32_t>(code));
  if (code == -1 && gStringsForUnknownKeywords) return QEL_NEW TLabel();
  return nullptr;
}

class CreatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registration is not tied to the fixture object, so TearDown has to withdraw it;
    // otherwise it would stay in force for later tests.
    Types::registerFactory(&probeFactory, true);
    gSeen.clear();
    gStringsForUnknownKeywords = false;
    creator.setLogStream(&log);
  }
  void TearDown() override {
    Types::registerFactory(&probeFactory, false);
    // Objects owned by locals of the test body are already gone when TearDown runs, so no probe
    // may be left.
    EXPECT_EQ(gLiveProbes, 0);
  }
  void read(const char* text) { ASSERT_TRUE(creator.setInputText(text)); }
  // A created object belongs to the caller; the wrapper destroys it at the end of the test's
  // scope.
  QELbase::Owned<QELapi::Param> create(TLabelArg name, TLabelArg keyword) {
    return QELbase::Owned<QELapi::Param>(creator.create(name, keyword));
  }

  Creator creator;
  std::ostringstream log;
};

TEST_F(CreatorTest, PathFollowsTheNesting) {
  // Four readers run, in the order a, b, c, d. The last one sees the path a/c/d, because b's name
  // was removed when b was finished.
  read(R"({ "b" null x "c" list { "d" null y } })");
  auto made = create("a", "list");
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(gSeen.size(), 4u);
  EXPECT_EQ(gSeen[0].path, "a");
  EXPECT_EQ(gSeen[0].depth, 1);
  EXPECT_EQ(gSeen[1].path, "a/b");
  EXPECT_EQ(gSeen[1].name0, "b");
  EXPECT_EQ(gSeen[1].name1, "a");
  EXPECT_EQ(gSeen[1].name2, "");
  EXPECT_EQ(gSeen[1].type0, "null");
  EXPECT_EQ(gSeen[1].type1, "list");
  EXPECT_EQ(gSeen[3].path, "a/c/d");
  EXPECT_EQ(gSeen[3].name2, "a");
  EXPECT_EQ(gSeen[3].depth, 3);
  EXPECT_EQ(narrow(creator.path()), "");
  EXPECT_EQ(creator.depth(), 0);
  EXPECT_EQ(narrow(creator.nameAt(0)), "");
  EXPECT_TRUE(log.str().empty()) << log.str();
}

TEST_F(CreatorTest, SeparatorsInsideNamesBecomeUnderscores) {
  struct Case {
    const char* outer;
    const char* inner;
    const char* path;
  };
  // A separator inside a name would look like an extra level, so x/y with child b gives x_y/b. The
  // outer name "/" alone is kept as a root and gets no second separator, and an empty outer name
  // adds none at all.
  const Case cases[] = {
      {"x/y", "b", "x_y/b"}, {"/", "c", "/c"}, {"a/", "b/c", "a_/b_c"}, {"", "b", "b"}, {"//", "b", "__/b"},
  };
  for (const Case& c : cases) {
    gSeen.clear();
    std::string text = "{ \"";
    text += c.inner;
    text += "\" null x }";
    read(text.c_str());
    auto made = create(c.outer, "list");
    ASSERT_NE(made, nullptr) << c.outer;
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[1].path, c.path) << c.outer << " " << c.inner;
    EXPECT_EQ(gSeen[1].name1, c.outer);  // the names themselves stay as given
  }
}

TEST_F(CreatorTest, SanitizeNameFromAnIndex) {
  struct Case {
    const char* in;
    int32_t start;
    const char* out;
  };
  // Characters before the start index stay: in a/b/c from index 2 the slash at 1 is kept and the
  // one at 3 replaced. A start beyond the end changes nothing, and the negative start further down
  // works like 0.
  const Case cases[] = {
      {"a/b/c", 2, "a/b_c"}, {"//", 1, "/_"}, {"abc", 0, "abc"}, {"", 0, ""}, {"a/b", 5, "a/b"}};
  for (const Case& c : cases) {
    TLabel name(c.in);
    Creator::sanitizeName(name, c.start);
    EXPECT_EQ(narrow(name), c.out) << c.in;
  }
  TLabel borrowed;
  const char16_t text[] = u"x/\u263a/y";
  borrowed.viewWide(text);
  Creator::sanitizeName(borrowed, -5);
  EXPECT_EQ(std::u16string(borrowed.wideText(true)), u"x_\u263a_y");
  EXPECT_EQ(std::u16string(text), u"x/\u263a/y");  // a borrowed buffer is never written
}

TEST_F(CreatorTest, VerboseAnnouncesEachCreation) {
  creator.setVerbose(true);
  EXPECT_TRUE(creator.verbose());
  read(R"({ "b/x" null x })");
  ::testing::internal::CaptureStdout();
  auto made = create("a", "list");
  // The announcements go to standard output, not to the log stream. The parent comes first because
  // it is announced before its body is read, and the child's name appears with its separator
  // already replaced.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Creating \"a\"\nCreating \"a/b_x\"\n");
  EXPECT_NE(made, nullptr);
}

TEST_F(CreatorTest, UnknownKeywordReportsWithThePathLine) {
  creator.setShowPath(true);
  read(R"({ "b" bogus x })");
  EXPECT_EQ(create("a", "list"), nullptr);
  const std::string text = log.str();
  // The report is made while b is still on the path, which is why the line shows a/b although the
  // path is empty again once create returns.
  EXPECT_NE(text.find("QEL Path:  a/b\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Unrecognized type name:  bogus"), std::string::npos) << text;
  // The enclosing list fails as well, but adds no report of its own.
  EXPECT_EQ(creator.reportCount(3), 1u);
  EXPECT_EQ(narrow(creator.path()), "");
}

TEST_F(CreatorTest, NoPathLineUnlessAskedFor) {
  read("x");
  EXPECT_EQ(create("a", "mlist"), nullptr);  // a keyword without a factory
  EXPECT_EQ(log.str().find("QEL Path"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("Unrecognized type name:  mlist"), std::string::npos) << log.str();
}

TEST_F(CreatorTest, FailedReaderDeletesItsObject) {
  // When c fails, b is already in a's list. The creator deletes c, then a, whose destructor takes
  // b with it.
  read(R"({ "b" null x "c" null fail })");
  EXPECT_EQ(create("a", "list"), nullptr);
  EXPECT_EQ(gLiveProbes, 0);
  EXPECT_EQ(creator.depth(), 0);
  EXPECT_NE(log.str().find("leaf failed"), std::string::npos);
}

TEST_F(CreatorTest, HandOverStackIsLastInFirstOut) {
  int a = 0, b = 0;
  EXPECT_EQ(creator.popObject(), nullptr);
  creator.pushObject(&a);
  creator.pushObject(&b);
  EXPECT_EQ(creator.popObject(), &b);
  EXPECT_EQ(creator.popObject(), &a);
  EXPECT_EQ(creator.popObject(), nullptr);
}

TEST_F(CreatorTest, FailedCreationLeavesTheStackAsItFoundIt) {
  int a = 0, b = 0;
  // After pop, the removed pointer to b must be put back; after push, the leaf's own pointer must
  // be taken off, since the leaf is deleted and the entry would dangle.
  for (const char* word : {"pop", "push", "fail"}) {
    creator.pushObject(&a);
    creator.pushObject(&b);
    read(word);
    EXPECT_EQ(create("leaf", "null"), nullptr) << word;
    EXPECT_EQ(creator.objectCount(), 2) << word;
    EXPECT_EQ(creator.popObject(), &b) << word;
    EXPECT_EQ(creator.popObject(), &a) << word;
  }
  creator.pushObject(&a);
  read("x");
  // Here the type name is unknown, so the failure comes before a reader has run, and the stack
  // must be unchanged in that case too.
  EXPECT_EQ(create("leaf", "bogus"), nullptr);
  EXPECT_EQ(creator.popObject(), &a);
}

TEST_F(CreatorTest, SuccessfulCreationKeepsWhatTheReaderDid) {
  int a = 0;
  creator.pushObject(&a);
  read(R"({ "b" null ok })");
  auto made = create("a", "list");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(creator.popObject(), &a);
}

TEST_F(CreatorTest, HostileNestingIsReportedNotFollowed) {
  std::string text;
  // The braces are never closed, so the depth limit alone can end the recursion, which uses call
  // stack at each level.
  for (int i = 0; i < 5000; ++i) text += "{ \"a\" list ";
  read(text.c_str());
  EXPECT_EQ(create("root", "list"), nullptr);
  EXPECT_EQ(creator.depth(), 0);
  // The root takes one of the 128 levels, so 127 nested lists follow it, and the next creation is
  // refused before its reader starts.
  EXPECT_EQ(gSeen.size(), static_cast<std::size_t>(Creator::kMaxDepth));
  EXPECT_NE(log.str().find("Objects nest deeper than 128 levels"), std::string::npos);
}

TEST_F(CreatorTest, CurrentDateReadsNoText) {
  read("\"next\"");
  auto made = create("d", "currDateStr");
  ASSERT_NE(made, nullptr);
  // The type code is checked first because the casts below are valid only for a string object.
  ASSERT_EQ(made->typeCode(), 11u);
  int32_t seconds = 0;
  EXPECT_TRUE(QELbase::parseDate(*static_cast<TLabel*>(made.get()), seconds))
      << narrow(*static_cast<TLabel*>(made.get()));
  TLabel next;
  EXPECT_TRUE(creator.readQuoted(next, true));
  // The quoted word is still there, which shows that currDateStr took nothing from the input.
  EXPECT_EQ(narrow(next), "next");
}

TEST_F(CreatorTest, StringWidthFollowsTheKeyword) {
  struct Case {
    bool wideInput;
    const char* keyword;
    uint8_t encoding;
  };
  // The keyword wstring asks the factory for code -1, so without this flag the wide cases would
  // yield no object.
  gStringsForUnknownKeywords = true;
  // Input and keyword widths are crossed to show that the keyword decides: narrow input with
  // wstring still makes a wide string.
  const Case cases[] = {
      {false, "wstring", QELapi::kWide},
      {false, "string", QELapi::kNarrow},
      {true, "string", QELapi::kNarrow},
      {true, "wstring", QELapi::kWide},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.wideInput ? creator.setInputText(u"\"abc\"") : creator.setInputText("\"abc\""));
    auto made = create("s", c.keyword);
    ASSERT_NE(made, nullptr) << c.keyword;
    auto* label = static_cast<TLabel*>(made.get());
    EXPECT_EQ(label->encoding(), c.encoding) << c.keyword << c.wideInput;
    EXPECT_EQ(narrow(*label), "abc");
  }
}

TEST_F(CreatorTest, ReadStringNeedsAQuotedString) {
  read("abc");
  TLabel text;
  EXPECT_FALSE(creator.readString(text));
  EXPECT_NE(log.str().find("Expected quoted string, but got:  abc"), std::string::npos) << log.str();
}

TEST_F(CreatorTest, OnlyLibraryCreatorsConvert) {
  QELapi::Creator& face = creator;
  EXPECT_EQ(Creator::fromApi(face), &creator);
  HostCreator host(true);
  EXPECT_EQ(Creator::fromApi(host), nullptr);
  // This probe lives on the stack and counts as live until the test body ends, which is before the
  // check in TearDown.
  Probe probe(30);
  EXPECT_FALSE(probe.readText(host));
  EXPECT_FALSE(creator.run(0, nullptr));
}

TEST_F(CreatorTest, DestroyThroughTheHostSlot) {
  QELapi::Creator* made = QEL_NEW Creator();
  made->destroy(QELapi::kDestroyFree);
}

// Paths in the library's form: backslash separators on every system.
std::string libraryPath(const std::filesystem::path& path) {
  std::string text = path.string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

class ComponentTest : public CreatorTest {
 protected:
  void SetUp() override {
    // The base setup comes first so that later reports reach the log. The files must exist before
    // openSource, and each temporary stream is flushed and closed at the end of its statement.
    // Opening main.txt lets the bare component file names be found beside it.
    CreatorTest::SetUp();
    std::ofstream(dir / "main.txt") << "main\n";
    // The leading word "second" is a decoy: it does not follow the word Component. If it were
    // matched, the next word read would be Component instead of rot.
    std::ofstream(dir / "parts.trn") << "second Component first\nrot 1\nComponent second rot 2 3\n";
    std::ofstream(dir / "alone.trn") << "first Compo nent first x\n";
    ASSERT_TRUE(creator.openSource(libraryPath(dir / "main.txt").c_str(), ""));
  }
  qeltest::TempDir dir;
};

TEST_F(ComponentTest, StreamStandsAfterTheComponentName) {
  std::unique_ptr<QELbase::TokenStream> component(creator.openComponent("parts.trn", "second"));
  ASSERT_NE(component, nullptr) << log.str();
  TLabel word;
  ASSERT_TRUE(component->readToken(word));
  EXPECT_EQ(narrow(word), "rot");
  ASSERT_TRUE(component->readToken(word));
  EXPECT_EQ(narrow(word), "2");
  // reset calls openComponent before it deletes the old stream, so both are open for a moment. The
  // new stream searches from the start of the file and finds first, which lies before second.
  component.reset(creator.openComponent("parts.trn", "first"));
  ASSERT_NE(component, nullptr);
  ASSERT_TRUE(component->readToken(word));
  EXPECT_EQ(narrow(word), "rot");
  EXPECT_TRUE(log.str().empty()) << log.str();
}

TEST_F(ComponentTest, MissingComponentsAndFiles) {
  // An empty file name counts as nothing to open: the result is null and no report is made.
  EXPECT_EQ(creator.openComponent("", "first"), nullptr);
  EXPECT_TRUE(log.str().empty());
  // A name that stands only where no word "Component" precedes it is not found.
  std::unique_ptr<QELbase::TokenStream> found(creator.openComponent("alone.trn", "first"));
  EXPECT_EQ(found, nullptr);
  EXPECT_NE(log.str().find("Unable to find Component first in TRN file alone.trn"), std::string::npos)
      << log.str();
  // This empties the text but not the creator's counters, so the count of 2 at the end covers the
  // missing component and the missing file.
  log.str("");
  EXPECT_EQ(creator.openComponent("absent.trn", "first"), nullptr);
  EXPECT_NE(log.str().find("Unable to open source file"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("main.txt"), std::string::npos) << log.str();  // the creator's file comes first
  EXPECT_EQ(creator.reportCount(3), 2u);
}

}  // namespace
