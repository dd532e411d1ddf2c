// The textures of a component tree for one view: per enabled leaf its
// texture mesh (angled meshes blended, a card's, or merged per face from
// turned copies of the view), appended to the request's one texture mesh,
// and one texture per texture id of the appended faces, equal textures
// shared by index.
#include <cmath>
#include <memory>
#include <utility>

#include "base/Allocation.h"
#include "base/ErrorLog.h"
#include "base/PrimParam.h"
#include "base/Types.h"
#include "content/Component.h"
#include "content/Instance.h"
#include "paramtree/ParamList.h"
#include "paramtree/Vector.h"
#include "render/AngleNames.h"
#include "render/AngleObject.h"
#include "render/MeshAccessor.h"
#include "render/RenderMesh.h"
#include "render/ColorTransform.h"
#include "render/PreTexture.h"
#include "render/RenderTextureMesh.h"
#include "render/Texture.h"
#include "render/TextureSources.h"

namespace {

constexpr const char* kMeshesRoot = "/object data/meshes";
constexpr const char* kTexturesRoot = "/object data/textures";
constexpr int32_t kNearestRings = 2;
constexpr int32_t kNearestShots = 2;
// The shot array in getTextureMesh has to hold each ring's shots: 2 rings of 2 shots make 4.
constexpr int32_t kShotCount = kNearestRings * kNearestShots;

// The variant given, or the component's own of that kind.
TLabel specifierOr(Component& c, int32_t kind, TLabelArg given) {
  return given.length() > 0 ? TLabel(given) : c.getSpecifier(kind);
}

// The stored type must match T exactly. On false *out keeps its value, so callers preset the
// default and may ignore the result.
template <class T>
bool storedValue(Component& c, TLabelArg name, bool searchUp, T* out) {
  const QELapi::Param* p = c.getParamValue(name, searchUp);
  if (!p || p->typeCode() != PrimTraits<T>::kTypeCode) return false;
  *out = static_cast<const QELapi::PrimP<T>*>(p)->get();
  return true;
}

// A flag that is missing or not an integer reads as false.
bool flag(Component& c, TLabelArg name) {
  int v = 0;
  return storedValue(c, name, true, &v) && v != 0;
}

// A copy of the content's parameter at the path, or null.
QELapi::Param* contentCopy(Instance* instance, TLabelArg path) {
  if (!instance) return nullptr;
  QELapi::ParamList* content = instance->openContentList();
  if (!content) return nullptr;
  // Copied while the list is open, then the list is closed at once. Callers own the copy and can
  // keep it without holding the content open.
  QELapi::Param* copy = content->getParam("%Ts", &path);
  instance->closeContentList(false);
  return copy;
}

// Ownership passes to the caller only if the copy is a list; otherwise the holder destroys it on
// return and the result is null.
QELapi::ParamList* listCopy(Instance* instance, TLabelArg path) {
  QELbase::Owned<QELapi::Param> copy(contentCopy(instance, path));
  QELapi::ParamList* list = ParamList::asList(copy.get());
  if (list) copy.release();
  return list;
}

bool hasPlanarMesh(Instance* instance, const TLabel& variantPath) {
  if (!instance) return false;
  QELapi::ParamList* content = instance->openContentList();
  if (!content) return false;
  const bool found = content->exists("%Ts/planar mesh", &variantPath);
  instance->closeContentList(false);
  return found;
}

void viewAngles(const QELapi::Vector& view, double* azimuth, double* elevation) {
  QELbase::TransformMatrix::directionToAngles(view.getX(), view.getY(), view.getZ(), *azimuth, *elevation, true,
                                              true);
}

// The component as the angled shots see it: its frames and its instance's images.
class ShotSource final : public AngledShotSource {
 public:
  explicit ShotSource(Component& component) : m_component(component) {}
  int32_t frameFor(double time, int32_t count) override {
    return m_component.getFrame(TransformContainer::roundToInt(time), count);
  }
  QELapi::Param* contentParam(const TLabel& path) override { return contentCopy(m_component.getInstance(), path); }

