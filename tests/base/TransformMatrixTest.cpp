/*
 * Exercises a 4×4 transform class by building small transforms, sending points through them and
 * comparing the results with hand-worked numbers or with an algebraic identity. The helpers carry
 * the load: carry maps one point, fromRows writes an expected matrix out in full, and near and
 * expectNear absorb rounding. Tests with random input seed the shared generator before their first
 * draw, so their sequence repeats from run to run. Later tests cover the object as a parameter:
 * cloning and destruction, the 128-byte binary form, and the text form that a Creator parses.
 */
#include "base/TransformMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/Random.h"
#include "base/Types.h"
#include "tests/TestSupport.h"

namespace {

using QELbase::Matrix;
using QELbase::TransformMatrix;
using qeltest::HostCreator;

constexpr double kPi = 3.141592653589793;

struct Point {
  double x, y, z;
};

// transformPoint overwrites its array, so the point goes through a local copy and one test can
// carry the same point through several transforms.
Point carry(const TransformMatrix& m, Point p) {
  double v[3] = {p.x, p.y, p.z};
  m.transformPoint(v);
  return {v[0], v[1], v[2]};
}

void expectNear(Point actual, Point expected, double tolerance = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Index i maps to row i / 4 and column i % 4, so values[7] lands in row 1, column 3: the y
// translation.
TransformMatrix fromRows(const double (&values)[16]) {
  TransformMatrix m;
  for (int32_t i = 0; i < 16; ++i) m.set(i / 4, i % 4, values[i]);
  return m;
}

// The shapes must match before any element is read, because the loops take their bounds from a
// alone and would index past a smaller b.
bool near(const Matrix& a, const Matrix& b, double tolerance) {
  if (a.rows() != b.rows() || a.cols() != b.cols()) return false;
  for (int32_t i = 0; i < a.rows(); ++i) {
    for (int32_t j = 0; j < a.cols(); ++j) {
      if (std::fabs(a.row(i)[j] - b.row(i)[j]) > tolerance) return false;
    }
  }
  return true;
}

// A transform composed of random steps: rotations, a scale and a translation.
TransformMatrix randomTransform(bool mirror) {
  TransformMatrix m;
  // C++ leaves the evaluation order of these arguments open, so a seed fixes the numbers drawn but
  // not which parameter receives which number.
  m.rotate(QELbase::randomReal(-1, 1), QELbase::randomReal(-1, 1), QELbase::randomReal(-1, 1),
           QELbase::randomReal(-180, 180));
  // Each factor has a magnitude of at least 0.01, which keeps the transform invertible. Only x can
  // turn negative, so the determinant is negative exactly when mirror is set.
  m.scale(QELbase::randomReal(0.01, 5) * (mirror ? -1 : 1), QELbase::randomReal(0.01, 5),
          QELbase::randomReal(0.01, 5));
  m.rotateX(QELbase::randomReal(-180, 180));
  m.translate(QELbase::randomReal(-100, 100), QELbase::randomReal(-100, 100), QELbase::randomReal(-100, 100));
  return m;
}

TEST(TransformCompose, EachStepAppliesAfterTheTransformSoFar) {
  // The move takes the origin to (1, 0, 0) and the quarter turn then swings it to (0, 1, 0). In
  // the reverse order below, the turn leaves the origin in place and only the move shows.
  TransformMatrix moveThenTurn;
  moveThenTurn.translate(1, 0, 0);
  moveThenTurn.rotateZ(90);
  expectNear(carry(moveThenTurn, {0, 0, 0}), {0, 1, 0});

  TransformMatrix turnThenMove;
  turnThenMove.rotateZ(90);
  turnThenMove.translate(1, 0, 0);
  expectNear(carry(turnThenMove, {0, 0, 0}), {1, 0, 0});

  TransformMatrix scaled;
  scaled.translate(1, 2, 3);
  scaled.scale(2, 3, 4);
  // The scale also multiplies the earlier translation: (1+1)·2 = 4, (1+2)·3 = 9, (1+3)·4 = 16.
  expectNear(carry(scaled, {1, 1, 1}), {4, 9, 16});
}

TEST(TransformCompose, RotationsAreRightHandedAndAgreeWithTheAxisForm) {
  struct Case {
    void (TransformMatrix::*rotate)(double);
    Point axis;
    Point from;
    Point to;
  };
  // Each row names the axis that a positive quarter turn carries onto the next: y to z about x, z
  // to x about y, x to y about z. A flipped sign in one rotation would give the negated target.
  const Case cases[] = {
      {&TransformMatrix::rotateX, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {&TransformMatrix::rotateY, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {&TransformMatrix::rotateZ, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    TransformMatrix fixed;
    (fixed.*c.rotate)(90);
    expectNear(carry(fixed, c.from), c.to);
    for (const double degrees : {-135.0, 30.0, 90.0, 400.0}) {
      TransformMatrix a, b;
      (a.*c.rotate)(degrees);
      // The axis is passed with length 3 to show that rotate does not need a unit vector. The 400
      // degree case goes past a full turn.
      b.rotate(c.axis.x * 3, c.axis.y * 3, c.axis.z * 3, degrees);
      EXPECT_TRUE(near(a, b, 1e-12)) << degrees;
    }
  }

  TransformMatrix unchanged;
  unchanged.translate(1, 2, 3);
  const TransformMatrix before = unchanged;
  unchanged.rotate(0, 0, 0, 45);
  EXPECT_EQ(static_cast<const Matrix&>(unchanged), before) << "an axis of length 0 defines no rotation";
}

TEST(TransformCompose, RandomRotationsAreProperAndKeepTheirAxis) {
  QELbase::Random::seed(31);
  for (int trial = 0; trial < 50; ++trial) {
    double axis[3] = {QELbase::randomReal(-1, 1), QELbase::randomReal(-1, 1), QELbase::randomReal(-1, 1)};
    // Staying short of a half turn keeps the result unambiguous: at 180 degrees an axis and its
    // opposite describe the same rotation, so the sign of the angle could not be checked.
    const double degrees = QELbase::randomReal(-179, 179);
    TransformMatrix m;
    m.rotate(axis[0], axis[1], axis[2], degrees);
    EXPECT_NEAR(m.determinant(), 1.0, 1e-12);
    // A rotation's transpose is its inverse, so this product must be the identity; together with a
    // determinant of 1 it rules out both scaling and reflection.
    EXPECT_TRUE(near(m * m.transpose(), TransformMatrix(), 1e-12));
    expectNear(carry(m, {axis[0], axis[1], axis[2]}), {axis[0], axis[1], axis[2]});
    EXPECT_FALSE(m.isMirroring());

    double x, y, z;
    const double angle = m.rotationAxisAngle(x, y, z);
    // The raw axis can be up to √3 long, while the extracted one is compared as a unit vector.
    TransformMatrix::normalize(axis);
    // Turning by 30 about an axis equals turning by -30 about its opposite, and either answer is
    // accepted. The dot product tells which one came back, and the same sign must then fit both
    // angle and axis.
    const double sign = x * axis[0] + y * axis[1] + z * axis[2] > 0 ? 1.0 : -1.0;
    EXPECT_NEAR(angle, sign * degrees, 1e-8);
    expectNear({x, y, z}, {sign * axis[0], sign * axis[1], sign * axis[2]}, 1e-8);
  }
}

TEST(TransformCompose, ProductsAndInverses) {
  TransformMatrix a;
  a.rotateY(30);
  a.translate(4, 5, 6);
  TransformMatrix b;
  b.scale(2, 2, 2);
  TransformMatrix ab = a;
  ab.multiplyBy(b);
  EXPECT_EQ(static_cast<const Matrix&>(ab), a.product(b));
  // In a product the right-hand factor acts first, unlike the step methods, which apply after what
  // is there. Here b doubles the point to (2, 2, 2), then a turns and moves it to about (6.732, 7,
  // 6.732).
  expectNear(carry(ab, {1, 1, 1}), carry(a, carry(b, {1, 1, 1})));

  QELbase::Random::seed(37);
  for (int trial = 0; trial < 20; ++trial) {
    const TransformMatrix m = randomTransform(trial % 2 == 1);
    const Matrix inverse = m.inverse();
    ASSERT_FALSE(inverse.isEmpty());
    EXPECT_TRUE(near(m * inverse, TransformMatrix(), 1e-9));
    TransformMatrix back;
    // inverse gives a plain Matrix, which has to be put into a TransformMatrix before carry can
    // use it.
    back.setFromMatrix(inverse);
    expectNear(carry(back, carry(m, {1, 2, 3})), {1, 2, 3}, 1e-9);
  }
  TransformMatrix flat;
  flat.scale(1, 0, 1);
  EXPECT_TRUE(flat.inverse().isEmpty()) << "a singular transform has no inverse";
}

TEST(TransformCompose, ComposingAndInvertingAllocateNothing) {
  // Created ahead of the first transform so that its count covers construction, the steps, the
  // product and the inverse.
  qeltest::AllocationHooks hooks;
  TransformMatrix m;
  m.rotate(1, 2, 3, 40);
  m.scale(1, 2, 3);
  m.translate(1, 2, 3);
  TransformMatrix copy = m.product(m);
  const Matrix inverse = copy.inverse();
  double point[3] = {1, 2, 3};
  copy.transformPoint(point);
  EXPECT_EQ(hooks.allocations(), 0);
  // An empty result might also cost no allocation, so this confirms that an inverse was really
  // computed.
  EXPECT_FALSE(inverse.isEmpty());
}

TEST(TransformCompose, ProjectionsAreIdempotentAndComplementary) {
  TransformMatrix axis, plane;
  // This translation is there to be lost: setAxisProjection replaces the whole matrix, as the sum
  // below confirms.
  axis.translate(5, 5, 5);
  axis.setAxisProjection(1, 2, 2);
  plane.setPlaneProjection(1, 2, 2);
  EXPECT_TRUE(near(axis * axis, axis, 1e-12));
  EXPECT_TRUE(near(plane * plane, plane, 1e-12));
  // The two projections split a vector into its parts along and across the axis, so their upper
  // 3×3 blocks add up to the identity. Both have a 1 in the last corner, hence the 2.
  EXPECT_TRUE(near(axis + plane, fromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}), 1e-12))
      << "set, not composed: the translation is gone";
  expectNear(carry(axis, {1, 2, 2}), {1, 2, 2});
  expectNear(carry(plane, {1, 2, 2}), {0, 0, 0});
  // (2, -1, 0) is perpendicular to the axis, since 2·1 - 1·2 + 0·2 = 0, so nothing of it remains.
  expectNear(carry(axis, {2, -1, 0}), {0, 0, 0});
}

TEST(TransformElements, SetFromMatrixFillsWhatTheMatrixLacksFromTheIdentity) {
  Matrix three(3, 3);
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t j = 0; j < 3; ++j) three.row(i)[j] = 1 + i * 3 + j;
  }
  TransformMatrix m;
  m.setFromMatrix(three);
  EXPECT_EQ(static_cast<const Matrix&>(m), fromRows({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1}));
  // Two rows and six columns test both directions at once: the 8 in column 5 has no place and is
  // dropped, the 7 in column 3 is kept, and rows 2 and 3 come from the identity.
  Matrix wide(2, 6);
  wide.row(1)[5] = 8;
  wide.row(1)[3] = 7;
  m.setFromMatrix(wide);
  EXPECT_EQ(static_cast<const Matrix&>(m), fromRows({0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 1, 0, 0, 0, 0, 1}));
  m.setFromMatrix(Matrix());
  EXPECT_TRUE(m.isIdentity(0.0));

  m.set(2, 1, 1e-7);
  EXPECT_FALSE(m.isIdentity(0.0));
  EXPECT_TRUE(m.isIdentity(1e-6));
  m.identity();
  EXPECT_TRUE(m.isIdentity(0.0));
  double values[16];
  fromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}).getValues(values);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(values[i], i + 1);
}

