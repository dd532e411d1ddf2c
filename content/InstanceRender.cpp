// The render requests of an instance: its meshes, textures and texture mesh
// for a view, its preview texture, the copies that "number to render" asks
// for with the accumulators that advance from copy to copy, and the pivot
// update. Requests on one instance must not overlap; requests on different
// instances may (the content list's reference count and the shared cache are
// the only shared state, and both are locked).
//
// A texture request, and a mesh request of one copy into a new mesh, on
// content read from a file is kept in the shared cache under the file's
// version, the instance's structure and control values, the view and the
// rest of the request: a request that repeats all of them hands out copies
// of what the first one made, and leaves the tree as its walk did, instead
// of walking the tree again.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "base/PrimParam.h"
#include "base/SharedCache.h"
#include "base/TransformMatrix.h"
#include "base/Types.h"
#include "content/Component.h"
#include "content/Instance.h"
#include "controls/Control.h"
#include "paramtree/ParamList.h"
#include "paramtree/Vector.h"
#include "render/ColorTransform.h"
#include "render/ImageAccessor.h"
#include "render/PreTexture.h"
#include "render/RenderMesh.h"
#include "render/RenderTextureMesh.h"
#include "render/Texture.h"

namespace {

using QELbase::SharedCache;
using QELbase::TransformMatrix;

constexpr int64_t kMaxIndex = std::numeric_limits<int32_t>::max();

// One reference to the open content list, given back on every exit.
class ListReference {
 public:
  explicit ListReference(Instance& instance) : m_instance(instance), m_list(instance.openContentList()) {}
  ~ListReference() {
    if (m_list) m_instance.closeContentList(false);
  }
  ListReference(const ListReference&) = delete;
  ListReference& operator=(const ListReference&) = delete;
  QELapi::ParamList* get() const { return m_list; }

 private:
  Instance& m_instance;
  QELapi::ParamList* m_list;
};

// The build-running flag for the whole copy loop, cleared on every exit.
class BuildRunning {
 public:
  explicit BuildRunning(Instance& instance) : m_instance(instance) { m_instance.setBuildRunning(true); }
  ~BuildRunning() { m_instance.setBuildRunning(false); }
  BuildRunning(const BuildRunning&) = delete;
  BuildRunning& operator=(const BuildRunning&) = delete;

 private:
  Instance& m_instance;
};

// The control container's notifications stay off while the accumulators
// are set, whatever happens.
class QuietControls {
 public:
  explicit QuietControls(ControlContainer& controls) : m_controls(controls) {
    m_controls.enableNotifications(false);
  }
  ~QuietControls() { m_controls.enableNotifications(true); }
  QuietControls(const QuietControls&) = delete;
  QuietControls& operator=(const QuietControls&) = delete;

