/*
 * Tests the in-memory ordered parameter list: its plain binary form, its order and paths, its
 * lookups, who owns a stored value, and the size changes it predicts. Trees are mostly filled
 * through put, which settles ownership whether the list kept the value or a copy. sampleTree and
 * sampleBytes give one tree twice, as objects and as hand-laid bytes, so writer and reader are
 * held to the layout and not just to each other. Malformed bytes run through a table that pairs
 * each input with its expected result. Tracked's counters and the write-trace flag outlive a
 * single test, so tests set them anew, compare with a starting count or switch them back.
 */
#include "paramtree/HashedParamList.h"
#include "paramtree/ParamListCache.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ParamListTestSupport.h"
#include "base/BinaryIO.h"
#include "base/PrimParam.h"
#include "base/TLabel.h"
#include "paramtree/NullParam.h"

namespace {

using qeltest::arg;
using qeltest::Bytes;
using qeltest::ForeignList;
using qeltest::ListTest;
using qeltest::putName8;
using qeltest::names;
using qeltest::streamOf;
using qeltest::text;
using qeltest::Tracked;
using qeltest::put32;
using qeltest::written;
using QELbase::Owned;
using Names = std::vector<std::string>;

// The path goes in as the argument of an empty format, which takes it literally, so a '%' in a
// name is not expanded. A missing value fails the test with the path and gives -1 instead of
// stopping the test.
int32_t intAt(QELapi::ParamList& list, const char* path) {
  const TLabel p(path);
  QELapi::Param* found = list.getParamRef(QELapi::TextRef(), arg(p));
  EXPECT_NE(found, nullptr) << path;
  EXPECT_EQ(found ? found->typeCode() : 0u, 6u) << path;
  return found ? static_cast<QELapi::PrimP<int>*>(found)->value() : -1;
}

// Gives the path that the found list itself holds, which can differ from the path asked for: a
// list stored before its parent was may still say "/inner/" when it is found at metadata/inner.
std::string pathOf(QELapi::ParamList& list, const char* path) {
  const TLabel p(path);
  const QELapi::ParamList* sub = ParamList::asList(list.getParamRef(QELapi::TextRef(), arg(p)));
  return sub ? text(sub->getPath()) : "(none)";
}

// Stores the value, which the test made for it: a direct child is adopted,
// a deeper one copied, and then the value is released here.
void put(QELapi::ParamList& list, const char* path, QELapi::Param* value) {
  const bool added = list.add(path, value, false);
  EXPECT_TRUE(added) << path;
  const TLabel literal(path);
  // Finding the same pointer means the list adopted the value. After a refusal or a copy it still
  // belongs to this function and is destroyed here, so a caller may go on using its pointer only
  // after storing a direct child.
  if (!added || list.getParamRef(QELapi::TextRef(), arg(literal)) != value) QELbase::destroy(value);
}

// The root of a small tree: b int 7, metadata < version int 3, deep < x int 1 > >, a string "xy".
Owned<HashedParamList> sampleTree() {
  // Parents go in before their children: a path through an absent list is refused, and a child
  // list's path is made from its parent's when it is stored. The names are not in sorted order, so
  // the expected bytes also show that insertion order is kept.
  Owned<HashedParamList> root(new HashedParamList());
  put(*root, "b", new PrimParam<int>(7));
  put(*root, "metadata", new HashedParamList());
  put(*root, "metadata/version", new PrimParam<int>(3));
  put(*root, "metadata/deep", new HashedParamList());
  put(*root, "metadata/deep/x", new PrimParam<int>(1));
  put(*root, "a", new TLabel("xy"));
  return root;
}

// The same tree as written from the plain form's tables.
Bytes sampleBytes() {
  // The lists are built from the inside out because a child list's body sits inline in its
  // parent's entry. deep takes 4 + 5 + 4 + 4 = 17 bytes, metadata 4 + 19 + 29 = 52, and the root 4
  // + 13 + 68 + 15 = 100.
  Bytes deep;
  put32(deep, 1);
  putName8(deep, "x");
  put32(deep, 6);
  put32(deep, 1);
  Bytes metadata;
  put32(metadata, 2);
  putName8(metadata, "version");
  put32(metadata, 6);
  put32(metadata, 3);
  putName8(metadata, "deep");
  put32(metadata, 12);
  metadata.insert(metadata.end(), deep.begin(), deep.end());
  Bytes root;
  put32(root, 3);
  putName8(root, "b");
  put32(root, 6);
  put32(root, 7);
  putName8(root, "metadata");
  put32(root, 12);
  root.insert(root.end(), metadata.begin(), metadata.end());
  putName8(root, "a");
  put32(root, 11);
  // A string's body has the same form as an 8-bit name: the length 2, then the characters.
  putName8(root, "xy");
  return root;
}

// Plain form: golden bytes.

struct GoldenCase {
  const char* name;
  // Fills an empty list whose written form must then equal the bytes below.
  std::function<void(HashedParamList&)> build;
  Bytes bytes;
};

std::vector<GoldenCase> goldenCases() {
  std::vector<GoldenCase> cases;
  cases.push_back({"Empty", [](HashedParamList&) {}, {0, 0, 0, 0}});
  // 32 bytes: 4 for the count, 13 for b (name 5, code 4, int 4) and 15 for a (name 5, code 4,
  // length 4, two characters).
  cases.push_back({"IntAndString",
                   [](HashedParamList& l) {
                     put(l, "b", new PrimParam<int>(7));
                     put(l, "a", new TLabel("xy"));
                   },
                   {0x02, 0,    0, 0, 0x01, 0,   0,    0, 'b', 0x06, 0,    0, 0, 0x07, 0,   0,
                    0,    0x01, 0, 0, 0,    'a', 0x0B, 0, 0,   0,    0x02, 0, 0, 0,    'x', 'y'}});
  // A wide name's length counts bytes, not characters: 6 covers the marker 0xFF, the width 2 and
  // two little-endian 16-bit units, 0x0041 and 0x263A. After code 9 comes 0.5 as a double,
  // 0x3FE0000000000000.
  cases.push_back({"WideNameAndDouble",
                   [](HashedParamList& l) {
                     PrimParam<double> half(0.5);
                     const TLabel name(u"A\u263a");
                     // put takes only 8-bit paths, so this entry is added directly, and as a copy
                     // because half dies with the lambda.
                     ASSERT_TRUE(l.add(QELapi::TextRef(name), &half, true));
                   },
                   {0x01, 0,    0, 0, 0x06, 0, 0, 0, 0xFF, 0x02, 0x41, 0x00, 0x3A,
                    0x26, 0x09, 0, 0, 0,    0, 0, 0, 0,    0,    0,    0xE0, 0x3F}});
  cases.push_back({"NullValueHasNoBody",
                   [](HashedParamList& l) { put(l, "n", new NullParam()); },
                   {0x01, 0, 0, 0, 0x01, 0, 0, 0, 'n', 0x1E, 0, 0, 0}});
  // The sample tree is a temporary destroyed at the end of this statement, so copyFrom has to copy
  // it in depth.
  cases.push_back({"NestedLists", [](HashedParamList& l) { l.copyFrom(*sampleTree()); }, sampleBytes()});
  return cases;
}

class PlainForm : public ListTest {};

TEST_F(PlainForm, WritesTheGoldenBytesAndReadsThemBack) {
  for (const GoldenCase& c : goldenCases()) {
    SCOPED_TRACE(c.name);
    HashedParamList list;
    c.build(list);
    EXPECT_EQ(list.size(), int32_t(c.bytes.size()));
    EXPECT_EQ(written(list), c.bytes);

    // The read starts from the fixed bytes and not from the list's own output, so a mistake made
    // alike in writer and reader cannot cancel out. A good read returns the number of bytes it
    // took.
    std::stringstream in = streamOf(c.bytes);
    HashedParamList back;
    EXPECT_EQ(back.fromStream(in, 0, 12), int32_t(c.bytes.size()));
    EXPECT_EQ(names(back), names(list));
    EXPECT_EQ(written(back), c.bytes);
  }
}

TEST_F(PlainForm, OffsetsCountFromTheListsOwnFirstByte) {
  const Owned<HashedParamList> tree = sampleTree();
  // Seven filler bytes stand before the list. They must survive the write, and the list behind
  // them must be byte for byte what it is at offset 0, so nothing in it may depend on its place in
  // the stream.
  std::stringstream io(std::string(7, 'z'), std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_EQ(tree->toStream(io, 7), tree->size());
  const std::string all = io.str();
  EXPECT_EQ(all.substr(0, 7), std::string(7, 'z'));
  const Bytes body(all.begin() + 7, all.end());
  EXPECT_EQ(body, sampleBytes());

  HashedParamList back;
  EXPECT_EQ(back.fromStream(io, 7, 12), tree->size());
  EXPECT_EQ(intAt(back, "metadata/deep/x"), 1);
  // The stored form holds names but no paths, so the reader has to build each child list's path
  // from its parent's.
  EXPECT_EQ(pathOf(back, "metadata"), "/metadata/");
  EXPECT_EQ(pathOf(back, "metadata/deep"), "/metadata/deep/");
}

TEST_F(PlainForm, EveryValueTypeRoundTrips) {
  HashedParamList list;
  // Several values lie where a wrong sign or width would show: 250 is above 127, 60000 above 32767
  // and 4000000000 above 2147483647. The fractions are exact in binary.
  put(list, "bool", new PrimParam<bool>(true));
  put(list, "char", new PrimParam<char>(-3));
  put(list, "uchar", new PrimParam<unsigned char>(250));
  put(list, "short", new PrimParam<short>(-30000));
  put(list, "ushort", new PrimParam<unsigned short>(60000));
  put(list, "int", new PrimParam<int>(-7));
  put(list, "uint", new PrimParam<unsigned int>(4000000000u));
  put(list, "float", new PrimParam<float>(1.5f));
  put(list, "double", new PrimParam<double>(-2.25));
  put(list, "string", new TLabel(u"\u263a wide"));
  put(list, "null", new NullParam());
  put(list, "empty", new HashedParamList());
  const Bytes bytes = written(list);
  std::stringstream in = streamOf(bytes);
  HashedParamList back;
  ASSERT_EQ(back.fromStream(in, 0, 12), int32_t(bytes.size()));
  EXPECT_EQ(names(back), names(list));
  EXPECT_EQ(written(back), bytes);
  const TLabel string("string");
  const auto* s = static_cast<const TLabel*>(back.getParamRef(QELapi::TextRef(), arg(string)));
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(*s == TLabelArg(u"\u263a wide"));
}

TEST_F(PlainForm, ARepeatedStoredNameIsKeptAndTheFirstIsFound) {
  Bytes bytes;
  put32(bytes, 2);
  // add refuses a name that is already present, so the pair is made as bytes. The reader keeps
  // both entries, a lookup gives the first one's 1 and not 2, and a write gives both back.
  for (const uint32_t value : {1u, 2u}) {
    putName8(bytes, "a");
    put32(bytes, 6);
    put32(bytes, value);
  }
  std::stringstream in = streamOf(bytes);
  HashedParamList list;
  ASSERT_EQ(list.fromStream(in, 0, 12), int32_t(bytes.size()));
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(names(list), (Names{"a", "a"}));
  EXPECT_EQ(intAt(list, "a"), 1);
  EXPECT_EQ(written(list), bytes);
}

TEST_F(PlainForm, AReadReplacesTheOldEntriesAndKeepsThePath) {
  HashedParamList list;
  // The path is not part of the stored form: a read drops the old entries but leaves the list's
  // own path, and the new child lists take theirs from it.
  list.setPath("/keep/");
  put(list, "old", new PrimParam<int>(1));
  std::stringstream in = streamOf(sampleBytes());
  ASSERT_GT(list.fromStream(in, 0, 12), 0);
  EXPECT_EQ(names(list), (Names{"b", "metadata", "a"}));
  EXPECT_EQ(text(list.getPath()), "/keep/");
  EXPECT_EQ(pathOf(list, "metadata"), "/keep/metadata/");
}

// Plain form: hostile input.

Bytes nested(int32_t depth) {
  // Each level costs 13 bytes: a count of 1, a 5-byte name record and code 12. The closing 0 is
  // the innermost list's count, so depth counts the lists below the root and the tree has depth +
  // 1 lists.
  Bytes bytes;
  for (int32_t i = 0; i < depth; ++i) {
    put32(bytes, 1);
    putName8(bytes, "n");
    put32(bytes, 12);
  }
  put32(bytes, 0);
  return bytes;
}

struct HostileCase {
  const char* name;
  Bytes bytes;
  // What fromStream must return: an error code, or the byte count where the input is accepted.
  int32_t result;
  // Copied to Tracked::claim before the read; it stays 0 in cases that make no such claim.
  int32_t claim = 0;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name
// instead of a dump of the struct's raw bytes.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

// GoogleTest calls this when it sets up the parameterized tests, before a fixture's SetUp has run,
// so it should build plain bytes and not rely on the library state of ListTest.
std::vector<HostileCase> hostileCases() {
  auto entryHead = [](uint32_t count, uint32_t nameLength) {
    Bytes b;
    put32(b, count);
    put32(b, nameLength);
    return b;
  };
  std::vector<HostileCase> cases;
  cases.push_back({"NoBytes", {}, kStreamBeyondLimit});
  // The count is signed: all ones is -1 and 0x80000000 is the lowest int, so both are invalid
  // whatever follows. 0x7FFFFFFF is a possible count that the 7 bytes behind it cannot hold, which
  // gives the other error.
  cases.push_back({"CountAllOnes", {0xFF, 0xFF, 0xFF, 0xFF}, kStreamInvalid});
  cases.push_back({"CountNegative", {0x00, 0x00, 0x00, 0x80}, kStreamInvalid});
  cases.push_back({"CountAboveTheBytes", {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7}, kStreamBeyondLimit});
  {
    // Unlike a count, a name length of all ones is not refused as negative; it is a length that
    // runs past the stream.
    Bytes b = entryHead(1, 0xFFFFFFFF);
    b.resize(b.size() + 8, 'x');
    cases.push_back({"NameLengthAllOnes", b, kStreamBeyondLimit});
  }
  {
    Bytes b = entryHead(1, 0x00FFFFFF);
    b.resize(b.size() + 64, 'x');
    cases.push_back({"NameLongerThanTheStream", b, kStreamBeyondLimit});
  }
  {
    // The name is the single byte 0xFF, which announces a wide name but leaves no room for its
    // width. The int behind it is whole, so the error can come only from the name.
    Bytes b = entryHead(1, 1);
    b.push_back(0xFF);
    put32(b, 6);
    put32(b, 0);
    cases.push_back({"NameMarkerWithoutWidth", b, kStreamInvalid});
  }
  {
    // Here the width byte is there but is 0, a character size that cannot be used.
    Bytes b = entryHead(1, 3);
    for (const uint8_t c : {0xFF, 0x00, 0x41}) b.push_back(c);
    put32(b, 6);
    put32(b, 0);
    cases.push_back({"NameWidthZero", b, kStreamInvalid});
  }
  // The four bytes after the code keep the stream from being short there, so the error is about
  // the class. The three cases share one name; the index added by the name generator tells them
  // apart.
  for (const uint32_t code : {999u, 0xFFFFFFFFu, 0u}) {
    Bytes b;
    put32(b, 1);
    putName8(b, "a");
    put32(b, code);
    put32(b, 0);
    cases.push_back({"TypeCodeWithoutAClass", b, kStreamNoClass});
  }
  {
    Bytes b;
    put32(b, 1);
    putName8(b, "a");
    put32(b, 6);
    b.push_back(1);
    b.push_back(2);
    cases.push_back({"BodyCutShort", b, kStreamBeyondLimit});
  }
  {
    Bytes b;
    put32(b, 1);
    putName8(b, "a");
    // The input is complete at 4 + 5 + 4 + 4 = 17 bytes. What fails is the claim of 1048576 bytes,
    // so the list must hold a child's answer against the end of the stream before it goes on from
    // there.
    put32(b, Tracked::kTypeCode);
    put32(b, 5);
    cases.push_back({"ChildClaimsBytesBeyondTheEnd", b, kStreamBeyondLimit, 1 << 20});
  }
  {
    // The child list claims a second entry that overlaps nothing but the end.
    Bytes b;
    put32(b, 1);
    putName8(b, "l");
    put32(b, 12);
    // The count says 2 but one 13-byte entry follows: x reads well, and the second entry finds no
    // bytes. The child's error has to come out of the outer read.
    put32(b, 2);
    putName8(b, "x");
    put32(b, 6);
    put32(b, 1);
    cases.push_back({"ChildListCountBeyondItsBytes", b, kStreamBeyondLimit});
  }
  // The cap counts the root too, so kMaxReadDepth - 1 lists below it are the most that can be
  // read. One more is refused. The case of 100000 levels, 1300004 bytes, must end at the cap and
  // not by using up the stack.
  cases.push_back({"NestingAtTheCap", nested(ParamList::kMaxReadDepth - 1),
                   int32_t(nested(ParamList::kMaxReadDepth - 1).size())});
  cases.push_back({"NestingBeyondTheCap", nested(ParamList::kMaxReadDepth), kStreamInvalid});
  cases.push_back({"VeryDeepNesting", nested(100000), kStreamInvalid});
  return cases;
}

class HostilePlainForm : public ListTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostilePlainForm, GivesItsError) {
  const HostileCase& c = GetParam();
  // Set for each case, also when it is 0, so that a claim left by an earlier case cannot reach
  // this read.
  Tracked::claim = c.claim;
  std::stringstream in = streamOf(c.bytes);
  HashedParamList list;
  EXPECT_EQ(list.fromStream(in, 0, 12), c.result);
  // Whatever was read stays usable.
  EXPECT_EQ(list.size(), int32_t(written(list).size()));
}

INSTANTIATE_TEST_SUITE_P(Table, HostilePlainForm, ::testing::ValuesIn(hostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& param) {
                           // Test names must be unique within a suite, and some cases share a
                           // name, so the index is appended.
                           return std::string(param.param.name) + std::to_string(param.index);
                         });

TEST_F(PlainForm, EveryTruncationIsBeyondTheLimit) {
  const Bytes whole = sampleBytes();
  // The cuts run from 0 to 99 bytes and fall inside counts, names, codes and bodies at each depth.
  // The error is the same throughout because the bytes that are left promise more than is there.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    std::stringstream in = streamOf(Bytes(whole.begin(), whole.begin() + cut));
    HashedParamList list;
    EXPECT_EQ(list.fromStream(in, 0, 12), kStreamBeyondLimit) << cut;
  }
}

TEST_F(PlainForm, OffsetsOutsideTheStreamAreRefused) {
  const Bytes whole = sampleBytes();
  HashedParamList list;
  std::stringstream negative = streamOf(whole);
  EXPECT_EQ(list.fromStream(negative, -4, 12), kStreamInvalid);
  std::stringstream beyond = streamOf(whole);
  // Offset 100 is just past the last byte, so not even the count can be read.
  EXPECT_EQ(list.fromStream(beyond, int32_t(whole.size()), 12), kStreamBeyondLimit);
  std::stringstream far = streamOf(whole);
  // Adding the 4 bytes of the count to this offset would overflow a signed 32-bit sum, so the
  // bounds check must not wrap round to a small or negative end.
  EXPECT_EQ(list.fromStream(far, 0x7FFFFFFF, 12), kStreamBeyondLimit);
}

TEST_F(PlainForm, EntriesBeforeAFailureStay) {
  Bytes b;
  put32(b, 2);
  putName8(b, "a");
  put32(b, 6);
  put32(b, 9);
  putName8(b, "b");
  // b ends after its type code. Its name and type are whole, so the failure comes at the body,
  // when a is already in the list.
  put32(b, 6);
  std::stringstream in = streamOf(b);
  HashedParamList list;
  EXPECT_EQ(list.fromStream(in, 0, 12), kStreamBeyondLimit);
  EXPECT_EQ(names(list), (Names{"a"}));
  EXPECT_EQ(intAt(list, "a"), 9);
}

TEST_F(PlainForm, AFailedStreamIsAReadFailure) {
  std::stringstream in = streamOf(sampleBytes());
  // All the bytes are there, so the stream's state alone decides, and the result is not the error
  // for missing bytes.
  in.setstate(std::ios::badbit);
  HashedParamList list;
  EXPECT_EQ(list.fromStream(in, 0, 12), kStreamReadFailed);
}

TEST_F(PlainForm, WriteErrorsComeBackUnchanged) {
  const Owned<HashedParamList> tree = sampleTree();
  std::stringstream closed;
  closed.setstate(std::ios::badbit);
  EXPECT_EQ(tree->toStream(closed, 0), kStreamWriteFailed);
  std::stringstream out;
  EXPECT_EQ(tree->toStream(out, -1), kStreamInvalid);
}

// Order and paths.

TEST(Order, IsInsertionOrderAndAReplacedEntryMovesToTheEnd) {
  HashedParamList list;
  put(list, "b", new PrimParam<int>(1));
  put(list, "a", new PrimParam<int>(2));
  put(list, "c", new PrimParam<int>(3));
  EXPECT_EQ(names(list), (Names{"b", "a", "c"}));
  // The old entry leaves its place and the new one goes in last, so b moves from first to third,
  // and the written form must follow the new order.
  ASSERT_TRUE(list.replace("b", new PrimParam<int>(4), false));
  EXPECT_EQ(names(list), (Names{"a", "c", "b"}));
  Bytes golden;
  put32(golden, 3);
  const std::pair<const char*, uint32_t> rows[] = {{"a", 2}, {"c", 3}, {"b", 4}};
  for (const auto& [name, value] : rows) {
    putName8(golden, name);
    put32(golden, 6);
    put32(golden, value);
  }
  EXPECT_EQ(written(list), golden);
}

TEST(Order, ManyEntriesKeepTheirOrderAcrossBuckets) {
  HashedParamList list;
  Names expected;
  for (int i = 999; i >= 0; --i) {
    // 7919 shares no factor with 1000, so i * 7919 % 1000 takes each value from 0 to 999 once: 999
    // gives n81, then 998 gives n162. The names are distinct and not sorted, so a list ordered by
    // name or by bucket would fail.
    const std::string name = "n" + std::to_string(i * 7919 % 1000);
    expected.push_back(name);
    put(list, name.c_str(), new PrimParam<int>(i));
  }
  EXPECT_EQ(list.count(), 1000);
  EXPECT_EQ(names(list), expected);
}

TEST(Paths, AStoredListGetsItsPathButItsChildrenKeepTheirs) {
  HashedParamList root;
  EXPECT_EQ(text(root.getPath()), "/");
  // As a direct entry, child is adopted by put, so the pointer stays good below. inner is stored
  // while child's own path is still "/", which is how it comes by "/inner/".
  auto* child = new HashedParamList();
  put(*child, "inner", new HashedParamList());
  put(root, "metadata", child);
  EXPECT_EQ(text(child->getPath()), "/metadata/");
  // Trees are built from the root down; a list stored later is not walked.
  EXPECT_EQ(pathOf(root, "metadata/inner"), "/inner/");
  // metadata has its final path by now, so a list stored through it gets the full one.
  put(root, "metadata/fresh", new HashedParamList());
  EXPECT_EQ(pathOf(root, "metadata/fresh"), "/metadata/fresh/");
  ASSERT_TRUE(root.replace("metadata", new HashedParamList(), false));
  EXPECT_EQ(pathOf(root, "metadata"), "/metadata/");
}

// A stored list's path is the parent's path, its name and "/", whatever the
// encodings of the two, for the library's own lists and a host's alike.
TEST(Paths, AChildPathJoinsEitherEncodingForOwnAndHostLists) {
  struct Case {
    bool wideParent;
    bool wideName;
  };
  const Case cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const Case& c : cases) {
    HashedParamList root;
    // The label is a temporary that ends with this statement, so the list has to keep its own copy
    // of the text.
    root.setPath(QELapi::TextRef(c.wideParent ? TLabel(u"/pw/") : TLabel("/pn/")));
    const TLabel own = c.wideName ? TLabel(u"own") : TLabel("own");
    const TLabel host = c.wideName ? TLabel(u"host") : TLabel("host");
    auto* ownList = new HashedParamList();
    auto* hostList = new ForeignList();
    // append takes over both objects; the pointers may be used as long as root lives.
    ASSERT_TRUE(root.append(own, ownList));
    ASSERT_TRUE(root.append(host, hostList));
    const std::string parent = c.wideParent ? "/pw/" : "/pn/";
    EXPECT_EQ(text(ownList->getPath()), parent + "own/") << c.wideParent << c.wideName;
    EXPECT_EQ(text(hostList->getPath()), parent + "host/") << c.wideParent << c.wideName;
    // One wide part makes the whole path wide. It stays in 8 bits only when parent and name are
    // both narrow.
    EXPECT_EQ(ownList->getPath().encoding(), c.wideParent || c.wideName ? QELapi::kWide : QELapi::kNarrow);
  }
}

