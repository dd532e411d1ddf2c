/*
 * Turns a reader's raw pixels into a pixel block, a BMP file image, a screen bitmap or an
 * extracted file. getImage and deliver call the reader's readPixels, fit the result to a requested
 * maximum if asked, and hand it over or copy it. frameBits takes RGB at the stored size from
 * getImage, recolours it, scales it into a frame and encodes it; createBitmap passes that on to
 * the screen. writeText first runs the extraction that the printer's options choose, then prints
 * the name and size. Raw blocks go into a PixelBlock right after the call that makes them, so
 * early returns free them.
 */
#include "render/ImageAccessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>

#include "base/Creator.h"
#include "base/Platform.h"
#include "base/UserMessage.h"
#include "paramtree/PrintOptions.h"
#include "render/BitmapAccessor.h"
#include "render/ColorTransform.h"
#include "render/JPegAccessor.h"

using QELrender::PixelBlock;

namespace {

constexpr uint8_t kJpegStart[4] = {0xFF, 0xD8, 0xFF, 0xE0};

QELbase::U16String widePath(TLabelArg path) {
  TLabel copy(path);
  copy.convertTo(QELapi::kWide);
  const auto* text = static_cast<const char16_t*>(copy.data());
  return text ? QELbase::U16String(text) : QELbase::U16String();
}

// The first four bytes of an ordinary file; false when it has fewer.
bool probeFile(TLabelArg path, uint8_t (&head)[4]) {
  const QELbase::U16String wide = widePath(path);
  if (wide.empty() || !QELbase::platform::isRegularFile(wide.c_str())) return false;
  std::ifstream file;
  if (!QELbase::platform::openFile(file, wide.c_str(), std::ios::in | std::ios::binary)) return false;
  return QELbase::readBlock(file, 0, head, sizeof head, 1) == int32_t(sizeof head);
}

// The sides are 64-bit because a product such as 40000 x 40000 x 3 = 4800000000 does not fit in 32
// bits.
int64_t pixelBytes(int64_t w, int64_t h, uint8_t format) { return w * h * ImageAccessor::channelsOf(format); }

}  // namespace

ImageAccessor::ImageAccessor(TLabelArg fileName)
    : StreamAccessor(fileName, std::ios::in | std::ios::binary) {}

ImageAccessor* ImageAccessor::openImageFile(TLabelArg path) {
  return QELbase::noThrow<ImageAccessor*>(nullptr, [&]() -> ImageAccessor* {
    uint8_t head[4];
    if (!probeFile(path, head)) return nullptr;
    if (head[0] == 'B' && head[1] == 'M') return QEL_NEW BitmapAccessor(path);
    if (std::memcmp(head, kJpegStart, sizeof head) == 0) return QEL_NEW JPegAccessor(path);
    return nullptr;
  });
}

// The last four arguments are ignored. width and height are both input and output, so neither may
// be null, and allocate needs somewhere to put the block.
int32_t ImageAccessor::getImage(uint8_t** out, bool allocate, uint8_t format, int32_t scaleMode,
                                int32_t* width, int32_t* height, int32_t, int32_t, int32_t, int32_t) {
  if (!width || !height || (allocate && !out)) return kStreamInvalid;
  return QELbase::noThrow<int32_t>(kStreamOther,
                                   [&] { return deliver(out, allocate, format, scaleMode, width, height); });
}

int32_t ImageAccessor::deliver(uint8_t** out, bool allocate, uint8_t format, int32_t scaleMode,
                               int32_t* width, int32_t* height) {
  // The request is saved before readPixels overwrites both sides with the delivered size. A
  // negative side counts as 0, which fitWithin treats as no limit.
  const int32_t requestW = std::max(*width, 0), requestH = std::max(*height, 0);
  *width = requestW;
  *height = requestH;
  // Data is read only for a new block or a caller's buffer; with neither, the call just reports
  // sizes and length.
  const bool wantData = allocate || (out && *out);
  uint8_t* raw = nullptr;
  int32_t length = 0;
  const int32_t read = readPixels(&raw, wantData, &length, scaleMode, format, width, height);
  PixelBlock pixels(raw);
  if (read < 0) return read;
  if (scaleMode == QELapi::kScaleFit && pixels && deliversPixels()) {
    const int32_t fitted = fitWithin(pixels, &length, format, requestW, requestH, width, height);
    if (fitted < 0) return fitted;
  }
  if (allocate) {
    *out = pixels.release();
  } else if (out && *out && pixels) {
    // No capacity is passed in, so the caller's buffer must already hold length bytes.
    std::memcpy(*out, pixels.get(), size_t(length));
  }
  return length;
}

