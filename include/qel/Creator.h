// The object handed to every parameter's text reader (Param::readText).
//
// Hosts see only these two operations; the library's own creator adds object
// creation by type keyword, the object path and the hand-over stack
// (base/Creator.h). Slot order is fixed: destroy, run, readString.
#pragma once

#include <cstdint>

#include "qel/Object.h"

namespace QELapi {

class Creator : public BaseObject {
 public:
  // The command line of a content-file creator; the base creator answers false.
  virtual bool run(int32_t argumentCount, const char* const* arguments) = 0;
  // Reads one quoted string into the string (the string class's text reader
  // hands over to this).
  virtual bool readString(TLabel& string) = 0;

 protected:
  Creator() = default;
  Creator(const Creator&) = default;
  Creator& operator=(const Creator&) = default;
  ~Creator() = default;
};

}  // namespace QELapi
