// Reads arbitrary bytes as a colour mask (first byte even) or a colour
// transform (odd), after that byte. A refused read gives the reader's codes
// and still writes; an accepted one writes the size it predicts, and that
// form reads back and writes the same bytes again. A mask read also writes
// back exactly the bytes it read (its form is canonical).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "render/ColorTransform.h"

namespace {

template <class T>
std::string written(const T& value) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  if (value.toStream(out, 0) != value.size()) std::abort();
  return out.str();
}

template <class T>
void check(const uint8_t* data, size_t size, bool canonical) {
  std::istringstream in = qelfuzz::inputOf(data, size);
  T value;
  const int32_t read = value.fromStream(in, 0, T::kTypeCode);
  if (read < 0) {
    if (read != kStreamBeyondLimit && read != kStreamInvalid) std::abort();
    written(value);
    return;
  }
  if (size_t(read) > size) std::abort();
  const std::string first = written(value);
  if (canonical && first != std::string(reinterpret_cast<const char*>(data), size_t(read))) std::abort();
  std::istringstream again(first, std::ios::binary);
  T back;
  if (back.fromStream(again, 0, T::kTypeCode) != int32_t(first.size()) || written(back) != first)
    std::abort();
  TLabel a, b;
  value.identityString(&a);
  back.identityString(&b);
  if (TLabel::compareText(a, b) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    check<ColorMask>(data + 1, size - 1, true);
  } else {
    check<ColorTransform>(data + 1, size - 1, false);
  }
  return 0;
}