 private:
  Component& m_component;
};

// The error log stays quiet on this thread while the guard lives.
struct QuietLog {
  QuietLog() {
    if (QELbase::errorLog) QELbase::errorLog->suppress(true);
  }
  ~QuietLog() {
    if (QELbase::errorLog) QELbase::errorLog->suppress(false);
  }
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;
};

// Works on a copy of the faces and sets them back. Swapping the first and last corner turns (0, 1,
// 2) into (2, 1, 0), the same triangle seen from the other side. Doing it twice restores the
// original.
void reverseWinding(RenderTextureMesh& mesh) {
  QELbase::Vector<QELapi::TextureFace> faces(mesh.faces());
  for (QELapi::TextureFace& face : faces) std::swap(face.vertA, face.vertC);
  mesh.setFaces(faces.empty() ? nullptr : faces.data(), int32_t(faces.size()));
}

double degreesApart(double a, double b) { return QELrender::angleDistance(a, b, false); }

// The pointer leads into the component's stored parameter and is not owned by the caller.
// ImagePaths copies the text at once.
const TLabel* storedText(Component& c, TLabelArg name) {
  const QELapi::Param* p = c.getParamValue(name, true);
  return p && p->typeCode() == uint32_t(QELbase::kTypeString) ? static_cast<const TLabel*>(p) : nullptr;
}

// The image paths of one side: one path for the RGB channel alone, else a
// path per channel. A side needs its texture list unless its paths say all.
struct ImagePaths {
  TLabel rgb;
  TLabel alpha;
  bool complete = false;
  bool any = false;

  // The side is put directly before the name, so it carries its own trailing space: "back " gives
  // "back rgb texture file name", and an empty side gives the front's name.
  ImagePaths(Component& c, const char* side) {
    TLabel name;
    name.format("%stexture file name", side);
    // A single file name settles the side by itself, and the two channel names are then not read.
    if (const TLabel* single = storedText(c, name)) {
      rgb = *single;
      complete = any = true;
      return;
    }
    name.format("%srgb texture file name", side);
    const TLabel* r = storedText(c, name);
    name.format("%salpha texture file name", side);
    const TLabel* a = storedText(c, name);
    if (r) rgb = *r;
    if (a) alpha = *a;
    // With only an RGB path, complete is false and any is true: leafTextures still fetches the
    // texture list, yet already knows that the side exists.
    complete = r && a;
    any = r || a;
  }
};

// The stored mesh of the variant in memory (a stored form hands out its
// records only as copies), as view texture coordinates need it.
RenderMesh* variantMesh(Instance* instance, TLabelArg path, TLabelArg variant) {
  TLabel at;
  at.format("%s%Ts/meshes/%Ts/mesh", kMeshesRoot, &path, &variant);
  const QELbase::Owned<QELapi::Param> copy(contentCopy(instance, at));
  if (!copy || (copy->typeCode() != MeshAccessor::kTypeCode && copy->typeCode() != RenderMesh::kTypeCode))
    return nullptr;
  return QEL_NEW RenderMesh(*static_cast<const QELapi::Mesh*>(copy.get()));
}

// Holds pointers into the mesh and no copies, so the mesh must stay alive and unchanged while the
// result is in use. An empty mesh may give null pointers.
QELrender::FaceGeometry geometryOf(const RenderMesh& mesh) {
  QELrender::FaceGeometry g;
  g.positions = mesh.getVertArray() ? &mesh.getVertArray()->x : nullptr;
  g.vertexCount = mesh.getNumVerts();
  g.faces = mesh.getFaceArray() ? &mesh.getFaceArray()->vertA : nullptr;
  // Counted in 32-bit integers, not bytes, since the faces are walked through a pointer to the
  // first index. A face record of 16 bytes would give a stride of 4.
  g.faceStride = int32_t(sizeof(QELapi::MeshFace) / sizeof(int32_t));
  g.faceCount = mesh.getNumFaces();
  return g;
}

// The turned views of a leaf with several views; firstId is the first
// face's id of the unturned view's texture mesh.
struct TurnedViews {
  QELbase::Vector<Vector> views;
  double firstId = 0.0;
};

// The id travels with its description because the sharing step in leafTextures compares it with
// the first face's id after the id loop has ended.
struct Pending {
  std::unique_ptr<PreTexture> description;
  double id;
};

}  // namespace

