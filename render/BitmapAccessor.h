// BitmapAccessor: uncompressed 24-bit BMP images (type code 32, keyword
// "bitmap"), stored in a content file or named by a text description. The
// layout is the one encodeBmp writes (PixelRoutines.h). Accepted: "BM", an
// info header of 40 bytes or more, one plane, 24 bits, no compression, a
// width of 1 or more, a height other than 0 (negative: rows top-down), every
// row inside the stream; anything else is -11. The binary form is the BMP's
// own bytes, pixel offset + row size × rows long.
#pragma once

#include <cstdint>

#include "base/BinaryIO.h"
#include "render/ImageAccessor.h"

namespace QELrender {

struct BmpInfo {
  int64_t pixelOffset = 0;  // absolute stream offset of the first stored row
  int32_t width = 0;
  int32_t height = 0;  // rows, positive
  bool topDown = false;
  int64_t rowSize = 0;
  int32_t binarySize = 0;
};

// Reads and checks the header at the span's position; the span reaches to
// the end of the bytes the image may use. -11 for a header outside the
// accepted form, -10 for one that ends early or rows past the end.
int32_t readBmpInfo(QELbase::Span span, BmpInfo* info);

// The integer part, plus 1 when the fraction exceeds 0.5, in 0..255.
uint8_t greyRound(double value);

}  // namespace QELrender

// Hosts destroy images through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class BitmapAccessor final : public ImageAccessor {
 public:
  static constexpr uint32_t kTypeCode = 32;

  BitmapAccessor() = default;
  // Opens the file and binds at offset 0, owning the stream.
  explicit BitmapAccessor(TLabelArg path) : ImageAccessor(path) {}
  BitmapAccessor(std::ios* stream, int32_t offset) { bindImage(stream, offset); }
  BitmapAccessor(const BitmapAccessor& other);
  BitmapAccessor& operator=(const BitmapAccessor&) = delete;
  ~BitmapAccessor() = default;

  // QELapi::Param.
  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // One quoted file name, beside the text; the size is kept, the file closed.
  bool readText(QELapi::Creator& creator) override;
  // Binds at the offset; the binary size or a negative code.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  int32_t size() const override;
  // The BMP bytes, from the named file when there is one.
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  using StreamAccessor::toStream;
  uint32_t typeCode() const override { return kTypeCode; }

  int32_t horizontalResolution() override;
  int32_t verticalResolution() override;

  const TLabel& className() const override { return typeName(); }
  void setStream(std::ios* stream, int32_t offset, bool owns) override;

  // Scale mode 1 halves while both sides stay >= the request; grey for format 8.
  int32_t readPixels(uint8_t** data, bool wantData, int32_t* length, int32_t scaleMode, uint8_t format,
                     int32_t* width, int32_t* height) override;
  // "<prefix>%04d.bmp".
  TLabel* extractToFile(TLabel* out, TLabelArg prefix, int32_t number) override;
  virtual int32_t loadBitmap(uint8_t** data, bool wantData, int32_t* length, int32_t* width, int32_t* height,
                             bool grey);

 private:
  int32_t info(TLabelArg operation, QELrender::BmpInfo* out) const;
  int32_t copyTo(std::ostream& out, int32_t offset) const;

  TLabel m_fileName;
  mutable int32_t m_size = -1;
};

#pragma GCC diagnostic pop
