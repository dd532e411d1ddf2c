// RealEditControl: the real-number twin of the integer edit control: equal
// within 0.001, shown with 6 significant digits, a field that takes any
// characters (sign, point, exponent), a spin button that steps the value by
// hundredths of a display unit, and a random button that is no tab stop.
// Typed numbers read the same in every locale; a NaN is never stored.
#pragma once

#include <cstdint>

#include "controls/NumberEditControl.h"

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class RealEditControl final : public NumberEditControl<QELcon::EditReal, double> {
 public:
  static constexpr uint32_t kTypeCode = 40;
  static constexpr uint32_t kStyle = 0x50810080;  // WS_CHILD WS_VISIBLE WS_BORDER WS_TABSTOP ES_AUTOHSCROLL
  static constexpr int32_t kTypedLength = 101;

  RealEditControl() = default;
  RealEditControl(const RealEditControl& other) : NumberEditControl(other) { assignRange(other); }
  RealEditControl& operator=(const RealEditControl&) = delete;
  ~RealEditControl() = default;

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override { return QEL_COPY(*this); }
  uint32_t typeCode() const override { return kTypeCode; }
  uint32_t getStyle() const override { return kStyle; }
  void setRandomButton(bool on) override;
  const char* getClassName() const override { return "RealEditControl"; }
  LResult handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam) override;
  uint32_t getType() const override { return kTypeCode; }

 private:
  void display(WindowHandle dialogWindow) const override;
  void commitTyped(WindowHandle dialogWindow) override;
};

#pragma GCC diagnostic pop
