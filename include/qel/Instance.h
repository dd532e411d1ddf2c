// One placed content item as hosts see it: the QELapi face (its content,
// metadata, render requests, control values) and the QELcon face (its
// controls and listeners). Both faces belong to one object; the QELcon face
// lies kControlsFaceOffset bytes after the QELapi face.
//
// Slot order is fixed and proved by the ABI test. Text references are passed
// by pointer and only read during the call; what a slot returns as borrowed
// stays owned by the instance.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qel/ClientInstance.h"
#include "qel/Control.h"
#include "qel/ID.h"
#include "qel/Object.h"
#include "qel/ParamList.h"
#include "qel/Texture.h"
#include "qel/Vector.h"

namespace QELapi {

class Api;
class Mesh;
class TextureMesh;

class Instance : public Param {
 public:
  virtual bool onPivotChanged(bool edit) = 0;
  // The content's "/metadata/content type"; -1 when unknown.
  virtual int32_t getContentType() = 0;
  // Gives the previous flag; the new one is kept only while no build runs.
  virtual bool setChangedFlag(bool value) = 0;
  virtual Mesh* getMeshes() = 0;
  // Borrowed, valid as long as the instance.
  virtual const ID* getID() = 0;
  virtual Mesh* getMeshesForView(Mesh* mesh, const Vector* view) = 0;
  virtual Mesh* getMeshesForViewXYZ(Mesh* mesh, double x, double y, double z) = 0;
  // A new string (the caller destroys it) or null.
  virtual TString* getContentName() = 0;
  virtual Texture* getPreviewTexture() = 0;
  virtual Api* getAPI() = 0;
  // Borrowed; empty when the content file is not located.
  virtual const TString* getContentPath() = 0;
  virtual ClientInstance* getClientInstance() = 0;
  // A new copy of the content's root list or null.
  virtual ParamList* getContentParamList() = 0;
  virtual bool getTexturesForView(const Vector* view, int32_t* count, Texture*** textures,
                                  TextureMesh** textureMesh) = 0;
  virtual bool getTexturesForViewXYZ(double x, double y, double z, int32_t* count, Texture*** textures,
                                     TextureMesh** textureMesh) = 0;
  // The value of the control with the key, borrowed; null without one.
  virtual Param* getValue(const TextRef* key) = 0;
  // A new array of borrowed keys, freed through the free hook; the count.
  virtual int32_t getControlKeys(const TString*** keys) = 0;
  virtual uint32_t getUnits(const TextRef* key) = 0;
  virtual bool query(int32_t kind) = 0;
  virtual bool isMeshViewIndependent() = 0;
  virtual bool isMeshTimeDependent() = 0;
  virtual bool setContent(const ID* id) = 0;
  virtual bool setContentFile(const TextRef* path) = 0;
  virtual void setClientInstance(ClientInstance* client) = 0;
  virtual bool setValue(const TextRef* key, const Param* value) = 0;
  virtual double getSpeed() = 0;

 protected:
  Instance() = default;
  Instance(const Instance&) = default;
  Instance& operator=(const Instance&) = default;
  ~Instance() = default;
};

}  // namespace QELapi

namespace QELcon {

// Events that an instance's listeners hear around a copy into it.
enum InstanceEvent : int32_t { kCopyStarting = 4, kCopyDone = 5 };

class Instance {
 public:
  // Destroys the whole instance.
  virtual void destroy(uint32_t flags) = 0;
  // A new array of borrowed controls, freed through the free hook; the count.
  virtual int32_t getControls(BaseControl*** controls) = 0;
  // The control with the key, borrowed; null without one.
  virtual BaseControl* getControl(const QELapi::TextRef* key) = 0;
  // add true appends the listener unless it is there already; false removes it.
  virtual void setCallback(Callback* listener, bool add) = 0;

 protected:
  Instance() = default;
  Instance(const Instance&) = default;
  Instance& operator=(const Instance&) = default;
  ~Instance() = default;
};

}  // namespace QELcon

namespace QELapi {

// Byte offset of an instance's QELcon face from its QELapi face.
inline constexpr size_t kControlsFaceOffset = 8;

}  // namespace QELapi
