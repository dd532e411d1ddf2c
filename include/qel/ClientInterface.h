// The client interface as hosts see it (interface code 21): the
// content-manager connection window shown as a child of a host window.
// The host first gives a source object from which the API object comes.
//
// Slot order is fixed and proved by the ABI test; the four option words
// have four slots of their own (no overloads).
#pragma once

#include <cstdint>

#include "qel/Api.h"
#include "qel/Object.h"

namespace QELapiEx {

// The host's object that names the API object to show the window for.
class ClientSource : public QELapi::BaseObject {
 public:
  // Not called by the library.
  virtual void reserved() = 0;
  // Given the parent window and the mode passed to show.
  virtual QELapi::Api* getApi(void* parent, uint32_t mode) = 0;

 protected:
  ClientSource() = default;
  ClientSource(const ClientSource&) = default;
  ClientSource& operator=(const ClientSource&) = default;
  ~ClientSource() = default;
};

class ClientInterface : public QELapi::BaseObject {
 public:
  // Mode 1 shows the window as a child of parent (a window handle),
  // replacing the one shown before; other modes do nothing. 0.
  virtual int32_t show(void* parent, uint32_t mode) = 0;
  // Destroys the window shown, if any. 0.
  virtual int32_t close() = 0;
  // A ClientSource, not owned; only the library's own API objects are taken.
  virtual void setSource(QELapi::BaseObject* source) = 0;
  // Stored, not used; each gives 0.
  virtual int32_t setOption1(uint32_t value) = 0;
  virtual int32_t setOption2(uint32_t value) = 0;
  virtual int32_t setOption3(uint32_t value) = 0;
  virtual int32_t setOption4(uint32_t value) = 0;

 protected:
  ClientInterface() = default;
  ClientInterface(const ClientInterface&) = default;
  ClientInterface& operator=(const ClientInterface&) = default;
  ~ClientInterface() = default;
};

}  // namespace QELapiEx
