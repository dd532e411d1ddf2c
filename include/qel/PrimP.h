// A primitive value as hosts see it: one interface per value type T (bool,
// char, unsigned char, short, unsigned short, int, unsigned int, float,
// double). Slots 9 to 11 follow the nine Param slots.
#pragma once

#include "qel/Object.h"

namespace QELapi {

template <class T>
class PrimP : public Param {
 public:
  virtual T get() const = 0;
  // The same result as get.
  virtual T value() const = 0;
  virtual void setValue(T value) = 0;

 protected:
  PrimP() = default;
  PrimP(const PrimP&) = default;
  PrimP& operator=(const PrimP&) = default;
  ~PrimP() = default;
};

}  // namespace QELapi
