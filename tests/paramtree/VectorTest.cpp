/*
 * Checks the vector of three doubles through each way its coordinates enter and leave: setters,
 * copies from other implementations of the interface, text, and a binary body of 24 bytes. Failing
 * reads get special attention, since the coordinates read before the failure are kept and the rest
 * stay as they were. The tests therefore start from vectors with known values, so that an
 * untouched coordinate can be told from a read one. Comparison and the order of the interface's
 * methods are covered too.
 */
#include "paramtree/Vector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/TLabel.h"
#include "base/TokenStream.h"
#include "qel/Creator.h"
#include "tests/TestSupport.h"

namespace {

using qeltest::bytesOf;
using qeltest::HostCreator;
using qeltest::HostVector;
using qeltest::slotOf;
using qeltest::streamOf;
using qeltest::TextSource;
using Bytes = std::vector<uint8_t>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// These numbers pin the positions of the virtual methods. Inserting or moving one shifts those
// after it, and a caller built against the former order would then call the wrong method.
TEST(VectorSlots, FollowTheHostInterfaceOrder) {
  using V = QELapi::Vector;
  EXPECT_EQ(slotOf(&V::destroy), 0);
  EXPECT_EQ(slotOf(&V::typeCode), 8);
  EXPECT_EQ(slotOf(&V::get), 9);
  EXPECT_EQ(slotOf(&V::set), 10);
  EXPECT_EQ(slotOf(&V::getX), 11);
  EXPECT_EQ(slotOf(&V::setX), 12);
  EXPECT_EQ(slotOf(&V::getY), 13);
  EXPECT_EQ(slotOf(&V::setY), 14);
  EXPECT_EQ(slotOf(&V::getZ), 15);
  EXPECT_EQ(slotOf(&V::setZ), 16);
}

// Compares exactly, without tolerance. It cannot tell -0.0 from 0.0, and a NaN would never match.
void expectCoordinates(const QELapi::Vector& v, double x, double y, double z) {
  EXPECT_EQ(v.getX(), x);
  EXPECT_EQ(v.getY(), y);
  EXPECT_EQ(v.getZ(), z);
}

TEST(Vector, IdentityOfTheClass) {
  Vector v;
  expectCoordinates(v, 0, 0, 0);
  EXPECT_EQ(v.typeCode(), 45u);
  EXPECT_EQ(v.size(), 24);
  EXPECT_STREQ(static_cast<const char*>(v.typeName().data()), "Vector");
  // Equal addresses mean that all vectors share one name label and none carries its own.
  EXPECT_EQ(&v.typeName(), &Vector(1, 2, 3).typeName());
}

TEST(Vector, CopiesFromAnyImplementationOfTheInterface) {
  const HostVector host(1.5, -2, 3e10);
  Vector made(host);
  expectCoordinates(made, 1.5, -2, 3e10);

  Vector assigned(7, 8, 9);
  // The cast picks the assignment from the interface, which can rely only on the virtual getters
  // because the source is not a library Vector.
  assigned = static_cast<const QELapi::Vector&>(HostVector(-1, -2, -3));
  expectCoordinates(assigned, -1, -2, -3);

  const Vector library(4, 5, 6);
  Vector fromInterface(static_cast<const QELapi::Vector&>(library));
  expectCoordinates(fromInterface, 4, 5, 6);
  // Self-assignment through the interface must leave the coordinates as they are.
  fromInterface = static_cast<const QELapi::Vector&>(fromInterface);
  expectCoordinates(fromInterface, 4, 5, 6);
}

TEST(Vector, SettersAndCloneIndependentOfTheOriginal) {
  Vector v;
  v.set(1, 2, 3);
  v.setY(20);
  double x = 0, y = 0, z = 0;
  v.get(&x, &y, &z);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(z, 3);
  QELbase::Owned<QELapi::Param> copy(v.clone());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->typeCode(), 45u);
  // Changing the original after cloning shows that the copy has its own coordinates: its z stays
  // 3.
  v.setZ(-1);
  expectCoordinates(static_cast<const QELapi::Vector&>(*copy), 1, 20, 3);
}

struct TextCase {
  double x, y, z;
  const char* text;
};

// Numbers are written with six significant digits, so 1234567 becomes 1.23457e+06 and the text
// form can lose precision.
const TextCase kTexts[] = {
    {0, 0, 0, "0 0 0"},
    {1, 2.5, -3, "1 2.5 -3"},
    {3.14159265, 0.1, 1234567, "3.14159 0.1 1.23457e+06"},
    {1e-5, -1e100, 100, "1e-05 -1e+100 100"},
};

class Texts : public ::testing::TestWithParam<TextCase> {};

TEST_P(Texts, WriteThreeNumbersSeparatedByBlanks) {
  const TextCase& c = GetParam();
  std::ostringstream out;
  Vector(c.x, c.y, c.z).writeText(out, 2, nullptr);
  EXPECT_EQ(out.str(), c.text);
}

TEST_P(Texts, ReadBackToSixSignificantDigits) {
  const TextCase& c = GetParam();
  TextSource source(c.text);
  Vector v(9, 9, 9);
  ASSERT_TRUE(v.readFrom(source.stream()));
  // Rounding to six digits is off by at most 5e-6 of the value: 1234567 reads back as 1234570, 3
  // away where about 6 is allowed. For 0 the tolerance is 0, so the match must be exact.
  EXPECT_NEAR(v.getX(), c.x, std::fabs(c.x) * 5e-6);
  EXPECT_NEAR(v.getY(), c.y, std::fabs(c.y) * 5e-6);
  EXPECT_NEAR(v.getZ(), c.z, std::fabs(c.z) * 5e-6);
  EXPECT_EQ(source.log(), "");
}

