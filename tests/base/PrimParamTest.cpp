/*
 * Tests the family of parameters that hold one primitive value, in its three forms: the object,
 * its text and its binary body. Tables list cases per member type, and parameterized suites run
 * each row as its own test through helpers that hide the type: prim builds an object, valueOf
 * widens its value to double, and readAs parses text into a fresh object. The type code ties these
 * together, since the factory chooses the class by it and valueOf chooses its cast by it. A failed
 * read must leave the old value in place, so the tests start from known values and check them
 * afterwards.
 */
#include "base/PrimParam.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "base/Creator.h"
#include "base/TLabel.h"
#include "base/TokenStream.h"
#include "qel/Creator.h"
#include "tests/TestSupport.h"

namespace {

using qeltest::bytesOf;
using qeltest::HostCreator;
using qeltest::slotOf;
using qeltest::streamOf;
using qeltest::TextSource;
using Bytes = std::vector<uint8_t>;
using QELbase::Owned;

// The caller owns the result, and the tests put it in an Owned. The type comes from the argument,
// or is named where a plain literal would give int.
template <class T>
QELapi::Param* prim(T value) {
  return new PrimParam<T>(value);
}

// The value of any member of the family, widened; exact for every 32-bit integer.
double valueOf(const QELapi::Param& param) {
  // The static casts are valid only if the type code matches the object's real class, so a class
  // that reports a wrong code would be read as the wrong type here.
  switch (param.typeCode()) {
    case 1:
      return static_cast<const QELapi::PrimP<bool>&>(param).value();
    case 2:
      return static_cast<const QELapi::PrimP<char>&>(param).value();
    case 3:
      return static_cast<const QELapi::PrimP<unsigned char>&>(param).value();
    case 4:
      return static_cast<const QELapi::PrimP<short>&>(param).value();
    case 5:
      return static_cast<const QELapi::PrimP<unsigned short>&>(param).value();
    case 6:
      return static_cast<const QELapi::PrimP<int>&>(param).value();
    case 7:
      return static_cast<const QELapi::PrimP<unsigned int>&>(param).value();
    case 8:
      return static_cast<const QELapi::PrimP<float>&>(param).value();
    case 9:
      return static_cast<const QELapi::PrimP<double>&>(param).value();
  }
  // Records the failure and carries on. Without it the 0 returned below would look like the value
  // of a new object.
  ADD_FAILURE() << "not a primitive: " << param.typeCode();
  return 0;
}

// Reads the text into a new object of the code's class, holding 7 before.
struct ReadOutcome {
  // What the reader returned. The value beside it is taken after the call whether or not the read
  // succeeded.
  bool ok;
  double value;
  std::string log;
};

template <class T>
ReadOutcome readAs(const char* text) {
  TextSource source(text);
  // For bool the cast turns 7 into true, which is why failed bool reads in the table expect 1 and
  // the other failed reads expect 7.
  PrimParam<T> param(static_cast<T>(7));
  const bool ok = param.readFrom(source.stream());
  return {ok, double(param.value()), source.log()};
}

std::string textOf(const QELapi::Param& param) {
  std::ostringstream out;
  // The second argument is 3 here and 0 in the direct calls further down. The expected text is the
  // bare value in both.
  param.writeText(out, 3, nullptr);
  return out.str();
}

template <class T>
void expectPrimSlots() {
  using P = QELapi::PrimP<T>;
  // The positions are part of the interface: a function added or moved ahead of these would shift
  // the later numbers, and callers that go by position would reach the wrong one.
  EXPECT_EQ(slotOf(&P::destroy), 0);
  EXPECT_EQ(slotOf(&P::typeName), 1);
  EXPECT_EQ(slotOf(&P::fromStream), 4);
  EXPECT_EQ(slotOf(&P::typeCode), 8);
  EXPECT_EQ(slotOf(&P::get), 9);
  EXPECT_EQ(slotOf(&P::value), 10);
  EXPECT_EQ(slotOf(&P::setValue), 11);
}

TEST(PrimParamSlots, FollowTheHostInterfaceOrder) {
  expectPrimSlots<bool>();
  expectPrimSlots<char>();
  expectPrimSlots<unsigned int>();
  expectPrimSlots<double>();
}

// Class name, code and width of every member, and the registry's maker.
struct MemberCase {
  // The number that createPrimParam takes and typeCode returns. valueOf switches on the same
  // numbers.
  int32_t code;
  const char* name;
  int32_t size;
};

// Codes run from 1 to 9 without a gap. The size is the length of the binary body in bytes, which
// the Bodies tests compare with the bytes written.
const MemberCase kMembers[] = {
    {1, "PrimParam<bool>", 1},           {2, "PrimParam<char>", 1},
    {3, "PrimParam<unsigned char>", 1},  {4, "PrimParam<short>", 2},
    {5, "PrimParam<unsigned short>", 2}, {6, "PrimParam<int>", 4},
    {7, "PrimParam<unsigned int>", 4},   {8, "PrimParam<float>", 4},
    {9, "PrimParam<double>", 8},
};

class Members : public ::testing::TestWithParam<MemberCase> {};

TEST_P(Members, FactoryMakesTheClassOfTheCodeHoldingZero) {
  const MemberCase& c = GetParam();
  Owned<QELapi::Param> made(QELparam::createPrimParam(c.code));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->typeCode(), uint32_t(c.code));
  // Compared as a C string, so the name's data has to end with a zero byte.
  EXPECT_STREQ(static_cast<const char*>(made->typeName().data()), c.name);
  EXPECT_EQ(made->size(), c.size);
  EXPECT_EQ(valueOf(*made), 0.0);
  Owned<QELapi::Param> other(QELparam::createPrimParam(c.code));
  // Compares addresses, not text: two objects of one class must return the very same name object,
  // not two equal ones.
  EXPECT_EQ(&made->typeName(), &other->typeName()) << "one shared name per class";
}

