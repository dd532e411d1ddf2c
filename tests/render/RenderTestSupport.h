// Helpers of the image tests: the library state that binding needs with the
// companion JPEG decoder registered as start-up registers it, the PNM
// fixtures that ImageMagick and djpeg wrote, and BMP and DDS files built
// byte by byte from the formats' tables (independently of the encoder).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Platform.h"
#include "render/ImageAccessor.h"
#include "render/JPegDecoder.h"
#include "tests/TestSupport.h"
#include "tests/paramtree/StreamTestSupport.h"

namespace rendertest {

using Bytes = std::vector<uint8_t>;

// The companion library beside the test program, loaded by full path once.
inline QELJPegLoadFunction companionDecoder() {
  static QELJPegLoadFunction entry = [] {
#if defined(_WIN32)
    const char16_t* name = u"\\QELJPeg.dll";
#else
    const char16_t* name = u"\\libQELJPeg.so";
#endif
    const QELbase::U16String path = QELbase::platform::moduleFolder() + name;
    void* library = QELbase::platform::loadLibrary(path.c_str());
    return library
               ? reinterpret_cast<QELJPegLoadFunction>(QELbase::platform::findSymbol(library, "QELJPegLoad"))
               : nullptr;
  }();
  return entry;
}

class ImageLibrary : public qeltest::StreamLibrary {
 protected:
  void SetUp() override {
    StreamLibrary::SetUp();
    QELrender::setJPegDecoder(companionDecoder());
    ASSERT_NE(QELrender::jpegDecoder(), nullptr) << "the companion JPEG library did not load";
  }
  void TearDown() override {
    QELrender::setJPegDecoder(nullptr);
    StreamLibrary::TearDown();
  }
};

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;
  Bytes pixels;
};

// A binary PPM (P6) or PGM (P5) of maximum value 255.
inline Picture readPnm(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int32_t maxValue = 0;
  Picture p;
  in >> magic >> p.width >> p.height >> maxValue;
  in.get();
  p.channels = magic == "P6" ? 3 : 1;
  p.pixels.resize(size_t(p.width) * size_t(p.height) * size_t(p.channels));
  in.read(reinterpret_cast<char*>(p.pixels.data()), std::streamsize(p.pixels.size()));
  return p;
}

// The text of a string in either encoding, units below 256 only.
inline std::string textOf(const TLabel& s) {
  std::string out;
  for (int32_t i = 0; i < s.length(); ++i) out += char(s.charAt(i));
  return out;
}

inline std::filesystem::path imageFixture(const std::string& name) {
  return qeltest::fixture("images/" + name);
}

inline void put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void set32(Bytes& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> (8 * i));
}

// Fields of a BMP built from the table; pixels are R, G, B rows top to bottom.
struct BmpFields {
  int32_t width = 1;
  int32_t height = 1;  // negative: rows stored top-down
  uint32_t infoSize = 40;
  uint16_t planes = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t gap = 0;  // bytes between the headers and the rows
};

inline Bytes makeBmp(const BmpFields& s, const Bytes& rgb) {
  Bytes b{'B', 'M'};
  const int32_t rows = s.height < 0 ? -s.height : s.height;
  const uint32_t rowSize = (uint32_t(s.width) * 3 + 3) / 4 * 4;
  put32(b, 0);
  put32(b, 0);
  put32(b, 14 + s.infoSize + s.gap);
  put32(b, s.infoSize);
  put32(b, uint32_t(s.width));
  put32(b, uint32_t(s.height));
  put16(b, s.planes);
  put16(b, s.bits);
  put32(b, s.compression);
  put32(b, rowSize * uint32_t(rows));
  while (b.size() < 14 + s.infoSize + s.gap) b.push_back(0);
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t y = s.height < 0 ? i : rows - 1 - i;
    for (int32_t x = 0; x < s.width; ++x) {
      const size_t p = (size_t(y) * size_t(s.width) + size_t(x)) * 3;
      b.push_back(rgb[p + 2]);
      b.push_back(rgb[p + 1]);
      b.push_back(rgb[p]);
    }
    for (uint32_t pad = uint32_t(s.width) * 3; pad < rowSize; ++pad) b.push_back(0);
  }
  return b;
}

// A pattern of w × h RGB pixels that tells every pixel apart.
inline Bytes pattern(int32_t w, int32_t h) {
  Bytes out;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      out.push_back(uint8_t(x * 17 + y));
      out.push_back(uint8_t(y * 29 + 3));
      out.push_back(uint8_t(x * y + 101));
    }
  }
  return out;
}

// A DDS: stamp, the 124-byte header with the given words, then the surface.
inline Bytes makeDds(uint32_t headerSize, uint32_t flags, uint32_t height, uint32_t width, uint32_t pitch,
                     uint32_t fourCc, size_t surfaceBytes) {
  Bytes b{'D', 'D', 'S', ' '};
  put32(b, headerSize);
  put32(b, flags);
  put32(b, height);
  put32(b, width);
  put32(b, pitch);
  while (b.size() < 128) b.push_back(0);
  set32(b, 84, fourCc);
  for (size_t i = 0; i < surfaceBytes; ++i) b.push_back(uint8_t(i * 13 + 7));
  return b;
}

// Pixels of a request that allocates.
struct Delivery {
  int32_t result = 0;
  int32_t width = 0;
  int32_t height = 0;
  Bytes pixels;
};

inline Delivery deliver(QELapi::Image& image, uint8_t format, int32_t scaleMode, int32_t width = 0,
                        int32_t height = 0) {
  Delivery d;
  uint8_t* data = nullptr;
  d.width = width;
  d.height = height;
  d.result = image.getImage(&data, true, format, scaleMode, &d.width, &d.height, 0, 0, 0, 0);
  if (data) {
    if (d.result > 0) d.pixels.assign(data, data + d.result);
    QELbase::release(data);
  }
  return d;
}

}  // namespace rendertest
