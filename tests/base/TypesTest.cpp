/*
 * Fixes the mapping between type codes and keywords, the creation of parameters from either, and
 * the order of two parameters. Creation tries the built-in types first and then the registered
 * factories, oldest first. Comparison settles nulls and type codes before it looks at values, and
 * leaves types without a built-in order to registered functions. Those registrations are shared by
 * the whole program, so a test that adds one must take it away again. The recording functions note
 * their calls in gAsked and gCompared, which lets tests check who was asked and in what order.
 */
#include "base/Types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/IdString.h"
#include "base/TLabel.h"
#include "base/TransformMatrix.h"
#include "qel/PrimP.h"
#include "tests/TestSupport.h"

namespace {

using QELbase::Types;

// The returned string is a copy, so it stays valid after the argument is gone.
std::string narrow(TLabelArg text) { return text.narrowText(true); }

// A parameter of any code holding a number, for the factory and compare paths.
class FakeParam final : public qeltest::StubParam<>, public QELbase::Allocated {
 public:
  FakeParam(uint32_t code, double value) : m_code(code), m_value(value) {}
  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override {
    // The name is returned by reference and so has to outlive the call; one static label serves
    // all instances.
    static const TLabel name("FakeParam");
    return name;
  }
  QELapi::Param* clone() const override { return QEL_NEW FakeParam(*this); }
  uint32_t typeCode() const override { return m_code; }
  double value() const { return m_value; }

 private:
  uint32_t m_code;
  double m_value;
};

// A primitive value as the host interface shows it.
template <class T>
class FakePrim final : public qeltest::StubParam<QELapi::PrimP<T>>, public QELbase::Allocated {
 public:
  FakePrim(uint32_t code, T value) : m_code(code), m_value(value) {}
  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override {
    static const TLabel name("FakePrim");
    return name;
  }
  uint32_t typeCode() const override { return m_code; }
  T get() const override { return m_value; }
  T value() const override { return m_value; }
  void setValue(T value) override { m_value = value; }

