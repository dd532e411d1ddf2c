// The embeddable selection interface that the API object hands out for
// interface code 80. It is a window of the dialogs, which sit above this
// layer: they register a maker here from their own start-up code; without
// one the code makes nothing.
#pragma once

#include "qel/SelectionInterface.h"

class QELapiInternal;

class SelectionInterfaceMaker {
 public:
  // A new interface bound to the API object, or null.
  virtual QELapiSI::SelectionInterface* makeSelectionInterface(QELapiInternal* api) = 0;

  // One maker at a time; null unregisters. Called while no API object exists.
  static void registerImplementation(SelectionInterfaceMaker* maker);
  static SelectionInterfaceMaker* implementation();

 protected:
  SelectionInterfaceMaker() = default;
  SelectionInterfaceMaker(const SelectionInterfaceMaker&) = default;
  SelectionInterfaceMaker& operator=(const SelectionInterfaceMaker&) = default;
  ~SelectionInterfaceMaker() = default;
};
