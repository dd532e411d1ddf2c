// Stored images through the MSVC-ABI vtable: a content file made here holds
// a hand-made BMP, a JPEG made by cjpeg and a DDS made by ImageMagick; the
// pixels are compared with the BMP's own values, with djpeg's output and
// with the DDS file's bytes.
#include "Api.h"

namespace {

// Pixel formats for getImage: this one delivers three bytes per pixel in the order red, green,
// blue, and kGrey delivers one.
constexpr uint8_t kRgb = 112;
constexpr uint8_t kGrey = 8;
// Scale modes: kStored gives the stored size or a halving of it that stays at least as large as
// the request, while kFit resamples to the requested size.
constexpr int32_t kStored = 1;
constexpr int32_t kFit = 2;

// There is no destructor and a copy shares the same block, so exactly one holder must pass it to
// release.
struct Bytes {
  uint8_t* data = nullptr;
  uint32_t size = 0;
};

Bytes newBytes(uint32_t size) {
  // Taken straight from the process heap and not through the library's hooks, so these blocks
  // leave the host's allocation counts alone. The contents are undefined until written.
  return {static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, size ? size : 1)), size};
}

void release(Bytes& bytes) {
  if (bytes.data) HeapFree(GetProcessHeap(), 0, bytes.data);
  // Clearing the fields makes a second release of the same variable harmless, and a null data
  // pointer also marks a fixture that could not be read.
  bytes = {};
}

bool sameBytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// A fixture copied beside the host: its folder, then the name.
Bytes readFixture(const wchar_t* name) {
  wchar_t path[520];
  // The limit of 400 in a buffer of 520 leaves room for the fixture's name. The loop below then
  // cuts the program's own name off and keeps the last separator.
  uint32_t n = GetModuleFileNameW(nullptr, path, 400);
  while (n > 0 && path[n - 1] != L'\\' && path[n - 1] != L'/') --n;
  for (uint32_t i = 0; name[i] && n < 519; ++i) path[n++] = name[i];
  path[n] = 0;
  void* file = CreateFileW(path, 0x80000000u, 1, nullptr, 3, 0x80, nullptr);
  if (file == reinterpret_cast<void*>(-1)) return {};
  Bytes bytes = newBytes(GetFileSize(file, nullptr));
  uint32_t read = 0;
  // A short read counts as failure and gives back empty Bytes, so callers have just the data
  // pointer to test.
  if (!ReadFile(file, bytes.data, bytes.size, &read, nullptr) || read != bytes.size) release(bytes);
  CloseHandle(file);
  return bytes;
}

// The pixels of a binary PNM ("P6" or "P5", maximum 255) as a view into it.
struct Pnm {
  // Null pixels mean that parsing failed. Valid pixels point into the file's buffer, which must
  // outlive this view.
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* pixels = nullptr;
  uint32_t length = 0;
};

Pnm parsePnm(const Bytes& file) {
  Pnm pnm;
  if (file.size < 3 || file.data[0] != 'P' || (file.data[1] != '6' && file.data[1] != '5')) return pnm;
  const uint32_t channels = file.data[1] == '6' ? 3 : 1;
  uint32_t at = 2;
  int32_t fields[3] = {0, 0, 0};
  // Reads width, height and maximum: "P6\n62 49\n255\n" gives 62, 49 and 255. A comment line in
  // the header is not understood; it leaves the later fields at 0, and the file is refused below.
  for (int32_t& field : fields) {
    while (at < file.size && (file.data[at] == ' ' || file.data[at] == '\n')) ++at;
    while (at < file.size && file.data[at] >= '0' && file.data[at] <= '9')
      field = field * 10 + (file.data[at++] - '0');
  }
  // Skips exactly one separator after the maximum. Skipping more could swallow pixels whose value
  // happens to equal a space or line feed.
  ++at;
  // The pixels must fill the rest of the file exactly: 62 x 49 in colour needs 9114 bytes after
  // the header, and a truncated or longer file is refused.
  const uint32_t length = uint32_t(fields[0]) * uint32_t(fields[1]) * channels;
  if (fields[2] != 255 || at + length != file.size) return pnm;
  return {fields[0], fields[1], file.data + at, length};
}