INSTANTIATE_TEST_SUITE_P(All, Texts, ::testing::ValuesIn(kTexts));

TEST(Vector, ReadStopsAtTheFirstFailureKeepingWhatWasRead) {
  TextSource source("1 2 east");
  Vector v(7, 8, 9);
  EXPECT_FALSE(v.readFrom(source.stream()));
  expectCoordinates(v, 1, 2, 9);
  EXPECT_THAT(source.log(), ::testing::HasSubstr("Expected a real number, but got:  east"));

  // The same vector is read again: x becomes 4, then the text ends, so y keeps the 2 of the first
  // read and z its initial 9.
  TextSource shortText("4");
  EXPECT_FALSE(v.readFrom(shortText.stream()));
  expectCoordinates(v, 4, 2, 9);
}

// Body from the layout: x, y, z as little-endian IEEE 754 doubles.
const Bytes kBody = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,   // 1.0
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0,   // -2.0
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F};  // 0.5

TEST(Vector, WritesTheBodyAtTheOffset) {
  std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
  stream << "abc";
  // The result counts the bytes written, not the position reached, and the three bytes in front
  // must survive.
  EXPECT_EQ(Vector(1, -2, 0.5).toStream(stream, 3), 24);
  Bytes expected = {'a', 'b', 'c'};
  expected.insert(expected.end(), kBody.begin(), kBody.end());
  EXPECT_EQ(bytesOf(stream), expected);
}

TEST(Vector, ReadsTheBodyAtTheOffset) {
  Bytes file = {0xEE, 0xEE};
  file.insert(file.end(), kBody.begin(), kBody.end());
  std::stringstream stream = streamOf(file);
  Vector v;
  EXPECT_EQ(v.fromStream(stream, 2, 0), 24);
  expectCoordinates(v, 1, -2, 0.5);
}

TEST(Vector, TruncatedBodyGivesAStreamErrorKeepingTheCoordinatesRead) {
  // A coordinate changes only once all its eight bytes are there: with 15 bytes kept, x is 1 while
  // y still has its old 8. No cut keeps all 24 bytes, so z stays 9 throughout.
  struct Cut {
    std::size_t kept;
    double x, y;
  };
  for (const Cut& cut :
       {Cut{0, 7, 8}, Cut{7, 7, 8}, Cut{8, 1, 8}, Cut{15, 1, 8}, Cut{16, 1, -2}, Cut{23, 1, -2}}) {
    std::stringstream stream = streamOf(Bytes(kBody.begin(), kBody.begin() + std::ptrdiff_t(cut.kept)));
    Vector v(7, 8, 9);
    EXPECT_EQ(v.fromStream(stream, 0, 45), kStreamBeyondLimit) << cut.kept;
    expectCoordinates(v, cut.x, cut.y, 9);
  }
  std::stringstream stream = streamOf(kBody);
  Vector v;
  // A negative offset must give a negative result in both directions, not a byte count.
  EXPECT_LT(v.fromStream(stream, -8, 45), 0);
  EXPECT_LT(v.toStream(stream, -8), 0);
}

TEST(Vector, BinaryRoundTripKeepsEveryBit) {
  const Vector original(-0.0, std::numeric_limits<double>::denorm_min(),
                        -std::numeric_limits<double>::infinity());
  std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_EQ(original.toStream(stream, 0), 24);
  Vector back(1, 1, 1);
  ASSERT_EQ(back.fromStream(stream, 0, 45), 24);
  // The sign bit is checked on its own because -0.0 == 0.0 would hide its loss.
  EXPECT_TRUE(std::signbit(back.getX()));
  EXPECT_EQ(back.getY(), original.getY());
  EXPECT_EQ(back.getZ(), original.getZ());
}

struct CompareCase {
  Vector a, b;
  int32_t result;
};

// A NaN is neither less nor greater than another number, so that coordinate counts as equal and
// the next one decides: {NaN, 1, 0} against zeros gives 1 by its y. With three NaNs nothing
// decides and the result is 0, so a result of 0 does not prove equal coordinates.
const CompareCase kCompares[] = {
    {{1, 5, 0}, {1, 2, 9}, 1},          {{1, 2, 3}, {1, 2, 4}, -1},     {{1, 2, 3}, {1, 2, 3}, 0},
    {{0, 9, 9}, {1, 0, 0}, -1},         {{kNaN, 1, 0}, {0, 0, 0}, 1},   {{0, kNaN, -1}, {0, 0, 0}, -1},
    {{kNaN, kNaN, kNaN}, {1, 2, 3}, 0}, {{-0.0, 0, 0}, {0.0, 0, 0}, 0},
};

class Compares : public ::testing::TestWithParam<CompareCase> {};

TEST_P(Compares, XThenYThenZDecide) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(Vector::compare(c.a, c.b), c.result);
  // Swapping the operands must negate the result, also where a NaN is passed over.
  EXPECT_EQ(Vector::compare(c.b, c.a), -c.result);
}

INSTANTIATE_TEST_SUITE_P(All, Compares, ::testing::ValuesIn(kCompares));

TEST(Vector, ReadsThroughTheLibrarysCreator) {
  QELbase::Creator creator;
  creator.setInputText("1.5 -2 3e3");
  Vector v;
  EXPECT_TRUE(v.readText(creator));
  expectCoordinates(v, 1.5, -2, 3000);
}

TEST(Vector, ForeignCreatorIsRefused) {
  // This creator implements the interface but is not the library's own, so readText must return
  // false and leave the vector untouched.
  HostCreator creator(true);
  Vector v(1, 2, 3);
  EXPECT_FALSE(v.readText(creator));
  expectCoordinates(v, 1, 2, 3);
}

}  // namespace
