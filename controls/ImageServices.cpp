#include "controls/ImageServices.h"

#include <algorithm>
#include <atomic>

namespace QELcontrols {
namespace {

std::atomic<ImageServices*> g_images{nullptr};

// The overlap of source cell i with the destination cell [from, to), both
// measured in 1/destination-count units of the source, so every weight is
// an exact integer.
int64_t overlap(int64_t i, int64_t cell, int64_t from, int64_t to) {
  return std::min((i + 1) * cell, to) - std::max(i * cell, from);
}

}  // namespace

void setImageServices(ImageServices* services) { g_images.store(services); }
ImageServices* imageServices() { return g_images.load(); }

void ImageServices::resampleRgbBox(uint8_t* destination, int32_t width, int32_t height, const uint8_t* source,
                                   int32_t sourceWidth, int32_t sourceHeight) const {
  QELcontrols::resampleRgbBox(destination, width, height, source, sourceWidth, sourceHeight);
}

void resampleRgbBox(uint8_t* destination, int32_t width, int32_t height, const uint8_t* source,
                    int32_t sourceWidth, int32_t sourceHeight) {
  if (width < 1 || height < 1 || sourceWidth < 1 || sourceHeight < 1) return;
  const int64_t dw = width, dh = height, sw = sourceWidth, sh = sourceHeight;
  // Every destination cell covers sw x sh units, so that is the divisor.
  const int64_t area = sw * sh;
  for (int64_t dy = 0; dy < dh; ++dy) {
    const int64_t y0 = dy * sh, y1 = (dy + 1) * sh;
    for (int64_t dx = 0; dx < dw; ++dx) {
      const int64_t x0 = dx * sw, x1 = (dx + 1) * sw;
      int64_t sum[3] = {0, 0, 0};
      for (int64_t sy = y0 / dh; sy <= (y1 - 1) / dh; ++sy) {
        const int64_t wy = overlap(sy, dh, y0, y1);
        for (int64_t sx = x0 / dw; sx <= (x1 - 1) / dw; ++sx) {
          const int64_t w = wy * overlap(sx, dw, x0, x1);
          const uint8_t* p = source + (sy * sw + sx) * 3;
          for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
        }
      }
      uint8_t* out = destination + (dy * dw + dx) * 3;
      for (int c = 0; c < 3; ++c)
        out[c] = uint8_t(std::clamp<int64_t>((2 * sum[c] + area) / (2 * area), 0, 255));
    }
  }
}

}  // namespace QELcontrols
