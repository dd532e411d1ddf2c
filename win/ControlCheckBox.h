// An automatic check box (push-like, text on the left or a bitmap as
// chosen before its window is made) whose state changes are refusable.
#pragma once

#include "win/ControlButton.h"

namespace QELwin {

class ControlCheckBox : public ControlBase {
 public:
  ControlCheckBox() = default;
  ControlCheckBox(const ControlCheckBox& other) = default;

  ControlBase* clone() const override { return QEL_NEW ControlCheckBox(*this); }
  ItemClass itemClass() const override { return kButtonClass; }
  const wchar_t* className() const override { return L"Button"; }
  uint32_t getStyle() const override;
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual void updateWindow();
  virtual void readWindow();

  int32_t getState() const { return m_state; }
  void setState(int32_t state) { setValueEx(state, false, false); }
  // Query 5 (refused: a window read shows the stored state again), then store, show, notice 6.
  void setValueEx(int32_t state, bool fromWindow, bool force);
  void setTextLeft(bool on) { m_textLeft = on; }
  bool isTextLeft() const { return m_textLeft; }
  void setPushLike(bool on) { m_pushLike = on; }
  bool isPushLike() const { return m_pushLike; }
  void setBitmap(HBITMAP bitmap) { m_bitmap.set(*this, bitmap); }
  void setBitmapResource(int32_t id);

 private:
  int32_t m_state = 0;
  bool m_textLeft = false;
  bool m_pushLike = false;
  HeldBitmap m_bitmap;
};

}  // namespace QELwin
