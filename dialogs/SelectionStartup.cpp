#include "dialogs/SelectionStartup.h"

#include "dialogs/SelectionWindow2.h"

namespace QELdialogs {

// The ids come in the order of DialogsStartup::kSelectionResources; those
// of windows not made here (the category tree's) are not kept.
void SelectionStartup::libraryStartup(bool start, const int32_t* ids, int32_t count) {
  if (start && ids && count >= kSelectionResourceCount) {
    SelectionResources& kept = SelectionWindow2::resources();
    kept.thumbnailsButton = ids[0];
    kept.noSelection = ids[3];
    kept.noPreview = ids[4];
    kept.sideStrip = ids[5];
    kept.cellFirst = ids[7];
    kept.cellSecond = ids[8];
    kept.connected = ids[9];
    kept.notConnected = ids[10];
    kept.thumbnailsIcon = ids[11];
  }
  SelectionWindow2::libraryStartup(start);
}

SelectionStartup& SelectionStartup::instance() {
  static SelectionStartup startup;
  return startup;
}

}  // namespace QELdialogs
