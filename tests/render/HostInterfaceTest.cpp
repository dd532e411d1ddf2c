// The slot order that hosts compiled with another compiler rely on.
#include <gtest/gtest.h>

#include "qel/Image.h"
#include "qel/Texture.h"
#include "qel/TextureMesh.h"
#include "tests/TestSupport.h"

namespace {

using qeltest::slotOf;

// Such a host calls a virtual method by its index, so adding or moving one in the interface shifts
// those behind it. The parameter slots end with typeCode at 8, and the image methods go on from 9.
TEST(HostInterfaces, ImageSlotsFollowTheParameterSlots) {
  EXPECT_EQ(slotOf(&QELapi::Image::destroy), 0);
  EXPECT_EQ(slotOf(&QELapi::Image::typeCode), 8);
  EXPECT_EQ(slotOf(&QELapi::Image::getImage), 9);
  EXPECT_EQ(slotOf(&QELapi::Image::getBitmap), 10);
  EXPECT_EQ(slotOf(&QELapi::Image::horizontalResolution), 11);
  EXPECT_EQ(slotOf(&QELapi::Image::verticalResolution), 12);
}

// These also start at 9, so a new method in the parameter interface would move them together with
// the image and mesh slots.
TEST(HostInterfaces, TextureSlotsFollowTheParameterSlots) {
  EXPECT_EQ(slotOf(&QELapi::Texture::backTexture), 9);
  EXPECT_EQ(slotOf(&QELapi::Texture::data), 10);
  EXPECT_EQ(slotOf(&QELapi::Texture::identityString), 11);
  EXPECT_EQ(slotOf(&QELapi::Texture::hasImages), 12);
  EXPECT_EQ(slotOf(&QELapi::Texture::getParameter), 13);
}

// A further mesh method can go only behind setVerts, at slot 17, if these numbers are to hold.
TEST(HostInterfaces, TextureMeshSlotsFollowTheParameterSlots) {
  EXPECT_EQ(slotOf(&QELapi::TextureMesh::typeCode), 8);
  EXPECT_EQ(slotOf(&QELapi::TextureMesh::getFaceArray), 9);
  EXPECT_EQ(slotOf(&QELapi::TextureMesh::getVertArray), 10);
  EXPECT_EQ(slotOf(&QELapi::TextureMesh::getFaces), 11);
  EXPECT_EQ(slotOf(&QELapi::TextureMesh::getNumFaces), 12);
  EXPECT_EQ(slotOf(&QELapi::TextureMesh::getNumVerts), 13);
  EXPECT_EQ(slotOf(&QELapi::TextureMesh::getVerts), 14);
  EXPECT_EQ(slotOf(&QELapi::TextureMesh::setFaces), 15);
  EXPECT_EQ(slotOf(&QELapi::TextureMesh::setVerts), 16);
}

}  // namespace
