/*
 * Works out from its header how many bytes a DDS image occupies and hands them on undecoded to the
 * host, another stream or a file. readDdsInfo checks and calculates, getHeader runs it over the
 * bound stream, and size() and readPixels build on that. The size cached in m_size belongs to the
 * current binding, so setStream drops it. An image read from text keeps just a file name and size
 * and reopens the file when its bytes are written.
 */
#include "render/DDSAccessor.h"

#include "base/ErrorLog.h"

namespace QELrender {

int32_t readDdsInfo(QELbase::Span span, DdsInfo* info) {
  const int64_t start = span.position();
  int32_t r = span.read(info->header);
  if (r < 0) return r;
  const DdsHeader& h = info->header;
  if (h.stamp != kDdsStamp || h.words[0] != uint32_t(kDdsHeaderSize)) return kStreamInvalid;
  const uint32_t flags = h.words[1], height = h.words[2], width = h.words[3], pitch = h.words[4];
  // Height is limited to 31 bits first, so its 64-bit product with a 32-bit pitch cannot overflow
  // below.
  if (height > uint32_t(INT32_MAX) || width > uint32_t(INT32_MAX)) return kStreamInvalid;
  const bool uncompressed = (flags & kDdsPitchFlag) && !(flags & kDdsLinearSizeFlag);
  // Pitch 1024 and height 256 give 4 + 124 + 262144 = 262272 for an uncompressed surface; a linear
  // size of 32768 gives 32896, or 32916 with the DX10 extension.
  int64_t binary = 4 + int64_t(kDdsHeaderSize) + (uncompressed ? int64_t(pitch) * height : int64_t(pitch));
  if (h.words[kDdsFourCcWord] == kDdsDx10) binary += 20;
  if (binary > QELbase::kMaxStreamOffset) return kStreamInvalid;
  // The total counts from the stamp, so the bytes left are measured from there and not from behind
  // the header.
  r = span.seek(start);
  if (r >= 0) r = span.need(uint64_t(binary));
  if (r < 0) return kStreamInvalid;
  info->width = int32_t(width);
  info->height = int32_t(height);
  info->binarySize = int32_t(binary);
  return 0;
}

}  // namespace QELrender

DDSAccessor::DDSAccessor(const DDSAccessor& other)
    : ImageAccessor(other), m_fileName(other.m_fileName), m_size(other.m_size) {}

void DDSAccessor::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& DDSAccessor::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("DDSAccessor"), 0, false);
  return name;
}

QELapi::Param* DDSAccessor::clone() const { return QEL_COPY(*this); }

void DDSAccessor::setStream(std::ios* stream, int32_t offset, bool owns) {
  m_size = -1;
  StreamAccessor::setStream(stream, offset, owns);
}

bool DDSAccessor::getHeader(QELrender::DdsInfo* info) const {
  const int32_t r = readSpan("getHeader", [&](QELbase::Span& span) -> int32_t {
    uint32_t stamp = 0;
    if (span.peek(stamp) >= 0 && stamp != QELrender::kDdsStamp) {
      if (QELbase::errorLog) {
        QELbase::errorLog->add("%s::%s:  %s%d%s", "DDSAccessor", "getHeader", "Invalid stamp ",
                               int32_t(stamp), " read for DDS image header");
      }
      // The wrong stamp is already logged with its value; 0 counts as failure below without
      // readSpan logging it again.
      return 0;
    }
    const int32_t read = QELrender::readDdsInfo(span, info);
    return read < 0 ? read : 1;
  });
  return r > 0;
}

bool DDSAccessor::readText(QELapi::Creator& creator) {
  return QELbase::noThrow(false, [&] {
    TLabel path;
    const int32_t size = sizeOfNamedFile<DDSAccessor>(creator, path);
    if (size < 0) return false;
    // setStream clears m_size, so the new size must be stored after it.
    setStream(nullptr, 0, false);
    m_fileName = path;
    m_size = size;
    return true;
  });
}

// A stored entry whose header does not fit is refused with the readers'
// code; size() keeps its own -1.
int32_t DDSAccessor::fromStream(std::istream& in, int32_t offset, uint32_t) {
  setStream(&in, offset, false);
  const int32_t n = size();
  return n < 0 ? int32_t(kStreamInvalid) : n;
}

int32_t DDSAccessor::size() const {
  if (m_size >= 0) return m_size;
  QELrender::DdsInfo dds;
  if (!getHeader(&dds)) return -1;
  // Only a good size is cached; after a failure the next call reads the header again.
  m_size = dds.binarySize;
  return m_size;
}

int32_t DDSAccessor::copyTo(std::ostream& out, int32_t offset) const {
  const int32_t n = size();
  if (n < 0) return n;
  return const_cast<DDSAccessor*>(this)->StreamAccessor::toStream(out, offset, this->offset(), n);
}

int32_t DDSAccessor::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow<int32_t>(kStreamOther, [&] {
    return withStoredBytes(*this, m_fileName,
                           [&](const DDSAccessor& image) { return image.copyTo(out, offset); });
  });
}

int32_t DDSAccessor::readPixels(uint8_t** data, bool wantData, int32_t* length, int32_t, uint8_t,
                                int32_t* width, int32_t* height) {
  QELrender::DdsInfo dds;
  if (!getHeader(&dds)) return kStreamInvalid;
  *width = dds.width;
  *height = dds.height;
  *length = dds.binarySize;
  if (!wantData) return 1;
  QELrender::PixelBlock bytes = QELrender::newPixelBlock(uint64_t(dds.binarySize));
  // A new span starts at the stamp again, so the header is delivered along with the surface. On
  // failure the block is freed and *data stays untouched.
  const int32_t r = readSpan(
      "data", [&](QELbase::Span& span) { return span.readBytes(bytes.get(), uint64_t(dds.binarySize)); });
  if (r < 0) return r;
  *data = bytes.release();
  return 1;
}

TLabel* DDSAccessor::extractToFile(TLabel* out, TLabelArg prefix, int32_t number) {
  return QELbase::noThrow<TLabel*>(out, [&] {
    return extractBytes(out, prefix, number, "dds", [&](std::ostream& file) { return toStream(file, 0); });
  });
}
