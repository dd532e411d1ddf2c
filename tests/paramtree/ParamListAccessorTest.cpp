#include "paramtree/ParamListAccessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/PrimParam.h"
#include "paramtree/StreamPtr.h"
#include "paramtree/StreamTable.h"
#include "tests/TestSupport.h"
#include "tests/paramtree/AccessorTestSupport.h"

namespace {

using namespace qeltest;

Bytes golden(const std::string& name) { return qeltest::readFileBytes(qeltest::fixture("content/" + name)); }

class AccessorTest : public Library {};

// Reading.

TEST_F(AccessorTest, ReadsTheWorkedExampleThroughItsIndex) {
  std::stringstream file = memoryStream(golden("two_ints.qel"));
  ParamListAccessor root(&file, 8, 11, false);
  EXPECT_EQ(root.size(), 60);
  EXPECT_EQ(root.count(), 2);
  EXPECT_EQ(names(root), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(intAt(root, "a"), 5);
  EXPECT_EQ(intAt(root, "/b"), 7);
  EXPECT_EQ(intAt(root, "c"), kNoInt);
  EXPECT_EQ(root.recordOffsetOf("b"), 8 + 47);
  EXPECT_EQ(root.recordOffsetOf("c"), -1);
  EXPECT_EQ(root.rootOffset(), 8u);
  EXPECT_TRUE(root.exists(QELapi::TextRef("%s"), "a"));
  EXPECT_FALSE(root.exists(QELapi::TextRef("%s"), "c"));

  // Every read is a new object; the accessor keeps none.
  const TLabel a("a");
  EXPECT_EQ(root.getParamRef(QELapi::TextRef(), static_cast<const QELapi::TString*>(&a)), nullptr);
  const Owned<QELapi::Param> first = get(root, "a");
  const Owned<QELapi::Param> second = get(root, "a");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
}

TEST_F(AccessorTest, WalksTheNestedGoldenTree) {
  std::stringstream file = memoryStream(golden("nested.qel"));
  ParamListAccessor root(&file, 8, 12, false);
  EXPECT_EQ(names(root), (std::vector<std::string>{"metadata", "object properties", "count"}));
  EXPECT_EQ(intAt(root, "metadata/version"), 12);
  EXPECT_EQ(stringAt(root, "/metadata/creator"), "make_golden");
  EXPECT_EQ(intAt(root, "object properties/inner/deep/n"), 7);
  EXPECT_EQ(intAt(root, "object properties/plain/x"), 1);
  EXPECT_EQ(intAt(root, "count"), 2);

  const TLabel omega(u"object properties/\u03a9mega");
  const Owned<QELapi::Param> wide(
      root.getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(&omega)));
  ASSERT_TRUE(wide);
  EXPECT_EQ(static_cast<QELapi::PrimP<int>&>(*wide).value(), -3);

  const Owned<ParamListAccessor> deep = sublist(root, "object properties/inner/deep");
  ASSERT_TRUE(deep);
  EXPECT_EQ(text(deep->getPath()), "/object properties/inner/deep/");
  EXPECT_EQ(deep->depth(), 3);
  EXPECT_EQ(deep->rootOffset(), 8u);
  const Owned<ParamListAccessor> empty = sublist(root, "object properties/empty");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->count(), 0);
  EXPECT_EQ(empty->size(), 8);
  // The plain list is read whole, as an in-memory list.
  const Owned<QELapi::Param> plain = get(root, "object properties/plain");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->typeCode(), 12u);
}

TEST_F(AccessorTest, FindsRecordsThroughTheIndexWhateverTheirOrder) {
  std::stringstream file = memoryStream(golden("reordered.qel"));
  ParamListAccessor root(&file, 8, 10, false);
  EXPECT_EQ(names(root), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(intAt(root, "a"), 1);
  EXPECT_EQ(stringAt(root, "b"), "bee");
  const Owned<QELapi::Param> c = get(root, "c");
  ASSERT_TRUE(c);
  EXPECT_EQ(static_cast<QELapi::PrimP<double>&>(*c).value(), -2.5);
}

// Record headers read ahead of a fetch never make a bad record count for
// its neighbours, whatever order the entries are fetched in.
TEST_F(AccessorTest, ABadRecordCostsOnlyItsOwnEntry) {
  Bytes list = indexed({intChild("a", 5), intChild("b", 7), intChild("c", 9)});
  const Bytes name{1, 0, 0, 0, 'b'};
  const auto index = std::search(list.begin(), list.end(), name.begin(), name.end());
  const auto record = std::search(index + 1, list.end(), name.begin(), name.end());
  ASSERT_NE(record, list.end());
  *record = 0x7F;  // a name running past the list
  const Bytes file = contentFile(list);
  for (const std::vector<std::string>& order : std::vector<std::vector<std::string>>{
           {"a", "b", "c"}, {"c", "b", "a"}, {"b", "c", "a"}, {"a", "c", "b"}}) {
    std::stringstream stream = memoryStream(file);
    ParamListAccessor root(&stream, 8, 11, false);
    for (const std::string& entry : order) {
      const Owned<QELapi::Param> value = get(root, entry);
      EXPECT_EQ(value != nullptr, entry != "b") << entry << " after " << order[0];
      if (value && entry != "b") {
        EXPECT_EQ(intAt(root, entry), entry == "a" ? 5 : 9);
      }
    }
  }
}

// A walk over the names handed out reads each as a search by its text
// would: a repeated name gives its first entry, in and out of order.
TEST_F(AccessorTest, AWalkOverItsNamesReadsEachAsItsText) {
  const Bytes file =
      contentFile(indexed({intChild("a", 1), intChild("b", 2), intChild("a", 3), intChild("c", 4)}));
  std::stringstream stream = memoryStream(file);
  ParamListAccessor root(&stream, 8, 11, false);
  const TLabel** handed = nullptr;
  ASSERT_EQ(root.getNames(&handed), 4);
  const std::vector<int> values = {1, 2, 1, 4};
  for (const std::vector<int>& order :
       std::vector<std::vector<int>>{{0, 1, 2, 3}, {2, 3, 0, 1}, {3, 3, 2, 2}}) {
    for (const int i : order) {
      const Owned<QELapi::Param> value(root.getChild(*handed[i]));
      ASSERT_TRUE(value) << i;
      EXPECT_EQ(static_cast<QELapi::PrimP<int>&>(*value).value(), values[size_t(i)]) << i;
    }
  }
  QELbase::release(handed);
}

// The stored bytes of an object, to compare two reads of one entry.
Bytes storedBytes(const QELapi::Param& param) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  EXPECT_GE(param.toStream(out, 0), 0);
  const std::string s = out.str();
  return Bytes(s.begin(), s.end());
}