TEST(TransformVectors, PointsIgnoreRowThreeAndVectorHelpers) {
  const TransformMatrix m = fromRows({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 5, 5, 5, 5});
  // Row three would give 5+5+5+5 = 20 for this point; the plain (2, 3, 4) shows that there is no
  // division by it.
  expectNear(carry(m, {1, 1, 1}), {2, 3, 4});

  const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
  double c[3];
  TransformMatrix::cross(a, b, c);
  expectNear({c[0], c[1], c[2]}, {0, 0, 1});
  double inPlace[3] = {1, 2, 3};
  // The output array is also an input, so cross must finish reading before it writes. The result
  // is (2·0 - 3·1, 3·0 - 1·0, 1·1 - 2·0) = (-3, 0, 1).
  TransformMatrix::cross(inPlace, b, inPlace);
  expectNear({inPlace[0], inPlace[1], inPlace[2]}, {-3, 0, 1});
  EXPECT_EQ(TransformMatrix::dot(a, b), 0.0);
  const double p[3] = {1, 2, 3}, q[3] = {4, 6, 3};
  EXPECT_EQ(TransformMatrix::distance(p, q), 5.0);
  double v[3] = {0, 3, 4};
  TransformMatrix::normalize(v);
  expectNear({v[0], v[1], v[2]}, {0, 0.6, 0.8});
  // A zero vector has no direction; it must stay zero instead of becoming NaN through a division
  // by its length.
  double zero[3] = {0, 0, 0};
  TransformMatrix::normalize(zero);
  expectNear({zero[0], zero[1], zero[2]}, {0, 0, 0});
}