INSTANTIATE_TEST_SUITE_P(All, Members, ::testing::ValuesIn(kMembers));

TEST(PrimParamFactory, OtherCodesGiveNull) {
  // 0 and 10 lie just outside the valid range of 1 to 9. The rest are negative or further above
  // it.
  for (const int32_t code : {0, 10, 11, -1, 30, 45, 75}) {
    EXPECT_EQ(QELparam::createPrimParam(code), nullptr) << code;
  }
}

TEST(PrimParam, CloneIsAnIndependentCopyOfTheSameClass) {
  PrimParam<short> original(-1234);
  Owned<QELapi::Param> copy(original.clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->typeCode(), 4u);
  // Changing the original after the copy was made shows that the two share no storage.
  original.setValue(5);
  EXPECT_EQ(valueOf(*copy), -1234.0);
  EXPECT_EQ(original.get(), 5);
}

// Text written by each member.
struct WriteCase {
  // A function and not a ready object, so the table owns nothing and each test builds and frees
  // its own parameter.
  QELapi::Param* (*make)();
  const char* text;
};

// The character types are written as numbers, so char(-1) gives "-1" and not a raw byte. Reals get
// six significant digits: 1234567 becomes 1.23457e+06 while 123456 still fits, and 0.0001 stays in
// plain form while 0.00001 turns into 1e-05. The lowest int is spelled as a subtraction because
// 2147483648 does not fit an int literal.
const WriteCase kWrites[] = {
    {[] { return prim(true); }, "1"},
    {[] { return prim(false); }, "0"},
    {[] { return prim(char(-1)); }, "-1"},
    {[] { return prim(char(-128)); }, "-128"},
    {[] { return prim<unsigned char>(255); }, "255"},
    {[] { return prim<short>(-32768); }, "-32768"},
    {[] { return prim<unsigned short>(65535); }, "65535"},
    {[] { return prim<int>(-2147483647 - 1); }, "-2147483648"},
    {[] { return prim<unsigned int>(4294967295u); }, "4294967295"},
    {[] { return prim(0.1); }, "0.1"},
    {[] { return prim(3.14159265); }, "3.14159"},
    {[] { return prim(-0.5); }, "-0.5"},
    {[] { return prim(100.0); }, "100"},
    {[] { return prim(123456.0); }, "123456"},
    {[] { return prim(1234567.0); }, "1.23457e+06"},
    {[] { return prim(0.0001); }, "0.0001"},
    {[] { return prim(0.00001); }, "1e-05"},
    {[] { return prim(1e100); }, "1e+100"},
    {[] { return prim(0.0); }, "0"},
    {[] { return prim(3.14159265f); }, "3.14159"},
    {[] { return prim(2.5e-7f); }, "2.5e-07"},
};