 private:
  ControlContainer& m_controls;
};

// The textures a request has gathered, destroyed unless handed out.
struct GatheredTextures {
  Component::TextureList list;
  GatheredTextures() = default;
  GatheredTextures(const GatheredTextures&) = delete;
  GatheredTextures& operator=(const GatheredTextures&) = delete;
  ~GatheredTextures() { clear(); }
  void clear() {
    for (Texture* texture : list) QELbase::destroy(texture);
    list.clear();
  }
};

// What one texture request handed out, as copies that no host ever sees.
struct KeptTextures {
  QELbase::Vector<QELbase::Owned<Texture>> textures;
  QELbase::Owned<RenderTextureMesh> mesh;
};
// Charged per kept texture beside the texture mesh's arrays.
constexpr uint64_t kKeptTextureBytes = 1024;

// A request's key: the content file's version, then everything else the
// walk reads (the instance's structure, its controls' values, the view, the
// words given). None when the content is not read from an ordinary file or
// a value cannot be written.
std::optional<SharedCache::Key> requestKey(Instance& instance, SharedCache::Kind kind, const Vector& view,
                                           int64_t first, int64_t second) {
  if (!instance.host() || !instance.rootComponent()) return std::nullopt;
  TLabel path(*instance.getContentPath());
  if (path.length() == 0) return std::nullopt;
  const std::optional<QELbase::FileIdentity> file = QELbase::identifyFile(path.toWide());
  if (!file) return std::nullopt;
  std::optional<SharedCache::Key> key(std::in_place, kind, *file);
  key->add(int64_t(instance.structure())).add(view.getX()).add(view.getY()).add(view.getZ());
  key->add(first).add(second);
  if (!instance.addControlValues(*key)) return std::nullopt;
  return key;
}

// What one mesh request into a new mesh made, and the tree's walk state after it.
struct KeptMeshes {
  QELbase::Owned<RenderMesh> mesh;
  QELbase::Vector<int32_t> walked;
};

std::string_view wordsOf(const QELbase::Vector<int32_t>& words) {
  return {reinterpret_cast<const char*>(words.data()), words.size() * sizeof(int32_t)};
}

// The key of a mesh request also holds the tree's walk state before it.
std::optional<SharedCache::Key> meshesKey(Instance& instance, const Vector& view, bool edit) {
  std::optional<SharedCache::Key> key = requestKey(instance, SharedCache::Kind::kViewMeshes, view, edit, 0);
  if (!key) return key;
  QELbase::Vector<int32_t> state;
  instance.rootComponent()->saveWalkState(state);
  key->add(wordsOf(state));
  return key;
}

void keepMeshes(const SharedCache::Key& key, const RenderMesh& mesh, const Component& root, uint64_t since) {
  auto kept = std::allocate_shared<KeptMeshes>(QELbase::HookAllocator<KeptMeshes>());
  kept->mesh.reset(QEL_NEW RenderMesh(mesh));
  root.saveWalkState(kept->walked);
  const uint64_t bytes = uint64_t(std::max(mesh.getNumVerts(), 0)) * sizeof(QELapi::MeshVertex) +
                         uint64_t(std::max(mesh.getNumFaces(), 0)) * sizeof(QELapi::MeshFace) +
                         kept->walked.size() * sizeof(int32_t);
  SharedCache::keep<KeptMeshes>(key, std::move(kept), bytes, since);
}

// Copies of the request's textures and texture mesh into the cache.
void keepTextures(const SharedCache::Key& key, const Component::TextureList& textures, const RenderTextureMesh& mesh,
                  uint64_t since) {
  auto kept = std::allocate_shared<KeptTextures>(QELbase::HookAllocator<KeptTextures>());
  kept->textures.reserve(textures.size());
  for (const Texture* texture : textures) kept->textures.emplace_back(QEL_NEW Texture(*texture));
  kept->mesh.reset(QEL_NEW RenderTextureMesh(mesh));
  const uint64_t bytes = uint64_t(std::max(mesh.getNumVerts(), 0)) * sizeof(QELapi::TextureVertex) +
                         uint64_t(std::max(mesh.getNumFaces(), 0)) * sizeof(QELapi::TextureFace) +
                         kKeptTextureBytes * textures.size();
  SharedCache::keep<KeptTextures>(key, std::move(kept), bytes, since);
}

// A view given by a host, (0, 0, 0) for none; read through its interface only.
Vector viewOf(const QELapi::Vector* view) { return view ? Vector(*view) : Vector(0.0, 0.0, 0.0); }

TransformMatrix identityMatrix() {
  TransformMatrix m;
  m.identity();
  return m;
}

}  // namespace

int32_t Instance::getNumberToRender() {
  double n = 1.0;
  getReal("number to render", false, &n);
  return std::min(roundToInt(n), kMaxCopies);
}

void Instance::resetAccumulators(bool reset, int32_t index) {
  const QuietControls quiet(m_controls);
  for (int32_t n = std::max(index, 0);; ++n) {
    TLabel name;
    name.format("%s %d", "accum", n);
    double value = 0.0;
    if (!getBaseReal(name, false, &value)) return;
    if (reset) {
      TLabel start;
      start.format("%s %d", "accum init", n);
      value = 0.0;
      getReal(start, true, &value);
    } else {
      evaluateTransformFunction(name, false, &value);
    }
    setReal(name, value);
    if (index >= 0) return;
  }
}

