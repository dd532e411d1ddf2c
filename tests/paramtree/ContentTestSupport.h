// Helpers of the content-file tests: byte strings, the golden files that
// tests/fixtures/content/make_golden.py writes, and text of strings.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "base/TLabel.h"
#include "tests/TestSupport.h"

namespace contenttest {

using Bytes = std::vector<uint8_t>;

inline Bytes golden(const std::string& name) {
  return qeltest::readFileBytes(qeltest::fixture("content/" + name));
}

// The list part of a content file: everything from offset 8.
inline Bytes listPart(const Bytes& file) { return Bytes(file.begin() + 8, file.end()); }

inline std::stringstream inputOf(const Bytes& bytes) {
  return std::stringstream(std::string(bytes.begin(), bytes.end()), std::ios::in | std::ios::binary);
}

inline std::stringstream output() {
  return std::stringstream(std::ios::in | std::ios::out | std::ios::binary);
}

using qeltest::bytesOf;

inline void putU32(Bytes& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes.at(at + i) = uint8_t(value >> (8 * i));
}

inline void appendU32(Bytes& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

inline void appendName8(Bytes& bytes, const std::string& name) {
  appendU32(bytes, uint32_t(name.size()));
  bytes.insert(bytes.end(), name.begin(), name.end());
}

// UTF-8 text of a string, so that wide names compare with literals.
inline std::string utf8(const TLabel& label) {
  std::string out;
  for (int32_t i = 0; i < label.length(); ++i) {
    const uint32_t c = label.charAt(i);
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The worked example: a list of the ints a = 5 and b = 7 at offset 0.
inline const Bytes kTwoInts = {
    0x3C, 0x00, 0x00, 0x00,                          // S = 60
    0x02, 0x00, 0x00, 0x00,                          // N = 2
    0x01, 0x00, 0x00, 0x00, 0x61,                    // index name a
    0x06, 0x00, 0x00, 0x00,                          // type code 6
    0x22, 0x00, 0x00, 0x00,                          // record offset 34
    0x01, 0x00, 0x00, 0x00, 0x62,                    // index name b
    0x06, 0x00, 0x00, 0x00,                          // type code 6
    0x2F, 0x00, 0x00, 0x00,                          // record offset 47
    0x01, 0x00, 0x00, 0x00, 0x61,                    // record name a
    0x06, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,  // int 5
    0x01, 0x00, 0x00, 0x00, 0x62,                    // record name b
    0x06, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,  // int 7
};

}  // namespace contenttest
