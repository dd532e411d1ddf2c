/*
 * Passes the dialog requests of the parameter controls on to the randomize and file dialog
 * functions, with noThrow around each call.
 */
#include "dialogs/ParameterControlDialogs.h"

#include "dialogs/RandomizeNumDlg.h"
#include "dialogs/RandomizeTextDlg.h"
#include "win/FileDialogs.h"

namespace QELdialogs {

// The controls call these from their message handlers, which no exception
// may leave.
void ParameterControlDialogs::runRandomizeNumber(Control* control) {
  QELbase::noThrow([&] { runRandomizeNumDlg(control); });
}

void ParameterControlDialogs::runRandomizeText(Control* control) {
  QELbase::noThrow([&] { runRandomizeTextDlg(control); });
}

void ParameterControlDialogs::runFileDialog(bool open, QELcontrols::WindowHandle owner, TLabelArg title,
                                            const TLabel* pairs, int32_t pairCount, TLabel* chosen) {
  // The assignment comes last, so an exception leaves *chosen as the caller set it. Null pairs go
  // on with a count of 0, whatever pairCount says.
  QELbase::noThrow([&] {
    *chosen = QELwin::runFileDialogWithTypeList(open, static_cast<HWND>(owner), std::move(title), pairs,
                                                pairs ? pairCount : 0);
  });
}

ParameterControlDialogs& ParameterControlDialogs::implementation() {
  // Built on the first call and shared by later ones.
  static ParameterControlDialogs dialogs;
  return dialogs;
}

}  // namespace QELdialogs
