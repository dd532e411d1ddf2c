// Edit fields that hold a number within a range, show it in the units of an
// optional scale with the unit name after it, read it back when the user
// leaves the field, and step it with embedded up-down arrows. The two kinds
// share one template; ControlEditReal and ControlEditInteger name them.
#pragma once

#include "win/ControlEdit.h"
#include "win/ControlUpDown.h"

namespace QELwin {

template <class T>
class ControlEditNumber : public ControlEdit {
 public:
  ControlEditNumber();
  ControlEditNumber(const ControlEditNumber& other);
  ~ControlEditNumber() override;

  uint32_t getStyle() const override { return ControlEdit::getStyle() | 0x80; }  // ES_AUTOHSCROLL
  uint32_t getExStyle() const override { return ControlEdit::getExStyle() | WS_EX_CLIENTEDGE; }
  void setRect(int32_t x, int32_t y, int32_t cx, int32_t cy) override;
  void setEnabled(bool enabled) override;
  void setVisible(bool visible) override;
  void setUnits(Units* units) override;
  Units* getUnits() const override { return m_units; }
  void moveWindow(bool move, bool size) override;
  void assignId(uint32_t* nextId, ControlBase** table, int32_t capacity, int32_t* index) override;
  void collectIds(QELbase::Vector<uint32_t>* ids) const override;
  void updateWindow() override;
  void readWindow() override;
  int32_t onEvent(CallbackList* list, int32_t event, va_list args) override;

  T getValue() const { return m_value; }
  T getMinimum() const { return m_minimum; }
  T getMaximum() const { return m_maximum; }
  void setValue(T v) { setValueEx(v, false, false); }
  // Clamps (which forces a redisplay), asks, stores, shows and tells.
  void setValueEx(T v, bool fromWindow, bool force);
  void setMinimum(T m);
  void setMaximum(T m);
  ControlUpDown& arrows() { return m_arrows; }

 private:
  static constexpr bool kInteger = std::is_same_v<T, int32_t>;
  void step(double s);

  T m_value = 0;
  T m_minimum = T(INT32_MIN);
  T m_maximum = T(INT32_MAX);
  Units* m_units = nullptr;
  ControlUpDown m_arrows;
};

class ControlEditReal final : public ControlEditNumber<double> {
 public:
  ControlBase* clone() const override { return QEL_NEW ControlEditReal(*this); }
};

class ControlEditInteger final : public ControlEditNumber<int32_t> {
 public:
  ControlBase* clone() const override { return QEL_NEW ControlEditInteger(*this); }
};

// The arrows' limit for a real limit: truncated toward zero, within the int range.
int32_t arrowLimit(double v);

}  // namespace QELwin