TEST(TransformAngles, ConversionsWrapIntoOneTurn) {
  struct Case {
    double in;
    double radians;
  };
  // Results lie in one turn starting at 0: -90 becomes 270, 765 becomes 45, and -1080, three whole
  // turns back, becomes 0.
  const Case toRadians[] = {{-90, 3 * kPi / 2}, {0, 0}, {360, 0}, {720 + 45, kPi / 4}, {-1080, 0}};
  for (const Case& c : toRadians)
    EXPECT_NEAR(TransformMatrix::degreesToRadians(c.in), c.radians, 1e-12) << c.in;
  EXPECT_EQ(TransformMatrix::degreesToRadians(-90), 3 * kPi / 2);
  // A full turn comes back as exactly 0, so the upper end of the range is excluded.
  EXPECT_EQ(TransformMatrix::radiansToDegrees(2 * kPi), 0.0);
  EXPECT_NEAR(TransformMatrix::radiansToDegrees(-kPi / 2), 270.0, 1e-12);

  // Huge and infinite angles take one step, not a count of turns.
  const double huge = TransformMatrix::degreesToRadians(1e300);
  EXPECT_GE(huge, 0.0);
  EXPECT_LT(huge, 2 * kPi);
  EXPECT_TRUE(std::isnan(TransformMatrix::radiansToDegrees(INFINITY)));
  // Adding a full turn to so small a negative number rounds to exactly one full turn, which would
  // fall outside the half-open range.
  EXPECT_LT(TransformMatrix::degreesToRadians(-1e-300), 2 * kPi);
}

