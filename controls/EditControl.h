// EditControl: the base of the controls shown in an edit field. Its fields
// take Tab, Shift+Tab and Enter themselves (Enter commits like leaving the
// field and selects the text again; the focus stays), select their text on
// focus, and tell the window above the dialog when typing starts and ends
// ("QELapi Begin/End Keyboard Control"), so that the host leaves keys to
// the field meanwhile. Each field gets the key handling as a subclass of
// its own window.
#pragma once

#include <cstdint>

#include "controls/Control.h"

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class EditControl : public Control {
 public:
  // The predefined edit class.
  uint8_t* getClassData(int32_t* byteSize) const override;
  LResult handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam) override;

  // The key-handling procedure the port installs on edit fields; null where
  // there are no windows.
  static void* keyProcedure();

 protected:
  EditControl() = default;
  EditControl(const EditControl& other) : Control(other) {}
  ~EditControl() = default;
};

#pragma GCC diagnostic pop
