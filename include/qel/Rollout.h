// The group control as hosts see it: the nine common control operations,
// then the list of the children a host can see.
#pragma once

#include <cstdint>

#include "qel/Control.h"

namespace QELcon {

class Rollout : public BaseControl {
 public:
  // A new array (allocation hooks; the caller releases it) of the children's
  // host faces in display order, a filter followed by its text field and
  // button; children without a host face are left out. Null, with the
  // count, when there are none. The controls stay owned where they are.
  virtual BaseControl** getChildren(int32_t* count) = 0;

 protected:
  Rollout() = default;
  Rollout(const Rollout&) = default;
  Rollout& operator=(const Rollout&) = default;
  ~Rollout() = default;
};

}  // namespace QELcon