// A walk by position reads what a walk by name reads, but a repeated
// name's later entry is its own: links followed, lists, records laid out
// out of order, a bad record, and numbers read in place only for their
// own type code.
TEST_F(AccessorTest, AWalkByPositionReadsWhatItsNamesRead) {
  const std::vector<Child> children = {
      intChild("a", 1),          {str8("d"), 9, {0, 0, 0, 0, 0, 0, 4, 0xC0}}, intChild("a", 3),
      linkChild("l", "a"),       listChild("sub", {intChild("v", 5)}),        {str8("t"), 1, {2}},
      {str8("s"), 11, str8("text")}, intChild("z", -7)};
  Bytes list = indexed(children, {7, 2, 0, 1, 4, 3, 6, 5});
  // The record of "z" names more bytes than the list has.
  const Bytes zName{1, 0, 0, 0, 'z'};
  const auto zIndex = std::search(list.begin(), list.end(), zName.begin(), zName.end());
  const auto zRecord = std::search(zIndex + 1, list.end(), zName.begin(), zName.end());
  ASSERT_NE(zRecord, list.end());
  *zRecord = 0x7F;
  const Bytes file = contentFile(list);
  for (const bool inOrder : {true, false}) {
    std::stringstream byName = memoryStream(file);
    std::stringstream byPosition = memoryStream(file);
    ParamListAccessor named(&byName, 8, 11, false);
    ParamListAccessor placed(&byPosition, 8, 11, false);
    const TLabel** names = nullptr;
    ASSERT_EQ(named.getNames(&names), int32_t(children.size()));
    for (size_t k = 0; k < children.size(); ++k) {
      const auto i = int32_t(inOrder ? k : children.size() - 1 - k);
      int number = 0;
      const bool inPlace = placed.readNumberAt(i, &number);
      const Owned<QELapi::Param> got(placed.getChildAt(i));
      if (i == 2) {
        EXPECT_TRUE(inPlace);
        EXPECT_EQ(number, 3);
        ASSERT_TRUE(got);
        EXPECT_EQ(static_cast<QELapi::PrimP<int>&>(*got).value(), 3);
        continue;
      }
      const Owned<QELapi::Param> expected(named.getChild(*names[i]));
      ASSERT_EQ(got != nullptr, expected != nullptr) << i;
      const bool isInt = expected && children[size_t(i)].code == 6;
      EXPECT_EQ(inPlace, isInt) << i;
      if (!expected) continue;
      EXPECT_EQ(got->typeCode(), expected->typeCode()) << i;
      EXPECT_EQ(storedBytes(*got), storedBytes(*expected)) << i;
      if (isInt) {
        EXPECT_EQ(number, static_cast<QELapi::PrimP<int>&>(*expected).value()) << i;
      }
    }
    QELbase::release(names);
    double d = 0;
    bool t = false;
    EXPECT_TRUE(placed.readNumberAt(1, &d));
    EXPECT_EQ(d, -2.5);
    EXPECT_TRUE(placed.readNumberAt(5, &t));
    EXPECT_TRUE(t);
    int untouched = 42;
    for (const int32_t i : {-1, 1, 3, 4, 6, 7, 8}) EXPECT_FALSE(placed.readNumberAt(i, &untouched)) << i;
    EXPECT_EQ(untouched, 42);
    EXPECT_EQ(placed.getChildAt(-1), nullptr);
    EXPECT_EQ(placed.getChildAt(8), nullptr);
    const Owned<QELapi::Param> sub(placed.getChildAt(4));
    const ParamListAccessor* subList = ParamListAccessor::fromApi(sub.get());
    ASSERT_TRUE(subList);
    EXPECT_EQ(text(subList->getPath()), "/sub/");
    EXPECT_EQ(intAt(*subList, "v"), 5);
  }
  EXPECT_EQ(ParamListAccessor().getChildAt(0), nullptr);
  int none = 0;
  EXPECT_FALSE(ParamListAccessor().readNumberAt(0, &none));
}

// Where index entry i's record offset field lies in a list at offset 0.
size_t offsetField(const Bytes& list, size_t i) {
  size_t at = 8;
  for (size_t k = 0; k < i; ++k) at += 4 + get32(list, at) + 8;
  return at + 4 + get32(list, at) + 4;
}

