/*
 * Runs two threads over one shared ColorTransform, each recolouring its own copies of the same
 * pixels, and requires both to match the result computed beforehand on one thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "render/ColorTransform.h"
#include "tests/render/ColorTestSupport.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using colortest::Bytes;

using colortest::applied;

// The weight cache is per thread: two threads recolour at once.
TEST(ColorTransformConcurrency, ThreadsApplyIndependently) {
  ColorTransform t;
  t.setPair(0, colortest::redRow(2, 0), colortest::redOnly());
  const Bytes pixels = rendertest::pattern(64, 64);
  const Bytes expected = applied(t, pixels);
  Bytes a, b;
  std::thread first([&] {
    for (int i = 0; i < 20; ++i) a = applied(t, pixels);
  });
  std::thread second([&] {
    for (int i = 0; i < 20; ++i) b = applied(t, pixels);
  });
  // Both joins must come before a and b are read, since the threads write them.
  first.join();
  second.join();
  EXPECT_EQ(a, expected);
  EXPECT_EQ(b, expected);
}

}  // namespace
