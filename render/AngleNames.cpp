#include "render/AngleNames.h"

#include <cmath>
#include <numbers>

namespace QELrender {

double angleDistance(double a, double b, bool radians) {
  const double half = radians ? std::numbers::pi : 180.0, full = 2 * half;
  if (!std::isfinite(a) || !std::isfinite(b)) return half;
  // One remainder each: a loop of full turns never ends for a huge angle.
  auto wrap = [full](double v) {
    v = std::fmod(v, full);
    return v < 0 ? v + full : v;
  };
  const double d = std::fabs(wrap(a) - wrap(b));
  return d >= half ? full - d : d;
}

}  // namespace QELrender
