// A message box as an asynchronous dialog. Its answer is MessageBoxW's
// (IDOK, IDYES, IDNO), 0 when a cancel ended it and for kind 0, which shows
// nothing. Kind 1 informs (or asks, with yes and no), 3 and 4 report an
// error, every other kind warns; yes and no make No the default.
#pragma once

#include "win/AsyncSystemDialog.h"
#include "base/TLabel.h"

namespace QELwin {

class AsyncMessageBox final : public AsyncSystemDialog {
 public:
  static int32_t show(AsyncDlgCallback* owner, bool cancelWithOwner, HWND parent, ThreadPoolInterface* pool,
                      uint32_t kind, bool yesNo, TLabelArg caption, TLabelArg text);
  // The box's style for a kind.
  static UINT styleOf(uint32_t kind, bool yesNo);
  ~AsyncMessageBox() override;

 protected:
  int32_t work() override;

 private:
  AsyncMessageBox(HWND parent, uint32_t kind, bool yesNo, TLabelArg caption, TLabelArg text);

  uint32_t m_kind;
  bool m_yesNo;
  TLabel m_caption;
  TLabel m_text;
};

}  // namespace QELwin
