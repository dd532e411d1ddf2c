// Makes the client interface (interface code 21) for the API object's
// newInterface. The interface shows a window of the dialogs, which sit
// above this layer and register the maker at start-up; without one the
// code makes nothing.
#pragma once

#include <cstdint>

#include "qel/Object.h"

class ClientInterfaceMaker {
 public:
  static constexpr int32_t kInterfaceCode = 21;

  // A new interface owned by the caller, or null.
  virtual QELapi::BaseObject* makeClientInterface() = 0;

  // One implementation at a time; null unregisters.
  static void registerImplementation(ClientInterfaceMaker* maker);
  static ClientInterfaceMaker* implementation();

 protected:
  ClientInterfaceMaker() = default;
  ClientInterfaceMaker(const ClientInterfaceMaker&) = default;
  ClientInterfaceMaker& operator=(const ClientInterfaceMaker&) = default;
  ~ClientInterfaceMaker() = default;
};