// Whatever path a list had before it is stored (a copied tree's lists carry
// their source's), it ends with the 8-bit child path.
TEST(Paths, AStoredListEndsWithTheChildPathWhateverItHadBefore) {
  // Near misses of the right path: the exact text, a prefix of it, a longer and a shorter name,
  // another parent of the same length, extra characters at the end, and the right text in wide
  // form. A shortcut that skips setting the path must not take one of the wrong ones for
  // "/pn/own/".
  const TLabel before[] = {TLabel("/pn/own/"),  TLabel("/pn/own"),   TLabel("/pn/owner/"), TLabel("/pn/ow/"),
                           TLabel("/px/own/"),  TLabel("/own/"),     TLabel("/pn/own//"),  TLabel("/pn/own/x"),
                           TLabel("/pn/ownx"), TLabel(""),          TLabel(u"/pn/own/"),  TLabel("/")};
  for (const TLabel& path : before) {
    HashedParamList root;
    root.setPath(QELapi::TextRef("/pn/"));
    auto* list = new HashedParamList();
    list->setPath(QELapi::TextRef(path));
    ASSERT_TRUE(root.append(TLabel("own"), list));
    EXPECT_EQ(text(list->getPath()), "/pn/own/") << text(path);
    EXPECT_EQ(list->getPath().encoding(), QELapi::kNarrow) << text(path);
  }
}

