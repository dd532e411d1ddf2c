// The allocation-failure sweep of the host-visible image, texture and colour
// slots: the first, second, ... allocation of a call fails; the slot gives
// its failure value or its result, never an exception or a crash, and the
// object still works afterwards (leaks show under the sanitizers).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "base/PrimParam.h"
#include "render/BitmapAccessor.h"
#include "render/ColorTransform.h"
#include "render/DDSAccessor.h"
#include "render/JPegAccessor.h"
#include "render/Texture.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using rendertest::Bytes;

int64_t gCountdown = -1;  // allocations left before one fails; -1 never

// At zero the counter stays at zero, so the first failure is followed by failures for the rest of
// the call. With 2, two allocations succeed and the third and later ones fail; -1 lets everything
// through.
void* failingAllocate(uint64_t size, const char* file, int32_t line) {
  if (gCountdown == 0) return nullptr;
  if (gCountdown > 0) --gCountdown;
  return QELbase::defaultAllocate(size, file, line);
}

class ImageAllocationTest : public rendertest::ImageLibrary {
 protected:
  void SetUp() override {
    ImageLibrary::SetUp();
    // The hook goes in after the base set-up and comes out before the base tear-down, so it covers
    // just the test body.
    QELbase::setAllocationHooks(&failingAllocate, nullptr);
  }
  void TearDown() override {
    // Reset first: a call that threw would leave the counter at zero, and the tear-down's own
    // allocations would fail.
    gCountdown = -1;
    QELbase::setAllocationHooks(nullptr, nullptr);
    ImageLibrary::TearDown();
  }

  // Runs the call with the n-th allocation failing, n = 0, 1, ... until a
  // run needs no more than it was allowed; each result must be the failure
  // value or the result of a run without failures.
  static void sweep(const char* what, const std::function<int64_t()>& call, int64_t failure) {
    const int64_t expected = call();
    for (int64_t n = 0;; ++n) {
      gCountdown = n;
      const int64_t got = call();
      // A counter above zero means nothing was refused. A call that needs 3 allocations fails for
      // n = 0, 1 and 2, succeeds at n = 3 with the counter at exactly zero, and ends the sweep at
      // n = 4.
      const bool exhausted = gCountdown != 0;
      gCountdown = -1;
      EXPECT_TRUE(got == failure || got == expected)
          << what << " failing allocation " << n << " gave " << got;
      if (exhausted) break;
      // Bounds the loop in case a call keeps using up every allowance.
      ASSERT_LT(n, 10000) << what;
    }
    EXPECT_EQ(call(), expected) << what << " after the sweep";
  }

  // Zero width and height ask for the stored size. The buffer is released after failures too, when
  // the pointer may still be null.
  static int64_t image(QELapi::Image& image, uint8_t format, int32_t mode, int32_t w = 0, int32_t h = 0) {
    uint8_t* data = nullptr;
    const int32_t n = image.getImage(&data, true, format, mode, &w, &h, 0, 0, 0, 0);
    QELbase::release(data);
    return n;
  }
};

TEST_F(ImageAllocationTest, ImageSlots) {
  auto bmpStream =
      qeltest::streamOf(rendertest::makeBmp({.width = 9, .height = 7}, rendertest::pattern(9, 7)));
  BitmapAccessor bmp(&bmpStream, 0);
  sweep(
      "bmp getImage", [&] { return image(bmp, QELapi::kPixelRgb, 1); }, kStreamOther);
  sweep(
      "bmp fit", [&] { return image(bmp, QELapi::kPixelGrey, 2, 4, 4); }, kStreamOther);
  sweep(
      "bmp bits",
      [&] {
        uint8_t* bits = nullptr;
        const int32_t n = bmp.createBitmapBits(20, 30, 7, 9, nullptr, &bits);
        QELbase::release(bits);
        return n;
      },
      kStreamOther);
  sweep(
      "bmp clone",
      [&] {
        // Copies have a different address in each run, so the call reports just whether there was
        // one, which the sweep can compare.
        QELbase::Owned<QELapi::Param> copy(bmp.clone());
        return copy ? 1 : 0;
      },
      0);

  auto ddsStream = qeltest::streamOf(rendertest::makeDds(124, 0x81007, 4, 4, 8, 0, 8));
  DDSAccessor dds(&ddsStream, 0);
  sweep(
      "dds getImage", [&] { return image(dds, 0, 1); }, kStreamOther);

  JPegAccessor jpeg(TLabelArg(rendertest::imageFixture("baseline.jpg").u16string().c_str()));
  sweep(
      "jpeg getImage", [&] { return image(jpeg, QELapi::kPixelRgb, 2, 20, 20); }, kStreamOther);
}

TEST_F(ImageAllocationTest, ColourAndTextureSlots) {
  ColorMask mask;
  mask.addRGB({255, 0, 0}, {60, 60, 60}, {10, 10, 10});
  QELbase::TransformMatrix m;
  m.set(0, 0, 2);
  ColorTransform transform;
  transform.setPair(0, m, mask);
  transform.setPair(2, m, mask);
  const Bytes source = rendertest::pattern(8, 8);
  sweep(
      "apply",
      [&] {
        // The transform works in place, so each run starts from a new copy; otherwise the second
        // run would transform pixels that are already changed.
        Bytes p = source;
        transform.apply(p.data(), int32_t(p.size()));
        // Packs the first byte of two pixels into a number that is never negative. The failure
        // value -2 therefore cannot occur, and the pixels must come out right even when
        // allocations fail.
        return int64_t(p[0]) << 8 | p[3];
      },
      -2);
  const Bytes stored = qeltest::written(transform);
  sweep(
      "transform fromStream",
      [&] {
        // A new stream and a new object for each run, so neither a moved read position nor a
        // half-read state carries over into the next one.
        auto s = qeltest::streamOf(stored);
        ColorTransform back;
        return back.fromStream(s, 0, 62);
      },
      kStreamOther);

  Texture texture;
  QELbase::ParamArray array;
  array.resize(12, QELbase::ParamArray::kOwned, false);
  array.setAdopt(new PrimParam<double>(0.5), 4, QELbase::ParamArray::kOwned);
  array.setCopy(&transform, 7, QELbase::ParamArray::kOwned);
  texture.readTextureParams(array);
  sweep(
      "texture alpha",
      [&] {
        uint8_t* data = nullptr;
        int32_t w = 0, h = 0;
        const int32_t n = texture.data(&data, true, 1, 1, &w, &h);
        QELbase::release(data);
        return n;
      },
      kStreamOther);
  // Written before the sweep starts, so the bytes read back below come from a run without
  // failures.
  const Bytes textureForm = qeltest::written(texture);
  sweep(
      "texture fromStream",
      [&] {
        auto s = qeltest::streamOf(textureForm);
        Texture back;
        return back.fromStream(s, 0, 47);
      },
      kStreamOther);
  sweep(
      "texture toStream",
      [&] {
        std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
        return texture.toStream(out, 0);
      },
      kStreamOther);
  sweep(
      "texture clone",
      [&] {
        QELbase::Owned<QELapi::Param> copy(texture.clone());
        return copy ? 1 : 0;
      },
      0);
}

}  // namespace