// Collects all that the texture needs except its images, which getAngledShots adds later. The
// caller owns the result. Front and back sides are built alike and differ only in the color
// transform.
PreTexture* Component::buildPreTexture(const QELapi::Vector& view, uint32_t time, bool billboard, double opacity,
                                       const ColorTransform* colorTransform) {
  auto description = std::make_unique<PreTexture>();
  // Textures find their content files through the library's installed
  // locator, which is the owner's API object.
  if (m_instance) description->setId(QELbase::IdString(*m_instance->getID()));
  int blend = 0;
  // A billboard never blends, whatever the stored flag says; the flag is then not even read.
  description->setBlend(!billboard && storedValue(*this, "blend", true, &blend) && blend != 0);
  description->setColorTransform(colorTransform);
  // "texture filter" needs no read: a filter control gives no filter here.
  description->setOpacity(opacity);
  description->setViewDirection(view, billboard);
  static constexpr std::pair<const char*, int32_t> kMaterial[] = {
      {"self illumination", 2}, {"shininess", 0}, {"shininess strength", 1}};
  // Only values found as doubles are set; for the others the description keeps its own defaults.
  for (const auto& [name, index] : kMaterial) {
    double v = 0.0;
    if (storedValue(*this, name, true, &v)) description->setParameter(index, v);
  }
  int twoSided = 0;
  // Parameters are reals, so the integer flag becomes 1.0 or 0.0. With no stored flag, parameter 3
  // is left alone.
  if (storedValue(*this, "two sided", true, &twoSided)) description->setParameter(3, twoSided != 0 ? 1.0 : 0.0);
  description->setFrame(int32_t(time));
  return description.release();
}

// Searches this component and then its ancestors; the caller owns the list. *outPath points at the
// path member of the component that had it, so it is valid only as long as that component.
QELapi::ParamList* Component::getTextureList(const TLabel** outPath, bool back, TLabelArg name) {
  const TLabel variant = specifierOr(*this, 1, name);
  const char* word = back ? "back textures" : "textures";
  TLabel path;
  path.format("%s%Ts/%s/%Ts", kTexturesRoot, &m_path, word, &variant);
  if (QELapi::ParamList* list = listCopy(m_instance, path)) {
    if (outPath) *outPath = &m_path;
    return list;
  }
  // The name goes up as it was given. If it was empty, each ancestor uses its own texture
  // specifier.
  if (m_parent)
    if (QELapi::ParamList* list = m_parent->getTextureList(outPath, back, name)) return list;
  // Only a missing front list is an error; a component without a back side is normal.
  if (!back)
    logError("Component::getTextureList:  could not get Texture List %s%Ts/%s/%Ts", kTexturesRoot, &m_path, word,
             &variant);
  return nullptr;
}

// Tries three sources in order: the variant's stored list of angled meshes, a card, and the
// parent. A list that exists but yields no mesh ends in null, without trying the other two. The
// caller owns the result.
QELapi::TextureMesh* Component::getTextureMesh(bool blend, uint32_t time, const QELapi::Vector& view, bool billboard,
                                               bool mirror, TLabelArg meshName, TLabelArg textureName) {
  const TLabel mesh = specifierOr(*this, 0, meshName);
  const TLabel texture = specifierOr(*this, 1, textureName);
  TLabel variantPath;
  variantPath.format("%s%Ts/meshes/%Ts", kMeshesRoot, &m_path, &mesh);
  TLabel listPath;
  listPath.format("%Ts/%Ts/textureMeshList", &variantPath, &texture);
  double azimuth = 0.0, elevation = 0.0;
  viewAngles(view, &azimuth, &elevation);
  QELbase::Owned<RenderTextureMesh> result;
  if (QELbase::Owned<QELapi::ParamList> list{listCopy(m_instance, listPath)}) {
    // The fixed azimuth replaces the view's before shots are chosen and weighted, so turning the
    // view around a billboard with stored meshes does not change its texture mesh.
    if (billboard) azimuth = PreTexture::kBillboardAzimuth;
    int32_t frame = getFrame(TransformContainer::roundToInt(double(time)), QELrender::timeStepCount(*list));
    AngleObject shots[kShotCount];
    if (!AngleObject::angleObjectsGet(*list, &frame, elevation, azimuth, kNearestRings, kNearestShots, shots))
      return nullptr;
    QELrender::sortAngleObjects(shots, kShotCount);
    QELrender::weightAngleObjects(shots, kShotCount, elevation, azimuth);
    // Some of the four slots may hold no texture mesh; one is enough to blend from, and none is a
    // failure.
    bool any = false;
    for (const AngleObject& shot : shots) any = any || QELrender::asTextureMesh(shot.shot.get());
    if (!any) return nullptr;
    result.reset(QEL_NEW RenderTextureMesh());
    result->blendTextureMeshes(blend, shots, kShotCount);
  } else if (hasPlanarMesh(m_instance, variantPath)) {
    result.reset(QEL_NEW RenderTextureMesh());
    // The flag uses the same limit as buildCard, two views or more, so the card and its texture
    // mesh are built for the same case.
    if (!result->buildBillboardTextureMesh(getNumViews() >= 2, azimuth)) return nullptr;
  } else if (m_parent) {
    // Asks the parent for an unmirrored mesh whatever mirror says. The winding is reversed once
    // below; if the parent reversed it as well, the two would cancel out.
    QELbase::Owned<QELapi::TextureMesh> inherited(
        m_parent->getTextureMesh(blend, time, view, billboard, false, meshName, textureName));
    if (!inherited) return nullptr;
    // Copied into a RenderTextureMesh, the type that reverseWinding can change.
    result.reset(QEL_NEW RenderTextureMesh(*inherited));
  } else {
    return nullptr;
  }
  if (mirror) reverseWinding(*result);
  return result.release();
}