class Writes : public ::testing::TestWithParam<WriteCase> {};

TEST_P(Writes, ValueAloneWithoutLineEnd) {
  Owned<QELapi::Param> param(GetParam().make());
  EXPECT_EQ(textOf(*param), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(All, Writes, ::testing::ValuesIn(kWrites));

// A decimal comma and digit grouping, as some host locales have them.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The character with value 3 asks for groups of three digits. With this locale an ordinary
  // stream insertion would turn 1234567 into 1.234.567 and 1234.5 into 1.234,5.
  std::string do_grouping() const override { return "\3"; }
};

TEST(PrimParam, NumbersIgnoreTheStreamsLocale) {
  std::ostringstream out;
  // The locale takes ownership of the facet, so the bare new needs no delete.
  out.imbue(std::locale(std::locale::classic(), new CommaPunct));
  PrimParam<double>(1234.5).writeText(out, 0, nullptr);
  out << ' ';
  PrimParam<int>(1234567).writeText(out, 0, nullptr);
  EXPECT_EQ(out.str(), "1234.5 1234567");
}

// Text read into each member: the low bits of the integer, reals rounded to
// the member's precision, the bool words; failures keep the old value 7.
struct ReadCase {
  // Points to readAs for one member type. The value in a row is the one expected after the call,
  // also when the read fails, and the message is looked for only in failing rows.
  ReadOutcome (*read)(const char*);
  const char* text;
  bool ok;
  double value;
  const char* message;
};

// Integers out of range are not errors but keep their low bits: 300 - 256 = 44 for unsigned char,
// 200 - 256 = -56 for char, 70000 - 65536 = 4464 for short, and -1 sets every bit of an unsigned
// type. Reals too large for float become infinity with the same sign. The bool words ignore case,
// and a number in quotes is accepted. One bad character refuses the whole word: 12abc is not read
// as 12, and the message quotes the word in full.
const ReadCase kReads[] = {
    {&readAs<unsigned char>, "300", true, 44, ""},
    {&readAs<unsigned char>, "-1", true, 255, ""},
    {&readAs<char>, "200", true, -56, ""},
    {&readAs<short>, "70000", true, 4464, ""},
    {&readAs<unsigned short>, "-1", true, 65535, ""},
    {&readAs<int>, "-2147483648", true, -2147483648.0, ""},
    {&readAs<int>, "\"12\"", true, 12, ""},
    {&readAs<unsigned int>, "4294967295", true, 4294967295.0, ""},
    {&readAs<unsigned int>, "2147483648", true, 2147483648.0, ""},
    {&readAs<unsigned int>, "-1", true, 4294967295.0, ""},
    {&readAs<unsigned int>, "123", true, 123, ""},
    {&readAs<bool>, "TRUE", true, 1, ""},
    {&readAs<bool>, "On", true, 1, ""},
    {&readAs<bool>, "1", true, 1, ""},
    {&readAs<bool>, "false", true, 0, ""},
    {&readAs<bool>, "OFF", true, 0, ""},
    {&readAs<bool>, "0", true, 0, ""},
    {&readAs<double>, "3.14159265", true, 3.14159265, ""},
    {&readAs<double>, "-1e-300", true, -1e-300, ""},
    {&readAs<float>, "0.1", true, double(0.1f), ""},
    {&readAs<float>, "1e39", true, std::numeric_limits<double>::infinity(), ""},
    {&readAs<float>, "-1e300", true, -std::numeric_limits<double>::infinity(), ""},
    {&readAs<float>, "3.4028234e38", true, double(std::numeric_limits<float>::max()), ""},
    {&readAs<bool>, "yes", false, 1, "Expected [true | on | 1 | false | off | 0], but got:  yes"},
    {&readAs<bool>, "", false, 1, "Expected [true | on | 1 | false | off | 0], but got:  EOF"},
    {&readAs<int>, "12abc", false, 7, "Expected an integer, but got:  12abc"},
    {&readAs<unsigned int>, "4294967296x", false, 7, "Expected an integer, but got:  4294967296x"},
    {&readAs<char>, "1.5", false, 7, "Expected an integer, but got:  1.5"},
    {&readAs<double>, "abc", false, 7, "Expected a real number, but got:  abc"},
    {&readAs<float>, "1,5", false, 7, "Expected a real number, but got:  1,5"},
};

class Reads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Reads, KeepTheLowBitsOrReport) {
  const ReadCase& c = GetParam();
  const ReadOutcome got = c.read(c.text);
  EXPECT_EQ(got.ok, c.ok);
  // An exact comparison, which also works for the infinities. The 0.1f row widens the float on
  // both sides, because double 0.1 is a different number.
  EXPECT_EQ(got.value, c.value);
  if (c.ok) {
    // A successful read must write nothing to the log, even when it dropped high bits.
    EXPECT_EQ(got.log, "");
  } else {
    EXPECT_THAT(got.log, ::testing::HasSubstr(c.message));
  }
}

