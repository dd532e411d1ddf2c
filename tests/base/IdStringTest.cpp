/*
 * Checks identifiers in each form they take: the binary record of a count and its bytes, the
 * hexadecimal and grouped literals, and the words read from a token stream. Small helpers turn an
 * identifier into a byte vector or a string, so that cases can be written as tables of expected
 * bytes. Objects that are read into often start with a stray byte, so a read that keeps old
 * content fails. Later tests cover comparison, hashing, byte edits, the hand-over of buffers and
 * generated identifiers.
 */
#include "base/IdString.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/Random.h"
#include "base/TLabel.h"
#include "base/TokenStream.h"
#include "tests/TestSupport.h"

namespace {

using QELbase::IdString;
using qeltest::bytesOf;
using qeltest::HostCreator;
using qeltest::streamOf;
using Bytes = std::vector<uint8_t>;

// The identifier has to copy the bytes: callers pass temporary lists that are gone before it is
// used.
IdString idOf(const Bytes& bytes) { return IdString(bytes.data(), int32_t(bytes.size())); }

Bytes bytesOf(const QELapi::ID& id) {
  const uint8_t* b = id.bytes();
  return b ? Bytes(b, b + id.length()) : Bytes();
}

std::string hexOf(const IdString& id) {
  std::ostringstream out;
  id.writeLiteral(out, false);
  return out.str();
}

std::string groupedOf(const IdString& id) {
  std::ostringstream out;
  id.writeLiteral(out, true);
  return out.str();
}

IdString parsed(const std::string& text) {
  // The identifier starts with one byte, so a parse that finds nothing has to clear it; otherwise
  // an empty text would come back as 0xEE.
  IdString id(Bytes{0xEE}.data(), 1);
  id.parse(QELapi::TextRef(text.c_str()));
  return id;
}

// Allocation counter for the checks that a bad stored count allocates nothing.
// An identifier made outside the library, seen only through the interface.
class ForeignId final : public qeltest::StubParam<QELapi::ID> {
 public:
  explicit ForeignId(Bytes bytes) : m_bytes(std::move(bytes)) {}
  void destroy(uint32_t) override {}
  const TLabel& typeName() const override { return m_name; }
  int32_t toStream(std::ostream&, int32_t) const override { return -1; }
  // Type code and name match the library's own, so only the concrete class can tell the two apart.
  // The compare below is a stub that returns 0, so a nonzero result cannot come from here.
  uint32_t typeCode() const override { return IdString::kTypeCode; }
  const uint8_t* bytes() const override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
  int32_t compare(const QELapi::ID&) const override { return 0; }
  int32_t length() const override { return int32_t(m_bytes.size()); }
  void set(const void*, int32_t) override {}

