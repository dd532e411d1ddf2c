// A walk reads a list's numbers in place, most of them without a look at
// the stream: what it reads must still follow every edit of the stream and
// every rebinding of the accessor, at whatever point of the walk they come.
#include "paramtree/ParamListAccessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/PrimParam.h"
#include "tests/TestSupport.h"
#include "tests/paramtree/AccessorTestSupport.h"

namespace {

using namespace qeltest;

constexpr int32_t kEntries = 8;

std::vector<Child> numbered(int32_t first) {
  std::vector<Child> entries;
  for (int32_t e = 0; e < kEntries; ++e) entries.push_back(intChild("e" + std::to_string(e), first + e));
  return entries;
}

// What entry i holds as a walk reads it: the int read in place, else the
// int of the object read by position, else kNoInt; each a string so that a
// mismatch shows both.
std::string inPlace(const ParamListAccessor& list, int32_t i) {
  int number = 0;
  return list.readNumberAt(i, &number) ? std::to_string(number) : "-";
}
std::string asObject(const ParamListAccessor& list, int32_t i) {
  const Owned<QELapi::Param> child(list.getChildAt(i));
  if (!child || child->typeCode() != 6) return "-";
  return std::to_string(static_cast<const QELapi::PrimP<int>&>(*child).value());
}

std::vector<std::string> walk(const ParamListAccessor& list, int32_t from, int32_t to) {
  std::vector<std::string> seen;
  for (int32_t i = from; i < to; ++i) seen.push_back(inPlace(list, i));
  return seen;
}

using WalkTest = OpenFile;

// Where entry k's record offset lies in a list that indexed() made.
size_t recordOffsetField(const Bytes& list, size_t k) {
  size_t at = 8;
  for (size_t e = 0; e <= k; ++e) at += 4 + get32(list, at) + 4 + (e == k ? 0 : 4);
  return at;
}

void setRecordOffset(Bytes& list, size_t k, int32_t offset) {
  const size_t field = recordOffsetField(list, k);
  const Bytes value = i32(offset);
  std::copy(value.begin(), value.end(), list.begin() + std::ptrdiff_t(field));
}

// Records that fail a check among good ones, walked in order: each damaged
// entry reads as no number, as its object reads as none, and the entries
// after it read on.
TEST_F(WalkTest, ADamagedRecordInAWalkReadsAsNoNumber) {
  struct Case {
    const char* name;
    // The last entry's record as stored, and a damage to the list's bytes.
    Child last;
    std::function<void(Bytes& list)> damage;
    std::vector<std::string> numbers;
  };
  const std::vector<std::string> good = {"0", "1", "2", "3", "4", "5", "6", "7", "9"};
  const auto without = [&](size_t k) {
    std::vector<std::string> numbers = good;
    numbers[k] = "-";
    return numbers;
  };
  const Child nine = intChild("last", 9);
  const auto size = [](const Bytes& list) { return int32_t(get32(list, 0)); };
  const Case cases[] = {
      {"intact", nine, [](Bytes&) {}, good},
      {"a record inside the index", nine, [](Bytes& l) { setRecordOffset(l, 2, 8); }, without(2)},
      {"a record before the list", nine, [](Bytes& l) { setRecordOffset(l, 3, -8); }, without(3)},
      {"a record at the list's end", nine, [&](Bytes& l) { setRecordOffset(l, 4, size(l)); }, without(4)},
      {"a record with no room for its code",
       nine, [&](Bytes& l) { setRecordOffset(l, 5, size(l) - 7); }, without(5)},
      {"a name running past the list",
       nine, [&](Bytes& l) { l[size_t(size(l)) - 4 - 4 - 4 - 4] = 0x7F; }, without(8)},
      {"a body cut by the list's end", {str8("last"), 6, {9}}, [](Bytes&) {}, without(8)},
      {"another type", {str8("last"), 9, {0, 0, 0, 0, 0, 0, 0x22, 0x40}}, [](Bytes&) {}, without(8)},
  };
  for (const Case& c : cases) {
    for (const bool byPosition : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (byPosition ? ", by position" : ", by name"));
      std::vector<Child> entries = numbered(0);
      entries.push_back(c.last);
      Bytes list = indexed(entries);
      c.damage(list);
      open(indexed({intChild("before", -1), {str8("a"), 17, list}}));
      const Owned<QELapi::Param> taken(byPosition ? root().getChildAt(1) : get(root(), "a").release());
      const ParamListAccessor* a = ParamListAccessor::fromApi(taken.get());
      ASSERT_TRUE(a);
      EXPECT_EQ(walk(*a, 0, kEntries + 1), c.numbers);
      for (int32_t i = 0; i < kEntries + 1; ++i) EXPECT_EQ(inPlace(*a, i), asObject(*a, i)) << i;
    }
  }
}

