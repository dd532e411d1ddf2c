// Two instances of one content file, each rendered on a thread of its own
// as hosts do per frame: meshes, textures with their texture mesh, and the
// pixels of both channels of every texture.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/IdString.h"
#include "content/Instance.h"
#include "paramtree/ParamListCache.h"
#include "render/BitmapAccessor.h"
#include "render/RenderMesh.h"
#include "render/RenderTextureMesh.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/render/RenderTestSupport.h"

namespace {

constexpr const char* kLamp = "0x4C414D5000000000000000000000000002";

ParamListCache& listAt(ParamListCache& root, const std::string& path) {
  ParamListCache* at = &root;
  for (size_t start = 0; start < path.size();) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string name = path.substr(start, end - start);
    const TLabel key(name.c_str());
    auto* next = static_cast<ParamListCache*>(at->getParamRef("", static_cast<const QELapi::TString*>(&key)));
    if (!next) {
      next = QEL_NEW ParamListCache();
      at->add(name.c_str(), next, false);
    }
    at = next;
    start = end + 1;
  }
  return *at;
}

// A lamp: a body with a triangle, its texture mesh and one stored BMP shot.
void writeLamp(const std::filesystem::path& file) {
  ParamListCache root;
  ParamListCache& metadata = listAt(root, "metadata");
  auto* id = QEL_NEW QELbase::IdString();
  id->parse(kLamp);
  metadata.add("id", id, false);
  metadata.add("contentName", QEL_NEW TLabel("Lamp"), false);
  listAt(root, "object properties");
  ParamListCache& variant = listAt(root, "object data/meshes/body/meshes/default");
  auto* mesh = QEL_NEW RenderMesh();
  const QELapi::MeshVertex verts[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const QELapi::MeshFace faces[1] = {{0, 1, 2, 1, 1, 1}};
  mesh->setVerts(verts, 3);
  mesh->setFaces(faces, 1);
  variant.add("mesh", mesh, false);
  auto* textureMesh = QEL_NEW RenderTextureMesh();
  const QELapi::TextureVertex uv[3] = {{0, 0}, {1, 0}, {0, 1}};
  const QELapi::TextureFace uvFaces[1] = {{0, 1, 2, 0}};
  textureMesh->setVerts(uv, 3);
  textureMesh->setFaces(uvFaces, 1);
  listAt(variant, "default/textureMeshList/0/0").add("0", textureMesh, false);
  std::stringstream bmp = qeltest::streamOf(rendertest::makeBmp({.width = 8, .height = 6}, rendertest::pattern(8, 6)));
  listAt(root, "object data/textures/body/textures/default/rgb/0/0").add("0", QEL_NEW BitmapAccessor(&bmp, 0), false);
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  ASSERT_GT(root.writeContentFile(out, 11), 0);
}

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
  writeLamp(content / "lamp.qel");
  QELbase::IdString lamp;
  lamp.parse(kLamp);
  Instance* instances[2] = {static_cast<Instance*>(api->newInterface(13)),
                            static_cast<Instance*>(api->newInterface(13))};
  for (Instance* instance : instances) ASSERT_TRUE(instance && instance->setContent(&lamp));
  const Frame expected = render(*instances[0]);
  ASSERT_EQ(expected.vertices, 3);
  ASSERT_EQ(expected.textures, 1);
  ASSERT_EQ(expected.pixels.size(), 2u);
  ASSERT_EQ(expected.pixels[0].size(), 8u * 6u * 3u);
  std::atomic<int> differences{0};
  std::vector<std::thread> threads;
  for (Instance* instance : instances) {
    threads.emplace_back([&, instance] {
      for (int i = 0; i < 20; ++i)
        if (!(render(*instance) == expected)) ++differences;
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
