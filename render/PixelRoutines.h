// Routines over 24-bit pixel blocks (3 bytes R, G, B per pixel, rows top to
// bottom, no row padding): the one BMP encoder of the library, the
// area-averaging scaler that centres a picture in a frame, and a box-filter
// resampler. They sit in the render layer because images need them; the API
// layer calls the same functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>

#include "base/Allocation.h"

namespace QELrender {

// Releases a block of the allocation hooks.
struct HookFree {
  void operator()(uint8_t* block) const noexcept { QELbase::release(block); }
};
using PixelBlock = std::unique_ptr<uint8_t[], HookFree>;

// A block of size bytes through the hooks; throws std::bad_alloc.
PixelBlock newPixelBlock(uint64_t size);

// The BMP layout: a 14-byte file header and a 40-byte info header, then the
// rows bottom to top, each B, G, R per pixel padded to a multiple of 4.
//   0 'B' 'M' | 2 file size (0) | 6 two reserved u16 | 10 pixel offset (54)
//   14 info size (40) | 18 width | 22 height | 26 planes (1) | 28 bits (24)
//   30 compression (0) | 34 pixel data size | 38 2952, 2952 | 46 0, 0
#pragma pack(push, 1)
struct BmpHeader {
  char b = 'B';
  char m = 'M';
  uint32_t fileSize = 0;
  uint16_t reserved1 = 0;
  uint16_t reserved2 = 0;
  uint32_t pixelOffset = 54;
  uint32_t infoSize = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 1;
  uint16_t bitsPerPixel = 24;
  uint32_t compression = 0;
  uint32_t pixelDataSize = 0;
  int32_t pixelsPerMetreX = 2952;
  int32_t pixelsPerMetreY = 2952;
  uint32_t coloursUsed = 0;
  uint32_t coloursImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(BmpHeader) == 54);
static_assert(offsetof(BmpHeader, pixelOffset) == 10 && offsetof(BmpHeader, width) == 18 &&
              offsetof(BmpHeader, height) == 22 && offsetof(BmpHeader, planes) == 26 &&
              offsetof(BmpHeader, bitsPerPixel) == 28 && offsetof(BmpHeader, pixelDataSize) == 34 &&
              offsetof(BmpHeader, coloursImportant) == 50);

// 3 × width rounded up to a multiple of 4, in 64 bits.
constexpr int64_t bmpRowSize(int64_t width) { return (3 * width + 3) / 4 * 4; }
static_assert(bmpRowSize(1) == 4 && bmpRowSize(2) == 8 && bmpRowSize(4) == 12);

// The header that encodeBmp writes for a width × height block.
BmpHeader bmpHeaderFor(int32_t width, int32_t height);

// A new BMP file image of the width × height block (width × height × 3
// bytes) in *out, freed through the free hook; returns its size, 54 + row
// size × height. A height below 1 gives the header alone. -11 for a negative
// width or a size beyond 32 bits, -1 when the allocation fails; *out is null then.
int32_t encodeBmp(const uint8_t* pixels, int32_t width, int32_t height, uint8_t** out);

// Writes the 54 header bytes at the offset; returns 54 or the stream code.
int32_t writeBmpHeader(std::ostream& out, int32_t offset, int32_t width, int32_t height);

// Scales the source into fitWidth × fitHeight by area averaging and places it
// centred in a frame of frameWidth × frameHeight pixels, cleared to black
// first. The destination holds max(frameWidth, fitWidth) × max(frameHeight,
// fitHeight) pixels. Returns fitWidth × fitHeight × 3; 0 for an empty side.
int32_t scaleRgbIntoFrame(uint8_t* destination, int32_t fitWidth, int32_t fitHeight, const uint8_t* source,
                          int32_t sourceWidth, int32_t sourceHeight, int32_t frameWidth, int32_t frameHeight);

// Resamples the source to the destination size with a box filter; empty
// sides do nothing.
void resampleRgbBox(uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                    const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight);

}  // namespace QELrender
