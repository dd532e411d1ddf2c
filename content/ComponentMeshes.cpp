// A component's mesh variants: stored meshes, transforms and pivots, the card
// turned to the view, and the placing of the tree's meshes into one render
// mesh.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/PrimParam.h"
#include "base/TransformMatrix.h"
#include "base/Types.h"
#include "content/Component.h"
#include "content/Instance.h"
#include "render/MeshAccessor.h"
#include "render/RenderMesh.h"

namespace {

using QELbase::TransformMatrix;

// Entries sit at this root, then the component path, "/meshes/", the variant name and the entry.
// With path "/arm" and variant "default", the stored mesh is at "/object
// data/meshes/arm/meshes/default/mesh".
constexpr const char* kVariantsRoot = "/object data/meshes";
// Given to a stored render mesh whose variant has no double under "mesh smoothing". An edit mesh
// without a stored angle keeps the one it came with.
constexpr double kDefaultSmoothing = 30.0;

// A mesh may be stored in either of two forms. Both are used through the common Mesh interface, so
// callers test here before they cast to it.
bool isMesh(const QELapi::Param* p) {
  return p && (p->typeCode() == MeshAccessor::kTypeCode || p->typeCode() == RenderMesh::kTypeCode);
}

// Takes over p: a matrix is handed on to the caller, and a parameter of another type is destroyed
// here. The caller must not use p after the call.
TransformMatrix* asTransform(QELapi::Param* p) {
  if (p && p->typeCode() == TransformMatrix::kTypeCode) return static_cast<TransformMatrix*>(p);
  QELbase::destroy(p);
  return nullptr;
}

// Accepts a double and converts nothing, so a stored integer counts as absent. On false, *out is
// untouched, which lets a caller load its default first.
bool realOf(const QELapi::Param* p, double* out) {
  if (!p || p->typeCode() != uint32_t(QELbase::kTypeDouble)) return false;
  *out = static_cast<const QELapi::PrimP<double>*>(p)->get();
  return true;
}

// Indexes run from 0 to nv - 1: with 4 vertices, a face (0, 2, 4) fails on the 4. A mesh without
// faces passes, since there is nothing to fail.
bool facesInside(const RenderMesh& mesh) {
  const int32_t nv = mesh.getNumVerts();
  const QELapi::MeshFace* faces = mesh.getFaceArray();
  const auto inside = [nv](int32_t index) { return index >= 0 && index < nv; };
  return std::all_of(faces, faces + mesh.getNumFaces(), [&](const QELapi::MeshFace& f) {
    return inside(f.vertA) && inside(f.vertB) && inside(f.vertC);
  });
}

}  // namespace

// Holds the content list open for its own lifetime and reads the entries of one variant. It keeps
// references to the path and name, so both must outlive it. It cannot be copied, because two
// readers would close the same list twice.
class Component::VariantReader {
 public:
  VariantReader(Instance* instance, const TLabel& path, const TLabel& name)
      : m_instance(instance), m_path(path), m_name(name) {
    if (m_instance) m_content = m_instance->openContentList();
  }
  ~VariantReader() {
    // Closes only what the constructor opened; a list that did not open needs no closing.
    if (m_content) m_instance->closeContentList(false);
  }
  VariantReader(const VariantReader&) = delete;
  VariantReader& operator=(const VariantReader&) = delete;