// An edit between two reads of a walk, through the root, the walked list or
// a copy of it, of an entry behind or ahead of the walk: every read after it
// gives what the entry's object gives, and a replaced int its new value.
TEST_F(WalkTest, AnEditInTheMiddleOfAWalkIsSeenByTheNextRead) {
  struct Case {
    const char* name;
    // Makes the edit; through is the walked list, copy a copy of it.
    std::function<bool(ParamListAccessor& root, ParamListAccessor& through, ParamListAccessor& copy)> edit;
    // The ints the whole list holds after it ("-" for none); empty when the
    // list is gone.
    std::vector<std::string> after;
  };
  const std::vector<std::string> kept = {"0", "1", "2", "3", "4", "5", "6", "7"};
  std::vector<std::string> replaced = kept;
  replaced[5] = "50";
  std::vector<std::string> widened = kept;
  widened[5] = "-";
  std::vector<std::string> removed = kept;
  removed.erase(removed.begin() + 2);
  std::vector<std::string> added = kept;
  added.push_back("80");
  PrimParam<double> wide(2.5);
  const Case cases[] = {
      {"same size, through the root", [](auto& r, auto&, auto&) { return replaceInt(r, "a/e5", 50); }, replaced},
      {"same size, through the list", [](auto&, auto& l, auto&) { return replaceInt(l, "e5", 50); }, replaced},
      {"same size, through a copy", [](auto&, auto&, auto& c) { return replaceInt(c, "e5", 50); }, replaced},
      {"a larger value", [&](auto& r, auto&, auto&) { return r.replace(QELapi::TextRef("a/e5"), &wide, true); }, widened},
      {"a removed entry", [](auto& r, auto&, auto&) { return removeAt(r, "a/e2"); }, removed},
      {"an added entry", [](auto&, auto& l, auto&) { return addInt(l, "e8", 80); }, added},
      {"the list removed", [](auto& r, auto&, auto&) { return removeAt(r, "a"); }, {}},
  };
  for (const Case& c : cases) {
    for (const bool byPosition : {false, true}) {
      for (const int32_t cursor : {1, 3, 7}) {
        SCOPED_TRACE(std::string(c.name) + (byPosition ? ", by position" : ", by name") + ", after " +
                     std::to_string(cursor));
        open(indexed({intChild("before", -1), listChild("a", numbered(0)), intChild("after", 9)}));
        const Owned<QELapi::Param> taken(byPosition ? root().getChildAt(1) : get(root(), "a").release());
        ParamListAccessor* a = ParamListAccessor::fromApi(taken.get());
        ASSERT_TRUE(a);
        const Owned<QELapi::Param> copied(a->clone());
        ParamListAccessor* copy = ParamListAccessor::fromApi(copied.get());
        ASSERT_TRUE(copy);
        EXPECT_EQ(walk(*a, 0, cursor), std::vector<std::string>(kept.begin(), kept.begin() + cursor));
        EXPECT_EQ(walk(*copy, 0, kEntries), kept);
        ASSERT_TRUE(c.edit(root(), *a, *copy));
        const auto n = int32_t(c.after.size());
        EXPECT_EQ(a->count(), n);
        std::vector<std::string> rest(c.after.begin() + std::min(cursor, n), c.after.end());
        EXPECT_EQ(walk(*a, std::min(cursor, n), n), rest);
        for (ParamListAccessor* list : {a, copy}) {
          EXPECT_EQ(walk(*list, 0, n), c.after);
          for (int32_t i = 0; i < kEntries + 1; ++i) EXPECT_EQ(inPlace(*list, i), asObject(*list, i)) << i;
        }
        EXPECT_EQ(layout(), "");
      }
    }
  }
}

// An accessor walked, then bound to another list of the same shape (in the
// same stream or another), walks the new list's values.
TEST_F(WalkTest, ARebindingBetweenTwoReadsOfAWalkIsSeenByTheNextRead) {
  open(indexed({listChild("a", numbered(0)), listChild("b", numbered(100))}));
  std::stringstream other = memoryStream(contentFile(indexed({listChild("a", numbered(200))})));
  const Owned<ParamListAccessor> a = sublist(root(), "a");
  const Owned<ParamListAccessor> b = sublist(root(), "b");
  ASSERT_TRUE(a && b);
  ParamListAccessor walker;
  walker.bindAt(&m_file, a->offset());
  EXPECT_EQ(inPlace(walker, 0), "0");
  EXPECT_EQ(inPlace(walker, 1), "1");
  walker.bindAt(&m_file, b->offset());
  EXPECT_EQ(walk(walker, 2, kEntries), (std::vector<std::string>{"102", "103", "104", "105", "106", "107"}));
  // The same list in another stream.
  ParamListAccessor otherRoot(&other, 8, 11, false);
  const Owned<ParamListAccessor> otherA = sublist(otherRoot, "a");
  ASSERT_TRUE(otherA);
  walker.bindAt(&other, otherA->offset());
  EXPECT_EQ(walk(walker, 0, 2), (std::vector<std::string>{"200", "201"}));
  ASSERT_TRUE(walker.fromStream(m_file, b->offset(), 17) > 0);
  EXPECT_EQ(inPlace(walker, 2), "102");
  walker.setStream(nullptr, 0, false);
  EXPECT_EQ(walk(walker, 0, kEntries), std::vector<std::string>(kEntries, "-"));
}

}  // namespace