// The list with pad unused bytes between its index and its records: past
// the size a list is read whole at, its records are read from the stream.
Bytes padded(const Bytes& list, uint32_t pad) {
  const uint32_t count = get32(list, 4);
  const size_t records = offsetField(list, count - 1) + 4;
  Bytes out(list.begin(), list.begin() + ptrdiff_t(records));
  out.insert(out.end(), pad, 0);
  out.insert(out.end(), list.begin() + ptrdiff_t(records), list.end());
  set32(out, 0, get32(out, 0) + pad);
  for (size_t i = 0; i < count; ++i) set32(out, offsetField(out, i), get32(out, offsetField(out, i)) + pad);
  return out;
}

// Everything a reader can learn of each entry, by position and by name.
std::vector<std::string> readEveryEntry(const Bytes& file, bool reversed) {
  std::stringstream stream = memoryStream(file);
  ParamListAccessor root(&stream, 8, 11, false);
  std::vector<std::string> seen{std::to_string(root.count())};
  const TLabel** names = nullptr;
  const int32_t n = root.getNames(&names);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = reversed ? n - 1 - k : k;
    int number = 0;
    double real = 0;
    bool flag = false;
    std::string line = std::to_string(i) + ":";
    line += root.readNumberAt(i, &number) ? " int " + std::to_string(number) : " -";
    line += root.readNumberAt(i, &real) ? " double " + std::to_string(real) : " -";
    line += root.readNumberAt(i, &flag) ? std::string(" bool ") + (flag ? "1" : "0") : " -";
    for (const Owned<QELapi::Param>& child :
         {Owned<QELapi::Param>(root.getChildAt(i)), Owned<QELapi::Param>(root.getChild(*names[i]))}) {
      if (!child) {
        line += " none";
        continue;
      }
      const Bytes stored = storedBytes(*child);
      line += " code " + std::to_string(child->typeCode()) + " " + std::string(stored.begin(), stored.end());
    }
    seen.push_back(line);
  }
  QELbase::release(names);
  return seen;
}

// A list small enough to be read whole reads as the same list does when its
// records come from the stream, entry for entry, sound or damaged.
TEST_F(AccessorTest, AListReadWholeReadsAsItsRecordsFromTheStream) {
  const std::vector<Child> children = {
      intChild("a", 1),  {str8("d"), 9, {0, 0, 0, 0, 0, 0, 4, 0xC0}}, {str8("t"), 1, {2}},
      intChild("b", 2),  {str8("s"), 11, str8("text")},               listChild("sub", {intChild("v", 5)}),
      linkChild("l", "a"), intChild("a", 3),                            intChild("z", -7)};
  const size_t last = children.size() - 1;
  struct Damage {
    const char* what;
    void (*apply)(Bytes& list, size_t last);
  };
  const std::vector<Damage> damages = {
      {"none", [](Bytes&, size_t) {}},
      {"name length out of range", [](Bytes& l, size_t) { set32(l, get32(l, offsetField(l, 3)), 0x01000000); }},
      {"name running past the list", [](Bytes& l, size_t) { set32(l, get32(l, offsetField(l, 3)), 0x00FFFFFF); }},
      {"record inside the index", [](Bytes& l, size_t) { set32(l, offsetField(l, 0), 8); }},
      {"record at the list's end", [](Bytes& l, size_t) { set32(l, offsetField(l, 0), get32(l, 0)); }},
      {"record before the list", [](Bytes& l, size_t) { set32(l, offsetField(l, 0), 0xFFFFFFFC); }},
      {"record overlapping another", [](Bytes& l, size_t) { set32(l, offsetField(l, 3), get32(l, offsetField(l, 3)) + 2); }},
      {"int read as a double", [](Bytes& l, size_t) { set32(l, get32(l, offsetField(l, 3)) + 5, 9); }},
      {"last body past the list", [](Bytes& l, size_t n) { set32(l, get32(l, offsetField(l, n)) + 5, 9); }},
      {"list cut inside its last body", [](Bytes& l, size_t) { set32(l, 0, get32(l, 0) - 2); }},
  };
  for (const Damage& damage : damages) {
    Bytes whole = indexed(children, {8, 2, 0, 1, 4, 3, 6, 5, 7});
    Bytes streamed = padded(whole, 70000);
    damage.apply(whole, last);
    damage.apply(streamed, last);
    for (const bool reversed : {false, true}) {
      EXPECT_EQ(readEveryEntry(contentFile(whole), reversed), readEveryEntry(contentFile(streamed), reversed))
          << damage.what << (reversed ? ", reversed" : "");
    }
  }
}

// Children of names e0000, e0001, ... with the name lengths given in turn.
std::vector<Child> numberedInts(size_t count, const std::vector<size_t>& lengths) {
  std::vector<Child> children;
  for (size_t i = 0; i < count; ++i) {
    std::string name = "e" + std::to_string(i);
    name.resize(std::max(name.size(), lengths[i % lengths.size()]), '_');
    children.push_back(intChild(name, int32_t(i) - 7));
  }
  return children;
}

// A small list reads alike in place and from the stream whatever the
// lengths of its names: all alike, the first shorter or longer than the
// rest (its index then takes more or fewer bytes than the first name
// suggests), and names that vary.
TEST_F(AccessorTest, ASmallListReadsAlikeWhateverTheLengthsOfItsNames) {
  const std::vector<std::vector<size_t>> lengths = {{5}, {1, 40, 40, 40, 40, 40, 40, 40}, {60, 2, 2, 2}, {3, 9, 17, 1}};
  for (const std::vector<size_t>& l : lengths) {
    const Bytes whole = indexed(numberedInts(300, l));
    ASSERT_LE(whole.size(), size_t(64 * 1024));
    const Bytes streamed = padded(whole, 70000);
    for (const bool reversed : {false, true}) {
      EXPECT_EQ(readEveryEntry(contentFile(whole), reversed), readEveryEntry(contentFile(streamed), reversed))
          << l.size() << " lengths from " << l[0] << (reversed ? ", reversed" : "");
    }
  }
}