  bool isOpen() const { return m_content != nullptr; }
  bool has(const char* entry) const {
    return m_content && m_content->exists("%s%Ts/meshes/%Ts/%s", kVariantsRoot, &m_path, &m_name, entry);
  }
  // A copy of the entry, owned by the caller, or null.
  QELapi::Param* copy(const char* entry) const {
    return m_content ? m_content->getParam("%s%Ts/meshes/%Ts/%s", kVariantsRoot, &m_path, &m_name, entry)
                     : nullptr;
  }
  // Version 7 and 8 files keep the card's placement in the render transform
  // when the card has neither its own transform nor a guide.
  bool placesCardByRenderTransform() const {
    // Dereferences the instance unchecked, so call it only on a reader whose isOpen() is true.
    const int32_t version = m_instance->getContentVersion();
    return (version == 7 || version == 8) && has("planar mesh") && !has("planar transform matrix") &&
           !has("planar guide");
  }
  // The stored mesh as a render mesh, or null; *refused tells a mesh whose
  // faces index outside its vertices (logged).
  RenderMesh* mesh(const char* entry, Component& owner, bool* refused) const {
    // Owns the copy for this call only. The result is a separate RenderMesh, so it outlives both
    // the copy and the reader.
    QELbase::Owned<QELapi::Param> stored(copy(entry));
    if (!isMesh(stored.get())) return nullptr;
    QELbase::Owned<RenderMesh> out(QEL_NEW RenderMesh());
    // A failed copy returns null without setting *refused, so getMesh treats it like an absent
    // mesh and goes on to the parent. *refused is only ever set to true here; the caller must
    // start it at false.
    if (!out->copyFrom(*static_cast<const QELapi::Mesh*>(stored.get()))) return nullptr;
    if (!facesInside(*out)) {
      owner.logError("Component::getMesh:  \"%s\" of variant \"%Ts\" at \"%Ts\" has a face outside its %d vertices",
                     entry, &m_name, &m_path, out->getNumVerts());
      *refused = true;
      return nullptr;
    }
    return out.release();
  }

 private:
  Instance* m_instance;
  const TLabel& m_path;
  const TLabel& m_name;
  QELapi::ParamList* m_content = nullptr;
};

// Kinds 0, 1 and 2 pick the mesh, texture and back texture names. An unknown kind, a value that is
// not a string and an empty string all give "default", so the result can always be used as a path
// step.
TLabel Component::getSpecifier(int32_t kind) {
  static const char* const kNames[] = {"mesh specifier", "texture specifier", "back texture specifier"};
  if (kind >= 0 && kind < 3) {
    const QELapi::Param* p = getParamValue(kNames[kind], true);
    if (p && p->typeCode() == uint32_t(QELbase::kTypeString) && static_cast<const TLabel*>(p)->length() > 0)
      return *static_cast<const TLabel*>(p);
  }
  return TLabel("default");
}

// An empty name means the component's own mesh specifier. Lookups that climb to the parent pass
// the resolved name on, so the parent searches for the same variant and not for the one its own
// specifier names.
TLabel Component::variantName(TLabelArg meshName) { return meshName.length() == 0 ? getSpecifier(0) : TLabel(meshName); }

// A view count of -1 means not counted yet, and buildCard then fetches it. The mesh name is
// cleared too, so refreshCard has to set it again after each drop.
void Component::dropCard() {
  QELbase::destroy(m_card);
  m_card = nullptr;
  m_cardMeshName.clear();
  m_cardViewCount = -1;
  m_cardHasGuide = 0;
}

Vector* Component::getMeshPivot(Vector* out, TLabelArg meshName) {
  out->set(0.0, 0.0, 0.0);
  // The inner block closes this component's content list before the parent is asked, as the parent
  // opens a list for itself. A variant with no pivot of its own thus inherits one, and with no
  // ancestor left the pivot stays at zero.
  const TLabel name = variantName(meshName);
  {
    const VariantReader variant(m_instance, m_path, name);
    if (!variant.isOpen()) return out;
    QELbase::Owned<QELapi::Param> pivot(variant.copy("pivot"));
    if (pivot && pivot->typeCode() == Vector::kTypeCode) {
      *out = *static_cast<const QELapi::Vector*>(pivot.get());
      return out;
    }
  }
  return m_parent ? m_parent->getMeshPivot(out, name) : out;
}

// Combines the variant's "transform matrix" with its edit or render matrix; either may be missing,
// and null means both are. The caller owns the result. Unlike the pivot and the mesh, it is not
// sought in the parent.
TransformMatrix* Component::getMeshTransform(TLabelArg meshName, bool edit) {
  const TLabel name = variantName(meshName);
  const VariantReader variant(m_instance, m_path, name);
  if (!variant.isOpen()) return nullptr;
  QELbase::Owned<TransformMatrix> s(asTransform(variant.copy(edit ? "edit transform matrix" : "render transform matrix")));
  if (s && !edit && variant.placesCardByRenderTransform()) {
    // The card took the rest of this transform; only its height stays.
    const double height = s->get(2, 3);
    s->identity();
    s->set(2, 3, height);
  }
  QELbase::Owned<TransformMatrix> t(asTransform(variant.copy("transform matrix")));
  if (!s) return t.release();
  // The edit or render matrix is the right-hand, inner factor, as a child's matrix is in
  // childTransforms. Swapping the two would change the result whenever they do not commute.
  if (t) *t = t->product(*s);
  return t ? t.release() : s.release();
}

