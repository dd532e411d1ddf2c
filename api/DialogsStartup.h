// The dialogs library's part of library start-up and shut-down. The dialogs
// sit above this layer, so they register an implementation here (from their
// own start-up code) and the API object calls it: start-up hands over the
// resource identifiers of the selection windows, shut-down lets them forget
// the process-wide last selection. Without a registered implementation both
// do nothing.
#pragma once

#include <cstdint>

class DialogsStartup {
 public:
  static constexpr int32_t kSelectionResourceCount = 12;
  // Bitmaps, the two icons of a flag's states and the window icon, in the
  // order the selection windows read them.
  static constexpr int32_t kSelectionResources[kSelectionResourceCount] = {236, 236, 238, 177, 173, 232,
                                                                           242, 216, 217, 225, 230, 107};

  virtual void libraryStartup(bool start, const int32_t* selectionResources, int32_t count) = 0;

  // One implementation at a time; null unregisters. Called while no API
  // object exists.
  static void registerImplementation(DialogsStartup* dialogs);
  static DialogsStartup* implementation();

 protected:
  DialogsStartup() = default;
  DialogsStartup(const DialogsStartup&) = default;
  DialogsStartup& operator=(const DialogsStartup&) = default;
  ~DialogsStartup() = default;
};
