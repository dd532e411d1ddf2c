// An instance whose content is an old file (tests/fixtures/old/make_old.py)
// shows the old file's three rollouts to the host and renders its shots.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/Instance.h"
#include "qel/Image.h"
#include "qel/PrimP.h"
#include "qel/Rollout.h"
#include "qel/Texture.h"
#include "qel/TextureMesh.h"
#include "tests/api/ApiTestSupport.h"

namespace {

using apitest::ApiObject;

class OldContentInstance : public apitest::ContentFolderTest {
 protected:
  // A new instance set to a copy of the version-4 fixture in the scanned folder, or null.
  Instance* placeWalker(ApiObject& api) {
    std::filesystem::copy_file(qeltest::fixture("old/v4.qel"), content / "walker.qel");
    auto* instance = static_cast<Instance*>(api->newInterface(13));
    const std::string path = (content / "walker.qel").string();
    const QELapi::TextRef ref(path.c_str());
    if (instance && !instance->setContentFile(&ref)) {
      instance->destroy(QELapi::kDestroyFree);
      return nullptr;
    }
    return instance;
  }
};

std::vector<std::string> keysOf(QELcon::BaseControl** controls, int32_t count) {
  std::vector<std::string> keys;
  for (int32_t i = 0; i < count; ++i) keys.push_back(qeltest::text(*controls[i]->getKey()));
  return keys;
}

TEST_F(OldContentInstance, SetToAnOldFileItShowsTheThreeRollouts) {
  ApiObject api;
  Instance* instance = placeWalker(api);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->getContentType(), 4);

  QELcon::Instance& face = *instance;
  QELcon::BaseControl** controls = nullptr;
  ASSERT_EQ(face.getControls(&controls), 3);
  EXPECT_EQ(keysOf(controls, 3), (std::vector<std::string>{"Parameters", "Motion", "Randomize"}));
  // Host faces only: constants have none, a filter brings its text and button.
  const struct {
    int32_t children;
    bool visible;
  } want[] = {{9, true}, {9, true}, {3, false}};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(controls[i]->getType(), 42u);
    EXPECT_EQ(controls[i]->isVisible(), want[i].visible);
    int32_t count = 0;
    QELcon::BaseControl** children = static_cast<QELcon::Rollout*>(controls[i])->getChildren(&count);
    EXPECT_EQ(count, want[i].children);
    QELbase::release(children);
  }
  QELbase::release(controls);

  // The children are the instance's controls, reached by key.
  const QELapi::TextRef pingPong("Ping Pong");
  ASSERT_NE(face.getControl(&pingPong), nullptr);
  EXPECT_FALSE(face.getControl(&pingPong)->isEnabled());
  const QELapi::TextRef height("Height");
  const QELapi::Param* value = instance->getValue(&height);
  ASSERT_NE(value, nullptr);
  ASSERT_EQ(value->typeCode(), 9u);
  EXPECT_EQ(static_cast<const QELapi::PrimP<double>*>(value)->get(), 4.0);
  instance->destroy(QELapi::kDestroyFree);
}

// The old file's default mesh is only marked planar: its variant holds no
// value that could be borrowed, yet it is a card with the billboard's
// texture mesh and a shot of the file.
TEST_F(OldContentInstance, SetToAnOldFileItRendersItsShotsOnACard) {
  ApiObject api;
  Instance* instance = placeWalker(api);
  ASSERT_NE(instance, nullptr);

  QELapi::Instance& face = *instance;
  int32_t count = 0;
  QELapi::Texture** textures = nullptr;
  QELapi::TextureMesh* textureMesh = nullptr;
  ASSERT_TRUE(face.getTexturesForViewXYZ(0, -10, 0, &count, &textures, &textureMesh));
  ASSERT_NE(textureMesh, nullptr);
  EXPECT_GT(textureMesh->getNumFaces(), 0);
  textureMesh->destroy(QELapi::kDestroyFree);
  ASSERT_EQ(count, 1);
  int32_t width = 0, height = 0;
  // The fixture's shots are 8 x 8.
  EXPECT_EQ(textures[0]->data(nullptr, false, 0, QELapi::kScaleStored, &width, &height), 8 * 8 * 3);
  textures[0]->destroy(QELapi::kDestroyFree);
  QELbase::release(textures);
  instance->destroy(QELapi::kDestroyFree);
}

}  // namespace
