#include "render/AngleNames.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace QELrender {

namespace {

constexpr int32_t kMaxDigits = 15;

// "d1[.d2…dk]e±XX": the exponent with at least two digits.
int32_t exponentForm(char* out, const char* digits, int32_t k, int32_t power) {
  int32_t n = 0;
  out[n++] = digits[0];
  if (k > 1) {
    out[n++] = '.';
    for (int32_t i = 1; i < k; ++i) out[n++] = digits[i];
  }
  out[n++] = 'e';
  out[n++] = power < 0 ? '-' : '+';
  const int32_t magnitude = std::abs(power);
  if (magnitude >= 100) out[n++] = char('0' + magnitude / 100);
  out[n++] = char('0' + magnitude / 10 % 10);
  out[n++] = char('0' + magnitude % 10);
  return n;
}

// The text of x > 0 into out (room for 40 characters); returns its length.
int32_t positiveText(char* out, double x, int32_t n) {
  char digits[kMaxDigits + 2];
  int32_t e = 0;
  const int32_t k = formatSignificant(digits, x, n, &e);
  if (e >= 7) return exponentForm(out, digits, k, e - 1);
  int32_t m = 0;
  if (k <= e) {
    for (int32_t i = 0; i < k; ++i) out[m++] = digits[i];
    for (int32_t i = k; i < e; ++i) out[m++] = '0';
  } else if (e >= 1) {
    for (int32_t i = 0; i < k; ++i) {
      if (i == e) out[m++] = '.';
      out[m++] = digits[i];
    }
  } else if (e >= -3) {
    out[m++] = '0';
    out[m++] = '.';
    for (int32_t i = 0; i < -e; ++i) out[m++] = '0';
    for (int32_t i = 0; i < k; ++i) out[m++] = digits[i];
  } else {
    return exponentForm(out, digits, k, e - 1);
  }
  return m;
}

}  // namespace

int32_t formatSignificant(char* digits, double x, int32_t n, int32_t* exponent) {
  n = std::clamp(n, 1, kMaxDigits);
  const double lg = std::log10(x);
  int32_t e = int32_t(std::floor(lg + 1.0) + 0.1);
  double m = std::pow(10.0, lg - e);
  if (m >= 10) {
    m /= 10;
    ++e;
  }
  if (m < 0.1) {
    m *= 10;
    --e;
  }
  int32_t d[kMaxDigits + 1];
  for (int32_t i = 0; i <= n; ++i) {
    m *= 10;
    d[i] = std::clamp(int32_t(m), 0, 9);
    m -= d[i];
  }
  int32_t k = n;
  if (d[n] < 5) {
    while (k > 1 && d[k - 1] == 0) --k;
  } else {
    int32_t i = n - 1;
    bool carried = false;
    ++d[i];
    while (d[i] == 10) {
      carried = true;
      d[i] = 0;
      if (i == 0) {
        d[0] = 1;
        ++e;
        break;
      }
      ++d[--i];
    }
    // A carry leaves zeros behind the last digit it raised.
    if (carried) k = i + 1;
  }
  for (int32_t i = 0; i < k; ++i) digits[i] = char('0' + d[i]);
  *exponent = e;
  return k;
}

int32_t numberToLabel(TLabel& label, int32_t position, double x, int32_t n) {
  char text[48];
  int32_t length = 0;
  if (!std::isfinite(x) || (x > -1e-12 && x < 1e-12)) {
    text[length++] = '0';
  } else {
    if (x < 0) text[length++] = '-';
    length += positiveText(text + length, std::fabs(x), n);
  }
  text[length] = 0;
  label.writeAt(&position, text);
  return length;
}

double parseNumber(TLabelArg text) {
  double value = 0, divisor = 1;
  bool negative = false, fraction = false, started = false;
  const int32_t n = text.length();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t c = text.charAt(i);
    if (c == '-' && !started && !negative) {
      negative = true;
    } else if (c == '.' && !fraction) {
      fraction = started = true;
    } else if (c >= '0' && c <= '9') {
      started = true;
      if (fraction) {
        divisor *= 10;
        value += (c - '0') / divisor;
      } else {
        value = value * 10 + (c - '0');
      }
    } else {
      break;
    }
  }
  return negative ? -value : value;
}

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
