/*
 * Reads and writes named parameters through an instance and checks how related names change the
 * result: modifiers, aliases, random seeds, use switches and animation settings. Most tests are
 * tables whose rows build their parameters in a lambda, which the test body loads into a fresh
 * ContentInstance before calling one getter or setter. Failed reads are recognised by an output
 * that keeps its preset value. The seeded list tests compare against a separate computation of the
 * pick, and the last tests cover writing numbers, logging and rounding.
 */
#include "content/TransformContainer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/ErrorLog.h"
#include "controls/BoxControl.h"
#include "tests/content/ContentModelTestSupport.h"

namespace {

using qeltest::ContentInstance;
using qeltest::integer;
using qeltest::ProbeSpec;
using qeltest::real;
using qeltest::textValue;
using qeltest::vec;

// Preset into the output before a read. It lies outside the results expected in the tables, so
// finding it afterwards means that the getter wrote nothing.
constexpr double kAbsent = -12345.0;

// One read of a number: the parameters to load, the name to ask for, whether the lookup may search
// up, and the value expected, with kAbsent standing for a failed read.
struct RealCase {
  const char* story;
  std::vector<ProbeSpec> (*probes)();
  const char* name;
  bool searchUp;
  double expected;
};

class RealValues : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealValues, EvaluateAsTheNamesSay) {
  ContentInstance content(GetParam().probes());
  // The return value is not checked here; the preset shows whether the call wrote a result.
  double v = kAbsent;
  content.instance.getReal(GetParam().name, GetParam().searchUp, &v);
  EXPECT_NEAR(v, GetParam().expected, 1e-9) << GetParam().story;
}

