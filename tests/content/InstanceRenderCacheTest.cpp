// Render requests answered from the shared cache give what a walk of the
// tree gives: repeated, after a changed parameter, a switched content, a
// changed file and an edit in place. The content is a card turned to the
// view, its texture mesh and shots chosen by angle, blended by a control.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/FileStream.h"
#include "base/IdString.h"
#include "base/PrimParam.h"
#include "base/SharedCache.h"
#include "content/Component.h"
#include "content/Instance.h"
#include "controls/CheckBoxControl.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/ParamListCache.h"
#include "qel/Mesh.h"
#include "qel/TextureMesh.h"
#include "render/BitmapAccessor.h"
#include "render/RenderMesh.h"
#include "render/RenderTextureMesh.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using QELbase::Owned;
using QELbase::SharedCache;

constexpr const char* kRings[] = {"0", "30"};
constexpr const char* kShots[] = {"0", "90", "180", "270"};

struct View {
  double x, y, z;
};
constexpr View kViews[] = {{0, -10, 0}, {10, 1, 3}, {-3, -7, 5}, {2, 9, -1}};

// A triangle's texture coordinates, shifted by u.
RenderTextureMesh* triangleUv(double u) {
  auto* mesh = QEL_NEW RenderTextureMesh();
  const QELapi::TextureVertex verts[3] = {{u, 0}, {1, 0}, {0, 1}};
  const QELapi::TextureFace face{0, 1, 2, 0};
  mesh->setVerts(verts, 3);
  mesh->setFaces(&face, 1);
  return mesh;
}

void put(ParamListCache& list, const char* name, QELapi::Param* value) { ASSERT_TRUE(list.add(name, value, false)); }

// One time step of rings of shots; make(ring, shot) gives each.
template <class Make>
ParamListCache* angled(Make&& make) {
  auto* step = QEL_NEW ParamListCache();
  for (int r = 0; r < 2; ++r) {
    auto* ring = QEL_NEW ParamListCache();
    for (int s = 0; s < 4; ++s) put(*ring, kShots[s], make(r, s));
    put(*step, kRings[r], ring);
  }
  auto* steps = QEL_NEW ParamListCache();
  put(*steps, "0", step);
  return steps;
}

ParamListCache* listOf(const char* name, QELapi::Param* value) {
  auto* list = QEL_NEW ParamListCache();
  put(*list, name, value);
  return list;
}

// The content under the identifier: its shots and texture coordinates differ by seed.
void writeContent(const std::filesystem::path& file, const QELbase::IdString& id, int seed) {
  std::stringstream shots(std::ios::in | std::ios::out | std::ios::binary);
  std::vector<int32_t> offsets;
  for (int i = 0; i < 8; ++i) {
    rendertest::Bytes rgb = rendertest::pattern(4, 3);
    for (uint8_t& b : rgb) b = uint8_t(b * (i + 1) + seed);
    const rendertest::Bytes bmp = rendertest::makeBmp({.width = 4, .height = 3}, rgb);
    offsets.push_back(int32_t(shots.tellp()));
    shots.write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
  }
  ParamListCache root;
  auto* metadata = QEL_NEW ParamListCache();
  put(*metadata, "id", id.clone());
  put(*metadata, "content type", QEL_NEW PrimParam<int>(5));
  put(*metadata, "version", QEL_NEW PrimParam<int>(11));
  put(root, "metadata", metadata);
  auto* blend = QEL_NEW CheckBoxControl();
  blend->setKey("blend");
  blend->setCaption("blend");
  const PrimParam<int> on(1);
  blend->setValue(&on, false);
  blend->addTransform("blend");
  put(root, "object properties", listOf("blend", blend));
  auto* variant = QEL_NEW ParamListCache();
  put(*variant, "planar mesh", QEL_NEW PrimParam<int>(1));
  put(*variant, "default",
      listOf("textureMeshList", angled([seed](int r, int s) { return triangleUv(0.01 * (seed + 4 * r + s)); })));
  auto* body = listOf("meshes", listOf("default", variant));
  auto* meshes = listOf("body", body);
  put(*meshes, "meshes", QEL_NEW ParamListCache());
  auto* rgb = angled([&](int r, int s) { return QEL_NEW BitmapAccessor(&shots, offsets[size_t(4 * r + s)]); });
  auto* textures = listOf("body", listOf("textures", listOf("default", listOf("rgb", rgb))));
  auto* data = listOf("meshes", meshes);
  put(*data, "textures", textures);
  put(root, "object data", data);
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  ASSERT_GT(root.writeContentFile(out, 11), 0);
  out.close();
  qeltest::dateBack(file, 60 - seed);
}