// Children whose names have the lengths given, each name its position
// padded with '_' (as short as its digits allow).
std::vector<Child> intsWithNameLengths(const std::vector<size_t>& lengths) {
  std::vector<Child> children;
  for (size_t i = 0; i < lengths.size(); ++i) {
    std::string name = std::to_string(i);
    name.resize(std::max(name.size(), lengths[i]), '_');
    children.push_back(intChild(name, int32_t(i) * 3));
  }
  return children;
}

// Where index entry i starts (its name's length word) in a list at offset 0.
size_t entryAt(const Bytes& list, size_t i) {
  size_t at = 8;
  for (size_t k = 0; k < i; ++k) at += 4 + get32(list, at) + 8;
  return at;
}

std::vector<size_t> lengthsOf(size_t first, size_t count, size_t rest, size_t last) {
  std::vector<size_t> lengths(count, rest);
  lengths.front() = first;
  lengths.back() = last;
  return lengths;
}

// What binding to the root at 8 gives: the code, then the names.
std::vector<std::string> boundIndex(const Bytes& file) {
  std::stringstream stream = memoryStream(file);
  ParamListAccessor root;
  std::vector<std::string> seen{std::to_string(root.fromStream(stream, 8, 0))};
  const TLabel** names = nullptr;
  const int32_t n = root.getNames(&names);
  for (int32_t i = 0; i < n; ++i) seen.push_back(text(*names[i]));
  QELbase::release(names);
  return seen;
}

// The same through the index reader on the stream.
std::vector<std::string> streamedIndex(const Bytes& file) {
  std::stringstream stream = memoryStream(file);
  QELparam::IndexedListHead head;
  QELparam::IndexEntries entries;
  std::vector<std::string> seen{std::to_string(QELparam::readIndex(stream, 8, -1, &head, &entries))};
  for (size_t i = 0; i < entries.size(); ++i) seen.push_back(text(entries.name(i)));
  return seen;
}

// A list fetched from through its parent starts its index read with the
// bytes of its body that came with its record header. For a list read in
// one block and one too large for that: when the record's block holds the
// list's head (its size word, count and first name length) the fetch reads
// no byte twice; when it holds part of it or none (longer names of the
// list), the head is read again. Either way the fetch gives the stored entry.
TEST_F(AccessorTest, AListFetchedThroughItsParentReadsNoByteOfItsHeadTwice) {
  const struct {
    const char* what;
    size_t entries;
  } lists[] = {{"a small list", 300}, {"a large list", 4000}};
  // The record's block is 64 bytes: the body starts 8 + n bytes in.
  const struct {
    size_t nameLength;
    bool headInBlock;
  } names[] = {{1, true}, {12, true}, {44, true}, {52, false}, {53, false}, {56, false}, {60, false}};
  for (const auto& list : lists) {
    for (const auto& n : names) {
      const std::string name(n.nameLength, 'n');
      RecordingStream file(contentFile(indexed({intChild("a", 1), listChild(name, numberedInts(list.entries, {5}))})));
      ParamListAccessor root(&file, 8, 11, false);
      file.reads().clear();
      std::string last = "e" + std::to_string(list.entries - 1);
      last.resize(std::max<size_t>(last.size(), 5), '_');
      EXPECT_EQ(intAt(root, name + "/" + last), int32_t(list.entries) - 8) << list.what << ", " << n.nameLength;
      if (!n.headInBlock) continue;
      std::vector<std::pair<int64_t, int64_t>> reads = file.reads();
      std::sort(reads.begin(), reads.end());
      for (size_t i = 1; i < reads.size(); ++i) {
        EXPECT_LE(reads[i - 1].first + reads[i - 1].second, reads[i].first)
            << list.what << ", " << n.nameLength << ": " << reads[i].first << " read again";
      }
    }
  }
}

