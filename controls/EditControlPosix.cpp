#include "controls/EditControl.h"

// No windows here: nothing to install.
void* EditControl::keyProcedure() { return nullptr; }