// A little-endian writer over a buffer the caller sized.
struct Writer {
  // Moves forward with each write and is not checked against an end, so the sizes worked out
  // beforehand must match what is written.
  uint8_t* at;
  void u8(uint8_t v) { *at++ = v; }
  // The low byte goes first, and u32 builds on this: 0x01020304 is stored as 04 03 02 01.
  void u16(uint16_t v) {
    u8(uint8_t(v));
    u8(uint8_t(v >> 8));
  }
  void u32(uint32_t v) {
    u16(uint16_t(v));
    u16(uint16_t(v >> 16));
  }
  void bytes(const uint8_t* data, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) u8(data[i]);
  }
};

// The BMP: 5 x 3, so each stored row carries a byte of padding.
constexpr int32_t kBmpWidth = 5;
constexpr int32_t kBmpHeight = 3;
// Rounds the row up to a multiple of four: 15 bytes of pixels become 16. Three such rows after 54
// bytes of headers make a file of 102 bytes.
constexpr uint32_t kBmpRow = (3 * kBmpWidth + 3) / 4 * 4;
constexpr uint32_t kBmpSize = 54 + kBmpRow * kBmpHeight;

// The three formulas stay within 0 to 255 for the whole 5 x 3 picture, the largest red being 174
// and the smallest green 136. Blue differs for each pixel, so a swapped row, column or channel
// shows up in a comparison.
uint8_t red(int32_t row, int32_t column) { return uint8_t(40 * column + 7 * row); }
uint8_t green(int32_t row, int32_t column) { return uint8_t(200 - 30 * row - column); }
uint8_t blue(int32_t row, int32_t column) { return uint8_t(11 * (5 * row + column)); }

// Must write exactly kBmpSize bytes, because the content file's offsets are computed from that
// constant: 14 bytes of file header, 40 of picture header and 48 of rows.
void writeBmp(Writer& w) {
  w.u8('B');
  w.u8('M');
  w.u32(kBmpSize);
  w.u32(0);
  w.u32(54);
  w.u32(40);
  w.u32(kBmpWidth);
  w.u32(kBmpHeight);
  w.u16(1);
  w.u16(24);
  w.u32(0);
  w.u32(kBmpRow * kBmpHeight);
  w.u32(2835);
  w.u32(2835);
  w.u32(0);
  w.u32(0);
  // A positive height in the header means the bottom row is stored first, so the rows are written
  // in reverse. Within a pixel the order is blue, green, red.
  for (int32_t row = kBmpHeight - 1; row >= 0; --row) {
    for (int32_t column = 0; column < kBmpWidth; ++column) {
      w.u8(blue(row, column));
      w.u8(green(row, column));
      w.u8(red(row, column));
    }
    for (uint32_t pad = 3 * kBmpWidth; pad < kBmpRow; ++pad) w.u8(0);
  }
}

// The grey of a pixel: 0.3 R + 0.59 G + 0.11 B, a fraction above one half rounding up.
uint8_t greyOf(int32_t row, int32_t column) {
  // For row 0, column 1 the colours are 40, 199 and 11, which give 12 + 117.41 + 1.21 = 130.62.
  // That is cut to 130 and then raised to 131; a fraction of exactly one half would stay down.
  const double v = 0.3 * red(row, column) + 0.59 * green(row, column) + 0.11 * blue(row, column);
  int32_t g = int32_t(v);
  if (v - g > 0.5) ++g;
  return uint8_t(g < 0 ? 0 : g > 255 ? 255 : g);
}

