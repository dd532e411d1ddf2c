// The host's client object of one placed instance: the library asks it for
// the instance's name and selection and tells it which parameters changed.
// The mass-edit dialog implements it too.
#pragma once

#include <cstdint>

#include "qel/Object.h"

namespace QELapi {

class ClientInstance {
 public:
  virtual void destroy(uint32_t flags) = 0;
  // Not called by the library.
  virtual int32_t reserved1() = 0;
  // Fills out with the instance's display name (borrowed) and returns it.
  virtual TextRef* getName(TextRef* out) = 0;
  // For a point in world coordinates, a distance and a direction (three
  // doubles). Both outputs hold zeros on entry.
  virtual void queryPivot(double x, double y, double z, double* distance, double* direction) = 0;
  // The time step the instance's texture road uses by default.
  virtual int32_t getTime() = 0;
  virtual bool isSelected() = 0;
  // all true: any parameter may have changed (keys null, count 0); false:
  // the controls whose keys are in the array changed, in change order, a key
  // possibly repeated. The keys are valid during the call only.
  virtual void parametersChanged(bool all, const TString* const* keys, int32_t count) = 0;
  virtual void setSelected(bool selected) = 0;

 protected:
  ClientInstance() = default;
  ClientInstance(const ClientInstance&) = default;
  ClientInstance& operator=(const ClientInstance&) = default;
  ~ClientInstance() = default;
};

}  // namespace QELapi