TEST(TransformAngles, DirectionToAngles) {
  struct Case {
    Point direction;
    bool quarter, negate;
    double azimuth, elevation;
  };
  // Azimuth runs from x towards y, and elevation covers a whole turn, so straight down is 270, not
  // -90. For the y direction, quarter moves the azimuth from 90 to 180 and negate turns it into
  // 270. A vector as short as 1e-9 gets the same answer as the zero vector.
  const Case cases[] = {
      {{0, 0, 0}, false, false, 0, 90},    {{0, 0, -1}, false, false, 0, 270},
      {{1, 0, 0}, false, false, 0, 0},     {{0, 2, 0}, false, false, 90, 0},
      {{0, 1, 0}, true, false, 180, 0},    {{0, 1, 0}, false, true, 270, 0},
      {{1, 0, 1}, false, false, 0, 45},    {{1, -1, 0}, false, false, 315, 0},
      {{1e-9, 0, 0}, false, false, 0, 90},
  };
  for (const Case& c : cases) {
    // Neither start value can be a correct result, so an output that is left unwritten fails the
    // checks.
    double azimuth = -1, elevation = -1;
    TransformMatrix::directionToAngles(c.direction.x, c.direction.y, c.direction.z, azimuth, elevation,
                                       c.quarter, c.negate);
    EXPECT_NEAR(azimuth, c.azimuth, 1e-9) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
    EXPECT_NEAR(elevation, c.elevation, 1e-9)
        << c.direction.x << " " << c.direction.y << " " << c.direction.z;
  }
}

TEST(TransformAngles, RotationAxisAngleOfKnownRotations) {
  double x, y, z;
  // The identity has no axis of its own; the outputs are still set, to the z axis.
  EXPECT_EQ(TransformMatrix().rotationAxisAngle(x, y, z), 0.0);
  expectNear({x, y, z}, {0, 0, 1});
  TransformMatrix quarter;
  quarter.rotateZ(90);
  EXPECT_NEAR(quarter.rotationAxisAngle(x, y, z), 90.0, 1e-12);
  expectNear({x, y, z}, {0, 0, 1});
  TransformMatrix half;
  half.rotateX(180);
  // For a half turn both signs of axis and angle are right, so only magnitudes are compared.
  EXPECT_NEAR(std::fabs(half.rotationAxisAngle(x, y, z)), 180.0, 1e-12);
  expectNear({std::fabs(x), y, z}, {1, 0, 0});
}

