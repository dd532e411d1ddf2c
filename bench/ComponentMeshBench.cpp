// Building an instance's render mesh for a view against plain copies of the
// bytes involved, in one run, with the ratio printed at the end. Generated
// into a temporary folder: one content file whose root component has 100
// children, each storing a mesh of 1000 vertices, and one child whose
// planar card stands on a guide. Measured: forced builds for 36 views
// around the content, against memcpy of the delivered vertex and face
// bytes and pread of the stored mesh bytes, 36 times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "api/QELapiInternal.h"
#include "base/IdString.h"
#include "base/PrimParam.h"
#include "base/TLabel.h"
#include "base/TransformMatrix.h"
#include "bench/BenchSupport.h"
#include "content/Component.h"
#include "content/Instance.h"
#include "content/InstanceHost.h"
#include "paramtree/ParamListCache.h"
#include "render/RenderMesh.h"

namespace {

using QELapi::MeshFace;
using QELapi::MeshVertex;
using QELbase::Owned;

constexpr int kComponents = 100;
constexpr int kColumns = 25;
constexpr int kRows = 40;
constexpr int kViews = 36;

// A grid of kColumns x kRows vertices lifted to height z, two faces a cell.
RenderMesh grid(double z) {
  std::vector<MeshVertex> vertices;
  std::vector<MeshFace> faces;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) vertices.push_back({double(c), double(r), z});
  for (int r = 0; r + 1 < kRows; ++r)
    for (int c = 0; c + 1 < kColumns; ++c) {
      const int32_t a = r * kColumns + c;
      faces.push_back({a, a + 1, a + kColumns, 1, 0, 1});
      faces.push_back({a + 1, a + kColumns + 1, a + kColumns, 1, 1, 0});
    }
  RenderMesh mesh;
  mesh.setVerts(vertices.data(), int32_t(vertices.size()));
  mesh.setFaces(faces.data(), int32_t(faces.size()));
  return mesh;
}

// A square of side 400 at height z, facing up.
RenderMesh guide(double z) {
  const MeshVertex vertices[] = {{-200, -200, z}, {200, -200, z}, {200, 200, z}, {-200, 200, z}};
  const MeshFace faces[] = {{0, 1, 2, 1, 1, 0}, {0, 2, 3, 0, 1, 1}};
  RenderMesh mesh;
  mesh.setVerts(vertices, 4);
  mesh.setFaces(faces, 2);
  return mesh;
}

struct Setup : qelbench::ContentFolder {
  std::string file;
  QELbase::IdString id;
  int64_t storedMeshBytes = 0;

  Setup() : ContentFolder("qel-component-mesh-bench-") {
    ParamListCache root, metadata, properties, data, meshes, empty, body;
    id.generate();
    TLabel name("Grid field");
    PrimParam<int> type(5), version(11), planar(1);
    metadata.add("id", &id, true);
    metadata.add("contentName", &name, true);
    metadata.add("content type", &type, true);
    metadata.add("version", &version, true);
    body.add("meshes", &empty, true);
    for (int i = 0; i < kComponents; ++i) {
      ParamListCache component, variants, variant;
      const RenderMesh mesh = grid(double(i));
      storedMeshBytes += mesh.size();
      variant.add("mesh", const_cast<RenderMesh*>(&mesh), true);
      variants.add("default", &variant, true);
      component.add("meshes", &variants, true);
      body.add(("part " + std::to_string(i)).c_str(), &component, true);
    }
    ParamListCache card, cardVariants, cardVariant;
    RenderMesh surface = guide(2.0);
    cardVariant.add("planar mesh", &planar, true);
    cardVariant.add("planar guide", &surface, true);
    cardVariants.add("default", &cardVariant, true);
    card.add("meshes", &cardVariants, true);
    body.add("card", &card, true);
    meshes.add("meshes", &empty, true);
    meshes.add("body", &body, true);
    data.add("meshes", &meshes, true);
    root.add("metadata", &metadata, true);
    root.add("object properties", &properties, true);
    root.add("object data", &data, true);
    file = (content / "grid.qel").string();
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    if (root.writeContentFile(out, 11) < 0) std::abort();
  }
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// The API object's reading of files, with a content table of the one file:
// the benchmark measures the meshes, not the content client's scan.
class OneFileHost final : public QELcontent::InstanceHost {
 public:
  OneFileHost(QELapiInternal* api, const std::string& file) : m_api(api), m_file(file.c_str()) {}
  QELapi::Api* hostFace() override { return m_api->hostFace(); }
  QELapi::ParamList* readContent(TLabelArg path) override { return m_api->readContent(path); }
  bool contentTablePath(const QELapi::ID&, TLabel* path) override {
    *path = m_file;
    return true;
  }
  bool hasContentClient() override { return false; }
  QELapi::ID* identifyByClient(TLabelArg) override { return nullptr; }
  void registerInstance(Instance*) override {}
  void unregisterInstance(Instance*) override {}
  bool isInstanceRegistered(Instance*) override { return false; }
  void trackInstanceName(Instance*, TLabelArg) override {}
  void untrackInstanceName(Instance*) override {}
  void bindInstance(Instance*, bool) override {}

