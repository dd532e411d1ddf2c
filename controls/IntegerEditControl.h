// IntegerEditControl: a whole number between limits in an edit field that
// takes digits only, with a spin button that writes its position into the
// field as a whole number (the number becomes the value when the field is
// left).
#pragma once

#include <cstdint>

#include "controls/NumberEditControl.h"

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class IntegerEditControl final : public NumberEditControl<QELcon::EditInteger, int32_t> {
 public:
  static constexpr uint32_t kTypeCode = 39;
  static constexpr uint32_t kStyle = 0x50812080;  // WS_CHILD WS_VISIBLE WS_BORDER WS_TABSTOP ES_NUMBER
                                                  // ES_AUTOHSCROLL
  static constexpr int32_t kTypedLength = 64;

  IntegerEditControl() { spin().setKind(UpDownControl::kIntegerBuddy); }
  IntegerEditControl(const IntegerEditControl& other) : NumberEditControl(other) {
    spin().setKind(UpDownControl::kIntegerBuddy);
    assignRange(other);
  }
  IntegerEditControl& operator=(const IntegerEditControl&) = delete;
  ~IntegerEditControl() = default;

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override { return QEL_COPY(*this); }
  uint32_t typeCode() const override { return kTypeCode; }
  uint32_t getStyle() const override { return kStyle; }
  const char* getClassName() const override { return "IntegerEditControl"; }
  uint32_t getType() const override { return kTypeCode; }

 private:
  void display(WindowHandle dialogWindow) const override;
  void commitTyped(WindowHandle dialogWindow) override;
};

#pragma GCC diagnostic pop