TEST(Paths, ClearKeepsThePathAndAdoptPathTakesTheBuffer) {
  HashedParamList list;
  TLabel path("/x/");
  // Noted before the call, to show that the list takes over this very buffer and does not copy the
  // text.
  const void* buffer = path.data();
  list.adoptPath(TLabelPtrArg(path));
  EXPECT_EQ(list.getPath().data(), buffer);
  put(list, "a", new PrimParam<int>(1));
  list.clear();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(text(list.getPath()), "/x/");
}

// Queries.

TEST(Queries, FormatsAndLiteralPaths) {
  HashedParamList root;
  put(root, "a", new HashedParamList());
  put(root, "a/3", new PrimParam<int>(5));
  // add takes its path as it stands, so this entry's name really holds "%d". A lookup with a
  // format does expand it: exists("50%d", 7) asks for "507" and finds nothing, while the literal
  // form finds the entry.
  put(root, "50%d", new PrimParam<int>(6));
  const TLabel a("a");
  EXPECT_TRUE(root.exists("%Ts/%d", arg(a), 3));
  EXPECT_TRUE(root.exists("/a/%d", 3));
  EXPECT_FALSE(root.exists("%Ts/%d", arg(a), 4));
  const TLabel percent("50%d");
  EXPECT_TRUE(root.exists(QELapi::TextRef(), arg(percent)));
  EXPECT_TRUE(root.exists("", arg(percent)));
  EXPECT_FALSE(root.exists("50%d", 7));
  // An empty format needs the string argument; with a null one there is no path, and the answer is
  // false.
  EXPECT_FALSE(root.exists(QELapi::TextRef(), static_cast<const QELapi::TString*>(nullptr)));
  const TLabel wide(u"a/3");
  EXPECT_TRUE(root.exists(QELapi::TextRef(), arg(wide)));
}

