// The selection windows' part of library start-up and shut-down: start-up
// hands over the resource ids they read, shut-down forgets the process-wide
// last selection.
#pragma once

#include "api/DialogsStartup.h"

namespace QELdialogs {

class SelectionStartup final : public DialogsStartup {
 public:
  void libraryStartup(bool start, const int32_t* selectionResources, int32_t count) override;

  static SelectionStartup& instance();
};

}  // namespace QELdialogs
