// Plain copies (writeAt, ranges, assignments) against the formatting
// engine's literal output and a reference conversion: the same units, the
// same terminator, the same capacity and the same position, over every unit
// value, every kind of starting buffer, ranges, positions and sources inside
// the string's own buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "tests/TestSupport.h"

namespace {

using QELapi::kNarrow;
using QELapi::kWide;

// A text of either width, kept as 16-bit units with a terminator.
struct Text {
  uint8_t encoding;
  std::u16string units;  // may hold a NUL: the text ends there

  std::string narrow() const { return {units.begin(), units.end()}; }
};

// Owns the storage a TLabelArg views.
struct ArgText {
  std::string narrow;
  std::u16string wide;
  uint8_t encoding;
  explicit ArgText(const Text& t) : narrow(t.narrow()), wide(t.units), encoding(t.encoding) {}
  TLabelArg arg() const {
    return encoding == kNarrow ? TLabelArg(narrow.c_str()) : TLabelArg(wide.c_str());
  }
};

uint32_t unitAt(const TLabel& s, int64_t i) {
  return s.encoding() == kNarrow ? uint8_t(static_cast<const char*>(s.data())[i])
                                 : uint16_t(static_cast<const char16_t*>(s.data())[i]);
}

// The units a label holds up to and with the terminator at index end.
std::vector<uint32_t> unitsUpTo(const TLabel& s, int64_t end) {
  std::vector<uint32_t> out;
  if (!s.data()) return out;
  for (int64_t i = 0; i <= end; ++i) out.push_back(unitAt(s, i));
  return out;
}

// The engine's conversion of one unit into an output of the given width.
uint32_t converted(uint32_t unit, uint8_t target) { return target == kNarrow && unit >= 256 ? '?' : unit; }

enum class Start { Empty, Roomy, Exact, Adopted, View };

const char* nameOf(Start s) {
  switch (s) {
    case Start::Empty:
      return "empty";
    case Start::Roomy:
      return "roomy";
    case Start::Exact:
      return "exact";
    case Start::Adopted:
      return "adopted";
    case Start::View:
      return "view";
  }
  return "";
}

constexpr int32_t kRoomy = 16;
const char16_t kStartText[] = u"hello";
constexpr int32_t kStartLength = 5;
const char kViewNarrow[] = "hello";
const char16_t kViewWide[] = u"hello";

template <class C>
void fillStart(C* buffer, int32_t capacity) {
  // Past the terminator a known pattern, so that two strings built alike
  // hold the same units everywhere.
  for (int32_t i = 0; i < capacity - 1; ++i) buffer[i] = C('z');
  buffer[capacity - 1] = 0;
  for (int32_t i = 0; i < kStartLength; ++i) buffer[i] = C(kStartText[i]);
  buffer[kStartLength] = 0;
}

void build(TLabel& s, Start start, uint8_t encoding) {
  const bool narrow = encoding == kNarrow;
  switch (start) {
    case Start::Empty:
      s.setBuffer(encoding, nullptr, 0, true);
      return;
    case Start::Roomy:
    case Start::Exact: {
      const int32_t capacity = start == Start::Roomy ? kRoomy : kStartLength + 1;
      if (narrow) fillStart(s.reserveNarrow(capacity, false), capacity);
      if (!narrow) fillStart(s.reserveWide(capacity, false), capacity);
      return;
    }
    case Start::Adopted:
      if (narrow) {
        auto* buffer = static_cast<char*>(QELbase::allocate(kStartLength + 1));
        fillStart(buffer, kStartLength + 1);
        s.adoptNarrow(buffer);
      } else {
        auto* buffer = static_cast<char16_t*>(QELbase::allocate(2 * (kStartLength + 1)));
        fillStart(buffer, kStartLength + 1);
        s.adoptWide(buffer);
      }
      return;
    case Start::View:
      s.setBuffer(encoding, narrow ? static_cast<void*>(const_cast<char*>(kViewNarrow))
                                   : static_cast<void*>(const_cast<char16_t*>(kViewWide)),
                  0, false);
      return;
  }
}

// The characters [start, end) of a text as a range takes them: clamped to the
// text, which ends at its first NUL.
Text rangeOf(const Text& t, int32_t start, int32_t end) {
  const int32_t length = int32_t(std::min(t.units.find(u'\0'), t.units.size()));
  const int32_t from = std::clamp(start, 0, length);
  const int32_t to = end < 0 ? length : std::clamp(end, from, length);
  return {t.encoding, t.units.substr(size_t(from), size_t(to - from))};
}

void expectSame(const TLabel& plain, const TLabel& engine, int32_t plainPosition, int32_t enginePosition) {
  EXPECT_EQ(plainPosition, enginePosition);
  EXPECT_EQ(plain.encoding(), engine.encoding());
  EXPECT_EQ(plain.capacity(), engine.capacity());
  EXPECT_EQ(plain.ownsBuffer(), engine.ownsBuffer());
  EXPECT_EQ(plain.length(), engine.length());
  EXPECT_EQ(unitsUpTo(plain, plainPosition), unitsUpTo(engine, enginePosition));
}

// ---- Ranges at positions into every kind of buffer ----

struct RangeCase {
  int32_t start, end;
};

const RangeCase kRanges[] = {
    {0, -1}, {3, -1}, {-4, 6}, {2, 99}, {7, 3}, {50, -1}, {4, 4}, {0, 0}, {50, 60}, {-9, -2},
};

const int32_t kPositions[] = {-1 /* none */, 0, 2, kStartLength, kStartLength + 3, kRoomy + 4};

const Text kSources[] = {
    {kNarrow, u"0123456789"},
    {kWide, u"0123456789"},
    // Lone and paired surrogates are units like any other.
    {kWide, std::u16string{u'a', 0xe9, 0xff, 0x100, 0x141, 0xd800, 0xdc00, 0xdfff, 0xd83d, 0xfffe, 0xffff, u'z'}},
    {kNarrow, u"\u0080\u00e9\u00ff\u007fq"},
    {kNarrow, std::u16string(u"abc\0def", 7)},
    {kWide, std::u16string(u"ab\0cdef", 7)},
    {kNarrow, u""},
};

TEST(TLabelPlainCopy, RangesAtPositionsMatchTheEngine) {
  for (const Start start : {Start::Empty, Start::Roomy, Start::Exact, Start::Adopted, Start::View}) {
    for (const uint8_t encoding : {kNarrow, kWide}) {
      for (const Text& source : kSources) {
        for (const RangeCase& range : kRanges) {
          for (const int32_t at : kPositions) {
            SCOPED_TRACE(testing::Message() << nameOf(start) << " target " << int(encoding) << " source "
                                            << int(source.encoding) << " of " << source.units.size()
                                            << " range " << range.start << ".." << range.end << " at " << at);
            const ArgText whole(source);
            const ArgText part(rangeOf(source, range.start, range.end));
            TLabel plain;
            TLabel engine;
            build(plain, start, encoding);
            build(engine, start, encoding);
            int32_t plainPosition = at;
            int32_t enginePosition = at;
            plain.writeRangeAt(at < 0 ? nullptr : &plainPosition, whole.arg(), range.start, range.end);
            engine.formatAt(at < 0 ? nullptr : &enginePosition, part.arg());
            if (at < 0) {
              plainPosition = plain.length();
              enginePosition = engine.length();
            }
            expectSame(plain, engine, plainPosition, enginePosition);
          }
        }
      }
    }
  }
}

// The whole-text forms that write into the string itself: each against the
// engine on the same start.
struct WholeCase {
  const char* name;
  std::function<void(TLabel&, const ArgText&)> plain;
};

const WholeCase kWholeForms[] = {
    {"assign", [](TLabel& s, const ArgText& t) { s.assign(t.arg()); }},
    {"writeAt", [](TLabel& s, const ArgText& t) { s.writeAt(nullptr, t.arg()); }},
};

TEST(TLabelPlainCopy, WholeTextFormsMatchTheEngine) {
  for (const WholeCase& form : kWholeForms) {
    for (const Start start : {Start::Empty, Start::Roomy, Start::Exact, Start::Adopted, Start::View}) {
      for (const uint8_t encoding : {kNarrow, kWide}) {
        for (const Text& source : kSources) {
          SCOPED_TRACE(testing::Message() << form.name << " " << nameOf(start) << " target " << int(encoding)
                                          << " source " << int(source.encoding) << " of " << source.units.size());
          const ArgText text(source);
          TLabel plain;
          TLabel engine;
          build(plain, start, encoding);
          build(engine, start, encoding);
          form.plain(plain, text);
          engine.formatAt(nullptr, text.arg());
          expectSame(plain, engine, plain.length(), engine.length());
        }
      }
    }
  }
}

// Appending keeps the text before the position and grows by the same rule.
TEST(TLabelPlainCopy, AppendAndPrependMatchTheEngine) {
  for (const Start start : {Start::Empty, Start::Roomy, Start::Exact, Start::Adopted, Start::View}) {
    for (const uint8_t encoding : {kNarrow, kWide}) {
      for (const Text& source : kSources) {
        SCOPED_TRACE(testing::Message() << nameOf(start) << " target " << int(encoding) << " source "
                                        << int(source.encoding) << " of " << source.units.size());
        const ArgText text(source);
        TLabel plain;
        TLabel engine;
        build(plain, start, encoding);
        build(engine, start, encoding);
        EXPECT_EQ(plain.append(text.arg()), engine.appendFormat(text.arg()));
        expectSame(plain, engine, plain.length(), engine.length());
        plain.prepend(text.arg());
        engine.prependFormat(text.arg());
        expectSame(plain, engine, plain.length(), engine.length());
      }
    }
  }
}

// ---- Every unit value ----

// All units from 1 up to last, in order.
std::u16string everyUnit(uint32_t last) {
  std::u16string units;
  for (uint32_t c = 1; c <= last; ++c) units += char16_t(c);
  return units;
}

std::u16string withoutPercent(std::u16string units) {
  std::erase(units, u'%');
  return units;
}

TEST(TLabelPlainCopy, EveryUnitConvertsAsTheEngineDoes) {
  const Text sources[] = {{kNarrow, everyUnit(0xFF)}, {kWide, everyUnit(0xFFFF)}};
  for (const Text& source : sources) {
    for (const uint8_t encoding : {kNarrow, kWide}) {
      SCOPED_TRACE(testing::Message() << "source " << int(source.encoding) << " target " << int(encoding));
      const ArgText text(source);
      TLabel plain;
      build(plain, Start::Empty, encoding);
      plain.assign(text.arg());
      ASSERT_EQ(plain.length(), int32_t(source.units.size()));
      for (size_t i = 0; i < source.units.size(); ++i) {
        ASSERT_EQ(unitAt(plain, int64_t(i)), converted(source.units[i], encoding)) << "unit " << i;
      }
      EXPECT_EQ(unitAt(plain, plain.length()), 0u);

      // The engine's literal text, which has no directive without a "%".
      const ArgText literal(Text{source.encoding, withoutPercent(source.units)});
      TLabel copied;
      TLabel engine;
      build(copied, Start::Roomy, encoding);
      build(engine, Start::Roomy, encoding);
      int32_t copiedPosition = 3;
      int32_t enginePosition = 3;
      copied.writeAt(&copiedPosition, literal.arg());
      engine.formatAt(&enginePosition, literal.arg());
      expectSame(copied, engine, copiedPosition, enginePosition);
    }
  }
}

// ---- Sources inside the string's own buffer ----

struct InsideCase {
  const char* name;
  int32_t capacity;  // of a buffer holding "0123456789"
  int32_t position;
  int32_t offset;  // of the source in the buffer
  int32_t start, end;
};

const InsideCase kInside[] = {
    {"source after the position", 32, 0, 3, 0, -1},
    {"source before the position", 32, 5, 0, 0, -1},
    {"the same place", 32, 2, 2, 0, -1},
    {"the tail appended", 32, 10, 4, 0, -1},
    {"a range forward", 32, 1, 4, 1, 4},
    {"a range backward", 32, 6, 1, 0, 3},
    {"growing past the buffer", 12, 8, 1, 0, -1},
    {"growing from the start", 11, 0, 0, 0, -1},
    {"an empty range", 12, 4, 2, 3, 3},
};

template <class C>
void fillDigits(C* buffer, int32_t capacity) {
  for (int32_t i = 0; i < capacity; ++i) buffer[i] = 0;
  for (int32_t i = 0; i < 10; ++i) buffer[i] = C('0' + i);
}

void buildDigits(TLabel& s, uint8_t encoding, int32_t capacity) {
  if (encoding == kNarrow) fillDigits(s.reserveNarrow(capacity, false), capacity);
  if (encoding == kWide) fillDigits(s.reserveWide(capacity, false), capacity);
}

TEST(TLabelPlainCopy, SourceInsideTheBufferIsReadBeforeItIsOverwritten) {
  for (const InsideCase& c : kInside) {
    for (const uint8_t encoding : {kNarrow, kWide}) {
      SCOPED_TRACE(testing::Message() << c.name << " in " << int(encoding));
      TLabel plain;
      TLabel engine;
      buildDigits(plain, encoding, c.capacity);
      buildDigits(engine, encoding, c.capacity);
      const int32_t width = encoding == kWide ? 2 : 1;
      const TLabelArg own(QELapi::TextRef(encoding, static_cast<const char*>(plain.data()) + c.offset * width));
      const Text digits{encoding, u"0123456789"};
      const ArgText part(rangeOf(Text{encoding, digits.units.substr(size_t(c.offset))}, c.start, c.end));
      int32_t plainPosition = c.position;
      int32_t enginePosition = c.position;
      plain.writeRangeAt(&plainPosition, own, c.start, c.end);
      engine.formatAt(&enginePosition, part.arg());
      expectSame(plain, engine, plainPosition, enginePosition);
    }
  }
}

// A view of a string's own bytes in the other width, converted while the
// bytes it comes from are overwritten: a 16-bit view of an 8-bit text, and an
// 8-bit view of 16-bit units whose high bytes are not zero.
std::u16string unitsOfBytes(const char* bytes, uint8_t encoding) {
  std::u16string units;
  if (encoding == kNarrow) {
    for (int32_t i = 0; bytes[i]; ++i) units += char16_t(uint8_t(bytes[i]));
    return units;
  }
  for (int32_t i = 0; bytes[2 * i] || bytes[2 * i + 1]; ++i) {
    units += char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
  }
  return units;
}

TEST(TLabelPlainCopy, ConvertedSourceInsideTheBufferIsReadFirst) {
  struct Case {
    uint8_t target;
    int32_t position, offset;  // offset in bytes
  };
  const Case cases[] = {
      {kNarrow, 0, 0}, {kNarrow, 1, 2}, {kNarrow, 4, 0}, {kNarrow, 0, 4},
      {kWide, 0, 0},   {kWide, 0, 3},   {kWide, 2, 0},   {kWide, 5, 1},
  };
  for (const Case c : cases) {
    SCOPED_TRACE(testing::Message() << "target " << int(c.target) << " at " << c.position << " from byte "
                                    << c.offset);
    TLabel plain;
    TLabel engine;
    buildDigits(plain, c.target, 32);
    buildDigits(engine, c.target, 32);
    if (c.target == kWide) {
      // "0A1A2A..." read as bytes.
      for (auto* s : {&plain, &engine}) {
        auto* units = static_cast<char16_t*>(s->data());
        for (int32_t i = 0; i < 10; ++i) units[i] = char16_t(units[i] | 'A' << 8);
      }
    }
    const uint8_t sourceEncoding = c.target == kNarrow ? kWide : kNarrow;
    const auto* bytes = static_cast<const char*>(plain.data()) + c.offset;
    const TLabelArg own(QELapi::TextRef(sourceEncoding, bytes));
    const ArgText copy(Text{sourceEncoding, unitsOfBytes(bytes, sourceEncoding)});
    int32_t plainPosition = c.position;
    int32_t enginePosition = c.position;
    plain.writeAt(&plainPosition, own);
    engine.formatAt(&enginePosition, copy.arg());
    expectSame(plain, engine, plainPosition, enginePosition);
  }
}

// ---- A failed allocation ----

// A copy that needs a bigger buffer leaves the string as it was when the
// buffer cannot be had; none of it is written into the old one first.
struct FailureCase {
  const char* name;
  std::function<void(TLabel&, const TLabelArg&)> run;
  bool throws;
};

const FailureCase kFailures[] = {
    {"append", [](TLabel& s, const TLabelArg& t) { s.append(t); }, true},
    {"writeAt", [](TLabel& s, const TLabelArg& t) { s.writeAt(nullptr, t); }, true},
    {"writeAt inside",
     [](TLabel& s, const TLabelArg& t) {
       int32_t at = 2;
       s.writeAt(&at, t);
     },
     true},
    {"writeRangeAt",
     [](TLabel& s, const TLabelArg& t) {
       int32_t at = 1;
       s.writeRangeAt(&at, t, 2, 30);
     },
     true},
    {"assign", [](TLabel& s, const TLabelArg& t) { s.assign(t); }, true},
    {"prepend", [](TLabel& s, const TLabelArg& t) { s.prepend(t); }, true},
    {"assignNarrow", [](TLabel& s, const TLabelArg&) { s.assignNarrow("a text longer than sixteen"); }, false},
};

TEST(TLabelPlainCopy, FailedAllocationLeavesTheStringAsItWas) {
  qeltest::AllocationHooks hooks;
  for (const FailureCase& c : kFailures) {
    for (const uint8_t encoding : {kNarrow, kWide}) {
      SCOPED_TRACE(testing::Message() << c.name << " in " << int(encoding));
      {
        TLabel s;
        build(s, Start::Roomy, encoding);
        const void* buffer = s.data();
        const TLabelArg longer(u"a text longer than sixteen");
        hooks.failAll();
        if (c.throws) {
          EXPECT_THROW(c.run(s, longer), std::bad_alloc);
        } else {
          EXPECT_NO_THROW(c.run(s, longer));
        }
        hooks.failAt(0);
        EXPECT_EQ(s.data(), buffer);
        EXPECT_EQ(s.capacity(), uint32_t(kRoomy));
        EXPECT_EQ(qeltest::unitsOf(s), u"hello");
      }
      EXPECT_EQ(hooks.live(), 0);
    }
  }
}

}  // namespace