// The BMP's pixels, top row first, every step-th row and column, w x h of them.
void expectedBmp(uint8_t* out, int32_t step, int32_t w, int32_t h, bool grey) {
  // With step 2 and a size of 2 x 1 this picks columns 0 and 2 of row 0, so halving is expected to
  // take stored pixels and not to average neighbours.
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < w; ++c) {
      if (grey) {
        *out++ = greyOf(r * step, c * step);
        continue;
      }
      *out++ = red(r * step, c * step);
      *out++ = green(r * step, c * step);
      *out++ = blue(r * step, c * step);
    }
  }
}

struct Entry {
  const char* name;
  uint32_t code;
  // Must equal the bytes that makeContentFile writes after the type code, or the offsets of the
  // later records would be wrong.
  uint32_t bodySize;
};

uint32_t nameLength(const char* name) {
  uint32_t n = 0;
  while (name[n]) ++n;
  return n;
}

// Content file version 12: the root an indexed list of the three images.
Bytes makeContentFile(const Bytes& jpeg, const Bytes& dds) {
  const Entry entries[] = {{"bmp", 32, kBmpSize}, {"jpeg", 16, 8 + jpeg.size}, {"dds", 15, dds.size}};
  // Sizes are added up before anything is written, since the index comes first and has to hold the
  // offsets of records behind it. The names of 3, 4 and 3 letters give an index of 4 + 15 + 16 +
  // 15 = 50 bytes.
  uint32_t indexSize = 4;
  uint32_t recordsSize = 0;
  for (const Entry& e : entries) {
    indexSize += 4 + nameLength(e.name) + 8;
    recordsSize += 4 + nameLength(e.name) + 4 + e.bodySize;
  }
  // The first 4 counts the size field itself, while the two words before it are left out and added
  // to the allocation below.
  const uint32_t listSize = 4 + indexSize + recordsSize;
  Bytes file = newBytes(8 + listSize);
  Writer w{file.data};
  w.u32(12);
  w.u32(17);
  w.u32(listSize);
  w.u32(3);
  // Offsets count from the list's size field, so the first record is at 4 + 50 = 54, which is byte
  // 62 of the file. The BMP record takes 4 + 3 + 4 + 102 = 113 bytes, so the JPEG follows at 167.
  uint32_t recordAt = 4 + indexSize;
  for (const Entry& e : entries) {
    w.u32(nameLength(e.name));
    w.bytes(reinterpret_cast<const uint8_t*>(e.name), nameLength(e.name));
    w.u32(6);
    w.u32(recordAt);
    recordAt += 4 + nameLength(e.name) + 4 + e.bodySize;
  }
  for (const Entry& e : entries) {
    w.u32(nameLength(e.name));
    w.bytes(reinterpret_cast<const uint8_t*>(e.name), nameLength(e.name));
    w.u32(e.code);
    if (e.code == 32) writeBmp(w);
    if (e.code == 16) {
      static const uint8_t kStamp[] = {0xFF, 0x71, 0x65, 0x6C};
      w.bytes(kStamp, 4);
      // The stored length covers the four stamp bytes and this field as well as the JPEG data, in
      // line with the 8 added in the entry table.
      w.u32(8 + jpeg.size);
      w.bytes(jpeg.data, jpeg.size);
    }
    if (e.code == 15) w.bytes(dds.data, dds.size);
  }
  return file;
}

host::Image* imageAt(host::ParamList* root, const char* path, uint32_t code) {
  // The result is a copy that the caller has to destroy. It can be null, which fails the check and
  // is left for the caller to test.
  auto* image = static_cast<host::Image*>(root->getParam(host::TextRef{path, 1}));
  host::check(image && image->typeCode() == code, "getParam gives each stored image with its type code");
  return image;
}

// One request and what it delivered.
struct Delivery {
  int32_t result = 0;
  int32_t width = 0;
  int32_t height = 0;
  // Allocated by the library, so it must go back through the host's free hook and not through
  // release.
  uint8_t* pixels = nullptr;
};