INSTANTIATE_TEST_SUITE_P(All, Reads, ::testing::ValuesIn(kReads));

// A comment command before the number runs once, for every integer member.
template <class T>
int32_t quoteLevelAfterReading(const char* text) {
  TextSource source(text);
  PrimParam<T> param;
  EXPECT_TRUE(param.readFrom(source.stream())) << text;
  EXPECT_EQ(double(param.value()), 42.0) << text;
  // The level tells how often the command took effect. A reader that went back over the comment
  // for a second try would not leave it at 1.
  return source.stream().quoteLevel();
}

TEST(PrimText, ACommentCommandBeforeTheNumberRunsOnce) {
  // The second text puts spaces before both the command and the number, so skipping blanks must
  // not repeat or lose the command.
  for (const char* text : {"#!quote+\n42", "  #!quote+\n  42"}) {
    EXPECT_EQ(quoteLevelAfterReading<int>(text), 1) << text;
    EXPECT_EQ(quoteLevelAfterReading<unsigned int>(text), 1) << text;
  }
}

// What each member writes, its text reader reads back as the same value
// (floats and doubles to 6 significant digits).
template <class T>
bool textRoundTrips(T value) {
  std::ostringstream out;
  PrimParam<T>(value).writeText(out, 0, nullptr);
  TextSource source(out.str().c_str());
  PrimParam<T> back;
  if (!back.readFrom(source.stream())) return false;
  if constexpr (std::is_floating_point_v<T>) {
    // Six significant digits can be off by half a unit in the last one, at worst 0.000005 for a
    // leading digit of 1, hence the relative limit of 5e-6. For example 123456.7 is written as
    // 123457: it is off by 0.3, and the limit is about 0.62.
    return std::fabs(double(back.value()) - double(value)) <= std::fabs(double(value)) * 5e-6;
  } else {
    return back.value() == value;
  }
}

