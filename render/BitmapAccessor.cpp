/*
 * Decodes uncompressed 24-bit BMP bytes from a bound stream into top-down RGB or grey pixels, and
 * copies the stored bytes out unchanged. Size, resolution and pixel requests go through
 * readBmpInfo, which turns the header into a BmpInfo whose offset and row size then steer the row
 * reads. Pixel loading picks one of two readers: large blocks at full size, single rows when the
 * image is reduced. The byte size is cached in m_size until setStream binds another stream.
 */
#include "render/BitmapAccessor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/Creator.h"

namespace QELrender {

int32_t readBmpInfo(QELbase::Span span, BmpInfo* info) {
  const int64_t start = span.position();
  BmpHeader h;
  int32_t r = span.read(h);
  if (r < 0) return r;
  // INT32_MIN is refused because its absolute value does not fit the int32_t height filled in
  // below.
  if (h.b != 'B' || h.m != 'M' || h.infoSize < 40 || h.planes != 1 || h.bitsPerPixel != 24 ||
      h.compression != 0 || h.width < 1 || h.height == 0 || h.height == INT32_MIN) {
    return kStreamInvalid;
  }
  info->width = h.width;
  info->height = std::abs(h.height);
  info->topDown = h.height < 0;
  info->rowSize = bmpRowSize(h.width);
  info->pixelOffset = start + h.pixelOffset;
  // Bounded first, so that the product below cannot overflow.
  if (info->rowSize > QELbase::kMaxStreamOffset) return kStreamInvalid;
  const int64_t binary = int64_t(h.pixelOffset) + info->rowSize * info->height;
  if (binary > QELbase::kMaxStreamOffset) return kStreamInvalid;
  // Reading the header moved the position, while binary counts from the first header byte, so the
  // span goes back to start before the length is checked.
  r = span.seek(start);
  if (r < 0) return r;
  r = span.need(uint64_t(binary));
  if (r < 0) return r;
  info->binarySize = int32_t(binary);
  return 0;
}

// A fraction of exactly 0.5 rounds down: 76.5 gives 76 and 76.51 gives 77.
uint8_t greyRound(double value) {
  double whole = std::floor(value);
  if (value - whole > 0.5) whole += 1;
  return uint8_t(std::clamp(whole, 0.0, 255.0));
}

}  // namespace QELrender

namespace {

// One stored row of w pixels, every step-th, as RGB or grey.
void convertRow(const uint8_t* bgr, int64_t w, int64_t step, bool grey, uint8_t* to) {
  // Here w counts the pixels written, so with step 2 and w 3 the stored pixels 0, 2 and 4 are
  // used.
  for (int64_t x = 0; x < w; ++x, bgr += step * 3) {
    if (grey) {
      *to++ = QELrender::greyRound(0.3 * bgr[2] + 0.59 * bgr[1] + 0.11 * bgr[0]);
    } else {
      to[0] = bgr[2];
      to[1] = bgr[1];
      to[2] = bgr[0];
      to += 3;
    }
  }
}

// Output row of a stored row: the first stored row is the bottom one unless top-down.
int64_t imageRowOf(const QELrender::BmpInfo& bmp, int64_t stored) {
  // The mapping is its own inverse, so readSteppedRows also uses it from image row to stored row:
  // with 4 bottom-up rows, 0 becomes 3 and 3 becomes 0.
  return bmp.topDown ? stored : bmp.height - 1 - stored;
}

// Full size: the rows in large blocks, in stored order.
int32_t readAllRows(QELbase::Span& span, const QELrender::BmpInfo& bmp, bool grey, uint8_t* out) {
  constexpr int64_t kBlockBytes = 256 * 1024;
  // A row longer than a block still gets a block of one row. With 3000-byte rows, 262144 / 3000
  // gives 87 rows, and a height of 200 is read as 87, 87 and 26.
  const int64_t rowsPerBlock = std::max<int64_t>(1, kBlockBytes / bmp.rowSize);
  const int64_t outRow = int64_t(bmp.width) * (grey ? 1 : 3);
  QELrender::PixelBlock block =
      QELrender::newPixelBlock(uint64_t(std::min<int64_t>(rowsPerBlock, bmp.height) * bmp.rowSize));
  int32_t r = span.seek(bmp.pixelOffset);
  for (int64_t first = 0; r >= 0 && first < bmp.height; first += rowsPerBlock) {
    const int64_t rows = std::min(rowsPerBlock, bmp.height - first);
    r = span.readBytes(block.get(), uint64_t(rows * bmp.rowSize));
    for (int64_t i = 0; r >= 0 && i < rows; ++i) {
      convertRow(block.get() + i * bmp.rowSize, bmp.width, 1, grey,
                 out + imageRowOf(bmp, first + i) * outRow);
    }
  }
  return r;
}

// Reduced: every step-th pixel of every step-th image row, a row at a time.
int32_t readSteppedRows(QELbase::Span& span, const QELrender::BmpInfo& bmp, int64_t step, int64_t w,
                        int64_t h, bool grey, uint8_t* out) {
  QELrender::PixelBlock row = QELrender::newPixelBlock(uint64_t(bmp.rowSize));
  for (int64_t y = 0; y < h; ++y) {
    // y * step stays below the height because h is the height divided by step, rounded down: 5
    // rows at step 2 give h = 2 and image rows 0 and 2.
    int32_t r = span.seek(bmp.pixelOffset + imageRowOf(bmp, y * step) * bmp.rowSize);
    if (r >= 0) r = span.readBytes(row.get(), uint64_t(bmp.rowSize));
    if (r < 0) return r;
    convertRow(row.get(), w, step, grey, out + y * w * (grey ? 1 : 3));
  }
  return 0;
}

}  // namespace