// Rows use the parameter "a" together with names that extend it, such as "a factor" or "a rand
// seed". Where several modifiers are present, the expected number also fixes the order in which
// they apply in most rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, RealValues,
    ::testing::Values(
        RealCase{"a double",
                 [] {
                   return std::vector<ProbeSpec>{{"a", real(2.5)}};
                 },
                 "a", false, 2.5},
        RealCase{"an int",
                 [] {
                   return std::vector<ProbeSpec>{{"a", integer(3)}};
                 },
                 "a", false, 3},
        RealCase{"a bool",
                 [] {
                   return std::vector<ProbeSpec>{{"a", QEL_NEW PrimParam<bool>(true)}};
                 },
                 "a", false, 1},
        RealCase{"a text that names nothing",
                 [] {
                   // A text is taken as the name of another parameter. Nothing is called
                   // "nowhere", so the read fails instead of trying to convert the text.
                   return std::vector<ProbeSpec>{{"a", textValue("nowhere")}};
                 },
                 "a", false, kAbsent},
        RealCase{"an int 0 use switch hides the name",
                 [] {
                   // The switch has to be an int to count; the next row stores the same 0 as a
                   // double and the value stays visible.
                   return std::vector<ProbeSpec>{{"a", real(2)}, {"use a", integer(0)}};
                 },
                 "a", false, kAbsent},
        RealCase{"a use switch of another type is ignored",
                 [] {
                   return std::vector<ProbeSpec>{{"a", real(2)}, {"use a", real(0)}};
                 },
                 "a", false, 2},
        RealCase{"a seed without limits gives 0",
                 [] {
                   // The seed replaces the stored 9 altogether. Without limits the range collapses
                   // to 0.
                   return std::vector<ProbeSpec>{{"a", real(9)}, {"a rand seed", real(7)}};
                 },
                 "a", false, 0},
        RealCase{"equal limits give the limit",
                 [] {
                   return std::vector<ProbeSpec>{{"a", real(9)},
                                                 {"a rand seed", real(7)},
                                                 {"a rand min", real(2)},
                                                 {"a rand max", real(2)}};
                 },
                 "a", false, 2},
        RealCase{"crossed limits give the minimum",
                 [] {
                   // The minimum of 5 lies above the maximum of 1, and the minimum is returned.
                   // The double seed of 0 still counts as a seed here, unlike the int seed of 0
                   // for a list control.
                   return std::vector<ProbeSpec>{{"a", real(9)},
                                                 {"a rand seed", real(0)},
                                                 {"a rand min", real(5)},
                                                 {"a rand max", real(1)}};
                 },
                 "a", false, 5},
        RealCase{"asin turns into 0..360",
                 [] {
                   // Angles are in degrees: asin(-0.5) is -30, which is moved up by a full turn to
                   // 330.
                   return std::vector<ProbeSpec>{{"a", real(-0.5)}, {"a function", textValue("asin")}};
                 },
                 "a", false, 330},
        RealCase{"acos limits its argument",
                 [] {
                   // The argument 2 is limited to 1, whose arc cosine is 0. Without the limit the
                   // result would be NaN.
                   return std::vector<ProbeSpec>{{"a", real(2)}, {"a function", textValue("acos")}};
                 },
                 "a", false, 0},
        RealCase{"log of a negative is log 1",
                 [] {
                   // The logarithm of -3 is undefined, so 1 takes its place and the result is 0.
                   return std::vector<ProbeSpec>{{"a", real(-3)}, {"a function", textValue("log")}};
                 },
                 "a", false, 0},
        RealCase{"numbered functions apply after the plain one",
                 [] {
                   // abs turns -90 into 90, and the sine of 90 degrees is 1. With abs alone the
                   // result would be 90, with sin alone -1.
                   return std::vector<ProbeSpec>{{"a", real(-90)},
                                                 {"a function", textValue("abs")},
                                                 {"a function 0", textValue("sin")}};
                 },
                 "a", false, 1},
        RealCase{"numbered functions without the plain one are not read",
                 [] {
                   // The plain "a function" opens the list, so without it the numbered abs is
                   // ignored and -90 stays. Terms behave differently: a numbered term counts even
                   // without a plain one.
                   return std::vector<ProbeSpec>{{"a", real(-90)}, {"a function 0", textValue("abs")}};
                 },
                 "a", false, -90},
        RealCase{"an unknown function changes nothing",
                 [] {
                   return std::vector<ProbeSpec>{{"a", real(4)}, {"a function", textValue("cube")}};
                 },
                 "a", false, 4},
        RealCase{"power",
                 [] {
                   return std::vector<ProbeSpec>{{"a", real(3)}, {"a power", real(2)}};
                 },
                 "a", false, 9},
        RealCase{"numbered factors multiply",
                 [] {
                   // The plain factor and the numbered ones multiply together: 1 * 2 * 3 * 4 = 24.
                   return std::vector<ProbeSpec>{{"a", real(1)},
                                                 {"a factor", real(2)},
                                                 {"a factor 0", real(3)},
                                                 {"a factor 1", real(4)}};
                 },
                 "a", false, 24},
        RealCase{"a numbered factor after a gap is not read",
                 [] {
                   // Number 1 is missing, so the factor numbered 2 is not reached: 1 * 2 * 3 = 6.
                   return std::vector<ProbeSpec>{{"a", real(1)},
                                                 {"a factor", real(2)},
                                                 {"a factor 0", real(3)},
                                                 {"a factor 2", real(4)}};
                 },
                 "a", false, 6},
        RealCase{"nfactor, term and nterm",
                 [] {
                   // nfactor divides and nterm subtracts, with the division first: 10 / 2 + 1 +
                   // 0.5 - 3 = 3.5. Dividing last would give 4.25.
                   return std::vector<ProbeSpec>{{"a", real(10)},
                                                 {"a nfactor", real(2)},
                                                 {"a term", real(1)},
                                                 {"a term 0", real(0.5)},
                                                 {"a nterm", real(3)}};
                 },
                 "a", false, 3.5},
        RealCase{"min wins over max when they cross",
                 [] {
                   // The maximum first lowers 15 to 10, then the minimum raises it to 20.
                   return std::vector<ProbeSpec>{{"a", real(15)}, {"a max", real(10)}, {"a min", real(20)}};
                 },
                 "a", false, 20},
        RealCase{"vector angle above 180 turns negative",
                 [] {
                   // The number at the end of the text selects the three vectors with the same
                   // number. Turning x onto -y about z takes 270 degrees, reported as -90.
                   return std::vector<ProbeSpec>{{"a", textValue("vector angle 3")},
                                                 {"vector angle axis 3", vec(0, 0, 1)},
                                                 {"vector angle zero vector 3", vec(1, 0, 0)},
                                                 {"vector angle direction vector 3", vec(0, -1, 0)}};
                 },
                 "a", false, -90},
        RealCase{"vector angle of a zero direction is 0",
                 [] {
                   // A zero direction has no angle, yet the read succeeds with 0; a missing vector
                   // makes it fail, as in the next row.
                   return std::vector<ProbeSpec>{{"a", textValue("vector angle 3")},
                                                 {"vector angle axis 3", vec(0, 0, 1)},
                                                 {"vector angle zero vector 3", vec(1, 0, 0)},
                                                 {"vector angle direction vector 3", vec(0, 0, 0)}};
                 },
                 "a", false, 0},
        RealCase{"vector angle without its axis is absent",
                 [] {
                   return std::vector<ProbeSpec>{{"a", textValue("vector angle 3")},
                                                 {"vector angle zero vector 3", vec(1, 0, 0)},
                                                 {"vector angle direction vector 3", vec(0, 1, 0)}};
                 },
                 "a", false, kAbsent},
        RealCase{"an alias reads its target with the target's functions and then its own",
                 [] {
                   // The target is evaluated completely before the alias applies its own
                   // modifiers: (4 + 1) * 2 = 10. Applying the factor before the term would give
                   // 9.
                   return std::vector<ProbeSpec>{
                       {"a", textValue("b")}, {"a factor", real(2)}, {"b", real(4)}, {"b term", real(1)}};
                 },
                 "a", false, 10},
        RealCase{"an alias starting with / is read whole on the instance",
                 [] {
                   // The leading slash makes the text a full path from the instance, so the
                   // control's own container name "body" is part of it.
                   return std::vector<ProbeSpec>{{"a", textValue("/body/b")}, {"b", real(4)}};
                 },
                 "a", true, 4},
        RealCase{"a name under the root takes sub-parameters found by searching up",
                 [] {
                   // The name asked for is "body/a" while the modifiers are found by searching up:
                   // 3 * 2 + 1 = 7. The term numbered 0 is read although there is no plain "a
                   // term".
                   return std::vector<ProbeSpec>{{"a", real(3)}, {"a factor", real(2)}, {"a term 0", real(1)}};
                 },
                 "body/a", true, 7},
        RealCase{"an alias of itself is absent",
                 [] {
                   // Following the text would lead back to the same name for ever, so the lookup
                   // has to notice the repetition and fail.
                   return std::vector<ProbeSpec>{{"a", textValue("a")}};
                 },
                 "a", false, kAbsent},
        RealCase{"an alias cycle is absent",
                 [] {
                   // The same protection must cover a loop through a second name, not just a
                   // direct reference to itself.
                   return std::vector<ProbeSpec>{{"a", textValue("b")}, {"b", textValue("a")}};
                 },
                 "a", false, kAbsent},
        RealCase{"a vector is no real",
                 [] {
                   return std::vector<ProbeSpec>{{"a", vec(1, 2, 3)}};
                 },
                 "a", false, kAbsent}));