TEST(TransformAngles, AngleBetweenSeenAlongTheAxis) {
  struct Case {
    Point a, b, n;
    double degrees;
  };
  // The angle runs from a to b, counterclockwise when n points at the viewer, so reversing n turns
  // 90 into 270. Only the parts perpendicular to n count: the last pair projects to (3, 0) and
  // (-1, 1), which are 135 degrees apart.
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 90},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 270},
      {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0},
      {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, 180},
      {{2, 0, 0}, {0, 0, 5}, {0, 1, 0}, 270},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}, 90},
      // The projections of these are not unit vectors: (1/√2, 0, 0) and (1/√2, 1/√2, 0).
      {{1, 0, 1}, {1, 1, 0}, {0, 0, 1}, 45},
      {{3, 0, -4}, {-1, 1, 7}, {0, 0, 2}, 135},
  };
  for (const Case& c : cases) {
    const double a[3] = {c.a.x, c.a.y, c.a.z}, b[3] = {c.b.x, c.b.y, c.b.z}, n[3] = {c.n.x, c.n.y, c.n.z};
    EXPECT_NEAR(TransformMatrix::angleBetween(a, b, n), c.degrees, 1e-9) << c.degrees;
  }
}

TEST(TransformAngles, MirroringMeansANegativeDeterminant) {
  EXPECT_FALSE(TransformMatrix().isMirroring());
  TransformMatrix mirror;
  mirror.scale(-1, 1, 1);
  EXPECT_TRUE(mirror.isMirroring());
  QELbase::Random::seed(41);
  for (int trial = 0; trial < 20; ++trial) {
    const TransformMatrix m = randomTransform(trial % 2 == 1);
    EXPECT_EQ(m.isMirroring(), m.determinant() < 0.0);
    EXPECT_EQ(m.isMirroring(), trial % 2 == 1);
  }
}

TEST(TransformDecompose, FactorsRebuildTheTransform) {
  QELbase::Random::seed(43);
  for (int trial = 0; trial < 40; ++trial) {
    const bool mirror = trial % 2 == 1;
    const TransformMatrix m = randomTransform(mirror);
    TransformMatrix t, r, q, d;
    ASSERT_TRUE(m.decompose(t, r, q, d)) << trial;
    EXPECT_TRUE(near(r * r.transpose(), TransformMatrix(), 1e-6));
    EXPECT_NEAR(r.determinant(), 1.0, 1e-6);
    EXPECT_NEAR(q.determinant(), 1.0, 1e-6);
    // The factors t, r and q have determinant 1, so a reflection can only show up in the diagonal
    // of d.
    EXPECT_EQ(d.row(0)[0] * d.row(1)[1] * d.row(2)[2] < 0.0, mirror);
    const Matrix rebuilt = t * r * q * d * q.transpose();
    EXPECT_TRUE(near(rebuilt, m, 1e-5)) << trial;
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(t.row(i)[3], m.row(i)[3]);
  }
}

TEST(TransformDecompose, DegenerateTransformsFailWithoutEndingTheProcess) {
  // The determinants are 0, 1e-6 and 1e-14, so nearly flat transforms must be refused as well as
  // singular ones.
  const Point scales[] = {{0, 1, 1}, {1e-6, 1, 1}, {1, 1e-7, 1e-7}};
  for (const Point& s : scales) {
    TransformMatrix m;
    m.scale(s.x, s.y, s.z);
    m.translate(1, 2, 3);
    TransformMatrix t, r, q, d;
    EXPECT_FALSE(m.decompose(t, r, q, d)) << s.x << " " << s.y;
    EXPECT_TRUE(r.isIdentity(0.0));
    EXPECT_TRUE(d.isIdentity(0.0));
    // Even on failure t receives the translation, while r and d are left as the identity.
    EXPECT_EQ(t.row(2)[3], 3.0);
  }
}