// What one frame delivered: the mesh's records, each texture's identity
// text and the texture mesh's records.
struct Frame {
  std::vector<double> mesh;
  std::vector<std::string> textures;
  std::vector<double> textureMesh;
  bool operator==(const Frame&) const = default;
};

Frame render(Instance& instance, const View& v) {
  Frame frame;
  const Owned<QELapi::Mesh> mesh(instance.getMeshesForViewXYZ(nullptr, v.x, v.y, v.z));
  EXPECT_TRUE(mesh);
  if (!mesh) return frame;
  for (int32_t i = 0; i < mesh->getNumVerts(); ++i) {
    const QELapi::MeshVertex& p = mesh->getVertArray()[i];
    frame.mesh.insert(frame.mesh.end(), {p.x, p.y, p.z});
  }
  for (int32_t i = 0; i < mesh->getNumFaces(); ++i) {
    const QELapi::MeshFace& f = mesh->getFaceArray()[i];
    frame.mesh.insert(frame.mesh.end(), {double(f.vertA), double(f.vertB), double(f.vertC)});
  }
  int32_t count = 0;
  QELapi::Texture** textures = nullptr;
  QELapi::TextureMesh* textureMesh = nullptr;
  EXPECT_TRUE(instance.getTexturesForViewXYZ(v.x, v.y, v.z, &count, &textures, &textureMesh));
  if (!textures) return frame;
  for (int32_t i = 0; i < count; ++i) {
    frame.textures.push_back(qeltest::text(*static_cast<const TLabel*>(textures[i]->identityString())));
    QELbase::destroy(textures[i]);
  }
  QELbase::release(textures);
  const Owned<QELapi::TextureMesh> owned(textureMesh);
  for (int32_t i = 0; i < textureMesh->getNumVerts(); ++i)
    frame.textureMesh.insert(frame.textureMesh.end(), {textureMesh->getVertArray()[i].u, textureMesh->getVertArray()[i].v});
  for (int32_t i = 0; i < textureMesh->getNumFaces(); ++i) {
    const QELapi::TextureFace& f = textureMesh->getFaceArray()[i];
    frame.textureMesh.insert(frame.textureMesh.end(), {double(f.vertA), double(f.vertB), double(f.vertC)});
  }
  return frame;
}

class InstanceRenderCache : public apitest::ContentFolderTest {
 protected:
  InstanceRenderCache() {
    SharedCache::clear();
    first.generate();
    second.generate();
    writeContent(content / "card.qel", first, 1);
    writeContent(other, second, 2);
    instance = static_cast<Instance*>(api->newInterface(13));
    EXPECT_TRUE(instance && instance->setContent(&first));
  }
  ~InstanceRenderCache() override {
    if (instance) instance->destroy(QELapi::kDestroyFree);
    SharedCache::setBudget(SharedCache::kDefaultBudget);
    SharedCache::clear();
  }

  // The frame with nothing kept: a budget of 0 keeps nothing.
  Frame uncached(const View& v) {
    SharedCache::setBudget(0);
    const Frame frame = render(*instance, v);
    EXPECT_EQ(SharedCache::entryCount(), 0u);
    SharedCache::setBudget(SharedCache::kDefaultBudget);
    return frame;
  }

  // Every view rendered twice with the cache, all views made, then all
  // found, gives what it gives uncached; what is new to the cache is kept.
  void expectCachedEqualsUncached(const char* after) {
    std::vector<Frame> expected;
    for (const View& v : kViews) {
      expected.push_back(uncached(v));
      ASSERT_FALSE(expected.back().textures.empty()) << after;
    }
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t i = 0; i < std::size(kViews); ++i) {
        const size_t before = SharedCache::entryCount();
        EXPECT_EQ(render(*instance, kViews[i]), expected[i]) << after << ", view " << i << ", pass " << pass;
        if (pass == 0) {
          EXPECT_GT(SharedCache::entryCount(), before) << after;
        }
      }
    }
  }

  apitest::ApiObject api;
  QELbase::IdString first, second;
  std::filesystem::path other = content / "other.qel";
  Instance* instance = nullptr;
};

TEST_F(InstanceRenderCache, RepeatedRequestsGiveWhatTheWalkGives) {
  expectCachedEqualsUncached("the first requests");
}

