// The per-frame transform work of components: composing 4 x 4 transforms,
// their determinant and inverse, and carrying points through them, against
// a plain loop of 16 multiply-adds as the floor.
#include <benchmark/benchmark.h>

#include "base/Matrix.h"
#include "base/TransformMatrix.h"

namespace {

using QELbase::Matrix;
using QELbase::TransformMatrix;

// The rotations, the uneven scale and the translation together give a matrix that is not a trivial
// case. No scale factor is zero and their product is 1.5 * 0.5 * 2 = 1.5, so the benchmarks that
// invert or decompose it get a nonsingular upper part.
TransformMatrix sample() {
  TransformMatrix m;
  m.rotate(1, 2, 3, 37);
  m.scale(1.5, 0.5, 2);
  m.rotateX(-20);
  m.translate(10, -4, 3);
  return m;
}

void BM_Floor_Plain4x4Product(benchmark::State& state) {
  double a[16], b[16], c[16];
  for (int i = 0; i < 16; ++i) a[i] = b[i] = 1.0 + i;
  for (auto _ : state) {
    // Makes the compiler treat a as changed on each pass; otherwise the product of two known
    // arrays could be computed once, outside the timed loop.
    benchmark::DoNotOptimize(a);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        // Row i of a times column j of b. With both holding 1 to 16, c[0] is 1*1 + 2*5 + 3*9 +
        // 4*13 = 90.
        c[i * 4 + j] =
            a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
      }
    }
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_Floor_Plain4x4Product);

void BM_ComposeMultiplyBy(benchmark::State& state) {
  const TransformMatrix parent = sample();
  const TransformMatrix local = sample();
  for (auto _ : state) {
    // multiplyBy works in place, so each pass starts from a new copy of parent; the measured time
    // includes that copy.
    TransformMatrix m = parent;
    m.multiplyBy(local);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_ComposeMultiplyBy);

void BM_ComposeSteps(benchmark::State& state) {
  for (auto _ : state) {
    TransformMatrix m;
    m.rotate(0, 0, 1, 30);
    m.scale(2, 2, 2);
    m.translate(1, 2, 3);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_ComposeSteps);

void BM_MatrixProduct4x4(benchmark::State& state) {
  const Matrix a = sample();
  const Matrix b = sample();
  for (auto _ : state) {
    Matrix c = a * b;
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_MatrixProduct4x4);

void BM_Determinant4x4(benchmark::State& state) {
  const TransformMatrix m = sample();
  for (auto _ : state) {
    double det = m.determinant();
    benchmark::DoNotOptimize(det);
  }
}
BENCHMARK(BM_Determinant4x4);

void BM_Inverse4x4(benchmark::State& state) {
  const TransformMatrix m = sample();
  for (auto _ : state) {
    Matrix inverse = m.inverse();
    benchmark::DoNotOptimize(inverse);
  }
}
BENCHMARK(BM_Inverse4x4);

void BM_InverseGaussJordan5x5(benchmark::State& state) {
  Matrix m(5, 5);
  for (int i = 0; i < 5; ++i) {
    // Row 0 is 2, 0.1, 0.2, 0.3, 0.4. The matrix is symmetric and invertible.
    for (int j = 0; j < 5; ++j) m(i, j) = i == j ? 2.0 : 0.1 * (i + j);
  }
  for (auto _ : state) {
    Matrix inverse = m.inverse();
    benchmark::DoNotOptimize(inverse);
  }
}
BENCHMARK(BM_InverseGaussJordan5x5);

void BM_TransformPoint(benchmark::State& state) {
  const TransformMatrix m = sample();
  double point[3] = {1, 2, 3};
  for (auto _ : state) {
    m.transformPoint(point);
    benchmark::DoNotOptimize(point);
    // The point is carried from one pass to the next, so repeated transforms can make it grow.
    // Resetting it past 1e100 keeps the arithmetic away from infinity.
    if (point[0] > 1e100 || point[0] < -1e100) point[0] = point[1] = point[2] = 1.0;
  }
}
BENCHMARK(BM_TransformPoint);

void BM_Decompose(benchmark::State& state) {
  const TransformMatrix m = sample();
  TransformMatrix t, r, q, d;
  for (auto _ : state) {
    bool ok = m.decompose(t, r, q, d);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_Decompose);

}  // namespace
