/*
 * Does dense matrix arithmetic in doubles, from sums and products to inverses, eigenvalues and
 * singular values. Elements are reached through a table of row pointers, which leads either to 4 x
 * 4 storage inside the object or to one allocated block per row. Operations that deliver a matrix
 * signal failure by an empty one, while the decompositions return false. The longest path is the
 * singular value decomposition: it takes eigenvalues of a product by repeated QR steps, finds a
 * vector for each by inverting a shifted copy, and makes the vectors orthonormal. Random draws
 * feed the shifts and starting vectors.
 */
#include "base/Matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include "base/Allocation.h"
#include "base/Random.h"
#include "base/UserMessage.h"

namespace QELbase {
namespace {

constexpr const char* kCaption = "QELbase";
// Bounds every element below the diagonal when the QR iteration ends; the deflation bound is far
// tighter, so a row set aside by it also passes this test.
constexpr double kTriangularTolerance = 1e-6;
constexpr double kDeflationTolerance = 1e-10;
constexpr int32_t kEigenIterations = 100000;
constexpr int32_t kInverseIterationSteps = 100000;
constexpr double kConvergence = 1e-6;
constexpr double kShortest = 1e-10;
// The eigenvector shift starts at a relative perturbation of 1e-7 and
// doubles while the shifted matrix stays near singular; after this many
// doublings the perturbation exceeds the eigenvalue itself and the vector
// found would belong to another eigenvalue.
constexpr int32_t kShiftDoublings = 24;
// A fresh set of eigenvectors is drawn when Gram-Schmidt finds two of them
// parallel; the draws are random, so a few rounds settle every sound input.
constexpr int32_t kOrthonormalRounds = 16;
// The midpoint of 0 to 32767: subtracted from a draw in that range, it gives values evenly on both
// sides of zero.
constexpr double kRandomCentre = 16383.5;

// The one place the numerics take random numbers from.
int32_t draw() { return Random::next(); }

// The text is passed as an argument to "%s", so a percent sign in it is not read as a format.
void report(const char* text) { userMessage(kMessageReport, false, kCaption, "%s", text); }

// 2 x 2 determinant of rows r0, r1 over columns p < q, in the order of the
// cofactor expansion, so that every size gives the same bits.
inline double det2(const double* r0, const double* r1, int32_t p, int32_t q) {
  return r0[p] * r1[q] - r0[q] * r1[p];
}

inline double det3(const double* const* r) {
  return r[0][0] * det2(r[1], r[2], 1, 2) + -r[0][1] * det2(r[1], r[2], 0, 2) +
         r[0][2] * det2(r[1], r[2], 0, 1);
}

// Cofactor expansion of a 4 x 4 block along row 0, its 3 x 3 minors along
// their first row (row 1), sharing the six 2 x 2 determinants of rows 2 and 3.
inline double det4(const double* const* r) {
  const double* a = r[1];
  const double d01 = det2(r[2], r[3], 0, 1), d02 = det2(r[2], r[3], 0, 2), d03 = det2(r[2], r[3], 0, 3);
  const double d12 = det2(r[2], r[3], 1, 2), d13 = det2(r[2], r[3], 1, 3), d23 = det2(r[2], r[3], 2, 3);
  const double m0 = a[1] * d23 + -a[2] * d13 + a[3] * d12;
  const double m1 = a[0] * d23 + -a[2] * d03 + a[3] * d02;
  const double m2 = a[0] * d13 + -a[1] * d03 + a[3] * d01;
  const double m3 = a[0] * d12 + -a[1] * d02 + a[2] * d01;
  return r[0][0] * m0 + -r[0][1] * m1 + r[0][2] * m2 + -r[0][3] * m3;
}

// Expansion along the first of k rows over the listed columns; scratch
// holds room for the column lists of every deeper level.
double cofactorExpansion(const double* const* rows, const int32_t* columns, int32_t k, int32_t* scratch) {
  if (k == 1) return rows[0][columns[0]];
  if (k == 2) return det2(rows[0], rows[1], columns[0], columns[1]);
  int32_t* minor = scratch;
  double sum = 0.0;
  double sign = 1.0;
  for (int32_t j = 0; j < k; ++j) {
    // The minor's list is the current one without entry j: for columns {0, 1, 2} and j = 1 it
    // becomes {0, 2}.
    std::copy(columns, columns + j, minor);
    std::copy(columns + j + 1, columns + k, minor + j);
    sum += sign * rows[0][columns[j]] * cofactorExpansion(rows + 1, minor, k - 1, scratch + (k - 1));
    sign = -sign;
  }
  return sum;
}

double leadingDeterminant(const double* const* rows, int32_t k) {
  switch (k) {
    case 1:
      return rows[0][0];
    case 2:
      return det2(rows[0], rows[1], 0, 1);
    case 3:
      return det3(rows);
    case 4:
      return det4(rows);
    default: {
      // The column lists of all levels lie one behind the other and take k + (k-1) + ... + 2
      // places; for k = 5 that is 14 of the 25 reserved. The work grows as the factorial of k, so
      // this path suits small matrices only.
      Vector<int32_t> scratch(size_t(k) * size_t(k));
      for (int32_t j = 0; j < k; ++j) scratch[j] = j;
      return cofactorExpansion(rows, scratch.data(), k, scratch.data() + k);
    }
  }
}

// Converting a double outside the range of int32_t is undefined in C++, so the value is clamped
// first; NaN, which clamping would let through, becomes 0.
int32_t toInt32(double value) {
  if (std::isnan(value)) return 0;
  return int32_t(std::clamp(value, double(std::numeric_limits<int32_t>::min()),
                            double(std::numeric_limits<int32_t>::max())));
}

// Eigenvalues are few; an insertion sort needs no strict weak ordering and
// stays within the array whatever the comparison answers.
void sortByMagnitude(double* values, int32_t n) {
  for (int32_t i = 1; i < n; ++i) {
    // Only a positive comparison swaps, so values that compare equal keep their order. Small
    // magnitudes move to the front.
    for (int32_t j = i; j > 0 && compareMagnitudes(values[j - 1], values[j]) > 0; --j) {
      std::swap(values[j - 1], values[j]);
    }
  }
}

bool allFinite(const Matrix& m) {
  for (int32_t i = 0; i < m.rows(); ++i) {
    // Elements are contiguous within a row but not from one row to the next, so each row is
    // scanned by itself.
    const double* r = &m(i, 0);
    if (!std::all_of(r, r + m.cols(), [](double x) { return std::isfinite(x); })) return false;
  }
  return true;
}

}  // namespace

Matrix::Matrix(int32_t rows, int32_t cols) { allocate(rows, cols); }

// An inline matrix needs a row table of its own: copied pointers would lead into the other object.
Matrix::Matrix(const Matrix& other) {
  if (other.m_inline) {
    useInline();
  } else {
    allocate(other.m_rows, other.m_cols);
  }
  copyElements(other);
}

Matrix::Matrix(Matrix&& other) noexcept { adopt(other); }

Matrix& Matrix::operator=(const Matrix& other) {
  if (this == &other) return *this;
  // Equal shapes reuse the storage, so such an assignment allocates nothing.
  if (m_rows != other.m_rows || m_cols != other.m_cols) resize(other.m_rows, other.m_cols);
  copyElements(other);
  return *this;
}

Matrix& Matrix::operator=(Matrix&& other) noexcept {
  if (this != &other) {
    // Own storage must go first, because adopt overwrites the row table without releasing it.
    releaseStorage();
    adopt(other);
  }
  return *this;
}

// The elements are zero afterwards, whether or not the shape changes. One dimension below 1 makes
// both 0, so resize(3, 0) gives an empty matrix.
void Matrix::resize(int32_t rows, int32_t cols) {
  if (rows < 1 || cols < 1) rows = cols = 0;
  if (rows == m_rows && cols == m_cols) {
    for (int32_t i = 0; i < m_rows; ++i) std::fill_n(m_rowTable[i], m_cols, 0.0);
    return;
  }
  // The old storage is released before the new is requested, so the old contents are lost even if
  // allocation throws, and the matrix is then empty.
  releaseStorage();
  allocate(rows, cols);
}

// Expects an object that holds no storage; with a dimension below 1 it returns and leaves it so.
void Matrix::allocate(int32_t rows, int32_t cols) {
  if (rows < 1 || cols < 1) return;
  if (isInlineSize(rows, cols)) {
    useInline();
    m_inlineElements.fill(0.0);
    return;
  }
  m_rowTable =
      static_cast<double**>(QELbase::allocate(uint64_t(rows) * sizeof(double*), __FILE_NAME__, __LINE__));
  // Row pointers start as null so that the handler below can run over the whole table, whichever
  // row failed.
  std::fill_n(m_rowTable, rows, nullptr);
  try {
    for (int32_t i = 0; i < rows; ++i) {
      m_rowTable[i] =
          static_cast<double*>(QELbase::allocate(uint64_t(cols) * sizeof(double), __FILE_NAME__, __LINE__));
      std::fill_n(m_rowTable[i], cols, 0.0);
    }
  } catch (const std::bad_alloc&) {
    for (int32_t i = 0; i < rows; ++i) release(m_rowTable[i], __FILE_NAME__, __LINE__);
    release(m_rowTable, __FILE_NAME__, __LINE__);
    m_rowTable = nullptr;
    throw;
  }
  // The shape is set only after every row exists, so an exception leaves no dimensions that
  // promise missing rows.
  m_inline = false;
  m_rows = rows;
  m_cols = cols;
}

// Row i of the inline storage is always element 4·i on: rows are swapped by
// their values, never by their pointers.
void Matrix::useInline() {
  for (int32_t i = 0; i < kInlineSize; ++i) m_inlineRows[i] = &m_inlineElements[size_t(i) * kInlineSize];
  m_rowTable = m_inlineRows.data();
  m_inline = true;
  m_rows = m_cols = kInlineSize;
}

void Matrix::releaseStorage() noexcept {
  if (m_rowTable && !m_inline) {
    for (int32_t i = 0; i < m_rows; ++i) release(m_rowTable[i], __FILE_NAME__, __LINE__);
    release(m_rowTable, __FILE_NAME__, __LINE__);
  }
  m_rowTable = nullptr;
  m_inline = false;
  m_rows = m_cols = 0;
}

// Both matrices must already have the same shape; nothing is checked or resized here.
void Matrix::copyElements(const Matrix& other) {
  if (m_inline && other.m_inline) {
    m_inlineElements = other.m_inlineElements;
    return;
  }
  for (int32_t i = 0; i < m_rows; ++i) std::copy_n(other.m_rowTable[i], m_cols, m_rowTable[i]);
}

// Inline elements lie inside the other object and have to be copied, while allocated rows change
// owner by their pointers. The source ends up empty, so its destructor has nothing of ours to
// release.
void Matrix::adopt(Matrix& other) noexcept {
  if (other.m_inline) {
    useInline();
    m_inlineElements = other.m_inlineElements;
  } else {
    m_rows = other.m_rows;
    m_cols = other.m_cols;
    m_rowTable = other.m_rowTable;
    m_inline = false;
  }
  other.m_rowTable = nullptr;
  other.m_inline = false;
  other.m_rows = other.m_cols = 0;
}

void Matrix::makeIdentity(int32_t n) {
  resize(n, n);
  // resize has zeroed everything, also when the shape was already right, so only the diagonal is
  // left to write.
  for (int32_t i = 0; i < m_rows; ++i) m_rowTable[i][i] = 1.0;
}

void Matrix::makeRandom(int32_t rows, int32_t cols, double lo, double hi, bool integer) {
  resize(rows, cols);
  for (int32_t i = 0; i < m_rows; ++i) {
    for (int32_t j = 0; j < m_cols; ++j) m_rowTable[i][j] = integer ? randomInt(lo, hi) : randomReal(lo, hi);
  }
}

bool Matrix::isUpperTriangular(double tolerance) const {
  if (!isSquare()) return false;
  for (int32_t i = 1; i < m_rows; ++i) {
    for (int32_t j = 0; j < i; ++j) {
      // Written as a negated "at most" so that NaN, for which every comparison is false, counts as
      // not triangular.
      if (!(std::fabs(m_rowTable[i][j]) <= tolerance)) return false;
    }
  }
  return true;
}

// A single row or column counts as a vector, a 1 x 1 matrix included; an empty matrix gives -1
// like any other shape.
int32_t Matrix::vectorLength() const {
  if (m_rows == 1) return m_cols;
  if (m_cols == 1) return m_rows;
  return -1;
}

double Matrix::vectorElement(int32_t i) const {
  if (i < 0 || i >= vectorLength()) return 0.0;
  return m_rows == 1 ? m_rowTable[0][i] : m_rowTable[i][0];
}

// A row may be combined with a column, since only the lengths must agree. Unequal lengths or a
// non-vector give 0, which a caller cannot tell from a true product of 0.
double Matrix::dot(const Matrix& other) const {
  const int32_t n = vectorLength();
  if (n < 0 || n != other.vectorLength()) return 0.0;
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum += vectorElement(i) * other.vectorElement(i);
  return sum;
}

bool Matrix::approxEqual(const Matrix& other, double tolerance) const {
  if (m_rows != other.m_rows || m_cols != other.m_cols) return false;
  for (int32_t i = 0; i < m_rows; ++i) {
    for (int32_t j = 0; j < m_cols; ++j) {
      const double a = m_rowTable[i][j];
      const double b = other.m_rowTable[i][j];
      if (std::fabs(a) < tolerance) continue;
      const double difference = std::fabs(a - b);
      // Two elements differ only if the relative and the absolute difference both exceed the
      // tolerance. With 0.001, 1000 and 1000.5 pass: 0.5 is too much absolutely, but 0.5 / 1000.5
      // is only about 0.0005.
      if (difference / std::max(std::fabs(a), std::fabs(b)) > tolerance && difference > tolerance)
        return false;
    }
  }
  return true;
}

// On unequal shapes this matrix is emptied, which is how the operators built on it show the
// failure.
bool Matrix::addScaled(const Matrix& other, double sign) {
  if (m_rows != other.m_rows || m_cols != other.m_cols) {
    resize(0, 0);
    return false;
  }
  for (int32_t i = 0; i < m_rows; ++i) {
    for (int32_t j = 0; j < m_cols; ++j) m_rowTable[i][j] += sign * other.m_rowTable[i][j];
  }
  return true;
}

Matrix& Matrix::operator+=(const Matrix& other) {
  addScaled(other, 1.0);
  return *this;
}

Matrix& Matrix::operator-=(const Matrix& other) {
  addScaled(other, -1.0);
  return *this;
}

Matrix Matrix::operator+(const Matrix& other) const {
  Matrix sum(*this);
  sum += other;
  return sum;
}

Matrix Matrix::operator-(const Matrix& other) const {
  Matrix difference(*this);
  difference -= other;
  return difference;
}

void Matrix::scale(double factor) {
  for (int32_t i = 0; i < m_rows; ++i) {
    for (int32_t j = 0; j < m_cols; ++j) m_rowTable[i][j] *= factor;
  }
}

Matrix Matrix::operator*(double factor) const {
  Matrix scaled(*this);
  scaled.scale(factor);
  return scaled;
}

Matrix Matrix::operator*(const Matrix& other) const {
  if (m_cols != other.m_rows) return Matrix();
  Matrix product(m_rows, other.m_cols);
  multiply(product, *this, other);
  return product;
}

Matrix& Matrix::operator*=(const Matrix& other) {
  *this = *this * other;
  return *this;
}

// The target may be larger than the product; elements outside it keep their values, which
// eigenValues relies on to update only its active block. It must not be one of the factors,
// because the general loop writes elements while it still reads them.
bool Matrix::multiply(Matrix& out, const Matrix& a, const Matrix& b) {
  if (a.m_cols != b.m_rows || out.m_rows < a.m_rows || out.m_cols < b.m_cols || &out == &a || &out == &b) {
    return false;
  }
  if (a.m_inline && b.m_inline && out.m_inline) {
    multiply4(out.m_inlineElements.data(), a.m_inlineElements.data(), b.m_inlineElements.data());
    return true;
  }
  for (int32_t i = 0; i < a.m_rows; ++i) {
    for (int32_t j = 0; j < b.m_cols; ++j) {
      double sum = 0.0;
      for (int32_t k = 0; k < a.m_cols; ++k) sum += a.m_rowTable[i][k] * b.m_rowTable[k][j];
      out.m_rowTable[i][j] = sum;
    }
  }
  return true;
}

Matrix Matrix::transpose() const {
  Matrix t(m_cols, m_rows);
  for (int32_t i = 0; i < m_rows; ++i) {
    for (int32_t j = 0; j < m_cols; ++j) t.m_rowTable[j][i] = m_rowTable[i][j];
  }
  return t;
}

namespace {

// Which of n indices a selection keeps, or an empty list for an invalid one.
Vector<int32_t> selectIndices(int32_t n, int32_t count, const int32_t* indices) {
  // A positive count lists the indices to keep, a negative one those to drop, and 0 keeps all.
  // With n = 4, count 2 and {3, 0} keeps 0 and 3; count -1 and {1} keeps 0, 2 and 3. The result is
  // always ascending, whatever the order of the list, and a duplicate makes it invalid.
  const int32_t listed = count < 0 ? -count : count;
  if (listed > 0 && !indices) return {};
  Vector<uint8_t> mentioned(size_t(n), 0);
  for (int32_t l = 0; l < listed; ++l) {
    const int32_t index = indices[l];
    if (index < 0 || index >= n || mentioned[index]) return {};
    mentioned[index] = 1;
  }
  Vector<int32_t> kept;
  for (int32_t i = 0; i < n; ++i) {
    if ((mentioned[i] != 0) == (count > 0)) kept.push_back(i);
  }
  return kept;
}

}  // namespace

Matrix Matrix::submatrix(int32_t rowCount, const int32_t* rowIndices, int32_t colCount,
                         const int32_t* colIndices) const {
  const Vector<int32_t> keptRows = selectIndices(m_rows, rowCount, rowIndices);
  const Vector<int32_t> keptCols = selectIndices(m_cols, colCount, colIndices);
  if (keptRows.empty() || keptCols.empty()) return Matrix();
  Matrix result(int32_t(keptRows.size()), int32_t(keptCols.size()));
  for (int32_t i = 0; i < result.m_rows; ++i) {
    for (int32_t j = 0; j < result.m_cols; ++j)
      result.m_rowTable[i][j] = m_rowTable[keptRows[i]][keptCols[j]];
  }
  return result;
}

// Takes the leading k x k block, or the whole matrix when k is negative. The 0 returned for a
// matrix that is not square, or for a k too large, looks the same as the determinant of a singular
// matrix.
double Matrix::determinant(int32_t k) const {
  if (!isSquare() || isEmpty() || k > m_rows) return 0.0;
  if (k < 0) k = m_rows;
  if (k == 0) return 0.0;
  return leadingDeterminant(m_rowTable, k);
}

// A negative k inverts the whole matrix. Otherwise the leading k x k block is inverted and the
// matrix shrinks to that size. Every failure leaves it empty.
bool Matrix::invert(int32_t k) {
  if (k >= m_rows || !isSquare() || isEmpty()) {
    resize(0, 0);
    return false;
  }
  if (k < 0) k = m_rows;
  // The general path requires the whole matrix to be non-singular even when only a leading block
  // is inverted; gaussJordan then judges the block itself.
  const bool done =
      m_inline && k == kInlineSize ? closedFormInverse4() : determinant() != 0.0 && gaussJordan(k);
  if (!done) resize(0, 0);
  return done;
}

Matrix Matrix::inverse(int32_t k) const {
  Matrix copy(*this);
  copy.invert(k);
  return copy;
}

// Adjugate over the determinant. The determinant is the cofactor expansion
// along row 0 that determinant() computes, from the same cofactors, so the
// exact-zero rule decides alike; only a result that overflows fails besides.
bool Matrix::closedFormInverse4() {
  const double* m0 = m_rowTable[0];
  const double* m1 = m_rowTable[1];
  const double* m2 = m_rowTable[2];
  const double* m3 = m_rowTable[3];
  // The s values are the 2 x 2 determinants of rows 0 and 1, the c values those of rows 2 and 3.
  // These twelve serve all sixteen cofactors.
  const double s0 = det2(m0, m1, 0, 1), s1 = det2(m0, m1, 0, 2), s2 = det2(m0, m1, 0, 3);
  const double s3 = det2(m0, m1, 1, 2), s4 = det2(m0, m1, 1, 3), s5 = det2(m0, m1, 2, 3);
  const double c0 = det2(m2, m3, 0, 1), c1 = det2(m2, m3, 0, 2), c2 = det2(m2, m3, 0, 3);
  const double c3 = det2(m2, m3, 1, 2), c4 = det2(m2, m3, 1, 3), c5 = det2(m2, m3, 2, 3);
  const double cof0 = m1[1] * c5 - m1[2] * c4 + m1[3] * c3;
  const double cof1 = m1[0] * c5 - m1[2] * c2 + m1[3] * c1;
  const double cof2 = m1[0] * c4 - m1[1] * c2 + m1[3] * c0;
  const double cof3 = m1[0] * c3 - m1[1] * c1 + m1[2] * c0;
  const double det = m0[0] * cof0 - m0[1] * cof1 + m0[2] * cof2 - m0[3] * cof3;
  if (det == 0.0) return false;
  const double f = 1.0 / det;
  // Built aside because every element still reads the original rows; they are overwritten only
  // after the check below.
  const double b[16] = {
      cof0 * f,
      (-m0[1] * c5 + m0[2] * c4 - m0[3] * c3) * f,
      (m3[1] * s5 - m3[2] * s4 + m3[3] * s3) * f,
      (-m2[1] * s5 + m2[2] * s4 - m2[3] * s3) * f,
      -cof1 * f,
      (m0[0] * c5 - m0[2] * c2 + m0[3] * c1) * f,
      (-m3[0] * s5 + m3[2] * s2 - m3[3] * s1) * f,
      (m2[0] * s5 - m2[2] * s2 + m2[3] * s1) * f,
      cof2 * f,
      (-m0[0] * c4 + m0[1] * c2 - m0[3] * c0) * f,
      (m3[0] * s4 - m3[1] * s2 + m3[3] * s0) * f,
      (-m2[0] * s4 + m2[1] * s2 - m2[3] * s0) * f,
      -cof3 * f,
      (m0[0] * c3 - m0[1] * c1 + m0[2] * c0) * f,
      (-m3[0] * s3 + m3[1] * s1 - m3[2] * s0) * f,
      (m2[0] * s3 - m2[1] * s1 + m2[2] * s0) * f,
  };
  // A determinant close to zero can make the reciprocal infinite, which shows here.
  if (!std::all_of(b, b + 16, [](double x) { return std::isfinite(x); })) return false;
  for (int32_t i = 0; i < kInlineSize; ++i) std::copy_n(b + i * kInlineSize, kInlineSize, m_rowTable[i]);
  return true;
}

// Gauss-Jordan with partial pivoting on the leading k x k block. A zero
// pivot means that block is singular, although the whole matrix is not.
bool Matrix::gaussJordan(int32_t k) {
  // Elimination runs on a copy, with the same row operations applied to an identity matrix that
  // thereby becomes the inverse. For rows {0, 1} and {2, 0}, the first column picks pivot 2 and
  // swaps the rows; the result is {0, 0.5} and {1, 0}.
  Matrix a(k, k);
  for (int32_t i = 0; i < k; ++i) std::copy_n(m_rowTable[i], k, a.m_rowTable[i]);
  Matrix inv;
  inv.makeIdentity(k);
  for (int32_t c = 0; c < k; ++c) {
    int32_t p = c;
    for (int32_t r = c + 1; r < k; ++r) {
      if (std::fabs(a.m_rowTable[r][c]) > std::fabs(a.m_rowTable[p][c])) p = r;
    }
    // Needs to be a copy: the division below turns the element itself into 1 while the rest of the
    // row still has to be divided.
    const double pivot = a.m_rowTable[p][c];
    if (pivot == 0.0 || !std::isfinite(pivot)) return false;
    std::swap_ranges(a.m_rowTable[p], a.m_rowTable[p] + k, a.m_rowTable[c]);
    std::swap_ranges(inv.m_rowTable[p], inv.m_rowTable[p] + k, inv.m_rowTable[c]);
    for (int32_t j = 0; j < k; ++j) {
      a.m_rowTable[c][j] /= pivot;
      inv.m_rowTable[c][j] /= pivot;
    }
    for (int32_t r = 0; r < k; ++r) {
      if (r == c) continue;
      // Also a copy, since the first update that reaches column c clears the element it came from.
      const double f = a.m_rowTable[r][c];
      for (int32_t j = 0; j < k; ++j) {
        a.m_rowTable[r][j] -= f * a.m_rowTable[c][j];
        inv.m_rowTable[r][j] -= f * inv.m_rowTable[c][j];
      }
    }
  }
  *this = std::move(inv);
  return true;
}

// 1 gives the largest column sum of absolute values, -1 the largest row sum, and 2 the Euclidean
// length, for vectors only. Rows {1, -2} and {3, 4} give 6 for 1 (columns 4 and 6) and 7 for -1
// (rows 3 and 7). Anything else is reported and gives -1, which no real norm can be.
double Matrix::norm(int32_t p) const {
  if (p == 1 || p == -1) {
    const bool columns = p == 1;
    const int32_t outer = columns ? m_cols : m_rows;
    const int32_t inner = columns ? m_rows : m_cols;
    double largest = 0.0;
    for (int32_t o = 0; o < outer; ++o) {
      double sum = 0.0;
      for (int32_t i = 0; i < inner; ++i) sum += std::fabs(columns ? m_rowTable[i][o] : m_rowTable[o][i]);
      largest = std::max(largest, sum);
    }
    return largest;
  }
  if (p == 2 && isEmpty()) return 0.0;
  if (p == 2 && isVector()) return std::sqrt(dot(*this));
  if (p == 2) {
    report("ERROR:  Matrix can't compute 2-norm");
  } else {
    userMessage(kMessageReport, false, kCaption, "%s%d%s", "ERROR:  Matrix can't compute ", p, " norm");
  }
  return -1.0;
}

// Factors the leading k x k block of a, or all of it for negative k, into an orthogonal q and an
// upper triangular r by Householder reflections. Both outputs are written only after the last
// failure test, so a false return leaves them as they were.
bool Matrix::QRdecomposition(const Matrix& a, Matrix& q, Matrix& r, int32_t k) {
  if (!a.isSquare() || a.isEmpty() || k > a.m_rows || k == 0) return false;
  const int32_t n = k < 0 ? a.m_rows : k;
  Matrix w(n, n);
  for (int32_t i = 0; i < n; ++i) std::copy_n(a.m_rowTable[i], n, w.m_rowTable[i]);
  // Per column: c the reflection's divisor, d the diagonal of R.
  Matrix cd(2, n);
  double* c = cd.m_rowTable[0];
  double* d = cd.m_rowTable[1];
  for (int32_t col = 0; col + 1 < n; ++col) {
    // Dividing the column by its largest element keeps the squares below from overflowing or
    // vanishing. A column of zeros has no reflection and means a singular block.
    double scale = 0.0;
    for (int32_t i = col; i < n; ++i) scale = std::max(scale, std::fabs(w.m_rowTable[i][col]));
    if (!(scale > 0.0)) return false;
    double sum = 0.0;
    for (int32_t i = col; i < n; ++i) {
      w.m_rowTable[i][col] /= scale;
      sum += w.m_rowTable[i][col] * w.m_rowTable[i][col];
    }
    // Sigma takes the sign of the diagonal element so that adding them cannot cancel. For the
    // column (3, 4), scale is 4 and the scaled column (0.75, 1); sigma is 1.25, the reflection
    // vector (2, 1), its divisor 2.5 and the diagonal of R -5.
    const double sigma = w.m_rowTable[col][col] >= 0.0 ? std::sqrt(sum) : -std::sqrt(sum);
    w.m_rowTable[col][col] += sigma;
    c[col] = sigma * w.m_rowTable[col][col];
    d[col] = -scale * sigma;
    // The reflection is applied to the columns on the right only; its own column now stores the
    // reflection vector, which the building of Q needs later.
    for (int32_t j = col + 1; j < n; ++j) {
      double s = 0.0;
      for (int32_t i = col; i < n; ++i) s += w.m_rowTable[i][col] * w.m_rowTable[i][j];
      const double tau = s / c[col];
      for (int32_t i = col; i < n; ++i) w.m_rowTable[i][j] -= tau * w.m_rowTable[i][col];
    }
  }
  // The last column has nothing below its diagonal to clear, so it gets no reflection.
  d[n - 1] = w.m_rowTable[n - 1][n - 1];
  if (d[n - 1] == 0.0) return false;

  r.resize(n, n);
  for (int32_t i = 0; i < n; ++i) {
    r.m_rowTable[i][i] = d[i];
    // Above its diagonal w already holds R; the diagonal comes from d because w keeps the
    // reflection vectors there.
    for (int32_t j = i + 1; j < n; ++j) r.m_rowTable[i][j] = w.m_rowTable[i][j];
  }
  // Q = H0 · H1 ··· with Hk = I - u·uᵀ / c[k], u column k of w from row k down.
  q.makeIdentity(n);
  for (int32_t col = 0; col + 1 < n; ++col) {
    for (int32_t i = 0; i < n; ++i) {
      double qu = 0.0;
      for (int32_t l = col; l < n; ++l) qu += q.m_rowTable[i][l] * w.m_rowTable[l][col];
      const double f = qu / c[col];
      for (int32_t l = col; l < n; ++l) q.m_rowTable[i][l] -= f * w.m_rowTable[l][col];
    }
  }
  return true;
}

namespace {

// Shift candidate: the root of the trailing 2 x 2 block of the active part
// nearer to the accumulated shift plus the last active diagonal element.
double shiftCandidate(const Matrix& w, int32_t m, double s) {
  const double last = w(m - 1, m - 1);
  if (m < 3) return last;
  const double a = w(m - 2, m - 2), b = w(m - 2, m - 1);
  const double c = w(m - 1, m - 2), d = last;
  // The roots follow from trace and determinant: for rows {5, 2} and {2, 2} they are 6 and 1, and
  // with s = 0 the one nearer to 2 is 1. If the discriminant is negative the roots are complex,
  // both values stay 0 and so does the shift.
  const double discriminant = (a + d) * (a + d) - 4.0 * (a * d - b * c);
  double first = 0.0, second = 0.0;
  if (discriminant >= 0.0) {
    first = (a + d + std::sqrt(discriminant)) / 2.0;
    second = (a + d - std::sqrt(discriminant)) / 2.0;
  }
  const double target = s + last;
  return std::fabs(first - target) < std::fabs(second - target) ? first : second;
}

// Gives a value of either sign, scaled to the largest magnitude among the active elements and the
// candidate, so that the shift fits the size of the matrix.
double randomShift(const Matrix& w, int32_t m, double candidate) {
  double largest = std::fabs(candidate);
  for (int32_t i = 0; i < m; ++i) {
    for (int32_t j = 0; j < m; ++j) largest = std::max(largest, std::fabs(w(i, j)));
  }
  return (draw() - kRandomCentre) * (largest / kRandomCentre);
}

void shiftDiagonal(Matrix& w, int32_t m, double amount) {
  for (int32_t i = 0; i < m; ++i) w(i, i) += amount;
}

// The power of two that brings the largest element of a matrix whose
// elements all lie below 1 into [0.5, 1); 0 for any other matrix.
int32_t smallExponent(const Matrix& m) {
  double largest = 0.0;
  for (int32_t i = 0; i < m.rows(); ++i) {
    for (int32_t j = 0; j < m.cols(); ++j) largest = std::max(largest, std::fabs(m(i, j)));
  }
  if (largest >= 1.0 || largest == 0.0) return 0;
  int32_t exponent = 0;
  // frexp gives the exponent that leaves a fraction in [0.5, 1): 0.1 is 0.8 times 2 to the power
  // -3, so 3 is returned and scaling makes it 0.8.
  std::frexp(largest, &exponent);
  return -exponent;
}

void scaleByPowerOfTwo(Matrix& m, int32_t exponent) {
  for (int32_t i = 0; i < m.rows(); ++i) {
    for (int32_t j = 0; j < m.cols(); ++j) m(i, j) = std::ldexp(m(i, j), exponent);
  }
}

bool lastRowSettled(const Matrix& w, int32_t m) {
  // Only the elements left of the diagonal are tested; for m = 1 there are none and the answer is
  // true.
  const double* last = &w(m - 1, 0);
  return std::all_of(last, last + m - 1, [](double x) { return std::fabs(x) <= kDeflationTolerance; });
}

}  // namespace

// Finds real eigenvalues by shifted QR steps, sorted by sortByMagnitude from small to large, a
// repeated one as often as it occurs. Success writes one value per row; failure sets all count
// values to 0. A singular matrix is refused.
bool Matrix::eigenValues(double* values, int32_t count) const {
  const int32_t n = m_rows;
  const auto fail = [&] {
    if (values && count > 0) std::fill_n(values, count, 0.0);
    return false;
  };
  if (!values || count < n) return fail();
  const double det = determinant();
  if (!isSquare() || det == 0.0 || !allFinite(*this)) {
    userMessage(kMessageReport, false, kCaption, "%s%s%x%s%g",
                "eigenValues() cannot be called on a Matrix which is not ",
                "square or which is singular\nA == ", uint32_t(reinterpret_cast<uintptr_t>(this)),
                "\nA.det == ", det);
    return fail();
  }
  // The tolerances below are absolute. A matrix of small elements (aᵀa of
  // a transform scaled by 0.001) is first scaled by a power of two to
  // elements near 1, which is exact, so that they hold for it too.
  const int32_t exponent = smallExponent(*this);
  Matrix w(*this);
  scaleByPowerOfTwo(w, exponent);
  Matrix q, r;
  // The sum of all shifts taken off the active diagonal and not yet given back; the true active
  // block is w plus s on its diagonal.
  double s = 0.0;
  int32_t m = n;
  const auto restoreShift = [&] {
    shiftDiagonal(w, m, s);
    s = 0.0;
  };
  bool done = w.isUpperTriangular(kTriangularTolerance);
  for (int32_t iteration = 0; !done; ++iteration) {
    if (iteration == kEigenIterations) {
      report("Matrix::eigenValues() failed ... too many iterations.");
      return fail();
    }
    double shift = shiftCandidate(w, m, s);
    // Every fifth step uses an arbitrary shift, which can break a cycle in which the regular
    // shifts make no progress.
    if (iteration % 5 == 0) shift = randomShift(w, m, shift);
    s += shift;
    shiftDiagonal(w, m, -shift);
    if (!QRdecomposition(w, q, r, m)) {
      // A shift that hits an eigenvalue makes the block singular and the factorization fails. It
      // leaves w untouched, so the shifts can be given back and the step tried without them.
      restoreShift();
      if (!QRdecomposition(w, q, r, m)) {
        report("QR FAILURE");
        return fail();
      }
    }
    // With w = q·r, the product r·q equals qᵀ·w·q and has the same eigenvalues. Both factors are m
    // x m, so only the active block changes; the columns to its right become stale, which does no
    // harm because the diagonal alone is read at the end.
    multiply(w, r, q);
    if (iteration % 100 == 0) restoreShift();
    // The last active row settled: its eigenvalue stands on the diagonal.
    // A single active row is left to the triangular test below.
    if (m > 1 && lastRowSettled(w, m)) {
      // Has to come before m shrinks: restoreShift reaches only the active rows, and the
      // eigenvalue set aside would otherwise stay wrong by s.
      restoreShift();
      --m;
    }
    done = w.isUpperTriangular(kTriangularTolerance);
  }
  restoreShift();
  // Eigenvalues scale with the elements, so the power of two applied at the start is taken out
  // here.
  for (int32_t i = 0; i < n; ++i) values[i] = std::ldexp(w.m_rowTable[i][i], -exponent);
  sortByMagnitude(values, n);
  return true;
}

bool Matrix::eigenVector(const Matrix& a, Matrix& v, double eigenvalue) {
  if (!a.isSquare() || a.isEmpty() || !std::isfinite(eigenvalue) || !allFinite(a)) return false;
  const int32_t n = a.m_rows;
  // A perturbed shift keeps a - μ·I invertible. "Near singular" is judged
  // against the size of a's elements: below 1 an absolute bound would call
  // every shift singular (a transform scaled by 0.01 has eigenvalues of
  // 1e-4 in aᵀa), and no vector would be found.
  double size = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) size = std::max(size, std::fabs(a.m_rowTable[i][j]));
  }
  // A determinant grows with the n-th power of the element size, hence the power: for size 1e-4
  // and n = 3 the bound is 1e-6 times 1e-12, that is 1e-18.
  const double nearSingular = 1e-6 * std::min(1.0, std::pow(size, n));
  Matrix b;
  double epsilon = 1e-7;
  for (int32_t doubling = 0;; ++doubling, epsilon *= 2.0) {
    if (doubling > kShiftDoublings) return false;
    // With draws from 0 to 32767, μ stays within half an epsilon of the eigenvalue, relatively; at
    // first an eigenvalue of 4 moves by at most 2e-7. An eigenvalue of 0 is not moved at all.
    const double mu = ((draw() - kRandomCentre) * epsilon / 32767.0 + 1.0) * eigenvalue;
    // Starts again from a, so that the shifts of earlier rounds do not add up.
    b = a;
    shiftDiagonal(b, n, -mu);
    const double det = b.determinant();
    if (det != 0.0 && std::fabs(det) >= nearSingular) break;
  }
  if (!b.invert()) return false;

  Matrix next(n, 1);
  // If the first random vector does not settle, one more is tried before giving up.
  for (int32_t start = 0; start < 2; ++start) {
    v.makeRandom(n, 1, 1.0, 1000.0, false);
    for (int32_t step = 0; step < kInverseIterationSteps; ++step) {
      multiply(next, b, v);
      double largest = 0.0;
      for (int32_t i = 0; i < n; ++i) {
        // Keeps the sign of the largest element, so that the division makes that element +1. With
        // its magnitude alone, a negative growth factor would flip the vector at every step and it
        // would never settle.
        if (std::fabs(next.m_rowTable[i][0]) > std::fabs(largest)) largest = next.m_rowTable[i][0];
      }
      if (largest == 0.0 || !std::isfinite(largest)) return false;
      bool settled = true;
      for (int32_t i = 0; i < n; ++i) {
        next.m_rowTable[i][0] /= largest;
        if (!(std::fabs(next.m_rowTable[i][0] - v.m_rowTable[i][0]) <= kConvergence)) settled = false;
      }
      // The newer vector goes into v and the older one becomes the buffer of the next step,
      // without allocation.
      std::swap(v, next);
      if (settled) {
        v.scale(1.0 / std::sqrt(v.dot(v)));
        return true;
      }
    }
  }
  report("ERROR:  Too many iterations while calculating eigen");
  return false;
}

