/*
 * Checks a matrix of doubles from its storage and element access up to determinants, inverses, QR,
 * eigenvalues and SVD, along with the scalar helpers for comparing, solving and drawing random
 * numbers. Inputs are literal rows or random matrices drawn after a fixed seed, so a run can be
 * repeated. Decompositions are judged by multiplying the factors back together rather than by
 * expected digits. Failure shows as an empty matrix, false or a sentinel value, in some cases with
 * a user message that a registered callback records. Objects that count allocations or record
 * messages must exist before the calls they observe.
 */
#include "base/Matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "base/Allocation.h"
#include "base/Random.h"
#include "base/TLabel.h"
#include "base/UserMessage.h"
#include "tests/TestSupport.h"

namespace {

using QELbase::Matrix;

// The first row fixes the column count, so the list needs at least one row, and no later row may
// be longer because elements are written without a bounds check.
Matrix make(std::initializer_list<std::initializer_list<double>> rows) {
  Matrix m(int32_t(rows.size()), int32_t(rows.begin()->size()));
  int32_t i = 0;
  for (const auto& r : rows) {
    int32_t j = 0;
    for (double x : r) m.row(i)[j++] = x;
    ++i;
  }
  return m;
}

Matrix identity(int32_t n) {
  Matrix m;
  m.makeIdentity(n);
  return m;
}

// Formats every user message and keeps its text.
class MessageLog final : public qeltest::RegisteredCallback {
 public:
  // The argument list can be walked only once, so the text is formatted here and stored. The
  // checks on kind and caption run for each message, in whichever test has a log.
  int64_t messageV(uint32_t kind, bool, const QELapi::TextRef* caption, const QELapi::TextRef* format,
                   va_list args) override {
    TLabel text;
    text.vformat(TLabelArg(*format), args);
    texts.push_back(text.narrowText(true));
    EXPECT_EQ(kind, QELbase::kMessageReport);
    EXPECT_STREQ(static_cast<const char*>(caption->text), "QELbase");
    return 0;
  }
  // Searches everything kept so far. Tests that look for several messages in turn clear texts
  // first where an earlier message could satisfy a later search.
  bool saw(const std::string& piece) const {
    for (const auto& t : texts) {
      if (t.find(piece) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> texts;
};


// Draws from the shared generator, so a test seeds it first to get the same elements on each run.
Matrix randomMatrix(int32_t rows, int32_t cols) {
  Matrix m;
  m.makeRandom(rows, cols, -10.0, 10.0, false);
  return m;
}

// Tests the columns, by comparing the transpose times m with the identity. The product must be the
// left operand: approxEqual skips small elements on the left, so with the identity there its zeros
// would hide any off-diagonal error.
bool isOrthonormal(const Matrix& m, double tolerance = 1e-9) {
  return (m.transpose() * m).approxEqual(identity(m.cols()), tolerance);
}

TEST(MatrixStorage, ResizeZeroesAndMovesBetweenInlineAndHeapStorage) {
  Matrix m = make({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  const double* first = m.row(0);
  // Resizing to the same shape must clear the elements yet keep the storage, so the address taken
  // before stays valid.
  m.resize(3, 3);
  EXPECT_EQ(m.row(0), first);
  EXPECT_EQ(m, Matrix(3, 3));

  // Counting starts here, so the construction, copy, product and assignment of the 4 x 4 matrices
  // below are all covered.
  qeltest::AllocationHooks hooks;
  Matrix four(4, 4);
  four.row(3)[3] = 2.0;
  Matrix copy(four);
  Matrix product = four * copy;
  copy = product;
  EXPECT_EQ(hooks.allocations(), 0) << "4 x 4 matrices live inline";
  EXPECT_EQ(product.row(3)[3], 4.0);

  // Two rows of five no longer fit inline: one row table plus two row blocks make the three
  // allocations, and the same three are released when the matrix becomes empty.
  four.resize(2, 5);
  EXPECT_EQ(hooks.allocations(), 3) << "a row table and one block per row";
  EXPECT_EQ(four.rows(), 2);
  EXPECT_EQ(four.cols(), 5);
  EXPECT_EQ(four.row(1)[4], 0.0);
  four.resize(0, 7);
  EXPECT_TRUE(four.isEmpty());
  EXPECT_EQ(four.row(0), nullptr);
  EXPECT_EQ(hooks.releases(), 3);
}

TEST(MatrixStorage, CopiesAndMovesKeepTheirOwnRows) {
  Matrix a = make({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
  Matrix b(a);
  b.row(0)[0] = -1.0;
  EXPECT_EQ(a.row(0)[0], 1.0);
  Matrix moved(std::move(b));
  EXPECT_TRUE(b.isEmpty());
  EXPECT_EQ(moved.row(0)[0], -1.0);
  // The rows of a 4 x 4 matrix lie four elements apart in one block, so row 3 begins 12 elements
  // after row 0 of the new object.
  EXPECT_EQ(moved.row(3), &moved.row(0)[12]);

  Matrix heap = make({{1, 2}, {3, 4}, {5, 6}});
  const double* rows = heap.row(0);
  Matrix stolen(std::move(heap));
  // An equal address shows that the move handed over the row itself instead of copying its
  // elements.
  EXPECT_EQ(stolen.row(0), rows);
  // The alias makes source and target the same object, so an assignment that released its rows
  // before copying would lose them.
  Matrix& self = stolen;
  stolen = self;
  EXPECT_EQ(stolen, make({{1, 2}, {3, 4}, {5, 6}}));
}

TEST(MatrixAccess, RowsAndVectorsStayInRange) {
  const Matrix m(3, 2);
  EXPECT_EQ(m.row(-1), nullptr);
  EXPECT_EQ(m.row(3), nullptr);
  EXPECT_NE(m.row(2), nullptr);

  const Matrix column = make({{1}, {2}, {3}});
  const Matrix line = make({{4, 5, 6}});
  EXPECT_EQ(column.vectorLength(), 3);
  EXPECT_EQ(line.vectorLength(), 3);
  // A matrix that is neither a single row nor a single column has length -1, and its elements and
  // dot products then read as 0.
  EXPECT_EQ(m.vectorLength(), -1);
  EXPECT_EQ(column.vectorElement(2), 3.0);
  EXPECT_EQ(column.vectorElement(3), 0.0);
  EXPECT_EQ(m.vectorElement(0), 0.0);
  // Orientation does not matter for dot, only length: 1 * 4 + 2 * 5 + 3 * 6 = 32.
  EXPECT_EQ(column.dot(line), 32.0);
  EXPECT_EQ(column.dot(make({{1, 2}})), 0.0);
  EXPECT_EQ(m.dot(m), 0.0);
}

// Either error may satisfy the tolerance: 1000 and 1000.5 differ by 0.5, but relatively by 0.0005,
// which is within 1e-3. Only a small left element is skipped, so 1e-4 against 5 passes and 5
// against 1e-4 fails.
TEST(MatrixAccess, ApproxEqualSkipsSmallElementsAndAcceptsRelativeOrAbsoluteError) {
  struct Case {
    double a, b, tolerance;
    bool equal;
  };
  const Case cases[] = {
      {1.0, 1.0, 0.0, true},         {1.0, 1.0 + 1e-15, 0.0, false}, {1000.0, 1000.5, 1e-3, true},
      {1000.0, 1002.0, 1e-3, false}, {1e-4, 5.0, 1e-3, true},        {5.0, 1e-4, 1e-3, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make({{c.a}}).approxEqual(make({{c.b}}), c.tolerance), c.equal) << c.a << " " << c.b;
  }
  EXPECT_FALSE(Matrix(2, 2).approxEqual(Matrix(2, 3), 1.0));
  EXPECT_TRUE(Matrix(2, 2) != Matrix(2, 3));
}

TEST(MatrixArithmetic, MismatchedSizesGiveEmptyResults) {
  const Matrix a = make({{1, 2, 3}, {4, 5, 6}});
  EXPECT_TRUE((a * a).isEmpty());
  Matrix big(3, 3);
  // A compound operator with a mismatched operand empties its target instead of leaving the old
  // value in place.
  big += Matrix(2, 2);
  EXPECT_TRUE(big.isEmpty());
  Matrix other(3, 3);
  other -= a;
  EXPECT_TRUE(other.isEmpty());

  Matrix out(1, 1);
  // The product is 2 x 2 and out is 1 x 1. multiply never grows out, so it refuses, and the write
  // below shows that out still has its element.
  EXPECT_FALSE(Matrix::multiply(out, a, a.transpose()));
  out.row(0)[0] = 7.0;
  EXPECT_EQ(out.row(0)[0], 7.0);
  Matrix square = make({{1, 2}, {3, 4}});
  // Writing into an operand would overwrite elements that later sums still have to read.
  EXPECT_FALSE(Matrix::multiply(square, square, square)) << "out may not be an operand";
}

TEST(MatrixArithmetic, ProductsSumsAndScaling) {
  const Matrix a = make({{1, 2, 3}, {4, 5, 6}});
  const Matrix b = make({{1, 0}, {0, 1}, {1, 1}});
  EXPECT_EQ(a * b, make({{4, 5}, {10, 11}}));
  Matrix c = a;
  c *= b;
  EXPECT_EQ(c, make({{4, 5}, {10, 11}}));
  Matrix out(3, 3);
  out.row(2)[2] = 9.0;
  ASSERT_TRUE(Matrix::multiply(out, a, b));
  EXPECT_EQ(out, make({{4, 5, 0}, {10, 11, 0}, {0, 0, 9}})) << "only the leading block is written";

  EXPECT_EQ(a + a, 2.0 * a);
  EXPECT_EQ(a - a, a * 0.0);
  EXPECT_EQ(a.transpose(), make({{1, 4}, {2, 5}, {3, 6}}));
}

// The sign of a count selects the mode: a positive count keeps the listed indices, a negative one
// removes them, and 0 with no list keeps everything. Repeated or out-of-range indices, a missing
// list, or removing every row give an empty matrix.
TEST(MatrixArithmetic, SubmatrixKeepsOrRemovesListedIndicesInMatrixOrder) {
  Matrix m(4, 4);
  for (int32_t i = 0; i < 4; ++i) {
    // Each value spells out its position, so 32 can only come from row 3, column 2.
    for (int32_t j = 0; j < 4; ++j) m.row(i)[j] = 10 * i + j;
  }
  const int32_t zero[] = {0};
  const int32_t first3[] = {0, 1, 2};
  EXPECT_EQ(m.submatrix(-1, zero, 3, first3), make({{10, 11, 12}, {20, 21, 22}, {30, 31, 32}}));
  // The list is out of order on purpose: rows 3 and 1 must still come out as 1, then 3.
  const int32_t unordered[] = {3, 1};
  EXPECT_EQ(m.submatrix(2, unordered, 0, nullptr), make({{10, 11, 12, 13}, {30, 31, 32, 33}}));

  const int32_t repeated[] = {1, 1};
  const int32_t outside[] = {4};
  const int32_t all[] = {0, 1, 2, 3};
  EXPECT_TRUE(m.submatrix(2, repeated, 1, zero).isEmpty());
  EXPECT_TRUE(m.submatrix(1, outside, 1, zero).isEmpty());
  EXPECT_TRUE(m.submatrix(-4, all, 1, zero).isEmpty());
  EXPECT_TRUE(m.submatrix(1, nullptr, 1, zero).isEmpty());
}

TEST(MatrixNumerics, DeterminantsAndInversesOfTheKnownCases) {
  Matrix a = make({{1, 2}, {3, 4}});
  EXPECT_EQ(a.determinant(), -2.0);
  ASSERT_TRUE(a.invert());
  EXPECT_TRUE(a.approxEqual(make({{-2, 1}, {1.5, -0.5}}), 1e-12));

  const Matrix singular[] = {
      make({{1, 2}, {2, 4}}),
      make({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}),
      make({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}),
  };
  for (const Matrix& s : singular) {
    EXPECT_EQ(s.determinant(), 0.0) << "cofactor expansion gives an exact zero";
    Matrix copy = s;
    // A failed invert does not keep the old elements; the matrix is left empty, hence the copy.
    EXPECT_FALSE(copy.invert());
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_TRUE(s.inverse(-1).isEmpty());
  }

  Matrix whole = make({{2, 0, 0}, {0, 3, 0}, {0, 0, 4}});
  // The argument limits the work to the leading block, here 2 * 3 = 6. A block larger than the
  // matrix gives 0 instead of an error.
  EXPECT_EQ(whole.determinant(2), 6.0);
  EXPECT_EQ(whole.determinant(4), 0.0);
  EXPECT_EQ(Matrix(2, 3).determinant(), 0.0);
  EXPECT_TRUE(whole.inverse(3).isEmpty()) << "k of rows or more";
  EXPECT_EQ(whole.inverse(2), make({{0.5, 0}, {0, 1.0 / 3.0}}));
  EXPECT_TRUE(Matrix(2, 3).inverse().isEmpty());

  // The whole matrix is regular, but its leading 1 x 1 block is 0.
  EXPECT_TRUE(make({{0, 1}, {1, 0}}).inverse(1).isEmpty());
}

TEST(MatrixNumerics, InverseTimesMatrixIsTheIdentity) {
  QELbase::Random::seed(7);
  for (int32_t n = 1; n <= 7; ++n) {
    for (int32_t trial = 0; trial < 20; ++trial) {
      const Matrix a = randomMatrix(n, n);
      const Matrix inv = a.inverse();
      ASSERT_FALSE(inv.isEmpty());
      EXPECT_TRUE((a * inv).approxEqual(identity(n), 1e-8)) << n;
      // Both orders are checked, since a wrong result could pass as an inverse on one side within
      // the tolerance.
      EXPECT_TRUE((inv * a).approxEqual(identity(n), 1e-8)) << n;
    }
  }
}

TEST(MatrixNumerics, DeterminantIsMultiplicativeAndMatchesTheExpansionOfEverySize) {
  QELbase::Random::seed(11);
  for (int32_t n = 1; n <= 6; ++n) {
    const Matrix a = randomMatrix(n, n);
    const Matrix b = randomMatrix(n, n);
    const double product = a.determinant() * b.determinant();
    // The allowed error grows with the product, because determinants of larger random matrices are
    // large; the floor of 1.0 keeps it from vanishing near zero.
    EXPECT_NEAR((a * b).determinant(), product, 1e-9 * std::max(1.0, std::fabs(product))) << n;
    // Bordering with a unit row and column keeps the value; the bordered
    // matrix takes the general expansion where a has a closed form.
    Matrix bordered(n + 1, n + 1);
    // Row i of a goes to row i + 1 from column 1 on. The new matrix starts as zeros, so only the
    // corner element is left to set.
    for (int32_t i = 0; i < n; ++i) std::copy_n(a.row(i), n, bordered.row(i + 1) + 1);
    bordered.row(0)[0] = 1.0;
    EXPECT_NEAR(bordered.determinant(), a.determinant(), 1e-9 * std::max(1.0, std::fabs(a.determinant())));
  }
}

TEST(MatrixNumerics, FourByFourInverseAllocatesNothing) {
  Matrix a = make({{2, 0, 0, 1}, {0, 3, 0, 2}, {0, 0, 4, 3}, {0, 0, 0, 1}});
  // Installed after a is built, so only the inverse and the determinant are counted. The matrix is
  // upper triangular, which makes the determinant 2 * 3 * 4 * 1 = 24.
  qeltest::AllocationHooks hooks;
  const Matrix inv = a.inverse();
  const double det = a.determinant();
  EXPECT_EQ(hooks.allocations(), 0);
  EXPECT_EQ(det, 24.0);
  EXPECT_TRUE((a * inv).approxEqual(identity(4), 1e-12));
}

TEST(MatrixNumerics, Norms) {
  MessageLog log;
  const Matrix a = make({{1, -2}, {-3, 4}});
  // norm(1) is the largest column sum of magnitudes, 2 + 4 = 6, and norm(-1) the largest row sum,
  // 3 + 4 = 7. norm(2) works for vectors only; other requests return -1 and send a message.
  EXPECT_EQ(a.norm(1), 6.0);
  EXPECT_EQ(a.norm(-1), 7.0);
  EXPECT_EQ(make({{3}, {4}}).norm(2), 5.0);
  EXPECT_EQ(Matrix().norm(2), 0.0);
  EXPECT_TRUE(log.texts.empty());

  EXPECT_EQ(a.norm(2), -1.0);
  EXPECT_TRUE(log.saw("ERROR:  Matrix can't compute 2-norm"));
  EXPECT_EQ(a.norm(3), -1.0);
  EXPECT_TRUE(log.saw("ERROR:  Matrix can't compute 3 norm"));
}

TEST(MatrixNumerics, QRReconstructsTheMatrixWithOrthonormalQAndTriangularR) {
  QELbase::Random::seed(3);
  for (int32_t n = 1; n <= 6; ++n) {
    const Matrix a = randomMatrix(n, n);
    Matrix q, r;
    ASSERT_TRUE(Matrix::QRdecomposition(a, q, r));
    EXPECT_TRUE(isOrthonormal(q)) << n;
    // Tolerance 0 demands exact zeros below the diagonal, not merely small remainders.
    EXPECT_TRUE(r.isUpperTriangular(0.0)) << n;
    EXPECT_TRUE((q * r).approxEqual(a, 1e-9)) << n;
  }
  Matrix big = randomMatrix(5, 5);
  Matrix q, r;
  // The last argument restricts the decomposition to the leading 3 x 3 block, which the check
  // rebuilds by removing rows and columns 3 and 4. The temporary vectors live until the end of
  // that full expression, so their data stays valid.
  ASSERT_TRUE(Matrix::QRdecomposition(big, q, r, 3));
  EXPECT_TRUE((q * r).approxEqual(
      big.submatrix(-2, std::vector<int32_t>{3, 4}.data(), -2, std::vector<int32_t>{3, 4}.data()), 1e-9));
}

TEST(MatrixNumerics, QRFailsOnSingularAndUnfitInput) {
  Matrix q, r;
  EXPECT_FALSE(Matrix::QRdecomposition(make({{0, 1}, {0, 2}}), q, r)) << "a zero column";
  EXPECT_FALSE(Matrix::QRdecomposition(make({{1, 0}, {0, 0}}), q, r)) << "a zero last element";
  EXPECT_FALSE(Matrix::QRdecomposition(Matrix(2, 3), q, r));
  EXPECT_FALSE(Matrix::QRdecomposition(Matrix(), q, r));
  EXPECT_FALSE(Matrix::QRdecomposition(identity(2), q, r, 3));
}

TEST(MatrixNumerics, EigenvaluesAreSortedByMagnitude) {
  QELbase::Random::seed(1);
  double values[3];
  ASSERT_TRUE(make({{3, 0, 0}, {0, -1, 0}, {0, 0, 2}}).eigenValues(values, 3));
  EXPECT_EQ(values[0], -1.0);
  EXPECT_EQ(values[1], 2.0);
  EXPECT_EQ(values[2], 3.0);

  ASSERT_TRUE(make({{2, 1}, {1, 2}}).eigenValues(values, 2));
  EXPECT_NEAR(values[0], 1.0, 1e-9);
  EXPECT_NEAR(values[1], 3.0, 1e-9);
  // Magnitudes within 1e-6 of each other compare equal to some neighbours
  // and not to others; the order stays a permutation sorted within 1e-6.
  double close[4];
  // 1.0000008 and 0.9999992 are 1.6e-6 apart and so differ, yet each is within 1e-6 of magnitude
  // 1. This comparison is not transitive, so no single order can be expected.
  ASSERT_TRUE(make({{1.0000008, 0, 0, 0}, {0, -1.0, 0, 0}, {0, 0, 0.9999992, 0}, {0, 0, 0, -1.0000004}})
                  .eigenValues(close, 4));
  std::vector<double> sorted(close, close + 4);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<double>{-1.0000004, -1.0, 0.9999992, 1.0000008}));
  for (int i = 1; i < 4; ++i) EXPECT_LE(std::fabs(close[i - 1]), std::fabs(close[i]) + 1e-6);

  ASSERT_TRUE(make({{0, 2}, {2, 0}}).eigenValues(values, 2));
  EXPECT_NEAR(values[0], -2.0, 1e-9) << "negative before positive of the same magnitude";
  EXPECT_NEAR(values[1], 2.0, 1e-9);
}

TEST(MatrixNumerics, EigenpairsSatisfyTheEigenEquation) {
  QELbase::Random::seed(5);
  for (int32_t n = 2; n <= 5; ++n) {
    for (int32_t trial = 0; trial < 5; ++trial) {
      const Matrix b = randomMatrix(n, n);
      // Adding the transpose makes the matrix symmetric, which guarantees real eigenvalues.
      // Without that the iteration might never settle.
      const Matrix a = b + b.transpose();
      std::vector<double> values(static_cast<size_t>(n));
      ASSERT_TRUE(a.eigenValues(values.data(), n));
      double trace = 0.0, sum = 0.0;
      for (int32_t i = 0; i < n; ++i) {
        trace += a.row(i)[i];
        sum += values[i];
        if (i > 0) {
          EXPECT_LE(std::fabs(values[i - 1]), std::fabs(values[i]) + 1e-6);
        }
        Matrix v;
        ASSERT_TRUE(Matrix::eigenVector(a, v, values[i]));
        EXPECT_NEAR(v.norm(2), 1.0, 1e-12);
        EXPECT_TRUE((a * v).approxEqual(v * values[i], 1e-5)) << n << " lambda " << values[i];
      }
      // The eigenvalues of a matrix sum to its trace, which catches a wrong or repeated value that
      // still passes the check for its own vector.
      EXPECT_NEAR(sum, trace, 1e-6);
    }
  }
}

TEST(MatrixNumerics, EigenvaluesFailWithZerosAndAMessage) {
  MessageLog log;
  struct Case {
    Matrix m;
    const char* message;
  };
  // The first matrix appears twice to check two parts of the reported text. The last is a quarter
  // turn: its determinant is 1, so it is not singular, but its eigenvalues are not real and the
  // iteration runs out.
  const Case cases[] = {
      {make({{1, 2}, {2, 4}}), "square or which is singular\nA == "},
      {make({{1, 2}, {2, 4}}), "\nA.det == 0"},
      {Matrix(2, 3), "eigenValues() cannot be called on a Matrix which is not "},
      {make({{NAN, 0}, {0, 1}}), "square or which is singular"},
      {make({{0, -1}, {1, 0}}), "Matrix::eigenValues() failed ... too many iterations."},
  };
  for (const Case& c : cases) {
    // Filled with 5 so that clearing is visible. On failure all three slots become 0, even the
    // third, which a 2 x 2 matrix would not use.
    double values[3] = {5, 5, 5};
    log.texts.clear();
    EXPECT_FALSE(c.m.eigenValues(values, 3));
    EXPECT_EQ(values[0], 0.0);
    EXPECT_EQ(values[2], 0.0);
    EXPECT_TRUE(log.saw(c.message)) << c.message;
  }
  // Two eigenvalues do not fit into one slot, so the call fails but still clears the slot it was
  // given.
  double few[1] = {5};
  EXPECT_FALSE(identity(2).eigenValues(few, 1));
  EXPECT_EQ(few[0], 0.0);
}

TEST(MatrixNumerics, EigenVectorFailsInsteadOfEndingTheProcess) {
  Matrix v;
  EXPECT_FALSE(Matrix::eigenVector(Matrix(2, 3), v, 1.0));
  // The matrix itself is acceptable here, so the NaN eigenvalue alone must cause the failure.
  EXPECT_FALSE(Matrix::eigenVector(identity(2), v, NAN));
  // 0 is an eigenvalue of this matrix, and no multiple of 0 moves the shift off it.
  EXPECT_FALSE(Matrix::eigenVector(make({{1, 0}, {0, 0}}), v, 0.0));
}

TEST(MatrixNumerics, OrthonormalizeMakesAnOrthonormalBasis) {
  QELbase::Random::seed(9);
  Matrix vectors[4];
  for (Matrix& v : vectors) v = randomMatrix(4, 1);
  ASSERT_TRUE(Matrix::orthonormalize(vectors, 4));
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < 4; ++j) EXPECT_NEAR(vectors[i].dot(vectors[j]), i == j ? 1.0 : 0.0, 1e-12);
  }

  // The second vector is twice the first, so nothing remains of it once its part along the first
  // is removed.
  Matrix parallel[2] = {make({{1}, {2}}), make({{2}, {4}})};
  EXPECT_FALSE(Matrix::orthonormalize(parallel, 2));
  // These two have equal length and a dot product of 0; only the mix of column and row makes the
  // call fail.
  Matrix shapes[2] = {make({{1}, {0}}), make({{0, 1}})};
  EXPECT_FALSE(Matrix::orthonormalize(shapes, 2));
}

TEST(MatrixNumerics, SVDReconstructsTheMatrix) {
  QELbase::Random::seed(13);
  // The method works on the transpose of A times A, which squares the scale: 1e-3 shrinks the
  // eigenvalues by 1e-6, down to the size of the iteration's tolerance.
  for (const double scale : {1e-3, 0.1, 1.0, 100.0}) {
    for (int32_t n = 1; n <= 4; ++n) {
      for (int32_t trial = 0; trial < 10; ++trial) {
        const Matrix a = randomMatrix(n, n) * scale;
        Matrix u, sigma, v;
        ASSERT_TRUE(Matrix::SVDdecomposition(a, u, sigma, v)) << n << " scale " << scale;
        // The eigen iteration stops at a tolerance of 1e-6.
        EXPECT_TRUE(isOrthonormal(u, 1e-6)) << n << " scale " << scale;
        EXPECT_TRUE(isOrthonormal(v, 1e-6)) << n << " scale " << scale;
        // Singular values run from large to small, the reverse of the order eigenValues uses.
        for (int32_t i = 0; i + 1 < n; ++i) EXPECT_GE(sigma.row(i)[i], sigma.row(i + 1)[i + 1]);
        EXPECT_TRUE((u * sigma * v.transpose()).approxEqual(a, 1e-6)) << n << " scale " << scale;
      }
    }
  }
}

TEST(MatrixNumerics, SVDOfRepeatedAndSmallSingularValues) {
  QELbase::Random::seed(17);
  // The first has the singular value 2 three times and the second has 3 twice, so their singular
  // vectors are not unique; only the rebuilt product can be checked.
  const Matrix cases[] = {
      make({{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}),
      make({{0, -3, 0}, {3, 0, 0}, {0, 0, 1}}),
      make({{0.01, 0, 0}, {0, 0.02, 0}, {0, 0, 0.03}}),
  };
  for (const Matrix& a : cases) {
    Matrix u, sigma, v;
    ASSERT_TRUE(Matrix::SVDdecomposition(a, u, sigma, v)) << a.row(0)[0];
    EXPECT_TRUE((u * sigma * v.transpose()).approxEqual(a, 1e-6));
  }
}

TEST(MatrixNumerics, SVDOfDegenerateMatricesFailsWithAMessage) {
  MessageLog log;
  Matrix u, sigma, v;
  EXPECT_FALSE(Matrix::SVDdecomposition(make({{1, 2}, {2, 4}}), u, sigma, v));
  EXPECT_TRUE(log.saw("A^TA for some reasons could not compute its eigen values"));
  log.texts.clear();
  // Squaring turns 1e-6 into 1e-12. The determinant is not exactly zero, so the eigenvalues are
  // found, but the smallest is then treated as zero.
  EXPECT_FALSE(Matrix::SVDdecomposition(make({{1e-6, 0}, {0, 1}}), u, sigma, v));
  EXPECT_TRUE(log.saw("one of A^TA's eigen values was zero!"));
  EXPECT_FALSE(Matrix::SVDdecomposition(Matrix(2, 3), u, sigma, v));
  EXPECT_FALSE(Matrix::SVDdecomposition(Matrix(), u, sigma, v));
}

TEST(MatrixHelpers, CompareMagnitudes) {
  struct Case {
    double a, b;
    int32_t result;
  };
  // Nearly equal values give 0. Equal magnitudes of opposite sign put the negative first, as with
  // -2 and 2, but the tiny pair of 5e-7 and -5e-7 still counts as equal.
  const Case cases[] = {
      {-2, 2, -1}, {2, -2, 1}, {1.0, 1.0000001, 0}, {1, 2, -1}, {-3, 2, 1}, {0, 1e-7, 0}, {5e-7, -5e-7, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(QELbase::compareMagnitudes(c.a, c.b), c.result) << c.a << " " << c.b;
}

TEST(MatrixHelpers, SolveQuadratic) {
  struct Case {
    double a, b, c;
    bool solved;
    double r1, r2;
  };
  // For 1, -3, 2 the discriminant is 9 - 8 = 1 and the roots are 2 and 1. With c = 1 + 1e-11 it is
  // about -4e-11, which counts as zero and gives -1 twice. A zero or infinite coefficient, as in
  // the last two cases, is refused.
  const Case cases[] = {
      {1, -3, 2, true, 2, 1},  {1, 0, 1, false, 0, 0}, {1, 2, 1 + 1e-11, true, -1, -1},
      {2, 0, -8, true, 2, -2}, {0, 2, 1, false, 0, 0}, {1, INFINITY, 1, false, 0, 0},
  };
  for (const Case& c : cases) {
    double r1 = 0, r2 = 0;
    ASSERT_EQ(QELbase::solveQuadratic(c.a, c.b, c.c, r1, r2), c.solved) << c.a << " " << c.b << " " << c.c;
    if (!c.solved) continue;
    EXPECT_EQ(r1, c.r1);
    EXPECT_EQ(r2, c.r2);
  }
}

TEST(MatrixHelpers, RandomDrawsStayInTheirRange) {
  // The ends lose their fractions, so 2.5 to 2.9 leaves only 2. Values beyond 32 bits are clamped,
  // and a NaN lower end yields the upper end.
  EXPECT_EQ(QELbase::randomInt(2.5, 2.9), 2);
  EXPECT_EQ(QELbase::randomInt(3.0, 3.5), 3);
  EXPECT_EQ(QELbase::randomInt(1e300, 1e301), 2147483647);
  EXPECT_EQ(QELbase::randomInt(NAN, -5.0), -5);
  QELbase::Random::seed(21);
  for (int i = 0; i < 1000; ++i) {
    const int32_t n = QELbase::randomInt(-2.5, 3.7);
    EXPECT_GE(n, -2);
    EXPECT_LE(n, 3);
    const double x = QELbase::randomReal(1.0, 1000.0);
    EXPECT_GE(x, 1.0);
    EXPECT_LE(x, 1000.0);
  }
  // The lower end is clamped to the smallest 32-bit integer, and one draw adds at most 32767 to
  // it, so a wide range is not covered evenly.
  const int32_t wide = QELbase::randomInt(-3e9, 3e9);
  EXPECT_LE(wide, std::numeric_limits<int32_t>::min() + 32767) << "the 32-bit range, without overflow";

  QELbase::Random::seed(1);
  // A range of 0 to 32767 matches the generator's own, so scaling leaves the draw unchanged.
  // Seeding again replays the same number for comparison.
  const double first = QELbase::randomReal(0.0, 32767.0);
  QELbase::Random::seed(1);
  EXPECT_EQ(first, QELbase::Random::next()) << "one draw of the library's generator";

  Matrix m;
  // The last argument asks for whole numbers, and both ends of the range may occur.
  m.makeRandom(3, 2, 1.0, 4.0, true);
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t j = 0; j < 2; ++j) {
      EXPECT_EQ(m.row(i)[j], std::trunc(m.row(i)[j]));
      EXPECT_GE(m.row(i)[j], 1.0);
      EXPECT_LE(m.row(i)[j], 4.0);
    }
  }
}

}  // namespace
