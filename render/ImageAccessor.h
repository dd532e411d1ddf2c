// ImageAccessor: the base of every image parameter whose bytes lie in a
// stream (a content file or an image file of its own). It owns what all
// formats share: the pixel request with its buffer rules, the cubic B-spline
// fit within a requested maximum, the Windows bitmap and its BMP bits, the
// text form and the opening of an image file by its first bytes. A reader
// supplies the raw pixel read, the stored size, the binary form and the
// extraction file.
//
// Stored bytes are outside input: readers go through the bounded span of
// the bound stream, and a delivered block is checked to hold width × height
// whole pixels before anything treats it as one.
#pragma once

#include <cstdint>
#include <fstream>
#include <iosfwd>

#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/TLabel.h"
#include "paramtree/StreamAccessor.h"
#include "paramtree/StreamPtr.h"
#include "qel/Image.h"
#include "render/PixelRoutines.h"

class ColorTransform;
class PrintOptions;

// Hosts destroy images through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ImageAccessor : public QELapi::Image, public StreamAccessor, public QELbase::Allocated {
 public:
  // Bytes per pixel of a format: readers deliver RGB for every code but 8.
  static constexpr int32_t channelsOf(uint8_t format) { return format == QELapi::kPixelGrey ? 1 : 3; }

  // A new BMP or JPEG image on the file, recognised by its first bytes ("BM";
  // FF D8 FF E0), owned by the caller; null for a missing, unreadable, short,
  // non-ordinary or unrecognised file.
  static ImageAccessor* openImageFile(TLabelArg path);

  // QELapi::Image.
  int32_t getImage(uint8_t** out, bool allocate, uint8_t format, int32_t scaleMode, int32_t* width,
                   int32_t* height, int32_t r1, int32_t r2, int32_t r3, int32_t r4) override;
  void* getBitmap() override;
  // The quoted name of the file the printer's options extracted the image
  // to ("NO_FILE" when none), " # ", the type name and " (width x height)";
  // nothing for an entry that the options leave out.
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;

  // The reader's raw pixels: the request in width and height, the delivered
  // size out; with wantData a new block in *data (else only the sizes).
  // Non-negative on success, else a stream code the reader has logged.
  virtual int32_t readPixels(uint8_t** data, bool wantData, int32_t* length, int32_t scaleMode,
                             uint8_t format, int32_t* width, int32_t* height) = 0;
  // Writes the image's stored bytes to a file named from the prefix and
  // number; out receives the name, empty when the file could not be made.
  virtual TLabel* extractToFile(TLabel* out, TLabelArg prefix, int32_t number) = 0;
  // False for readers whose delivered bytes are not pixels (DDS).
  virtual bool deliversPixels() const { return true; }
  // The bitmap of createBitmapBits; null outside Windows and on failure.
  virtual void* createBitmap(int32_t frameHeight, int32_t frameWidth, int32_t pictureHeight,
                             int32_t pictureWidth, ColorTransform* transform);

  // Binds without owning the stream.
  void bindImage(std::ios* stream, int32_t offset) { setStream(stream, offset, false); }
  // The image as a 24-bit BMP file image in *bmp (freed through the free
  // hook): the transform applied, then, for frame sides >= 0, scaled into a
  // black frame keeping the picture's aspect. Returns its size or a negative
  // code (-11 also for a frame side of 0 and for bytes that are not pixels).
  int32_t createBitmapBits(int32_t frameHeight, int32_t frameWidth, int32_t pictureHeight,
                           int32_t pictureWidth, ColorTransform* transform, uint8_t** bmp);

 protected:
  ImageAccessor() = default;
  explicit ImageAccessor(TLabelArg fileName);
  ImageAccessor(const ImageAccessor& other) : QELapi::Image(other), StreamAccessor(other) {}
  ImageAccessor& operator=(const ImageAccessor&) = delete;
  ~ImageAccessor() = default;

  // Runs body(span) over the bound stream from the image offset to the
  // stream's end, under the stream's lock; a failure is logged under the
  // operation word. -17 unbound, -15 for a stream that cannot be read.
  template <class Body>
  int32_t readSpan(TLabelArg operation, Body&& body) const {
    StreamPtr* holder = const_cast<StreamPtr*>(streamPtr());
    if (!holder) return logStreamCode(operation, kStreamNoStream);
    int32_t result;
    {
      StreamReadGuard guard(holder);
      if (!guard.stream()) return logStreamCode(operation, kStreamNotReadable);
      QELbase::Span span;
      result = QELbase::Span::ofStream(*guard.stream(), offset(), &span);
      if (result >= 0) result = body(span);
    }
    return result < 0 ? logStreamCode(operation, result) : result;
  }
  // Names the file "<prefix><number, 4 digits>.<extension>" in out and
  // writes it as writeNewFile does; the name is empty when that fails.
  template <class Write>
  TLabel* extractBytes(TLabel* out, TLabelArg prefix, int32_t number, const char* extension, Write&& write) {
    const QELapi::TString* prefixArg = &prefix;
    out->format("%Ts%04d.%s", prefixArg, number, extension);
    if (!writeNewFile(*out, write)) out->setNarrow("");
    return out;
  }
  // Creates the file, which must not exist yet, and hands it, opened for
  // binary writing, to write (a byte count or a stream code). False when
  // the file exists or cannot be made (both shown to the user) or cannot be
  // written; a partly written file is removed.
  template <class Write>
  static bool writeNewFile(const TLabel& name, Write&& write) {
    std::ofstream file;
    if (!openNewFile(name, file)) return false;
    const bool written = write(static_cast<std::ostream&>(file)) >= 0 && file.flush().good();
    file.close();
    if (!written) TLabel::removeFile(name);
    return written;
  }
  // The folder of the text being read, "\" and one quoted name read with the
  // creator; false when there is no quoted string.
  static bool readFilePath(QELapi::Creator& creator, TLabel& path);
  // Reports "Unable to open file %Ts" through the creator's token stream.
  static void reportUnopened(QELapi::Creator& creator, const TLabel& path);
  // The file a text names, opened as a T: the image's stored size in it,
  // or -1 (reported when the file does not open or is empty).
  template <class T>
  static int32_t sizeOfNamedFile(QELapi::Creator& creator, TLabel& path) {
    if (!readFilePath(creator, path)) return -1;
    T file(path);
    if (!file.streamPtr() || file.streamSize() <= 0) {
      reportUnopened(creator, path);
      return -1;
    }
    return file.size();
  }
  // copy(image) on the image itself, or on a T opened on the named file
  // when there is one (-1 when that file does not open or is empty).
  template <class T, class Copy>
  static int32_t withStoredBytes(const T& self, const TLabel& fileName, Copy&& copy) {
    if (fileName.length() <= 0) return copy(self);
    T file(fileName);
    if (!file.streamPtr() || file.streamSize() <= 0) return kStreamOther;
    return copy(static_cast<const T&>(file));
  }

 private:
  static bool openNewFile(const TLabel& name, std::ofstream& file);
  // The printer's extraction of the entry (the options' mode and output
  // name); name receives the file written. False when nothing was written.
  bool extractForPrinter(PrintOptions& options, TLabel& name);
  static TLabelPtrRet decodedImageName(PrintOptions& options);
  int32_t frameBits(int32_t frameHeight, int32_t frameWidth, int32_t pictureHeight, int32_t pictureWidth,
                    ColorTransform* transform, uint8_t** bmp);
  int32_t deliver(uint8_t** out, bool allocate, uint8_t format, int32_t scaleMode, int32_t* width,
                  int32_t* height);
  int32_t fitWithin(QELrender::PixelBlock& pixels, int32_t* length, uint8_t format, int32_t requestW,
                    int32_t requestH, int32_t* width, int32_t* height);
};

#pragma GCC diagnostic pop

namespace QELrender {

// Type codes of the image readers: BMP 32, DDS 15, JPEG 16, old preview 43.
constexpr bool isImageCode(uint32_t code) { return code == 32 || code == 15 || code == 16 || code == 43; }

// Cubic B-spline resampling of a width × height block of one (format 8) or
// three channels to the new size; edges and corners extend the nearest
// pixel. -11 when the length is not width × height whole pixels.
int32_t resampleBicubic(PixelBlock& pixels, int32_t* length, uint8_t format, int32_t sourceW, int32_t sourceH,
                        int32_t destinationW, int32_t destinationH);

// The cubic B-spline weight.
float bsplineWeight(float x);

// A device-dependent bitmap of the screen from a BMP file image made by
// encodeBmp; null outside Windows.
void* screenBitmap(const uint8_t* bmp, int32_t size);

}  // namespace QELrender
