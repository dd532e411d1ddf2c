// The instance dialogs interface as hosts see it (interface code 14): the
// library's windows for one instance, the content selection dialog and the
// parameters window, shown as children of a host window.
//
// Slot order is fixed and proved by the ABI test; the four option words
// have four slots of their own (no overloads). Text references are passed
// by pointer and only read during the call.
#pragma once

#include <cstdint>

#include "qel/Instance.h"
#include "qel/Object.h"

namespace QELapi {

class InstanceInterface : public BaseObject {
 public:
  // Mode, low 16 bits: 1 or 4 the selection dialog (4 with its thumbnail
  // browser), 2 the parameters window; the parent is a window handle.
  virtual int32_t show(void* parent, uint32_t mode) = 0;
  virtual int32_t hide() = 0;
  // Only the library's own live instances are taken; any other pointer
  // counts as null.
  virtual void setInstance(Instance* instance) = 0;
  // Index 1 to 3: 0; any other index changes nothing and gives -1.
  virtual int32_t setUnit(int32_t index, double factor, const TextRef* name) = 0;
  // Stored, not used; each gives 0.
  virtual int32_t setOption1(uint32_t value) = 0;
  virtual int32_t setOption2(uint32_t value) = 0;
  virtual int32_t setOption3(uint32_t value) = 0;
  virtual int32_t setOption4(uint32_t value) = 0;

 protected:
  InstanceInterface() = default;
  InstanceInterface(const InstanceInterface&) = default;
  InstanceInterface& operator=(const InstanceInterface&) = default;
  ~InstanceInterface() = default;
};

}  // namespace QELapi