// Run before m_card is used, as the cached card is valid for one variant name and one view count.
// A new name leaves the count at -1 for buildCard to fill; a changed count under the same name is
// recorded here at once.
void Component::refreshCard(const TLabel& name) {
  if (name != m_cardMeshName) {
    dropCard();
    m_cardMeshName = name;
  } else if (const int32_t views = getNumViews(); views != m_cardViewCount) {
    dropCard();
    m_cardMeshName = name;
    m_cardViewCount = views;
  }
}

// Leaves m_card null when the variant has no planar mesh, and getMesh then goes on to the parent.
// The card is stored unturned, with its placement already applied, so later views can start from
// it.
void Component::buildCard(const VariantReader& variant) {
  m_cardHasGuide = 0;
  if (!variant.has("planar mesh")) return;
  if (m_cardViewCount < 0) m_cardViewCount = getNumViews();
  // A unit card; the flag tells a component with several views, so a count going from 1 to 2 needs
  // a new card. refreshCard sees to that.
  QELbase::Owned<RenderMesh> card(QEL_NEW RenderMesh(1.0, 1.0, m_cardViewCount > 1));
  QELbase::Owned<TransformMatrix> p(asTransform(variant.copy("planar transform matrix")));
  const bool hasGuide = variant.has("planar guide");
  if (!p && !hasGuide && variant.placesCardByRenderTransform()) {
    p.reset(QEL_NEW TransformMatrix());
    // The card keeps the render transform but for its height.
    if (QELbase::Owned<TransformMatrix> render(asTransform(variant.copy("render transform matrix"))); render) {
      // Copies the 3 by 3 part and, below, the x and y translation. Entry (2, 3) is left out
      // because getMeshTransform still returns it.
      for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) p->set(i, j, render->get(i, j));
      p->set(0, 3, render->get(0, 3));
      p->set(1, 3, render->get(1, 3));
    }
  }
  if (p) card->transform(*p, m_cardViewCount == 2 && m_instance->getContentType() > 2);
  m_card = card.release();
  m_cardHasGuide = hasGuide;
}

QELapi::Mesh* Component::turnedCard(const VariantReader& variant, const TLabel& name, const Vector& view,
                                    const TransformMatrix& accumulated) {
  // Turns a copy, because m_card is reused for the next view and turning it in place would add up
  // from call to call.
  QELbase::Owned<RenderMesh> result(QEL_NEW RenderMesh(*m_card));
  double local[3] = {view.getX(), view.getY(), view.getZ()};
  // A singular placement has no frame to take the view into: it stays.
  if (TransformMatrix inverse; invertTransform(accumulated, &inverse)) inverse.transformPoint(local);
  QELbase::Owned<QELapi::Param> guide(m_cardHasGuide ? variant.copy("planar guide") : nullptr);
  const QELapi::Mesh* guideMesh = isMesh(guide.get()) ? static_cast<const QELapi::Mesh*>(guide.get()) : nullptr;
  // Each variant name is recorded after its first failure, so repeated drawing does not report the
  // same guide again. The card is returned even when the turn reports failure.
  const bool told = std::find(m_guideMissesTold.begin(), m_guideMissesTold.end(), name) != m_guideMissesTold.end();
  if (!result->viewDependentTransform(Vector(local[0], local[1], local[2]), guideMesh, !told) && !told)
    m_guideMissesTold.push_back(name);
  return result.release();
}