 private:
  Bytes m_bytes;
  TLabel m_name{"IdString"};
};

// Binary form: golden bytes of the count-and-bytes record.
TEST(IdStringBinary, WritesCountThenBytes) {
  struct Case {
    Bytes id;
    Bytes record;
  };
  const Case cases[] = {
      {{}, {0x00, 0x00, 0x00, 0x00}},
      {{0x01, 0xAB}, {0x02, 0x00, 0x00, 0x00, 0x01, 0xAB}},
      {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
       {0x10, 0x00, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55,
        0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
  };
  for (const Case& c : cases) {
    const IdString id = idOf(c.id);
    std::stringstream s(std::ios::in | std::ios::out | std::ios::binary);
    // The record is a four-byte count, lowest byte first, and then the bytes. The size covers
    // both, so two bytes give 6 and sixteen give 20.
    EXPECT_EQ(id.size(), int32_t(c.record.size()));
    EXPECT_EQ(id.toStream(s, 0), int32_t(c.record.size()));
    EXPECT_EQ(bytesOf(s), c.record);

    IdString back(Bytes{0x5A}.data(), 1);
    EXPECT_EQ(back.fromStream(s, 0, IdString::kTypeCode), int32_t(c.record.size()));
    EXPECT_EQ(bytesOf(back), c.id);
  }
}

TEST(IdStringBinary, WritesAndReadsAtTheOffset) {
  auto s = streamOf(Bytes(3, 0xCC));
  EXPECT_EQ(idOf({0x7F}).toStream(s, 3), 5);
  EXPECT_EQ(bytesOf(s), (Bytes{0xCC, 0xCC, 0xCC, 0x01, 0x00, 0x00, 0x00, 0x7F}));
  IdString back;
  EXPECT_EQ(back.fromStream(s, 3, 0), 5);
  EXPECT_EQ(bytesOf(back), Bytes{0x7F});
}

// Stored counts are outside input: each bad record is an error code, the
// identifier is left empty, and nothing is allocated for a count the stream
// cannot hold.
TEST(IdStringBinary, BadRecordsAreErrorsWithoutAllocation) {
  struct Case {
    const char* what;
    Bytes record;
    int32_t result;
  };
  // Two codes keep apart what is wrong. A count that is negative or as large as 0x7FFFFFFF is out
  // of range whatever the stream holds, while 0x40000000 and 5 are allowed as counts and fail only
  // because the stream ends first.
  const Case cases[] = {
      {"count cut short", {0x02, 0x00}, kStreamBeyondLimit},
      {"bytes cut short", {0x05, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03}, kStreamBeyondLimit},
      {"huge count", {0xFF, 0xFF, 0xFF, 0x7F, 0x01}, kStreamLengthOutOfRange},
      {"count beyond the stream", {0x00, 0x00, 0x00, 0x40, 0x01}, kStreamBeyondLimit},
      {"negative count", {0xFF, 0xFF, 0xFF, 0xFF, 0x01}, kStreamLengthOutOfRange},
      {"most negative count", {0x00, 0x00, 0x00, 0x80}, kStreamLengthOutOfRange},
  };
  for (const Case& c : cases) {
    IdString id(Bytes{1, 2, 3}.data(), 3);
    auto s = streamOf(c.record);
    {
      qeltest::AllocationHooks hooks;
      EXPECT_EQ(id.fromStream(s, 0, IdString::kTypeCode), c.result) << c.what;
      EXPECT_EQ(hooks.allocations(), 0) << c.what;
    }
    EXPECT_EQ(id.length(), 0) << c.what;
    EXPECT_EQ(id.bytes(), nullptr) << c.what;
  }
}

TEST(IdStringBinary, StreamFailuresPassThrough) {
  auto in = streamOf({0x01, 0x00, 0x00, 0x00, 0x01});
  in.setstate(std::ios::failbit);
  IdString id;
  EXPECT_EQ(id.fromStream(in, 0, 0), kStreamReadFailed);
  EXPECT_EQ(id.fromStream(in, -4, 0), kStreamInvalid);

  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  out.setstate(std::ios::badbit);
  EXPECT_EQ(idOf({1}).toStream(out, 0), kStreamWriteFailed);
}

TEST(IdStringText, HexadecimalLiteral) {
  struct Case {
    Bytes id;
    const char* text;
  };
  const Case cases[] = {
      {{}, "0x"},
      {{0x01, 0xAB}, "0x01AB"},
      {{0x00}, "0x00"},
      {{0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}, "0xFEDCBA9876543210"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hexOf(idOf(c.id)), c.text);
    EXPECT_EQ(bytesOf(parsed(c.text)), c.id) << c.text;
  }
}

// Symbols are the digits and the letters without I, O, Y and Z, in value
// order; bits are taken five at a time from the top of the first byte.
TEST(IdStringText, GroupedLiteral) {
  struct Case {
    Bytes id;
    const char* text;
  };
  // The literal is the byte count and then the symbols in groups of four. 0xFF splits into 11111
  // and 111, padded to 11100: 31 is X and 28 is U. 0x01AB gives 00000, 00110, 10101 and 10000, or
  // 06MG. Five bytes are 40 bits and need no padding.
  const Case cases[] = {
      {{}, "0"},
      {{0x00}, "1-00"},
      {{0xFF}, "1-XU"},
      {{0x01, 0xAB}, "2-06MG"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "5-XXXX-XXXX"},
      {Bytes(16, 0x00), "16-0000-0000-0000-0000-0000-0000-00"},
      {Bytes(16, 0xFF), "16-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XU"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(groupedOf(idOf(c.id)), c.text);
    EXPECT_EQ(bytesOf(parsed(c.text)), c.id) << c.text;
  }
}

TEST(IdStringText, AlphabetInValueOrder) {
  // The 5-bit values 0 to 31 in a row fill exactly 20 bytes.
  Bytes packed(20, 0);
  for (int v = 0; v < 32; ++v) {
    for (int b = 0; b < 5; ++b) {
      // Bits are numbered from the top of byte 0, and each value goes in highest bit first. For v
      // = 1 only b = 4 is set: bit 9, which is 0x40 in byte 1.
      const int bit = v * 5 + b;
      if ((v >> (4 - b)) & 1) packed[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    }
  }
  EXPECT_EQ(groupedOf(idOf(packed)), "20-0123-4567-89AB-CDEF-GHJK-LMNP-QRST-UVWX");
  EXPECT_EQ(bytesOf(parsed("20-0123-4567-89ab-cdef-ghjk-lmnp-qrst-uvwx")), packed);
}

TEST(IdStringText, ParseRules) {
  struct Case {
    const char* text;
    Bytes id;
  };
  // Parsing keeps what it has when the text goes wrong. A lone hexadecimal digit is the high half
  // of its byte. In 2-06 MG ten bits arrive before the blank: 00000001 makes 0x01, and the
  // leftover 10 is filled with zeros to 0x80. In 2G6MG the leading 10000 of G turns the first byte
  // into 0x81. The huge count is not reached, since the text ends after two symbols.
  const Case cases[] = {
      {"0x01ab", {0x01, 0xAB}},
      {"0X01Ab", {0x01, 0xAB}},
      {"0x1", {0x10}},
      {"0x123", {0x12, 0x30}},
      {"0x12g4", {0x12}},
      {"id = 0x12", {0x12}},  // text before the first digit is skipped
      {"x0x12", {0x12}},
      {"", {}},
      {"no digits", {}},
      {"0", {}},
      {"2", {}},                // nothing after the count
      {"2abc", {}},             // a lower-case letter right after the count ends the read
      {"2G6MG", {0x81, 0xAB}},  // an upper-case one is a symbol
      {"2-0-6-M-G", {0x01, 0xAB}},
      {"2-06MG-XXXX", {0x01, 0xAB}},   // stops once the count is complete
      {"3-06MG", {0x01, 0xAB, 0x00}},  // leftover bits make one more byte
      {"2-06 MG", {0x01, 0x80}},       // a blank ends the read
      {"2-06IMG", {0x01, 0x80}},       // I is no symbol
      {"1-I0", {}},
      {"99999999999999999999-00", {0x00, 0x00}},
  };
  for (const Case& c : cases) EXPECT_EQ(bytesOf(parsed(c.text)), c.id) << c.text;
}

TEST(IdStringText, ParsesWideText) {
  IdString id;
  id.parse(QELapi::TextRef(QELapi::kWide, u"\u263A 2-06mg"));
  EXPECT_EQ(bytesOf(id), (Bytes{0x01, 0xAB}));
  id.parse(QELapi::TextRef(QELapi::kWide, u"0x01\u0100"));
  EXPECT_EQ(bytesOf(id), Bytes{0x01});
  id.parse(QELapi::TextRef(QELapi::kWide, nullptr));
  EXPECT_EQ(id.length(), 0);
}

TEST(IdStringText, EveryLengthRoundTrips) {
  // A fixed seed gives the same bytes on every run. Lengths 0 to 41 cover each remainder modulo 5,
  // and with it each amount of padding in the last symbol: one byte leaves 3 bits over, five leave
  // none.
  std::mt19937 bits(7);
  for (int32_t n = 0; n <= 41; ++n) {
    Bytes bytes(static_cast<size_t>(n));
    for (uint8_t& b : bytes) b = uint8_t(bits());
    const IdString id = idOf(bytes);
    EXPECT_EQ(bytesOf(parsed(groupedOf(id))), bytes) << n;
    EXPECT_EQ(bytesOf(parsed(hexOf(id))), bytes) << n;

    std::stringstream s(std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_EQ(id.toStream(s, 0), 4 + n);
    IdString back;
    EXPECT_EQ(back.fromStream(s, 0, IdString::kTypeCode), 4 + n);
    EXPECT_EQ(back.compare(id), 0) << n;
  }
}

TEST(IdStringText, ParamTextIsTheGroupedLiteral) {
  std::ostringstream out;
  idOf({0x01, 0xAB}).writeText(out, 3, nullptr);
  EXPECT_EQ(out.str(), "2-06MG");
}

TEST(IdStringText, ToTextNeedsAnOwnedNarrowBufferOf128) {
  const IdString id = idOf(Bytes(16, 0xFF));
  const std::string literal = "16-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XU";

  // The UTF-16 label is turned into an 8-bit one with room for 128, and its old text is gone. The
  // result is the length without the terminator.
  TLabel wide(u"previous");
  EXPECT_EQ(id.toText(wide), int32_t(literal.size()));
  EXPECT_EQ(wide.encoding(), QELapi::kNarrow);
  EXPECT_EQ(wide.capacity(), 128u);
  EXPECT_EQ(std::string(static_cast<const char*>(wide.data())), literal);

  // Too long for the room: cut at the room less one.
  const IdString longId = idOf(Bytes(80, 0x00));
  TLabel cut;
  EXPECT_EQ(longId.toText(cut), 127);
  EXPECT_EQ(std::string(static_cast<const char*>(cut.data())), groupedOf(longId).substr(0, 127));

  // A large owned 8-bit buffer is kept.
  TLabel large;
  large.reserveNarrow(300, false);
  void* const buffer = large.data();
  EXPECT_EQ(longId.toText(large), int32_t(groupedOf(longId).size()));
  EXPECT_EQ(large.data(), buffer);
  EXPECT_EQ(std::string(static_cast<const char*>(large.data())), groupedOf(longId));

  QELbase::Owned<QELapi::TString> text(id.newText());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(text->data())), literal);
}

TEST(IdString, ComparesLengthFirstThenUnsignedBytes) {
  struct Case {
    Bytes a;
    Bytes b;
    int32_t result;
  };
  // Length decides before content, so FF FF sorts below three zero bytes. The last case would come
  // out reversed if bytes were compared as signed, where 0x80 is less than 0x7F. The result is
  // exactly -1, 0 or 1, and swapping the operands negates it.
  const Case cases[] = {
      {{}, {}, 0},
      {{}, {0x00}, -1},
      {{0xFF, 0xFF}, {0x00, 0x00, 0x00}, -1},
      {{0x00, 0x00, 0x00}, {0xFF, 0xFF}, 1},
      {{0xFF}, {0x01}, 1},
      {{0x01}, {0xFF}, -1},
      {{0x01, 0x02, 0x03}, {0x01, 0x02, 0x03}, 0},
      {{0x01, 0x02, 0x03}, {0x01, 0x02, 0x04}, -1},
      {{0x80, 0x00}, {0x7F, 0xFF}, 1},
  };
  for (const Case& c : cases) {
    const IdString a = idOf(c.a);
    const IdString b = idOf(c.b);
    EXPECT_EQ(a.compare(b), c.result);
    EXPECT_EQ(b.compare(a), -c.result);
    EXPECT_EQ(a == b, c.result == 0);
    EXPECT_EQ(a != b, c.result != 0);
    EXPECT_EQ(a < b, c.result < 0);
    EXPECT_EQ(a <= b, c.result <= 0);
    EXPECT_EQ(a > b, c.result > 0);
    EXPECT_EQ(a >= b, c.result >= 0);
  }
}

TEST(IdString, WorksWithIdentifiersMadeElsewhere) {
  ForeignId foreign({0x10, 0x20});
  IdString copy(foreign);
  EXPECT_EQ(bytesOf(copy), (Bytes{0x10, 0x20}));
  EXPECT_EQ(copy.compare(foreign), 0);
  EXPECT_EQ(idOf({0x10, 0x21}).compare(foreign), 1);

  // Same name and code, but not this library's object: nothing to take over.
  EXPECT_EQ(IdString::from(foreign), nullptr);
  copy.takeFrom(foreign);
  EXPECT_EQ(copy.length(), 0);
  EXPECT_EQ(foreign.length(), 2);
}

TEST(IdString, Constructors) {
  EXPECT_EQ(bytesOf(IdString(0x04030201u, 0xDDCCBBAAu)),
            (Bytes{0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB, 0xCC, 0xDD}));
  EXPECT_EQ(IdString(nullptr, 5).length(), 0);
  EXPECT_EQ(IdString(Bytes{1}.data(), 0).length(), 0);

  IdString id = idOf({9, 8, 7});
  id.setFromWords(1, 2);
  EXPECT_EQ(bytesOf(id), (Bytes{1, 0, 0, 0, 2, 0, 0, 0}));
  id = idOf({5});
  EXPECT_EQ(bytesOf(id), Bytes{5});
  const IdString& same = id;
  id = same;
  EXPECT_EQ(bytesOf(id), Bytes{5});
  // The source is the identifier's own buffer, so set must not free it before the byte is copied.
  // The assignment to itself above asks the same.
  id.set(id.bytes(), 1);
  EXPECT_EQ(bytesOf(id), Bytes{5});
  id.clear();
  EXPECT_EQ(id.bytes(), nullptr);
}

TEST(IdString, ParamBasics) {
  const IdString a = idOf({1, 2});
  const IdString b;
  EXPECT_EQ(a.typeCode(), 18u);
  EXPECT_EQ(&a.typeName(), &b.typeName());
  EXPECT_EQ(std::string(static_cast<const char*>(a.typeName().data())), "IdString");
  QELbase::Owned<QELapi::Param> copy(a.clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(static_cast<IdString*>(copy.get())->compare(a), 0);
}

TEST(IdString, BufferOwnership) {
  IdString a = idOf({1, 2, 3});
  const uint8_t* const buffer = a.bytes();

  IdString b;
  b.takeFrom(a);
  EXPECT_EQ(b.bytes(), buffer);
  EXPECT_EQ(a.length(), 0);
  EXPECT_EQ(a.bytes(), nullptr);
  b.takeFrom(b);
  EXPECT_EQ(b.bytes(), buffer);

  uint8_t* detached = b.detach();
  EXPECT_EQ(detached, buffer);
  EXPECT_EQ(b.length(), 0);

  a.adopt(detached, 3);
  EXPECT_EQ(bytesOf(a), (Bytes{1, 2, 3}));
  // Here release lets go of the buffer without freeing it, so the address is saved first and freed
  // at the end of the test.
  uint8_t* const held = const_cast<uint8_t*>(a.bytes());
  a.release();
  EXPECT_EQ(a.length(), 0);
  QELbase::release(held);
}

TEST(IdString, XorWith) {
  struct Case {
    Bytes a;
    Bytes b;
    bool extend;
    Bytes result;
  };
  // Without extend the left length stands and further bytes on the right are ignored. With it the
  // shorter side counts as zeros past its end, so 12 34 comes through unchanged and an empty
  // identifier becomes a copy.
  const Case cases[] = {
      {{0x0F, 0xF0}, {0xFF, 0xFF, 0x12, 0x34}, false, {0xF0, 0x0F}},
      {{0x0F, 0xF0}, {0xFF, 0xFF, 0x12, 0x34}, true, {0xF0, 0x0F, 0x12, 0x34}},
      {{0x01, 0x02, 0x03}, {0x01}, true, {0x00, 0x02, 0x03}},
      {{}, {0xAB, 0xCD}, true, {0xAB, 0xCD}},
      {{}, {0xAB, 0xCD}, false, {}},
  };
  for (const Case& c : cases) {
    IdString a = idOf(c.a);
    a.xorWith(idOf(c.b), c.extend);
    EXPECT_EQ(bytesOf(a), c.result);
  }
}

TEST(IdString, Fold) {
  struct Case {
    Bytes id;
    int32_t n;
    Bytes result;
  };
  // The last n bytes are cut off and XORed onto the front. At most half the length, rounded down,
  // can go, and -1 asks for that maximum: five bytes with n = 4 lose two, and 04 and 05 land on 01
  // and 02. A single byte has no half to give and stays.
  const Case cases[] = {
      {{0x01, 0x02, 0x03, 0x04, 0x05}, 4, {0x01 ^ 0x04, 0x02 ^ 0x05, 0x03}},
      {{0x01, 0x02, 0x03, 0x04, 0x05}, -1, {0x01 ^ 0x04, 0x02 ^ 0x05, 0x03}},
      {{0x01, 0x02, 0x03, 0x04, 0x05}, 1, {0x01 ^ 0x05, 0x02, 0x03, 0x04}},
      {{0x01, 0x02, 0x03, 0x04, 0x05}, 0, {0x01, 0x02, 0x03, 0x04, 0x05}},
      {{0xAA, 0x55}, 9, {0xFF}},
      {{0xAA}, 1, {0xAA}},
      {{}, 1, {}},
  };
  for (const Case& c : cases) {
    IdString id = idOf(c.id);
    id.fold(c.n);
    EXPECT_EQ(bytesOf(id), c.result) << c.n;
  }
}

TEST(IdString, Hash) {
  struct Case {
    Bytes id;
    uint32_t hash;
  };
  // Byte i is XORed into byte i mod 4, lowest first. In the last case the bottom byte gets 01, 05
  // and FF, which leaves FB, and the top one 04 and 08, which leave 0C.
  const Case cases[] = {
      {{}, 0},
      {{0x01}, 0x00000001},
      {{0x01, 0x02, 0x03, 0x04}, 0x04030201},
      {{0x01, 0x02, 0x03, 0x04, 0x05}, 0x04030204},
      {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF}, 0x0C0404FB},
  };
  for (const Case& c : cases) EXPECT_EQ(idOf(c.id).hash(), c.hash);
}

TEST(IdString, PutAndGetBytesAreCutAtTheEnd) {
  struct Case {
    Bytes put;
    int32_t position;
    Bytes result;
  };
  // Writing does not make the identifier longer: A3 has no room and is dropped, and a position at
  // the end or below zero writes nothing.
  const Case cases[] = {
      {{0xA1, 0xA2}, 1, {0x00, 0xA1, 0xA2, 0x00}},
      {{0xA1, 0xA2, 0xA3}, 2, {0x00, 0x00, 0xA1, 0xA2}},
      {{0xA1}, 4, {0x00, 0x00, 0x00, 0x00}},
      {{0xA1}, -1, {0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    IdString id = idOf(Bytes(4, 0));
    id.putBytes(c.put.data(), int32_t(c.put.size()), c.position);
    EXPECT_EQ(bytesOf(id), c.result) << c.position;
  }

  const IdString id = idOf({1, 2, 3, 4});
  uint8_t out[4];
  // The filler shows what was touched. Asked for 4 bytes from position 2, getBytes finds two and
  // pads with zeros; asked for 3 from the end, it writes three zeros and leaves the fourth byte at
  // EE.
  std::fill(out, out + 4, 0xEE);
  id.getBytes(out, 4, 2);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{3, 4, 0, 0}));
  std::fill(out, out + 4, 0xEE);
  id.getBytes(out, 3, 4);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0, 0, 0, 0xEE}));
}

struct ReadCase {
  const char* text;
  bool result;
  Bytes id;
  const char* report;  // a piece of the report, or null for none
};

TEST(IdStringRead, WordsOfTheTextForm) {
  // One set may stand before the literal, but not two. Gen is refused because the keyword is
  // matched with its case. Input that ends before a literal fails without a report, unlike a wrong
  // word.
  const ReadCase cases[] = {
      {"0x01AB", true, {0x01, 0xAB}, nullptr},
      {"2-06MG", true, {0x01, 0xAB}, nullptr},
      {"set 0x01", true, {0x01}, nullptr},
      {"# a comment\n  0", true, {}, nullptr},
      {"7zz", true, {}, nullptr},  // a malformed literal is read as far as it goes
      {"xyz", false, {}, "Expected ID literal or gen"},
      {"Gen", false, {}, "Expected ID literal or gen"},
      {"set set", false, {}, "Expected ID literal or gen"},
      {"set", false, {}, nullptr},
      {"   ", false, {}, nullptr},
  };
  for (const ReadCase& c : cases) {
    QELbase::TokenStream stream;
    std::ostringstream log;
    stream.setLogStream(&log);
    ASSERT_TRUE(stream.setInputText(c.text));
    IdString id(Bytes{0x99}.data(), 1);
    EXPECT_EQ(id.readFrom(stream), c.result) << c.text;
    if (c.result) {
      EXPECT_EQ(bytesOf(id), c.id) << c.text;
    }
    if (c.report) {
      EXPECT_NE(log.str().find(c.report), std::string::npos) << c.text << ": " << log.str();
    } else {
      EXPECT_EQ(log.str(), "") << c.text;
    }
  }
}

TEST(IdStringRead, LeavesTheNextWord) {
  QELbase::TokenStream stream;
  ASSERT_TRUE(stream.setInputText("set 0x0102 next"));
  IdString id;
  ASSERT_TRUE(id.readFrom(stream));
  TLabel word;
  ASSERT_TRUE(stream.readToken(word));
  EXPECT_TRUE(word == "next");
}

TEST(IdStringRead, ThroughTheCreator) {
  QELbase::Creator creator;
  ASSERT_TRUE(creator.setInputText("set 2-06MG gen"));
  IdString id;
  // The calls share one input and move along it: the literal, then gen, then the end of the text,
  // where reading fails.
  ASSERT_TRUE(id.readText(creator));
  EXPECT_EQ(bytesOf(id), (Bytes{0x01, 0xAB}));
  ASSERT_TRUE(id.readText(creator));
  EXPECT_EQ(id.length(), IdString::kGeneratedLength);
  EXPECT_FALSE(id.readText(creator));

  HostCreator host(false);
  EXPECT_FALSE(id.readText(host));

  // The registry makes identifiers for the keyword "id".
  ASSERT_TRUE(creator.setInputText("0x0102"));
  QELbase::Owned<QELapi::Param> made(creator.create("key", "id"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->typeCode(), IdString::kTypeCode);
  EXPECT_EQ(bytesOf(*static_cast<IdString*>(made.get())), (Bytes{0x01, 0x02}));
}

TEST(IdStringGenerate, GenIsSixteenFreshBytes) {
  QELbase::TokenStream stream;
  ASSERT_TRUE(stream.setInputText("gen set gen"));
  IdString a;
  IdString b;
  ASSERT_TRUE(a.readFrom(stream));
  ASSERT_TRUE(b.readFrom(stream));
  EXPECT_EQ(a.length(), IdString::kGeneratedLength);
  EXPECT_EQ(b.length(), IdString::kGeneratedLength);
  // Generated one right after the other: the bytes must still differ.
  EXPECT_NE(a.compare(b), 0);
}

TEST(IdStringGenerate, LeavesTheLibraryGeneratorAlone) {
  QELbase::Random::seed(1234);
  // The generator is seeded, asked for its first number and seeded again. If generate drew from
  // it, the next number after that would be a later one of the sequence and not the first.
  const int32_t first = QELbase::Random::next();
  QELbase::Random::seed(1234);
  IdString id;
  ASSERT_TRUE(id.generate());
  EXPECT_EQ(QELbase::Random::next(), first);
}

}  // namespace
