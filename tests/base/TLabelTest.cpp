/*
 * Checks how the string class TLabel stores, converts and hands over text. A label holds 8-bit
 * (kNarrow) or 16-bit (kWide) units, or no text at all, and either owns its buffer or borrows it,
 * so the tests follow text, encoding, pointer and ownership through each operation. Buffer
 * addresses are compared to tell a hand-over from a copy. Buffers that leave a label through
 * detach, the release methods or the static duplicators belong to the test, which frees them with
 * QELbase::release. The Narrowing suite runs one table of texts through both ways of turning
 * 16-bit units into bytes, and the last test balances allocations against releases.
 */
#include "base/TLabel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "base/Allocation.h"
#include "tests/TestSupport.h"

namespace {

using QELapi::kNarrow;
using QELapi::kWide;
using qeltest::narrowOf;
using qeltest::slotOf;
using qeltest::unitsOf;

TEST(TLabelSlots, FollowTheDocumentedOrder) {
  // Each pair holds the number slotOf gives for a member and the number it must have. Numbers
  // missing from the table, such as 2 and 4 to 7, are not checked here.
  const std::pair<int64_t, int64_t> slots[] = {
      {slotOf(&TLabel::destroy), 0},
      {slotOf(&TLabel::typeName), 1},
      {slotOf(&TLabel::readText), 3},
      {slotOf(&TLabel::typeCode), 8},
      {slotOf(&TLabel::compare), 9},
      {slotOf(&TLabel::detach), 10},
      {slotOf(&TLabel::data), 13},
      {slotOf(&TLabel::length), 20},
      {slotOf(&TLabel::assignTyped), 23},
      {slotOf(&TLabel::encoding), 31},
      {slotOf(&TLabel::releaseTchar), 32},
      {slotOf(&TLabel::tcharText), 33},
      {slotOf(&TLabel::toTchar), 34},
      {slotOf(&TLabel::tcharData), 35},
      {slotOf(&TLabel::newTcharCopy), 36},
      {slotOf(&TLabel::clear), 37},
      {slotOf(&TLabel::assignWideUnits), 38},
      {slotOf(&TLabel::assignTchar), 39},
      {slotOf(&TLabel::reserve), 40},
  };
  for (const auto& [slot, expected] : slots) EXPECT_EQ(slot, expected);
}

TEST(TLabel, DefaultAndTypeIdentity) {
  TLabel s;
  // A default label is null rather than empty: no buffer and capacity 0, yet it counts as wide and
  // as owning.
  EXPECT_EQ(s.data(), nullptr);
  EXPECT_EQ(s.encoding(), kWide);
  EXPECT_TRUE(s.ownsBuffer());
  EXPECT_EQ(s.capacity(), 0u);
  EXPECT_EQ(s.length(), 0);
  EXPECT_EQ(s.typeCode(), 11u);
  TLabel other("x");
  // The addresses are compared, so typeName must return one label shared by separate instances,
  // and that label only views its text.
  EXPECT_EQ(&s.typeName(), &other.typeName());
  EXPECT_EQ(narrowOf(s.typeName()), "TLabel");
  EXPECT_FALSE(s.typeName().ownsBuffer());
}

TEST(TLabel, CloneCopiesInTheSourceEncoding) {
  const TLabel source(u"wide");
  // The clone comes back as a pointer to the base Param, so it is held in an owner and cast down
  // to reach the label's methods.
  QELbase::Owned<QELapi::Param> copy(source.clone());
  auto& label = static_cast<TLabel&>(*copy);
  EXPECT_EQ(label.encoding(), kWide);
  EXPECT_NE(label.data(), source.data());
  EXPECT_EQ(unitsOf(label), u"wide");
}

// Whole-string narrowing escapes units of 255 and above; the print-at core
// (assignment into an 8-bit string, formatting) turns 256 and above into "?".
struct NarrowCase {
  // The 16-bit input text.
  std::u16string wide;
  // Bytes expected when the whole string is converted, with escapes of the form \x263a\.
  std::string whole;
  // Bytes expected from the print-at core, where one unit gives one byte.
  std::string printed;
};

class Narrowing : public testing::TestWithParam<NarrowCase> {};

// The different ways to convert a whole string must agree on the same escaped bytes. Those that
// return a raw pointer give away a heap buffer, so the text is copied out before the buffer is
// released.
TEST_P(Narrowing, WholeStringOperationsEscape) {
  const NarrowCase& c = GetParam();
  const std::function<std::string(TLabel&)> operations[] = {
      [](TLabel& s) {
        s.convertTo(kNarrow);
        return narrowOf(s);
      },
      [](TLabel& s) { return std::string(s.toNarrow()); },
      [](TLabel& s) { return std::string(s.narrowText(false)); },
      [](TLabel& s) {
        char* p = s.releaseNarrow();
        std::string r(p);
        QELbase::release(p);
        return r;
      },
      [](TLabel& s) {
        char* p = s.newNarrowCopy();
        std::string r(p);
        QELbase::release(p);
        return r;
      },
      [](TLabel& s) {
        char* p = TLabel::newNarrowOfWide(static_cast<const char16_t*>(s.data()));
        std::string r(p);
        QELbase::release(p);
        return r;
      },
      [](TLabel& s) {
        char buffer[64];
        int32_t position = 0;
        EXPECT_TRUE(s.copyNarrowTo(buffer, sizeof(buffer), &position));
        return std::string(buffer);
      },
      [](TLabel& s) {
        char buffer[64];
        int32_t count = 0;
        EXPECT_TRUE(
            TLabel::narrowInto(static_cast<const char16_t*>(s.data()), buffer, sizeof(buffer), &count));
        // The count includes the terminator: "A" plus the seven-character escape is 8 bytes, so
        // the count is 9.
        EXPECT_EQ(count, int32_t(std::strlen(buffer)) + 1);
        return std::string(buffer);
      },
  };
  for (const auto& operation : operations) {
    // Each operation gets a fresh label, because several convert the text in place or take its
    // buffer away.
    TLabel s(c.wide.c_str());
    EXPECT_EQ(operation(s), c.whole);
  }
}

TEST_P(Narrowing, PrintAtCoreWritesQuestionMarks) {
  const NarrowCase& c = GetParam();
  const std::function<void(TLabel&, const TLabel&)> operations[] = {
      [](TLabel& s, const TLabel& w) { s.assign(w); },
      [](TLabel& s, const TLabel& w) { s.assignTyped(QELapi::TextRef(w)); },
      [](TLabel& s, const TLabel& w) { s.append(w); },
      [](TLabel& s, const TLabel& w) { s.format("%Ts", &w); },
      [](TLabel& s, const TLabel& w) { s.format("%S", w.data()); },
      [](TLabel& s, const TLabel& w) {
        // Plain assignment takes over the wide encoding, so the narrowing happens only in
        // reserveNarrow, which is told to keep the text.
        s = w;
        s.reserveNarrow(64, true);
      },
  };
  const TLabel wide(c.wide.c_str());
  for (const auto& operation : operations) {
    // Starting from empty narrow text makes the target 8-bit, and assign, append and format then
    // keep that encoding. With nothing in front, append yields the same text as the others.
    TLabel s("");
    operation(s, wide);
    EXPECT_EQ(s.encoding(), kNarrow);
    EXPECT_EQ(narrowOf(s), c.printed);
  }
}

// The texts sit on both sides of the two limits. 0xFE passes unchanged either way, 0xFF is escaped
// by one path but kept as a byte by the other, and 0x100 is escaped or becomes a question mark.
// The empty text must stay empty.
INSTANTIATE_TEST_SUITE_P(Units, Narrowing,
                         testing::Values(NarrowCase{u"A\u263A", "A\\x263a\\", "A?"},
                                         NarrowCase{u"\u00FF", "\\x00ff\\", "\xFF"},
                                         NarrowCase{u"\u00FE\u00E9", "\xFE\xE9", "\xFE\xE9"},
                                         NarrowCase{u"\u0100z", "\\x0100\\z", "?z"},
                                         NarrowCase{u"\uFFFF", "\\xffff\\", "?"}, NarrowCase{u"", "", ""}));

// Bytes from 0x80 up must become units of the same value: 0xE9 widens to 0x00E9, where sign
// extension would give 0xFFE9.
TEST(TLabel, WideningZeroExtends) {
  TLabel s("\xE9\x41\xFF");
  EXPECT_EQ(std::u16string(s.toWide()), u"\u00E9A\u00FF");
  TLabel t("\xE9");
  char16_t* copy = t.newWideCopy();
  EXPECT_EQ(std::u16string(copy), u"\u00E9");
  QELbase::release(copy);
  char16_t buffer[4];
  int32_t count = 0;
  EXPECT_TRUE(TLabel::widenInto("\x80", buffer, 4, &count));
  EXPECT_EQ(buffer[0], 0x80);
  // One unit plus the terminator.
  EXPECT_EQ(count, 2);
}

TEST(TLabelAssignment, EncodingRulesAndNullSources) {
  TLabel target(u"old");
  // A null source makes setNarrow leave a null string, while assignNarrow leaves an empty one and
  // keeps the wide encoding.
  target.setNarrow(nullptr);
  EXPECT_EQ(target.data(), nullptr);
  EXPECT_TRUE(target.ownsBuffer());

  TLabel empty(u"old");
  empty.assignNarrow(nullptr);
  ASSERT_NE(empty.data(), nullptr);
  EXPECT_EQ(empty.encoding(), kWide);
  EXPECT_EQ(empty.length(), 0);

  const TLabel narrow("abc");
  TLabel copied(u"w");
  // Operator = takes the encoding of its source, whereas assign converts the source into the
  // encoding the target already has.
  copied = narrow;
  EXPECT_EQ(copied.encoding(), kNarrow);
  TLabel kept(u"w");
  kept.assign(narrow);
  EXPECT_EQ(kept.encoding(), kWide);
  EXPECT_EQ(unitsOf(kept), u"abc");

  TLabel range("");
  // The range runs from the first index up to but not including the second, so 2 and 4 pick "cd".
  // The negative pair below yields the whole text.
  range.assignRange("abcdef", 2, 4);
  EXPECT_EQ(narrowOf(range), "cd");
  range.assignRange("abcdef", -3, -1);
  EXPECT_EQ(narrowOf(range), "abcdef");

  TLabel ref;
  // 3 is neither kNarrow nor kWide, so the reference is refused and the label stays null.
  ref.setRef(QELapi::TextRef(3, "x"));
  EXPECT_EQ(ref.data(), nullptr);
  ref.setRef(QELapi::TextRef(kWide, u"yz"));
  EXPECT_EQ(unitsOf(ref), u"yz");
  ref.assignWideUnits(reinterpret_cast<const uint16_t*>(u"q\u263A"));
  EXPECT_EQ(unitsOf(ref), u"q\u263A");
}

TEST(TLabelAssignment, ReusesAnOwnedBufferThatFits) {
  TLabel s("a long enough text");
  const void* buffer = s.data();
  s = "short";
  EXPECT_EQ(s.data(), buffer);
  // The 17 characters and terminator fit in the buffer made for 18 characters and terminator, so
  // the text is narrowed in place without a new allocation.
  s.assign(u"wide but narrowed");
  EXPECT_EQ(s.data(), buffer);
  EXPECT_EQ(narrowOf(s), "wide but narrowed");
  s = u"wide";
  EXPECT_NE(s.encoding(), kNarrow);
}

// One row per ownership transition: a set-up, the operation, and what must
// hold of the string afterwards.
struct Ownership {
  const char* name;
  // Receives a label that owns "owned text" and the writable array "borrowed".
  std::function<void(TLabel&, char*)> run;
  bool sameBuffer;  // the string holds the borrowed buffer itself
  bool owns;
  const char* text;  // null: a null string
};

TEST(TLabelOwnership, Transitions) {
  // viewFrom is neither owner nor holder of the same address, because it points 3 characters into
  // the array, at "rowed". Claiming ownership of a view, or appending to it, must first copy the
  // text, since the array is on the stack and can't be freed. The size 9 given to setBuffer is 8
  // characters plus the terminator.
  const Ownership rows[] = {
      {"viewNarrow", [](TLabel& s, char* b) { s.viewNarrow(b); }, true, false, "borrowed"},
      {"viewLabel", [](TLabel& s, char* b) { s.viewLabel(TLabelArg(b)); }, true, false, "borrowed"},
      {"viewFrom", [](TLabel& s, char* b) { s.viewFrom(b, 3); }, false, false, "rowed"},
      {"setOwnsBuffer", [](TLabel& s, char* b) { s.viewNarrow(b), s.setOwnsBuffer(true); }, false, true,
       "borrowed"},
      {"disown", [](TLabel& s, char* b) { s.viewNarrow(b), s.setOwnsBuffer(false); }, true, false,
       "borrowed"},
      {"append copies first", [](TLabel& s, char* b) { s.viewNarrow(b), s.append("!"); }, false, true,
       "borrowed!"},
      {"setBuffer", [](TLabel& s, char* b) { s.setBuffer(kNarrow, b, 9, false); }, true, false, "borrowed"},
      {"clear", [](TLabel& s, char* b) { s.viewNarrow(b), s.clear(); }, false, true, nullptr},
      {"forget",
       [](TLabel& s, char*) {
         // forget drops the pointer without freeing it, so the address is saved first and released
         // by hand.
         void* buffer = s.data();
         s.forget();
         QELbase::release(buffer);
       },
       false, true, nullptr},
      {"adopt a borrowed one copies",
       [](TLabel& s, char* b) {
         // The source label does not own its text, so there is no buffer to hand over and adopt
         // has to copy.
         TLabel v;
         v.viewNarrow(b);
         s.adopt(v);
       },
       false, true, "borrowed"},
      {"takeOver of a view copies", [](TLabel& s, char* b) { s = TLabelArg(b); }, false, true, "borrowed"},
      {"detach", [](TLabel& s, char*) { QELbase::release(s.detach()); }, false, true, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    char borrowed[] = "borrowed";
    TLabel s("owned text");
    row.run(s, borrowed);
    // Whatever the operation did, it must not have written to the caller's array.
    EXPECT_STREQ(borrowed, "borrowed");
    EXPECT_EQ(s.data() == borrowed, row.sameBuffer);
    EXPECT_EQ(s.ownsBuffer(), row.owns);
    if (row.text) {
      EXPECT_EQ(narrowOf(s), row.text);
    } else {
      EXPECT_EQ(s.data(), nullptr);
    }
  }
}

// Reports the address of the local's buffer before the return value takes that buffer over. The
// caller can then prove that the text outlived the local without being copied.
TLabelPtrRet makeReturned(const void** buffer) {
  TLabel local;
  local.format("made %d", 7);
  *buffer = local.data();
  return TLabelPtrRet(local);
}

TEST(TLabelOwnership, ReturnedStringsMoveTheirBuffer) {
  const void* buffer = nullptr;
  TLabel received(makeReturned(&buffer));
  EXPECT_EQ(received.data(), buffer);
  EXPECT_TRUE(received.ownsBuffer());
  EXPECT_EQ(unitsOf(received), u"made 7");

  TLabel assigned(u"old");
  assigned = makeReturned(&buffer);
  EXPECT_EQ(assigned.data(), buffer);

  // As an argument the returned buffer is owned by the argument and freed with it.
  auto lengthOf = [](TLabelArg s) { return s.length(); };
  // "made 7" has 6 characters.
  EXPECT_EQ(lengthOf(makeReturned(&buffer)), 6);
}

TEST(TLabelOwnership, TakeOverLeavesTheSourceAView) {
  TLabel local("text");
  const void* buffer = local.data();
  TLabelPtrArg arg(local);
  // Building the argument empties the local label at once, though it keeps its narrow encoding.
  EXPECT_EQ(local.data(), nullptr);
  EXPECT_TRUE(local.ownsBuffer());
  EXPECT_EQ(local.encoding(), kNarrow);
  TLabel target;
  target.takeOver(arg);
  EXPECT_EQ(target.data(), buffer);
  // The argument still points at the buffer that the target now owns, so its pointer is good only
  // as long as the target keeps that buffer.
  EXPECT_FALSE(arg.ownsBuffer());
  EXPECT_EQ(arg.data(), buffer);

  // A view that came to own a converted buffer hands it on without a copy.
  TLabelArg view("abc");
  // Conversion needs a new buffer, which the former view owns, so the move below can pass it on.
  view.convertTo(kWide);
  const void* converted = view.data();
  TLabel wide(std::move(view));
  EXPECT_EQ(wide.data(), converted);
  EXPECT_EQ(wide.encoding(), kWide);
}

TEST(TLabelOwnership, AdoptionTakesHeapBuffers) {
  TLabel s;
  char* heap = TLabel::dupNarrow("heap");
  s.adoptNarrow(heap);
  EXPECT_EQ(s.data(), heap);
  EXPECT_TRUE(s.ownsBuffer());
  // Only a pointer was given, so the size of the adopted buffer is unknown and the capacity reads
  // 0 although the label owns it.
  EXPECT_EQ(s.capacity(), 0u);

  TLabel from("moved");
  const void* buffer = from.data();
  TLabel to;
  to.adopt(from);
  EXPECT_EQ(to.data(), buffer);
  EXPECT_EQ(from.data(), nullptr);

  // The 4 counts three units and the terminator, and it travels with the buffer as the adopter's
  // capacity.
  TLabelPtrArg arg(kWide, TLabel::dupWide(u"arg"), 4);
  const void* argBuffer = arg.data();
  TLabel adopter;
  adopter.adoptArg(arg);
  EXPECT_EQ(adopter.data(), argBuffer);
  EXPECT_EQ(adopter.capacity(), 4u);
  EXPECT_EQ(arg.data(), nullptr);
}

TEST(TLabelOwnership, DetachAndRelease) {
  const char borrowed[] = "view";
  TLabel s;
  s.viewNarrow(borrowed);
  // detach always gives the caller something it may free, so a view is copied first. The label
  // then returns to its default state, null and wide.
  char* detached = static_cast<char*>(s.detach());
  EXPECT_NE(detached, borrowed);
  EXPECT_STREQ(detached, "view");
  EXPECT_EQ(s.data(), nullptr);
  EXPECT_EQ(s.encoding(), kWide);
  QELbase::release(detached);

  TLabel owned("mine");
  const void* buffer = owned.data();
  char* released = owned.releaseNarrow();
  EXPECT_EQ(released, buffer);
  EXPECT_EQ(owned.data(), nullptr);
  QELbase::release(released);

  TLabel narrow("wid");
  // The text is narrow, so releaseWide converts it before giving the buffer away. When the
  // encoding already matches, as above, the caller gets the label's own buffer.
  char16_t* widened = narrow.releaseWide();
  EXPECT_EQ(std::u16string(widened), u"wid");
  QELbase::release(widened);
  TLabel none;
  EXPECT_EQ(none.releaseNarrow(), nullptr);
  EXPECT_EQ(none.detach(), nullptr);
}

TEST(TLabelBuffers, Reserve) {
  TLabel s("abcdef");
  // Reserving nothing drops the text even though keeping it was asked for, but the encoding stays.
  EXPECT_EQ(s.reserveNarrow(0, true), nullptr);
  EXPECT_EQ(s.data(), nullptr);
  EXPECT_EQ(s.encoding(), kNarrow);

  s = "abcdef";
  // The size includes the terminator, so 4 units leave room for just "abc".
  s.reserveNarrow(4, true);
  EXPECT_EQ(narrowOf(s), "abc");
  EXPECT_EQ(s.capacity(), 4u);

  TLabel w(u"x\u263Ay");
  // Keeping text across a change of encoding uses the question-mark rule, not escapes.
  w.reserve(8, kNarrow, true);
  EXPECT_EQ(narrowOf(w), "x?y");
  // Encoding 0 means the current one is kept, while the unknown encoding 3 below yields null.
  w.reserve(8, 0, false);
  EXPECT_EQ(w.length(), 0);
  EXPECT_EQ(w.encoding(), kNarrow);
  EXPECT_EQ(w.reserve(8, 3, false), nullptr);
  char16_t* wide = w.reserveTchar(5, false);
  EXPECT_EQ(w.data(), wide);
  EXPECT_EQ(w.capacity(), 5u);
}

TEST(TLabelAccess, SizesAndCharacters) {
  struct Case {
    TLabel text;
    int32_t length, byteSize, bytesPerChar, charWidth;
  };
  // byteSize counts the terminator: four wide units take (4 + 1) * 2 = 10 bytes. charWidth looks
  // at the values instead of the encoding, so wide text up to 0xFF still reports 1 and a single
  // 0x100 makes it 2. With encoding 0 the text is not read and the length is 0.
  const Case cases[] = {
      {TLabel(), 0, 0, 2, 1},
      {TLabel("abc"), 3, 4, 1, 1},
      {TLabel(u"abc\u00FF"), 4, 10, 2, 1},
      {TLabel(u"a\u0100"), 2, 6, 2, 2},
      {TLabel(uint8_t(0), const_cast<char*>("x"), 0, false), 0, 1, 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text.length(), c.length);
    EXPECT_EQ(c.text.byteSize(), c.byteSize);
    EXPECT_EQ(c.text.bytesPerChar(), c.bytesPerChar);
    EXPECT_EQ(c.text.charWidth(), c.charWidth);
  }

  const TLabel e("\xE9");
  EXPECT_EQ(e.charAt(0), 233u);
  // charAt reads the byte as 233, but charEquals does not match that value on narrow text. It does
  // on wide text, and for ASCII on both.
  EXPECT_FALSE(e.charEquals(0, 233));
  EXPECT_TRUE(TLabel(u"\u00E9").charEquals(0, 233));
  EXPECT_TRUE(TLabel("A").charEquals(0, 'A'));
  EXPECT_FALSE(TLabel(uint8_t(0), const_cast<char*>("A"), 0, false).charEquals(0, 'A'));
  EXPECT_EQ(TLabel().charAt(0), 0u);
}

TEST(TLabelAccess, SetCharAtWritesOnlyOwnedCapacity) {
  TLabel narrow;
  narrow.reserveNarrow(4, false);
  narrow.setCharAt(0, 'x');
  // 254 is replaced by a question mark and 253 is the highest value stored as it is. The wide
  // limits below lie likewise at 65534 and 65533.
  narrow.setCharAt(1, 254);
  narrow.setCharAt(2, 253);
  narrow.setCharAt(3, 0);
  // Index 4 is outside the capacity of 4, so the write is ignored.
  narrow.setCharAt(4, 'z');
  EXPECT_EQ(narrowOf(narrow), "x?\xFD");

  TLabel wide;
  wide.reserveWide(3, false);
  wide.setCharAt(0, 65534);
  wide.setCharAt(1, 65533);
  wide.setCharAt(2, 0);
  EXPECT_EQ(unitsOf(wide), u"?\uFFFD");

  char borrowed[] = "keep";
  // The capacity would allow the write, but the label does not own the buffer, so the caller's
  // array stays as it was.
  TLabel view(kNarrow, borrowed, 5, false);
  view.setCharAt(0, 'X');
  EXPECT_STREQ(borrowed, "keep");
}

TEST(TLabelAccess, EmptyTextForNull) {
  TLabel s;
  // With true, a null label returns an empty text and is left wide. With false it returns null and
  // does switch to narrow, which is why the encoding is checked after each call.
  EXPECT_STREQ(s.narrowText(true), "");
  EXPECT_EQ(s.encoding(), kWide);
  EXPECT_EQ(s.wideText(true)[0], u'\0');
  EXPECT_EQ(s.narrowText(false), nullptr);
  EXPECT_EQ(s.encoding(), kNarrow);
}

TEST(TLabelAccess, CopyToCountsBeyondTheBuffer) {
  const TLabel s(u"ab\u263A");
  int32_t position = 0;
  // With no buffer the call only measures: "ab", a seven-character escape and the terminator make
  // 10.
  EXPECT_FALSE(s.copyNarrowTo(nullptr, 0, &position));
  EXPECT_EQ(position, 10);
  char small[5] = "zzzz";
  // Writing starts at index 1, after the first "z". Three characters and a terminator fill the
  // rest, yet position still advances by the full 10, to 11.
  position = 1;
  EXPECT_FALSE(s.copyNarrowTo(small, 5, &position));
  EXPECT_EQ(position, 11);
  EXPECT_EQ(std::string(small), "zab\\");
  char16_t wide[8];
  position = 0;
  EXPECT_TRUE(s.copyWideTo(wide, 8, &position));
  EXPECT_EQ(position, 4);
  EXPECT_EQ(std::u16string(wide), u"ab\u263A");
  char one[1] = {'q'};
  position = 0;
  EXPECT_TRUE(TLabel().copyNarrowTo(one, 1, &position));
  EXPECT_EQ(one[0], 0);
}

TEST(TLabelStatics, DuplicatesAndBoundedCopies) {
  // The size goes in as a minimum and comes out as the number of units allocated: "abc" needs 4,
  // so 2 is raised, while the 10 below is large enough and stays.
  int32_t size = 2;
  char* copy = TLabel::dupNarrow("abc", &size);
  EXPECT_EQ(size, 4);
  EXPECT_STREQ(copy, "abc");
  QELbase::release(copy);
  size = 10;
  // With a size given, a null source yields an empty string. Without one, the result is null.
  char16_t* empty = TLabel::dupWide(nullptr, &size);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(empty[0], 0);
  QELbase::release(empty);
  EXPECT_EQ(TLabel::dupNarrow(nullptr), nullptr);
  size = 0;
  char* narrowed = TLabel::newNarrowOfWide(u"\u263A", &size);
  EXPECT_EQ(size, 8);
  QELbase::release(narrowed);

  char buffer[4];
  EXPECT_EQ(TLabel::copyNarrowBounded(buffer, 4, "ab"), 3);
  // The bounded copies return the units written including the terminator, and cut the text to fit.
  EXPECT_EQ(TLabel::copyNarrowBounded(buffer, 4, "abcdef"), 4);
  EXPECT_STREQ(buffer, "abc");
  char16_t wide[3];
  EXPECT_EQ(TLabel::copyWideBounded(wide, 3, u"xyz"), 3);
  EXPECT_EQ(std::u16string(wide), u"xy");

  int32_t count = 0;
  EXPECT_FALSE(TLabel::narrowInto(u"a\u263A", nullptr, 0, &count));
  EXPECT_EQ(count, 9);
  // The cut can fall inside an escape: three characters and the terminator fill the buffer.
  EXPECT_EQ(TLabel::narrowIntoBounded(buffer, 4, u"a\u263A"), 4);
  EXPECT_STREQ(buffer, "a\\x");
  EXPECT_EQ(TLabel::widenIntoBounded(wide, 3, "a"), 2);

  EXPECT_EQ(TLabel::copyTypedBounded(buffer, kNarrow, 4, "xy", kNarrow), 3);
  // copyTypedBounded does not convert, so differing encodings copy nothing and return 0.
  // convertTyped does convert, but refuses encoding 0.
  EXPECT_EQ(TLabel::copyTypedBounded(buffer, kNarrow, 4, u"xy", kWide), 0);
  EXPECT_TRUE(TLabel::convertTyped("hi", kNarrow, wide, kWide, 3, &count));
  EXPECT_EQ(std::u16string(wide), u"hi");
  EXPECT_FALSE(TLabel::convertTyped("hi", 0, wide, kWide, 3, &count));

  // An escape takes seven characters, with four lower-case hex digits, so 8 bytes is the exact
  // size with the terminator.
  char escape[8] = {};
  TLabel::escapeWideChar(0x0AbC, escape);
  EXPECT_STREQ(escape, "\\x0abc\\");
}

TEST(TLabelNumbers, ConversionsAdvanceTheIndex) {
  struct Case {
    TLabel text;
    int32_t start;
    double real;
    // Index of the first character not read.
    int32_t realEnd;
  };
  // Leading blanks are skipped and count toward the index: two blanks and "12.5e1" end at 8. Text
  // without a number gives 0 and leaves the index alone, while an overflowing number is still read
  // to its end.
  const Case reals[] = {
      {TLabel("  12.5e1x"), 0, 125.0, 8}, {TLabel(u"-0.25"), 0, -0.25, 5}, {TLabel("a 3"), 1, 3.0, 3},
      {TLabel("+7"), 0, 7.0, 2},          {TLabel("abc"), 0, 0.0, 0},      {TLabel("1e999"), 0, HUGE_VAL, 5},
      {TLabel("0x10"), 0, 16.0, 4},       {TLabel("+-1"), 0, 0.0, 0},
  };
  for (const auto& c : reals) {
    int32_t index = c.start;
    EXPECT_EQ(c.text.toDouble(&index), c.real);
    EXPECT_EQ(index, c.realEnd);
  }
  struct IntCase {
    const char* text;
    int32_t base;
    int32_t value;
    int32_t end;
  };
  // Base 0 takes the base from the prefix, so "0x1F" is 31 and "017" is octal 15. "zz" in base 36
  // is 35 * 36 + 35 = 1295. Values out of range stop at the 32-bit limits, with all digits read.
  const IntCase integers[] = {
      {" 42z", 10, 42, 3},
      {"-17", 10, -17, 3},
      {"0x1F", 16, 31, 4},
      {"0x1F", 0, 31, 4},
      {"017", 0, 15, 3},
      {"zz", 36, 1295, 2},
      {"99999999999", 10, INT32_MAX, 11},
      {"-99999999999", 10, INT32_MIN, 12},
      {"q", 10, 0, 0},
  };
  for (const auto& c : integers) {
    int32_t index = 0;
    EXPECT_EQ(TLabel(c.text).toLong(c.base, &index), c.value) << c.text;
    EXPECT_EQ(index, c.end) << c.text;
  }
  int32_t index = 0;
  EXPECT_EQ(TLabel().toDouble(&index), 0.0);
  // An index of -1 tells a null string apart from text that holds no number.
  EXPECT_EQ(index, -1);
  index = 0;
  EXPECT_EQ(TLabel().toLong(10, &index), 0);
  EXPECT_EQ(index, -1);
}

TEST(TLabelTime, UtcText) {
  // Seconds from the start of 1970 in UTC, including a negative count and a leap day in a century
  // year.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "01 Jan 1970 00:00:00"},
      {1700000000, "14 Nov 2023 22:13:20"},
      {-1, "31 Dec 1969 23:59:59"},
      {951782400, "29 Feb 2000 00:00:00"},
  };
  for (const auto& [seconds, text] : cases) {
    TLabel s;
    s.setTime(seconds, kNarrow);
    EXPECT_EQ(narrowOf(s), text);
    EXPECT_EQ(s.capacity(), 128u);
  }
  TLabel w;
  w.setTime(0, kWide);
  EXPECT_EQ(unitsOf(w), u"01 Jan 1970 00:00:00");
}

TEST(TLabelStream, ReadsOneBoundedWord) {
  // The third word is longer than one read may store, so only its first 1023 characters are kept.
  std::istringstream in("  first second " + std::string(2000, 'x'));
  TLabel s;
  in >> s;
  EXPECT_EQ(narrowOf(s), "first");
  in >> s >> s;
  EXPECT_EQ(s.length(), 1023);
}

// Every string buffer goes through the hooks with "NO_FILE" and 0, and every
// one of them is released again.
TEST(TLabelHooks, BuffersUseTheHooksAndAreReleased) {
  // The hooks are in place before the first label is made, and the inner block destroys the labels
  // before the counts are read.
  qeltest::AllocationHooks hooks;
  {
    TLabel a("abc");
    a.append(u"\u263A");
    a.convertTo(kNarrow);
    a.prepend("x");
    TLabel b;
    b.viewLabel(a);
    // Until this call b shares a's buffer. Claiming ownership gives b a copy of its own, so the
    // two destructors do not free the same memory.
    b.setOwnsBuffer(true);
    TLabel c{TLabelPtrRet(b)};
    c.reserveWide(40, true);
    QELbase::release(c.detach());
  }
  // Without this check, a balance of zero would also pass if no allocation had reached the hooks.
  EXPECT_GT(hooks.allocations(), 0);
  EXPECT_EQ(hooks.live(), 0);
  EXPECT_TRUE(hooks.onlyNoFile());
}

}  // namespace
