// The pieces of the token grammar that the token stream and the settings
// file reader both apply: separators, escapes and the words of comment
// commands. Each reader walks its own input; these rules are one.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/TokenStream.h"

namespace QELbase::tokenGrammar {

// Escape values are kept below this, so no code collides with a sign bit.
constexpr uint32_t kMaxEscapeValue = 0x7FFFFFFF;

inline uint32_t addDigit(uint32_t value, uint32_t base, uint32_t digit) {
  const uint64_t next = uint64_t(value) * base + digit;
  return next > kMaxEscapeValue ? kMaxEscapeValue : uint32_t(next);
}

inline int32_t hexDigit(uint32_t c) {
  if (c >= '0' && c <= '9') return int32_t(c - '0');
  if (c >= 'a' && c <= 'f') return int32_t(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int32_t(c - 'A' + 10);
  return -1;
}

inline uint32_t simpleEscape(uint32_t c) {
  switch (c) {
    case 'a':
      return 7;
    case 'b':
      return 8;
    case 'f':
      return 12;
    case 'n':
      return 10;
    case 'r':
      return 13;
    case 't':
      return 9;
    case 'v':
      return 11;
    default:
      return c;
  }
}

// Whether the code ends a token of the mode; "#" is a plain character
// inside a comment command's word.
inline bool isSeparator(uint32_t code, int32_t mode, bool inCommand) {
  switch (code) {
    case 0:
      return true;
    case ' ':
    case '\t':
      return mode == TokenStream::kWordMode || mode == TokenStream::kBlankMode;
    case '\n':
    case '\r':
      return mode != TokenStream::kBlankMode;
    case '#':
      return !inCommand && mode != TokenStream::kBlankMode;
    default:
      return false;
  }
}

// The leading decimal number of a word of length codes from the index on,
// as the C library's string-to-integer reads it; no digits give 0, and
// values beyond the 32-bit range stop at its ends. codeAt(i) gives code i.
template <class CodeAt>
int32_t leadingNumber(CodeAt codeAt, int64_t length, int64_t index) {
  while (index < length && (codeAt(index) == ' ' || (codeAt(index) >= 9 && codeAt(index) <= 13))) ++index;
  bool negative = false;
  if (index < length && (codeAt(index) == '+' || codeAt(index) == '-')) {
    negative = codeAt(index) == '-';
    ++index;
  }
  int64_t value = 0;
  for (; index < length && codeAt(index) >= '0' && codeAt(index) <= '9'; ++index) {
    value = std::min<int64_t>(value * 10 + (codeAt(index) - '0'), int64_t(INT32_MAX) + 1);
  }
  if (negative) value = -value;
  return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

template <class CodeAt>
bool startsWith(CodeAt codeAt, int64_t length, const char* prefix) {
  for (int64_t i = 0; prefix[i]; ++i) {
    if (i >= length || codeAt(i) != uint32_t(uint8_t(prefix[i]))) return false;
  }
  return true;
}

}  // namespace QELbase::tokenGrammar