QELapi::Mesh* Instance::getMeshes() {
  return QELbase::noThrow<QELapi::Mesh*>(nullptr, [&] { return buildMeshes(nullptr, true, nullptr); });
}

QELapi::Mesh* Instance::getMeshesForView(QELapi::Mesh* mesh, const QELapi::Vector* view) {
  const Vector at = viewOf(view);
  return getMeshesForViewXYZ(mesh, at.getX(), at.getY(), at.getZ());
}

QELapi::Mesh* Instance::getMeshesForViewXYZ(QELapi::Mesh* mesh, double x, double y, double z) {
  return QELbase::noThrow<QELapi::Mesh*>(nullptr, [&] {
    const Vector view(x, y, z);
    return buildMeshes(mesh, false, &view);
  });
}

QELapi::Mesh* Instance::buildMeshes(QELapi::Mesh* mesh, bool edit, const QELapi::Vector* view) {
  const int32_t n = getNumberToRender();
  if (!m_root) return mesh;
  // A tree that was never placed since it was built, copied or read has no
  // indices in any mesh: a handed-back mesh is built anew.
  if (mesh && m_root->placedInto() != 0 && !m_root->isChanged()) return mesh;
  const Vector at = viewOf(view);
  // One copy into a new mesh is kept in the shared cache, under the state
  // that its pivot update leaves; without a pivot to update, the cache is
  // asked before the content is opened.
  const bool single = !mesh && n == 1;
  const bool pivots = single && !edit && m_client &&
                      (getParamControl("pivot direction", false) || getParamControl("pivot distance", false) ||
                       m_root->hasPivotControls());
  const uint64_t since = SharedCache::epoch();
  std::optional<SharedCache::Key> key;
  const auto found = [&]() -> QELapi::Mesh* {
    const auto kept = key ? SharedCache::find<KeptMeshes>(*key) : nullptr;
    if (!kept) return nullptr;
    QELbase::Owned<RenderMesh> copy(QEL_NEW RenderMesh(*kept->mesh));
    const int32_t* walked = kept->walked.data();
    m_root->restoreWalkState(&walked);
    resetAccumulators(true, -1);
    m_root->setPlacedInto(copy->serial());
    return copy.release();
  };
  if (single && !pivots) {
    key = meshesKey(*this, at, edit);
    if (QELapi::Mesh* copy = found()) return copy;
  }
  const ListReference list(*this);
  if (!list.get()) return nullptr;
  const BuildRunning running(*this);
  resetAccumulators(true, -1);
  if (pivots) {
    onPivotChanged(false);
    key = meshesKey(*this, at, edit);
    if (QELapi::Mesh* copy = found()) return copy;
  }
  QELbase::Owned<RenderMesh> made;
  RenderMesh* out = nullptr;
  uint64_t serial = 0;
  if (mesh) {
    out = RenderMesh::fromHost(mesh, &serial);
    if (!out) return nullptr;
  } else {
    made.reset(QEL_NEW RenderMesh());
    out = made.get();
    serial = out->serial();
  }
  const bool force = !mesh || m_root->placedInto() != serial;
  // Until the walk is done the tree is in no mesh as a whole: a failed
  // request leaves the next one to build afresh.
  m_root->setPlacedInto(0);
  if (force && mesh) {
    out->setVerts(nullptr, 0);
    out->setFaces(nullptr, 0);
  }
  int64_t largestVerts = 0, largestFaces = 0;
  for (int32_t copy = 0; copy < n; ++copy) {
    if (!edit && !(pivots && copy == 0)) onPivotChanged(false);
    TransformMatrix plain, leaf;
    getTransformMatrix(&plain, false, edit);
    getTransformMatrix(&leaf, true, edit);
    const int64_t verts = out->getNumVerts(), faces = out->getNumFaces();
    m_root->buildRenderMeshes(out, plain, leaf, edit, force, at);
    resetAccumulators(false, -1);
    if (!force) continue;
    // Copies walk one tree: the largest so far tells whether the rest
    // still fit the signed 32-bit indices.
    largestVerts = std::max(largestVerts, out->getNumVerts() - verts);
    largestFaces = std::max(largestFaces, out->getNumFaces() - faces);
    const int64_t left = n - copy - 1;
    if (out->getNumVerts() + largestVerts * left > kMaxIndex ||
        out->getNumFaces() + largestFaces * left > kMaxIndex) {
      resetAccumulators(true, -1);
      return nullptr;
    }
  }
  resetAccumulators(true, -1);
  m_root->setPlacedInto(serial);
  if (key) QELbase::noThrow([&] { keepMeshes(*key, *out, *m_root, since); });
  made.release();
  return out;
}

