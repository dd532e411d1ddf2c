// The mass-edit interface (interface code 16) lives with the dialogs, above
// this layer: the dialogs register a maker here from their own start-up
// code, and the API object asks it. Without a registered maker there is no
// interface.
#pragma once

class QELapiInternal;
namespace QELapi {
class BaseObject;
}

class MassEditInterfaceMaker {
 public:
  // A new interface bound to the API object, owned by the caller; null when
  // it cannot be made.
  virtual QELapi::BaseObject* makeMassEditInterface(QELapiInternal& api) = 0;

  // One implementation at a time; null unregisters.
  static void registerImplementation(MassEditInterfaceMaker* maker);
  static MassEditInterfaceMaker* implementation();

 protected:
  MassEditInterfaceMaker() = default;
  MassEditInterfaceMaker(const MassEditInterfaceMaker&) = default;
  MassEditInterfaceMaker& operator=(const MassEditInterfaceMaker&) = default;
  ~MassEditInterfaceMaker() = default;
};
