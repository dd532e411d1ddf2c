// Helpers of the texture tests: a locator that names one content file,
// textures made from their stored form with given records, and a request
// that allocates.
#pragma once

#include <vector>

#include "base/ParamArray.h"
#include "base/PrimParam.h"
#include "render/Texture.h"
#include "tests/render/RenderTestSupport.h"

namespace rendertest {

// The API object's part: one content file for every identifier.
class FakeLocator final : public ContentLocator {
 public:
  TLabel* contentPath(TLabel* out, const QELbase::IdString&) override {
    out->setLabel(path);
    return out;
  }
  bool connectOnDemand() override {
    ++connects;
    return false;
  }
  TLabel path;
  int connects = 0;
};

struct Record {
  int32_t code;
  int32_t offset;
  double weight;
  const char* path = "";
};

inline QELbase::ParamArray* imageArray(const Record& r) {
  using QELbase::ParamArray;
  auto* image = new ParamArray();
  image->resize(4, ParamArray::kOwned, false);
  image->setAdopt(new TLabel(r.path), 0, ParamArray::kOwned);
  image->setAdopt(new PrimParam<int>(r.code), 1, ParamArray::kOwned);
  image->setAdopt(new PrimParam<int>(r.offset), 2, ParamArray::kOwned);
  image->setAdopt(new PrimParam<double>(r.weight), 3, ParamArray::kOwned);
  return image;
}

// The texture read back from the stored form of these records over the
// content file, with a copy of the colour transform when one is given.
inline void makeTexture(Texture& t, ContentLocator& locator, const std::filesystem::path& content,
                        std::vector<Record> rgb, std::vector<Record> alpha, double opacity = 1.0,
                        uint8_t flags = 0, const ColorTransform* transform = nullptr) {
  using QELbase::ParamArray;
  ParamArray array;
  array.resize(12, ParamArray::kOwned, false);
  auto* images = new ParamArray();
  images->resize(2, ParamArray::kOwned, false);
  const std::vector<Record>* channels[2] = {&rgb, &alpha};
  for (int c = 0; c < 2; ++c) {
    auto* channel = new ParamArray();
    channel->resize(int32_t(channels[c]->size()), ParamArray::kOwned, false);
    for (size_t k = 0; k < channels[c]->size(); ++k) {
      channel->setAdopt(imageArray((*channels[c])[k]), int32_t(k), ParamArray::kOwned);
    }
    images->setAdopt(channel, c, ParamArray::kOwned);
  }
  array.setAdopt(images, 0, ParamArray::kOwned);
  array.setAdopt(new PrimParam<double>(opacity), 4, ParamArray::kOwned);
  array.setAdopt(new PrimParam<unsigned char>(flags), 5, ParamArray::kOwned);
  if (transform) array.setAdopt(new ColorTransform(*transform), 7, ParamArray::kOwned);
  array.setAdopt(new TLabel(content.u16string().c_str()), 11, ParamArray::kOwned);
  t.readTextureParams(array);
  t.setAPI(&locator);
}

inline Delivery pixels(Texture& t, int32_t channel, int32_t w = 0, int32_t h = 0, int32_t mode = 1) {
  Delivery d;
  uint8_t* data = nullptr;
  d.width = w;
  d.height = h;
  d.result = t.data(&data, true, channel, mode, &d.width, &d.height);
  if (data) d.pixels.assign(data, data + d.result);
  QELbase::release(data);
  return d;
}

// A content file: filler, two 4 x 3 BMPs, then the wrapped baseline JPEG
// (61 x 45), dated back; seed changes the BMPs' pixels, the filler's length
// and the date. The three offsets.
inline std::vector<int32_t> writeShotsFile(const std::filesystem::path& path, uint8_t seed) {
  Bytes file(16 + seed, 0);
  std::vector<int32_t> offsets;
  for (int i = 0; i < 2; ++i) {
    offsets.push_back(int32_t(file.size()));
    Bytes rgb = pattern(4, 3);
    for (uint8_t& b : rgb) b = uint8_t(b * (i + 1) + seed);
    const Bytes bmp = makeBmp({.width = 4, .height = 3}, rgb);
    file.insert(file.end(), bmp.begin(), bmp.end());
  }
  offsets.push_back(int32_t(file.size()));
  const Bytes jpeg = qeltest::readFileBytes(imageFixture("baseline.jpg"));
  file.insert(file.end(), {0xFF, 0x71, 0x65, 0x6C});
  put32(file, uint32_t(jpeg.size() + 8));
  file.insert(file.end(), jpeg.begin(), jpeg.end());
  qeltest::writeFileBytes(path, file);
  qeltest::dateBack(path, 60 - seed);
  return offsets;
}

inline bool operator==(const Delivery& a, const Delivery& b) {
  return a.result == b.result && a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

}  // namespace rendertest