// Two parameters with the same seed and limits must agree, so the name plays no part in the
// number, and a second read of "a" must not advance any generator state. The comparison is exact
// because equal inputs repeat the same computation.
TEST(TransformContainer, OneSeedAlwaysGivesOneValueInTheRange) {
  ContentInstance content({{"a", real(0)},
                           {"a rand seed", real(3.25)},
                           {"a rand min", real(-1)},
                           {"a rand max", real(1)},
                           {"b", real(0)},
                           {"b rand seed", real(3.25)},
                           {"b rand min", real(-1)},
                           {"b rand max", real(1)}});
  const double a = content.realOf("a");
  EXPECT_GE(a, -1.0);
  EXPECT_LE(a, 1.0);
  EXPECT_EQ(a, content.realOf("b"));
  EXPECT_EQ(a, content.realOf("a"));
}

// The item a seed picks among n, from the generator's published formula
// rather than the library's own generator.
size_t seededPick(uint32_t seed, size_t n) {
  // Unsigned arithmetic wraps modulo 2^32, as the formula needs. For seed 4 the state is 3387063,
  // whose upper part is 51, and 51 % 4 = 3 picks "ring". The item count must not be zero, since it
  // is the divisor.
  const uint32_t state = seed * 214013u + 2531011u;
  return size_t((state >> 16) & 0x7FFFu) % n;
}

