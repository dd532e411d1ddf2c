// Numbers as the names of list entries: view angles, rings and time steps
// are stored under the text of their number, and read back from it.
#pragma once

#include <cstdint>

#include "base/TLabel.h"

namespace QELparam {

// The digits of a positive finite number rounded to n significant digits
// (1 to kMaxDigits), without trailing zeros: the value is 0.d1d2...dk times
// ten to the exponent.
struct Significant {
  static constexpr int32_t kMaxDigits = 17;
  char digits[kMaxDigits + 2] = {};
  int32_t count = 0;
  int32_t exponent = 0;
};
Significant formatSignificant(double x, int32_t n);

// Writes the text of x with n significant digits into the label at the
// position (at its start for 0) and returns the characters written: "0" for
// magnitudes below 1e-12, exponent form ("1.23457e+06", "1e-05") from seven
// integer digits on and below 0.001, plain digits otherwise ("45", "22.5",
// "0.0001").
int32_t numberToLabel(TLabel& label, int32_t position, double x, int32_t n);

// The decimal number at the start of the text: an optional minus sign
// before any digit or point, digits and at most one point, up to the first
// other character; 0 when no digit was read.
double parseNumber(TLabelArg text);

}  // namespace QELparam
