// Instance (type code 79; 44 and 78 read older forms): one placement of a
// content item. It carries the content identifier and file path, the
// component tree built from the content, the parameter controls and the
// host's attachments (API object, client instance, listeners).
//
// The content list is opened through the API object only while something
// needs it: every openContentList that returns a list is one counted
// reference, given back with closeContentList(false); the list is deleted
// when the count returns to 0. Opening, closing and switching content run
// under the recursive lock of order 6; caches and flags are plain fields.
//
// An instance whose content the API object cannot locate waits in the API
// object's waiting set until a connection reloads it or it is destroyed.
// When the API object goes first, the instance is unbound and acts so.
//
// Binary body (type 79), little-endian, back to back:
//   identifier (IdString form) | name (string record) | u8 flags (bit 0:
//   stored) | i32 component code (29, or 0 for no tree) | component body
//   | i32 77 | control container body | i32 12 | transform-name map body
// Type 78 has no name; type 44 has no name and no code words before the
// container (older list form) and the map. A component code other than 0
// or 29 is damage (-11).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "base/IdString.h"
#include "base/LiveSet.h"
#include "base/SharedCache.h"
#include "base/Synch.h"
#include "base/TLabel.h"
#include "content/InstanceHost.h"
#include "content/TransformContainer.h"
#include "controls/ControlContainer.h"
#include "controls/ControlServices.h"
#include "qel/Instance.h"

class ColorTransform;
class Component;
class RenderTextureMesh;
class Texture;

