#include <gtest/gtest.h>

#include <thread>

#include "render/ColorTransform.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using rendertest::Bytes;

QELbase::TransformMatrix doubleRed() {
  QELbase::TransformMatrix m;
  m.set(0, 0, 2);
  return m;
}

ColorMask redOnly() {
  ColorMask mask;
  mask.addRGB({255, 0, 0}, {60, 60, 60}, {0, 0, 0});
  return mask;
}

Bytes applied(ColorTransform& t, Bytes pixels) {
  t.apply(pixels.data(), int32_t(pixels.size()));
  return pixels;
}

// The weight cache is per thread: two threads recolour at once.
TEST(ColorTransformConcurrency, ThreadsApplyIndependently) {
  ColorTransform t;
  t.setPair(0, doubleRed(), redOnly());
  const Bytes pixels = rendertest::pattern(64, 64);
  const Bytes expected = applied(t, pixels);
  Bytes a, b;
  std::thread first([&] { for (int i = 0; i < 20; ++i) a = applied(t, pixels); });
  std::thread second([&] { for (int i = 0; i < 20; ++i) b = applied(t, pixels); });
  first.join();
  second.join();
  EXPECT_EQ(a, expected);
  EXPECT_EQ(b, expected);
}

}  // namespace
