// Numbers as names: rings, angled shots and time steps of a texture list are
// named by numbers written with 6 significant digits and read back as
// decimal numbers, and angles are compared by their smallest difference on
// the circle.
#pragma once

#include <cstdint>

#include "base/TLabel.h"

namespace QELrender {

// The digits of a positive x rounded to n significant digits (at most 15):
// the value is 0.d1d2…dk × 10^exponent. Returns k.
int32_t formatSignificant(char* digits, double x, int32_t n, int32_t* exponent);

// Writes the text of x with n significant digits at the position of the
// label ("0" near zero, exponent forms from 1e+06 up and below 0.0001);
// returns the number of characters written.
int32_t numberToLabel(TLabel& label, int32_t position, double x, int32_t n);

// An optionally signed decimal number at the start of the text; 0 when none.
double parseNumber(TLabelArg text);

// The smallest difference of two angles, in degrees (or radians); it wraps
// at a full turn. A non-finite angle gives a half turn.
double angleDistance(double a, double b, bool radians);

}  // namespace QELrender