TEST_F(InstanceRenderCache, EveryChangeOfWhatTheWalkReadsIsRenderedAnew) {
  const View v = kViews[1];
  expectCachedEqualsUncached("the first requests");
  std::vector<Frame> seen = {render(*instance, v)};
  // The cache holds every view from before the change: what it gives now is
  // checked against the walk before anything is evicted.
  auto expectNew = [&](const char* after) {
    std::vector<Frame> cached;
    for (const View& each : kViews) cached.push_back(render(*instance, each));
    for (size_t i = 0; i < cached.size(); ++i) EXPECT_EQ(cached[i], uncached(kViews[i])) << after << ", view " << i;
    expectCachedEqualsUncached(after);
    const Frame now = render(*instance, v);
    for (const Frame& before : seen) EXPECT_FALSE(now == before) << after;
    seen.push_back(now);
  };

  const PrimParam<int> off(0);
  const QELapi::TextRef key("blend");
  ASSERT_TRUE(instance->setValue(&key, &off));
  expectNew("a changed parameter");

  ASSERT_TRUE(instance->setContent(&second));
  expectNew("a switched content");

  writeContent(other, second, 3);
  expectNew("a changed file");

  // A texture mesh of the same size replaced through the library, the
  // file's time given back: only the edit tells the cache.
  const auto written = std::filesystem::last_write_time(other);
  {
    QELbase::InOutFile stream;
    stream.open(other, std::ios::in | std::ios::out | std::ios::binary);
    ParamListAccessor root(&stream, 8, ParamListAccessor::kTypeCode, false);
    root.setFileName(TLabel(other.u16string().c_str()));
    const Owned<RenderTextureMesh> replacement(triangleUv(0.75));
    for (const char* ring : kRings)
      for (const char* shot : kShots) {
        const std::string path = std::string("/object data/meshes/body/meshes/default/default/textureMeshList/0/") +
                                 ring + "/" + shot;
        ASSERT_TRUE(root.replace(QELapi::TextRef(path.c_str()), replacement.get(), true)) << path;
      }
  }
  std::filesystem::last_write_time(other, written);
  expectNew("an edit in place");
}

// The meshes of an old content file, read from its kept root and rendered
// from the cache, are what a walk without the cache gives, before and after
// the file changes.
TEST_F(InstanceRenderCache, AnOldFileIsRenderedAsItIsNow) {
  const auto file = content / "walker.qel";
  std::ifstream in(qeltest::fixture("old/v4.qel"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto place = [&](int age) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    qeltest::dateBack(file, age);
  };
  place(60);
  const std::string text = file.string();
  const QELapi::TextRef path(text.c_str());
  Owned<Instance> old(static_cast<Instance*>(api->newInterface(13)));
  ASSERT_TRUE(old && old->setContentFile(&path));
  const auto meshOf = [&](const View& v) {
    const Owned<QELapi::Mesh> mesh(old->getMeshesForViewXYZ(nullptr, v.x, v.y, v.z));
    std::vector<double> records;
    for (int32_t i = 0; mesh && i < mesh->getNumVerts(); ++i) {
      const QELapi::MeshVertex& p = mesh->getVertArray()[i];
      records.insert(records.end(), {p.x, p.y, p.z});
    }
    return records;
  };
  const auto uncachedMesh = [&](const View& v) {
    SharedCache::setBudget(0);
    const std::vector<double> records = meshOf(v);
    SharedCache::setBudget(SharedCache::kDefaultBudget);
    return records;
  };
  std::vector<std::vector<double>> before;
  for (const View& v : kViews) {
    before.push_back(uncachedMesh(v));
    EXPECT_FALSE(before.back().empty());
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(meshOf(v), before.back()) << "pass " << pass;
  }
  // The same file with a wider card: the width is the header's double at 16.
  const double width = 9.0;
  bytes.replace(16, sizeof width, reinterpret_cast<const char*>(&width), sizeof width);
  place(50);
  for (size_t i = 0; i < std::size(kViews); ++i) {
    const std::vector<double> now = meshOf(kViews[i]);
    EXPECT_EQ(now, uncachedMesh(kViews[i])) << "view " << i;
    EXPECT_EQ(meshOf(kViews[i]), now) << "view " << i;
  }
}

// A mesh from the cache is the one the tree is placed in, as the walk that
// made it would have left it: handed back, it is returned as it is.
TEST_F(InstanceRenderCache, AMeshFromTheCacheIsTheOneTheTreeIsPlacedIn) {
  const View v = kViews[2];
  const Frame expected = uncached(v);
  const Owned<QELapi::Mesh> walked(instance->getMeshesForViewXYZ(nullptr, v.x, v.y, v.z));
  const Owned<QELapi::Mesh> found(instance->getMeshesForViewXYZ(nullptr, v.x, v.y, v.z));
  ASSERT_TRUE(walked && found);
  EXPECT_NE(walked.get(), found.get());
  EXPECT_EQ(instance->rootComponent()->placedInto(), static_cast<RenderMesh*>(found.get())->serial());
  EXPECT_FALSE(instance->rootComponent()->isChanged());
  EXPECT_EQ(instance->getMeshesForViewXYZ(found.get(), v.x, v.y, v.z), found.get());
  EXPECT_EQ(render(*instance, v), expected);
}

}  // namespace
