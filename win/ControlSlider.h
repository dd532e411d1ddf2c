// A trackbar with an integer value and range. Keys and clicks on the channel
// report each step; dragging the thumb reports once, when it is let go.
#pragma once

#include "win/ControlBase.h"

namespace QELwin {

class ControlSlider : public ControlBase {
 public:
  ControlSlider() = default;
  ControlSlider(const ControlSlider& other) = default;

  ControlBase* clone() const override { return QEL_NEW ControlSlider(*this); }
  ItemClass itemClass() const override { return ItemClass{0, u"msctls_trackbar32"}; }
  const wchar_t* className() const override { return L"msctls_trackbar32"; }
  uint32_t getStyle() const override { return ControlBase::getStyle() | 0x100; }  // TBS_TOOLTIPS
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual void updateWindow();
  virtual void readWindow();

  int32_t getValue() const { return m_value; }
  void setValue(int32_t v) { setValueEx(v, false, false); }
  void setValueEx(int32_t v, bool fromWindow, bool force);
  int32_t getMinimum() const { return m_minimum; }
  int32_t getMaximum() const { return m_maximum; }
  void setMinimum(int32_t m);
  void setMaximum(int32_t m);
  void updateRange();

 private:
  int32_t m_value = 0;
  int32_t m_minimum = INT32_MIN;
  int32_t m_maximum = INT32_MAX;
};

}  // namespace QELwin
