// Edit fields inside the library's windows: the field selects its text when
// it gets the focus, asks the dialog for every key, moves the focus on Tab
// and Shift+Tab within its popup window, commits on Enter and undoes on
// Escape. ControlEdit is the base of the edit control objects of composed
// windows; subclassEditControl gives a resource dialog's field the same keys.
#pragma once

#include "win/ControlBase.h"

namespace QELwin {

class ControlEdit : public ControlBase {
 public:
  ControlEdit() = default;
  ControlEdit(const ControlEdit& other);
  // The field's procedure refers to this object: it goes with it.
  ~ControlEdit() override;

  ItemClass itemClass() const override { return kEditClass; }
  const wchar_t* className() const override { return L"Edit"; }
  uint32_t getStyle() const override;
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
  // Shows the stored value in the window.
  virtual void updateWindow() = 0;
  // Takes the value from the window.
  virtual void readWindow() = 0;

  void setReadOnly(bool readOnly);
  bool isReadOnly() const { return m_readOnly; }

 protected:
  // Sets the window text through sendMessage and remembers it, so that the
  // change notice of the control's own text is not taken for typing.
  void showText(const TLabel& text);
  // The window's text, at most limit characters (0: all of it).
  TLabel readText(int32_t limit = 0) const;

 private:
  void typed();

  bool m_readOnly = false;
  int8_t m_keyFlag = 0;
  bool m_subclassed = false;
  TLabel m_shown;
};

class ControlEditText : public ControlEdit {
 public:
  ControlEditText() = default;
  ControlEditText(const ControlEditText& other);

  ControlBase* clone() const override { return QEL_NEW ControlEditText(*this); }
  uint32_t getStyle() const override { return ControlEdit::getStyle() | 0x80; }  // ES_AUTOHSCROLL
  uint32_t getExStyle() const override { return ControlEdit::getExStyle() | WS_EX_CLIENTEDGE; }
  void updateWindow() override { showText(m_value); }
  void readWindow() override;

  const TLabel& getValue() const { return m_value; }
  void setValue(TLabelArg text);
  void adoptValue(TLabel& text) { setValueEx(text, false, false); }
  // Query 9 (refused: a window read shows the stored value again), then
  // store, show and notice 11.
  void setValueEx(TLabel& text, bool fromWindow, bool force);

 private:
  TLabel m_value;
};

// Gives an edit field (of an edit control or a combo box) focus, Tab, Enter
// and Escape handling; the end key (1 Enter, -1 Escape) goes into *keyFlag,
// which outlives the subclass.
bool subclassEditField(HWND field, int8_t* keyFlag);
void releaseEditField(HWND field);

// Gives an edit field of a resource dialog the toolkit's keys.
void subclassEditControl(HWND window);

// Moves the focus to the next tab stop (previous with Shift) of the popup
// window that holds the field, or of its top-level window.
void focusNextTabStop(HWND field);

}  // namespace QELwin
