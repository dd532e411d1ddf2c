/*
 * Keeps a table of conversion factors and unit names, and scales numbers by index in both
 * directions. An index that is not valid acts as a factor of 1, so values pass through unchanged.
 * Integer results are cut toward zero and held within 32 bits.
 */
#include "controls/Units.h"

#include <cmath>
#include <limits>

Units::Units(const Units& other) : Units() { copyFrom(other); }

void Units::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

int32_t Units::copyFrom(const Units& other) {
  for (int32_t i = 1; i < kCount; ++i)
    set(i, other.m_factors[size_t(i)], TLabelArg(other.m_names[size_t(i)]));
  return 0;
}

int32_t Units::set(int32_t index, double factor, TLabelArg name) {
  if (index < 1 || index >= kCount) return -1;
  // The name first: when it cannot be stored, nothing changes.
  m_names[size_t(index)].takeOver(name);
  m_factors[size_t(index)] = factor;
  return 0;
}

// 7 times 0.5 gives 3 and -7 gives -3. The NaN and range tests must precede the cast, which is
// undefined for values an int32 cannot hold.
int32_t Units::truncatedProduct(double value, double factor) {
  const double product = std::trunc(value * factor);
  if (std::isnan(product)) return 0;
  if (product >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (product <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(product);
}

int32_t Units::scaleInt(int32_t value, int32_t index) const {
  return truncatedProduct(value, getFactor(index));
}

double Units::scale(double value, int32_t index) const { return value * getFactor(index); }

// Does not always undo scaleInt: with a factor of 0.5, 7 becomes 3 and comes back as 6.
int32_t Units::unscaleInt(int32_t value, int32_t index) const {
  return truncatedProduct(value, getInverse(index));
}

double Units::unscale(double value, int32_t index) const { return value * getInverse(index); }

double Units::getFactor(int32_t index) const { return valid(index) ? m_factors[size_t(index)] : 1.0; }

double Units::getInverse(int32_t index) const { return valid(index) ? 1.0 / m_factors[size_t(index)] : 1.0; }

TLabelArg Units::getName(int32_t index) const {
  if (!valid(index)) return TLabelArg();
  return TLabelArg(m_names[size_t(index)]);
}