// Walks the enabled tree, passing transforms, colors and opacity down, and lets each leaf append
// to out and textures. A failure stops the whole walk, and what earlier leaves appended stays in
// both.
bool Component::getTextures(const QELapi::Vector& view, uint32_t time, double opacity,
                            const QELbase::TransformMatrix& outer, const QELbase::TransformMatrix& outerLeaf,
                            const ColorTransform& frontColor, const ColorTransform& backColor, TextureList& textures,
                            RenderTextureMesh& out, bool firstOnly) {
  if (!isEnabled()) return true;
  QELbase::TransformMatrix own;
  // One scratch matrix serves both lines: the first product is stored in plain before own is
  // filled again with the leaf matrix. As in buildRenderMeshes, the two chains stay apart until
  // the leaf.
  const QELbase::TransformMatrix plain = outer.product(*getTransformMatrix(&own, false, false));
  const QELbase::TransformMatrix leaf = outerLeaf.product(*getTransformMatrix(&own, true, false));
  QELbase::Owned<ColorTransform> front(getColorTransform(false, frontColor.count()));
  // The component's own color transform comes first and the inherited one is composed onto it. It
  // is created with the inherited one's count, so the two match in size.
  front->compose(frontColor);
  QELbase::Owned<ColorTransform> back(getColorTransform(true, backColor.count()));
  back->compose(backColor);
  double ownOpacity = 1.0;
  // Opacities multiply on the way down: 0.5 on a parent and 0.5 on its child make 0.25 at the
  // leaf.
  if (getReal("opacity", false, &ownOpacity)) opacity *= ownOpacity;
  if (hasNoChildren()) return leafTextures(view, time, opacity, plain.product(leaf), *front, *back, textures, out);
  for (Component* child : getChildren()) {
    // Tested between children only, so the first leaf that yields textures still adds its full
    // set. Textures already in the list before the call count as well.
    if (firstOnly && !textures.empty()) break;
    if (!child->getTextures(view, time, opacity, plain, leaf, *front, *back, textures, out, firstOnly)) return false;
  }
  return true;
}

