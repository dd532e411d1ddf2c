// Component (type code 29): one node of a placed item's tree. The tree
// mirrors the content's "/object data/meshes" lists: a component with path P
// finds its own list at "/object data/meshes" + P, holding "meshes" (its mesh
// variants) and one sublist per child component. Through its transform part
// it resolves parameters: its own links, paths into children, then its
// parent and the instance.
//
// Binary body, little-endian, at increasing offsets (the enclosing form
// writes the type code 29 in front):
//   0 i32 firstVertex | 4 i32 firstFace | 8 u8 meshPending | 9 u8 changed
//   10 path as a string record | the links in the plain list form
//   | the children in the plain list form (name, code 29, body each)
// size = 10 + the three records.
//
// Child entries that are not components stay in the list; every walk skips
// them. A component belongs to one instance and runs inside its locking.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "content/TransformContainer.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/Vector.h"
#include "qel/Mesh.h"
#include "qel/Object.h"

class ColorTransform;
class PreTexture;
class RenderMesh;
class RenderTextureMesh;
class Texture;

namespace QELapi {
class TextureMesh;
}

// Hosts destroy parameters through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class Component : public QELapi::Param, public TransformContainer, public QELbase::Allocated {
 public:
  static constexpr uint32_t kTypeCode = 29;
  static constexpr int32_t kMinBodySize = 10 + 4 + 4 + 4;
  // Levels of components built from content below the root; deeper lists
  // are left out, so hostile nesting cannot exhaust the stack.
  static constexpr int32_t kMaxDepth = 64;
  using ComponentList = QELbase::Vector<Component*>;

  Component();
  // A new node of the instance's tree, its path the parent's (or empty)
  // plus "/" and the name; marked as pending and changed.
  Component(Instance* instance, TLabelArg name, Component* parent);
  Component(const Component& other);
  Component& operator=(const Component&) = delete;
  ~Component() override;

  // Slots 0 to 8 (QELapi::Param).
  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // Reads nothing: a component has no text form.
  bool readText(QELapi::Creator& creator) override;
  // Fields read before a failure keep their new values.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  // "num views" (search-up), rounded half up; 1 when absent or above 10000.
  virtual int32_t getNumViews();
  // Every field to its initial state, except path, links and children.
  virtual void reset();
  // The list adopts the object under the name.
  virtual bool addChild(TLabelArg name, QELapi::Param* child);
  // Links the parameter (a path below this component goes to the child it
  // names) to the control key.
  virtual void setParamLink(TLabelArg name, TLabelArg key);
  virtual void refresh() {}
  // The child components in list order, borrowed.
  virtual ComponentList getChildren();
  virtual QELbase::Vector<const Component*> getChildrenConst() const;
  virtual Component* getParent() const { return m_parent; }
  virtual const TLabel& getPath() const { return m_path; }
  virtual bool isChanged() const { return m_changed != 0; }
  // "enabled" (search-up): true unless it is an int 0.
  virtual bool isEnabled();
  virtual bool hasNoChildren() const { return m_children.count() == 0; }
  // Marks this component and every ancestor.
  virtual void markChanged();
  virtual void setParent(Component* parent) { m_parent = parent; }
  virtual void setPath(TLabelArg path);
  // Routes a changed parameter down its path; a plain transform name sets
  // the instance's changed flag.
  virtual void parameterChanged(TLabelArg name);

  // TransformContainer.
  Control* findControl(TLabelArg name, bool searchUp) override;
  bool mayFindNamesStarting(TLabelArg prefix, bool searchUp) override;
  QELapi::Param* getControlValue(TLabelArg key) override;
  Instance* getInstance() override { return m_instance; }

  // Binds this component and every descendant to the instance.
  void setInstance(Instance* instance);
  // Builds the subtree from the owner's content, replacing the children.
  void buildChildren();
  Component& copyFrom(const Component& other);
  // Composes this component's colour transform, then that of the child the
  // path names, into *transform.
  void collectColorTransform(TLabelArg path, bool back, ColorTransform* transform);
  // Kinds 1 and 4: whether this component or a descendant has a stored mesh.
  bool queryContent(int32_t kind);

  // Meshes. Every content lookup opens the owner's content list and closes
  // it before returning; an empty variant name stands for getSpecifier(0).
  // The variant name that kind 0 ("mesh specifier"), 1 ("texture
  // specifier") or 2 ("back texture specifier") holds, else "default".
  virtual TLabel getSpecifier(int32_t kind);
  // The variant's "pivot", else the parent's for the same variant.
  Vector* getMeshPivot(Vector* out, TLabelArg meshName) override;
  // The variant's stored transform: "transform matrix" × the render or edit
  // one; null when it has neither.
  QELbase::TransformMatrix* getMeshTransform(TLabelArg meshName, bool edit) override;
  // A new mesh of the variant (the caller destroys it) or null: its stored
  // mesh, a card turned to the view (a point in the frame that accumulated
  // maps from), or the parent's. With existsOut it only tells whether the
  // variant stores the mesh. A stored mesh whose faces index outside its
  // vertices is refused and logged.
  virtual QELapi::Mesh* getMesh(bool edit, TLabelArg meshName, bool* existsOut, const Vector& view,
                                const QELbase::TransformMatrix& accumulated);
  // Places the subtree's meshes into out at each component's own indices
  // (force: fresh ones at out's end); out, or null when a leaf has no mesh
  // or an update finds a component without indices.
  virtual RenderMesh* buildRenderMeshes(RenderMesh* out, const QELbase::TransformMatrix& outer,
                                        const QELbase::TransformMatrix& outerLeaf, bool edit, bool force,
                                        const Vector& view);
  // The stored pivot of the component a "child/.../parameter" path names.
  virtual Vector* getParamPivot(Vector* out, TLabelArg paramPath, const QELbase::TransformMatrix& outer,
                                const QELbase::TransformMatrix& outerLeaf, bool edit);
  // Whether this component or a descendant has a pivot control to update.
  bool hasPivotControls();
  // This container's pivot, then the children's until one changes.
  bool updatePivot(const QELbase::TransformMatrix& outer, const QELbase::TransformMatrix& outerLeaf,
                   bool edit) override;
  // Drops the cached card.
  void dropCard();
  const RenderMesh* card() const { return m_card; }

  // What a mesh walk changes in this subtree: each component's indices and
  // flags, in walk order, appended to out; restoreWalkState sets them back
  // from the same order, advancing *at.
  void saveWalkState(QELbase::Vector<int32_t>& out) const;
  void restoreWalkState(const int32_t** at);

  int32_t firstVertex() const { return m_firstVertex; }
  int32_t firstFace() const { return m_firstFace; }
  bool meshPending() const { return m_meshPending != 0; }
  // The serial number of the render mesh that the tree was last placed
  // into as a whole, 0 since it was built, copied or read; not stored.
  uint64_t placedInto() const { return m_placedInto; }
  void setPlacedInto(uint64_t serial) { m_placedInto = serial; }
  const HashedParamList& children() const { return m_children; }

  // The library's own component behind a parameter, else null.
  static Component* fromParam(QELapi::Param* param);

  // Textures for a view (ComponentTextures.cpp).
  using TextureList = QELbase::Vector<Texture*>;
  // A new description (the caller owns it) of one texture of this
  // component for the view in its own frame, from its material parameters.
  PreTexture* buildPreTexture(const QELapi::Vector& view, uint32_t time, bool billboard, double opacity,
                              const ColorTransform* colorTransform);
  // A new texture mesh (the caller owns it) of the mesh and texture
  // variants for the view in this component's frame: the angled meshes
  // blended, a card's, or the parent's; null when there is none. Empty
  // names stand for the current variants.
  virtual QELapi::TextureMesh* getTextureMesh(bool blend, uint32_t time, const QELapi::Vector& view, bool billboard,
                                              bool mirror, TLabelArg meshName, TLabelArg textureName);
  // A copy (the caller owns it) of the front or back texture variant's list
  // here or on the nearest ancestor that has it; *outPath borrows the path
  // of the component it was found on. Null when none has it.
  QELapi::ParamList* getTextureList(const TLabel** outPath, bool back, TLabelArg name);
  // Appends this subtree's textures for the view (in the instance's frame)
  // to textures and its texture mesh to out, sharing equal textures, under
  // the accumulated plain and leaf transforms. False after a reported failure, with
  // what earlier components added still there.
  virtual bool getTextures(const QELapi::Vector& view, uint32_t time, double opacity,
                           const QELbase::TransformMatrix& outer, const QELbase::TransformMatrix& outerLeaf,
                           const ColorTransform& frontColor, const ColorTransform& backColor, TextureList& textures,
                           RenderTextureMesh& out, bool firstOnly);

 private:
  // The child component under the name, or null.
  Component* child(const TLabel& name) const;
  // The textures and texture mesh of a leaf with its full transform.
  bool leafTextures(const QELapi::Vector& view, uint32_t time, double opacity, const QELbase::TransformMatrix& full,
                    const ColorTransform& front, const ColorTransform& back, TextureList& textures,
                    RenderTextureMesh& out);
  // Which of n turned views around z serves the texture id.
  static int32_t nearestTurn(double id, double azimuth0, int32_t n);
  // tm becomes the per-face merge of the texture meshes of n views turned
  // from the local one; views receives the turned views.
  bool mergeTurnedViews(bool blend, uint32_t time, const Vector& localView, bool billboard, bool mirror,
                        TLabelArg mesh, TLabelArg texture, int32_t n, QELbase::Owned<QELapi::TextureMesh>& tm,
                        QELbase::Vector<Vector>& views, double* firstId);
  // The path without its leading "/".
  TLabelArg pathName() const;
  // A copy of the content's list "/object data/meshes" + suffix, or null.
  QELapi::ParamList* contentList(TLabelArg suffix);
  void bindChildren();
  void buildBelow(int32_t depth);
  // One open of the owner's content for the reads of one variant.
  class VariantReader;
  TLabel variantName(TLabelArg meshName);
  // Drops the card when the variant or the view count changed.
  void refreshCard(const TLabel& name);
  // Builds the variant's card when it is planar.
  void buildCard(const VariantReader& variant);
  QELapi::Mesh* turnedCard(const VariantReader& variant, const TLabel& name, const Vector& view,
                           const QELbase::TransformMatrix& accumulated);
  // The outer transforms a child gets: outer × plain and outerLeaf × leaf.
  void childTransforms(const QELbase::TransformMatrix& outer, const QELbase::TransformMatrix& outerLeaf, bool edit,
                       QELbase::TransformMatrix* plain, QELbase::TransformMatrix* leaf);
  bool placeMesh(RenderMesh* out, const QELbase::TransformMatrix& full, bool edit, const Vector& view);

  Instance* m_instance = nullptr;
  Component* m_parent = nullptr;
  HashedParamList m_children;
  int32_t m_firstVertex = -1;
  int32_t m_firstFace = -1;
  TLabel m_path;
  uint8_t m_meshPending = 0;
  uint8_t m_changed = 0;
  TLabel m_cardMeshName;
  int32_t m_cardViewCount = -1;
  uint8_t m_cardHasGuide = 0;
  RenderMesh* m_card = nullptr;
  uint64_t m_placedInto = 0;
  // Variants whose missed guide the user was told of.
  QELbase::Vector<TLabel> m_guideMissesTold;
};

#pragma GCC diagnostic pop
