// DDSAccessor: DirectDraw Surface images stored in content files (type code
// 15). The surface is not decoded: its stored bytes go to the host in place
// of pixels, so that a compressed surface is uploaded as it is.
//
// Layout (little-endian, from the image's first byte):
//   0 "DDS " | 4 header size (124) | 8 flags | 12 height | 16 width
//   20 pitch or linear size | 24..123 further header words (84: four-CC)
//   128 surface data ("DX10" four-CC: a 20-byte extension first)
// Binary size = 128 + the top surface: the linear size, or pitch × height
// for an uncompressed surface (the pitch flag without the linear-size flag),
// + 20 for "DX10". The header size must be 124 and the whole image must lie
// inside the stream, else -11.
#pragma once

#include <cstdint>

#include "base/BinaryIO.h"
#include "render/ImageAccessor.h"

namespace QELrender {

struct DdsHeader {
  uint32_t stamp;
  uint32_t words[30];
};
static_assert(sizeof(DdsHeader) == 124);

inline constexpr uint32_t kDdsStamp = 0x20534444;  // "DDS "
inline constexpr uint32_t kDdsDx10 = 0x30315844;   // "DX10"
inline constexpr uint32_t kDdsPitchFlag = 0x8;
inline constexpr uint32_t kDdsLinearSizeFlag = 0x80000;
inline constexpr int32_t kDdsFourCcWord = 20;  // offset 84
inline constexpr int32_t kDdsHeaderSize = 124;

struct DdsInfo {
  DdsHeader header;
  int32_t width = 0;
  int32_t height = 0;
  int32_t binarySize = 0;
};

// Reads and checks the stamp and header at the span's position. -11 for a
// wrong stamp or header size, a size beyond 32 bits or an image that does
// not fit the span; -10 for a header that ends early.
int32_t readDdsInfo(QELbase::Span span, DdsInfo* info);

}  // namespace QELrender

// Hosts destroy images through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class DDSAccessor final : public ImageAccessor {
 public:
  static constexpr uint32_t kTypeCode = 15;
  // The resolution every DDS reports, whatever its header says.
  static constexpr int32_t kReportedResolution = 256;

  DDSAccessor() = default;
  // Opens the file and binds at offset 0, owning the stream.
  explicit DDSAccessor(TLabelArg path) : ImageAccessor(path) {}
  DDSAccessor(std::ios* stream, int32_t offset) { bindImage(stream, offset); }
  DDSAccessor(const DDSAccessor& other);
  DDSAccessor& operator=(const DDSAccessor&) = delete;
  ~DDSAccessor() = default;

  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  bool readText(QELapi::Creator& creator) override;
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  using StreamAccessor::toStream;
  uint32_t typeCode() const override { return kTypeCode; }

  int32_t horizontalResolution() override { return kReportedResolution; }
  int32_t verticalResolution() override { return kReportedResolution; }

  const TLabel& className() const override { return typeName(); }
  void setStream(std::ios* stream, int32_t offset, bool owns) override;

  // The stored bytes whatever the format and scale mode; the size from the header.
  int32_t readPixels(uint8_t** data, bool wantData, int32_t* length, int32_t scaleMode, uint8_t format,
                     int32_t* width, int32_t* height) override;
  // "<prefix>%04d.dds".
  TLabel* extractToFile(TLabel* out, TLabelArg prefix, int32_t number) override;
  bool deliversPixels() const override { return false; }

  // The header of the bound image; false (logged) when it cannot be read or is wrong.
  bool getHeader(QELrender::DdsInfo* info) const;

 private:
  int32_t copyTo(std::ostream& out, int32_t offset) const;

  TLabel m_fileName;
  mutable int32_t m_size = -1;
};

#pragma GCC diagnostic pop