// The two sides are limited independently: the aspect ratio is not kept.
int32_t ImageAccessor::fitWithin(PixelBlock& pixels, int32_t* length, uint8_t format, int32_t requestW,
                                 int32_t requestH, int32_t* width, int32_t* height) {
  const int32_t imageW = horizontalResolution(), imageH = verticalResolution();
  // A 1000 x 500 image with a request of 400 x 300 becomes 400 x 300; a request of 2000 x 1000 is
  // cut to the image's own size and then needs no resampling.
  const int32_t targetW = requestW == 0 ? *width : std::min(requestW, imageW);
  const int32_t targetH = requestH == 0 ? *height : std::min(requestH, imageH);
  if (targetW < 1 || targetH < 1 || (targetW >= imageW && targetH >= imageH)) return 0;
  const int32_t r = QELrender::resampleBicubic(pixels, length, format, *width, *height, targetW, targetH);
  if (r < 0) return logStreamCode("getImage", r);
  *width = targetW;
  *height = targetH;
  return 0;
}

void* ImageAccessor::getBitmap() { return createBitmap(-1, -1, -1, -1, nullptr); }

void* ImageAccessor::createBitmap(int32_t frameHeight, int32_t frameWidth, int32_t pictureHeight,
                                  int32_t pictureWidth, ColorTransform* transform) {
  // createBitmapBits is the no-throw boundary; the rest allocates nothing.
  uint8_t* raw = nullptr;
  const int32_t size =
      createBitmapBits(frameHeight, frameWidth, pictureHeight, pictureWidth, transform, &raw);
  PixelBlock bmp(raw);
  return size < 0 ? nullptr : QELrender::screenBitmap(bmp.get(), size);
}

int32_t ImageAccessor::createBitmapBits(int32_t frameHeight, int32_t frameWidth, int32_t pictureHeight,
                                        int32_t pictureWidth, ColorTransform* transform, uint8_t** bmp) {
  *bmp = nullptr;
  return QELbase::noThrow<int32_t>(kStreamOther, [&] {
    return frameBits(frameHeight, frameWidth, pictureHeight, pictureWidth, transform, bmp);
  });
}

int32_t ImageAccessor::frameBits(int32_t frameHeight, int32_t frameWidth, int32_t pictureHeight,
                                 int32_t pictureWidth, ColorTransform* transform, uint8_t** bmp) {
  int32_t w = 0, h = 0;
  uint8_t* raw = nullptr;
  const int32_t length = getImage(&raw, true, QELapi::kPixelRgb, QELapi::kScaleStored, &w, &h, 0, 0, 0, 0);
  PixelBlock pixels(raw);
  if (length < 0) return length;
  // Success alone does not prove there are pixels: a DDS reader returns its stored bytes, whose
  // length normally differs from w x h x 3.
  if (!pixels || length != pixelBytes(w, h, QELapi::kPixelRgb)) return kStreamInvalid;
  // Recolouring comes before scaling, so the mask is matched against the image's own colours and
  // the frame's black margins are left out.
  if (transform) transform->apply(pixels.get(), length);
  if (frameHeight >= 0 && frameWidth >= 0) {
    // A zero side would divide by it, and an empty frame is no picture.
    if (frameHeight == 0 || frameWidth == 0) return kStreamInvalid;
    const int64_t frameBytes = pixelBytes(frameWidth, frameHeight, QELapi::kPixelRgb);
    if (frameBytes > QELbase::kMaxStreamOffset) return kStreamInvalid;
    int32_t fitW = frameWidth, fitH = frameHeight;
    if (pictureHeight >= 0 && pictureWidth >= 0) {
      // The larger ratio makes both sides fit: a 400 x 200 picture in a 100 x 100 frame has ratios
      // 4 and 2, so it is divided by 4 and fills 100 x 50. A picture of 0 x 0 gives ratio 0 and
      // keeps the whole frame.
      const double ratio = std::max(double(pictureWidth) / frameWidth, double(pictureHeight) / frameHeight);
      if (ratio > 0 && std::isfinite(ratio)) {
        fitW = std::clamp(int32_t(pictureWidth / ratio), 0, frameWidth);
        fitH = std::clamp(int32_t(pictureHeight / ratio), 0, frameHeight);
      }
    }
    PixelBlock frame = QELrender::newPixelBlock(uint64_t(frameBytes));
    QELrender::scaleRgbIntoFrame(frame.get(), fitW, fitH, pixels.get(), w, h, frameWidth, frameHeight);
    // This frees the old block, so scaling must be done by now; w and h follow because encodeBmp
    // needs the frame's size.
    pixels = std::move(frame);
    w = frameWidth;
    h = frameHeight;
  }
  return QELrender::encodeBmp(pixels.get(), w, h, bmp);
}

