// Textures through the MSVC-ABI vtable: a content file made here byte by
// byte holds a BMP and a texture whose stored records point at it, with a
// back texture that blends the BMP with itself; their pixels are compared
// with the BMP's own values.
#include "Api.h"

namespace {

using host::Texture;

constexpr uint32_t kTextureCode = 47;
constexpr uint32_t kBmpCode = 32;
constexpr int32_t kStored = 1;
// Codes of the stored form's slots.
constexpr uint32_t kByteSlot = 3;
constexpr uint32_t kIntSlot = 6;
constexpr uint32_t kDoubleSlot = 9;
constexpr uint32_t kTextSlot = 11;
constexpr uint32_t kArraySlot = 20;
constexpr uint32_t kTextureSlots = 12;
constexpr const char* kFileName = "abi-textures.qel";

// A 3 x 2 BMP: rows of 9 pixel bytes padded to 12. Top row first, red, green, blue.
constexpr int32_t kWidth = 3;
constexpr int32_t kHeight = 2;
constexpr uint32_t kRowSize = 12;
constexpr uint32_t kPixelBytes = kRowSize * kHeight;
constexpr uint32_t kBmpSize = 54 + kPixelBytes;
constexpr uint8_t kPixels[kHeight][kWidth][3] = {{{255, 0, 17}, {3, 128, 99}, {200, 201, 202}},
                                                 {{1, 2, 3}, {77, 154, 231}, {254, 127, 64}}};

// The content file: the root an indexed list of "bmp" then "tex", so the
// BMP's body sits at a fixed place the texture's records name.
constexpr uint32_t kIndexSize = 4 + 2 * (4 + 3 + 8);
constexpr uint32_t kBmpAt = 8 + 4 + kIndexSize + 4 + 3 + 4;

struct Writer {
  uint8_t* start;
  uint8_t* at;
  void u8(uint8_t v) { *at++ = v; }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(uint8_t(v >> (8 * i)));
  }
  void f64(double v) {
    const auto bits = __builtin_bit_cast(uint64_t, v);
    u32(uint32_t(bits));
    u32(uint32_t(bits >> 32));
  }
  void text(const char* s) {
    uint32_t n = 0;
    while (s[n]) ++n;
    u32(n);
    for (uint32_t i = 0; i < n; ++i) u8(uint8_t(s[i]));
  }
  uint32_t position() const { return uint32_t(at - start); }
  // A slot of an array: its code, then its body's size once the body is written.
  uint32_t open(uint32_t code) {
    u32(code);
    u32(0);
    return position();
  }
  void close(uint32_t bodyAt) {
    const uint32_t size = position() - bodyAt;
    for (int i = 0; i < 4; ++i) start[bodyAt - 4 + i] = uint8_t(size >> (8 * i));
  }
  void intSlot(uint32_t v) {
    const uint32_t body = open(kIntSlot);
    u32(v);
    close(body);
  }
  void doubleSlot(double v) {
    const uint32_t body = open(kDoubleSlot);
    f64(v);
    close(body);
  }
  void textSlot(const char* s) {
    const uint32_t body = open(kTextSlot);
    text(s);
    close(body);
  }
  void empty(int32_t slots) {
    for (int32_t i = 0; i < slots; ++i) u32(0);
  }
};

// The file header after "BM", then the 40-byte info header: one plane, 24 bits, no compression.
constexpr uint32_t kBmpHeader[] = {kBmpSize, 0,           54, 40, kWidth, kHeight, 1 | 24 << 16,
                                   0,        kPixelBytes, 0,  0,  0,      0};

void writeBmp(Writer& w) {
  w.u8('B');
  w.u8('M');
  for (const uint32_t field : kBmpHeader) w.u32(field);
  for (int32_t row = kHeight - 1; row >= 0; --row) {
    for (const auto& p : kPixels[row]) {
      w.u8(p[2]);
      w.u8(p[1]);
      w.u8(p[0]);
    }
    for (uint32_t pad = 3 * kWidth; pad < kRowSize; ++pad) w.u8(0);
  }
}

// Channel 0's images, each a record of path, type code, offset and weight; channel 1 has none.
void writeImages(Writer& w, const double* weights, int32_t count) {
  const uint32_t images = w.open(kArraySlot);
  w.u32(2);
  const uint32_t channel = w.open(kArraySlot);
  w.u32(uint32_t(count));
  for (int32_t k = 0; k < count; ++k) {
    const uint32_t record = w.open(kArraySlot);
    w.u32(4);
    w.textSlot("");
    w.intSlot(kBmpCode);
    w.intSlot(kBmpAt);
    w.doubleSlot(weights[k]);
    w.close(record);
  }
  w.close(channel);
  w.empty(1);
  w.close(images);
}

