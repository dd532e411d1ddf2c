// Two instances of one content file (the golden triangle of an independent
// writer), each rendered on a thread of its own as hosts do per frame:
// meshes, textures with their texture mesh, and the pixels of both channels
// of every texture; the file is old enough for the shared cache to keep what
// the requests make, and one thread empties the cache now and then.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/IdString.h"
#include "base/SharedCache.h"
#include "content/Instance.h"
#include "qel/Mesh.h"
#include "qel/TextureMesh.h"
#include "tests/api/ApiTestSupport.h"

namespace {

// The identifier of the golden content: "render!!".
constexpr const char* kTriangle = "0x72656E6465722121";

// What one frame delivered, to compare between the threads.
struct Frame {
  int32_t vertices = -1;
  int32_t textures = -1;
  int32_t textureFaces = -1;
  std::vector<std::vector<uint8_t>> pixels;
  bool operator==(const Frame&) const = default;
};

Frame render(Instance& instance) {
  Frame frame;
  QELbase::Owned<QELapi::Mesh> mesh(instance.getMeshesForViewXYZ(nullptr, 0, -10, 0));
  if (mesh) frame.vertices = mesh->getNumVerts();
  int32_t count = 0;
  QELapi::Texture** textures = nullptr;
  QELapi::TextureMesh* textureMesh = nullptr;
  if (!instance.getTexturesForViewXYZ(0, -10, 0, &count, &textures, &textureMesh)) return frame;
  frame.textures = count;
  frame.textureFaces = textureMesh->getNumFaces();
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t channel = 0; channel < 2; ++channel) {
      int32_t width = 0, height = 0;
      const int32_t size = textures[i]->data(nullptr, false, channel, 1, &width, &height);
      std::vector<uint8_t> bytes(size_t(std::max(size, 0)));
      uint8_t* buffer = bytes.data();
      if (size > 0) textures[i]->data(&buffer, false, channel, 1, &width, &height);
      frame.pixels.push_back(std::move(bytes));
    }
    QELbase::destroy(textures[i]);
  }
  QELbase::release(textures);
  QELbase::destroy(textureMesh);
  return frame;
}

class InstanceRenderConcurrency : public apitest::ContentFolderTest {};

TEST_F(InstanceRenderConcurrency, TwoInstancesOfOneContentRenderOnTwoThreads) {
  apitest::ApiObject api;
  std::filesystem::copy_file(qeltest::fixture("content/render.qel"), content / "render.qel");
  qeltest::dateBack(content / "render.qel");
  QELbase::IdString triangle;
  triangle.parse(kTriangle);
  Instance* instances[2] = {static_cast<Instance*>(api->newInterface(13)),
                            static_cast<Instance*>(api->newInterface(13))};
  for (Instance* instance : instances) ASSERT_TRUE(instance && instance->setContent(&triangle));
  const Frame expected = render(*instances[0]);
  ASSERT_EQ(expected.vertices, 3);
  ASSERT_EQ(expected.textures, 1);
  ASSERT_EQ(expected.pixels.size(), 2u);
  // The golden file's 2 x 2 shot, top row first, and its opaque alpha.
  EXPECT_EQ(expected.pixels[0], (std::vector<uint8_t>{90, 80, 70, 120, 110, 100, 30, 20, 10, 60, 50, 40}));
  EXPECT_EQ(expected.pixels[1], std::vector<uint8_t>(4, 255));
  std::atomic<int> differences{0};
  std::vector<std::thread> threads;
  for (Instance* instance : instances) {
    threads.emplace_back([&, instance, clears = instance == instances[0]] {
      for (int i = 0; i < 20; ++i) {
        if (clears && i % 5 == 4) QELbase::SharedCache::clear();
        if (!(render(*instance) == expected)) ++differences;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(differences.load(), 0);
  for (Instance* instance : instances) {
    EXPECT_EQ(instance->openCount(), 0);
    instance->destroy(QELapi::kDestroyFree);
  }
}

}  // namespace
