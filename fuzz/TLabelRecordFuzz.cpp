// Reads a string record from arbitrary bytes; a record that reads must write
// back to a record that reads as the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/BinaryIO.h"
#include "base/TLabel.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool sameText(const TLabel& a, const TLabel& b) {
  if (a.length() != b.length()) return false;
  for (int32_t i = 0; i < a.length(); ++i) {
    if (a.charAt(i) != b.charAt(i)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in = qelfuzz::inputOf(data, size);
  TLabel text(u"before");
  const int32_t read = text.fromStream(in, 0, TLabel::kTypeCode);
  if (read < 0) {
    if (read != kStreamBeyondLimit && read != kStreamInvalid && read != kStreamLengthOutOfRange) std::abort();
    if (!sameText(text, TLabel(u"before"))) std::abort();
    return 0;
  }
  std::stringstream io(std::ios::in | std::ios::out | std::ios::binary);
  if (text.toStream(io, 0) != text.size()) std::abort();
  TLabel back;
  if (back.fromStream(io, 0, TLabel::kTypeCode) != text.size() || !sameText(text, back)) std::abort();
  return 0;
}