TEST(Queries, CopiesAndReferences) {
  const Owned<HashedParamList> tree = sampleTree();
  Owned<QELapi::Param> copy(tree->getParam("metadata/version"));
  QELapi::Param* stored = tree->getParamRef("metadata/version");
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(copy.get(), stored);
  // Changing the copy to 40 must leave the stored 3 alone.
  static_cast<QELapi::PrimP<int>*>(copy.get())->setValue(40);
  EXPECT_EQ(intAt(*tree, "metadata/version"), 3);
  EXPECT_EQ(tree->getLocalRef("metadata/deep/x"), tree->getParamRef("metadata/deep/x"));

  // The failures differ: an absent name, a path that goes through an int, and, in "metadata/", an
  // empty last name. A trailing slash does not stand for the list itself.
  for (const char* absent : {"nope", "b/x", "metadata/nope", "nope/x", "metadata/version/x", "metadata/"}) {
    EXPECT_FALSE(tree->exists(absent)) << absent;
    EXPECT_EQ(tree->getParam(absent), nullptr) << absent;
    EXPECT_EQ(tree->getParamRef(absent), nullptr) << absent;
    EXPECT_EQ(tree->getLocalRef(absent), nullptr) << absent;
  }
}

TEST(Queries, HostListsAreDescendedThroughTheirSlotsButNotLocally) {
  HashedParamList root;
  auto* host = new ForeignList();
  put(*host, "x", new PrimParam<int>(8));
  put(root, "host", host);
  EXPECT_EQ(text(host->getPath()), "/host/");
  EXPECT_TRUE(root.exists("host/x"));
  EXPECT_EQ(intAt(root, "host/x"), 8);
  // getLocalRef does not go down into a list of a foreign class. The host list itself is still
  // found, because it is a direct entry of root.
  EXPECT_EQ(root.getLocalRef("host/x"), nullptr);
  EXPECT_NE(root.getLocalRef("host"), nullptr);
  // y lives on the stack, so a list that adopted it would later destroy an object it must not.
  // Below the root the value is copied even with the copy flag off.
  PrimParam<int> y(1);
  EXPECT_TRUE(root.add("host/y", &y, false));
  EXPECT_NE(host->getParamRef(QELapi::TextRef(), arg(TLabel("y"))), &y);
}

