// Shared pieces of the value parameters' text forms.
#pragma once

#include <charconv>
#include <cstdint>
#include <ostream>

#include "qel/Creator.h"

namespace QELbase {
class TokenStream;
}

namespace QELparam {

// The token stream of the library's own creator; null for any other creator,
// which a value's text reader refuses without reading.
QELbase::TokenStream* creatorText(QELapi::Creator& creator);

// Numbers as standard stream formatting writes them at its default precision
// (6 significant digits, fixed or exponent notation, no trailing zeros, at
// least two exponent digits), independent of any locale.
inline void writeNumber(std::ostream& out, double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  out.write(text, result.ptr - text);
}

inline void writeNumber(std::ostream& out, int64_t value) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.write(text, result.ptr - text);
}

}  // namespace QELparam
