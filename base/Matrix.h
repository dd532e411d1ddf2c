// Matrix: the library's dense matrix of doubles, and a small numeric library
// over it (determinant, inversion, norms, QR, eigenvalues, eigenvectors,
// Gram-Schmidt, singular value decomposition).
//
// A 4 x 4 matrix, the size of every transform, lives in the object itself
// and never allocates; every other size takes a row table and separate rows
// from the allocation hooks. Operations on mismatched sizes report through
// their results (an empty matrix, false, 0.0 or -1), and no value a matrix
// holds ends the process: singular or ill-conditioned input gives false, and
// every iteration has a fixed bound.
//
// The eigen routines draw from the library's one generator (base/Random.h),
// so their results depend on every other user of it.
#pragma once

#include <array>
#include <cstdint>

namespace QELbase {

class Matrix {
 public:
  // An empty matrix (0 x 0) holds no storage.
  Matrix() = default;
  // rows x cols zeros; a size below 1 either way gives an empty matrix.
  Matrix(int32_t rows, int32_t cols);
  Matrix(const Matrix& other);
  Matrix(Matrix&& other) noexcept;
  ~Matrix() { resize(0, 0); }
  // Assigning a matrix to itself leaves it unchanged.
  Matrix& operator=(const Matrix& other);
  Matrix& operator=(Matrix&& other) noexcept;

  // Every element becomes 0; storage changes only with the size. A failed
  // allocation throws and leaves the matrix empty.
  void resize(int32_t rows, int32_t cols);
  void makeIdentity(int32_t n);
  // Every element a draw in [lo, hi]: randomInt with the integer flag, else randomReal.
  void makeRandom(int32_t rows, int32_t cols, double lo, double hi, bool integer);

  int32_t rows() const { return m_rows; }
  int32_t cols() const { return m_cols; }
  // The row's cols elements; null when i lies outside 0 to rows - 1.
  double* row(int32_t i) { return i >= 0 && i < m_rows ? m_rowTable[i] : nullptr; }
  const double* row(int32_t i) const { return i >= 0 && i < m_rows ? m_rowTable[i] : nullptr; }
  // Element (i, j) without a range check: i and j must lie inside the matrix.
  double& operator()(int32_t i, int32_t j) { return m_rowTable[i][j]; }
  const double& operator()(int32_t i, int32_t j) const { return m_rowTable[i][j]; }

  bool isEmpty() const { return m_rows < 1 || m_cols < 1; }
  bool isSquare() const { return m_rows == m_cols; }
  bool isVector() const { return m_rows == 1 || m_cols == 1; }
  // Square, and no element below the diagonal exceeds the tolerance in magnitude.
  bool isUpperTriangular(double tolerance) const;
  // cols of a single row, rows of a single column, else -1.
  int32_t vectorLength() const;
  // Element i of a vector; 0.0 out of range or for a matrix that is not a vector.
  double vectorElement(int32_t i) const;
  // Of two vectors of equal length; 0.0 otherwise.
  double dot(const Matrix& other) const;
  // Equal sizes, and every element of at least the tolerance in magnitude
  // matches within the tolerance, relatively or absolutely.
  bool approxEqual(const Matrix& other, double tolerance) const;
  bool operator==(const Matrix& other) const { return approxEqual(other, 0.0); }

  // Element by element; a matrix of another size makes this one empty.
  Matrix& operator+=(const Matrix& other);
  Matrix& operator-=(const Matrix& other);
  Matrix operator+(const Matrix& other) const;
  Matrix operator-(const Matrix& other) const;
  void scale(double factor);
  Matrix operator*(double factor) const;
  friend Matrix operator*(double factor, const Matrix& m) { return m * factor; }
  // rows(this) x cols(other), or empty when cols(this) differs from rows(other).
  Matrix operator*(const Matrix& other) const;
  Matrix& operator*=(const Matrix& other);
  // Writes a * b into the leading block of out; false, changing nothing, when
  // the sizes do not chain or out is too small. out must be neither a nor b.
  static bool multiply(Matrix& out, const Matrix& a, const Matrix& b);
  Matrix transpose() const;
  // The selected rows and columns in their order in this matrix. A positive
  // count keeps exactly the listed indices, a negative count -k removes the k
  // listed ones, 0 keeps all. A repeated or outside index gives an empty matrix.
  Matrix submatrix(int32_t rowCount, const int32_t* rowIndices, int32_t colCount,
                   const int32_t* colIndices) const;

