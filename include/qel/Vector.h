// A three-component vector of doubles as hosts see it. Slots 9 to 16 follow
// the nine Param slots.
#pragma once

#include "qel/Object.h"

namespace QELapi {

class Vector : public Param {
 public:
  virtual void get(double* x, double* y, double* z) const = 0;
  virtual void set(double x, double y, double z) = 0;
  virtual double getX() const = 0;
  virtual void setX(double x) = 0;
  virtual double getY() const = 0;
  virtual void setY(double y) = 0;
  virtual double getZ() const = 0;
  virtual void setZ(double z) = 0;

 protected:
  Vector() = default;
  Vector(const Vector&) = default;
  Vector& operator=(const Vector&) = default;
  ~Vector() = default;
};

}  // namespace QELapi