// A list too large to be read whole has its index read in a block of its
// first bytes, sized from the first name. Whether the index ends inside
// that block, exactly at its end, one byte past it or far past it, and
// whatever the damage to it, binding gives what the index reader gives and
// every entry reads as in the list read whole; an index that fits the
// block costs no more reads than its bytes.
TEST_F(AccessorTest, ALargeListsIndexReadsAlikeWhereverItEndsAgainstItsFirstBlock) {
  struct Layout {
    const char* what;
    std::vector<size_t> lengths;
    bool fitsBlock;
  };
  // 40 entries of a first name of 1: a block of 8 + 40 * 17 = 688 bytes,
  // which the index fills when its names take 200 bytes.
  const std::vector<Layout> layouts = {
      {"inside the first read", {5, 5, 5}, true},
      {"exactly at the block's end", lengthsOf(1, 40, 5, 9), true},
      {"one byte before the block's end", lengthsOf(1, 40, 5, 8), true},
      {"one byte past the block's end", lengthsOf(1, 40, 5, 10), false},
      {"far past the block", lengthsOf(1, 40, 40, 40), false},
      {"well inside a long first name's block", lengthsOf(60, 40, 2, 2), true},
  };
  struct Damage {
    const char* what;
    void (*apply)(Bytes& list);
  };
  const std::vector<Damage> damages = {
      {"none", [](Bytes&) {}},
      {"one entry more than the index holds", [](Bytes& l) { set32(l, 4, get32(l, 4) + 1); }},
      {"huge count", [](Bytes& l) { set32(l, 4, 0x7FFFFFFF); }},
      {"negative count", [](Bytes& l) { set32(l, 4, 0xFFFFFFFF); }},
      {"first name length out of range", [](Bytes& l) { set32(l, 8, 0x01000000); }},
      {"last name length out of range", [](Bytes& l) { set32(l, entryAt(l, get32(l, 4) - 1), 0x01000000); }},
      {"last name running past the list", [](Bytes& l) { set32(l, entryAt(l, get32(l, 4) - 1), 0x00FFFFFF); }},
      {"last entry of another type", [](Bytes& l) { set32(l, offsetField(l, get32(l, 4) - 1) - 4, 9); }},
      {"size beyond the stream", [](Bytes& l) { set32(l, 0, get32(l, 0) + 1); }},
  };
  for (const Layout& layout : layouts) {
    const Bytes whole = indexed(intsWithNameLengths(layout.lengths));
    const Bytes large = padded(whole, 65536);
    ASSERT_GT(large.size(), size_t(64 * 1024)) << layout.what;
    EXPECT_EQ(readEveryEntry(contentFile(large), false), readEveryEntry(contentFile(whole), false)) << layout.what;
    const size_t indexEnd = offsetField(large, layout.lengths.size() - 1) + 4;
    const size_t blockEnd = 8 + layout.lengths.size() * (layout.lengths[0] + 16);
    if (layout.fitsBlock) {
      RecordingStream file(contentFile(large));
      ParamListAccessor root(&file, 8, 11, false);
      ASSERT_EQ(root.count(), int32_t(layout.lengths.size())) << layout.what;
      EXPECT_LE(file.bytesRead(), int64_t(std::max<size_t>(256, blockEnd))) << layout.what;
    }
    for (const Damage& damage : damages) {
      Bytes list = large;
      damage.apply(list);
      const Bytes file = contentFile(list);
      EXPECT_EQ(boundIndex(file), streamedIndex(file)) << layout.what << ", " << damage.what;
    }
    // Bytes changed where the fields and the block's and the index's ends
    // lie, and the stream cut there.
    std::vector<size_t> places;
    for (const size_t around : {size_t(6), std::min(blockEnd, indexEnd), indexEnd}) {
      for (size_t at = around - 6; at < around + 6; ++at) places.push_back(at);
    }
    Bytes file = contentFile(large);
    for (const size_t at : places) {
      const uint8_t kept = file[8 + at];
      for (const uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        file[8 + at] = value;
        EXPECT_EQ(boundIndex(file), streamedIndex(file)) << layout.what << ", byte " << at << " set to " << int(value);
      }
      file[8 + at] = kept;
      const Bytes cut(file.begin(), file.begin() + ptrdiff_t(8 + at));
      EXPECT_EQ(boundIndex(cut), streamedIndex(cut)) << layout.what << ", " << 8 + at << " bytes kept";
    }
  }
}

// A first name length that a damaged file makes long reads no more of a
// large list than the index reader on the stream takes.
TEST_F(AccessorTest, ALongFirstNameLengthMakesNoReadOfTheWholeList) {
  Bytes list = padded(indexed(intsWithNameLengths({5, 5, 5})), 4u << 20);
  set32(list, 8, 0x00FFFFFF);
  const Bytes file = contentFile(list);
  EXPECT_EQ(boundIndex(file), streamedIndex(file));
  RecordingStream recorded(file);
  ParamListAccessor root(&recorded, 8, 11, false);
  EXPECT_LT(recorded.bytesRead(), int64_t(1) << 20);
}

// A small list's index that fits the block of its first bytes costs no
// byte read twice: the block takes the bytes the first read brought in,
// and binding gives what the index reader gives.
TEST_F(AccessorTest, ASmallListsIndexReadsNoByteTwice) {
  const std::vector<std::pair<const char*, std::vector<size_t>>> layouts = {
      {"inside the first read", {5, 5, 5}},
      {"inside the block", lengthsOf(1, 40, 5, 5)},
      {"inside the block of many entries", lengthsOf(1, 400, 1, 1)},
  };
  for (const auto& [what, lengths] : layouts) {
    const Bytes list = indexed(intsWithNameLengths(lengths));
    ASSERT_LE(list.size(), size_t(64 * 1024)) << what;
    RecordingStream file(contentFile(list));
    ParamListAccessor root(&file, 8, 11, false);
    ASSERT_EQ(root.count(), int32_t(lengths.size())) << what;
    std::vector<std::pair<int64_t, int64_t>> reads = file.reads();
    std::sort(reads.begin(), reads.end());
    for (size_t i = 1; i < reads.size(); ++i) {
      EXPECT_LE(reads[i - 1].first + reads[i - 1].second, reads[i].first)
          << what << ": " << reads[i].first << " read again";
    }
    EXPECT_EQ(boundIndex(contentFile(list)), streamedIndex(contentFile(list))) << what;
  }
}

