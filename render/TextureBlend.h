// The weighted blend of a texture's shots. Each byte of the result is the
// sum of every shot's byte times its weight, each product taken in single
// precision and truncated, the sum saturating at 255:
//   out[i] = min(sum over k of uint8(float(bytes_k[i]) * float(weight_k)), 255)
// That rounding is the one textures have always delivered; the blend keeps
// it bit for bit in one vectorised pass that reads each shot's byte once
// and writes the result's once: in 16-bit integers for the weights that an
// integer factor models exactly (all but a few in a hundred), in single
// precision for the others.
#pragma once

#include <cstdint>
#include <optional>

namespace QELrender {

inline constexpr int32_t kMaxBlendSources = 4;

struct WeightedBytes {
  const uint8_t* bytes = nullptr;
  double weight = 0;
};

// The factor f with (q * f) >> 16 == uint8(float(q) * weight) for every
// byte q, when one exists (never for 1 itself).
std::optional<uint16_t> exactByteFactor(float weight);

// Writes length blended bytes to out from 1 to kMaxBlendSources sources of
// that length; out may be one of the sources' bytes. Weights are clamped to 0..1,
// so that no product leaves a byte.
void blendWeighted(uint8_t* out, const WeightedBytes* sources, int32_t count, int64_t length);

}  // namespace QELrender
