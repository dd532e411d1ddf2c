// The host's view of an image parameter: pixels in a chosen format and scale
// mode, a Windows bitmap, and the stored size.
#pragma once

#include <cstdint>

#include "qel/Object.h"

namespace QELapi {

// Pixel formats of a pixel request: rows top to bottom, packed.
inline constexpr uint8_t kPixelRgb = 112;  // 3 bytes R, G, B per pixel
inline constexpr uint8_t kPixelGrey = 8;   // one 8-bit channel

// Scale modes of a pixel request.
inline constexpr int32_t kScaleStored = 1;  // as stored, a reader may halve while it stays >= the request
inline constexpr int32_t kScaleFit = 2;     // resampled to fit within the request

class Image : public Param {
 public:
  // Pixels of the image. width and height: the requested maximum in (0 or
  // negative: no limit), the delivered size out. With allocate a new buffer
  // goes to *out (freed through the free hook); without it a non-null *out
  // receives the pixels and a null one asks only for the sizes. r1 to r4 are
  // reserved (pass 0). Returns the byte length or a negative stream code.
  virtual int32_t getImage(uint8_t** out, bool allocate, uint8_t format, int32_t scaleMode, int32_t* width,
                           int32_t* height, int32_t r1, int32_t r2, int32_t r3, int32_t r4) = 0;
  // A device-dependent bitmap (HBITMAP) of the image at its own size, which
  // the caller deletes; null on failure and outside Windows.
  virtual void* getBitmap() = 0;
  // The stored size in pixels, read without decoding; -1 without a readable stream.
  virtual int32_t horizontalResolution() = 0;
  virtual int32_t verticalResolution() = 0;

 protected:
  Image() = default;
  Image(const Image&) = default;
  Image& operator=(const Image&) = default;
  ~Image() = default;
};

}  // namespace QELapi