void ImageAccessor::writeText(std::ostream& out, int32_t, QELapi::PrintOptions* options) const {
  auto* self = const_cast<ImageAccessor*>(this);
  PrintOptions* print = PrintOptions::fromApi(options);
  if (print && print->extractionMode() == PrintOptions::kNotWritten && print->suppressNonExtracted()) return;
  TLabel name(QELbase::kNoFile);
  if (print && print->outputName().length() > 0) {
    QELbase::noThrow(false, [&] { return self->extractForPrinter(*print, name); });
  }
  const int32_t w = self->horizontalResolution(), h = self->verticalResolution();
  TLabel(name.tailSegments("\\", 0, false)).writeText(out, 0, nullptr);
  out << " # " << typeName() << " (" << w << " x " << h << ")";
}

bool ImageAccessor::extractForPrinter(PrintOptions& options, TLabel& name) {
  if (options.extractionMode() == PrintOptions::kExtracted) {
    // This mode writes the stored bytes; the test output below decodes to RGB and writes a BMP
    // instead.
    extractToFile(&name, options.outputName(), options.takeFileNumber());
    return name.length() > 0;
  }
  if (options.extractionMode() != PrintOptions::kTestOutput) return false;
  int32_t w = 0, h = 0;
  uint8_t* raw = nullptr;
  const int32_t length = getImage(&raw, true, QELapi::kPixelRgb, QELapi::kScaleStored, &w, &h, 0, 0, 0, 0);
  PixelBlock pixels(raw);
  if (length < 0 || !pixels || length != pixelBytes(w, h, QELapi::kPixelRgb)) {
    QELbase::userMessage(QELbase::kMessageReport, false, QELapi::TextRef("QEL API"),
                         QELapi::TextRef("There was a problem reading the image data"));
    return false;
  }
  uint8_t* rawBmp = nullptr;
  const int32_t size = QELrender::encodeBmp(pixels.get(), w, h, &rawBmp);
  PixelBlock bmp(rawBmp);
  if (size < 0) return false;
  // A file number is taken only once decoding and encoding have worked, so an unreadable image
  // uses none up.
  name = decodedImageName(options);
  return writeNewFile(name, [&](std::ostream& file) {
    return file.write(reinterpret_cast<const char*>(bmp.get()), size) ? size : kStreamNotWritable;
  });
}

// "<output name>.<content file>.no<number>.<list path and entry>.bmp", the
// parts taken from the content made safe for a file name.
TLabelPtrRet ImageAccessor::decodedImageName(PrintOptions& options) {
  // Output name "out", content file "a", number 3 and entry "b" give out.a.no3.b.bmp. The output
  // name is used as it stands, without the cleaning.
  TLabel file(options.fileBaseName());
  PrintOptions::makeSafeFileName(file);
  TLabel entry(options.currentListPath());
  entry.append(options.currentEntryName());
  PrintOptions::makeSafeFileName(entry);
  const int32_t number = options.takeFileNumber();
  const QELapi::TString *prefixArg = &options.outputName(), *fileArg = &file, *entryArg = &entry;
  TLabel name;
  name.format("%Ts.%Ts.no%d.%Ts.bmp", prefixArg, fileArg, number, entryArg);
  return TLabelPtrRet(name);
}

bool ImageAccessor::openNewFile(const TLabel& name, std::ofstream& file) {
  // An existing file is the user's: extraction never replaces it.
  const bool exists = TLabel::fileExists(name);
  // Opening with trunc would empty an existing file, so the exists test must come first.
  if (!exists && TLabel::openOut(file, name, std::ios::out | std::ios::binary | std::ios::trunc)) return true;
  const QELapi::TString* nameArg = &name;
  QELbase::userMessage(QELbase::kMessageReport, false, QELapi::TextRef("QEL API"),
                       QELapi::TextRef(exists ? "%Ts exists already and is not replaced" : "Unable to open %Ts"),
                       nameArg);
  return false;
}

bool ImageAccessor::readFilePath(QELapi::Creator& creator, TLabel& path) {
  QELbase::Creator* reader = QELbase::Creator::fromApi(creator);
  TLabel name;
  if (!reader || !reader->readString(name)) return false;
  path.setLabel(reader->sourceFolder());
  path.appendSeparated(name, "\\");
  return true;
}