// The order matters because a pick is an index into this array. The control's own value "cube" is
// index 1, which none of the nonzero int seeds in the table produces.
constexpr const char* kItems[] = {"cone", "cube", "ball", "ring"};

// A list control "shape" with the four items and the value "cube", adopted
// by the caller.
BoxControl* shapeControl(BoxControl* box) {
  for (const char* item : kItems) box->addItem(item);
  const TLabel value("cube");
  box->setValue(&value, false);
  // The key is what findByKey looks for later, while the transform name is what getParamValue is
  // asked for; both are "shape" here.
  box->setKey("shape");
  box->addTransform("shape");
  return box;
}

// Gives the text of a parameter, or "<absent>" when there is none or it is no label. The type code
// is checked before the cast, because the cast itself checks nothing.
std::string textValueOf(Instance& instance, const char* name) {
  const QELapi::Param* value = instance.getParamValue(name, false);
  return value && value->typeCode() == TLabel::kTypeCode ? qeltest::text(*static_cast<const TLabel*>(value))
                                                         : "<absent>";
}

// One seeded read of the list control, with the item text expected or "<absent>" when the name is
// hidden.
struct BoxCase {
  const char* story;
  std::vector<ProbeSpec> (*probes)();
  std::string expected;
};

class SeededBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(SeededBoxes, AnIntSeedPicksAnItemWithoutChangingTheControl) {
  // Both kinds of box must pick alike, so each row runs once with a combo box and once with a list
  // box, each in its own instance.
  for (bool list : {false, true}) {
    // The cast gives the two branches of the conditional a common pointer type.
    BoxControl* box = list ? static_cast<BoxControl*>(QEL_NEW ListBoxControl()) : QEL_NEW ComboBoxControl();
    ContentInstance content(ContentInstance::WithControls{}, GetParam().probes(), {shapeControl(box)});
    EXPECT_EQ(textValueOf(content.instance, "shape"), GetParam().expected) << GetParam().story << ", list " << list;
    // Reading again must give the same item, so the pick cannot depend on how many reads came
    // before.
    EXPECT_EQ(textValueOf(content.instance, "shape"), GetParam().expected) << "the same seed, the same item";
    const Control* control = content.instance.getControlContainer().findByKey("shape");
    ASSERT_NE(control, nullptr);
    // The pick shows in what the instance returns, while the control still holds the value it was
    // given.
    EXPECT_EQ(qeltest::text(*static_cast<const TLabel*>(control->getValue())), "cube") << "the value stays";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeededBoxes,
    ::testing::Values(BoxCase{"no seed", [] { return std::vector<ProbeSpec>{}; }, "cube"},
                      BoxCase{"a seed of 0 picks nothing",
                              [] {
                                // Zero means no seed for a list control, so the control's own
                                // value comes through.
                                return std::vector<ProbeSpec>{{"shape rand seed", integer(0)}};
                              },
                              "cube"},
                      BoxCase{"a seed that is no int picks nothing",
                              [] {
                                // The seed must be an int here; a double that holds a whole number
                                // does not count.
                                return std::vector<ProbeSpec>{{"shape rand seed", real(7)}};
                              },
                              "cube"},
                      // The seeds below pick items other than the value.
                      BoxCase{"seed 4",
                              [] {
                                return std::vector<ProbeSpec>{{"shape rand seed", integer(4)}};
                              },
                              kItems[seededPick(4, 4)]},
                      BoxCase{"seed 5",
                              [] {
                                return std::vector<ProbeSpec>{{"shape rand seed", integer(5)}};
                              },
                              kItems[seededPick(5, 4)]},
                      BoxCase{"seed 1000",
                              [] {
                                return std::vector<ProbeSpec>{{"shape rand seed", integer(1000)}};
                              },
                              kItems[seededPick(1000, 4)]},
                      BoxCase{"a negative seed is its 32-bit pattern",
                              [] {
                                // The cast to unsigned turns -1 into 4294967295, and the wrapped
                                // state 2316998 leads to index 3, "ring".
                                return std::vector<ProbeSpec>{{"shape rand seed", integer(-1)}};
                              },
                              kItems[seededPick(uint32_t(-1), 4)]},
                      BoxCase{"the use switch still hides a picked item",
                              [] {
                                return std::vector<ProbeSpec>{{"shape rand seed", integer(4)},
                                                              {"use shape", integer(0)}};
                              },
                              "<absent>"}));

// The whole vector is handled before the single axis: (1, 2, 3) * 2 + (1, 1, 1) - (0, 0, 1) = (3,
// 5, 6), then x times 10 gives 30. An axis factor applied before the terms would give an x of 21.
TEST(TransformContainer, VectorsTakeFactorsTermsAndAxisFunctions) {
  ContentInstance content({{"v", vec(1, 2, 3)},
                           {"v factor", real(2)},
                           {"v term", vec(1, 1, 1)},
                           {"v nterm 0", vec(0, 0, 1)},
                           {"v x factor", real(10)},
                           {"w", textValue("v")},
                           {"u", real(1)}});
  Vector v;
  ASSERT_TRUE(content.instance.getVector("v", false, &v));
  EXPECT_DOUBLE_EQ(v.getX(), 30);
  EXPECT_DOUBLE_EQ(v.getY(), 5);
  EXPECT_DOUBLE_EQ(v.getZ(), 6);
  // The alias "w" has no modifiers of its own, so it shows the finished x of "v".
  Vector w;
  ASSERT_TRUE(content.instance.getVector("w", false, &w));
  EXPECT_DOUBLE_EQ(w.getX(), 30);
  // Both a parameter that is a plain number and a missing one must return false and leave the
  // caller's vector as it was.
  Vector untouched(7, 7, 7);
  EXPECT_FALSE(content.instance.getVector("u", false, &untouched));
  EXPECT_FALSE(content.instance.getVector("missing", false, &untouched));
  EXPECT_DOUBLE_EQ(untouched.getX(), 7);
}

// One animation setup, with the frame count handed to getFrame and the frames expected at
// successive time steps from 0.
struct FrameCase {
  const char* story;
  std::vector<ProbeSpec> (*probes)();
  int32_t count;
  std::vector<int32_t> frames;  // for time steps 0, 1, ...
};

class Frames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Frames, FollowTheAnimationSettings) {
  ContentInstance content(GetParam().probes());
  // The index into the expected frames doubles as the time step, so the length of the list decides
  // how many steps are tried.
  for (size_t t = 0; t < GetParam().frames.size(); ++t)
    EXPECT_EQ(content.instance.getFrame(int32_t(t), GetParam().count), GetParam().frames[t])
        << GetParam().story << " at step " << t;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Frames,
    ::testing::Values(
        FrameCase{"ping pong forward",
                  [] {
                    // The sequence turns at both ends without repeating the end frame. From 2 to 5
                    // a round takes 2 * (5 - 2) = 6 steps, so step 6 is back at frame 2.
                    return std::vector<ProbeSpec>{{"ping pong", integer(1)},
                                                  {"ping pong start frame", integer(2)},
                                                  {"ping pong end frame", integer(5)},
                                                  {"ping pong begin frame", integer(2)}};
                  },
                  8,
                  {2, 3, 4, 5, 4, 3, 2, 3}},
        FrameCase{"ping pong backward",
                  [] {
                    // A start above the end is allowed and runs downwards first: 5, 4, 3, 2, then
                    // up again.
                    return std::vector<ProbeSpec>{{"ping pong", integer(1)},
                                                  {"ping pong start frame", integer(5)},
                                                  {"ping pong end frame", integer(2)},
                                                  {"ping pong begin frame", integer(5)}};
                  },
                  8,
                  {5, 4, 3, 2, 3, 4, 5, 4}},
        FrameCase{"ping pong over one frame",
                  [] {
                    // The round 2 * (3 - 3) has length 0, so a remainder by it would be a division
                    // by zero; the frame has to stay at 3.
                    return std::vector<ProbeSpec>{{"ping pong", integer(1)},
                                                  {"ping pong start frame", integer(3)},
                                                  {"ping pong end frame", integer(3)}};
                  },
                  8,
                  {3, 3}},
        FrameCase{"cycling from a start frame",
                  [] {
                    // The frame is the start plus the step, wrapped at the count: step 5 gives (3
                    // + 5) % 8 = 0. Wrapping goes to frame 0 and not back to the start frame.
                    return std::vector<ProbeSpec>{{"cycle", integer(1)}, {"cycle start frame", integer(3)}};
                  },
                  8,
                  {3, 4, 5, 6, 7, 0, 1}},
        FrameCase{"cycling with a count below 1 counts 1",
                  [] {
                    // A count of 0 cannot serve as a divisor, so it is raised to 1 and each step
                    // gives frame 0.
                    return std::vector<ProbeSpec>{{"cycle", integer(1)}};
                  },
                  0,
                  {0, 0, 0}},
        FrameCase{"the still frame is not limited",
                  [] {
                    // Frame 12 is returned although the count is 4, so a caller that indexes with
                    // it must check the range itself.
                    return std::vector<ProbeSpec>{{"current frame", integer(12)}};
                  },
                  4,
                  {12, 12}},
        FrameCase{
            "cycle end frame wins over current frame",
            [] {
              // At step 0 the result is the cycle end frame, 2, and not the still frame 12.
              return std::vector<ProbeSpec>{{"cycle end frame", integer(2)}, {"current frame", integer(12)}};
            },
            4,
            {2}},
        FrameCase{"no settings give frame 0", [] { return std::vector<ProbeSpec>{}; }, 4, {0, 0}}));

