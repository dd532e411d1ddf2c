/*
 * Finds the JPEG bytes in a stream, wrapped or raw, copies them out in wrapped form or as a plain
 * file, and decodes them to pixels. Binding a stream runs locate, which resets and refills m_place
 * and forgets the cached sizes; reads then start at the stream offset plus m_place.headerLength.
 * Decoding doesn't use the bound stream: loadJPeg reopens its file by name as a C stream. An image
 * read from text keeps a file name and a length but no bound stream.
 */
#include "render/JPegAccessor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "base/Creator.h"
#include "base/ErrorLog.h"
#include "base/FileReadBuffer.h"
#include "base/Platform.h"
#include "paramtree/ParamListAccessor.h"
#include "render/JPegDecoder.h"

namespace QELrender {

// The first four bytes decide the form, so a raw image shorter than that fails with the read's
// code. A wrapped total of 108 gives the place {8, 100}, and the length argument is then ignored.
int32_t locateJPeg(QELbase::Span span, int32_t length, JPegPlace* place) {
  const int64_t start = span.position();
  uint8_t stamp[4];
  int32_t r = span.readBytes(stamp, sizeof stamp);
  if (r < 0) return r;
  if (std::memcmp(stamp, kJPegStamp, sizeof stamp) == 0) {
    uint32_t total = 0;
    r = span.read(total);
    if (r < 0) return r;
    // The total counts from the stamp, not from the current position, so it is compared with the
    // bytes left from start. A total of exactly 8 passes as an empty image.
    if (total < uint32_t(kJPegWrapperSize) || int64_t(total) > span.end() - start) return kStreamInvalid;
    *place = {kJPegWrapperSize, int32_t(total) - kJPegWrapperSize};
    return 0;
  }
  // With 500 bytes left, a length of -1 gives {0, 500}, 200 gives {0, 200} and 600 is refused.
  const int64_t available = span.end() - start;
  if (length >= 1 && length > available) return kStreamInvalid;
  *place = {0, int32_t(length >= 1 ? length : available)};
  return 0;
}

}  // namespace QELrender

namespace {

// Raw images run to the stream's end, which may lie far beyond their end
// marker: the buffer is bounded so that a read brings little past it.
constexpr int32_t kMaxReadBuffer = 64 << 10;
constexpr const char* kNotFile = "tried to set stream to a non-ifstream stream.  The Independent";

void logJPeg(const char* operation, const char* message) {
  if (QELbase::errorLog) QELbase::errorLog->add("%s::%s:  %s", "JPegAccessor", operation, message);
}

// loadJPeg needs a real file that it can open again, hence both a file buffer and a name. A
// missing holder, stream or buffer casts to null and yields false before holder is dereferenced.
bool isFileStream(const StreamPtr* holder) {
  const std::istream* in = holder ? holder->istream() : nullptr;
  const std::streambuf* buffer = in ? in->rdbuf() : nullptr;
  const bool file =
      dynamic_cast<const std::filebuf*>(buffer) || dynamic_cast<const QELbase::FileReadBuffer*>(buffer);
  return file && holder->fileName().length() > 0;
}

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

}  // namespace

// If the file did not open, m_bindResult keeps its initial kStreamNoStream.
JPegAccessor::JPegAccessor(TLabelArg path) : ImageAccessor(path) {
  if (streamPtr()) m_bindResult = locate(-1);
}

JPegAccessor::JPegAccessor(const JPegAccessor& other)
    : ImageAccessor(other),
      m_fileName(other.m_fileName),
      m_place(other.m_place),
      m_bindResult(other.m_bindResult),
      m_width(other.m_width),
      m_height(other.m_height) {}

void JPegAccessor::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& JPegAccessor::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("JPegAccessor"), 0, false);
  return name;
}

QELapi::Param* JPegAccessor::clone() const { return QEL_COPY(*this); }

void JPegAccessor::setStream(std::ios* stream, int32_t offset, bool owns) {
  StreamAccessor::setStream(stream, offset, owns);
  m_bindResult = locate(-1);
}

// Calls the base setStream directly, because this class's own override would locate without the
// length.
int32_t JPegAccessor::bindJPeg(std::ios* stream, int32_t offset, int32_t length) {
  StreamAccessor::setStream(stream, offset, false);
  m_bindResult = locate(length);
  return m_bindResult;
}