// Gram-Schmidt in place on n column vectors of n elements. For (3, 4) and (1, 0) the first becomes
// (0.6, 0.8); the second loses 0.6 times that, leaving (0.64, -0.48), and is scaled to (0.8,
// -0.6). A false return may leave some vectors already changed.
bool Matrix::orthonormalize(Matrix* vectors, int32_t n) {
  if (n < 0 || (n > 0 && !vectors)) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (vectors[i].m_rows != n || vectors[i].m_cols != 1) return false;
  }
  for (int32_t i = 0; i < n; ++i) {
    const double length = std::sqrt(vectors[i].dot(vectors[i]));
    // A vector that depends on earlier ones has almost nothing left after the subtractions. The
    // negated form also rejects a NaN length.
    if (!(length >= kShortest)) return false;
    vectors[i].scale(1.0 / length);
    for (int32_t j = i + 1; j < n; ++j) vectors[j] -= vectors[i] * vectors[j].dot(vectors[i]);
  }
  return true;
}

// Splits a into u·sigma·vᵀ. The columns of v are eigenvectors of aᵀa, and the singular values are
// the square roots of its eigenvalues.
bool Matrix::SVDdecomposition(const Matrix& a, Matrix& u, Matrix& sigma, Matrix& v) {
  if (!a.isSquare() || a.isEmpty()) return false;
  const int32_t n = a.m_rows;
  const Matrix ata = a.transpose() * a;
  Vector<double> lambda(size_t(n), 0.0);
  if (!ata.eigenValues(lambda.data(), n)) {
    report(
        "Matrix::SVDdecomposition:  A^TA for some reasons could not compute its eigen values.  This should "
        "NOT "
        "happen.");
    return false;
  }
  // Puts the largest first, which fixes the order of the singular values and of the columns of u
  // and v.
  std::reverse(lambda.begin(), lambda.end());
  // The bound applies to squares, so a singular value below 1e-5 is refused; dividing by it later
  // would magnify rounding errors.
  if (std::any_of(lambda.begin(), lambda.end(), [](double x) { return std::fabs(x) < kShortest; })) {
    report("ERROR:  Matrix::SVDdecomposition:  one of A^TA's eigen values was zero!");
    return false;
  }
  Vector<Matrix> vectors;
  vectors.resize(size_t(n));
  // For a repeated eigenvalue each call finds some vector of the same eigenspace, and
  // orthonormalize makes them perpendicular. If two come out too close, all are drawn anew.
  for (int32_t round = 0;; ++round) {
    if (round == kOrthonormalRounds) return false;
    for (int32_t j = 0; j < n; ++j) {
      if (!eigenVector(ata, vectors[j], lambda[j])) return false;
    }
    if (orthonormalize(vectors.data(), n)) break;
  }
  // From here on the outputs are overwritten while a is still read below, so a must not be one of
  // them.
  v.resize(n, n);
  sigma.resize(n, n);
  u.resize(n, n);
  for (int32_t j = 0; j < n; ++j) {
    if (lambda[j] < 0.0) {
      report("Matrix::SVD:  eigenValue was less than zero.  This should NOT happen.");
      return false;
    }
    const double singular = std::sqrt(lambda[j]);
    sigma.m_rowTable[j][j] = singular;
    const Matrix column = a * vectors[j];
    for (int32_t i = 0; i < n; ++i) {
      v.m_rowTable[i][j] = vectors[j].m_rowTable[i][0];
      // The image of a unit eigenvector has the singular value as its length, so this division
      // gives u a column of length 1.
      u.m_rowTable[i][j] = column.m_rowTable[i][0] / singular;
    }
  }
  return true;
}

