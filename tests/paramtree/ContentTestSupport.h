// Helpers of the content-file tests: the golden files that
// tests/fixtures/content/make_golden.py writes and the worked example.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "base/TLabel.h"
#include "tests/TestSupport.h"

namespace qeltest {

inline Bytes golden(const std::string& name) {
  return readFileBytes(fixture("content/" + name));
}

// The list part of a content file: everything from offset 8.
inline Bytes listPart(const Bytes& file) { return Bytes(file.begin() + 8, file.end()); }

inline std::stringstream inputOf(const Bytes& bytes) {
  return std::stringstream(std::string(bytes.begin(), bytes.end()), std::ios::in | std::ios::binary);
}

inline std::stringstream output() {
  return std::stringstream(std::ios::in | std::ios::out | std::ios::binary);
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

}  // namespace qeltest