// Fetching one entry by name from a small list reads its index and that
// entry, not the whole list; a walk by position then reads every value.
TEST_F(AccessorTest, AFetchByNameFromASmallListReadsLessThanTheList) {
  const Bytes list = indexed(numberedInts(1000, {5}));
  RecordingStream file(contentFile(indexed({listChild("l", numberedInts(1000, {5}))})));
  ParamListAccessor root(&file, 8, 11, false);
  file.reads().clear();
  EXPECT_EQ(intAt(root, "l/e500_"), 493);
  EXPECT_LT(file.bytesRead(), int64_t(list.size()));
  const Owned<ParamListAccessor> l = sublist(root, "l");
  ASSERT_TRUE(l);
  for (int32_t i = 0; i < 1000; ++i) {
    int number = 0;
    ASSERT_TRUE(l->readNumberAt(i, &number)) << i;
    EXPECT_EQ(number, i - 7) << i;
  }
}

// A value fetched alone by name, and each list on its way, is remembered:
// fetching it again reads nothing, and a fetch of another entry reads that
// entry's record alone.
TEST_F(AccessorTest, AValueFetchedAloneIsFetchedAgainWithNoRead) {
  RecordingStream file(contentFile(indexed({listChild("l", numberedInts(1000, {5}))})));
  ParamListAccessor root(&file, 8, 11, false);
  EXPECT_EQ(intAt(root, "l/e500_"), 493);
  file.reads().clear();
  EXPECT_EQ(intAt(root, "l/e500_"), 493);
  EXPECT_EQ(file.reads().size(), 0u);
  EXPECT_EQ(intAt(root, "l/e900_"), 893);
  EXPECT_EQ(file.reads().size(), 1u);
  file.reads().clear();
  EXPECT_EQ(intAt(root, "l/e900_"), 893);
  EXPECT_EQ(file.reads().size(), 0u);
}

// A root with a small metadata list, then one large string.
Bytes fileWithPayload(size_t payload) {
  const Child metadata = listChild("metadata", {intChild("version", 11)});
  const Child big{str8("big"), 11, str8(std::string(payload, 'x'))};
  return contentFile(indexed({metadata, big}));
}

TEST_F(AccessorTest, OpeningAndFetchingReadAsMuchWhateverTheFileSize) {
  std::vector<int64_t> opened;
  std::vector<int64_t> fetched;
  for (const size_t payload : {size_t(1) << 17, size_t(1) << 23}) {
    RecordingStream file(fileWithPayload(payload));
    ParamListAccessor root(&file, 8, 11, false);
    ASSERT_EQ(root.count(), 2);
    // One block for the size word and the whole index.
    EXPECT_EQ(file.reads().size(), 1u);
    opened.push_back(file.bytesRead());
    file.reads().clear();
    // The metadata record, its index and the version's record.
    EXPECT_EQ(intAt(root, "metadata/version"), 11);
    fetched.push_back(file.bytesRead());
  }
  EXPECT_EQ(opened[0], opened[1]);
  EXPECT_EQ(fetched[0], fetched[1]);
  EXPECT_LT(fetched[0], 8 * 1024);
}

TEST_F(AccessorTest, ASecondDeepFetchReadsNoIndexAgain) {
  const Child c = listChild("c", {intChild("v", 42)});
  const Child b = listChild("b", {intChild("pad", 0), c});
  const Child a = listChild("a", {b, intChild("w", 1)});
  RecordingStream file(contentFile(indexed({intChild("first", 0), a})));
  ParamListAccessor root(&file, 8, 11, false);

  file.reads().clear();
  EXPECT_EQ(intAt(root, "a/b/c/v"), 42);
  const size_t firstReads = file.reads().size();
  file.reads().clear();
  EXPECT_EQ(intAt(root, "a/b/c/v"), 42);
  // Three record headers on the way and the value's own record and body.
  EXPECT_LT(file.reads().size(), firstReads);
  EXPECT_LE(file.reads().size(), 5u);
}

// A tree of links: each case follows one link from the list named first.
struct LinkCase {
  const char* name;
  const char* path;
  int32_t value;
};

class LinkTest : public Library, public ::testing::WithParamInterface<LinkCase> {};

Bytes linkTree() {
  const Child sub = listChild(
      "sub", {intChild("v", 3), intChild("x", 4), linkChild("sibling", "x"), linkChild("parent", "../w"),
              linkChild("absolute", "/top"), linkChild("deep", "/sub/v"), linkChild("chained", "sibling"),
              linkChild("climbTooFar", "../../top"), linkChild("dangling", "nothing"),
              linkChild("dots", ".../w"), linkChild("up", "..")});
  return contentFile(indexed({intChild("top", 1), intChild("w", 2), sub, linkChild("into", "sub/v"),
                              linkChild("throughLink", "into"), linkChild("linkedList", "sub")}));
}