// Hosts destroy instances through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class Instance final : public QELapi::Instance,
                       public QELcon::Instance,
                       public TransformContainer,
                       public QELbase::Synch,
                       public QELcontrols::ControlOwner,
                       public QELbase::Allocated {
 public:
  static constexpr uint32_t kTypeCode = 79;
  static constexpr uint32_t kOlderCode = 78;
  static constexpr uint32_t kOldestCode = 44;
  static constexpr int32_t kLockOrder = 6;
  static constexpr int32_t kQueryKinds = 10;

  Instance();
  explicit Instance(const QELapi::ID& id);
  Instance(const Instance& other);
  Instance& operator=(const Instance&) = delete;
  ~Instance() override;

  // Slots 0 to 8 (QELapi::Param); destroy is also slot 0 of the QELcon face.
  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // An instance has no text form: reads nothing, writes the type name.
  bool readText(QELapi::Creator& creator) override;
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  // QELapi::Instance. The render requests are in InstanceRender.cpp.
  bool onPivotChanged(bool edit) override;
  int32_t getContentType() override;
  bool setChangedFlag(bool value) override;
  QELapi::Mesh* getMeshes() override;
  const QELapi::ID* getID() override { return &m_id; }
  QELapi::Mesh* getMeshesForView(QELapi::Mesh* mesh, const QELapi::Vector* view) override;
  QELapi::Mesh* getMeshesForViewXYZ(QELapi::Mesh* mesh, double x, double y, double z) override;
  QELapi::TString* getContentName() override;
  QELapi::Texture* getPreviewTexture() override;
  QELapi::Api* getAPI() override;
  const QELapi::TString* getContentPath() override;
  QELapi::ClientInstance* getClientInstance() override { return m_client; }
  QELapi::ParamList* getContentParamList() override;
  bool getTexturesForView(const QELapi::Vector* view, int32_t* count, QELapi::Texture*** textures,
                          QELapi::TextureMesh** textureMesh) override;
  bool getTexturesForViewXYZ(double x, double y, double z, int32_t* count, QELapi::Texture*** textures,
                             QELapi::TextureMesh** textureMesh) override;
  QELapi::Param* getValue(const QELapi::TextRef* key) override;
  int32_t getControlKeys(const QELapi::TString*** keys) override;
  uint32_t getUnits(const QELapi::TextRef* key) override;
  bool query(int32_t kind) override;
  bool isMeshViewIndependent() override { return query(1); }
  bool isMeshTimeDependent() override { return query(2); }
  // The content moves along a path: it has a speed.
  bool isMoving() { return query(2); }
  bool setContent(const QELapi::ID* id) override;
  bool setContentFile(const QELapi::TextRef* path) override;
  void setClientInstance(QELapi::ClientInstance* client) override;
  bool setValue(const QELapi::TextRef* key, const QELapi::Param* value) override;
  double getSpeed() override;

  // QELcon::Instance.
  int32_t getControls(QELcon::BaseControl*** controls) override;
  QELcon::BaseControl* getControl(const QELapi::TextRef* key) override;
  void setCallback(QELcon::Callback* listener, bool add) override;

  // TransformContainer.
  Control* findControl(TLabelArg name, bool searchUp) override;
  bool mayFindNamesStarting(TLabelArg prefix, bool searchUp) override;
  QELapi::Param* getControlValue(TLabelArg key) override;
  ::Instance* getInstance() override { return this; }
  // The container's own pivot update, then the tree's under the instance's
  // transforms when that changed nothing.
  bool updatePivot(const QELbase::TransformMatrix& outer, const QELbase::TransformMatrix& outerLeaf,
                   bool edit) override;
  using TransformContainer::getColorTransform;
  // The colour transform of the side that applies to the component at the
  // path (the root's name, "/", the rest); out stays as it was for a path
  // outside the tree.
  void getColorTransform(TLabelArg path, bool back, ColorTransform* out);

  // ControlOwner: a closed value change of one of the controls.
  void controlChanged(Control* control) override;

  // The library's own live instance behind a host's pointer, else null: the
  // pointer is only compared with the live instances, never converted first.
  static Instance* fromHost(const QELapi::Instance* instance);

  // Binding to an API object (null unbinds).
  void setAPI(QELcontent::InstanceHost* host);
  QELcontent::InstanceHost* host() const { return m_host; }
  // The API object is going: forget it without calling it again.
  void dropHost() { m_host = nullptr; }

  void initFields();
  // Rebuilds the controls from the content's "/object properties".
  void buildControls();
  // Binds a transform name (a path below the root goes to the component).
  void setParamKey(TLabelArg name, TLabelArg key);
  // One counted reference to the open content list, or null.
  QELapi::ParamList* openContentList();
  // Gives one reference back (force: all of them).
  void closeContentList(bool force);
  // Switches to the identifier's content; *list receives one reference to
  // the open list (or null), which the caller gives back.
  bool switchContent(const QELapi::ID& id, QELapi::ParamList** list);
  void paramChanged(TLabelArg name);
  static bool isTransformParamName(TLabelArg name);
  // A new identifier of the content file, or null.
  QELapi::ID* identifyContentFile(TLabelArg path);
  int32_t getContentVersion();
  Instance& copyFrom(const Instance& other);
  void notifyListeners(int32_t event);

  ControlContainer& getControlContainer() { return m_controls; }
  const ControlContainer& getControlContainerConst() const { return m_controls; }
  Component* rootComponent() const { return m_root; }
  const TLabel& name() const { return m_name; }
  int32_t openCount() const { return m_openCount; }
  bool storedFlag() const { return m_stored != 0; }
  void setStoredFlag(bool stored) { m_stored = stored ? 1 : 0; }
  bool isPivotUpdateRunning() const { return m_pivotRunning != 0; }
  // A number, unique in the process, for this instance's current tree,
  // links, transform names, set of controls, content, name and API object;
  // every change of one of them gives a new number. Control values are not
  // part of it.
  uint64_t structure() const { return m_structure; }
  // Adds each control's key and value to the key, in the container's order;
  // false when a value cannot be written.
  bool addControlValues(QELbase::SharedCache::Key& key) const;

  // Render requests. Copies a request walks at most.
  static constexpr int32_t kMaxCopies = 10000;
  // The render meshes for the view (edit meshes with edit): a new mesh when
  // none is given, else the given one, updated where it was placed before
  // and built anew where not; null when the content cannot be opened, the
  // given mesh is not one of the library's live render meshes, or the
  // copies would overflow its indices.
  QELapi::Mesh* buildMeshes(QELapi::Mesh* mesh, bool edit, const QELapi::Vector* view);
  // A new texture array, its count and a new texture mesh for the view (null:
  // (0, 0, 0)); with preview, at time 0 and the first texture only. False
  // after a reported failure, with nothing handed out.
  bool getTextures(const QELapi::Vector* view, int32_t* count, QELapi::Texture*** textures,
                   QELapi::TextureMesh** textureMesh, bool preview);
  // "number to render" rounded half up (1 when absent), at most kMaxCopies.
  int32_t getNumberToRender();
  // Accumulator index, or every one from 0 for a negative index, to its
  // start value (reset) or through its function chain; the host hears nothing.
  void resetAccumulators(bool reset, int32_t index);
  bool isBuildRunning() const { return m_buildRunning != 0; }
  void setBuildRunning(bool running) { m_buildRunning = running ? 1 : 0; }

 private:
  // A cached metadata integer: the cache, else the entry, else -1.
  int32_t cachedMetadata(int32_t* cache, const char* path);
  // The boolean entry of the content, or absent.
  bool readMetadataFlag(const char* path, bool* value);
  bool computeQuery(int32_t kind);
  bool metadataQuery(const char* entry, const char* fallback, bool negateFallback, bool absent);
  // The walk of every copy that getTextures makes when the shared cache
  // has no answer; false after a reported failure, with *textureMesh
  // cleared when the walk itself failed.
  bool gatherTextures(const QELapi::Vector& at, uint32_t time, bool preview, QELbase::Vector<Texture*>& textures,
                      RenderTextureMesh& merged, QELapi::TextureMesh** textureMesh);
  void rebuild();
  // Leaves the API object and frees the tree and the open list.
  void release() noexcept;
  int32_t readBody(std::istream& in, int32_t offset, uint32_t typeCode);
  void locateStored();
  Control* controlByKey(const QELapi::TextRef* key) const;
  static QELbase::LiveSet& liveInstances();
  void restructured() { m_structure = newStructure(); }
  static uint64_t newStructure();

  QELapi::ClientInstance* m_client = nullptr;
  QELbase::Vector<QELcon::Callback*> m_listeners;
  QELcontent::InstanceHost* m_host = nullptr;
  Component* m_root = nullptr;
  ControlContainer m_controls;
  QELbase::IdString m_id;
  TLabel m_name;
  int32_t m_version = 0;
  QELapi::ParamList* m_open = nullptr;
  int32_t m_openCount = 0;
  uint8_t m_stored = 1;
  uint8_t m_pivotRunning = 0;
  uint8_t m_buildRunning = 0;
  uint8_t m_changed = 1;
  uint32_t m_queries = 0;
  int32_t m_contentType = 0;
  // What getContentPath last gave, so the borrowed string stays valid.
  TLabel m_pathCache;
  uint64_t m_structure = newStructure();
  // Last: joins the live instances once the rest is built.
  QELbase::LiveSet::Entry m_live{liveInstances(), static_cast<const QELapi::Instance*>(this), this};
};

#pragma GCC diagnostic pop
