// Numbers as names: rings, angled shots and time steps of a texture list are
// named by numbers written with 6 significant digits and read back as
// decimal numbers, and angles are compared by their smallest difference on
// the circle.
#pragma once

#include <cstdint>

#include "base/TLabel.h"
#include "paramtree/NumberLabel.h"

namespace QELrender {

// The names are written and read as the parameter tree's text form does.
using QELparam::numberToLabel;
using QELparam::parseNumber;

// The smallest difference of two angles, in degrees (or radians); it wraps
// at a full turn. A non-finite angle gives a half turn.
double angleDistance(double a, double b, bool radians);

}  // namespace QELrender