// The back texture: the BMP twice at half weight each, opaque, no parameters.
void writeBack(Writer& w) {
  const uint32_t back = w.open(kArraySlot);
  w.u32(kTextureSlots);
  const double halves[] = {0.5, 0.5};
  writeImages(w, halves, 2);
  w.empty(10);
  w.textSlot(kFileName);
  w.close(back);
}

// The front texture: the BMP at full weight, opacity 0.5, parameters 0 and 2 set.
// Its twelve slots: images, identity, id, frame, opacity, flags, parameters,
// colour transform, two unused, back texture, unused, content path.
void writeTexture(Writer& w) {
  w.u32(kTextureSlots);
  const double one[] = {1.0};
  writeImages(w, one, 1);
  w.empty(3);
  w.doubleSlot(0.5);
  const uint32_t flags = w.open(kByteSlot);
  w.u8(uint8_t(1 << 2 | 1 << 4));
  w.close(flags);
  const uint32_t params = w.open(kArraySlot);
  w.u32(4);
  w.doubleSlot(0.25);
  w.empty(1);
  w.doubleSlot(0.75);
  w.empty(1);
  w.close(params);
  w.empty(2);
  writeBack(w);
  w.empty(1);
  w.textSlot(kFileName);
}

uint8_t gContent[2048];

uint32_t writeContent() {
  Writer w{gContent, gContent};
  // Version 12, the root list's code, its size once written, two entries.
  w.u32(12);
  w.u32(17);
  w.u32(0);
  w.u32(2);
  const char* names[] = {"bmp", "tex"};
  uint8_t* offsets[2];
  for (int i = 0; i < 2; ++i) {
    w.text(names[i]);
    w.u32(6);
    offsets[i] = w.at;
    w.u32(0);
  }
  for (int i = 0; i < 2; ++i) {
    Writer field{gContent, offsets[i]};
    field.u32(w.position() - 8);
    w.text(names[i]);
    w.u32(i == 0 ? kBmpCode : kTextureCode);
    if (i == 0) writeBmp(w);
    if (i == 1) writeTexture(w);
  }
  Writer size{gContent, gContent + 8};
  size.u32(w.position() - 8);
  return w.position();
}

struct Delivery {
  int32_t length = -1;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* pixels = nullptr;
};

Delivery request(Texture* texture, int32_t channel, uint8_t** out, bool allocate) {
  Delivery d;
  d.length = texture->data(out, allocate, channel, kStored, &d.width, &d.height);
  if (out) d.pixels = *out;
  return d;
}

using Expected = uint8_t (*)(uint8_t stored);

bool holds(const Delivery& d, int32_t channel, Expected expected) {
  const int32_t each = channel == 0 ? 3 : 1;
  if (d.length != kWidth * kHeight * each || d.width != kWidth || d.height != kHeight || !d.pixels)
    return false;
  for (int32_t i = 0; i < d.length; ++i) {
    const uint8_t* p = kPixels[i / each / kWidth][i / each % kWidth];
    if (d.pixels[i] != expected(p[i % each])) return false;
  }
  return true;
}

// A size query, an allocated buffer and the host's own buffer give the same pixels.
void checkBufferModes(Texture* texture, int32_t channel, Expected expected, host::FreeHook freeBlock,
                      const char* what) {
  const int32_t each = channel == 0 ? 3 : 1;
  Delivery d = request(texture, channel, nullptr, false);
  host::check(d.length == kWidth * kHeight * each && d.width == kWidth && d.height == kHeight, what);
  uint8_t* allocated = nullptr;
  d = request(texture, channel, &allocated, true);
  host::check(holds(d, channel, expected), what);
  if (allocated) freeBlock(allocated, "", 0);
  uint8_t own[kWidth * kHeight * 3] = {};
  uint8_t* ownAt = own;
  d = request(texture, channel, &ownAt, false);
  host::check(d.pixels == own && holds(d, channel, expected), what);
}

bool sameNarrow(const host::TString* text, const char* expected) {
  const auto* units = text ? static_cast<const char*>(text->data()) : nullptr;
  if (!units) return false;
  int32_t n = 0;
  for (; n < text->length(); ++n) {
    if (units[n] != expected[n]) return false;
  }
  return expected[n] == 0;
}

uint8_t asStored(uint8_t stored) { return stored; }
// Half of opaque alpha, truncated.
uint8_t halfAlpha(uint8_t) { return 127; }
// Each half-weight product is truncated before the two are added.
uint8_t halvesAdded(uint8_t stored) { return uint8_t(stored / 2 * 2); }

