// Replacing a settings file in one step: rename() replaces an existing file
// atomically, so a reader sees either the old file or the new one.
#include <cstdio>

#include "base/IniFile.h"

namespace QELbase {
namespace {

void appendUtf8(String& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// The system's form of a library path, as the platform layer makes it:
// UTF-8, "/" for every backslash, and the low surrogates U+DC80 to U+DCFF
// back to the bytes of a file name that was not UTF-8.
String nativePath(const TLabel& path) {
  TLabel wide(path);
  const char16_t* p = wide.wideText(true);
  String out;
  for (; *p; ++p) {
    const char16_t u = *p;
    if (u == u'\\') {
      out += '/';
    } else if (u >= 0xD800 && u < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (p[1] - 0xDC00));
      ++p;
    } else if (u >= 0xDC80 && u <= 0xDCFF) {
      out += char(u - 0xDC00);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

}  // namespace

bool IniFile::replaceFile(const TLabel& from, const TLabel& to) {
  const String source = nativePath(from);
  const String target = nativePath(to);
  return !source.empty() && !target.empty() && std::rename(source.c_str(), target.c_str()) == 0;
}

}  // namespace QELbase