 private:
  QELapiInternal* m_api;
  TLabel m_file;
};

Setup& setup() {
  static Setup made;
  return made;
}

Vector viewOf(int v) {
  const double a = v * 2.0 * M_PI / kViews;
  return Vector(50.0 * std::cos(a), 50.0 * std::sin(a), 20.0);
}

void BM_ComponentMeshes(benchmark::State& state) {
  OneFileHost host(static_cast<QELapiInternal*>(setup().api), setup().file);
  Instance* instance = QEL_NEW Instance();
  instance->setAPI(&host);
  if (!instance->setContent(&setup().id)) fail("the content does not open");
  Component* root = instance->rootComponent();
  const QELbase::TransformMatrix identity;
  int64_t bytes = 0;
  for (auto _ : state) {
    for (int v = 0; v < kViews; ++v) {
      RenderMesh out;
      if (!root || !root->buildRenderMeshes(&out, identity, identity, false, true, viewOf(v))) fail("no render mesh");
      if (out.getNumVerts() != kComponents * kColumns * kRows + 4) fail("a part is missing");
      bytes += out.size();
      benchmark::DoNotOptimize(out.getVertArray());
    }
  }
  instance->setAPI(nullptr);
  instance->destroy(QELapi::kDestroyFree);
  state.SetItemsProcessed(int64_t(state.iterations()) * kViews);
  state.SetBytesProcessed(bytes);
}

// Per view: one memcpy of the delivered vertex and face bytes, and a pread
// of as many bytes as the stored meshes hold.
void BM_ComponentMeshesFloor(benchmark::State& state) {
  const int64_t delivered = int64_t(kComponents) * grid(0).size() + RenderMesh(1.0, 1.0, false).size();
  std::vector<char> from(size_t(delivered), 1);
  std::vector<char> to(from.size());
  std::vector<char> stored(size_t(setup().storedMeshBytes));
  const int fd = ::open(setup().file.c_str(), O_RDONLY);
  int64_t bytes = 0;
  for (auto _ : state) {
    for (int v = 0; v < kViews; ++v) {
      if (pread(fd, stored.data(), stored.size(), 0) != int64_t(stored.size())) std::abort();
      std::memcpy(to.data(), from.data(), from.size());
      benchmark::DoNotOptimize(to.data());
      benchmark::DoNotOptimize(stored.data());
      bytes += delivered;
    }
  }
  ::close(fd);
  state.SetItemsProcessed(int64_t(state.iterations()) * kViews);
  state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_ComponentMeshes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComponentMeshesFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return qelbench::runWithRatios(argc, argv, {"BM_ComponentMeshes"}); }
