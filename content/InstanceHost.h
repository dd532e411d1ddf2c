// What an instance needs of the API object it is bound to, declared here so
// that the content model links only the layers below it; the API object
// implements it. Every operation may be called from any thread.
#pragma once

#include <cstdint>

#include "base/TLabel.h"
#include "qel/ID.h"
#include "qel/ParamList.h"

class Instance;

namespace QELapi {
class Api;
}

namespace QELcontent {

class InstanceHost {
 public:
  // The host face of the API object.
  virtual QELapi::Api* hostFace() = 0;
  // The root list of a content file, owned by the caller, or null.
  virtual QELapi::ParamList* readContent(TLabelArg path) = 0;
  // False without a content table; else true with the table's path for the
  // identifier in *path (empty when the table does not know it).
  virtual bool contentTablePath(const QELapi::ID& id, TLabel* path) = 0;
  virtual bool hasContentClient() = 0;
  // A new identifier that the content client gives the file, or null.
  virtual QELapi::ID* identifyByClient(TLabelArg path) = 0;

  // The set of instances waiting for their content file to be located.
  virtual void registerInstance(Instance* instance) = 0;
  virtual void unregisterInstance(Instance* instance) = 0;
  virtual bool isInstanceRegistered(Instance* instance) = 0;
  // Instances whose content was not found while a tracking bracket is open.
  virtual void trackInstanceName(Instance* instance, TLabelArg text) = 0;
  virtual void untrackInstanceName(Instance* instance) = 0;
  // Every bound instance, so that the API object unbinds the survivors when
  // it goes; add false when the instance is destroyed or rebound.
  virtual void bindInstance(Instance* instance, bool add) = 0;

 protected:
  ~InstanceHost() = default;
};

}  // namespace QELcontent