TEST(Queries, SplitToSublist) {
  const Owned<HashedParamList> tree = sampleTree();
  // Starts as a valid pointer, so the null expected for "/b" must have been written by the call.
  QELapi::ParamList* sublist = tree.get();
  TLabel rest;
  // Only the first name is split off: the result is the list metadata with "deep/x" left over, not
  // the list deep. A path of a single name succeeds too, with a null sublist, so callers must test
  // the pointer as well as the result.
  EXPECT_TRUE(tree->splitToSublist("metadata/deep/x", &sublist, &rest));
  EXPECT_EQ(sublist, tree->getParamRef("metadata"));
  EXPECT_EQ(text(rest), "deep/x");
  EXPECT_TRUE(tree->splitToSublist("/b", &sublist, &rest));
  EXPECT_EQ(sublist, nullptr);
  EXPECT_EQ(text(rest), "b");
  EXPECT_FALSE(tree->splitToSublist("b/x", &sublist, &rest));
  EXPECT_FALSE(tree->splitToSublist("nope/x", &sublist, &rest));
  EXPECT_EQ(sublist, nullptr);
}

// Edits: copy or adopt.

TEST(CopyOrAdopt, TheCopyFlagDecidesWhoOwnsTheObject) {
  struct Case {
    const char* path;
    bool copy;
    bool adopted;
  };
  const Case cases[] = {
      {"x", true, false},
      {"x", false, true},
      // A sublist always stores a copy.
      {"sub/x", true, false},
      {"sub/x", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.copy ? " copy" : " adopt"));
    const int before = Tracked::live;
    {
      HashedParamList list;
      put(list, "sub", new HashedParamList());
      auto* mine = new Tracked(5);
      ASSERT_TRUE(list.add(c.path, mine, c.copy));
      EXPECT_EQ(list.getParamRef(c.path) == mine, c.adopted);
      // An adopted object is the only new one alive; otherwise the caller's object and the list's
      // copy both are.
      EXPECT_EQ(Tracked::live, before + (c.adopted ? 1 : 2));
      if (!c.adopted) QELbase::destroy(mine);

      auto* second = new Tracked(6);
      ASSERT_TRUE(list.replace(c.path, second, c.copy));
      EXPECT_EQ(list.getParamRef(c.path) == second, c.adopted);
      EXPECT_EQ(static_cast<Tracked*>(list.getParamRef(c.path))->value(), 6);
      if (!c.adopted) QELbase::destroy(second);
      // One object is left, second or its copy. Had the replaced entry not been destroyed, the
      // count would be before + 2.
      EXPECT_EQ(Tracked::live, before + 1);
    }
    EXPECT_EQ(Tracked::live, before);
  }
}

