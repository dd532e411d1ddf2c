/*
 * Converts doubles to short decimal text and back. numberToLabel handles NaN, near-zero, the sign
 * and infinity first, because formatSignificant takes a logarithm and needs a positive finite
 * value; positiveText then lays out the rounded digits by the size of the exponent. That exponent
 * counts from a point before the first digit, so it is one more than the exponent printed.
 * parseNumber reads the plain decimal form.
 */
#include "paramtree/NumberLabel.h"

#include <algorithm>
#include <cmath>

namespace QELparam {
namespace {

// Exponent digits: at least two, three from 100 on.
int32_t putExponent(char* out, char sign, int32_t exponent) {
  int32_t n = 0;
  out[n++] = 'e';
  out[n++] = sign;
  if (exponent >= 100) out[n++] = char('0' + exponent / 100 % 10);
  out[n++] = char('0' + exponent / 10 % 10);
  out[n++] = char('0' + exponent % 10);
  return n;
}

int32_t putMantissa(char* out, const Significant& s) {
  int32_t n = 0;
  out[n++] = s.digits[0];
  if (s.count > 1) {
    out[n++] = '.';
    for (int32_t i = 1; i < s.count; ++i) out[n++] = s.digits[i];
  }
  return n;
}

// The text of a positive number; out holds at least 64 characters.
int32_t positiveText(char* out, double x, int32_t n) {
  const Significant s = formatSignificant(x, n);
  const int32_t e = s.exponent;
  int32_t length = 0;
  if (e >= 7) {
    length = putMantissa(out, s);
    // 1234567 at six digits gives 123457 with e = 7, printed as 1.23457e+06.
    return length + putExponent(out + length, '+', e - 1);
  }
  if (s.count <= e) {
    for (int32_t i = 0; i < s.count; ++i) out[length++] = s.digits[i];
    // Puts back the zeros that formatSignificant stripped: 100 arrives as the digit 1 with e = 3.
    for (int32_t i = s.count; i < e; ++i) out[length++] = '0';
    return length;
  }
  if (e >= 1) {
    for (int32_t i = 0; i < s.count; ++i) {
      if (i == e) out[length++] = '.';
      out[length++] = s.digits[i];
    }
    return length;
  }
  // 0.0001 is 0.1 times ten to the -3, so e = -3 yields three zeros after the point, then the 1.
  if (e >= -3) {
    out[length++] = '0';
    out[length++] = '.';
    for (int32_t i = 0; i < -e; ++i) out[length++] = '0';
    for (int32_t i = 0; i < s.count; ++i) out[length++] = s.digits[i];
    return length;
  }
  length = putMantissa(out, s);
  return length + putExponent(out + length, '-', 1 - e);
}

}  // namespace

Significant formatSignificant(double x, int32_t n) {
  Significant s;
  n = std::clamp(n, int32_t(1), Significant::kMaxDigits);
  // The point's position e and a mantissa m in [0.1, 1); below 0.1 the
  // truncation gives e one too large, which the correction takes back.
  const double logarithm = std::log10(x);
  auto e = int32_t(std::floor(logarithm + 1.0) + 0.1);
  double m = std::pow(10.0, logarithm - e);
  if (m >= 1.0) {
    m /= 10.0;
    ++e;
  }
  // 0.05 comes here: the floor gives -1, the cast of -0.9 gives 0, so m = 0.05 becomes 0.5 with e
  // = -1.
  if (m < 0.1) {
    m *= 10.0;
    --e;
  }
  int32_t digits[Significant::kMaxDigits + 1];
  // Takes one digit more than asked for, which only decides the rounding.
  for (int32_t i = 0; i <= n; ++i) {
    m *= 10.0;
    digits[i] = std::clamp(int32_t(m), 0, 9);
    m -= digits[i];
  }
  int32_t count = n;
  if (digits[n] >= 5) {
    int32_t at = n - 1;
    ++digits[at];
    // Carries through nines: 9.996 at three digits turns 9 9 9 into 10 0 0, then into a single 1
    // with e raised from 1 to 2, so the text is "10".
    while (at > 0 && digits[at] == 10) {
      digits[at] = 0;
      ++digits[--at];
    }
    if (digits[0] == 10) {
      digits[0] = 1;
      ++e;
    }
    count = at + 1;
  }
  while (count > 1 && digits[count - 1] == 0) --count;
  for (int32_t i = 0; i < count; ++i) s.digits[i] = char('0' + digits[i]);
  s.count = count;
  s.exponent = e;
  return s;
}

int32_t numberToLabel(TLabel& label, int32_t position, double x, int32_t n) {
  char text[64];
  int32_t length = 0;
  if (std::isnan(x)) {
    length = 3;
    std::copy_n("nan", 3, text);
  } else if (x > -1e-12 && x < 1e-12) {
    // A tiny negative value also ends here, so "-0" is never written.
    text[length++] = '0';
  } else {
    if (x < 0) text[length++] = '-';
    if (std::isinf(x)) {
      std::copy_n("inf", 3, text + length);
      length += 3;
    } else {
      length += positiveText(text + length, std::fabs(x), n);
    }
  }
  text[length] = 0;
  int32_t at = position;
  label.writeAt(&at, text);
  return length;
}

double parseNumber(TLabelArg text) {
  const int32_t length = text.length();
  double whole = 0.0;
  double fraction = 0.0;
  double divisor = 1.0;
  bool negative = false;
  bool started = false;
  bool point = false;
  for (int32_t i = 0; i < length; ++i) {
    const uint32_t c = text.charAt(i);
    if (c == '-' && !started && !negative) {
      negative = true;
    } else if (c == '.' && !point) {
      // A point counts as a start, so a minus after it ends the number, while "-.5" reads as -0.5.
      point = true;
      started = true;
    } else if (c >= '0' && c <= '9') {
      started = true;
      if (point) {
        divisor *= 10.0;
        fraction += double(c - '0') / divisor;
      } else {
        whole = whole * 10.0 + double(c - '0');
      }
    } else {
      break;
    }
  }
  const double value = whole + fraction;
  return negative ? -value : value;
}

}  // namespace QELparam