// The old place and sizes are cleared before anything can fail, so a failed bind leaves dataLength
// at -1, the value that size and writeWrapped test for.
int32_t JPegAccessor::locate(int32_t length) {
  m_place = {};
  m_width = m_height = -1;
  if (!streamPtr()) return kStreamNoStream;
  QELrender::JPegPlace place;
  const int32_t r =
      readSpan("setStream", [&](QELbase::Span& span) { return QELrender::locateJPeg(span, length, &place); });
  if (r >= 0) m_place = place;
  return r;
}

bool JPegAccessor::readText(QELapi::Creator& creator) {
  return QELbase::noThrow(false, [&] {
    TLabel path;
    QELbase::Creator* reader = QELbase::Creator::fromApi(creator);
    if (reader && TLabel::compareText(reader->typeNameAt(1), "textureList") == 0) {
      // The texture-list reader leaves the file name on the hand-over stack.
      const auto* name = static_cast<const TLabel*>(reader->popObject());
      if (!name) return false;
      path.setLabel(reader->sourceFolder());
      path.appendSeparated(*name, "\\");
    } else if (!readFilePath(creator, path)) {
      return false;
    }
    // A temporary accessor proves that the file opens and holds data, and supplies the length;
    // this object keeps no stream of its own.
    JPegAccessor file(path);
    if (!file.streamPtr() || file.streamSize() <= 0 || file.dataLength() < 0) {
      reportUnopened(creator, path);
      return false;
    }
    // Unbinding must come first, since it runs locate and would wipe the length stored below. It
    // also leaves m_bindResult negative, so readPixels refuses until a stream is bound.
    setStream(nullptr, 0, false);
    m_fileName = path;
    m_place.dataLength = file.dataLength();
    return true;
  });
}

// Unwrapped bytes read as a list's entry end with that entry: what the file
// holds after it (a later edit's bytes) is no part of the image.
int32_t JPegAccessor::fromStream(std::istream& in, int32_t offset, uint32_t) {
  const int64_t end = QELparam::readEntryEnd(&in);
  const int64_t length = end - offset;
  // An entry end of 1500 with offset 1000 gives a length of 500. An end at or before the offset,
  // or a length too large for 32 bits, falls back to the stream's end.
  bindJPeg(&in, offset, length >= 1 && length <= INT32_MAX ? int32_t(length) : -1);
  if (m_bindResult < 0) return m_bindResult;
  // This is the space taken in the source, unlike size(): a raw image of 500 bytes returns 500
  // here and 508 there.
  return m_place.headerLength + m_place.dataLength;
}

int32_t JPegAccessor::size() const {
  return m_place.dataLength < 0 ? -1 : m_place.dataLength + QELrender::kJPegWrapperSize;
}

// Builds a new wrapper and copies the bytes from behind any stored one, so a wrapped source isn't
// wrapped twice. For 100 JPEG bytes the total is 108 and the data lands at offset + 8.
int32_t JPegAccessor::writeWrapped(std::ostream& out, int32_t offset) const {
  if (m_place.dataLength < 0) return kStreamNoStream;
  uint8_t wrapper[QELrender::kJPegWrapperSize];
  std::memcpy(wrapper, QELrender::kJPegStamp, 4);
  const uint32_t total = uint32_t(size());
  std::memcpy(wrapper + 4, &total, 4);
  int32_t r = QELbase::writeBlock(out, offset, wrapper, sizeof wrapper, 1);
  if (r >= 0) {
    r = const_cast<JPegAccessor*>(this)->StreamAccessor::toStream(
        out, offset + QELrender::kJPegWrapperSize, this->offset() + m_place.headerLength, m_place.dataLength);
  }
  return r < 0 ? logStreamCode("toStream", r) : size();
}

int32_t JPegAccessor::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow<int32_t>(kStreamOther, [&] {
    // The lambda writes the image it is handed rather than this object, which after readText has a
    // file name but no stream.
    return withStoredBytes(*this, m_fileName,
                           [&](const JPegAccessor& image) { return image.writeWrapped(out, offset); });
  });
}

// A size of -1 means not yet asked. A failure, or a missing decoder, is stored as 0 by 0, and that
// answer stays until locate resets it.
void JPegAccessor::cacheSizes() {
  if (m_width >= 0 && m_height >= 0) return;
  int32_t length = 0, w = 0, h = 0;
  if (loadJPeg(offset() + m_place.headerLength, nullptr, false, &length, &w, &h, false) < 0) w = h = 0;
  m_width = w;
  m_height = h;
}

int32_t JPegAccessor::horizontalResolution() {
  if (!streamPtr()) return -1;
  cacheSizes();
  return m_width;
}

