/*
 * Checks how the parameter lists take paths apart, expand and join them, tell lists from values,
 * hand out names and lay out their virtual members. splitPath and PathParts run over one table of
 * paths, so both must agree on where a path splits although they report an unsplit path
 * differently. queryPath reaches QueryPath through a variadic call, as the list methods do. The
 * registry tests set the library's own lists against ForeignList, which wraps a hashed list but is
 * itself unknown to the library. slotOf reads a member's table position out of its member pointer.
 */
#include "paramtree/ParamList.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "ParamListTestSupport.h"
#include "tests/TestSupport.h"
#include "base/TLabel.h"
#include "paramtree/HashedParamList.h"
#include "qel/ParamList.h"

namespace {

using qeltest::arg;
using qeltest::ForeignList;
using qeltest::text;
using QELbase::Owned;

struct SplitCase {
  const char16_t* path;
  bool split;
  const char16_t* first;
  // Without a separator this is the whole path less one leading slash, so /abc gives abc. A second
  // slash counts as a separator: //a splits into an empty first part and a.
  const char16_t* rest;
};

// Escapes stay in both parts; a backslash escapes the one character after
// it, so a "/" after an even run of backslashes separates.
const SplitCase kSplits[] = {
    {u"/a/b", true, u"a", u"b"},
    {u"a/b/c", true, u"a", u"b/c"},
    {u"a\\/b/c", true, u"a\\/b", u"c"},
    {u"abc", false, u"", u"abc"},
    {u"/abc", false, u"", u"abc"},
    {u"\\/abc", false, u"", u"\\/abc"},
    {u"a\\\\/b", true, u"a\\\\", u"b"},
    {u"a\\\\\\/b/c", true, u"a\\\\\\/b", u"c"},
    {u"/dir\\\\/x/", true, u"dir\\\\", u"x/"},
    {u"a/", true, u"a", u""},
    {u"a//b", true, u"a", u"/b"},
    {u"//a", true, u"", u"a"},
    {u"/", false, u"", u""},
    {u"", false, u"", u""},
    {u"\u00e4\u263a/x", true, u"\u00e4\u263a", u"x"},
};

class SplitPath : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPath, InBothEncodings) {
  const SplitCase& c = GetParam();
  const TLabel wide(c.path);
  TLabel narrow(wide);
  // Only the 8-bit form of a text that has one.
  const bool hasNarrow = wide.charWidth() == 1;
  // The row with U+263A has no 8-bit form and runs on the wide label alone.
  if (hasNarrow) narrow.toNarrow();
  const TLabel* const paths[] = {&wide, &narrow};
  for (const TLabel* path : paths) {
    if (path == &narrow && !hasNarrow) continue;
    // Both outputs start filled, so a call that leaves one of them untouched fails the checks
    // below.
    TLabel first("stale");
    TLabel rest("stale");
    EXPECT_EQ(ParamList::splitPath(*path, &first, &rest), c.split);
    // Without a separator the first part is cleared to a null string.
    if (c.split) {
      EXPECT_TRUE(first == TLabelArg(c.first)) << text(first);
    } else {
      EXPECT_EQ(first.data(), nullptr);
    }
    EXPECT_TRUE(rest == TLabelArg(c.rest)) << text(rest);

    const ParamList::PathParts parts(*path);
    EXPECT_TRUE(parts.valid());
    EXPECT_EQ(parts.split(), c.split);
    // PathParts gives an unsplit path as first(), while splitPath gives it as rest: for /abc,
    // first() is abc.
    EXPECT_TRUE(parts.first() == TLabelArg(c.split ? c.first : c.rest));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SplitPath, ::testing::ValuesIn(kSplits));

TEST(PathParts, LongFirstComponentsSplitAlike) {
  // A first component as long as kInlineKey, one character longer, and 1000 long must come out
  // whole.
  for (const int32_t length :
       {ParamList::PathParts::kInlineKey, ParamList::PathParts::kInlineKey + 1, 1000}) {
    const std::string component(size_t(length), 'k');
    const TLabel path(("/" + component + "/tail").c_str());
    const ParamList::PathParts parts(path);
    ASSERT_TRUE(parts.split());
    EXPECT_EQ(parts.first().length(), length);
    EXPECT_EQ(text(parts.first()), component);
    EXPECT_EQ(text(parts.rest()), "tail");
  }
}

TEST(PathParts, RestViewsThePathWithoutACopy) {
  const TLabel path("a/b/c");
  const ParamList::PathParts parts(path);
  // The rest begins two bytes in, after "a/". It points into the path's own buffer, so the path
  // has to outlive the parts.
  EXPECT_EQ(parts.rest().data(), static_cast<const char*>(path.data()) + 2);
  EXPECT_FALSE(parts.rest().ownsBuffer());
  // A null label is not a valid path, unlike the empty string in kSplits, which is.
  EXPECT_FALSE(ParamList::PathParts(TLabel()).valid());
}

// The query path from a format and its values.
TLabel queryPath(QELapi::TextRef format, ...) {
  va_list args;
  va_start(args, format);
  const ParamList::QueryPath path(format, args);
  // The text is read only after va_end, so QueryPath must take all it needs from args while it is
  // constructed.
  va_end(args);
  return TLabel(path.text());
}

TEST(QueryPath, EmptyFormatTakesTheStringLiterally) {
  const TLabel name("50%d/x");
  EXPECT_EQ(text(queryPath(QELapi::TextRef(), arg(name))), "50%d/x");
  EXPECT_EQ(text(queryPath(QELapi::TextRef(""), arg(name))), "50%d/x");
  EXPECT_EQ(text(queryPath(QELapi::TextRef(QELapi::kWide, u""), arg(name))), "50%d/x");
  // The cast matters in a variadic call: a bare nullptr would not be passed as the TString pointer
  // that is read back. A null string stays null and does not become an empty one.
  EXPECT_EQ(queryPath(QELapi::TextRef(), static_cast<const QELapi::TString*>(nullptr)).data(), nullptr);
}

TEST(QueryPath, AFormatIsExpanded) {
  const TLabel a("a");
  EXPECT_EQ(text(queryPath("%Ts/%d", arg(a), 3)), "a/3");
  // The format's encoding does not bind its values: %s in a wide format still takes a narrow
  // string.
  EXPECT_EQ(text(queryPath(QELapi::TextRef(QELapi::kWide, u"%s/%u"), "x", 7u)), "x/7");
  EXPECT_EQ(text(queryPath("50%d", 7)), "507");
}

TEST(ListCodes, OnlyListCodesAreLists) {
  for (uint32_t code = 0; code < 200; ++code) {
    const bool list = code == 12 || code == 17 || code == 22 || code == 59 || code == 70;
    EXPECT_EQ(ParamList::isListCode(code), list) << code;
  }
  EXPECT_FALSE(ParamList::isListCode(100002));
}

TEST(ListCodes, TheRegistryKnowsOnlyTheLibrarysOwnLists) {
  HashedParamList own;
  ForeignList foreign;
  ForeignList valueCoded(6);
  PrimParam<int> value(1);
  EXPECT_EQ(ParamList::fromApi(&own), &own);
  EXPECT_EQ(HashedParamList::fromApi(&own), &own);
  EXPECT_EQ(ParamList::asList(&foreign), &foreign);
  EXPECT_EQ(ParamList::fromApi(&foreign), nullptr);
  // asList goes by the type code, so a list object that reports code 6 is refused, while fromApi
  // above refuses a list with code 17 that is not in the registry.
  EXPECT_EQ(ParamList::asList(&valueCoded), nullptr);
  EXPECT_EQ(ParamList::asList(&value), nullptr);
  EXPECT_EQ(ParamList::fromApi(nullptr), nullptr);
}

// Lists come and go in any order and in any number: every live one stays
// known through the registry's growth and removals from the middle of its
// probe runs, and what the registry took from the hooks goes with the last.
TEST(ListCodes, TheRegistryFollowsListsAsTheyComeAndGo) {
  // The class's own statics are made before the count starts.
  { const HashedParamList warm; }
  const qeltest::AllocationHooks hooks;
  std::vector<Owned<HashedParamList>> lists;
  const auto expectKnown = [&lists](const char* phase) {
    for (size_t i = 0; i < lists.size(); ++i) {
      if (lists[i]) {
        EXPECT_EQ(ParamList::fromApi(lists[i].get()), lists[i].get()) << phase << " " << i;
      }
    }
  };
  for (int i = 0; i < 700; ++i) lists.emplace_back(QEL_NEW HashedParamList);
  const auto expectForeignUnknown = [] {
    // A host's list that holds one of the library's inside.
    const ForeignList foreign;
    EXPECT_EQ(ParamList::fromApi(&foreign), nullptr);
  };
  expectForeignUnknown();
  expectKnown("made");
  // Takes out 1, 4, 7 and so on up to 697, which is 233 of the 700 and leaves gaps throughout the
  // registry.
  for (size_t i = 1; i < lists.size(); i += 3) lists[i].reset();
  expectKnown("every third gone");
  // Runs from the back, and the decrement inside the test lets the unsigned index reach 0 without
  // wrapping. Of the multiples of 5, those like 10 and 25 went in the first pass, so 94 lists
  // stay.
  for (size_t i = lists.size(); i-- > 0;) {
    if (i % 5 != 0) lists[i].reset();
  }
  expectKnown("most gone");
  for (int i = 0; i < 10; ++i) lists.emplace_back(QEL_NEW HashedParamList);
  expectKnown("some added");
  expectForeignUnknown();
  lists.clear();
  EXPECT_EQ(hooks.live(), 0);
  // The registry gave up its memory with the last list, so this one makes it start again from
  // nothing.
  const HashedParamList again;
  EXPECT_EQ(ParamList::fromApi(&again), &again);
}

TEST(ChildPath, JoinsAndKeepsWideText) {
  EXPECT_EQ(text(TLabel(ParamList::childPath(TLabel("/"), TLabel("metadata")))), "/metadata/");
  // One wide part is enough to make the joined path wide; two narrow parts stay narrow, as the
  // last check shows.
  const TLabel wide(ParamList::childPath(TLabel("/a/"), TLabel(u"\u263a")));
  EXPECT_EQ(wide.encoding(), QELapi::kWide);
  EXPECT_TRUE(wide == TLabelArg(u"/a/\u263a/"));
  EXPECT_EQ(TLabel(ParamList::childPath(TLabel("/"), TLabel("x"))).encoding(), QELapi::kNarrow);
}

TEST(NameCopies, AreTheCallersOwnStrings) {
  HashedParamList list;
  PrimParam<int> value(1);
  // The value lives on the stack, so it is added as a copy; the list must not own the object
  // itself.
  ASSERT_TRUE(list.add("b", &value, true));
  ASSERT_TRUE(list.add("a", &value, true));
  TLabel** copies = nullptr;
  ASSERT_EQ(list.getNameCopies(&copies), 2);
  EXPECT_EQ(text(*copies[0]), "b");
  EXPECT_EQ(text(*copies[1]), "a");
  const TLabel** own = nullptr;
  ASSERT_EQ(list.getNames(&own), 2);
  EXPECT_NE(static_cast<const TLabel*>(copies[0]), own[0]);
  // Only the array is the caller's here, since the labels still belong to the list. After
  // getNameCopies each label has to be destroyed as well, before the array is released.
  QELbase::release(own);
  ASSERT_TRUE(list.remove("b"));
  EXPECT_EQ(text(*copies[0]), "b");
  for (int i = 0; i < 2; ++i) QELbase::destroy(copies[i]);
  QELbase::release(copies);

  HashedParamList empty;
  TLabel* stale[1] = {};
  // Starts from a non-null pointer to show that an empty list sets it to null.
  copies = stale;
  EXPECT_EQ(empty.getNameCopies(&copies), 0);
  EXPECT_EQ(copies, nullptr);
}

// Slot of a virtual member under the Itanium C++ ABI that both builds use:
// the pointer holds 1 plus the byte offset of the slot in the table.
template <class F>
int64_t slotOf(F member) {
  struct {
    uintptr_t pointer;
    ptrdiff_t adjust;
  } raw;
  static_assert(sizeof(F) == sizeof(raw));
  std::memcpy(&raw, &member, sizeof raw);
  // A clear low bit means a plain function address, so the member is not virtual. For slot 8 with
  // 8-byte pointers the field holds 65, and (65 - 1) / 8 gives 8 again.
  if ((raw.pointer & 1) == 0) return -1;
  return int64_t(raw.pointer - 1) / int64_t(sizeof(void*));
}

TEST(Slots, FollowTheDocumentedOrder) {
  using Face = QELapi::ParamList;
  EXPECT_EQ(slotOf(&Face::destroy), 0);
  EXPECT_EQ(slotOf(&Face::typeCode), 8);
  EXPECT_EQ(slotOf(&Face::exists), 9);
  EXPECT_EQ(slotOf(&Face::count), 10);
  EXPECT_EQ(slotOf(&Face::getParam), 11);
  EXPECT_EQ(slotOf(&Face::getParamRef), 12);
  EXPECT_EQ(slotOf(&Face::getNames), 13);
  EXPECT_EQ(slotOf(&Face::getNameCopies), 14);
  EXPECT_EQ(slotOf(&Face::getPath), 15);
  EXPECT_EQ(slotOf(&Face::add), 16);
  EXPECT_EQ(slotOf(&Face::remove), 17);
  EXPECT_EQ(slotOf(&Face::setPath), 18);
  EXPECT_EQ(slotOf(&Face::replace), 19);
  // The library's own virtual members follow the interface's last slot, 19. One inserted further
  // up would shift all those after it and break callers that were built against the old order.
  EXPECT_EQ(slotOf(&ParamList::applyOp), 20);
  EXPECT_EQ(slotOf(&ParamList::adoptPath), 21);
  EXPECT_EQ(slotOf(&HashedParamList::splitToSublist), 22);
  EXPECT_EQ(slotOf(&HashedParamList::clear), 23);
  EXPECT_EQ(slotOf(&HashedParamList::getLocalRef), 24);
}

}  // namespace