bool Instance::getTexturesForView(const QELapi::Vector* view, int32_t* count, QELapi::Texture*** textures,
                                  QELapi::TextureMesh** textureMesh) {
  return QELbase::noThrow(false, [&] { return getTextures(view, count, textures, textureMesh, false); });
}

bool Instance::getTexturesForViewXYZ(double x, double y, double z, int32_t* count,
                                     QELapi::Texture*** textures, QELapi::TextureMesh** textureMesh) {
  return QELbase::noThrow(false, [&] {
    const Vector view(x, y, z);
    return getTextures(&view, count, textures, textureMesh, false);
  });
}

bool Instance::getTextures(const QELapi::Vector* view, int32_t* count, QELapi::Texture*** textures,
                           QELapi::TextureMesh** textureMesh, bool preview) {
  if (!count || !textures || !textureMesh) return false;
  // The textures handed out read the files as they are from here on.
  QELbase::lookAgain();
  const uint32_t time = preview || !m_client ? 0u : uint32_t(m_client->getTime());
  const Vector at = viewOf(view);
  const uint64_t since = SharedCache::epoch();
  const std::optional<SharedCache::Key> key = requestKey(*this, SharedCache::Kind::kViewTextures, at, time, preview);
  QELbase::Owned<RenderTextureMesh> merged;
  GatheredTextures gathered;
  if (const auto kept = key ? SharedCache::find<KeptTextures>(*key) : nullptr) {
    merged.reset(QEL_NEW RenderTextureMesh(*kept->mesh));
    gathered.list.reserve(kept->textures.size());
    for (const auto& texture : kept->textures) gathered.list.push_back(QEL_NEW Texture(*texture));
  } else {
    merged.reset(QEL_NEW RenderTextureMesh());
    if (!gatherTextures(at, time, preview, gathered.list, *merged, textureMesh)) return false;
    // Without memory for the copies the request is answered uncached.
    if (key) QELbase::noThrow([&] { keepTextures(*key, gathered.list, *merged, since); });
  }
  const size_t gatheredCount = gathered.list.size();
  // Room for one pointer at least: the array a host frees is never null.
  auto** array = static_cast<QELapi::Texture**>(QELbase::allocate(
      std::max<size_t>(gatheredCount, 1) * sizeof(QELapi::Texture*), __FILE_NAME__, __LINE__));
  for (size_t i = 0; i < gatheredCount; ++i) array[i] = gathered.list[i];
  gathered.list.clear();
  *count = int32_t(gatheredCount);
  *textures = array;
  *textureMesh = merged.release();
  return true;
}

