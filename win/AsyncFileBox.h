// An Open or Save dialog as an asynchronous dialog: answer 1 with the chosen
// path, 2 when cancelled (the path then null).
#pragma once

#include "base/TLabel.h"
#include "win/AsyncSystemDialog.h"
#include "win/FileFilter.h"

namespace QELwin {

class AsyncFileBox final : public AsyncSystemDialog {
 public:
  // count pairs of `const TLabel*` (description, pattern) follow count, as
  // for runFileDialogWithTypes.
  static int32_t show(AsyncDlgCallback* owner, bool cancelWithOwner, HWND parent, ThreadPoolInterface* pool, bool open,
                      TLabelArg title, TLabelArg initialFolder, TLabelArg initialFile, int count, ...);
  ~AsyncFileBox() override;

  // Read in dialogDone.
  const TLabel& getPath() const { return m_file; }

 protected:
  int32_t work() override;

 private:
  AsyncFileBox(HWND parent, bool open, TLabelArg title, TLabelArg initialFolder, TLabelArg initialFile);

  bool m_open;
  TLabel m_title;
  TLabel m_initialFolder;
  TLabel m_file;
  FileTypes m_types;
};

}  // namespace QELwin
