// The mass-edit interface as hosts see it (interface code 16): the host
// fills it with placed instances, tells it its units and runs the mass-edit
// dialog over them modally inside its own call.
//
// Slot order is fixed and proved by the ABI test. Text references are
// passed by pointer and only read during the call.
#pragma once

#include <cstdint>

#include "qel/Instance.h"
#include "qel/Object.h"

namespace QELapi {

class MassEditInterface : public BaseObject {
 public:
  // Mode, low 16 bits: 0 the mass-edit dialog (1 after OK, every instance
  // written back; 2 after Cancel, nothing written). -1 when no dialog could
  // be made or shown. The parent is a window handle.
  virtual int32_t run(void* parent, uint32_t mode) = 0;
  // Does nothing; 0.
  virtual int32_t reserved1() = 0;
  // The pointers are kept, not owned; duplicates are allowed. Only the
  // library's own live instances are edited when a dialog runs.
  virtual void addInstance(Instance* instance) = 0;
  // Removes every element equal to the pointer.
  virtual void removeInstance(Instance* instance) = 0;
  virtual void clearInstances() = 0;
  // Index 1 to 3: 0, also for a running dialog; any other index changes
  // nothing and gives -1.
  virtual int32_t setUnits(int32_t index, double factor, const TextRef* name) = 0;
  // Stored, not used; each gives 0.
  virtual int32_t setOption1(uint32_t value) = 0;
  virtual int32_t setOption2(uint32_t value) = 0;
  virtual int32_t setOption3(uint32_t value) = 0;
  virtual int32_t setOption4(uint32_t value) = 0;

 protected:
  MassEditInterface() = default;
  MassEditInterface(const MassEditInterface&) = default;
  MassEditInterface& operator=(const MassEditInterface&) = default;
  ~MassEditInterface() = default;
};

}  // namespace QELapi