TEST_P(LinkTest, FollowsTheLinkToItsEntry) {
  std::stringstream file = memoryStream(linkTree());
  ParamListAccessor root(&file, 8, 11, false);
  EXPECT_EQ(intAt(root, GetParam().path), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkTest,
    ::testing::Values(LinkCase{"Sibling", "sub/sibling", 4}, LinkCase{"Parent", "sub/parent", 2},
                      LinkCase{"Absolute", "sub/absolute", 1}, LinkCase{"Deep", "sub/deep", 3},
                      LinkCase{"SiblingPath", "into", 3}, LinkCase{"Chain", "sub/chained", 4},
                      LinkCase{"ChainAtRoot", "throughLink", 3},
                      LinkCase{"ThroughLinkedList", "linkedList/v", 3},
                      LinkCase{"AboveTheRoot", "sub/climbTooFar", kNoInt},
                      LinkCase{"Dangling", "sub/dangling", kNoInt},
                      LinkCase{"ThreeDots", "sub/dots", kNoInt}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(AccessorTest, ALinkToAListGivesThatList) {
  std::stringstream file = memoryStream(linkTree());
  ParamListAccessor root(&file, 8, 11, false);
  const Owned<ParamListAccessor> linked = sublist(root, "linkedList");
  ASSERT_TRUE(linked);
  EXPECT_EQ(text(linked->getPath()), "/sub/");
  EXPECT_EQ(intAt(*linked, "x"), 4);
}

TEST_F(AccessorTest, WithoutFollowingALinkIsItself) {
  std::stringstream file = memoryStream(linkTree());
  ParamListAccessor root(&file, 8, 11, false);
  root.setFollowLinks(false);
  const Owned<QELapi::Param> link = get(root, "into");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->typeCode(), 50u);
  EXPECT_EQ(text(static_cast<const TLabel&>(*link)), "sub/v");
  // A list read from it follows its own links again.
  EXPECT_EQ(intAt(root, "sub/sibling"), 4);
}

TEST_F(AccessorTest, LinkCyclesAndOverlongChainsGiveNothing) {
  std::vector<Child> children = {linkChild("a", "b"), linkChild("b", "a"), linkChild("self", "self"),
                                 linkChild("viaRoot", "/viaRoot/x")};
  // l0 -> l1 -> ... -> l32 -> end: 33 links from l0, 32 from l1.
  for (int i = 0; i <= ParamListAccessor::kMaxLinkHops; ++i) {
    children.push_back(linkChild("l" + std::to_string(i), i == ParamListAccessor::kMaxLinkHops
                                                              ? std::string("end")
                                                              : "l" + std::to_string(i + 1)));
  }
  children.push_back(intChild("end", 9));
  std::stringstream file = memoryStream(contentFile(indexed(children)));
  ParamListAccessor root(&file, 8, 11, false);
  EXPECT_FALSE(get(root, "a"));
  EXPECT_FALSE(get(root, "self"));
  EXPECT_FALSE(get(root, "viaRoot"));
  EXPECT_EQ(intAt(root, "l1"), 9);
  EXPECT_EQ(intAt(root, "l0"), kNoInt);
  // Every request starts with a fresh count.
  EXPECT_EQ(intAt(root, "l1"), 9);
}

TEST_F(AccessorTest, BindingReadingAndCopyingNeverWrite) {
  RecordingStream file(golden("nested.qel"));
  {
    ParamListAccessor root(&file, 8, 12, false);
    const Owned<QELapi::Param> copy(root.clone());
    const Owned<ParamListAccessor> inner = sublist(root, "object properties/inner");
    ASSERT_TRUE(copy && inner);
    EXPECT_EQ(intAt(*inner, "deep/n"), 7);
    std::stringstream out = memoryStream({});
    EXPECT_EQ(inner->toStream(out, 0), inner->size());
    root.setStream(&file, 8, false);
    EXPECT_EQ(intAt(root, "count"), 2);
  }
  EXPECT_EQ(file.writes(), 0);
  EXPECT_EQ(file.bytes(), golden("nested.qel"));
}

TEST_F(AccessorTest, AnUnboundListIsTheEmptyListOfEightBytes) {
  ParamListAccessor list;
  EXPECT_EQ(list.size(), 8);
  EXPECT_EQ(list.count(), 0);
  EXPECT_FALSE(get(list, "a"));
  EXPECT_FALSE(addInt(list, "a", 1));
  std::stringstream out = memoryStream(Bytes(12, 0xEE));
  EXPECT_EQ(list.toStream(out, 2), 8);
  EXPECT_EQ(bytesOf(out), (Bytes{0xEE, 0xEE, 8, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE}));
}

TEST_F(AccessorTest, AListUnboundAfterReadingIsEmptyAgain) {
  std::stringstream file = memoryStream(golden("two_ints.qel"));
  ParamListAccessor list(&file, 8, 11, false);
  ASSERT_EQ(list.size(), 60);
  list.setStream(nullptr, 0, false);
  EXPECT_EQ(list.size(), 8);
  EXPECT_EQ(list.count(), 0);
  EXPECT_FALSE(get(list, "a"));
  list.bindAt(&file, 8);
  EXPECT_EQ(intAt(list, "b"), 7);
}

TEST_F(AccessorTest, ToStreamCopiesTheListsBytes) {
  const Bytes bytes = golden("nested.qel");
  std::stringstream file = memoryStream(bytes);
  ParamListAccessor root(&file, 8, 12, false);
  std::stringstream out = memoryStream({});
  ASSERT_EQ(root.toStream(out, 0), int32_t(bytes.size() - 8));
  EXPECT_EQ(bytesOf(out), Bytes(bytes.begin() + 8, bytes.end()));

  // The copy reads as the original, since record offsets count from the list.
  ParamListAccessor again(&out, 0, 12, false);
  EXPECT_EQ(intAt(again, "object properties/inner/deep/n"), 7);
}

TEST_F(AccessorTest, AFailedChildReadLeavesTheStreamReadable) {
  // "bad" is a double with only four bytes left in the stream: its read
  // runs past the end and fails the stream.
  std::stringstream file =
      memoryStream(contentFile(indexed({intChild("good", 5), Child{str8("bad"), 9, i32(3)}})));
  ParamListAccessor root(&file, 8, 11, false);
  ASSERT_EQ(root.count(), 2);
  EXPECT_FALSE(get(root, "bad"));
  EXPECT_TRUE(file.good());
  EXPECT_EQ(intAt(root, "good"), 5);
}

TEST_F(AccessorTest, ChildrenKeepAnOwnedStreamOpenAfterTheirRoot) {
  bool deleted = false;
  struct Tracked final : std::stringstream {
    Tracked(bool* flag, const std::string& bytes)
        : std::stringstream(bytes, std::ios::in | std::ios::binary), deletedFlag(flag) {}
    ~Tracked() override { *deletedFlag = true; }
    bool* deletedFlag;
  };
  const Bytes bytes = golden("nested.qel");
  auto* stream = StreamPtr::newStream<Tracked>(&deleted, std::string(bytes.begin(), bytes.end()));
  auto* root = new ParamListAccessor(stream, 8, 12, true);
  Owned<ParamListAccessor> inner = sublist(*root, "object properties/inner");
  root->destroy(QELapi::kDestroyFree);
  EXPECT_FALSE(deleted);
  EXPECT_EQ(intAt(*inner, "deep/n"), 7);
  inner.reset();
  EXPECT_TRUE(deleted);
}

// Lists read as children, directly or inside a plain list, take one more
// reference each to the one holder of their root's stream, and give it back.
TEST_F(AccessorTest, EveryListOfAStreamCountsOnceOnItsOneHolder) {
  std::stringstream file = memoryStream(golden("nested.qel"));
  auto root = std::make_unique<ParamListAccessor>(&file, 8, 12, false);
  const StreamPtr* holder = root->streamPtr();
  ASSERT_TRUE(holder);
  std::vector<Owned<ParamListAccessor>> lists;
  for (const char* path : {"object properties", "object properties/inner", "object properties/inner/deep",
                           "object properties/empty", "object properties/inner"}) {
    lists.push_back(sublist(*root, path));
    ASSERT_TRUE(lists.back()) << path;
    EXPECT_EQ(lists.back()->streamPtr(), holder) << path;
    EXPECT_EQ(holder->count(), int32_t(lists.size()) + 1) << path;
  }
  EXPECT_EQ(StreamTable::entryCount(), 1);
  root.reset();
  EXPECT_EQ(holder->count(), int32_t(lists.size()));
  EXPECT_EQ(intAt(*lists[2], "n"), 7);
  while (lists.size() > 1) {
    lists.pop_back();
    EXPECT_EQ(holder->count(), int32_t(lists.size()));
  }
  lists.clear();
  EXPECT_EQ(StreamTable::entryCount(), 0);
}

// A child list's path is its parent's path, its name and "/", in 8-bit
// text when both are, else in 16-bit text, for every mix of the two.
struct ChildPathCase {
  const char* name;
  TLabel parent;
  TLabel child;
  std::u16string path;
  uint8_t encoding;
};

TEST_F(AccessorTest, AChildPathJoinsItsParentsPathAndItsName) {
  const ChildPathCase cases[] = {
      {"narrow in narrow", TLabel("/a/"), TLabel("list057"), u"/a/list057/", QELapi::kNarrow},
      {"narrow in root", TLabel("/"), TLabel("x"), u"/x/", QELapi::kNarrow},
      {"into an empty path", TLabel(""), TLabel("x"), u"x/", QELapi::kNarrow},
      {"empty name", TLabel("/a/"), TLabel(""), u"/a//", QELapi::kNarrow},
      {"8-bit above 127", TLabel("/\xe9/"), TLabel("\xfc"), u"/\u00e9/\u00fc/", QELapi::kNarrow},
      {"wide in narrow", TLabel("/a/"), TLabel(u"\u263a"), u"/a/\u263a/", QELapi::kWide},
      {"narrow in wide", TLabel(u"/\u263a/"), TLabel("b"), u"/\u263a/b/", QELapi::kWide},
      {"wide in wide", TLabel(u"/\u263a/"), TLabel(u"\u00e9t\u00e9"), u"/\u263a/\u00e9t\u00e9/", QELapi::kWide},
      {"empty wide name", TLabel(u"/\u263a/"), TLabel(u""), u"/\u263a//", QELapi::kWide},
  };
  for (const ChildPathCase& c : cases) {
    const TLabel path(ParamList::childPath(c.parent, c.child));
    EXPECT_EQ(path.encoding(), c.encoding) << c.name;
    ASSERT_EQ(path.length(), int32_t(c.path.size())) << c.name;
    for (size_t i = 0; i < c.path.size(); ++i) EXPECT_EQ(uint32_t(path.charAt(int32_t(i))), uint32_t(c.path[i])) << c.name << " " << i;
  }
  // Read from a stream, a list takes its path so.
  std::stringstream file = memoryStream(contentFile(indexed({listChild("inner", {intChild("n", 1)})})));
  ParamListAccessor root(&file, 8, 11, false);
  const TLabel wideRoot(u"/\u263a/");
  root.setPath(QELapi::TextRef(wideRoot));
  const Owned<ParamListAccessor> inner = sublist(root, "inner");
  ASSERT_TRUE(inner);
  EXPECT_TRUE(inner->getPath() == TLabelArg(u"/\u263a/inner/"));
}

TEST_F(AccessorTest, TheFactoriesMakeTheirCodesOnly) {
  const Owned<QELapi::Param> accessor(QELparam::createParamListAccessor(17));
  ASSERT_TRUE(accessor);
  EXPECT_EQ(text(accessor->typeName()), "ParamListAccessor");
  EXPECT_NE(ParamListAccessor::fromApi(accessor.get()), nullptr);
  for (const int32_t code : {0, 12, 22, 50, 59, -17})
    EXPECT_EQ(QELparam::createParamListAccessor(code), nullptr);
  HashedParamList hashed;
  EXPECT_EQ(ParamListAccessor::fromApi(&hashed), nullptr);
}

}  // namespace