// Looks for a mesh in a fixed order: the edit mesh alone when editing, otherwise a stored mesh,
// then a card, and last the parent under the same variant name. The caller owns the result.
QELapi::Mesh* Component::getMesh(bool edit, TLabelArg meshName, bool* existsOut, const Vector& view,
                                 const TransformMatrix& accumulated) {
  const TLabel name = variantName(meshName);
  QELapi::Mesh* result = nullptr;
  {
    const VariantReader variant(m_instance, m_path, name);
    if (!variant.isOpen()) return nullptr;
    // A query for this component alone: the parent is not asked and no mesh is returned. If the
    // content list does not open, *existsOut is not written, so the caller should set it
    // beforehand.
    if (existsOut) {
      *existsOut = variant.has(edit ? "editMesh" : "mesh");
      return nullptr;
    }
    bool refused = false;
    double smoothing = kDefaultSmoothing;
    if (edit) {
      result = variant.mesh("editMesh", *this, &refused);
      QELbase::Owned<QELapi::Param> angle(variant.copy("editMesh smoothing"));
      if (result && realOf(angle.get(), &smoothing)) result->setSmoothingAngle(smoothing);
    } else {
      // Must come before the test of m_card, or a card of another variant could be returned for
      // this name.
      refreshCard(name);
      if (!m_card && variant.has("mesh")) {
        result = variant.mesh("mesh", *this, &refused);
        QELbase::Owned<QELapi::Param> angle(variant.copy("mesh smoothing"));
        realOf(angle.get(), &smoothing);
        if (result) result->setSmoothingAngle(smoothing);
      } else if (!m_card) {
        buildCard(variant);
      }
      if (m_card && !result) result = turnedCard(variant, name, view, accumulated);
    }
    // A refused mesh ends the search with null. Going on would hide the bad mesh behind the
    // parent's one.
    if (result || refused) return result;
  }
  return m_parent ? m_parent->getMesh(edit, name, nullptr, view, accumulated) : nullptr;
}

// Plain and leaf matrices are chained separately down the tree and multiplied together only at a
// leaf. For three levels the full placement is P1 P2 P3 L1 L2 L3, not P1 L1 P2 L2 P3 L3. The
// outputs are written before the outer matrices are read, so they must not be the same objects.
void Component::childTransforms(const TransformMatrix& outer, const TransformMatrix& outerLeaf, bool edit,
                                TransformMatrix* plain, TransformMatrix* leaf) {
  getTransformMatrix(plain, false, edit);
  getTransformMatrix(leaf, true, edit);
  *plain = outer.product(*plain);
  *leaf = outerLeaf.product(*leaf);
}

bool Component::placeMesh(RenderMesh* out, const TransformMatrix& full, bool edit, const Vector& view) {
  QELbase::Owned<QELapi::Mesh> found(getMesh(edit, "", nullptr, view, full));
  if (!found) return false;
  QELbase::Owned<RenderMesh> mesh;
  // A RenderMesh is taken over as it is, since getMesh gives it away; the other form is first
  // copied into one that can be changed.
  if (found->typeCode() == RenderMesh::kTypeCode) {
    mesh.reset(static_cast<RenderMesh*>(found.release()));
  } else {
    mesh.reset(QEL_NEW RenderMesh());
    if (!mesh->copyFrom(*found)) return false;
  }
  mesh->transform(full, false);
  // A mirroring placement reverses the turning sense of the faces; flipping them restores it.
  if (full.isMirroring()) mesh->flipFaces();
  const int32_t nv = mesh->getNumVerts();
  const int32_t nf = mesh->getNumFaces();
  // The sum is made in 64 bits, as it could overflow 32. Once it passes, an index below nv can be
  // shifted by m_firstVertex without overflow.
  if (int64_t(m_firstVertex) + nv > INT32_MAX) return false;
  QELbase::Vector<QELapi::MeshFace> faces(mesh->getFaceArray(), mesh->getFaceArray() + nf);
  // Face indexes count from the mesh's own first vertex, while out holds many meshes. With
  // m_firstVertex at 100, face (0, 1, 2) becomes (100, 101, 102).
  for (QELapi::MeshFace& f : faces) {
    f.vertA += m_firstVertex;
    f.vertB += m_firstVertex;
    f.vertC += m_firstVertex;
  }
  if (!out->putVerts(mesh->getVertArray(), m_firstVertex, nv) || !out->putFaces(faces.data(), m_firstFace, nf))
    return false;
  // The shared mesh has one smoothing angle, and the largest of the placed meshes wins: 30
  // followed by 45 gives 45, and a later 20 changes nothing.
  if (mesh->getSmoothingAngle() > out->getSmoothingAngle()) out->setSmoothingAngle(mesh->getSmoothingAngle());
  // Cleared only after vertices and faces are both in, so a placement that failed stays pending.
  m_meshPending = 0;
  return true;
}

