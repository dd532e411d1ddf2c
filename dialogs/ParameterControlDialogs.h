// The dialogs that the parameter controls open (randomize dialogs, the file
// dialog), handed to the controls layer at start-up.
#pragma once

#include "controls/ControlServices.h"

namespace QELdialogs {

class ParameterControlDialogs final : public QELcontrols::ControlDialogs {
 public:
  void runRandomizeNumber(Control* control) override;
  void runRandomizeText(Control* control) override;
  void runFileDialog(bool open, QELcontrols::WindowHandle owner, TLabelArg title, const TLabel* pairs,
                     int32_t pairCount, TLabel* chosen) override;

  // The one the library registers.
  static ParameterControlDialogs& implementation();
};

}  // namespace QELdialogs