bool Instance::gatherTextures(const QELapi::Vector& at, uint32_t time, bool preview,
                              QELbase::Vector<Texture*>& textures, RenderTextureMesh& merged,
                              QELapi::TextureMesh** textureMesh) {
  const int32_t n = getNumberToRender();
  const ListReference list(*this);
  if (!list.get()) {
    logError("Instance::getTextures:  Could not open QEL File");
    return false;
  }
  if (!m_root) {
    logError("Instance::getTextures:  rootComponent == NULL");
    return false;
  }
  const BuildRunning running(*this);
  resetAccumulators(true, -1);
  for (int32_t copy = 0; copy < n; ++copy) {
    TransformMatrix plain, leaf;
    getTransformMatrix(&plain, false, false);
    getTransformMatrix(&leaf, true, false);
    const QELbase::Owned<ColorTransform> front(getColorTransform(false, 0));
    const QELbase::Owned<ColorTransform> back(getColorTransform(true, 0));
    if (!m_root->getTextures(at, time, 1.0, plain, leaf, *front, *back, textures, merged, preview)) {
      *textureMesh = nullptr;
      logError("Instance::getTextures:  failed to get Textures / TextureMeshes");
      return false;
    }
    resetAccumulators(false, -1);
  }
  resetAccumulators(true, -1);
  return true;
}

QELapi::Texture* Instance::getPreviewTexture() {
  return QELbase::noThrow<QELapi::Texture*>(nullptr, [&]() -> QELapi::Texture* {
    if (!m_root) return nullptr;
    QELbase::lookAgain();
    const ListReference list(*this);
    if (!list.get()) return nullptr;
    QELbase::Owned<QELapi::Param> image(list.get()->getParam("/metadata/preview texture"));
    if (image && QELrender::isImageCode(image->typeCode())) {
      PreTexture description;
      description.setAngleObject(0, 0, 0.0, 0.0, image.release());
      description.setId(m_id);
      QELbase::Owned<Texture> texture(QEL_NEW Texture());
      texture->setFromPreTexture(description);
      return texture.release();
    }
    image.reset();
    int32_t count = 0;
    QELapi::Texture** textures = nullptr;
    QELapi::TextureMesh* textureMesh = nullptr;
    const Vector view(10.0, 10.0, 0.0);
    if (!getTextures(&view, &count, &textures, &textureMesh, true)) return nullptr;
    QELbase::destroy(textureMesh);
    for (int32_t i = 1; i < count; ++i) QELbase::destroy(textures[i]);
    // Every texture of the request is the library's own.
    auto* first = count > 0 ? static_cast<Texture*>(textures[0]) : nullptr;
    QELbase::release(textures);
    if (first) first->dropColorAdjustments();
    return first;
  });
}

bool Instance::onPivotChanged(bool edit) {
  return QELbase::noThrow(false, [&] {
    Control* control = findControl("update on pivot change", true);
    const QELapi::Param* value = control ? control->getValue() : nullptr;
    const bool asked = value && value->typeCode() == uint32_t(QELbase::kTypeInt) &&
                       static_cast<const QELapi::PrimP<int>*>(value)->get() != 0;
    if (edit && !asked) return false;
    const TransformMatrix identity = identityMatrix();
    return updatePivot(identity, identity, edit);
  });
}

bool Instance::updatePivot(const TransformMatrix& outer, const TransformMatrix& outerLeaf, bool edit) {
  struct Running {
    uint8_t& flag;
    explicit Running(uint8_t& f) : flag(f) { flag = 1; }
    ~Running() { flag = 0; }
  } running(m_pivotRunning);
  const bool changed = TransformContainer::updatePivot(outer, outerLeaf, edit);
  // The tree's transforms are made only for a pivot that needs them.
  if (changed || !m_root || !m_root->hasPivotControls()) return changed;
  TransformMatrix own;
  const TransformMatrix plain = outer.product(*getTransformMatrix(&own, false, edit));
  const TransformMatrix leaf = outerLeaf.product(*getTransformMatrix(&own, true, edit));
  return m_root->updatePivot(plain, leaf, edit);
}

void Instance::getColorTransform(TLabelArg path, bool back, ColorTransform* out) {
  TLabel first, rest;
  if (!ParamList::splitPath(path, &first, &rest) || !m_root || !(first == m_root->getPath().suffix(1)))
    return;
  const QELbase::Owned<ColorTransform> own(getColorTransform(back, 0));
  out->assign(*own);
  m_root->collectColorTransform(rest, back, out);
}
