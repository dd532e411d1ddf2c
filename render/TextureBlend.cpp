#include "render/TextureBlend.h"

#include <algorithm>
#include <cstring>

namespace QELrender {

namespace {

constexpr int kFactorBits = 16;

// Clang checks for overlap at run time instead: its forcing pragma is an
// error wherever it cannot vectorise (sanitised -O1 builds).
#if defined(__GNUC__) && !defined(__clang__)
#define QEL_INDEPENDENT_ITERATIONS _Pragma("GCC ivdep")
#else
#define QEL_INDEPENDENT_ITERATIONS
#endif

uint8_t product(uint32_t q, float weight) { return uint8_t(float(q) * weight); }

// One pass over N sources, the first M of them in the float model itself
// (a conversion, one single-precision multiply, truncation), the others by
// their factors: each source's byte is read once and each result's byte
// written once. Byte i of out depends on byte i of the sources only, so out
// may be one of them: no iteration depends on another. Sums of at most four
// bytes stay below 2^16.
template <int32_t N, int32_t M>
[[gnu::noinline]] void blendPass(uint8_t* out, const uint8_t* const* sources, const float* weights,
                                 const uint16_t* factors, int64_t length) {
  const uint8_t* bytes[N];
  float w[N];
  uint16_t f[N];
  for (int32_t k = 0; k < N; ++k) {
    bytes[k] = sources[k];
    w[k] = weights[k];
    f[k] = factors[k];
  }
  QEL_INDEPENDENT_ITERATIONS
  for (int64_t i = 0; i < length; ++i) {
    uint16_t sum = 0;
    for (int32_t k = 0; k < M; ++k) sum = uint16_t(sum + uint16_t(int32_t(float(bytes[k][i]) * w[k])));
    for (int32_t k = M; k < N; ++k) sum = uint16_t(sum + uint16_t((uint32_t(bytes[k][i]) * f[k]) >> kFactorBits));
    out[i] = uint8_t(std::min<uint16_t>(sum, 255));
  }
}

using BlendPass = void (*)(uint8_t*, const uint8_t* const*, const float*, const uint16_t*, int64_t);

// kPasses[N - 1][M]: N sources, the first M of them without a factor.
constexpr BlendPass kPasses[kMaxBlendSources][kMaxBlendSources + 1] = {
    {blendPass<1, 0>, blendPass<1, 1>},
    {blendPass<2, 0>, blendPass<2, 1>, blendPass<2, 2>},
    {blendPass<3, 0>, blendPass<3, 1>, blendPass<3, 2>, blendPass<3, 3>},
    {blendPass<4, 0>, blendPass<4, 1>, blendPass<4, 2>, blendPass<4, 3>, blendPass<4, 4>},
};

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

// The sum saturates once, at the end, so the order of the sources does not
// matter: those without a factor go first.
void blendWeighted(uint8_t* out, const WeightedBytes* sources, int32_t count, int64_t length) {
  count = std::clamp(count, 0, kMaxBlendSources);
  if (count == 0) {
    std::memset(out, 0, size_t(std::max<int64_t>(length, 0)));
    return;
  }
  const uint8_t* bytes[kMaxBlendSources];
  float weights[kMaxBlendSources];
  uint16_t factors[kMaxBlendSources];
  int32_t inFloat = 0, byFactor = count;
  for (int32_t k = 0; k < count; ++k) {
    const float weight = float(std::clamp(sources[k].weight, 0.0, 1.0));
    const std::optional<uint16_t> factor = exactByteFactor(weight);
    const int32_t slot = factor ? --byFactor : inFloat++;
    bytes[slot] = sources[k].bytes;
    weights[slot] = weight;
    factors[slot] = factor.value_or(0);
  }
  kPasses[count - 1][inFloat](out, bytes, weights, factors, length);
}

}  // namespace QELrender