// The words before "time" select the frame count: "anim time" uses "anim num time steps". At host
// step 3 with start frame 3, that is (3 + 3) % 8 = 6 for "anim time" and 6 % 4 = 2 for "time".
TEST(TransformContainer, TimeNamesGiveTheFrameOfTheHostsStep) {
  ContentInstance content({{"anim num time steps", real(8)},
                           {"cycle", integer(1)},
                           {"cycle start frame", integer(3)},
                           {"num time steps", real(4)}});
  double v = kAbsent;
  EXPECT_FALSE(content.instance.getReal("anim time", false, &v)) << "no host client";
  EXPECT_EQ(v, kAbsent);
  qeltest::HostClientInstance client;
  client.time = 3;
  content.instance.setClientInstance(&client);
  EXPECT_EQ(content.realOf("anim time"), 6);
  EXPECT_EQ(content.realOf("time"), 2) << "the name time alone reads num time steps";
  EXPECT_EQ(content.realOf("other time"), 0) << "an absent frame count counts as 1";
  // The client was declared after content and is destroyed first, so the instance must let go of
  // its pointer before the scope ends.
  content.instance.setClientInstance(nullptr);
}

// One write of a number into a parameter: a function that makes the initial value, the number to
// set, the expected return value and the content afterwards.
struct SetCase {
  const char* story;
  QELapi::Param* (*value)();
  double set;
  bool result;
  double after;  // the probe's value afterwards as a number
};