// The integers sit at the ends of their ranges. The two smallest reals are the lowest normal
// numbers, and rounding to six digits takes them slightly below that, so the reader must accept
// subnormal values too: -1.17549435e-38 is written as -1.17549e-38.
TEST(PrimParam, TextRoundTripsEveryMember) {
  EXPECT_TRUE(textRoundTrips(true));
  EXPECT_TRUE(textRoundTrips(false));
  EXPECT_TRUE(textRoundTrips(char(-128)));
  EXPECT_TRUE(textRoundTrips<unsigned char>(255));
  EXPECT_TRUE(textRoundTrips<short>(-32768));
  EXPECT_TRUE(textRoundTrips<unsigned short>(65535));
  EXPECT_TRUE(textRoundTrips<int>(-2147483647 - 1));
  EXPECT_TRUE(textRoundTrips<int>(2147483647));
  EXPECT_TRUE(textRoundTrips<unsigned int>(4294967295u));
  EXPECT_TRUE(textRoundTrips<unsigned int>(2147483647u));
  EXPECT_TRUE(textRoundTrips(3.4028234e38f));
  EXPECT_TRUE(textRoundTrips(-1.17549435e-38f));
  EXPECT_TRUE(textRoundTrips(1.7976931348623157e308 / 2));
  EXPECT_TRUE(textRoundTrips(-2.2250738585072014e-308));
  EXPECT_TRUE(textRoundTrips(123456.7));
}

// Bodies of the family, from the layout: little-endian, two's complement,
// IEEE 754, bool one byte.
struct BodyCase {
  QELapi::Param* (*make)();
  Bytes bytes;
};