int32_t JPegAccessor::verticalResolution() {
  if (!streamPtr()) return -1;
  cacheSizes();
  return m_height;
}

int32_t JPegAccessor::readPixels(uint8_t** data, bool wantData, int32_t* length, int32_t scaleMode,
                                 uint8_t format, int32_t* width, int32_t* height) {
  if (m_bindResult < 0) return m_bindResult;
  // Width and height are inputs as well as results: loadJPeg hands their values to the decoder, so
  // the other modes need them set by the caller.
  if (scaleMode == QELapi::kScaleFit) *width = *height = 0;
  return loadJPeg(offset() + m_place.headerLength, data, wantData, length, width, height,
                  format == QELapi::kPixelGrey);
}

// The results are written after the last check, so callers must initialise them: an error, or the
// return of 1 without a decoder, leaves them untouched.
int32_t JPegAccessor::loadJPeg(int32_t offset, uint8_t** data, bool wantData, int32_t* length, int32_t* width,
                               int32_t* height, bool grey) {
  const StreamPtr* holder = streamPtr();
  if (!isFileStream(holder)) {
    if (QELbase::errorLog) {
      QELbase::errorLog->add("%Ts::%s:  \t%s\n\t%s\n\t%s\n", &typeName(), "setStream", kNotFile,
                             "JPeg boys' code required FILE *'s, so only ifstreams are",
                             "permitted for use with JPegAccessor objects.");
    }
    return kStreamNoStream;
  }
  TLabel name(holder->fileName());
  // The cast below relies on this conversion, because openReadFile takes 16-bit characters.
  name.convertTo(QELapi::kWide);
  // Declared before the file, so that it outlives the stream that buffers in it.
  QELrender::PixelBlock buffer;
  std::unique_ptr<std::FILE, FileCloser> file(
      QELbase::platform::openReadFile(static_cast<const char16_t*>(name.data())));
  if (!file) return kStreamNoStream;
  // A decode reads the whole image: one read of a small one, not one per
  // 4 KB. Without memory for the buffer it reads as before.
  if (wantData && m_place.dataLength > 0) {
    // An image of 10000 bytes gets a buffer of that size, one of 1 MB gets 65536 bytes.
    const size_t size = size_t(std::min(m_place.dataLength, kMaxReadBuffer));
    buffer.reset(static_cast<uint8_t*>(QELbase::tryAllocate(size, __FILE_NAME__, __LINE__)));
    // setvbuf has to precede any other operation on the stream, so it stands before the seek.
    if (buffer) std::setvbuf(file.get(), reinterpret_cast<char*>(buffer.get()), _IOFBF, size);
  }
  if (std::fseek(file.get(), offset, SEEK_SET) != 0) return kStreamNoStream;
  const QELJPegLoadFunction decode = QELrender::jpegDecoder();
  if (!decode) {
    logJPeg("loadJPeg", "The JPeg extractor function was not loaded from QELJPeg.dll");
    return 1;
  }
  uint8_t* pixels = nullptr;
  int32_t n = 0, w = *width, h = *height;
  const bool ok = decode(file.get(), wantData ? &pixels : nullptr, wantData, &n, &w, &h, grey) != 0;
  // Ownership is taken before the checks so that a rejected result is released on return.
  QELrender::PixelBlock block(pixels);
  // The decoder is another library: its sizes are checked before they are believed.
  const int64_t expected = int64_t(w) * h * (grey ? 1 : 3);
  // A 640 by 480 image must report 921600 bytes in colour or 307200 in grey, even when only the
  // sizes were asked for.
  if (!ok || w < 1 || h < 1 || n != expected || (wantData && !block)) {
    logJPeg("loadJPeg", "The JPeg library encountered an error while processing a JPeg");
    return kStreamReadFailed;
  }
  *length = n;
  *width = w;
  *height = h;
  if (wantData) *data = block.release();
  return 1;
}

// Starts behind any wrapper, so the file begins with the JPEG data itself.
TLabel* JPegAccessor::extractToFile(TLabel* out, TLabelArg prefix, int32_t number) {
  return QELbase::noThrow<TLabel*>(out, [&] {
    return extractBytes(out, prefix, number, "jpg", [&](std::ostream& file) {
      if (m_place.dataLength < 0) return int32_t(kStreamNoStream);
      return StreamAccessor::toStream(file, 0, offset() + m_place.headerLength, m_place.dataLength);
    });
  });
}