BitmapAccessor::BitmapAccessor(const BitmapAccessor& other)
    : ImageAccessor(other), m_fileName(other.m_fileName), m_size(other.m_size) {}

void BitmapAccessor::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& BitmapAccessor::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("BitmapAccessor"), 0, false);
  return name;
}

QELapi::Param* BitmapAccessor::clone() const { return QEL_COPY(*this); }

void BitmapAccessor::setStream(std::ios* stream, int32_t offset, bool owns) {
  // A cached size belongs to the old binding and would otherwise be returned by size() for the new
  // one.
  m_size = -1;
  StreamAccessor::setStream(stream, offset, owns);
}

int32_t BitmapAccessor::info(TLabelArg operation, QELrender::BmpInfo* out) const {
  return readSpan(operation, [&](QELbase::Span& span) { return QELrender::readBmpInfo(span, out); });
}

bool BitmapAccessor::readText(QELapi::Creator& creator) {
  return QELbase::noThrow(false, [&] {
    TLabel path;
    const int32_t size = sizeOfNamedFile<BitmapAccessor>(creator, path);
    if (size < 0) return false;
    // setStream resets m_size to -1, so it has to come before the new size is stored.
    setStream(nullptr, 0, false);
    m_fileName = path;
    m_size = size;
    return true;
  });
}

int32_t BitmapAccessor::fromStream(std::istream& in, int32_t offset, uint32_t) {
  setStream(&in, offset, false);
  return size();
}

int32_t BitmapAccessor::size() const {
  if (m_size >= 0) return m_size;
  if (!streamPtr()) return -1;
  QELrender::BmpInfo bmp;
  const int32_t r = info("size", &bmp);
  if (r < 0) return r;
  m_size = bmp.binarySize;
  return m_size;
}

int32_t BitmapAccessor::copyTo(std::ostream& out, int32_t offset) const {
  const int32_t n = size();
  if (n < 0) return n;
  const int32_t r =
      const_cast<BitmapAccessor*>(this)->StreamAccessor::toStream(out, offset, this->offset(), n);
  return r < 0 ? logStreamCode("toStream", r) : n;
}

int32_t BitmapAccessor::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow<int32_t>(kStreamOther, [&] {
    return withStoredBytes(*this, m_fileName,
                           [&](const BitmapAccessor& image) { return image.copyTo(out, offset); });
  });
}

int32_t BitmapAccessor::horizontalResolution() {
  if (!streamPtr()) return -1;
  QELrender::BmpInfo bmp;
  const int32_t r = info("horizontalResolution", &bmp);
  return r < 0 ? r : bmp.width;
}

int32_t BitmapAccessor::verticalResolution() {
  if (!streamPtr()) return -1;
  QELrender::BmpInfo bmp;
  const int32_t r = info("verticalResolution", &bmp);
  return r < 0 ? r : bmp.height;
}

int32_t BitmapAccessor::readPixels(uint8_t** data, bool wantData, int32_t* length, int32_t scaleMode,
                                   uint8_t format, int32_t* width, int32_t* height) {
  // loadBitmap takes a side of 0 as the image's own, so clearing the request yields the full size.
  if (scaleMode == QELapi::kScaleFit) *width = *height = 0;
  return loadBitmap(data, wantData, length, width, height, format == QELapi::kPixelGrey);
}

int32_t BitmapAccessor::loadBitmap(uint8_t** data, bool wantData, int32_t* length, int32_t* width,
                                   int32_t* height, bool grey) {
  return readSpan("loadBitmap", [&](QELbase::Span& span) -> int32_t {
    QELrender::BmpInfo bmp;
    int32_t r = QELrender::readBmpInfo(span, &bmp);
    if (r < 0) return r;
    const int32_t requestW = *width > 0 ? *width : bmp.width, requestH = *height > 0 ? *height : bmp.height;
    int32_t w = bmp.width, h = bmp.height, step = 1;
    // Both sides are halved together, and the loop stops as soon as one would fall below its
    // request: 1000 x 600 asked at 200 x 200 becomes 500 x 300 with step 2, as 150 is below 200.
    while (h / 2 >= requestH && w / 2 >= requestW) {
      w /= 2;
      h /= 2;
      step *= 2;
    }
    const int64_t channels = grey ? 1 : 3;
    const int64_t total = int64_t(w) * h * channels;
    if (total > QELbase::kMaxStreamOffset) return kStreamInvalid;
    *width = w;
    *height = h;
    *length = int32_t(total);
    // The sizes are filled in by now, so a caller can ask for them alone; *data is left as it was.
    if (!wantData) return 1;

    QELrender::PixelBlock pixels = QELrender::newPixelBlock(uint64_t(total));
    r = step == 1 ? readAllRows(span, bmp, grey, pixels.get())
                  : readSteppedRows(span, bmp, step, w, h, grey, pixels.get());
    // On failure *data is not written, though width, height and length already hold the new
    // values.
    if (r < 0) return r;
    *data = pixels.release();
    return 1;
  });
}

TLabel* BitmapAccessor::extractToFile(TLabel* out, TLabelArg prefix, int32_t number) {
  return QELbase::noThrow<TLabel*>(out, [&] {
    return extractBytes(out, prefix, number, "bmp", [&](std::ostream& file) { return toStream(file, 0); });
  });
}
