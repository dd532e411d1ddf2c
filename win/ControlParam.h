// What a row of an item control stands for: the owner's own object, cloned
// with the item and compared when items are matched or sorted.
#pragma once

#include <cstdint>

#include "base/Allocation.h"

namespace QELwin {

class ControlParam : public QELbase::Allocated {
 public:
  virtual ~ControlParam() = default;
  virtual ControlParam* clone() const = 0;
  // 0 equal, negative when this one orders first; 1 when other is null and 2
  // when it is of another class, so the answer is not an ordering across classes.
  virtual int32_t compare(const ControlParam* other) const = 0;
};

}  // namespace QELwin
