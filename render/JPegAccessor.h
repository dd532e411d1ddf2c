// JPegAccessor: JPEG images (type code 16, keyword "texture"), stored in
// content files or named by a text description, decoded by the companion
// library's entry (JPegDecoder.h) from a C stream of the named file.
//
// Stored forms (little-endian):
//   wrapped  0 FF 71 65 6C ("\xFFqel") | 4 total length (JPEG bytes + 8) | 8 JPEG bytes
//   raw      the JPEG bytes at the offset, to the given length or the stream's end
// The system writes the wrapped form. A wrapped total below 8 or past the
// stream is -11; a stream that cannot be read is -15 and one that ends
// within four bytes of the offset -10.
#pragma once

#include <cstdint>

#include "render/ImageAccessor.h"

namespace QELrender {

inline constexpr uint8_t kJPegStamp[4] = {0xFF, 0x71, 0x65, 0x6C};
inline constexpr int32_t kJPegWrapperSize = 8;

struct JPegPlace {
  int32_t headerLength = 0;
  int32_t dataLength = -1;
};

// Locates the JPEG bytes at the span's position: wrapped, or raw with the
// given length (below 1: to the span's end).
int32_t locateJPeg(QELbase::Span span, int32_t length, JPegPlace* place);

}  // namespace QELrender

// Hosts destroy images through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class JPegAccessor final : public ImageAccessor {
 public:
  static constexpr uint32_t kTypeCode = 16;

  JPegAccessor() = default;
  // Opens the file and binds at offset 0 (raw, to the file's end), owning the stream.
  explicit JPegAccessor(TLabelArg path);
  JPegAccessor(std::ios* stream, int32_t offset) { bindImage(stream, offset); }
  JPegAccessor(const JPegAccessor& other);
  JPegAccessor& operator=(const JPegAccessor&) = delete;
  ~JPegAccessor() = default;

  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  bool readText(QELapi::Creator& creator) override;
  // Binds and locates; the bytes the stored image occupies or a negative code.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  // The wrapped form's length: data length + 8; -1 while unbound.
  int32_t size() const override;
  // Writes the wrapped form.
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  using StreamAccessor::toStream;
  uint32_t typeCode() const override { return kTypeCode; }

  // Sizes from the decoder's header read, cached; 0 when it cannot tell.
  int32_t horizontalResolution() override;
  int32_t verticalResolution() override;

  const TLabel& className() const override { return typeName(); }
  // Binds (null: unbinds) and locates the JPEG bytes without a length.
  void setStream(std::ios* stream, int32_t offset, bool owns) override;

  int32_t readPixels(uint8_t** data, bool wantData, int32_t* length, int32_t scaleMode, uint8_t format,
                     int32_t* width, int32_t* height) override;
  // "<prefix>%.4d.jpg" holding the JPEG bytes only.
  TLabel* extractToFile(TLabel* out, TLabelArg prefix, int32_t number) override;
  // Decodes the JPEG at the absolute offset of the bound file: -17 for a
  // stream that is not a named input file, -12 for a decoder failure; 1 with
  // nothing delivered when no decoder is registered (logged).
  virtual int32_t loadJPeg(int32_t offset, uint8_t** data, bool wantData, int32_t* length, int32_t* width,
                           int32_t* height, bool grey);

  // Binds without owning and locates with a length (below 1: to the end);
  // the locate result.
  int32_t bindJPeg(std::ios* stream, int32_t offset, int32_t length);
  int32_t dataLength() const { return m_place.dataLength; }
  int32_t headerLength() const { return m_place.headerLength; }

 private:
  int32_t locate(int32_t length);
  void cacheSizes();
  int32_t writeWrapped(std::ostream& out, int32_t offset) const;

  TLabel m_fileName;
  QELrender::JPegPlace m_place;
  int32_t m_bindResult = kStreamNoStream;
  int32_t m_width = -1;
  int32_t m_height = -1;
};

#pragma GCC diagnostic pop