TEST(TransformParam, TheParameterOperations) {
  TransformMatrix m;
  m.translate(1, 2, 3);
  EXPECT_EQ(m.typeCode(), 31u);
  EXPECT_EQ(m.size(), 128);
  EXPECT_STREQ(static_cast<const char*>(m.typeName().data()), "TransformMatrix");
  // Comparing addresses shows that the name is one object shared by all these instances, not a
  // copy in each.
  EXPECT_EQ(&m.typeName(), &TransformMatrix().typeName());

  QELapi::Param* copy = m.clone();
  ASSERT_NE(copy, nullptr);
  auto* transform = static_cast<TransformMatrix*>(copy);
  EXPECT_EQ(static_cast<const Matrix&>(*transform), m);
  transform->rotateZ(10);
  // Turning the clone must leave the original's elements alone, which proves that the two share no
  // storage.
  EXPECT_EQ(m.row(0)[0], 1.0);
  // Objects from clone, newTransformMatrix and Creator::create belong to the caller and are
  // released through destroy with the free flag.
  copy->destroy(QELapi::kDestroyFree);

  QELapi::Param* made = QELbase::newTransformMatrix();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->typeCode(), 31u);
  EXPECT_TRUE(static_cast<TransformMatrix*>(made)->isIdentity(0.0));
  made->destroy(QELapi::kDestroyFree);
}

TEST(TransformParam, BinaryFormIsSixteenDoublesRowByRow) {
  std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
  const TransformMatrix identity;
  ASSERT_EQ(identity.toStream(stream, 0), 128);
  const std::string bytes = stream.str();
  ASSERT_EQ(bytes.size(), 128u);
  for (int offset = 0; offset < 128; offset += 8) {
    double value;
    std::memcpy(&value, bytes.data() + offset, 8);
    // Diagonal elements are five doubles apart, so the ones sit at bytes 0, 40, 80 and 120.
    EXPECT_EQ(value, offset % 40 == 0 ? 1.0 : 0.0) << offset;
  }
  // The explicit length is needed because the text starts with zero bytes, which would otherwise
  // end it at once.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x00\x00\x00\x00\x00\x00\xf0\x3f", 8)) << "little-endian";

  TransformMatrix m = fromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  // The second argument is the byte position; 128 places this matrix directly behind the identity.
  ASSERT_EQ(m.toStream(stream, 128), 128);
  TransformMatrix back;
  ASSERT_EQ(back.fromStream(stream, 128, 0), 128);
  EXPECT_EQ(static_cast<const Matrix&>(back), m);
  EXPECT_LT(m.toStream(stream, -8), 0);
}

