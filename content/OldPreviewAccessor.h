// OldPreviewAccessor: the raw preview of an old content file (type code 43),
// 124 × 98 pixels of blue, green, red bytes, top row first, at the preview
// offset. It answers as a BMP image: pixels are reduced by whole powers of
// two while reading, as BMP images are. Its binary form is the 36456 raw
// bytes, so a copied tree reads back through the same class.
//
// OldPreviewToBitmap presents the same bytes as a complete BMP file (type
// code 32), so that a current file stores the preview as an ordinary image.
#pragma once

#include <cstdint>

#include "render/ImageAccessor.h"

// Hosts destroy images through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class OldPreviewAccessor : public ImageAccessor {
 public:
  static constexpr uint32_t kTypeCode = 43;
  static constexpr int32_t kWidth = 124;
  static constexpr int32_t kHeight = 98;
  static constexpr int32_t kStoredSize = kWidth * kHeight * 3;
  static_assert(kStoredSize == 36456);

  OldPreviewAccessor() = default;
  OldPreviewAccessor(std::ios* stream, int32_t offset) { bindImage(stream, offset); }
  // Bound to the holder of a node that holds it bound now: no table lookup.
  OldPreviewAccessor(StreamPtr* holder, int32_t offset) { shareHolder(holder, offset); }
  OldPreviewAccessor(const OldPreviewAccessor& other) : ImageAccessor(other) {}
  OldPreviewAccessor& operator=(const OldPreviewAccessor&) = delete;
  ~OldPreviewAccessor() = default;

  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // A preview is never described in text.
  bool readText(QELapi::Creator&) override { return false; }
  // Binds at the offset; the stored size.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override { return kStoredSize; }
  // The raw stored bytes.
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  using StreamAccessor::toStream;
  uint32_t typeCode() const override { return kTypeCode; }
  int32_t horizontalResolution() override { return kWidth; }
  int32_t verticalResolution() override { return kHeight; }

  const TLabel& className() const override { return typeName(); }

  int32_t readPixels(uint8_t** data, bool wantData, int32_t* length, int32_t scaleMode, uint8_t format,
                     int32_t* width, int32_t* height) override;
  // "<prefix>%04d.bmp" holding the preview as a BMP file.
  TLabel* extractToFile(TLabel* out, TLabelArg prefix, int32_t number) override;
  // The request in width and height (0: full size), halved while both
  // halves stay at or above it; with wantData a new block of RGB (or grey)
  // pixels. 1, or the stream code of a failed read with nothing delivered.
  virtual int32_t loadBitmap(uint8_t** data, bool wantData, int32_t* length, int32_t* width, int32_t* height,
                             bool grey);
};

class OldPreviewToBitmap final : public OldPreviewAccessor {
 public:
  static constexpr uint32_t kTypeCode = 32;
  static constexpr int32_t kFileSize = kStoredSize + 54;

  OldPreviewToBitmap() = default;
  explicit OldPreviewToBitmap(const OldPreviewAccessor& preview) : OldPreviewAccessor(preview) {}
  OldPreviewToBitmap& operator=(const OldPreviewToBitmap&) = delete;
  ~OldPreviewToBitmap() = default;

  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  int32_t size() const override { return kFileSize; }
  // The BMP file: bytes written or a negative code (-1 when the pixels cannot be read).
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  using StreamAccessor::toStream;
  uint32_t typeCode() const override { return kTypeCode; }
};

#pragma GCC diagnostic pop