Delivery request(host::Image* image, uint8_t format, int32_t scaleMode, int32_t width, int32_t height) {
  Delivery d{0, width, height, nullptr};
  // Width and height go in as the request and come back as the delivered size. Passing true asks
  // the library to allocate the pixel buffer.
  d.result = image->getImage(&d.pixels, true, format, scaleMode, &d.width, &d.height, 0, 0, 0, 0);
  return d;
}

bool delivered(const Delivery& d, int32_t width, int32_t height, const uint8_t* expected, uint32_t length) {
  // A null expected buffer limits the test to length, sizes and the presence of pixels, for
  // resampled pictures whose exact values are not predicted. The length is compared first, so
  // sameBytes does not run on a shorter delivery.
  return d.result == int32_t(length) && d.width == width && d.height == height && d.pixels &&
         (!expected || sameBytes(d.pixels, expected, length));
}

// The three buffer modes on one image: a size query, a new buffer, the caller's buffer.
void checkBufferModes(host::Image* image, int32_t width, int32_t height, const uint8_t* expected,
                      uint32_t length, host::FreeHook freeBlock) {
  // With a null buffer and allocation turned off the call can only report, so the pointer has to
  // stay null.
  uint8_t* none = nullptr;
  int32_t w = 0, h = 0;
  host::check(image->getImage(&none, false, kRgb, kStored, &w, &h, 0, 0, 0, 0) == int32_t(length) && !none &&
                  w == width && h == height,
              "a size query gives the length and sizes and no buffer");

  // Negative sizes are tried here, where other calls pass zero; both must give the stored size.
  Delivery d = request(image, kRgb, kStored, -1, -1);
  host::check(delivered(d, width, height, expected, length),
              "getImage with allocate gives the pixels in a new buffer");
  freeBlock(d.pixels, "", 0);

  Bytes mine = newBytes(length);
  uint8_t* into = mine.data;
  // The sizes still hold the first query's answer and are cleared, so that this call starts from
  // the same request.
  w = h = 0;
  // The pointer is compared too, to show that the library wrote into the given buffer and did not
  // replace it.
  host::check(image->getImage(&into, false, kRgb, kStored, &w, &h, 0, 0, 0, 0) == int32_t(length) &&
                  into == mine.data && sameBytes(mine.data, expected, length),
              "getImage without allocate fills the caller's buffer");
  release(mine);
}

// getBitmap's bitmap: its size through GetObjectW and its bits through GetDIBits.
void checkBitmap(host::Image* image, int32_t width, int32_t height, const uint8_t* rgb) {
  // The bitmap is a GDI object that now belongs to the caller, so it is released with DeleteObject
  // and not through the free hook.
  void* bitmap = image->getBitmap();
  host::check(bitmap != nullptr, "getBitmap gives a bitmap");
  if (!bitmap) return;
  struct {
    int32_t type, width, height, widthBytes;
    uint16_t planes, bitsPixel;
    void* bits;
  } object{};
  // Mirrors the 64-bit layout GetObjectW fills in: 16 bytes of integers, 4 of short fields, 4 of
  // padding and an 8-byte pointer.
  static_assert(sizeof(object) == 32);
  host::check(GetObjectW(bitmap, sizeof(object), &object) == int32_t(sizeof(object)) &&
                  object.width == width && object.height == height,
              "GetObjectW gives the bitmap the image's size");
  // A 40-byte bitmap header followed by room for one colour entry, 44 bytes in all. The negative
  // height asks GetDIBits for the top row first, so the rows line up with the expected pixels.
  struct {
    uint32_t size;
    int32_t width, height;
    uint16_t planes, bitCount;
    uint32_t compression, sizeImage;
    int32_t xPerMeter, yPerMeter;
    uint32_t used, important, colours;
  } info{40, width, -height, 1, 24, 0, 0, 0, 0, 0, 0, 0};
  static_assert(sizeof(info) == 44);
  // GDI pads rows to four bytes while the expected pixels are packed, so the two need separate
  // strides: a width of 5 takes 16 bytes here and 15 there.
  const uint32_t row = (3 * uint32_t(width) + 3) / 4 * 4;
  Bytes bits = newBytes(row * uint32_t(height));
  void* screen = GetDC(nullptr);
  const int lines = GetDIBits(screen, bitmap, 0, uint32_t(height), bits.data, &info, 0);
  ReleaseDC(nullptr, screen);
  // The loops below run only if all rows were copied, and they stop at the first pixel that
  // differs.
  bool same = lines == height;
  for (int32_t r = 0; same && r < height; ++r) {
    for (int32_t c = 0; same && c < width; ++c) {
      const uint8_t* bgr = bits.data + r * row + 3 * c;
      const uint8_t* want = rgb + 3 * (r * width + c);
      // GDI delivers blue, green, red and the expected pixels are red, green, blue, so the outer
      // two are compared crosswise.
      same = bgr[0] == want[2] && bgr[1] == want[1] && bgr[2] == want[0];
    }
  }
  host::check(same, "the bitmap's bits are the image's pixels");
  release(bits);
  DeleteObject(bitmap);
}

