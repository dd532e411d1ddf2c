// Helpers of the colour-transform tests: a red-accepting mask, a matrix
// that scales red, and a transform applied to a copy of some pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "base/TransformMatrix.h"
#include "render/ColorTransform.h"

namespace colortest {

using Bytes = std::vector<uint8_t>;

// Red times a, plus offset; the other rows those of the identity.
inline QELbase::TransformMatrix redRow(double a, double offset) {
  QELbase::TransformMatrix m;
  m.set(0, 0, a);
  m.set(0, 3, offset);
  return m;
}

inline ColorMask redOnly() {
  ColorMask mask;
  mask.addRGB({255, 0, 0}, {60, 60, 60}, {0, 0, 0});
  return mask;
}

inline Bytes applied(ColorTransform& t, Bytes pixels) {
  t.apply(pixels.data(), int32_t(pixels.size()));
  return pixels;
}

}  // namespace colortest
