// Reads arbitrary bytes as a BMP. The oracle is a model decoder written here
// from the format's table: a file it accepts must give its pixels exactly
// (and the same grey and halved reads as the model), a file it refuses must
// give the reader's -10 or -11, and the stored form is the file's first
// binary-size bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/ImageFuzzSupport.h"
#include "render/BitmapAccessor.h"

namespace {

struct Model {
  bool ok = false;
  int64_t width = 0, height = 0, rowSize = 0, pixelOffset = 0, binary = 0;
  bool topDown = false;
};

Model model(const uint8_t* d, size_t size) {
  Model m;
  if (size < 54 || d[0] != 'B' || d[1] != 'M') return m;
  const int32_t w = int32_t(qelfuzz::u32At(d, 18)), h = int32_t(qelfuzz::u32At(d, 22));
  const uint16_t planes = uint16_t(d[26] | d[27] << 8), bits = uint16_t(d[28] | d[29] << 8);
  if (qelfuzz::u32At(d, 14) < 40 || planes != 1 || bits != 24 || qelfuzz::u32At(d, 30) != 0 || w < 1 ||
      h == 0 || h == INT32_MIN) {
    return m;
  }
  m.width = w;
  m.height = h < 0 ? -int64_t(h) : h;
  m.topDown = h < 0;
  m.rowSize = (3 * m.width + 3) / 4 * 4;
  m.pixelOffset = qelfuzz::u32At(d, 10);
  // Rows of at most the input's size each keep the product in range.
  if (m.rowSize > int64_t(size)) return m;
  m.binary = m.pixelOffset + m.rowSize * m.height;
  m.ok = m.binary <= int64_t(size) && m.binary <= INT32_MAX;
  return m;
}

std::vector<uint8_t> expectedPixels(const uint8_t* d, const Model& m, int64_t step, bool grey) {
  std::vector<uint8_t> out;
  const int64_t w = m.width / step, h = m.height / step;
  for (int64_t y = 0; y < h; ++y) {
    const int64_t stored = m.topDown ? y * step : m.height - 1 - y * step;
    for (int64_t x = 0; x < w; ++x) {
      const uint8_t* p = d + m.pixelOffset + stored * m.rowSize + x * step * 3;
      if (grey) {
        out.push_back(QELrender::greyRound(0.3 * p[2] + 0.59 * p[1] + 0.11 * p[0]));
      } else {
        out.insert(out.end(), {p[2], p[1], p[0]});
      }
    }
  }
  return out;
}

std::vector<uint8_t> read(BitmapAccessor& image, uint8_t format, int32_t w, int32_t h, int32_t* result) {
  uint8_t* data = nullptr;
  *result = image.getImage(&data, true, format, 1, &w, &h, 0, 0, 0, 0);
  std::vector<uint8_t> out;
  if (data) out.assign(data, data + (*result > 0 ? *result : 0));
  QELbase::release(data);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qelfuzz::initImageLibrary();
  std::istringstream in = qelfuzz::inputOf(data, size);
  BitmapAccessor image(&in, 0);
  const Model m = model(data, size);
  int32_t result = 0;
  const std::vector<uint8_t> full = read(image, QELapi::kPixelRgb, 0, 0, &result);
  if (!m.ok) {
    if (result != kStreamInvalid && result != kStreamBeyondLimit) std::abort();
    if (image.size() >= 0) std::abort();
    return 0;
  }
  if (full != expectedPixels(data, m, 1, false)) std::abort();
  if (image.size() != m.binary) std::abort();
  // One halving: a request of half the size on both sides.
  if (m.width >= 2 && m.height >= 2) {
    const std::vector<uint8_t> half =
        read(image, QELapi::kPixelGrey, int32_t(m.width / 2), int32_t(m.height / 2), &result);
    if (half != expectedPixels(data, m, 2, true)) std::abort();
  }
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  if (image.toStream(out, 0) != m.binary) std::abort();
  if (out.str() != std::string(reinterpret_cast<const char*>(data), size_t(m.binary))) std::abort();
  return 0;
}
