// Helpers shared by the fuzz harnesses. They link no test support code, so
// everything here is inline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/BinaryIO.h"

namespace qelfuzz {

// The harness's bytes as a binary input stream.
inline std::istringstream inputOf(const uint8_t* data, size_t size) {
  return std::istringstream(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
}

// The codes a list read gives for input it refuses.
inline bool isListReadError(int32_t code) {
  return code == kStreamBeyondLimit || code == kStreamInvalid || code == kStreamLengthOutOfRange ||
         code == kStreamNoClass;
}

// Reads a List of its own code from the stream. A refused read gives one of
// the reader's codes and leaves a list that still writes; a read never
// claims more than the size bytes, and its written form reads back and
// writes the same bytes again. written(list) gives a list's written form.
template <class List, class Write>
void checkListRoundTrip(std::istream& in, size_t size, Write written) {
  List list;
  const int32_t read = list.fromStream(in, 0, List::kTypeCode);
  if (read < 0) {
    if (!isListReadError(read)) std::abort();
    written(list);
    return;
  }
  if (size_t(read) > size) std::abort();
  const std::string first = written(list);
  std::istringstream again(first, std::ios::binary);
  List back;
  if (back.fromStream(again, 0, List::kTypeCode) != int32_t(first.size())) std::abort();
  if (written(back) != first) std::abort();
}

}  // namespace qelfuzz
