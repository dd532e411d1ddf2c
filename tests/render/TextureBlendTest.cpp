#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/Texture.h"
#include "render/TextureBlend.h"
#include "tests/render/TextureTestSupport.h"

namespace {

using rendertest::Bytes;

// The blend as textures made it one image at a time: the heaviest's bytes
// times its weight, then each other's product added, saturating.
Bytes floatModel(const std::vector<Bytes>& shots, const std::vector<double>& weights) {
  Bytes out(shots[0].size());
  const float w0 = float(weights[0]);
  for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(float(shots[0][i]) * w0);
  for (size_t k = 1; k < shots.size(); ++k) {
    const float w = float(weights[k]);
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = uint8_t(std::min(int32_t(out[i]) + int32_t(float(shots[k][i]) * w), 255));
  }
  return out;
}

// Bytes that take every value, 0 and 255 included, in no simple order.
Bytes noise(size_t n, uint32_t seed) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    out[i] = i % 97 == 0 ? 255 : i % 89 == 0 ? 0 : uint8_t(seed >> 24);
  }
  return out;
}

struct BlendCase {
  const char* name;
  int32_t width, height, channels;
  std::vector<double> weights;
};

class BlendTable : public ::testing::TestWithParam<BlendCase> {};

// Sizes from one byte to thousands, most leaving a tail after the last
// whole vector, RGB and grey rows, and weights with and without an exact
// integer factor (0.52 and 1/41 have none), summing above 1 so that bytes
// saturate.
TEST_P(BlendTable, EqualsTheFloatModelByteForByte) {
  const BlendCase& c = GetParam();
  const size_t n = size_t(c.width) * size_t(c.height) * size_t(c.channels);
  std::vector<Bytes> shots;
  std::vector<QELrender::WeightedBytes> sources;
  for (size_t k = 0; k < c.weights.size(); ++k) shots.push_back(noise(n, uint32_t(k * 7 + n)));
  for (size_t k = 0; k < c.weights.size(); ++k) sources.push_back({shots[k].data(), c.weights[k]});
  const Bytes expected = floatModel(shots, c.weights);

  Bytes out(n, 0x5A);
  QELrender::blendWeighted(out.data(), sources.data(), int32_t(sources.size()), int64_t(n));
  EXPECT_EQ(out, expected);
  // In place, into the first shot's own bytes.
  QELrender::blendWeighted(shots[0].data(), sources.data(), int32_t(sources.size()), int64_t(n));
  EXPECT_EQ(shots[0], expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlendTable,
    ::testing::Values(BlendCase{"OneGreyByte", 1, 1, 1, {0.75, 0.25}},
                      BlendCase{"OddRgbRow", 5, 1, 3, {0.52, 0.48}},
                      BlendCase{"FixtureRgb", 61, 45, 3, {0.583333313, 0.25, 0.166666672}},
                      BlendCase{"BelowAStretch", 2047, 1, 1, {0.4, 0.3, 0.2, 0.1}},
                      BlendCase{"OneStretch", 1024, 2, 1, {0.779999971, 0.22}},
                      BlendCase{"PastAStretch", 683, 1, 3, {0.9, 0.9}},
                      BlendCase{"GreySquare", 64, 64, 1, {double(0.024390243f), 0.97, 0.0}},
                      BlendCase{"RgbSquare", 128, 96, 3, {0.866666675, 0.13333334, 0.0166666675, 0.5}}),
    [](const ::testing::TestParamInfo<BlendCase>& c) { return std::string(c.param.name); });

// Every count of sources over a sweep of weights, the heaviest's in steps
// of 1/1000 and the others' spread from it, so that most have a factor,
// some do not, and sums saturate: every source takes every byte value
// beside varied values of the others, out of place and in place.
TEST(BlendWeighted, SweepOfWeightsEqualsTheFloatModel) {
  constexpr size_t kLength = 1024;
  std::vector<Bytes> shots(QELrender::kMaxBlendSources, Bytes(kLength));
  for (size_t k = 0; k < shots.size(); ++k)
    for (size_t i = 0; i < kLength; ++i) shots[k][i] = uint8_t(i * (2 * k + 1) + (i >> 8) * (k + 3) + 61 * k);
  for (int32_t step = 0; step <= 1000; ++step) {
    for (size_t count = 1; count <= shots.size(); ++count) {
      std::vector<double> weights;
      std::vector<Bytes> used(shots.begin(), shots.begin() + std::ptrdiff_t(count));
      for (size_t k = 0; k < count; ++k) weights.push_back(std::fmod(step / 1000.0 + 0.37 * double(k), 1.0));
      const Bytes expected = floatModel(used, weights);
      std::vector<QELrender::WeightedBytes> sources;
      for (size_t k = 0; k < count; ++k) sources.push_back({used[k].data(), weights[k]});
      Bytes out(kLength, 0x5A);
      QELrender::blendWeighted(out.data(), sources.data(), int32_t(count), int64_t(kLength));
      ASSERT_EQ(out, expected) << "step " << step << " sources " << count;
      QELrender::blendWeighted(used[0].data(), sources.data(), int32_t(count), int64_t(kLength));
      ASSERT_EQ(used[0], expected) << "in place, step " << step << " sources " << count;
    }
  }
}

// Where a factor is given it gives every byte's product; weights it cannot
// model are left to the float loop.
TEST(ExactByteFactor, ReproducesEveryProductOrIsAbsent) {
  int32_t absent = 0;
  for (int32_t i = 0; i <= 1000; ++i) {
    const float w = float(i / 1000.0);
    const auto factor = QELrender::exactByteFactor(w);
    if (!factor) {
      ++absent;
      continue;
    }
    for (uint32_t q = 0; q < 256; ++q)
      ASSERT_EQ((q * *factor) >> 16, uint32_t(uint8_t(float(q) * w))) << "weight " << w << " byte " << q;
  }
  EXPECT_FALSE(QELrender::exactByteFactor(0.52f));
  EXPECT_FALSE(QELrender::exactByteFactor(1.0f));
  EXPECT_EQ(QELrender::exactByteFactor(0.5f), uint16_t(32768));
  EXPECT_GT(absent, 1);
}

// Textures over JPEG shots that cjpeg wrote: the colour blend of the
// baseline and progressive shots and the alpha of the grey one equal the
// float model over djpeg's pixels, at full size and at half.
class TextureJPegBlend : public rendertest::ImageLibrary {
 protected:
  void SetUp() override {
    ImageLibrary::SetUp();
    Bytes file(16, 0);
    for (const char* name : {"baseline.jpg", "progressive.jpg", "grey.jpg"}) {
      const Bytes jpeg = qeltest::readFileBytes(rendertest::imageFixture(name));
      offsets.push_back(int32_t(file.size()));
      file.insert(file.end(), {0xFF, 0x71, 0x65, 0x6C});
      rendertest::put32(file, uint32_t(jpeg.size() + 8));
      file.insert(file.end(), jpeg.begin(), jpeg.end());
    }
    path = dir / "shots.qel";
    qeltest::writeFileBytes(path, file);
    locator.path = TLabel(path.u16string().c_str());
  }
  static Bytes djpeg(const std::string& name) { return rendertest::readPnm(rendertest::imageFixture(name)).pixels; }

  qeltest::TempDir dir;
  std::filesystem::path path;
  std::vector<int32_t> offsets;
  rendertest::FakeLocator locator;
};

TEST_F(TextureJPegBlend, ColourAndAlphaEqualTheModelOverDjpegsPixels) {
  struct Size {
    int32_t width, height;
    const char* scale;
  };
  const std::vector<double> weights = {0.52, 0.3, 0.18};
  for (const Size& s : {Size{61, 45, "1_1"}, Size{31, 23, "1_2"}}) {
    SCOPED_TRACE(s.scale);
    Texture t;
    rendertest::makeTexture(t, locator, path,
                            {{16, offsets[0], weights[0]}, {16, offsets[1], weights[1]}, {16, offsets[0], weights[2]}},
                            {{16, offsets[2], 0.6}, {16, offsets[2], 0.4}});
    const Bytes baseline = djpeg(std::string("baseline-") + s.scale + ".pnm");
    const Bytes progressive = djpeg(std::string("progressive-") + s.scale + ".pnm");
    const auto colour = rendertest::pixels(t, 0, s.width, s.height);
    EXPECT_EQ(colour.width, s.width);
    EXPECT_EQ(colour.pixels, floatModel({baseline, progressive, baseline}, weights));

    const Bytes grey = djpeg(std::string("grey-") + s.scale + ".pnm");
    Bytes alpha = floatModel({grey, grey}, {0.6, 0.4});
    for (uint8_t& a : alpha) a = a <= 2 ? 0 : a >= 253 ? 255 : a;
    EXPECT_EQ(rendertest::pixels(t, 1, s.width, s.height).pixels, alpha);
  }
}

}  // namespace
