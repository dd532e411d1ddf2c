// The controls that a content item's "/object properties" list describes:
// its child list "controls" of control descriptions when there is one, else
// the control objects that are direct children of the list.
#pragma once

#include "controls/ControlContainer.h"
#include "qel/ParamList.h"

namespace QELcontent {

// The controls read, not yet registered, in the order they register.
ControlContainer::OwnedControls propertyControls(QELapi::ParamList& properties);
void addPropertyControls(ControlContainer& container, QELapi::ParamList& properties);

}  // namespace QELcontent
