// Content files made to break the reader: each row is a file built byte by
// byte, the code that opening it gives, and what reading some paths gives.
// Nothing may crash, hang, read out of bounds or allocate from a count, and
// every edit of such a file is either refused, leaving every byte as it
// was, or sound: it does what it says and every sound entry reads as before.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "api/APIObjectFactory.h"
#include "base/BinaryIO.h"
#include "base/PrimParam.h"
#include "paramtree/ParamListAccessor.h"
#include "tests/TestSupport.h"
#include "tests/paramtree/AccessorTestSupport.h"

namespace {

using namespace qeltest;

// The root's bytes start at 8; offsets in the rows count from there.
constexpr size_t kRoot = 8;

struct Probe {
  const char* path;
  int32_t value;  // kNoInt: nothing is read
};

struct HostileCase {
  std::string name;
  Bytes file;
  int32_t open;  // S, or the negative code of opening
  std::vector<Probe> probes;
};

Bytes patched(Bytes file, size_t at, uint32_t value) {
  set32(file, at, value);
  return file;
}

// Two ints a = 1 and b = 2: S at 8, N at 12, a's index entry at 16 (name,
// code at 21, offset at 25), b's at 29 (offset at 38), records from 42.
const Bytes kTwo = contentFile(indexed({intChild("a", 1), intChild("b", 2)}));
constexpr size_t kCount = kRoot + 4;
constexpr size_t kANameLength = kRoot + 8;
constexpr size_t kACode = kRoot + 13;
constexpr size_t kAOffset = kRoot + 17;
constexpr size_t kBOffset = kRoot + 30;
constexpr size_t kARecord = kRoot + 34;

Bytes withChild(const Child& odd) { return contentFile(indexed({odd, intChild("b", 2)})); }

std::vector<HostileCase> cases() {
  const int32_t two = int32_t(get32(kTwo, kRoot));
  Bytes trailing = kTwo;
  // b's body lies past the list's end, in bytes that follow it.
  set32(trailing, kRoot, get32(kTwo, kRoot) - 2);
  return {
      {"Intact", kTwo, two, {{"a", 1}, {"b", 2}}},
      {"SizeBelowEight", patched(kTwo, kRoot, 4), kStreamInvalid, {{"a", kNoInt}}},
      {"SizeBeyondTheStream", patched(kTwo, kRoot, 0xFFFFFFFF), kStreamBeyondLimit, {}},
      {"CountOfAllOnes", patched(kTwo, kCount, 0xFFFFFFFF), kStreamInvalid, {}},
      {"CountBeyondTheBytes", patched(kTwo, kCount, 0x7FFFFFFF), kStreamBeyondLimit, {}},
      {"IndexEntryOfAnotherCode", patched(kTwo, kACode, 9), kStreamInvalid, {}},
      {"IndexNameLengthOfAllOnes", patched(kTwo, kANameLength, 0xFFFFFFFF), kStreamLengthOutOfRange, {}},
      {"NegativeRecordOffset", patched(kTwo, kAOffset, uint32_t(-5)), two, {{"a", kNoInt}, {"b", 2}}},
      {"RecordOffsetPastTheList", patched(kTwo, kAOffset, 0x7FFFFF00), two, {{"a", kNoInt}, {"b", 2}}},
      {"RecordOffsetIntoTheIndex", patched(kTwo, kAOffset, 8), two, {{"a", kNoInt}, {"b", 2}}},
      {"ChildAtItsOwnList", patched(kTwo, kAOffset, 0), two, {{"a", kNoInt}, {"b", 2}}},
      {"OverlappingRecords", patched(kTwo, kBOffset, get32(kTwo, kAOffset)), two, {{"a", 1}, {"b", 1}}},
      {"RecordNameLengthOfAllOnes", patched(kTwo, kARecord, 0xFFFFFFFF), two, {{"a", kNoInt}, {"b", 2}}},
      {"BodyPastTheListsEnd", trailing, two - 2, {{"a", 1}, {"b", kNoInt}}},
      {"TypeCodeWithoutClass", withChild({str8("a"), 12345, i32(1)}), two, {{"a", kNoInt}, {"b", 2}}},
      {"CreationCodeOfAList", withChild({str8("a"), 59, indexed({})}), -1, {{"a", kNoInt}, {"b", 2}}},
      {"CreationCodeOfABuilder", withChild({str8("a"), 100002, i32(0)}), -1, {{"a", kNoInt}, {"b", 2}}},
      {"OldFormatListCode", withChild({str8("a"), 22, i32(0)}), -1, {{"a", kNoInt}, {"b", 2}}},
      {"NegativeTypeCode", withChild({str8("a"), 0xFFFFFFFF, i32(1)}), -1, {{"a", kNoInt}, {"b", 2}}},
      {"ChildListLargerThanItsParent",
       withChild({str8("a"), 17, cat({i32(0x10000), i32(0)})}),
       -1,
       {{"a", kNoInt}, {"b", 2}}},
      {"ChildListBelowEightBytes",
       withChild({str8("a"), 17, cat({i32(4), i32(0)})}),
       -1,
       {{"a", kNoInt}, {"b", 2}}},
      {"ChildListCountOfAllOnes",
       withChild({str8("a"), 17, cat({i32(8), i32(-1)})}),
       -1,
       {{"a", kNoInt}, {"a/x", kNoInt}, {"b", 2}}},
      {"TextureMeshPastItsRecord",
       withChild({str8("a"), 26, cat({i32(3), i32(0)})}),
       -1,
       {{"a", kNoInt}, {"b", 2}}},
      {"TextureMeshCountsOfAllOnes",
       withChild({str8("a"), 26, cat({i32(-1), i32(-1)})}),
       -1,
       {{"a", kNoInt}, {"b", 2}}},
      {"StringLengthOfAllOnes", withChild({str8("a"), 11, i32(-1)}), -1, {{"a", kNoInt}, {"b", 2}}},
      {"PlainListCountOfAllOnes",
       withChild({str8("a"), 12, i32(-1)}),
       -1,
       {{"a", kNoInt}, {"a/x", kNoInt}, {"b", 2}}},
      {"LinkLoop",
       contentFile(indexed({linkChild("a", "b"), linkChild("b", "/a"), intChild("c", 3)})),
       -1,
       {{"a", kNoInt}, {"b", kNoInt}, {"c", 3}}},
      {"LinkToItself",
       contentFile(indexed({linkChild("a", "a"), linkChild("d", "../a")})),
       -1,
       {{"a", kNoInt}, {"d", kNoInt}}},
      {"LinkThroughItself",
       contentFile(indexed({linkChild("a", "a/x")})),
       -1,
       {{"a", kNoInt}, {"a/x", kNoInt}}},
  };
}

// With the API's own factory behind the test's, which makes a list for the
// creation code 59 as a text reader would.
class HostileContentTest : public Library, public ::testing::WithParamInterface<HostileCase> {
 protected:
  void SetUp() override {
    Library::SetUp();
    QELbase::Types::registerFactory(&createAPIObject, true);
  }
  void TearDown() override {
    QELbase::Types::registerFactory(&createAPIObject, false);
    Library::TearDown();
  }
};

TEST_P(HostileContentTest, GivesItsCodeAndReadsWhatIsSound) {
  const HostileCase& c = GetParam();
  std::stringstream file = memoryStream(c.file);
  ParamListAccessor root;
  const int32_t opened = root.fromStream(file, int32_t(kRoot), 17);
  if (c.open != -1) {
    EXPECT_EQ(opened, c.open);
  }
  if (opened < 0) {
    EXPECT_EQ(root.count(), 0);
    EXPECT_EQ(root.size(), 8);
  }
  for (const Probe& p : c.probes) EXPECT_EQ(intAt(root, p.path), p.value) << p.path;
  // The stream stays usable for the file's other objects.
  EXPECT_TRUE(file.good());
  EXPECT_EQ(bytesOf(file), c.file);
}

struct HostileEdit {
  const char* what;
  const char* path;  // the entry the edit changes
  ParamListOp op;
  int32_t value;  // added or replacing int
};

const HostileEdit kEdits[] = {
    {"add to the root", "added", kParamListAdd, 42},
    {"add into a sublist", "a/added", kParamListAdd, 43},
    {"replace", "b", kParamListReplace, 44},
    {"replace a broken entry", "a", kParamListReplace, 45},
    {"remove", "b", kParamListRemove, 0},
    {"remove a broken entry", "a", kParamListRemove, 0},
};

TEST_P(HostileContentTest, EveryEditIsRefusedOrSound) {
  const HostileCase& c = GetParam();
  for (const HostileEdit& e : kEdits) {
    std::stringstream file = memoryStream(c.file);
    ParamListAccessor root;
    const int32_t opened = root.fromStream(file, int32_t(kRoot), 17);
    std::vector<int32_t> before;
    for (const Probe& p : c.probes) before.push_back(intAt(root, p.path));
    PrimParam<int> value(e.value);
    const bool done = e.op == kParamListAdd       ? root.add(e.path, &value, true)
                      : e.op == kParamListReplace ? root.replace(e.path, &value, true)
                                                  : root.remove(e.path);
    const Bytes after = bytesOf(file);
    // The sound file takes every edit that its entries allow ("a" is no list).
    if (c.name == "Intact") {
      EXPECT_EQ(done, std::string(e.path) != "a/added") << e.what;
    }
    if (!done) {
      EXPECT_EQ(after, c.file) << e.what;
      continue;
    }
    EXPECT_GE(opened, 0) << e.what;
    EXPECT_EQ(intAt(root, e.path), e.op == kParamListRemove ? kNoInt : e.value) << e.what;
    // The file reads as it did apart from the edited entry, through a new
    // reader as well as through the one that edited it.
    ParamListAccessor again;
    EXPECT_GE(again.fromStream(file, int32_t(kRoot), 17), 0) << e.what;
    for (size_t i = 0; i < c.probes.size(); ++i) {
      if (std::string(c.probes[i].path) == e.path || before[i] == kNoInt) continue;
      EXPECT_EQ(intAt(root, c.probes[i].path), before[i]) << e.what << ": " << c.probes[i].path;
      EXPECT_EQ(intAt(again, c.probes[i].path), before[i]) << e.what << ": " << c.probes[i].path;
    }
    EXPECT_EQ(intAt(again, e.path), e.op == kParamListRemove ? kNoInt : e.value) << e.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileContentTest, ::testing::ValuesIn(cases()),
                         [](const auto& c) { return c.param.name; });

class DeepContentTest : public Library {};

TEST_F(DeepContentTest, EveryTruncationOfAFileFailsToOpen) {
  const Bytes whole = qeltest::readFileBytes(qeltest::fixture("content/nested.qel"));
  for (size_t n = 0; n < whole.size(); ++n) {
    std::stringstream file = memoryStream(Bytes(whole.begin(), whole.begin() + long(n)));
    ParamListAccessor root(&file, int32_t(kRoot), 12, false);
    EXPECT_EQ(root.count(), 0) << n;
    EXPECT_FALSE(get(root, "metadata/version")) << n;
  }
  std::stringstream file = memoryStream(whole);
  ParamListAccessor root(&file, int32_t(kRoot), 12, false);
  EXPECT_EQ(intAt(root, "metadata/version"), 12);
}

// Levels of lists, each holding the next under the name "a": 30 bytes a
// level, written front to back.
Bytes nested(int32_t levels, uint32_t code) {
  Bytes out;
  put32(out, 11);
  put32(out, 17);
  if (code == 17) {
    for (int32_t k = 0; k < levels; ++k) {
      put32(out, uint32_t(30 * (levels - k) + 8));
      put32(out, 1);
      const Bytes name = str8("a");
      out.insert(out.end(), name.begin(), name.end());
      put32(out, 6);
      put32(out, 4 + 4 + 5 + 8);
      out.insert(out.end(), name.begin(), name.end());
      put32(out, 17);
    }
    put32(out, 8);
    put32(out, 0);
    return out;
  }
  // A root holding "p", a plain list holding a plain list ... 13 bytes a level.
  Bytes plain;
  for (int32_t k = 0; k < levels; ++k) {
    put32(plain, 1);
    const Bytes name = str8("a");
    plain.insert(plain.end(), name.begin(), name.end());
    put32(plain, 12);
  }
  put32(plain, 0);
  const Bytes root = indexed({Child{str8("p"), 12, plain}, intChild("b", 2)});
  out.insert(out.end(), root.begin(), root.end());
  return out;
}

std::string repeated(const std::string& part, int32_t n) {
  std::string out;
  for (int32_t i = 0; i < n; ++i) out += (i ? "/" : "") + part;
  return out;
}

TEST_F(DeepContentTest, AHundredThousandLevelsOfListsStopAtTheCap) {
  std::stringstream file = memoryStream(nested(100000, 17));
  ParamListAccessor root(&file, int32_t(kRoot), 11, false);
  ASSERT_EQ(root.count(), 1);
  Owned<ParamListAccessor> list = sublist(root, "a");
  int32_t reached = 1;
  while (list) {
    Owned<ParamListAccessor> next = sublist(*list, "a");
    if (!next) break;
    list = std::move(next);
    ++reached;
  }
  EXPECT_EQ(reached, ParamListAccessor::kMaxDepth);
  EXPECT_TRUE(sublist(root, repeated("a", ParamListAccessor::kMaxDepth)));
  EXPECT_FALSE(get(root, repeated("a", ParamListAccessor::kMaxDepth + 1)));
  EXPECT_FALSE(get(root, repeated("a", 100000)));
}

TEST_F(DeepContentTest, AHundredThousandLevelsOfPlainListsGiveNothing) {
  std::stringstream file = memoryStream(nested(100000, 12));
  ParamListAccessor root(&file, int32_t(kRoot), 11, false);
  ASSERT_EQ(root.count(), 2);
  EXPECT_FALSE(get(root, "p"));
  EXPECT_EQ(intAt(root, "b"), 2);
}

TEST_F(DeepContentTest, ALongLinkPathEndsAtTheCap) {
  // A link whose path names the 100000th level of the nested lists.
  Bytes file = nested(100000, 17);
  std::stringstream stream = memoryStream(file);
  ParamListAccessor root(&stream, int32_t(kRoot), 11, false);
  const StreamSymLink link{TLabelArg(("/" + repeated("a", 100000)).c_str())};
  EXPECT_EQ(Owned<QELapi::Param>(root.followLink(link)), nullptr);
}

}  // namespace