// The lowest byte comes first, so 0x1234 is stored as 34 12 and the short -2, which is 0xFFFE, as
// FE FF. For -0.15625f, equal to -1.25 times 2 to the power -3, the exponent field is 127 - 3 =
// 124; with the sign and fraction bits this gives 0xBE200000, stored as 00 00 20 BE.
const BodyCase kBodies[] = {
    {[] { return prim(true); }, {0x01}},
    {[] { return prim(false); }, {0x00}},
    {[] { return prim(char(-2)); }, {0xFE}},
    {[] { return prim<unsigned char>(200); }, {0xC8}},
    {[] { return prim<short>(-2); }, {0xFE, 0xFF}},
    {[] { return prim<unsigned short>(0x1234); }, {0x34, 0x12}},
    {[] { return prim<int>(0x01020304); }, {0x04, 0x03, 0x02, 0x01}},
    {[] { return prim<int>(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
    {[] { return prim<unsigned int>(0xCAFEBABE); }, {0xBE, 0xBA, 0xFE, 0xCA}},
    {[] { return prim(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
    {[] { return prim(-0.15625f); }, {0x00, 0x00, 0x20, 0xBE}},
    {[] { return prim(1.0); }, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
    {[] { return prim(-2.5); }, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0}},
};

class Bodies : public ::testing::TestWithParam<BodyCase> {};

TEST_P(Bodies, WriteTheLayoutAtTheOffset) {
  Owned<QELapi::Param> param(GetParam().make());
  const Bytes& body = GetParam().bytes;
  ASSERT_EQ(param->size(), int32_t(body.size()));
  std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
  // Filler ahead of the body. It must come through unchanged, which shows that the body starts at
  // byte 100 and nothing before it is touched.
  stream << std::string(100, '\xAA');
  EXPECT_EQ(param->toStream(stream, 100), int32_t(body.size()));
  Bytes expected(100, 0xAA);
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(bytesOf(stream), expected);
}

TEST_P(Bodies, ReadTheLayoutAtTheOffset) {
  Owned<QELapi::Param> expected(GetParam().make());
  // Made by the factory from the expected object's code, so it has the same class but holds zero
  // until the read.
  Owned<QELapi::Param> param(QELparam::createPrimParam(int32_t(expected->typeCode())));
  Bytes file = {0x55, 0x55, 0x55};
  file.insert(file.end(), GetParam().bytes.begin(), GetParam().bytes.end());
  std::stringstream stream = streamOf(file);
  // Three bytes of other data come first, so reading from the start would give a wrong value. The
  // result is the number of bytes used, and the last argument, which differs between these tests,
  // does not change it.
  EXPECT_EQ(param->fromStream(stream, 3, 0xFFFF), int32_t(GetParam().bytes.size()));
  EXPECT_EQ(valueOf(*param), valueOf(*expected));
}

TEST_P(Bodies, TruncatedBodyGivesAStreamErrorAndKeepsTheValue) {
  Owned<QELapi::Param> expected(GetParam().make());
  Owned<QELapi::Param> param(QELparam::createPrimParam(int32_t(expected->typeCode())));
  const Bytes& body = GetParam().bytes;
  // Tries each shorter length, from an empty stream to one byte too few. For the one-byte members
  // that is just the empty stream.
  for (std::size_t kept = 0; kept < body.size(); ++kept) {
    std::stringstream stream = streamOf(Bytes(body.begin(), body.begin() + std::ptrdiff_t(kept)));
    EXPECT_LT(param->fromStream(stream, 0, 0), 0) << kept << " bytes";
    // The bytes that did arrive must not reach the value, so the reader has to have the whole body
    // before it stores anything.
    EXPECT_EQ(valueOf(*param), 0.0);
  }
  std::stringstream stream = streamOf(body);
  // The body is complete here, but the offset lies before the start or far past the end. Both must
  // give a negative result.
  EXPECT_LT(param->fromStream(stream, -1, 0), 0);
  EXPECT_LT(param->fromStream(stream, 1 << 30, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(All, Bodies, ::testing::ValuesIn(kBodies));

// A C++ bool may hold only true or false, so the byte has to be tested against zero and not copied
// in. As a result 0x02, 0x80 and 0xFF come back as 0x01 when written.
TEST(PrimParam, AnyNonZeroBoolByteReadsAsTrueAndWritesAsOne) {
  for (const uint8_t byte : {0x01, 0x02, 0x80, 0xFF}) {
    std::stringstream in = streamOf({byte});
    PrimParam<bool> param;
    EXPECT_EQ(param.fromStream(in, 0, 1), 1);
    EXPECT_TRUE(param.value()) << int(byte);
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    EXPECT_EQ(param.toStream(out, 0), 1);
    EXPECT_EQ(bytesOf(out), Bytes{0x01});
  }
}

TEST(PrimParam, ReadsThroughTheLibrarysCreator) {
  QELbase::Creator creator;
  std::ostringstream log;
  creator.setLogStream(&log);
  // The four parameters share this input and each read takes the next word, so the order of the
  // calls below matters: 300 goes to small as 44, On to flag, 2.5 to real, and x to number, which
  // refuses it and keeps 9.
  creator.setInputText("300 On 2.5 x");
  PrimParam<unsigned char> small;
  PrimParam<bool> flag;
  PrimParam<float> real;
  PrimParam<int> number(9);
  EXPECT_TRUE(small.readText(creator));
  EXPECT_TRUE(flag.readText(creator));
  EXPECT_TRUE(real.readText(creator));
  EXPECT_EQ(small.value(), 44);
  EXPECT_TRUE(flag.value());
  EXPECT_EQ(real.value(), 2.5f);
  EXPECT_FALSE(number.readText(creator));
  EXPECT_EQ(number.value(), 9);
  EXPECT_THAT(log.str(), ::testing::HasSubstr("Expected an integer, but got:  x"));
}

// Text is read only through the library's own Creator. With another implementation of the
// interface readText returns false and leaves the value alone.
TEST(PrimParam, ForeignCreatorIsRefused) {
  HostCreator creator(true);
  PrimParam<int> param(3);
  EXPECT_FALSE(param.readText(creator));
  EXPECT_EQ(param.value(), 3);
}

}  // namespace
