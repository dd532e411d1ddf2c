#include "paramtree/ParamListAccessor.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/PrimParam.h"
#include "tests/TestSupport.h"
#include "tests/paramtree/AccessorTestSupport.h"

namespace {

using namespace qeltest;

class EditTest : public OpenFile {
 protected:
  // The root's S bytes: a list that shrinks leaves the stream as long as it was.
  Bytes list() const {
    const Bytes all = bytesOf(m_file);
    return Bytes(all.begin() + 8, all.begin() + 8 + get32(all, 8));
  }
};

TEST_F(EditTest, ApplyOpCountsTheIndexEntryAndTheRecordAsStored) {
  const Child wide{strWide(u"w"), 6, i32(1)};
  std::stringstream file =
      memoryStream(contentFile(indexed({intChild("a", 1), wide, listChild("sub", {intChild("q", 2)})})));
  ParamListAccessor root(&file, 8, 11, false);
  PrimParam<int> four(4);
  PrimParam<double> eight(8.0);
  struct Case {
    ParamListOp op;
    const char* path;
    QELapi::Param* param;
    int32_t change;
  };
  const Case cases[] = {
      {kParamListAdd, "z", &four, 2 * 5 + 12 + 4},
      {kParamListAdd, "a", &four, 0},
      {kParamListReplace, "a", &eight, 4},
      {kParamListReplace, "absent", &eight, 0},
      {kParamListRemove, "a", nullptr, -(2 * 5 + 12 + 4)},
      // The wide record "w" is 8 bytes in the index and in the record.
      {kParamListRemove, "w", nullptr, -(2 * 8 + 12 + 4)},
      {kParamListReplace, "w", &eight, 4},
      {kParamListAdd, "sub/r", &four, 26},
      {kParamListAdd, "absent/r", &four, 0},
  };
  for (const Case& c : cases) {
    int32_t change = -1;
    EXPECT_TRUE(root.applyOp(&change, c.op, c.path, c.param)) << c.path;
    EXPECT_EQ(change, c.change) << c.path << " op " << c.op;
  }
}

TEST_F(EditTest, AddingToAnEmptyListWritesTheWritersLayout) {
  open(indexed({}));
  ASSERT_TRUE(addInt(root(), "a", 5));
  // S = 8 + 2 R + 12 + P; the record right after the one index entry.
  EXPECT_EQ(list(), indexed({intChild("a", 5)}));
  EXPECT_EQ(root().size(), 34);
  EXPECT_EQ(root().recordOffsetOf("a"), 8 + 8 + 5 + 8);
  EXPECT_EQ(intAt(root(), "a"), 5);
}

TEST_F(EditTest, RemovingTheFirstOfThreeMovesTheOthersLeft) {
  open(indexed({intChild("a", 1), intChild("b", 2), intChild("c", 3)}));
  ASSERT_TRUE(removeAt(root(), "a"));
  EXPECT_EQ(list(), indexed({intChild("b", 2), intChild("c", 3)}));
  EXPECT_EQ(names(root()), (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(removeAt(root(), "a"));
}

TEST_F(EditTest, ReplacingWithALargerValueMovesTheFollowingRecords) {
  open(indexed({intChild("a", 1), intChild("b", 2), intChild("c", 3)}));
  PrimParam<double> wider(2.5);
  ASSERT_TRUE(root().replace(QELapi::TextRef("b"), &wider, true));
  Bytes expectedBody(8);
  const double v = 2.5;
  std::memcpy(expectedBody.data(), &v, 8);
  EXPECT_EQ(list(), indexed({intChild("a", 1), Child{str8("b"), 9, expectedBody}, intChild("c", 3)}));
  EXPECT_FALSE(replaceInt(root(), "absent", 1));
}

TEST_F(EditTest, ReplaceWritesTheCodeAfterTheNameRecordAsStored) {
  // The name is stored in the marked wide form (8 bytes), though it is
  // asked for in the 8-bit form (5 bytes).
  open(indexed({Child{strWide(u"a"), 6, i32(1)}, intChild("b", 2)}));
  PrimParam<double> wider(0.25);
  ASSERT_TRUE(root().replace(QELapi::TextRef("a"), &wider, true));
  EXPECT_EQ(layout(), "");
  const Owned<QELapi::Param> a = get(root(), "a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->typeCode(), 9u);
  EXPECT_EQ(static_cast<QELapi::PrimP<double>&>(*a).value(), 0.25);
  EXPECT_EQ(intAt(root(), "b"), 2);
  ASSERT_TRUE(removeAt(root(), "a"));
  EXPECT_EQ(list(), indexed({intChild("b", 2)}));
}

TEST_F(EditTest, TheAdoptFormIsRefusedAndWritesNothing) {
  open(indexed({intChild("a", 1)}));
  const Bytes before = list();
  PrimParam<int> value(2);
  EXPECT_FALSE(root().add(QELapi::TextRef("b"), &value, false));
  EXPECT_FALSE(root().replace(QELapi::TextRef("a"), &value, false));
  EXPECT_FALSE(root().add(QELapi::TextRef("b"), nullptr, true));
  EXPECT_EQ(list(), before);
}

TEST_F(EditTest, AListOfAReadOnlyStreamIsNotEdited) {
  const Bytes bytes = contentFile(indexed({intChild("a", 1)}));
  std::istringstream file(std::string(bytes.begin(), bytes.end()), std::ios::binary);
  ParamListAccessor list(&file, 8, 11, false);
  EXPECT_FALSE(addInt(list, "b", 2));
  EXPECT_EQ(logged(), (std::vector<std::string>{
                          "ParamListAccessor::performOp:  stream being accessed is not open for writing."}));
  EXPECT_EQ(intAt(list, "a"), 1);
}

TEST_F(EditTest, ALinkIsNoListToEditThrough) {
  open(indexed({listChild("sub", {}), linkChild("ln", "sub")}));
  EXPECT_FALSE(addInt(root(), "ln/x", 1));
  EXPECT_TRUE(addInt(root(), "sub/x", 1));
  EXPECT_EQ(intAt(root(), "ln/x"), 1);
}

// A run of edits at every depth against a model of the tree: after each,
// the bytes keep the layout and every list reads as the model says.
TEST_F(EditTest, EditsAtEveryDepthKeepEveryLevelConsistent) {
  open(indexed({intChild("top", 0), listChild("a", {intChild("x", 1), listChild("b", {intChild("y", 2)})}),
                listChild("c", {listChild("d", {})}), intChild("tail", 9)}));
  std::map<std::string, int32_t> model = {{"top", 0}, {"a/x", 1}, {"a/b/y", 2}, {"tail", 9}};
  struct Step {
    ParamListOp op;
    const char* path;
    int32_t value;
  };
  const Step steps[] = {
      {kParamListAdd, "a/b/z", 3},     {kParamListAdd, "c/d/deep", 4}, {kParamListReplace, "a/x", 11},
      {kParamListAdd, "a/new", 5},     {kParamListRemove, "top", 0},   {kParamListAdd, "a/b/w", 6},
      {kParamListRemove, "a/b/y", 0},  {kParamListAdd, "top", 7},      {kParamListReplace, "c/d/deep", 44},
      {kParamListRemove, "a/new", 0},  {kParamListAdd, "c/e", 8},      {kParamListRemove, "c/d/deep", 0},
      {kParamListReplace, "tail", 99},
  };
  for (const Step& s : steps) {
    bool done = false;
    if (s.op == kParamListAdd) done = addInt(root(), s.path, s.value);
    if (s.op == kParamListReplace) done = replaceInt(root(), s.path, s.value);
    if (s.op == kParamListRemove) done = removeAt(root(), s.path);
    ASSERT_TRUE(done) << s.path;
    if (s.op == kParamListRemove) {
      model.erase(s.path);
    } else {
      model[s.path] = s.value;
    }
    ASSERT_EQ(layout(), "") << "after " << s.path;
    for (const auto& [path, value] : model)
      EXPECT_EQ(intAt(root(), path), value) << path << " after " << s.path;
  }
  EXPECT_EQ(intAt(root(), "a/b/y"), kNoInt);
  const Owned<ParamListAccessor> d = sublist(root(), "c/d");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->count(), 0);
}

TEST_F(EditTest, AccessorsMadeBeforeAnEditSeeIt) {
  open(indexed({listChild("a", {intChild("x", 1)}), listChild("b", {intChild("v", 2)})}));
  const Owned<ParamListAccessor> a = sublist(root(), "a");
  const Owned<ParamListAccessor> b = sublist(root(), "b");
  ASSERT_TRUE(a && b);
  const int64_t bBefore = b->offset();

  // Through the root: "a" grows and "b" moves behind it.
  ASSERT_TRUE(addInt(root(), "a/y", 3));
  EXPECT_EQ(names(*a), (std::vector<std::string>{"x", "y"}));
  EXPECT_GT(b->offset(), bBefore);
  EXPECT_EQ(intAt(*b, "v"), 2);

  // Through the older accessors: neither writes a stale index back.
  ASSERT_TRUE(addInt(*b, "w", 4));
  ASSERT_TRUE(addInt(*a, "z", 5));
  EXPECT_EQ(layout(), "");
  EXPECT_EQ(intAt(root(), "a/y"), 3);
  EXPECT_EQ(intAt(root(), "a/z"), 5);
  EXPECT_EQ(intAt(root(), "b/w"), 4);
  EXPECT_EQ(intAt(root(), "b/v"), 2);
  EXPECT_EQ(names(*b), (std::vector<std::string>{"v", "w"}));
}

// Every entry read in place, as a walk reads them; -1 where none could be.
std::vector<int> numbersOf(const ParamListAccessor& list) {
  std::vector<int> seen;
  for (int32_t i = 0; i < list.count(); ++i) {
    int number = 0;
    seen.push_back(list.readNumberAt(i, &number) ? number : -1);
  }
  return seen;
}

// A replace of the same size keeps a list's index; an accessor that walked
// the list's records in place before reads the new value after it.
TEST_F(EditTest, AWalkAfterAnEditThatKeptTheIndexReadsTheNewValue) {
  open(indexed({listChild("a", {intChild("x", 1), intChild("y", 2), intChild("z", 3)})}));
  const Owned<ParamListAccessor> a = sublist(root(), "a");
  ASSERT_TRUE(a);
  EXPECT_EQ(numbersOf(*a), (std::vector<int>{1, 2, 3}));
  ASSERT_TRUE(replaceInt(root(), "a/y", 20));
  EXPECT_EQ(numbersOf(*a), (std::vector<int>{1, 20, 3}));
  const Owned<QELapi::Param> y(a->getChildAt(1));
  ASSERT_TRUE(y);
  EXPECT_EQ(static_cast<QELapi::PrimP<int>&>(*y).value(), 20);
  EXPECT_EQ(layout(), "");
}

// A list taken by position is read whole with its index, one taken by name
// has only its index read: after an edit that kept the index, a walk of
// either reads the new value, not the bytes read before.
TEST_F(EditTest, AWalkOfAListTakenEitherWayReadsAValueEditedInPlace) {
  // Long enough that a list taken by name has its records read apart.
  constexpr int32_t kEntries = 40;
  std::vector<Child> entries;
  std::vector<int> values;
  for (int32_t e = 0; e < kEntries; ++e) {
    entries.push_back(intChild("e" + std::to_string(100 + e), e));
    values.push_back(e);
  }
  for (const bool byPosition : {false, true}) {
    SCOPED_TRACE(byPosition ? "by position" : "by name");
    open(indexed({intChild("before", -1), listChild("a", entries)}));
    const Owned<QELapi::Param> taken(byPosition ? root().getChildAt(1) : get(root(), "a").release());
    const ParamListAccessor* a = ParamListAccessor::fromApi(taken.get());
    ASSERT_TRUE(a);
      EXPECT_EQ(numbersOf(*a), values);
    ASSERT_TRUE(replaceInt(root(), "a/e133", 330));
    std::vector<int> edited = values;
    edited[33] = 330;
    EXPECT_EQ(numbersOf(*a), edited);
    const Owned<QELapi::Param> changed(a->getChildAt(33));
    ASSERT_TRUE(changed);
    EXPECT_EQ(static_cast<QELapi::PrimP<int>&>(*changed).value(), 330);
    EXPECT_EQ(layout(), "");
  }
}

TEST_F(EditTest, RemovingAListCutsOffItsAccessors) {
  open(indexed({listChild("a", {listChild("inner", {intChild("x", 1)})}), intChild("b", 2)}));
  const Owned<ParamListAccessor> a = sublist(root(), "a");
  const Owned<ParamListAccessor> inner = sublist(root(), "a/inner");
  ASSERT_TRUE(a && inner);
  ASSERT_TRUE(removeAt(root(), "a"));
  const Bytes after = list();
  for (ParamListAccessor* gone : {a.get(), inner.get()}) {
    EXPECT_TRUE(gone->detached());
    EXPECT_EQ(gone->count(), 0);
    EXPECT_FALSE(get(*gone, "x"));
    EXPECT_FALSE(addInt(*gone, "x", 1));
  }
  EXPECT_EQ(list(), after);
  EXPECT_EQ(list(), indexed({intChild("b", 2)}));
}

TEST_F(EditTest, AnInMemorySublistIsWrittenBackWhole) {
  const Child plain{str8("plain"), 12, cat({i32(1), str8("x"), i32(6), i32(1)})};
  open(indexed({plain, intChild("after", 2)}));
  ASSERT_TRUE(addInt(root(), "plain/y", 3));
  EXPECT_EQ(intAt(root(), "plain/x"), 1);
  EXPECT_EQ(intAt(root(), "plain/y"), 3);
  EXPECT_EQ(intAt(root(), "after"), 2);
  ASSERT_TRUE(removeAt(root(), "plain/x"));
  EXPECT_EQ(intAt(root(), "plain/x"), kNoInt);
  EXPECT_EQ(intAt(root(), "plain/y"), 3);
  EXPECT_EQ(intAt(root(), "after"), 2);
}

}  // namespace