void testBmp(host::ParamList* root, host::FreeHook freeBlock) {
  host::Image* image = imageAt(root, "/bmp", 32);
  if (!image) return;
  host::check(image->horizontalResolution() == kBmpWidth && image->verticalResolution() == kBmpHeight,
              "the BMP's resolutions");
  uint8_t full[3 * kBmpWidth * kBmpHeight];
  expectedBmp(full, 1, kBmpWidth, kBmpHeight, false);
  checkBufferModes(image, kBmpWidth, kBmpHeight, full, sizeof(full), freeBlock);

  uint8_t grey[kBmpWidth * kBmpHeight];
  expectedBmp(grey, 1, kBmpWidth, kBmpHeight, true);
  Delivery d = request(image, kGrey, kStored, 0, 0);
  host::check(delivered(d, kBmpWidth, kBmpHeight, grey, sizeof(grey)), "the BMP in grey");
  freeBlock(d.pixels, "", 0);

  uint8_t halved[3 * 2 * 1];
  expectedBmp(halved, 2, 2, 1, false);
  // Halving 5 x 3 once gives 2 x 1 with the odd column and row dropped. Another halving would fall
  // below the request, so it must stop here.
  d = request(image, kRgb, kStored, 2, 1);
  host::check(delivered(d, 2, 1, halved, sizeof(halved)),
              "the BMP halved while it stays at least the request");
  freeBlock(d.pixels, "", 0);

  // A height of 0 leaves that side alone: 3 x 0 on the 5 x 3 picture must give 3 x 3, or 27 bytes.
  d = request(image, kRgb, kFit, 3, 0);
  host::check(delivered(d, 3, kBmpHeight, nullptr, 3 * 3 * kBmpHeight),
              "the BMP resampled to fit the request");
  freeBlock(d.pixels, "", 0);

  checkBitmap(image, kBmpWidth, kBmpHeight, full);
  image->destroy(1);
}

// djpeg's pixels of the JPEG: full size, half size and grey.
struct Decoded {
  Pnm full;
  Pnm half;
  Pnm grey;
};

void testJpeg(host::ParamList* root, const Decoded& djpeg, host::FreeHook freeBlock) {
  const Pnm& full = djpeg.full;
  const Pnm& half = djpeg.half;
  host::Image* image = imageAt(root, "/jpeg", 16);
  if (!image) return;
  host::check(image->horizontalResolution() == full.width && image->verticalResolution() == full.height,
              "the JPEG's resolutions");
  checkBufferModes(image, full.width, full.height, full.pixels, full.length, freeBlock);

  // Asks for exactly the size djpeg produced at half scale, so one halving meets the request and
  // the pixels can be compared byte for byte.
  Delivery d = request(image, kRgb, kStored, half.width, half.height);
  host::check(delivered(d, half.width, half.height, half.pixels, half.length),
              "the JPEG at half size is djpeg's");
  freeBlock(d.pixels, "", 0);

  d = request(image, kGrey, kStored, 0, 0);
  host::check(delivered(d, full.width, full.height, djpeg.grey.pixels, djpeg.grey.length),
              "the JPEG in grey is djpeg's");
  freeBlock(d.pixels, "", 0);

  d = request(image, kRgb, kFit, 20, 10);
  host::check(delivered(d, 20, 10, nullptr, 20 * 10 * 3), "the JPEG resampled to fit the request");
  freeBlock(d.pixels, "", 0);

  checkBitmap(image, full.width, full.height, full.pixels);
  image->destroy(1);
}

