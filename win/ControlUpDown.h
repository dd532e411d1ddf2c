// Up-down arrows that report each click as a step in their owner's units
// (event 3) and never change a position of their own.
#pragma once

#include "win/ControlBase.h"

namespace QELwin {

class ControlUpDown : public ControlBase {
 public:
  ControlUpDown();
  ControlUpDown(const ControlUpDown& other);
  ~ControlUpDown() override;

  ControlBase* clone() const override { return QEL_NEW ControlUpDown(*this); }
  ItemClass itemClass() const override { return ItemClass{0, u"msctls_updown32"}; }
  const wchar_t* className() const override { return L"msctls_updown32"; }
  // UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_NOTHOUSANDS
  uint32_t getStyle() const override { return ControlBase::getStyle() | 0x94; }
  void setUnits(Units* units) override;
  Units* getUnits() const override { return m_units; }
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
  int32_t onEvent(CallbackList* list, int32_t event, va_list args) override;

  void setMinimum(int32_t m);
  void setMaximum(int32_t m);
  int32_t getMinimum() const { return m_minimum; }
  int32_t getMaximum() const { return m_maximum; }
  void setIntegerSteps(bool on) { m_integerSteps = on; }
  bool hasIntegerSteps() const { return m_integerSteps; }
  void updateRange();

 private:
  bool m_integerSteps = false;
  int32_t m_minimum = INT32_MIN;
  int32_t m_maximum = INT32_MAX;
  Units* m_units = nullptr;
};

}  // namespace QELwin