TEST(CopyOrAdopt, RefusedEditsAdoptNothing) {
  const int before = Tracked::live;
  HashedParamList list;
  put(list, "v", new PrimParam<int>(1));
  put(list, "x", new Tracked(1));
  // A stack object makes wrong adoption show: the list would destroy it, and the live count below
  // would not fit.
  Tracked mine(2);
  for (const char* path : {"x", "nope/x", "v/x"}) {
    EXPECT_FALSE(list.add(path, &mine, false)) << path;
  }
  for (const char* path : {"absent", "nope/x", "v/x"}) {
    EXPECT_FALSE(list.replace(path, &mine, false)) << path;
  }
  EXPECT_FALSE(list.add("n", nullptr, false));
  EXPECT_FALSE(list.replace("x", nullptr, true));
  // The two are the stored Tracked(1) and mine. A copy made for a refused edit and left behind
  // would be a third.
  EXPECT_EQ(Tracked::live, before + 2);
  EXPECT_EQ(names(list), (Names{"v", "x"}));
}

TEST(CopyOrAdopt, ReplacingAnEntryByItselfKeepsItAndMovesItLast) {
  HashedParamList list;
  auto* stored = new Tracked(3);
  put(list, "x", stored);
  put(list, "y", new PrimParam<int>(1));
  // The new value is the old entry's own object, so it must not be destroyed when the old entry is
  // taken out.
  ASSERT_TRUE(list.replace("x", stored, false));
  EXPECT_EQ(list.getParamRef("x"), stored);
  EXPECT_EQ(stored->value(), 3);
  EXPECT_EQ(names(list), (Names{"y", "x"}));
  // A copying replace puts another object in the entry, so from here on stored may only be
  // compared, not read.
  ASSERT_TRUE(list.replace("x", stored, true));
  EXPECT_NE(list.getParamRef("x"), stored);
}

TEST(Edits, Remove) {
  const Owned<HashedParamList> tree = sampleTree();
  EXPECT_TRUE(tree->remove("metadata/deep/x"));
  EXPECT_FALSE(tree->exists("metadata/deep/x"));
  EXPECT_TRUE(tree->exists("metadata/deep"));
  EXPECT_TRUE(tree->remove("/b"));
  for (const char* path : {"b", "nope/x", "a/x", "metadata/nope"}) EXPECT_FALSE(tree->remove(path)) << path;
  EXPECT_EQ(names(*tree), (Names{"metadata", "a"}));
  EXPECT_FALSE(tree->remove(QELapi::TextRef(QELapi::kNarrow, nullptr)));
}

TEST(Edits, EscapedSlashesBelongToTheName) {
  HashedParamList list;
  // The C++ literal stands for a\/b. The backslash makes the slash part of the name and is itself
  // kept, so "a/b", which means b in a list a, does not find it.
  put(list, "a\\/b", new PrimParam<int>(1));
  EXPECT_EQ(names(list), (Names{"a\\/b"}));
  EXPECT_TRUE(list.exists("a\\/b"));
  EXPECT_FALSE(list.exists("a/b"));
  EXPECT_FALSE(list.exists("a\\\\/b"));
}

// Size changes.

