/*
 * Keeps a scale factor and its reciprocal in step, so that conversion either way is one
 * multiplication, and notifies listeners after a change.
 */
#include "win/Units.h"

#include <cmath>
#include <limits>

namespace QELwin {

int32_t roundToInt(double x) {
  if (std::isnan(x)) return 0;
  constexpr double kLow = double(std::numeric_limits<int32_t>::min());
  constexpr double kHigh = double(std::numeric_limits<int32_t>::max());
  const double r = std::round(x);  // half away from zero, both signs alike
  // Compared as doubles before the cast, because casting an out-of-range double to int32_t is
  // undefined; infinities saturate here too.
  if (r <= kLow) return std::numeric_limits<int32_t>::min();
  if (r >= kHigh) return std::numeric_limits<int32_t>::max();
  return int32_t(r);
}

void Units::store(double factor) {
  if (!std::isfinite(factor) || factor <= kMinFactor) factor = 1.0;
  m_factor = factor;
  m_inverse = 1.0 / factor;
}

void Units::setFactor(double factor) {
  store(factor);
  notify(kStopNever, kEventUnitsChanged);
}

void Units::set(double factor, TLabelArg name) {
  m_name.assign(name);
  // The name is already in place, so listeners called from setFactor see both new values.
  setFactor(factor);
}

void Units::setName(TLabelArg name) {
  m_name.assign(name);
  notify(kStopNever, kEventUnitsChanged);
}

}  // namespace QELwin
