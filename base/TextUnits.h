// Character-level helpers of the string class: lengths and the whole-string
// conversion rules between 8-bit text and UTF-16 units.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

namespace QELtext {

// Through the standard traits, so that 8-bit text takes the C library's
// scan, which the fuzz build does not trace compare by compare: every copy
// and length of a string runs it.
template <class C>
int32_t textLength(const C* text) {
  return int32_t(std::char_traits<C>::length(text));
}

// The unit a string stores for a code: 8-bit strings keep the codes below
// 254 and UTF-16 strings those below 65534; every other code becomes "?".
constexpr char narrowUnit(uint32_t code) { return char(code >= 254 ? '?' : code); }
constexpr char16_t wideUnit(uint32_t code) { return char16_t(code >= 65534 ? '?' : code); }

inline void escapeUnit(char16_t unit, char* out) {
  static const char kHex[] = "0123456789abcdef";
  out[0] = '\\';
  out[1] = 'x';
  for (int i = 0; i < 4; ++i) out[2 + i] = kHex[(unit >> (12 - 4 * i)) & 0xF];
  out[6] = '\\';
}

// Writes characters at an index of a buffer of n characters, counting those
// beyond it too; the buffer's last slot only ever receives the terminator.
template <class D>
struct BoundedWriter {
  D* out;
  int32_t n;
  int32_t count = 0;
  void put(D c) {
    if (count < n - 1) out[count] = c;
    ++count;
  }
  bool finish() {
    if (n > 0) out[count < n ? count : n - 1] = 0;
    ++count;
    return count <= n;
  }
};

// Converts source into a buffer of n characters by the whole-string rules
// (widening zero-extends; narrowing keeps units below 255 and writes the
// others as \xhhhh\), writing only inside the buffer. *count receives every
// character plus the terminator; true when all of it fitted.
template <class S, class D>
bool convertInto(const S* source, D* destination, int32_t n, int32_t* count) {
  BoundedWriter<D> w{destination, destination ? n : 0};
  for (const S* p = source; *p; ++p) {
    const uint32_t c = std::make_unsigned_t<S>(*p);
    if (sizeof(D) == 1 && c >= 255) {
      char escape[7];
      escapeUnit(char16_t(c), escape);
      for (char e : escape) w.put(D(e));
    } else {
      w.put(D(c));
    }
  }
  const bool fitted = w.finish();
  if (count) *count = w.count;
  return fitted;
}

}  // namespace QELtext