RenderMesh* Component::buildRenderMeshes(RenderMesh* out, const TransformMatrix& outer,
                                         const TransformMatrix& outerLeaf, bool edit, bool force,
                                         const Vector& view) {
  if (!isEnabled()) return out;
  // A forced walk gives each component its place at the current end of out, so leaves follow one
  // another in tree order. Later walks write into those same places; a negative place means none
  // was ever given, and the walk fails.
  if (force) {
    m_firstVertex = out->getNumVerts();
    m_firstFace = out->getNumFaces();
  } else if (m_firstVertex < 0 || m_firstFace < 0) {
    return nullptr;
  }
  const bool walk = m_changed || force;
  TransformMatrix plain, leaf;
  if (walk) childTransforms(outer, outerLeaf, edit, &plain, &leaf);
  if (hasNoChildren() && (m_meshPending || force) && !placeMesh(out, plain.product(leaf), edit, view))
    return nullptr;
  if (!walk) return out;
  for (Component* c : getChildren()) c->buildRenderMeshes(out, plain, leaf, edit, force, view);
  // Cleared after the children have been walked, since the flag is what lets an unforced walk go
  // below this component.
  m_changed = 0;
  return out;
}

bool Component::hasPivotControls() {
  if (getParamControl("pivot direction", false) || getParamControl("pivot distance", false)) return true;
  const ComponentList children = getChildren();
  return std::any_of(children.begin(), children.end(), [](Component* c) { return c->hasPivotControls(); });
}

// Writes four numbers per component, a parent before its children. A component with two leaves
// gives 12 numbers, with the leaves' starting at 4 and 8.
void Component::saveWalkState(QELbase::Vector<int32_t>& out) const {
  out.insert(out.end(), {m_firstVertex, m_firstFace, m_meshPending, m_changed});
  for (const Component* c : getChildrenConst()) c->saveWalkState(out);
}

// Reads in the order saveWalkState wrote, moving *at past its own four numbers before the children
// read theirs. The tree must have the same shape as when it was saved, and the buffer must hold
// four numbers for each component.
void Component::restoreWalkState(const int32_t** at) {
  m_firstVertex = (*at)[0];
  m_firstFace = (*at)[1];
  m_meshPending = uint8_t((*at)[2]);
  m_changed = uint8_t((*at)[3]);
  *at += 4;
  for (Component* c : getChildren()) c->restoreWalkState(at);
}

// Each step of the path names a child, and the component reached when nothing is left to split
// answers with its own mesh pivot. A step that names no child gives the zero vector.
Vector* Component::getParamPivot(Vector* out, TLabelArg paramPath, const TransformMatrix& outer,
                                 const TransformMatrix& outerLeaf, bool edit) {
  TLabel first, rest;
  if (!ParamList::splitPath(paramPath, &first, &rest)) return getMeshPivot(out, "");
  if (Component* c = child(first)) return c->getParamPivot(out, rest, outer, outerLeaf, edit);
  out->set(0.0, 0.0, 0.0);
  return out;
}

// The component's own pivot goes first, then the children in order; the search stops at the first
// one that reports an update.
bool Component::updatePivot(const TransformMatrix& outer, const TransformMatrix& outerLeaf, bool edit) {
  if (TransformContainer::updatePivot(outer, outerLeaf, edit)) return true;
  const ComponentList children = getChildren();
  // The children's transforms are made only for a pivot that needs them.
  if (std::none_of(children.begin(), children.end(), [](Component* c) { return c->hasPivotControls(); }))
    return false;
  TransformMatrix plain, leaf;
  childTransforms(outer, outerLeaf, edit, &plain, &leaf);
  return std::any_of(children.begin(), children.end(),
                     [&](Component* c) { return c->updatePivot(plain, leaf, edit); });
}
