// The slot order that hosts compiled with another compiler rely on.
#include <gtest/gtest.h>

#include "qel/Image.h"
#include "qel/Texture.h"
#include "tests/TestSupport.h"

namespace {

using qeltest::slotOf;

TEST(HostInterfaces, ImageSlotsFollowTheParameterSlots) {
  EXPECT_EQ(slotOf(&QELapi::Image::destroy), 0);
  EXPECT_EQ(slotOf(&QELapi::Image::typeCode), 8);
  EXPECT_EQ(slotOf(&QELapi::Image::getImage), 9);
  EXPECT_EQ(slotOf(&QELapi::Image::getBitmap), 10);
  EXPECT_EQ(slotOf(&QELapi::Image::horizontalResolution), 11);
  EXPECT_EQ(slotOf(&QELapi::Image::verticalResolution), 12);
}

TEST(HostInterfaces, TextureSlotsFollowTheParameterSlots) {
  EXPECT_EQ(slotOf(&QELapi::Texture::backTexture), 9);
  EXPECT_EQ(slotOf(&QELapi::Texture::data), 10);
  EXPECT_EQ(slotOf(&QELapi::Texture::identityString), 11);
  EXPECT_EQ(slotOf(&QELapi::Texture::hasImages), 12);
  EXPECT_EQ(slotOf(&QELapi::Texture::getParameter), 13);
}

}  // namespace
