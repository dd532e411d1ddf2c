// The randomize dialog of the text edit and file chooser controls: a list
// of texts (typed in place, or file paths chosen in the file dialog), one
// of which the control takes at random. It only collects the list; the
// control's own operation makes the change.
#pragma once

#include <cstdint>

#include <windows.h>

#include <commctrl.h>

#include "win/BaseWindow.h"

class Control;

namespace QELdialogs {

class RandomizeTextDlg : public QELwin::BaseWindow {
 public:
  enum Kind : int32_t { kTextEdit = 1, kFileChooser = 2 };
  static constexpr int32_t kResource = 203;
  static constexpr int32_t kRandomize = 1060;
  static constexpr int32_t kAdd = 1061;
  static constexpr int32_t kDelete = 1062;
  static constexpr int32_t kList = 1128;
  static constexpr int32_t kMaxName = 255;

  // The control (not owned) gives a file chooser's file type.
  RandomizeTextDlg(Kind kind, Control* control);

  void getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) override;
  INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  void setName(TLabelArg name) { m_name.assign(name); }
  const TLabel& name() const { return m_name; }
  // The texts: shown when the dialog opens, collected when it closes.
  const QELbase::Vector<TLabel>& texts() const { return m_texts; }
  void setTexts(QELbase::Vector<TLabel> texts) { m_texts = std::move(texts); }
  HWND listWindow() const { return m_list; }

 private:
  void initialise(HWND hwnd);
  void add();
  void collect();
  INT_PTR labelEdited(HWND hwnd, const NMLVDISPINFOW& info);

  Kind m_kind;
  QELbase::Vector<TLabel> m_texts;
  HWND m_list = nullptr;
  TLabel m_name;
  Control* m_control;
};

// Opens the dialog for a text edit or file chooser control, modally over
// the dialog the control is shown in, and applies the list; any other
// control gets no dialog.
void runRandomizeTextDlg(Control* control);

}  // namespace QELdialogs
