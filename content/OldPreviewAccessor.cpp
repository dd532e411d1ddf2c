/*
 * Delivers the fixed-size raw preview of an old file in two forms: as pixels, reduced on request,
 * and as bytes, either raw or encoded as a BMP. Pixel requests go through loadBitmap, which reads
 * the stored block, picks the pixels and swaps them to red, green, blue. The BMP view inherits
 * that reading and encodes its full-size result, and extraction to a file writes through a
 * temporary BMP view.
 */
#include "content/OldPreviewAccessor.h"

#include "base/BinaryIO.h"
#include "render/BitmapAccessor.h"
#include "render/PixelRoutines.h"

void OldPreviewAccessor::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& OldPreviewAccessor::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("OldPreviewAccessor"), 0, false);
  return name;
}

// The copy is always the preview itself, also of the BMP view.
QELapi::Param* OldPreviewAccessor::clone() const {
  return QELbase::noThrow<QELapi::Param*>(nullptr, [&] { return QEL_NEW OldPreviewAccessor(*this); });
}

int32_t OldPreviewAccessor::fromStream(std::istream& in, int32_t offset, uint32_t) {
  return QELbase::noThrow<int32_t>(kStreamOther, [&] {
    setStream(&in, offset, false);
    // The size is the constant one and says nothing about how many bytes the stream really holds.
    return kStoredSize;
  });
}

void OldPreviewAccessor::writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const {
  QELbase::noThrow([&] { ImageAccessor::writeText(out, indent, options); });
}

int32_t OldPreviewAccessor::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow<int32_t>(kStreamOther, [&] {
    const int32_t r =
        const_cast<OldPreviewAccessor*>(this)->StreamAccessor::toStream(out, offset, this->offset(), kStoredSize);
    return r < 0 ? logStreamCode("toStream", r) : kStoredSize;
  });
}

int32_t OldPreviewAccessor::readPixels(uint8_t** data, bool wantData, int32_t* length, int32_t scaleMode,
                                       uint8_t format, int32_t* width, int32_t* height) {
  // Fit mode drops the requested size, so loadBitmap answers with the full 124 × 98 pixels.
  if (scaleMode == QELapi::kScaleFit) *width = *height = 0;
  return loadBitmap(data, wantData, length, width, height, format == QELapi::kPixelGrey);
}

int32_t OldPreviewAccessor::loadBitmap(uint8_t** data, bool wantData, int32_t* length, int32_t* width,
                                       int32_t* height, bool grey) {
  return readSpan("loadBitmap", [&](QELbase::Span& span) -> int32_t {
    const int32_t requestW = *width > 0 ? *width : kWidth, requestH = *height > 0 ? *height : kHeight;
    int32_t w = kWidth, h = kHeight, step = 1;
    // A request for 30 × 20 goes from 124 × 98 to 62 × 49 and then 31 × 24 with step 4; another
    // halving would fall below it. Both sides must allow a halving, which keeps the proportions
    // but for rounding down.
    while (h / 2 >= requestH && w / 2 >= requestW) {
      w /= 2;
      h /= 2;
      step *= 2;
    }
    const int32_t channels = grey ? 1 : 3;
    *width = w;
    *height = h;
    *length = w * h * channels;
    // Size and length are set by now, so a caller can ask for them without a read; data stays
    // untouched.
    if (!wantData) return 1;
    QELrender::PixelBlock stored = QELrender::newPixelBlock(kStoredSize);
    // The whole stored block is read whatever the step, because the reduction happens in memory.
    const int32_t r = span.readBytes(stored.get(), kStoredSize);
    if (r < 0) return r;
    QELrender::PixelBlock pixels = QELrender::newPixelBlock(uint64_t(*length));
    uint8_t* to = pixels.get();
    for (int32_t y = 0; y < h; ++y) {
      // Pixels are skipped, not averaged. At step 4 the last row, 23, comes from stored row 92 and
      // the last column, 30, from stored column 120, both inside the picture.
      const uint8_t* bgr = stored.get() + int64_t(y) * step * kWidth * 3;
      for (int32_t x = 0; x < w; ++x, bgr += step * 3) {
        if (grey) {
          *to++ = QELrender::greyRound(0.3 * bgr[2] + 0.59 * bgr[1] + 0.11 * bgr[0]);
        } else {
          *to++ = bgr[2];
          *to++ = bgr[1];
          *to++ = bgr[0];
        }
      }
    }
    *data = pixels.release();
    return 1;
  });
}

TLabel* OldPreviewAccessor::extractToFile(TLabel* out, TLabelArg prefix, int32_t number) {
  return QELbase::noThrow<TLabel*>(out, [&] {
    const OldPreviewToBitmap bitmap(*this);
    return extractBytes(out, prefix, number, "bmp", [&](std::ostream& file) { return bitmap.toStream(file, 0); });
  });
}

void OldPreviewToBitmap::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& OldPreviewToBitmap::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("OldPreviewToBitmap"), 0, false);
  return name;
}

int32_t OldPreviewToBitmap::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow<int32_t>(kStreamOther, [&]() -> int32_t {
    uint8_t* raw = nullptr;
    int32_t length = 0, w = 0, h = 0;
    // Width and height go in as 0, which asks for the full size.
    if (const_cast<OldPreviewToBitmap*>(this)->loadBitmap(&raw, true, &length, &w, &h, false) < 0 || !raw) {
      return kStreamOther;
    }
    // Owned from here on, so the pixels are freed on the later failure return as well.
    const QELrender::PixelBlock pixels(raw);
    uint8_t* encoded = nullptr;
    const int32_t size = QELrender::encodeBmp(pixels.get(), w, h, &encoded);
    if (size < 0 || !encoded) return kStreamOther;
    const QELrender::PixelBlock bmp(encoded);
    // The length written is the one the encoder returned, not kFileSize.
    return QELbase::writeBlock(out, offset, bmp.get(), uint64_t(size), 1);
  });
}