// Works in stages: get the texture mesh, append it to out, describe a texture for each id, then
// make the textures and share equal ones. The order matters because the append hands out the ids
// and the provisional texture indexes that the later stages use.
bool Component::leafTextures(const QELapi::Vector& view, uint32_t time, double opacity,
                             const QELbase::TransformMatrix& full, const ColorTransform& front,
                             const ColorTransform& back, TextureList& textures, RenderTextureMesh& out) {
  const TLabel mesh = specifierOr(*this, 0, "");
  const TLabel texture = specifierOr(*this, 1, "");
  const TLabel backTexture = specifierOr(*this, 2, "");
  const int32_t n = getNumViews();
  // The view in this component's frame, taken as a point.
  double local[3] = {view.getX(), view.getY(), view.getZ()};
  QELbase::TransformMatrix inverse(full);
  // If the placement cannot be inverted, the view is used as it came, as turnedCard also does.
  if (inverse.invert()) inverse.transformPoint(local);
  const Vector localView(local[0], local[1], local[2]);
  const bool blend = flag(*this, "blend");
  const bool billboard = flag(*this, "billboard");
  // Matches placeMesh, which flips the faces of the geometry under the same test, so both meshes
  // keep the same winding.
  const bool mirror = full.isMirroring();
  QELbase::Owned<QELapi::TextureMesh> tm(getTextureMesh(blend, time, localView, billboard, mirror, mesh, texture));
  if (!tm) {
    logError("Component::getTextures:  could not get TextureMesh %Ts/%Ts/%Ts", &m_path, &mesh, &texture);
    return false;
  }
  TurnedViews turned;
  if (n >= 2) {
    // On success tm holds the merged mesh in place of the unturned one, and turned.views has n
    // entries for the id loop below.
    if (!mergeTurnedViews(blend, time, localView, billboard, mirror, mesh, texture, n, tm, turned.views,
                          &turned.firstId))
      return false;
  }
  // Both marks are taken before the append. They tell this leaf's faces and textures from those of
  // earlier leaves when indexes are remapped.
  const int32_t firstFace = out.getNumFaces();
  const int32_t s0 = int32_t(textures.size());
  QELbase::Vector<double> ids;
  if (!appendTextureMesh(out, *tm, s0, ids)) {
    logError("Component::getTextures:  could not integrate TextureMesh for component %Ts", &m_path);
    return false;
  }
  tm.reset();
  const ImagePaths frontPaths(*this, "");
  const ImagePaths backPaths(*this, "back ");
  QELbase::Owned<QELapi::ParamList> frontList;
  // Without complete paths the front needs its list, and a missing one fails the leaf. With
  // complete paths the list stays null and is not looked up.
  if (!frontPaths.complete) {
    frontList.reset(getTextureList(nullptr, false, texture));
    if (!frontList) {
      logError("Component::getTextures:  could not get Texture List for component %Ts", &m_path);
      return false;
    }
  }
  QELbase::Owned<QELapi::ParamList> backList;
  if (!backPaths.complete) {
    // The back is optional, so the search runs with the log quiet. A null list means no back side
    // unless a stored path names one.
    const QuietLog quiet;
    backList.reset(getTextureList(nullptr, true, backTexture));
  }
  const bool hasBack = backList || backPaths.any;
  double azimuth0 = 0.0;
  if (n >= 2 && (frontList || backList)) {
    double elevation = 0.0;
    viewAngles(localView, &azimuth0, &elevation);
  }
  ShotSource source(*this);
  QELbase::Vector<Pending> pending;
  for (const double id : ids) {
    const QELapi::Vector* idView = &localView;
    // A merged mesh has faces from several turned views. Each id is traced back to the view it
    // came from, so its images are chosen for that direction and not for the unturned one.
    if (n >= 2) idView = &turned.views[size_t(nearestTurn(id, azimuth0, n))];
    std::unique_ptr<PreTexture> pt(buildPreTexture(*idView, time, billboard, opacity, &front));
    bool filled = pt->getAngledShots(source, frontList.get(), double(time), frontPaths.rgb, frontPaths.alpha);
    if (filled && hasBack) {
      PreTexture* ptBack = buildPreTexture(*idView, time, billboard, opacity, &back);
      pt->setBackTexture(ptBack);
      filled = ptBack->getAngledShots(source, backList.get(), double(time), backPaths.rgb, backPaths.alpha);
    }
    // All descriptions are filled before the first texture is made, so a failure here adds none of
    // this leaf's textures to the list.
    if (!filled) {
      logError("Component::getTextures:  could not get images for component %Ts", &m_path);
      return false;
    }
    pending.push_back(Pending{std::move(pt), id});
  }
  frontList.reset();
  backList.reset();
  for (Pending& p : pending) {
    QELbase::Owned<Texture> made(QEL_NEW Texture());
    made->setFromPreTexture(*p.description);
    // Freed as soon as its texture exists, so descriptions do not pile up beside the finished
    // textures.
    p.description.reset();
    const TLabelArg identity(*made->identityString());
    // Searches the whole list and not just this leaf's part, so leaves with equal textures share
    // one entry.
    size_t j = 0;
    while (j < textures.size() && TLabel::compareText(*textures[j]->identityString(), identity) != 0) ++j;
    if (j == textures.size()) {
      // The holder keeps ownership until the pointer is in the list; if the push throws, the
      // texture is still freed.
      textures.push_back(made.get());
      made.release();
      continue;
    }
    const bool sameLeaf = int32_t(j) >= s0;
    // The current list size is the provisional index of this texture, so each remap must also
    // close the gap it leaves. With s0 = 3 and three ids, if the second equals texture 1, index 4
    // goes to 1, and the third texture is then pushed at 4. The last argument is true only for a
    // texture shared within this leaf whose id is more than 90 degrees from the first face's.
    out.remapTextureIndex(firstFace, int32_t(textures.size()), int32_t(j),
                          sameLeaf && degreesApart(turned.firstId, p.id) > 90.0);
  }
  return true;
}