// Reads a parameter of a number type as a double. Each code must be paired with the type it stands
// for, since the cast is unchecked; other types, such as a vector, give kAbsent.
double numberOf(const QELapi::Param* p) {
  switch (p->typeCode()) {
    case 1:
      return static_cast<const QELapi::PrimP<bool>*>(p)->get();
    case 3:
      return static_cast<const QELapi::PrimP<unsigned char>*>(p)->get();
    case 4:
      return static_cast<const QELapi::PrimP<short>*>(p)->get();
    case 6:
      return static_cast<const QELapi::PrimP<int>*>(p)->get();
    case 7:
      return static_cast<const QELapi::PrimP<unsigned int>*>(p)->get();
    case 8:
      return static_cast<const QELapi::PrimP<float>*>(p)->get();
    case 9:
      return static_cast<const QELapi::PrimP<double>*>(p)->get();
    default:
      return kAbsent;
  }
}

class SetReal : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetReal, ConvertsIntoTheControlsType) {
  // The value function runs here, so each case starts with a newly made parameter.
  ContentInstance content({{"a", GetParam().value()}});
  EXPECT_EQ(content.instance.setReal("a", GetParam().set), GetParam().result) << GetParam().story;
  EXPECT_EQ(numberOf(content.probe("a")->getValue()), GetParam().after) << GetParam().story;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetReal,
    ::testing::Values(
        SetCase{"half rounds up", [] { return integer(0); }, 2.5, true, 3},
        SetCase{"negatives truncate toward zero", [] { return integer(0); }, -2.7, true, -2},
        SetCase{"a small negative fraction", [] { return integer(0); }, -2.3, true, -2},
        SetCase{"too large saturates", [] { return integer(0); }, 1e20, true, 2147483647},
        SetCase{"NaN gives 0", [] { return integer(5); }, std::nan(""), true, 0},
        SetCase{"unsigned saturates at 0",
                []() -> QELapi::Param* { return QEL_NEW PrimParam<unsigned int>(4); }, -9, true, 0},
        SetCase{"short saturates", []() -> QELapi::Param* { return QEL_NEW PrimParam<short>(0); }, 1e6, true,
                32767},
        SetCase{"unsigned char", []() -> QELapi::Param* { return QEL_NEW PrimParam<unsigned char>(0); },
                254.5, true, 255},
        SetCase{"float narrows", []() -> QELapi::Param* { return QEL_NEW PrimParam<float>(0); }, 0.5, true,
                0.5},
        SetCase{"bool from magnitude", []() -> QELapi::Param* { return QEL_NEW PrimParam<bool>(false); },
                -0.5, true, 1},
        SetCase{"double as it is", [] { return real(0); }, 0.125, true, 0.125},
        SetCase{"a vector takes no number", [] { return vec(1, 2, 3); }, 4, false, kAbsent}));