void checkParameters(Texture* texture) {
  double value = -1;
  host::check(texture->getParameter(0, &value) == 1 && value == 0.25, "getParameter gives a set parameter");
  host::check(texture->getParameter(2, &value) == 1 && value == 0.75, "getParameter gives another set one");
  value = -1;
  host::check(texture->getParameter(1, &value) == 0 && texture->getParameter(3, &value) == 0 &&
                  texture->getParameter(4, &value) == 0 && texture->getParameter(-1, &value) == 0 &&
                  value == -1,
              "getParameter refuses unset and out-of-range indices and leaves the value");
  host::check(texture->getParameter(0, nullptr) == 0, "getParameter refuses a null value");
}

void checkBack(Texture* back, host::FreeHook freeBlock) {
  host::check(back && back->typeCode() == kTextureCode, "backTexture gives the stored back texture");
  if (!back) return;
  host::check(back->hasImages(0) && !back->hasImages(1),
              "the opaque back texture has images in channel 0 only");
  checkBufferModes(back, 0, &halvesAdded, freeBlock, "the back texture blends its two half-weight images");
  host::check(back->backTexture() == nullptr, "the back texture has no back texture of its own");
  double value = -1;
  host::check(back->getParameter(0, &value) == 0, "the back texture has no parameters");
  host::check(sameNarrow(back->identityString(), "0(00:t32p57w0.5)(01:t32p57w0.5)"),
              "the back texture's identity names its two records");
}

void checkStored(Texture* texture, host::FreeHook freeBlock) {
  host::check(texture->hasImages(0) && texture->hasImages(1) && !texture->hasImages(2),
              "hasImages: RGB stored, alpha from the opacity, no third channel");
  checkBufferModes(texture, 0, &asStored, freeBlock, "data gives the BMP's pixels in channel 0");
  checkBufferModes(texture, 1, &halfAlpha, freeBlock, "data gives half-opaque alpha in channel 1");
  int32_t w = 0, h = 0;
  host::check(texture->data(nullptr, false, 2, kStored, &w, &h) < 0, "data refuses a third channel");
  checkParameters(texture);
  const host::TString* identity = texture->identityString();
  host::check(identity && identity == texture->identityString(), "identityString is owned by the texture");
  // An unset id reads "0" in front of stored records.
  host::check(
      sameNarrow(identity, "0(00:t32p57w1)(op:0.5)(p0:0.25)(p2:0.75)(bt:0(00:t32p57w0.5)(01:t32p57w0.5))"),
      "identityString names the records, opacity, parameters and back texture");
  checkBack(texture->backTexture(), freeBlock);
}

// A texture the API object makes has nothing to deliver. Its fromStream
// takes a standard stream of the library's own runtime, which a host
// cannot make, so only the content file's reader fills one.
void testMadeTexture(host::Api* api) {
  auto* texture = static_cast<Texture*>(api->newParam(int32_t(kTextureCode)));
  host::check(texture && texture->typeCode() == kTextureCode, "newParam(47) makes a texture");
  if (!texture) return;
  host::check(!texture->hasImages(0) && !texture->hasImages(1), "a new texture has no images");
  int32_t w = 4, h = 4;
  host::check(texture->data(nullptr, false, 0, kStored, &w, &h) == 0, "a new texture delivers no RGB");
  host::check(texture->backTexture() == nullptr, "a new texture has no back texture");
  host::check(sameNarrow(texture->identityString(), ""), "a new texture's identity is empty");
  double value = -1;
  host::check(texture->getParameter(0, &value) == 0 && value == -1, "a new texture has no parameters");
  texture->destroy(1);
}

}  // namespace

namespace host {

void testTextures(Api* api, FreeHook freeBlock) {
  testMadeTexture(api);
  writeFile(L"abi-textures.qel", gContent, writeContent());
  const TextRef path{kFileName, 1};
  ParamList* root = api->readContentFile(&path);
  check(root && root->count() == 2, "readContentFile opens the texture's content file");
  if (root) {
    auto* texture = static_cast<Texture*>(root->getParam(TextRef{"/tex", 1}));
    check(texture && texture->typeCode() == kTextureCode, "getParam gives the stored texture");
    root->destroy(1);
    // The copy keeps its records and reads the file again by its own path.
    if (texture) {
      checkStored(texture, freeBlock);
      texture->destroy(1);
    }
  }
  DeleteFileW(L"abi-textures.qel");
}

}  // namespace host
