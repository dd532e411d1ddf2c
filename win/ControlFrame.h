// A group box that lies below the controls it surrounds.
#pragma once

#include "win/ControlBase.h"

namespace QELwin {

class ControlFrame : public ControlBase {
 public:
  ControlFrame() { m_style &= ~style::kTabStop; }

  ControlBase* clone() const override { return QEL_NEW ControlFrame(*this); }
  ItemClass itemClass() const override { return kButtonClass; }
  const wchar_t* className() const override { return L"Button"; }
  uint32_t getStyle() const override { return ControlBase::getStyle() | BS_GROUPBOX; }
  void textChanged() override;
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace QELwin