// Writing through the alias changes "b", where 6.6 is rounded to 7 because the target holds an
// int.
TEST(TransformContainer, SetRealFollowsAliasesAndSkipsDisabledControls) {
  ContentInstance content(
      {{"a", textValue("b")}, {"b", integer(0)}, {"c", integer(1)}, {"self", textValue("self")}});
  EXPECT_TRUE(content.instance.setReal("a", 6.6));
  EXPECT_EQ(content.probe("b")->intValue(), 7);
  content.probe("c")->setEnabled(false);
  // A disabled control keeps its value, but the call still reports true, so the result does not
  // prove that anything was written. False is left for names that lead to no writable value.
  EXPECT_TRUE(content.instance.setReal("c", 9));
  EXPECT_EQ(content.probe("c")->intValue(), 1);
  EXPECT_FALSE(content.instance.setReal("self", 1));
  EXPECT_FALSE(content.instance.setReal("missing", 1));
}

TEST(TransformContainer, LogsOnlyForAnInstanceBoundToAnApiObject) {
  QELbase::ErrorLog log;
  // The global pointer refers to a local log, so it must be cleared before this function returns.
  QELbase::errorLog = &log;
  {
    ContentInstance content({});
    content.instance.logError("Instance::test:  %s", "bound");
    // Unbinding the API object between the two calls leaves the binding as the one difference that
    // can silence the second message.
    content.instance.setAPI(nullptr);
    content.instance.logError("Instance::test:  %s", "unbound");
  }
  const std::string text = qeltest::text(log.text());
  QELbase::errorLog = nullptr;
  // "bound" is also part of "unbound", so this check proves the first message was logged only
  // together with the next one.
  EXPECT_NE(text.find("bound"), std::string::npos);
  EXPECT_EQ(text.find("unbound"), std::string::npos);
}

TEST(TransformContainer, RoundToIntSaturatesAndRoundsHalvesUp) {
  const std::pair<double, int32_t> cases[] = {
      {0.49, 0}, {0.5, 1}, {-0.5, 0}, {-2.7, -2}, {1e300, INT32_MAX}, {-1e300, INT32_MIN}, {std::nan(""), 0}};
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(TransformContainer::roundToInt(value), expected) << value;
}

}  // namespace