TEST(ApplyOp, PredictsTheSizeChange) {
  struct Case {
    const char* name;
    ParamListOp op;
    const char* path;
    std::function<QELapi::Param*()> make;
    // Whether a prediction could be made, not whether the edit would succeed: adding the present b
    // gives true with a change of 0.
    bool result;
    int32_t change;
  };
  const auto makeInt = [] { return static_cast<QELapi::Param*>(new PrimParam<int>(1)); };
  const auto makeDouble = [] { return static_cast<QELapi::Param*>(new PrimParam<double>(1)); };
  const auto none = [] { return static_cast<QELapi::Param*>(nullptr); };
  // An entry costs its name record, 4 bytes of code and its body. A one-letter int takes 5 + 4 + 4
  // = 13. Removing deep frees 8 + 4 + 17 = 29, since its body is a count and one int. Replacing an
  // int by a double only swaps 4 body bytes for 8, hence 4.
  const Case cases[] = {
      {"AddPresent", kParamListAdd, "b", makeInt, true, 0},
      {"AddNew", kParamListAdd, "n", makeInt, true, 5 + 4 + 4},
      {"AddNested", kParamListAdd, "metadata/deep/y", makeInt, true, 13},
      {"RemoveInt", kParamListRemove, "b", none, true, -13},
      {"RemoveList", kParamListRemove, "metadata/deep", none, true, -(8 + 4 + 17)},
      {"RemoveAbsent", kParamListRemove, "zz", none, true, 0},
      {"ReplaceIntByDouble", kParamListReplace, "b", makeDouble, true, 4},
      {"ReplaceAbsent", kParamListReplace, "zz", makeInt, true, 0},
      {"OtherOperation", ParamListOp(9), "b", makeInt, true, 0},
      {"ThroughAValue", kParamListAdd, "b/x", makeInt, true, 0},
      {"ThroughAnAbsentName", kParamListAdd, "zz/x", makeInt, true, 0},
      {"AddWithoutAParameter", kParamListAdd, "n", none, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Owned<HashedParamList> tree = sampleTree();
    const Owned<QELapi::Param> param(c.make());
    // A value that no case expects, so a call that leaves change unset is noticed, also when it
    // returns false.
    int32_t change = 99;
    EXPECT_EQ(tree->applyOp(&change, c.op, c.path, param.get()), c.result);
    EXPECT_EQ(change, c.change);
    // The other cases make the edit for real, on the same tree, and compare the true growth with
    // the prediction. Several of the cases skipped here are edits the list would refuse.
    if (!c.result || c.change == 0) continue;
    const int32_t before = tree->size();
    const bool applied = c.op == kParamListAdd      ? tree->add(c.path, param.get(), true)
                         : c.op == kParamListRemove ? tree->remove(c.path)
                                                    : tree->replace(c.path, param.get(), true);
    ASSERT_TRUE(applied);
    EXPECT_EQ(tree->size() - before, change);
  }
}

TEST(ApplyOp, AHostListCannotTell) {
  HashedParamList root;
  put(root, "host", new ForeignList());
  PrimParam<int> value(1);
  int32_t change = 99;
  // The value would go into a list of a foreign class, for which root gives no size change. Only
  // the false result counts here; change is not looked at.
  EXPECT_FALSE(root.applyOp(&change, kParamListAdd, "host/x", &value));
}

// Every way an entry is made keeps its name whole, in its own encoding:
// lookups by either encoding find it, a neighbour's removal leaves it, and
// the list's copies and its stored form carry it.
TEST(Names, EntryNamesStayWholeHoweverTheEntryIsMade) {
  // The 300 characters need a second length byte in the stored form (300 is 0x012C), and the
  // others cover both encodings, with and without characters beyond 8 bits.
  const TLabel kNames[] = {TLabel("a"), TLabel(std::string(300, 'n').c_str()), TLabel("with space"),
                           TLabel(u"plain wide"), TLabel(u"\u263a wide")};
  struct Way {
    const char* name;
    std::function<void(HashedParamList&, const TLabel&)> make;
  };
  const Way kWays[] = {
      {"add a copy", [](HashedParamList& l, const TLabel& n) {
         PrimParam<int> v(5);
         EXPECT_TRUE(l.add(QELapi::TextRef(n), &v, true));
       }},
      {"adopt", [](HashedParamList& l, const TLabel& n) {
         EXPECT_TRUE(l.add(QELapi::TextRef(n), new PrimParam<int>(5), false));
       }},
      {"append",
       [](HashedParamList& l, const TLabel& n) { EXPECT_TRUE(l.append(n, new PrimParam<int>(5))); }},
      {"replace", [](HashedParamList& l, const TLabel& n) {
         // The first value is 4 so that finding 5 later proves the replace took effect.
         EXPECT_TRUE(l.add(QELapi::TextRef(n), new PrimParam<int>(4), false));
         EXPECT_TRUE(l.replace(QELapi::TextRef(n), new PrimParam<int>(5), false));
       }},
  };
  // The stored form keeps a name in the narrowest encoding that holds it.
  const auto check = [](HashedParamList& list, const TLabel& name, const std::string& where, bool stored) {
    const TLabel** got = nullptr;
    // The caller has removed "first" and "gone" and added "last", so the tested entry must be the
    // first of two.
    ASSERT_EQ(list.getNames(&got), 2) << where;
    if (!stored) {
      EXPECT_EQ(got[0]->encoding(), name.encoding()) << where;
    }
    EXPECT_EQ(text(*got[0]), text(name)) << where;
    // The array that getNames gives belongs to the caller and has to be released.
    QELbase::release(got);
    // The same text in 8 bits, where it has one.
    bool ascii = true;
    for (int32_t i = 0; i < name.length(); ++i) ascii = ascii && name.charAt(i) < 0x80;
    const TLabel narrow(ascii ? text(name).c_str() : "");
    // A name with a character outside ASCII has no 8-bit twin here, so it is simply looked up
    // twice.
    for (const TLabel* probe : {&name, ascii ? &narrow : &name}) {
      const Owned<QELapi::Param> value(list.getParam(QELapi::TextRef(), arg(*probe)));
      ASSERT_NE(value, nullptr) << where;
      EXPECT_EQ(static_cast<const PrimParam<int>&>(*value).get(), 5) << where;
    }
  };
  for (const TLabel& name : kNames) {
    for (const Way& way : kWays) {
      const std::string where = text(name).substr(0, 12) + " / " + way.name;
      HashedParamList list;
      put(list, "first", new PrimParam<int>(1));
      put(list, "gone", new PrimParam<int>(2));
      way.make(list, name);
      // Neighbours on both sides of the tested entry come and go after it was made, so a name that
      // depended on another entry's storage or place would be damaged by the time check runs.
      ASSERT_TRUE(list.remove("gone")) << where;
      put(list, "last", new PrimParam<int>(3));
      ASSERT_TRUE(list.remove("first")) << where;
      check(list, name, where, false);
      HashedParamList copy(list);
      check(copy, name, where + " / copy", false);
      HashedParamList read;
      std::stringstream stored = streamOf(written(list));
      EXPECT_GT(read.fromStream(stored, 0, HashedParamList::kTypeCode), 0) << where;
      check(read, name, where + " / read", true);
    }
  }
}

// Copies and conversion.

TEST(Copies, KeepOrderNumbersAndPathAndAreDeep) {
  Owned<HashedParamList> tree = sampleTree();
  // Set after the tree is built, and the stored lists are not walked. That is why the clone's
  // metadata still says "/metadata/" and not "/root/metadata/".
  tree->setPath("/root/");
  ASSERT_TRUE(tree->replace("b", new PrimParam<int>(70), false));
  Owned<QELapi::Param> copy(tree->clone());
  auto* list = static_cast<HashedParamList*>(copy.get());
  EXPECT_EQ(list->typeCode(), 12u);
  // Compares addresses: both lists refer to one shared type name object.
  EXPECT_EQ(&list->typeName(), &tree->typeName());
  EXPECT_EQ(text(list->typeName()), "HashedParamList");
  EXPECT_EQ(names(*list), (Names{"metadata", "a", "b"}));
  EXPECT_EQ(written(*list), written(*tree));
  EXPECT_EQ(text(list->getPath()), "/root/");
  EXPECT_EQ(pathOf(*list, "metadata"), "/metadata/");
  ASSERT_TRUE(list->remove("metadata/deep/x"));
  EXPECT_TRUE(tree->exists("metadata/deep/x"));

  HashedParamList merged;
  merged.copyFrom(*list);
  EXPECT_EQ(names(merged), (Names{"metadata", "a", "b"}));
  // Copying a list onto itself must neither empty it nor double its entries.
  merged.copyFrom(merged);
  EXPECT_EQ(merged.count(), 3);
}

TEST_F(PlainForm, ConvertMakesAnInMemoryTreeWithTheRequestedVersion) {
  Owned<HashedParamList> source = sampleTree();
  // A second entry called version in another list: the conversion may set only metadata/version,
  // from 3 to 11, and must leave this 5 alone.
  put(*source, "other", new HashedParamList());
  put(*source, "other/version", new PrimParam<int>(5));
  put(*source, "metadata/host", new ForeignList());
  put(*source, "metadata/host/k", new PrimParam<int>(2));
  const Bytes before = written(*source);

  HashedParamList converted;
  // An entry from before, which the conversion has to drop.
  put(converted, "stale", new PrimParam<int>(1));
  converted.convert(*source, 11);
  EXPECT_EQ(written(*source), before);
  EXPECT_EQ(names(converted), (Names{"b", "metadata", "a", "other"}));
  EXPECT_EQ(names(*ParamList::asList(converted.getParamRef("metadata"))), (Names{"version", "deep", "host"}));
  EXPECT_EQ(intAt(converted, "metadata/version"), 11);
  EXPECT_EQ(intAt(converted, "other/version"), 5);
  EXPECT_EQ(intAt(converted, "metadata/deep/x"), 1);
  EXPECT_EQ(pathOf(converted, "metadata/deep"), "/metadata/deep/");
  EXPECT_NE(HashedParamList::fromApi(converted.getParamRef("metadata/deep")), nullptr);
  // A list of any other kind, a host's included, becomes an in-memory
  // indexed list, so the converted tree can be written as a content file.
  EXPECT_EQ(converted.getParamRef("metadata/host")->typeCode(), 17u);
  EXPECT_NE(ParamListCache::asCache(converted.getParamRef("metadata/host")), nullptr);
  EXPECT_EQ(intAt(converted, "metadata/host/k"), 2);
}

TEST(WriteTrace, PrintsProgressLines) {
  const Owned<HashedParamList> tree = sampleTree();
  HashedParamList::setWriteTrace(true);
  ::testing::internal::CaptureStdout();
  std::stringstream out;
  ASSERT_GT(tree->toStream(out, 0), 0);
  HashedParamList converted;
  // The list is converted on its own, but the printed paths still start with the path it holds,
  // "/metadata/". Writing prints a line for the top list as well; converting starts with its
  // children.
  converted.convert(*static_cast<HashedParamList*>(tree->getParamRef("metadata")), 1);
  const std::string lines = ::testing::internal::GetCapturedStdout();
  // The flag is static and would make later writes print too. The second capture checks that the
  // lines really stop.
  HashedParamList::setWriteTrace(false);
  EXPECT_EQ(lines,
            "Writing \"/\"\n"
            "Writing \"/b\"\n"
            "Writing \"/metadata\"\n"
            "Writing \"/metadata/version\"\n"
            "Writing \"/metadata/deep\"\n"
            "Writing \"/metadata/deep/x\"\n"
            "Writing \"/a\"\n"
            "Converting \"/metadata/version\"\n"
            "Converting \"/metadata/deep\"\n"
            "Converting \"/metadata/deep/x\"\n");

  ::testing::internal::CaptureStdout();
  ASSERT_GT(tree->toStream(out, 0), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(Registry, TheListFactoryMakesCode12Only) {
  Owned<QELapi::Param> list(QELparam::createParamList(12));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->typeCode(), 12u);
  EXPECT_EQ(text(static_cast<HashedParamList*>(list.get())->getPath()), "/");
  // 17 is a list code as well but belongs to another factory. makeType tries the factories in
  // turn, so each has to give null for codes that are not its own.
  for (const int32_t code : {0, 11, 17, 59, -1}) EXPECT_EQ(QELparam::createParamList(code), nullptr);
}

TEST(Names, AnEmptyListHasNoArray) {
  HashedParamList list;
  // Starts as a non-null pointer, to show that getNames overwrites it with null when there are no
  // names.
  const TLabel* stale[1] = {};
  const TLabel** array = stale;
  EXPECT_EQ(list.getNames(&array), 0);
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(list.size(), 4);
  EXPECT_EQ(written(list), (Bytes{0, 0, 0, 0}));
}

}  // namespace
