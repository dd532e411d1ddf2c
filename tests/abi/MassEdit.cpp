// The mass-edit interface (interface code 16) through its slots, without
// running a dialog.
#include "Api.h"

namespace host {

namespace {

// destroy, run, the unnamed slot, three list slots, setUnits, four options.
struct MassEditInterface {
  // Declaration order is the slot order the library is called by, so a method may not be moved or
  // left out, not even the unnamed one.
  virtual void destroy(uint32_t flags) = 0;
  virtual int32_t run(void* parent, uint32_t mode) = 0;
  virtual int32_t reserved1() = 0;
  virtual void addInstance(void* instance) = 0;
  virtual void removeInstance(void* instance) = 0;
  virtual void clearInstances() = 0;
  virtual int32_t setUnits(int32_t index, double factor, const TextRef* name) = 0;
  virtual int32_t setOption1(uint32_t value) = 0;
  virtual int32_t setOption2(uint32_t value) = 0;
  virtual int32_t setOption3(uint32_t value) = 0;
  virtual int32_t setOption4(uint32_t value) = 0;
};

}  // namespace

void testMassEditInterface(Api* api) {
  auto* face = reinterpret_cast<MassEditInterface*>(api->newInterface(16));
  check(face != nullptr, "interface code 16 gives the mass-edit interface");
  if (!face) return;
  Base* instance = api->newInterface(13);
  check(face->reserved1() == 0, "the unnamed slot answers 0");
  // The same instance is added twice, removed once, and followed by a null removal. No result is
  // checked: these calls pass by returning.
  face->addInstance(instance);
  face->addInstance(instance);
  face->removeInstance(instance);
  face->removeInstance(nullptr);
  face->addInstance(instance);
  // Empties the list while the instance is still alive; it is destroyed only at the end, after the
  // interface.
  face->clearInstances();
  const TextRef inches{"in", 1};
  check(face->setUnits(1, 2.54, &inches) == 0 && face->setUnits(3, 0.5, &inches) == 0, "units 1 to 3 are set");
  // The accepted range is 1 to 3, so 0 and 4 are tried, the latter also with a null name.
  check(face->setUnits(0, 2.0, &inches) == -1 && face->setUnits(4, 2.0, nullptr) == -1,
        "other unit indexes give -1");
  check(face->setOption1(1) == 0 && face->setOption2(2) == 0 && face->setOption3(3) == 0 &&
            face->setOption4(4) == 0,
        "the four option slots");
  // Both calls pass a null parent and must return -1 at once, so the test never waits for a user.
  check(face->run(nullptr, 1) == -1 && face->run(nullptr, 9) == -1, "modes without a dialog answer -1");
  face->destroy(1);
  if (instance) instance->destroy(1);
}

}  // namespace host