// Finds which of n evenly spaced turns lies nearest to the id, counted from azimuth0. With n = 4,
// azimuth0 = 30 and id = 290, d is 260, which truncates to turn 2 (180); turn 3 (270) is nearer,
// so the result is 3.
int32_t Component::nearestTurn(double id, double azimuth0, int32_t n) {
  const double step = 360.0 / n;
  double d = id - azimuth0;
  if (d < 0.0) d += 360.0;
  // Non-finite or far ids would truncate out of range.
  int32_t k = std::isfinite(d) && d >= 0.0 && d < 360.0 ? int32_t(d / step) : 0;
  // Truncation gives the turn below d, so the next one up is compared too; on a tie the lower turn
  // stays.
  if (degreesApart((k + 1) * step, d) < degreesApart(k * step, d)) ++k;
  // The turn after the last is the first again: with n = 4 and d = 340, k rises from 3 to 4 and
  // wraps to 0. The result is thus a valid index into the n views.
  return k >= n || k < 0 ? 0 : k;
}

// Makes one texture mesh per turned view and merges them by face into one. It takes tm over as the
// unturned view's mesh, so after a later failure tm is empty and the caller must give up, as
// leafTextures does.
bool Component::mergeTurnedViews(bool blend, uint32_t time, const Vector& localView, bool billboard, bool mirror,
                                 TLabelArg mesh, TLabelArg texture, int32_t n,
                                 QELbase::Owned<QELapi::TextureMesh>& tm, QELbase::Vector<Vector>& views,
                                 double* firstId) {
  // Fetched before tm is moved away, so a missing mesh leaves tm as it was.
  const QELbase::Owned<RenderMesh> geometry(variantMesh(m_instance, m_path, mesh));
  if (!geometry) {
    logError("Component::getTextures:  could not get Mesh for %Ts/%Ts", &m_path, &mesh);
    return false;
  }
  QELbase::TransformMatrix turn;
  turn.identity();
  // One turn about the z axis by an equal share of the circle, 90 degrees for n = 4.
  turn.rotate(0.0, 0.0, 1.0, 360.0 / n);
  views.assign(size_t(n), localView);
  // Each view is made by turning the one before it, so entry i is turned i times, and entry 0 is
  // the view as given. nearestTurn returns indexes in this same order.
  for (int32_t i = 1; i < n; ++i) {
    double p[3] = {views[size_t(i - 1)].getX(), views[size_t(i - 1)].getY(), views[size_t(i - 1)].getZ()};
    turn.transformPoint(p);
    views[size_t(i)].set(p[0], p[1], p[2]);
  }
  QELbase::Vector<QELbase::Owned<QELapi::TextureMesh>> turned(static_cast<size_t>(n));
  // The unturned mesh already exists and is reused, so only n - 1 more are fetched.
  turned[0] = std::move(tm);
  for (int32_t i = 1; i < n; ++i) {
    turned[size_t(i)].reset(getTextureMesh(blend, time, views[size_t(i)], billboard, mirror, mesh, texture));
    if (!turned[size_t(i)]) {
      logError("Component::getTextures:  could not get reflected TextureMesh for component %Ts", &m_path);
      return false;
    }
  }
  QELbase::Vector<const QELapi::TextureMesh*> meshes(static_cast<size_t>(n));
  // Plain pointers for the merge call; the turned array keeps ownership and must live until the
  // call returns.
  for (int32_t i = 0; i < n; ++i) meshes[size_t(i)] = turned[size_t(i)].get();
  const QELrender::FaceGeometry faces = geometryOf(*geometry);
  QELbase::Owned<RenderTextureMesh> merged(QEL_NEW RenderTextureMesh());
  // Also sets *firstId, which leafTextures later compares with each shared texture's id.
  if (!merged->buildViewTextureMesh(meshes.data(), n, &faces, &localView, firstId)) {
    logError("Component::getTextures:  could not merge reflected TextureMeshes for component %Ts", &m_path);
    return false;
  }
  tm.reset(merged.release());
  return true;
}
