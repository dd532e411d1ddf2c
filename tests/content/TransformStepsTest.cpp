/*
 * Checks how numbered transform steps, stored as named probe values, combine into one matrix, and
 * how a pivot given by the host is written back into the container. The step tests are a table:
 * each row builds its probes, asks the instance for the matrix and compares one moved point with a
 * result worked out by hand. The pivot tests attach a host client, call updatePivot, then read the
 * pivot probes back. There the return value matters as much as the values, since it tells whether
 * the controls changed. Those that count on a changed direction need a VectorOrder alive first.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "base/TransformMatrix.h"
#include "content/TransformContainer.h"
#include "tests/content/ContentModelTestSupport.h"

namespace {

using qeltest::ContentInstance;
using qeltest::ProbeSpec;
using qeltest::real;
using qeltest::textValue;
using qeltest::vec;
using QELbase::TransformMatrix;
using Point = std::array<double, 3>;

// Takes the point by value because transformPoint overwrites the three doubles it is given; the
// caller's point, such as the one in the test parameter, stays as it was.
Point moved(const TransformMatrix& m, Point p) {
  m.transformPoint(p.data());
  return p;
}

// Compares axis by axis within 1e-9, because turns by 90 degrees go through sine and cosine and
// need not give exact zeros. The story and axis number identify the failing row.
void expectNear(const Point& got, const Point& expected, const char* story) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << story << " axis " << i;
}

// One row of the table. probes is a plain function pointer, so a row can use a named function or a
// lambda without captures, and the values are built when the test runs, not when the table is set
// up. leaf is passed on to getTransformMatrix and chooses between the plain and the "leaf " probe
// names.
struct StepCase {
  const char* story;
  std::vector<ProbeSpec> (*probes)();
  bool leaf;
  Point from;
  Point to;
};

class Steps : public ::testing::TestWithParam<StepCase> {};

TEST_P(Steps, ComposeInTheOrderOfTheirNumbers) {
  ContentInstance content(GetParam().probes());
  TransformMatrix m;
  content.instance.getTransformMatrix(&m, GetParam().leaf, false);
  expectNear(moved(m, GetParam().from), GetParam().to, GetParam().story);
}

// Step 0 moves by 5 along z: the direction (0, 0, 2) gives only the way, so its length does not
// turn the 5 into 10. Step 1 turns by 90 degrees about z, taking x to y. Together (1, 0, 0) ends
// at (0, 1, 5).
std::vector<ProbeSpec> translateThenTurn() {
  return {{"geo transform 0", textValue("translate")},
          {"translate direction 0", vec(0, 0, 2)},
          {"translate magnitude 0", real(5)},
          {"geo transform 1", textValue("rotate")},
          {"rotate axis 1", vec(0, 0, 1)},
          {"rotate angle 1", real(90)}};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Steps,
    ::testing::Values(
        StepCase{"no step 0: the identity", [] { return std::vector<ProbeSpec>{}; }, false, {1, 2, 3}, {1, 2, 3}},
        StepCase{"translate, then turn: the origin", translateThenTurn, false, {0, 0, 0}, {0, 0, 5}},
        StepCase{"translate, then turn: a point on x", translateThenTurn, false, {1, 0, 0}, {0, 1, 5}},
        StepCase{"plain steps are not leaf steps", translateThenTurn, true, {1, 0, 0}, {1, 0, 0}},
        StepCase{"a missing kind ends the chain",
                 [] {
                   // Number 1 has no "geo transform" entry, so reading stops there. Step 2 is
                   // complete but is not reached; otherwise the origin would end at (1, 1, 0).
                   return std::vector<ProbeSpec>{{"geo transform 0", textValue("translate")},
                                                 {"translate direction 0", vec(1, 0, 0)},
                                                 {"translate magnitude 0", real(1)},
                                                 {"geo transform 2", textValue("translate")},
                                                 {"translate direction 2", vec(0, 1, 0)},
                                                 {"translate magnitude 2", real(1)}};
                 },
                 false,
                 {0, 0, 0},
                 {1, 0, 0}},
        StepCase{"a kind that names no step is skipped",
                 [] {
                   // Unlike a missing number, an unknown kind at number 1 leaves the chain going.
                   // Step 2 still applies: (0, 3, 0) shortened to unit length times 2 adds 2 on y,
                   // giving (1, 2, 0).
                   return std::vector<ProbeSpec>{{"geo transform 0", textValue("translate")},
                                                 {"translate direction 0", vec(1, 0, 0)},
                                                 {"translate magnitude 0", real(1)},
                                                 {"geo transform 1", textValue("shear")},
                                                 {"geo transform 2", textValue("translate")},
                                                 {"translate direction 2", vec(0, 3, 0)},
                                                 {"translate magnitude 2", real(2)}};
                 },
                 false,
                 {0, 0, 0},
                 {1, 2, 0}},
        StepCase{"a zero axis turns about x",
                 [] {
                   // A zero vector has no direction to turn about, so x serves as the axis: 90
                   // degrees about x takes (0, 1, 0) to (0, 0, 1).
                   return std::vector<ProbeSpec>{{"geo transform 0", textValue("rotate")},
                                                 {"rotate axis 0", vec(0, 0, 0)},
                                                 {"rotate angle 0", real(90)}};
                 },
                 false,
                 {0, 1, 0},
                 {0, 0, 1}},
        StepCase{"a step without its amount is skipped",
                 [] {
                   // There is no "rotate angle 0" entry. The step then leaves the matrix alone, so
                   // the point on x stays in place.
                   return std::vector<ProbeSpec>{{"geo transform 0", textValue("rotate")},
                                                 {"rotate axis 0", vec(0, 0, 1)}};
                 },
                 false,
                 {1, 0, 0},
                 {1, 0, 0}},
        StepCase{"a scale mask scales where it is 1",
                 [] {
                   // The mask blends between no scaling and the full magnitude: the factor is 1 +
                   // mask * (magnitude - 1). With magnitude 3, the mask values 1, 0 and 0.5 give
                   // the factors 3, 1 and 2.
                   return std::vector<ProbeSpec>{{"geo transform 0", textValue("scale")},
                                                 {"scale mask 0", vec(1, 0, 0.5)},
                                                 {"scale magnitude 0", real(3)}};
                 },
                 false,
                 {1, 1, 1},
                 {3, 1, 2}},
        StepCase{"mask components outside 0 to 1 count as 0",
                 [] {
                   // Values out of range are dropped, not clamped to the nearer end. The 2 on x
                   // acts as 0 and gives factor 1, where clamping it to 1 would give 3; only z,
                   // with mask 1, is scaled.
                   return std::vector<ProbeSpec>{{"geo transform 0", textValue("scale")},
                                                 {"scale mask 0", vec(2, -1, 1)},
                                                 {"scale magnitude 0", real(3)}};
                 },
                 false,
                 {1, 1, 1},
                 {1, 1, 3}},
        StepCase{"a translation moves along the unit direction",
                 [] {
                   // The direction (0, 3, 4) has length 5, so its unit form is (0, 0.6, 0.8), and
                   // 10 times that is (0, 6, 8).
                   return std::vector<ProbeSpec>{{"geo transform 0", textValue("translate")},
                                                 {"translate direction 0", vec(0, 3, 4)},
                                                 {"translate magnitude 0", real(10)}};
                 },
                 false,
                 {0, 0, 0},
                 {0, 6, 8}},
        StepCase{"rotate by direction turns from the zero direction to the direction",
                 [] {
                   // The angle is not given but follows from the two directions: from (1, 0, 0) to
                   // (0, 2, 0) about z is 90 degrees. The length 2 of the target has no effect, as
                   // the moved point keeps length 1.
                   return std::vector<ProbeSpec>{{"geo transform 0", textValue("rotate by direction")},
                                                 {"rotate axis 0", vec(0, 0, 1)},
                                                 {"rotate direction 0", vec(0, 2, 0)},
                                                 {"rotate direction zero 0", vec(1, 0, 0)}};
                 },
                 false,
                 {1, 0, 0},
                 {0, 1, 0}},
        StepCase{"rotate by a zero direction does nothing",
                 [] {
                   // No angle can be derived from a zero vector, so the step must leave the point
                   // alone and not bring NaN into the matrix.
                   return std::vector<ProbeSpec>{{"geo transform 0", textValue("rotate by direction")},
                                                 {"rotate axis 0", vec(0, 0, 1)},
                                                 {"rotate direction 0", vec(0, 0, 0)},
                                                 {"rotate direction zero 0", vec(1, 0, 0)}};
                 },
                 false,
                 {1, 0, 0},
                 {1, 0, 0}},
        StepCase{"a stored matrix step",
                 [] {
                   // The matrix is made inside the lambda, so each call supplies a fresh object.
                   // It is the step's whole value: the kind "transformMatrix" is read together
                   // with the entry of the same name and number.
                   auto* stored = QEL_NEW TransformMatrix();
                   stored->translate(0, 0, 7);
                   return std::vector<ProbeSpec>{{"leaf geo transform 0", textValue("transformMatrix")},
                                                 {"leaf transformMatrix 0", stored}};
                 },
                 true,
                 {1, 0, 0},
                 {1, 0, 7}},
        StepCase{"leaf steps read the leaf names",
                 [] {
                   // Both families describe a step 0, with different magnitudes, so the result
                   // tells which one was read. With leaf set, the factor is 2; the plain step
                   // would give 5, and both together 10.
                   return std::vector<ProbeSpec>{{"leaf geo transform 0", textValue("scale")},
                                                 {"leaf scale mask 0", vec(1, 1, 1)},
                                                 {"leaf scale magnitude 0", real(2)},
                                                 {"geo transform 0", textValue("scale")},
                                                 {"scale mask 0", vec(1, 1, 1)},
                                                 {"scale magnitude 0", real(5)}};
                 },
                 true,
                 {1, 1, 1},
                 {2, 2, 2}}));

// Vectors compare by value while it lives (the API object registers the
// real order), so the probes take every new direction.
struct VectorOrder {
  // Orders vectors by x, then y, then z: (0, 2, 0) comes before (1, 0, 0) because x decides first.
  // Other types count as equal. Only the type of a is checked, so b has to be of the same type.
  static int32_t compare(const QELapi::Param* a, const QELapi::Param* b) {
    if (a->typeCode() != Vector::kTypeCode) return 0;
    double x[3], y[3];
    static_cast<const QELapi::Vector*>(a)->get(&x[0], &x[1], &x[2]);
    static_cast<const QELapi::Vector*>(b)->get(&y[0], &y[1], &y[2]);
    for (int i = 0; i < 3; ++i)
      if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
  }
  // Registration lasts exactly as long as the object, so the order is taken back even when a
  // failed assertion leaves the test early.
  VectorOrder() { QELbase::Types::registerCompare(&compare, true); }
  ~VectorOrder() { QELbase::Types::registerCompare(&compare, false); }
};

// The start state of the pivot tests: direction (1, 0, 0), distance 2 and one uniform scale step.
// The argument selects the case: 1 leaves the container's frame equal to the outer one, 2 makes
// the conversion visible, 0 makes the matrix impossible to invert.
std::vector<ProbeSpec> pivotControls(double scale) {
  return {{"pivot direction", vec(1, 0, 0)},
          {"pivot distance", real(2)},
          {"geo transform 0", textValue("scale")},
          {"scale mask 0", vec(1, 1, 1)},
          {"scale magnitude 0", real(scale)}};
}

// Neither the probe nor its type is checked, so this is for contents that hold a "pivot direction"
// vector, as those from pivotControls do.
Point directionOf(ContentInstance& content) {
  const auto* v = static_cast<const QELapi::Vector*>(content.probe("pivot direction")->getValue());
  Point p;
  v->get(&p[0], &p[1], &p[2]);
  return p;
}

// The container scales by 2 and the outer matrix moves by (1, 2, 3). Scaling leaves the origin in
// place, so the host is asked about (1, 2, 3). Its answer, direction (0, 4, 0) and distance 8, is
// divided by the scale to (0, 2, 0) and 4.
TEST(PivotUpdate, TakesTheHostsAnswerIntoTheContainersFrame) {
  const VectorOrder order;
  ContentInstance content(pivotControls(2));
  qeltest::HostClientInstance client;
  content.instance.setClientInstance(&client);
  client.answersPivot = true;
  client.pivotDistance = 8;
  client.pivotDirection[1] = 4;
  const TransformMatrix identity;
  TransformMatrix outer;
  outer.translate(1, 2, 3);
  EXPECT_TRUE(content.instance.updatePivot(outer, identity, false));
  expectNear({client.asked[0], client.asked[1], client.asked[2]}, {1, 2, 3}, "the pivot in world coordinates");
  expectNear(directionOf(content), {0, 2, 0}, "halved by the scale, the translation dropped");
  EXPECT_NEAR(content.realOf("pivot distance"), 4, 1e-12) << "in the container's units";
  // The stored values already equal the converted answer, so the second call has to report no
  // change.
  EXPECT_FALSE(content.instance.updatePivot(outer, identity, false)) << "the same answer changes nothing";
  // client is declared after content and so is destroyed first; detaching it keeps the instance
  // from holding a pointer to a dead object.
  content.instance.setClientInstance(nullptr);
}

TEST(PivotUpdate, AHostThatAnswersNothingGivesZeros) {
  const VectorOrder order;
  ContentInstance content(pivotControls(1));
  qeltest::HostClientInstance client;
  content.instance.setClientInstance(&client);
  const TransformMatrix identity;
  // answersPivot is left at its default here. The old direction (1, 0, 0) and distance 2 are
  // replaced by zeros, which counts as a change; the repeat below finds zeros already stored and
  // returns false.
  EXPECT_TRUE(content.instance.updatePivot(identity, identity, false));
  expectNear(directionOf(content), {0, 0, 0}, "zeroed");
  EXPECT_EQ(content.realOf("pivot distance"), 0);
  EXPECT_FALSE(content.instance.updatePivot(identity, identity, false));
  content.instance.setClientInstance(nullptr);
}

// With scale 0 the host's answer cannot be converted back into the container's frame. The call
// then has to report no change and leave direction (1, 0, 0) and distance 2 as they were, with no
// half-finished update of one control.
TEST(PivotUpdate, ASingularTransformPutsBothControlsBack) {
  const VectorOrder order;
  ContentInstance content(pivotControls(0));
  qeltest::HostClientInstance client;
  content.instance.setClientInstance(&client);
  client.answersPivot = true;
  client.pivotDirection[0] = 1;
  const TransformMatrix identity;
  EXPECT_FALSE(content.instance.updatePivot(identity, identity, false));
  expectNear(directionOf(content), {1, 0, 0}, "the old direction");
  EXPECT_EQ(content.realOf("pivot distance"), 2);
  EXPECT_FALSE(std::isnan(content.realOf("pivot distance")));
  content.instance.setClientInstance(nullptr);
}

// Takes away one requirement at a time: first a host client without pivot controls, then pivot
// controls without a host client. Either way updatePivot returns false.
TEST(PivotUpdate, NeedsAHostClientAndAPivotControl) {
  ContentInstance bare({});
  qeltest::HostClientInstance client;
  bare.instance.setClientInstance(&client);
  const TransformMatrix identity;
  EXPECT_FALSE(bare.instance.updatePivot(identity, identity, false)) << "no pivot controls";
  bare.instance.setClientInstance(nullptr);
  ContentInstance unattached(pivotControls(1));
  EXPECT_FALSE(unattached.instance.updatePivot(identity, identity, false));
  expectNear(directionOf(unattached), {1, 0, 0}, "untouched without a host client");
}

}  // namespace
