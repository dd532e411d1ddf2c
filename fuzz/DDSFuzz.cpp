// Reads arbitrary bytes as a DDS. The oracle is a model of the header rules
// written here: an image it accepts delivers exactly the first binary-size
// bytes (in both scale modes) and stores them; anything else gives -11.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/ImageFuzzSupport.h"
#include "render/DDSAccessor.h"

namespace {

int64_t modelSize(const uint8_t* d, size_t size) {
  if (size < 128 || qelfuzz::u32At(d, 0) != 0x20534444 || qelfuzz::u32At(d, 4) != 124) return -1;
  const uint32_t flags = qelfuzz::u32At(d, 8), height = qelfuzz::u32At(d, 12), width = qelfuzz::u32At(d, 16);
  const uint32_t pitch = qelfuzz::u32At(d, 20);
  if (height > uint32_t(INT32_MAX) || width > uint32_t(INT32_MAX)) return -1;
  int64_t n = 128 + ((flags & 0x8) && !(flags & 0x80000) ? int64_t(pitch) * height : int64_t(pitch));
  if (qelfuzz::u32At(d, 84) == 0x30315844) n += 20;
  return n <= int64_t(size) && n <= INT32_MAX ? n : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qelfuzz::initImageLibrary();
  std::istringstream in = qelfuzz::inputOf(data, size);
  DDSAccessor image(&in, 0);
  const int64_t expected = modelSize(data, size);
  for (int32_t mode : {1, 2}) {
    uint8_t* out = nullptr;
    int32_t w = 3, h = 3;
    const int32_t r = image.getImage(&out, true, QELapi::kPixelRgb, mode, &w, &h, 0, 0, 0, 0);
    const bool same = out && r == expected &&
                      std::string(reinterpret_cast<char*>(out), size_t(r)) ==
                          std::string(reinterpret_cast<const char*>(data), size_t(r));
    QELbase::release(out);
    if (expected < 0 ? r != kStreamInvalid : !same) std::abort();
  }
  if (expected < 0) return 0;
  std::stringstream copy(std::ios::in | std::ios::out | std::ios::binary);
  if (image.toStream(copy, 0) != expected) std::abort();
  if (copy.str() != std::string(reinterpret_cast<const char*>(data), size_t(expected))) std::abort();
  return 0;
}