TEST(TransformParam, ATruncatedStreamStopsAtTheFirstMissingValue) {
  TransformMatrix m = fromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  std::stringstream full(std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_EQ(m.toStream(full, 0), 128);
  // 43 bytes hold five whole doubles and three bytes of the sixth. Row 0 and the first element of
  // row 1 are therefore read, and the next element keeps its identity value.
  std::stringstream cut(full.str().substr(0, 8 * 5 + 3), std::ios::in | std::ios::binary);
  TransformMatrix read;
  EXPECT_EQ(read.fromStream(cut, 0, 31), kStreamBeyondLimit);
  EXPECT_EQ(read.row(1)[0], 5.0);
  EXPECT_EQ(read.row(1)[1], 1.0) << "values after the failure stay as they were";
  std::stringstream empty(std::ios::in | std::ios::binary);
  EXPECT_LT(read.fromStream(empty, 0, 31), 0);
  EXPECT_LT(read.fromStream(full, -1, 31), 0);
}

TEST(TransformText, WritesALiteralThatReadsBack) {
  TransformMatrix m = fromRows({1, -0.5, 1234567, 1e-7, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1});
  std::ostringstream out;
  m.writeText(out, 0, nullptr);
  EXPECT_EQ(out.str(),
            "\r\n"
            "   1  -0.5  1.23457e+06  1e-07  \r\n"
            "   0  1  0  2  \r\n"
            "   0  0  1  3  \r\n"
            "   0  0  0  1  ");
  std::ostringstream indented;
  TransformMatrix().writeText(indented, 1, nullptr);
  // The 11 characters are the line break (2), the deeper indent of six spaces and the first
  // element with its two separators (3).
  EXPECT_EQ(indented.str().substr(0, 2 + 6 + 3), "\r\n      1  ");

  QELbase::Creator creator;
  ASSERT_TRUE(creator.setInputText(out.str().c_str()));
  TransformMatrix back;
  ASSERT_TRUE(back.readText(creator));
  // Text keeps six significant digits, so 1234567 returns as 1234570; only the binary form
  // restores such values exactly.
  EXPECT_EQ(back.row(0)[2], 1.23457e+06);
  EXPECT_EQ(back.row(1)[3], 2.0);
}

// Reads transforms from a text and keeps the creator's reports.
class TextReader {
 public:
  TextReader() { creator.setLogStream(&log); }
  bool read(const char* text, TransformMatrix& m) {
    EXPECT_TRUE(creator.setInputText(text));
    return m.readText(creator);
  }
  // Declared before the creator, so it is destroyed after it and the creator's log pointer stays
  // valid throughout.
  std::ostringstream log;
  QELbase::Creator creator;
};

TEST(TransformText, LiteralsAndTheirErrors) {
  struct Case {
    const char* text;
    bool ok;
    const char* report;
  };
  // The word planar may precede the sixteen numbers but cannot stand alone, and a quoted file name
  // needs a second quoted string. Each report is searched for as a substring, so other log text
  // around it does not matter.
  const Case cases[] = {
      {"1 0 0 5  0 1 0 6  0 0 1 7  0 0 0 1", true, ""},
      {"planar 1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1", true, ""},
      {"-2.5e1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", true, ""},
      {"1 0 0 5  0 1 0 6  x", false, "Expected a real number, but got:  x"},
      {"1 0 0 5  0 1 0 6", false, "Expected a real number, but got:  EOF"},
      {"Hub", false, "Expected a TRN file or a matrix specification"},
      {"planar", false, "Expected a TRN file or a matrix specification"},
      {"\"wheel.trn\" Hub", false, "Expected quoted string, but got:  Hub"},
      {"\"wheel.trn\"", false, "Expected quoted string, but got:  EOF"},
  };
  for (const Case& c : cases) {
    TextReader reader;
    TransformMatrix m;
    EXPECT_EQ(reader.read(c.text, m), c.ok) << c.text;
    if (c.ok) {
      EXPECT_TRUE(reader.log.str().empty()) << reader.log.str();
    } else {
      EXPECT_NE(reader.log.str().find(c.report), std::string::npos) << c.text << "\n" << reader.log.str();
    }
  }

  TextReader reader;
  TransformMatrix m;
  ASSERT_FALSE(reader.read("9 8 7 6 5 x", m));
  EXPECT_EQ(m.row(1)[0], 5.0) << "elements read before the failure keep their values";
  EXPECT_EQ(m.row(1)[1], 1.0);
  // The same creator and matrix are used again to show that new input text clears the earlier
  // failure and that a full literal overwrites the partial one.
  ASSERT_TRUE(reader.read("1 0 0 5  0 1 0 6  0 0 1 7  0 0 0 1", m));
  expectNear(carry(m, {0, 0, 0}), {5, 6, 7});
}

TEST(TransformText, AnEmptyFileNameFailsWithoutAReport) {
  TextReader reader;
  TransformMatrix m;
  EXPECT_FALSE(reader.read("\"\" \"Hub\"", m));
  EXPECT_TRUE(reader.log.str().empty()) << reader.log.str();
}

TEST(TransformText, OnlyTheLibrarysCreatorIsRead) {
  // A creator of another class must be refused before anything is written, so the translation set
  // here survives.
  HostCreator host(false);
  TransformMatrix m;
  m.translate(1, 1, 1);
  EXPECT_FALSE(m.readText(host));
  expectNear(carry(m, {0, 0, 0}), {1, 1, 1});
}

TEST(TransformText, TheKeywordCreatesATransform) {
  EXPECT_EQ(QELbase::Types::typeId("transformMatrix"), 31);
  QELbase::Creator creator;
  ASSERT_TRUE(creator.setInputText("2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1"));
  QELapi::Param* made = creator.create("scale", "transformMatrix");
  ASSERT_NE(made, nullptr);
  // The type code is checked with ASSERT first because the static_cast below has no runtime check
  // of its own.
  ASSERT_EQ(made->typeCode(), 31u);
  EXPECT_EQ(static_cast<TransformMatrix*>(made)->row(1)[1], 2.0);
  made->destroy(QELapi::kDestroyFree);
}

}  // namespace