void ImageAccessor::reportUnopened(QELapi::Creator& creator, const TLabel& path) {
  if (QELbase::Creator* reader = QELbase::Creator::fromApi(creator)) {
    const QELapi::TString* pathArg = &path;
    reader->report(QELbase::TokenStream::kError, "Unable to open file %Ts", pathArg);
  }
}

namespace QELrender {

namespace {

// Cutting off at 0 is what makes bsplineWeight vanish at -2 and below.
float cube(float t) { return t > 0 ? std::pow(t, 3.0f) : 0.0f; }

// The bordered block as the resampler sees it: a border of 2 around the
// source, each border pixel the nearest source pixel (edges and corners
// alike), so no fill colour leaks into the result.
int32_t clampIndex(int32_t padded, int32_t count) { return std::clamp(padded - 2, 0, count - 1); }

}  // namespace

// Distances 0, 1 and 2 give (8 - 4) / 6 = 0.667, (27 - 32 + 6) / 6 = 0.167 and (64 - 108 + 48 - 4)
// / 6 = 0. Four neighbours per axis therefore suffice, and their weights add up to 1, so the
// resampler need not divide by their sum.
float bsplineWeight(float x) {
  return (cube(x + 2) - 4 * cube(x + 1) + 6 * cube(x) - 4 * cube(x - 1)) * 0.16666667f;
}

int32_t resampleBicubic(PixelBlock& pixels, int32_t* length, uint8_t format, int32_t sourceW, int32_t sourceH,
                        int32_t destinationW, int32_t destinationH) {
  const int32_t channels = ImageAccessor::channelsOf(format);
  if (sourceW < 1 || sourceH < 1 || destinationW < 1 || destinationH < 1 ||
      *length != pixelBytes(sourceW, sourceH, format)) {
    return kStreamInvalid;
  }
  const int64_t newLength = pixelBytes(destinationW, destinationH, format);
  if (newLength > QELbase::kMaxStreamOffset) return kStreamInvalid;
  PixelBlock out = newPixelBlock(uint64_t(newLength));
  // Source pixels per destination pixel: going from 4 to 8 columns gives 0.5, so x = 3 maps to
  // 1.5, that is ix = 1 and fx = 0.5, and columns 0 to 3 are weighted 0.021, 0.479, 0.479 and
  // 0.021.
  const float scaleX = 1.0f / (float(destinationW) / float(sourceW));
  const float scaleY = 1.0f / (float(destinationH) / float(sourceH));
  const uint8_t* source = pixels.get();
  uint8_t* to = out.get();
  for (int32_t y = 0; y < destinationH; ++y) {
    const float sy = float(y) * scaleY;
    const int32_t iy = int32_t(sy);
    const float fy = sy - float(iy);
    for (int32_t x = 0; x < destinationW; ++x, to += channels) {
      const float sx = float(x) * scaleX;
      const int32_t ix = int32_t(sx);
      const float fx = sx - float(ix);
      float sums[3] = {0, 0, 0};
      for (int32_t m = -1; m <= 2; ++m) {
        const int32_t row = iy + m + 2;
        // Regular rows end at sourceH + 3 (iy = sourceH - 1, m = 2), so this skips a row only if
        // rounding carries iy past the last one.
        if (row >= sourceH + 4) continue;
        const float wm = bsplineWeight(float(m) - fy);
        const uint8_t* sourceRow = source + int64_t(clampIndex(row, sourceH)) * sourceW * channels;
        for (int32_t n = -1; n <= 2; ++n) {
          const int32_t column = ix + n + 2;
          if (column >= sourceW + 4) continue;
          const float wn = bsplineWeight((float(n) - fx) * -1.0f);
          const uint8_t* pixel = sourceRow + int64_t(clampIndex(column, sourceW)) * channels;
          for (int32_t c = 0; c < channels; ++c) sums[c] += float(pixel[c]) * wm * wn;
        }
      }
      // Clamping must precede the cast, because converting a float outside the byte range is
      // undefined. The fraction is dropped, so 99.9 becomes 99.
      for (int32_t c = 0; c < channels; ++c) to[c] = uint8_t(std::clamp(sums[c], 0.0f, 255.0f));
    }
  }
  // source points into the old block, so it is replaced only after the last pixel; a failure above
  // leaves pixels and length unchanged.
  pixels = std::move(out);
  *length = int32_t(newLength);
  return 0;
}

}  // namespace QELrender