 private:
  uint32_t m_code;
  T m_value;
};

using Owned = QELbase::Owned<QELapi::Param>;

// Used in both directions: from code to name, and from name to code, where -1 stands for an
// unknown keyword.
struct NameCase {
  int32_t code;
  const char* name;
};

TEST(Types, TypeNameOfEveryCode) {
  // Several codes share a name, for example 17, 22, 59 and 70 are all "list", so a name cannot be
  // turned back into the code it came from.
  const NameCase cases[] = {
      {0, "NULL"},
      {1, "bool"},
      {2, "char"},
      {3, "uchar"},
      {4, "short"},
      {5, "ushort"},
      {6, "int"},
      {7, "uint"},
      {8, "float"},
      {9, "double"},
      {11, "string"},
      {12, "mlist"},
      {13, "mesh"},
      {80, "mesh"},
      {16, "texture"},
      {17, "list"},
      {22, "list"},
      {59, "list"},
      {70, "list"},
      {18, "id"},
      {20, "parray"},
      {26, "textureMesh"},
      {30, "null"},
      {31, "transformMatrix"},
      {32, "bitmap"},
      {43, "bitmap"},
      {33, "static"},
      {34, "listbox"},
      {35, "combobox"},
      {36, "button"},
      {37, "checkbox"},
      {38, "textedit"},
      {76, "textedit"},
      {39, "intedit"},
      {40, "realedit"},
      {41, "slider"},
      {42, "rollout"},
      {63, "rollout"},
      {45, "vector"},
      {46, "constantcontrol"},
      {49, "fileChooser"},
      {50, "symlink"},
      {54, "imageControl"},
      {58, "imageControl"},
      {66, "imageControl"},
      {55, "filter"},
      {75, "time"},
      {10054, "project"},
      {10066, "downloadQueue"},
      {10073, "bulletin"},
      {10076, "permgroup"},
      {10083, "ReportConnections"},
      {10084, "ReportInstall"},
      {10086, "ReportSelection"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(narrow(Types::typeName(c.code)), c.name) << c.code;
}

TEST(Types, CodesWithoutKeywordAreNoTypeName) {
  // Codes 100002 to 100004 belong here although typeId returns them for keywords: they have no
  // name in this direction. The two extreme values check that a lookup stays within its bounds.
  const int32_t codes[] = {10, 14, 15, 19, 21, 23,    25,     27,     28,     29, 44,        47,       48, 52,
                           53, 56, 57, 60, 61, 62,    64,     65,     67,     68, 69,        71,       72, 73,
                           74, 77, 78, 79, 81, 10004, 100002, 100003, 100004, -1, INT32_MIN, INT32_MAX};
  for (const int32_t code : codes) EXPECT_EQ(narrow(Types::typeName(code)), "NO_TYPE_NAME") << code;
}

TEST(Types, TypeNameIsAnEightBitView) {
  // The label refers to text it does not own, so that text has to outlast the call.
  TLabelArg name = Types::typeName(59);
  EXPECT_EQ(name.encoding(), QELapi::kNarrow);
  EXPECT_FALSE(name.ownsBuffer());
}

TEST(Types, TypeIdOfKeywords) {
  // A shared name gives one fixed code: "list" gives 59 and "textedit" gives 76. "mesh" and
  // "textureMesh" give 100002 and 100003, not the 13 and 26 that typeName maps to these words.
  // Three other keywords give 70, whose own name is "list".
  const NameCase cases[] = {
      {1, "bool"},
      {11, "string"},
      {12, "mlist"},
      {100002, "mesh"},
      {16, "texture"},
      {59, "list"},
      {18, "id"},
      {20, "parray"},
      {100003, "textureMesh"},
      {30, "null"},
      {31, "transformMatrix"},
      {32, "bitmap"},
      {76, "textedit"},
      {63, "rollout"},
      {66, "imageControl"},
      {75, "time"},
      {70, "tvertList"},
      {70, "textureMeshList"},
      {70, "textureList"},
      {100004, "currDateStr"},
      {10054, "project"},
      {10086, "ReportSelection"},
      {34, "listbox"},
      {49, "fileChooser"},
      // Exact comparison: case, whole text, no trimming.
      {-1, "NULL"},
      {-1, "List"},
      {-1, "list "},
      {-1, " list"},
      {-1, "lis"},
      {-1, "listx"},
      {-1, ""},
      {-1, "NO_TYPE_NAME"},
      {-1, "Bool"},
      {-1, "wstring"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(Types::typeId(c.name), c.code) << c.name;
}

TEST(Types, TypeIdOfUtf16AndNullStrings) {
  EXPECT_EQ(Types::typeId(u"list"), 59);
  EXPECT_EQ(Types::typeId(u"textureMesh"), 100003);
  // A comparison that cut each unit to eight bits would read this as "list" and return 59.
  EXPECT_EQ(Types::typeId(u"lis\u0174"), -1);  // the unit's low byte is "t"
  // An argument without any text is an unknown keyword, just like an empty one.
  EXPECT_EQ(Types::typeId(TLabelArg()), -1);
}

TEST(Types, BuiltInStringsForCodes11And100004) {
  for (const int32_t code : {11, 100004}) {
    Owned made(Types::create(code));
    ASSERT_NE(made, nullptr) << code;
    // Code 100004 matters only for the request; the object made for it is an ordinary string and
    // reports 11.
    EXPECT_EQ(made->typeCode(), 11u);
    const auto* label = static_cast<const TLabel*>(made.get());
    EXPECT_EQ(label->length(), 0);
    EXPECT_EQ(label->encoding(), QELapi::kWide);
    EXPECT_TRUE(label->ownsBuffer());
  }
}

TEST(Types, BuiltInIdentifierForCode18) {
  Owned made(Types::create(18));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->typeCode(), 18u);
  EXPECT_EQ(static_cast<QELbase::IdString*>(made.get())->length(), 0);
}

TEST(Types, BuiltInPrimitivesForCodes1To9) {
  for (int32_t code = 1; code <= 9; ++code) {
    Owned made(Types::create(code));
    ASSERT_NE(made, nullptr) << code;
    EXPECT_EQ(made->typeCode(), uint32_t(code));
    // Compare orders objects of these codes by value, so a second new object is expected to equal
    // the first.
    Owned zero(Types::create(code));
    EXPECT_EQ(Types::compare(made.get(), zero.get()), 0) << code;
  }
}

TEST(Types, BuiltInIdentityTransformForCode31) {
  Owned made(Types::create(31));
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->typeCode(), 31u);
  double values[16];
  static_cast<QELbase::TransformMatrix*>(made.get())->getValues(values);
  // Indices 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix, the places where i % 5 is 0.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(values[i], i % 5 == 0 ? 1.0 : 0.0) << i;
  // No built-in ordering: two different transforms are equal unless a
  // registered function orders them.
  double scaled[16] = {};
  for (int i = 0; i < 16; i += 5) scaled[i] = 2.0;
  // The explicit size is needed because the bytes of the doubles contain zeros. Sixteen doubles of
  // 8 bytes make the 128 that fromStream returns.
  std::stringstream stored(std::string(reinterpret_cast<const char*>(scaled), sizeof scaled));
  QELbase::TransformMatrix other;
  ASSERT_EQ(other.fromStream(stored, 0, 31), 128);
  EXPECT_EQ(Types::compare(made.get(), &other), 0);
}

TEST(Types, UnknownCodesWithoutFactoriesGiveNull) {
  // Codes 12 and 59 have keywords but no built-in creation, so without a factory they end in null
  // like the unknown ones. This relies on other tests having removed their factories.
  for (const int32_t code : {12, -1, 0, 59, 100002}) EXPECT_EQ(Types::create(code), nullptr) << code;
  EXPECT_EQ(Types::createByName("mlist"), nullptr);
  EXPECT_EQ(Types::createByName("nonsense"), nullptr);
}

// Factories that record the codes they were asked for.
std::vector<std::pair<char, int32_t>> gAsked;

// The call is recorded before the code is checked, so refused requests show up in gAsked too.
QELapi::Param* factoryA(int32_t code) {
  gAsked.emplace_back('A', code);
  return code == 600 ? QEL_NEW FakeParam(600, 1) : nullptr;
}

// Its codes overlap on purpose-built points: 600 is also answered by factoryA, which makes the
// order visible, and 11 is also a built-in type, which shows who comes first.
QELapi::Param* factoryB(int32_t code) {
  gAsked.emplace_back('B', code);
  return code == 500 || code == 600 || code == 11 ? QEL_NEW FakeParam(code, 2) : nullptr;
}

class Registered : public ::testing::Test {
 protected:
  void SetUp() override { gAsked.clear(); }
  void TearDown() override {
    // Leave no registration behind for the other tests of the program.
    for (int i = 0; i < 4; ++i) {
      Types::registerFactory(&factoryA, false);
      Types::registerFactory(&factoryB, false);
    }
  }
  // Hands over the record and empties it, so each call covers just the requests since the one
  // before.
  static std::vector<std::pair<char, int32_t>> asked() { return std::exchange(gAsked, {}); }
};

TEST_F(Registered, FactoriesAreAskedOldestFirstAndTheFirstAnswerWins) {
  Types::registerFactory(&factoryA, true);
  Types::registerFactory(&factoryB, true);
  // factoryA is asked first and refuses 500, so the request moves on to factoryB, whose object
  // holds 2.
  Owned b(Types::create(500));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<FakeParam*>(b.get())->value(), 2);
  EXPECT_EQ(asked(), (std::vector<std::pair<char, int32_t>>{{'A', 500}, {'B', 500}}));
  // Both factories could make 600, but factoryA is older. Its object holds 1 and factoryB is not
  // asked.
  Owned a(Types::create(600));
  EXPECT_EQ(static_cast<FakeParam*>(a.get())->value(), 1);
  EXPECT_EQ(asked(), (std::vector<std::pair<char, int32_t>>{{'A', 600}}));
  EXPECT_EQ(Types::create(700), nullptr);
  EXPECT_EQ(asked().size(), 2u);
}

TEST_F(Registered, BuiltInCodesNeverReachTheFactories) {
  Types::registerFactory(&factoryB, true);
  // factoryB would answer 11 with a FakeParam, so the empty record shows that the built-in string
  // was made without asking it.
  Owned made(Types::create(11));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->typeCode(), 11u);
  EXPECT_EQ(static_cast<TLabel*>(made.get())->length(), 0);
  EXPECT_TRUE(asked().empty());
}

TEST_F(Registered, UnknownKeywordAsksForMinusOne) {
  Types::registerFactory(&factoryA, true);
  // An unknown keyword is not stopped early: its -1 goes to the factories like any other code.
  // "mlist" is a known keyword, so it arrives as 12.
  EXPECT_EQ(Types::createByName("nonsense"), nullptr);
  EXPECT_EQ(Types::createByName("mlist"), nullptr);
  EXPECT_EQ(asked(), (std::vector<std::pair<char, int32_t>>{{'A', -1}, {'A', 12}}));
}

TEST_F(Registered, OneRemovalPerRegistration) {
  Types::registerFactory(&factoryB, false);  // absent list: nothing happens
  Types::registerFactory(&factoryB, true);
  Types::registerFactory(&factoryB, true);
  // Neither factory answers 700, so the search runs through the whole list and the number of
  // requests equals the number of entries: 2 here, 1 after one removal.
  EXPECT_EQ(Types::create(700), nullptr);
  EXPECT_EQ(asked().size(), 2u);
  Types::registerFactory(&factoryA, false);  // not in the list: nothing changes
  Types::registerFactory(&factoryB, false);
  EXPECT_EQ(Types::create(700), nullptr);
  EXPECT_EQ(asked().size(), 1u);
  Types::registerFactory(&factoryB, false);
  EXPECT_EQ(Types::create(500), nullptr);
  EXPECT_TRUE(asked().empty());
}

TEST_F(Registered, RemovalTakesTheOldestEqualEntry) {
  Types::registerFactory(&factoryA, true);
  Types::registerFactory(&factoryB, true);
  Types::registerFactory(&factoryA, true);
  // The list A, B, A becomes B, A. Removing the newest entry instead would leave A, B and reverse
  // the recorded order.
  Types::registerFactory(&factoryA, false);
  EXPECT_EQ(Types::create(700), nullptr);
  EXPECT_EQ(asked(), (std::vector<std::pair<char, int32_t>>{{'B', 700}, {'A', 700}}));
}

TEST_F(Registered, FailedBuiltInAllocationGivesNullWithoutAskingFactories) {
  Types::registerFactory(&factoryB, true);
  // The hooks come after the registration, so that step still gets its memory, and they end with
  // the test body, before TearDown runs.
  qeltest::AllocationHooks hooks;
  hooks.failAll();
  // A built-in code whose allocation fails ends in null; factoryB, which could answer 11, is not
  // used as a substitute.
  EXPECT_EQ(Types::create(11), nullptr);
  EXPECT_TRUE(asked().empty());
}

TEST(Types, CompareNullsAndTypeCodes) {
  FakeParam x(500, 0);
  // The values run against the codes, 9 for code 1 and -9 for code 9, so the results show that the
  // code decides before the value.
  FakeParam low(1, 9);
  FakeParam high(9, -9);
  // As an unsigned number this code would come after 1; compared as signed it comes before.
  FakeParam negative(0xFFFFFFFFu, 0);  // code -1 as a signed number
  EXPECT_EQ(Types::compare(nullptr, nullptr), 0);
  EXPECT_EQ(Types::compare(nullptr, &x), -1);
  EXPECT_EQ(Types::compare(&x, nullptr), 1);
  EXPECT_EQ(Types::compare(&low, &high), -1);
  EXPECT_EQ(Types::compare(&high, &low), 1);
  EXPECT_EQ(Types::compare(&negative, &low), -1);
  TLabel text("a");
  EXPECT_EQ(Types::compare(&high, &text), -1);  // 9 before 11
}

TEST(Types, CompareStrings) {
  struct Case {
    TLabel a, b;
    int sign;
  };
  // "A" comes before "a" because character codes are compared, a prefix comes before the longer
  // text, and the same text in narrow and wide form is equal.
  const Case cases[] = {
      {TLabel("abc"), TLabel("abd"), -1}, {TLabel("abd"), TLabel("abc"), 1},
      {TLabel("abc"), TLabel("abc"), 0},  {TLabel("A"), TLabel("a"), -1},
      {TLabel("ab"), TLabel("abc"), -1},  {TLabel("abc"), TLabel(u"abc"), 0},
      {TLabel(u"b"), TLabel("a"), 1},
  };
  for (const Case& c : cases) {
    const int32_t r = Types::compare(&c.a, &c.b);
    // Only the sign of a string comparison is fixed, so the result is reduced to -1, 0 or 1 before
    // the check.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << narrow(c.a) << " / " << narrow(c.b);
  }
}

struct PrimCase {
  Owned a, b;
  int32_t expected;
};

template <class T>
PrimCase prims(uint32_t codeA, T a, uint32_t codeB, T b, int32_t expected) {
  return {Owned(QEL_NEW FakePrim<T>(codeA, a)), Owned(QEL_NEW FakePrim<T>(codeB, b)), expected};
}

TEST(Types, ComparePrimitiveValues) {
  // NaN is neither less nor greater than 1.0, so both directions give 0. A result of 0 therefore
  // does not prove that two values are the same.
  const double nan = std::nan("");
  // Each pair is compared in its own type: 65535 as unsigned short and 0xFFFFFFFF as unsigned int
  // stay above 1, while -1 as int is below it.
  PrimCase cases[] = {
      prims<bool>(1, true, 1, false, 1),
      prims<bool>(1, false, 1, false, 0),
      prims<char>(2, -1, 2, 1, -1),
      prims<unsigned char>(3, 255, 3, 1, 1),
      prims<short>(4, -5, 4, 3, -1),
      prims<unsigned short>(5, 65535, 5, 1, 1),
      prims<int>(6, -1, 6, 1, -1),
      prims<int>(6, 7, 6, 7, 0),
      prims<unsigned int>(7, 0xFFFFFFFFu, 7, 1, 1),
      prims<float>(8, 1.5f, 8, 2.5f, -1),
      prims<double>(9, 2.5, 9, -1e300, 1),
      prims<double>(9, nan, 9, 1.0, 0),
      prims<double>(9, 1.0, 9, nan, 0),
  };
  for (const PrimCase& c : cases) {
    EXPECT_EQ(Types::compare(c.a.get(), c.b.get()), c.expected) << c.a->typeCode();
  }
  // Different types order by code alone: an int of 5 before a double of 1.0.
  FakePrim<int> five(6, 5);
  FakePrim<double> one(9, 1.0);
  EXPECT_EQ(Types::compare(&five, &one), -1);
  EXPECT_EQ(Types::compare(&one, &five), 1);
}

TEST(Types, CompareIdentifiersLengthFirst) {
  const uint8_t bytes[] = {1, 2, 3};
  const uint8_t other[] = {5};
  const uint8_t higher[] = {1, 3};
  // Length decides before content: {5} comes before {1, 2} although 5 is greater than 1. With
  // equal lengths the bytes decide, so {1, 3} comes after {1, 2}. The empty identifier comes
  // before {5}.
  QELbase::IdString two(bytes, 2), three(bytes, 3), five(other, 1), thirteen(higher, 2), empty;
  EXPECT_EQ(Types::compare(&two, &three), -1);
  EXPECT_EQ(Types::compare(&five, &two), -1);
  EXPECT_EQ(Types::compare(&thirteen, &two), 1);
  EXPECT_EQ(Types::compare(&two, &two), 0);
  EXPECT_EQ(Types::compare(&empty, &five), -1);
}

std::vector<int32_t> gCompared;

int32_t compareNothing(const QELapi::Param* a, const QELapi::Param*) {
  // This function records the code as a positive number and compareFakes records it as a negative
  // one, so a single list shows which of them ran and when.
  gCompared.push_back(static_cast<int32_t>(a->typeCode()));
  return 0;
}

// Both arguments are cast without a check, so while this function is registered, pairs that reach
// it must be FakeParam objects.
int32_t compareFakes(const QELapi::Param* a, const QELapi::Param* b) {
  gCompared.push_back(-static_cast<int32_t>(a->typeCode()));
  const double x = static_cast<const FakeParam*>(a)->value();
  const double y = static_cast<const FakeParam*>(b)->value();
  return y > x ? -1 : (x > y ? 1 : 0);
}

TEST(Types, CompareOtherCodesThroughRegisteredFunctions) {
  FakeParam a(500, 1), b(500, 2), m1(31, 1), m2(31, 2), n1(0, 1), n2(0, 2);
  gCompared.clear();
  // Code 31 has no built-in order, so the differing values 1 and 2 still give 0 while no function
  // is registered.
  EXPECT_EQ(Types::compare(&m1, &m2), 0);  // no function ordered them
  Types::registerCompare(&compareNothing, true);
  Types::registerCompare(&compareFakes, true);
  EXPECT_EQ(Types::compare(&a, &b), -1);
  EXPECT_EQ(Types::compare(&b, &a), 1);
  EXPECT_EQ(Types::compare(&a, &a), 0);
  // A 0 from compareNothing passes the question on to the next function, which gives 500, -500 for
  // each of the three calls. Comparing a with itself is no shortcut and asks both functions as
  // well.
  EXPECT_EQ(gCompared, (std::vector<int32_t>{500, -500, 500, -500, 500, -500}));
  gCompared.clear();
  EXPECT_EQ(Types::compare(&n1, &n2), 0);  // code 0 is always equal
  TLabel s1("x"), s2("y");
  // Strings have a built-in order, so the registered functions are not consulted and the record
  // stays empty.
  EXPECT_LT(Types::compare(&s1, &s2), 0);
  EXPECT_TRUE(gCompared.empty());
  Types::registerCompare(&compareFakes, false);
  Types::registerCompare(&compareNothing, false);
  // With both functions removed, the pair that was ordered before is equal again.
  EXPECT_EQ(Types::compare(&a, &b), 0);
  EXPECT_TRUE(gCompared.empty());
}

}  // namespace
