#include <windows.h>

#include <cstddef>

#include "cls/Thumbnail.h"

// A preview is small (124 x 98 for the content files this library knows);
// larger sizes are refused so the row arithmetic stays far from overflow.
void* thumbnail::fromRgb(const uint8_t* rgb, int32_t width, int32_t height) {
  if (!rgb || width <= 0 || height <= 0 || width > 4096 || height > 4096) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return nullptr;
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  auto* out = static_cast<uint8_t*>(bits);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* from = rgb + size_t(height - 1 - y) * size_t(width) * 3;
    uint8_t* to = out + size_t(y) * stride;
    for (int32_t x = 0; x < width; ++x) {
      to[x * 3] = from[x * 3 + 2];
      to[x * 3 + 1] = from[x * 3 + 1];
      to[x * 3 + 2] = from[x * 3];
    }
  }
  ::GdiFlush();
  return bitmap;
}
