/*
 * Turns a BMP file held in memory into a device-dependent bitmap matching the screen; the caller
 * owns the returned handle, which is null on failure.
 */
#include <windows.h>

#include "render/ImageAccessor.h"

void* QELrender::screenBitmap(const uint8_t* bmp, int32_t size) {
  constexpr int32_t kInfoOffset = 14;
  if (!bmp || size < int32_t(sizeof(BmpHeader))) return nullptr;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(bmp + kInfoOffset);
  HDC screen = ::GetDC(nullptr);
  if (!screen) return nullptr;
  HBITMAP bitmap =
      ::CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, bmp + sizeof(BmpHeader), info, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
  return bitmap;
}