// DDS bytes are handed over as stored, not decoded.
void testDds(host::ParamList* root, const Bytes& dds, host::FreeHook freeBlock) {
  host::Image* image = imageAt(root, "/dds", 15);
  if (!image) return;
  // Every DDS reports 256 x 256; the delivered size comes from its header.
  host::check(image->horizontalResolution() == 256 && image->verticalResolution() == 256,
              "the DDS's resolutions");
  // The colour format is requested as for the other images, but the expected result is the
  // complete DDS file, header included, and the result value is its length in bytes.
  Delivery d = request(image, kRgb, kStored, 0, 0);
  host::check(delivered(d, 61, 45, dds.data, dds.size), "getImage gives the DDS bytes as stored");
  freeBlock(d.pixels, "", 0);
  host::check(image->getBitmap() == nullptr, "a DDS gives no bitmap");
  image->destroy(1);
}

// A host keeps an image and drops the tree it came from.
void testKeptCopy(host::Image* image, const Pnm& full, host::FreeHook freeBlock) {
  if (!image) return;
  // Runs after the root has been destroyed, so the image must own or keep alive the data it
  // decodes from.
  Delivery d = request(image, kRgb, kStored, 0, 0);
  host::check(delivered(d, full.width, full.height, full.pixels, full.length),
              "an image copy stays readable after its content file's tree is destroyed");
  freeBlock(d.pixels, "", 0);
  image->destroy(1);
}

}  // namespace

namespace host {

void testImages(Api* api, FreeHook freeBlock) {
  Bytes jpeg = readFixture(L"abi-baseline.jpg");
  Bytes fullFile = readFixture(L"abi-baseline-1_1.pnm");
  Bytes halfFile = readFixture(L"abi-baseline-1_2.pnm");
  Bytes greyFile = readFixture(L"abi-baseline-grey.pnm");
  Bytes dds = readFixture(L"abi-source-raw.dds");
  // These views point into the three file buffers, which is why the buffers are released at the
  // very end.
  const Decoded djpeg{parsePnm(fullFile), parsePnm(halfFile), parsePnm(greyFile)};
  // A missing or malformed fixture is recorded as one failure and the image checks are skipped,
  // since they would compare against null pointers.
  const bool loaded = jpeg.data && dds.data && djpeg.full.pixels && djpeg.half.pixels && djpeg.grey.pixels;
  check(loaded, "the image fixtures beside the host");
  if (loaded) {
    Bytes content = makeContentFile(jpeg, dds);
    writeFile(L"abi-images.qel", content.data, content.size);
    release(content);
    const TextRef path{"abi-images.qel", 1};
    ParamList* root = api->readContentFile(&path);
    check(root && root->count() == 3, "readContentFile opens the images' content file");
    if (root) {
      testBmp(root, freeBlock);
      testJpeg(root, djpeg, freeBlock);
      testDds(root, dds, freeBlock);
      // Has to be fetched before the root is destroyed on the next line; testKeptCopy then reads
      // and destroys it.
      host::Image* kept = imageAt(root, "/jpeg", 16);
      root->destroy(1);
      testKeptCopy(kept, djpeg.full, freeBlock);
    }
    DeleteFileW(L"abi-images.qel");
  }
  // Also reached when a fixture failed to load; release does nothing for empty Bytes.
  release(jpeg);
  release(fullFile);
  release(halfFile);
  release(greyFile);
  release(dds);
}

}  // namespace host
