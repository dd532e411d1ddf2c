// A folder chooser as an asynchronous dialog, optionally with a check box
// embedded in it: answer 1 with the chosen folder, 2 when cancelled.
#pragma once

#include "base/TLabel.h"
#include "win/AsyncSystemDialog.h"
#include "win/ComposedWindow.h"
#include "win/ControlCheckBox.h"

namespace QELwin {

class AsyncDirectoryBox final : public AsyncSystemDialog {
 public:
  // The embedded check box: 125 x 22, its text left of the box.
  class CheckWin : public ComposedWindow {
   public:
    static constexpr int32_t kWidth = 125;
    static constexpr int32_t kHeight = 22;
    CheckWin();
    ControlCheckBox& checkBox() { return *m_check; }

   private:
    ControlCheckBox* m_check;
  };

  // An empty check text embeds no window.
  static int32_t show(AsyncDlgCallback* owner, bool cancelWithOwner, HWND parent, ThreadPoolInterface* pool,
                      TLabelArg title, TLabelArg initialFolder, TLabelArg checkText, bool checked);
  ~AsyncDirectoryBox() override;

  // Read in dialogDone: the chosen folder (empty when cancelled) and the
  // check box's state at the end (false without one).
  const TLabel& getPath() const { return m_path; }
  bool isChecked() const;

 protected:
  int32_t work() override;

 private:
  AsyncDirectoryBox(HWND parent, TLabelArg title, TLabelArg initialFolder);

  TLabel m_title;
  TLabel m_path;
  CheckWin* m_checkWin = nullptr;
};

}  // namespace QELwin
