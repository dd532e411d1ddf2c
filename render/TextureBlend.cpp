#include "render/TextureBlend.h"

#include <algorithm>
#include <cstring>

namespace QELrender {

namespace {

// Sums of one stretch of every row stay in the first level cache.
constexpr int64_t kStretch = 2048;
constexpr int kFactorBits = 16;

#if defined(__clang__)
#define QEL_INDEPENDENT_ITERATIONS _Pragma("clang loop vectorize(assume_safety)")
#else
#define QEL_INDEPENDENT_ITERATIONS _Pragma("GCC ivdep")
#endif

uint8_t product(uint32_t q, float weight) { return uint8_t(float(q) * weight); }

// Each loop is kept out of line: inlined into the loop over sources, they
// are fused into scalar code.
[[gnu::noinline]] void addByFactor(uint16_t* __restrict sums, const uint8_t* __restrict bytes, int64_t n,
                                   uint16_t factor) {
  for (int64_t i = 0; i < n; ++i) sums[i] = uint16_t(sums[i] + uint16_t((uint32_t(bytes[i]) * factor) >> kFactorBits));
}

// The float model itself: a conversion, one single-precision multiply, truncation.
[[gnu::noinline]] void addByFloat(uint16_t* __restrict sums, const uint8_t* __restrict bytes, int64_t n,
                                  float weight) {
  for (int64_t i = 0; i < n; ++i) sums[i] = uint16_t(sums[i] + int32_t(float(bytes[i]) * weight));
}

void saturate(uint8_t* __restrict out, const uint16_t* __restrict sums, int64_t n) {
  for (int64_t i = 0; i < n; ++i) out[i] = uint8_t(std::min<uint16_t>(sums[i], 255));
}

// Every source has a factor: one pass that reads each source byte once and
// writes each result byte once. Byte i of out depends on byte i of the
// sources only, so out may be one of them: no iteration depends on another.
template <int32_t N>
[[gnu::noinline]] void blendByFactors(uint8_t* out, const WeightedBytes* sources, const uint16_t* factors,
                                      int64_t length) {
  const uint8_t* bytes[N];
  uint16_t f[N];
  for (int32_t k = 0; k < N; ++k) {
    bytes[k] = sources[k].bytes;
    f[k] = factors[k];
  }
  QEL_INDEPENDENT_ITERATIONS
  for (int64_t i = 0; i < length; ++i) {
    uint16_t sum = 0;
    for (int32_t k = 0; k < N; ++k) sum = uint16_t(sum + uint16_t((uint32_t(bytes[k][i]) * f[k]) >> kFactorBits));
    out[i] = uint8_t(std::min<uint16_t>(sum, 255));
  }
}

using FactorBlend = void (*)(uint8_t*, const WeightedBytes*, const uint16_t*, int64_t);
constexpr FactorBlend kFactorBlends[kMaxBlendSources] = {blendByFactors<1>, blendByFactors<2>, blendByFactors<3>,
                                                         blendByFactors<4>};

// Sources without a factor: their sums in stretches, the float model for those.
void blendByStretches(uint8_t* out, const WeightedBytes* sources, int32_t count, const float* weights,
                      const std::optional<uint16_t>* factors, int64_t length) {
  uint16_t sums[kStretch];
  // Every source's stretch is read before out's is written, so out may be one of them.
  for (int64_t at = 0; at < length; at += kStretch) {
    const int64_t n = std::min(kStretch, length - at);
    std::memset(sums, 0, size_t(n) * sizeof sums[0]);
    for (int32_t k = 0; k < count; ++k) {
      if (factors[k]) {
        addByFactor(sums, sources[k].bytes + at, n, *factors[k]);
      } else {
        addByFloat(sums, sources[k].bytes + at, n, weights[k]);
      }
    }
    saturate(out + at, sums, n);
  }
}

}  // namespace

// The factors that give one byte's product form an interval; the
// intersection of all 255 (0 gives 0 with any), when not empty, holds the factor.
std::optional<uint16_t> exactByteFactor(float weight) {
  uint64_t low = 0, high = UINT16_MAX;
  for (uint64_t q = 1; q < 256; ++q) {
    const uint64_t t = product(uint32_t(q), weight);
    low = std::max(low, ((t << kFactorBits) + q - 1) / q);
    high = std::min(high, (((t + 1) << kFactorBits) - 1) / q);
  }
  if (low > high) return std::nullopt;
  return uint16_t(low);
}

void blendWeighted(uint8_t* out, const WeightedBytes* sources, int32_t count, int64_t length) {
  count = std::clamp(count, 0, kMaxBlendSources);
  float weights[kMaxBlendSources];
  std::optional<uint16_t> factors[kMaxBlendSources];
  uint16_t exact[kMaxBlendSources];
  bool allExact = count > 0;
  for (int32_t k = 0; k < count; ++k) {
    weights[k] = float(std::clamp(sources[k].weight, 0.0, 1.0));
    factors[k] = exactByteFactor(weights[k]);
    allExact = allExact && factors[k];
    exact[k] = factors[k].value_or(0);
  }
  if (allExact) {
    kFactorBlends[count - 1](out, sources, exact, length);
  } else {
    blendByStretches(out, sources, count, weights, factors, length);
  }
}

}  // namespace QELrender