void multiply4(double* c, const double* a, const double* b) {
  // The product is collected here first, so the target may be one of the factors.
  double r[16];
  for (int32_t i = 0; i < 4; ++i) {
    const double* ai = a + 4 * i;
    for (int32_t j = 0; j < 4; ++j)
      r[4 * i + j] = ai[0] * b[j] + ai[1] * b[4 + j] + ai[2] * b[8 + j] + ai[3] * b[12 + j];
  }
  std::copy_n(r, 16, c);
}

// Magnitudes closer than 1e-6 count as equal, except that of two opposite signs the negative value
// comes first: -2 against 2 gives -1. Because of this tolerance the relation is not transitive,
// which makes it unfit for std::sort.
int32_t compareMagnitudes(double a, double b) {
  constexpr double kClose = 1e-6;
  if (std::fabs(std::fabs(a) - std::fabs(b)) < kClose) {
    if (a < -kClose && b > kClose) return -1;
    if (a > kClose && b < -kClose) return 1;
    return 0;
  }
  return std::fabs(a) > std::fabs(b) ? 1 : -1;
}

// For 1, -3, 2 the discriminant is 1 and the roots are 2 and 1; r1 is the larger when a is
// positive. An equation with a = 0 is refused, and on failure r1 and r2 stay unchanged.
bool solveQuadratic(double a, double b, double c, double& r1, double& r2) {
  double discriminant = b * b - 4.0 * a * c;
  if (a == 0.0 || !std::isfinite(discriminant)) return false;
  // Rounding can push the discriminant of a double root slightly below zero; within this bound it
  // counts as 0 and both roots are equal.
  if (std::fabs(discriminant) < 1e-10) discriminant = 0.0;
  if (discriminant < 0.0) return false;
  r1 = (-b + std::sqrt(discriminant)) / (2.0 * a);
  r2 = (-b - std::sqrt(discriminant)) / (2.0 * a);
  return true;
}

// Bounds 1.2 and 4.9 become 2 and 4, so the result is 2 plus a draw modulo 3. The bounds are held
// in 64 bits because the span of two 32-bit values can exceed 32 bits.
int32_t randomInt(double lo, double hi) {
  const int64_t low = toInt32(std::ceil(lo));
  const int64_t high = toInt32(std::trunc(hi));
  if (low > high) return int32_t(high);
  if (low == high) return int32_t(low);
  return int32_t(low + draw() % (high - low + 1));
}

// A draw of 0 gives lo and one of 32767 gives hi, so both ends can occur.
double randomReal(double lo, double hi) { return draw() * ((hi - lo) / 32767.0) + lo; }

}  // namespace QELbase