  // Of the leading k x k block by cofactor expansion along the first row (k
  // negative: the whole matrix); 0.0 when not square, empty, or k > rows.
  double determinant(int32_t k = -1) const;
  // Replaces the matrix by the inverse of its leading k x k block (negative:
  // the whole matrix). The matrix becomes empty, and the result is false,
  // when it is not square, k is rows or more, its whole determinant is
  // exactly 0.0 or the block has a zero pivot.
  bool invert(int32_t k = -1);
  Matrix inverse(int32_t k = -1) const;
  // p = 1: largest column sum of magnitudes; p = -1: largest row sum; p = 2:
  // Euclidean length of a vector (0.0 when empty). -1.0 for any other p and
  // for p = 2 on a matrix that is not a vector.
  double norm(int32_t p) const;

  // A's leading k x k block (k = -1: all of A) as q * r by Householder
  // reflections; false when A is not square, the block is empty or singular.
  static bool QRdecomposition(const Matrix& a, Matrix& q, Matrix& r, int32_t k = -1);
  // All rows eigenvalues, ascending by compareMagnitudes, into values[0..count).
  // False (every value 0, and a user message) when the matrix is not square,
  // singular, holds a value that is not finite, count is below rows, or the
  // shifted QR iteration fails or does not converge within its bound.
  bool eigenValues(double* values, int32_t count) const;
  // The unit n x 1 eigenvector of a for the eigenvalue, by inverse iteration;
  // false when a is not square or the iteration does not settle within its bounds.
  static bool eigenVector(const Matrix& a, Matrix& v, double eigenvalue);
  // Gram-Schmidt in place on n vectors of n x 1; false on another shape or a
  // vector shorter than 1e-10 after the projections of those before it.
  static bool orthonormalize(Matrix* vectors, int32_t n);
  // a = u * sigma * vᵀ for a square a, through the eigenvalues of aᵀa; false
  // for a singular or degenerate a, with a user message.
  static bool SVDdecomposition(const Matrix& a, Matrix& u, Matrix& sigma, Matrix& v);

 protected:
  static constexpr int32_t kInlineSize = 4;

  // The sixteen elements of a 4 x 4 matrix, row by row, without the row
  // table; they hold the matrix's values only while it is 4 x 4.
  double* inlineElements() { return m_inlineElements.data(); }
  const double* inlineElements() const { return m_inlineElements.data(); }

 private:
  bool isInlineSize(int32_t rows, int32_t cols) const { return rows == kInlineSize && cols == kInlineSize; }
  void allocate(int32_t rows, int32_t cols);
  void useInline();
  void releaseStorage() noexcept;
  void copyElements(const Matrix& other);
  void adopt(Matrix& other) noexcept;
  bool addScaled(const Matrix& other, double sign);
  bool gaussJordan(int32_t k);
  bool closedFormInverse4();

  int32_t m_rows = 0;
  int32_t m_cols = 0;
  double** m_rowTable = nullptr;
  bool m_inline = false;
  // Set up only while the matrix is 4 x 4.
  std::array<double, kInlineSize * kInlineSize> m_inlineElements;
  std::array<double*, kInlineSize> m_inlineRows;
};

// c = a·b for 4 x 4 matrices stored row by row; c may be a or b.
void multiply4(double* c, const double* a, const double* b);

// The order in which eigenvalues are listed: by magnitude, and a negative
// value before a positive one of about the same magnitude. Values within
// 1e-6 in magnitude compare equal otherwise, so this is no strict weak
// ordering: never hand it to std::sort.
int32_t compareMagnitudes(double a, double b);
// The real roots of a·x² + b·x + c, a discriminant within 1e-10 of 0 giving
// a double root; false when there is none or a is 0.
bool solveQuadratic(double a, double b, double c, double& r1, double& r2);
// A draw between the smallest integer not below lo and hi without its
// fraction (that bound when they cross), within the 32-bit range.
int32_t randomInt(double lo, double hi);
// A draw of the generator scaled into [lo, hi].
double randomReal(double lo, double hi);

}  // namespace QELbase
