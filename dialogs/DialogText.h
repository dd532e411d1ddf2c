// Small pieces the randomize dialogs share: wide text for Win32, a title
// with the name of what it is for, and the class test of a control.
#pragma once

#include <cstring>

#include "base/TLabel.h"
#include "controls/Control.h"

namespace QELdialogs {

inline const wchar_t* wideText(TLabel& text) {
  return reinterpret_cast<const wchar_t*>(text.tcharText(true));
}

// The title alone, or "title - name" when there is a name.
inline TLabel titleWithName(TLabelArg title, TLabelArg name) {
  TLabel out(title);
  if (name.length() > 0) {
    out.append(" - ");
    out.append(name);
  }
  return out;
}

// The control is one of the library's controls of that class.
inline bool isControlClass(const Control* control, const char* name) {
  return control && std::strcmp(control->getClassName(), name) == 0;
}

}  // namespace QELdialogs
