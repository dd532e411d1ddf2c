// CheckBoxControl: an on/off control, an integer value and default (0 off,
// anything else on) shown as an auto check box whose text is the caption,
// with an optional random button left of it.
//
// Binary class part, after the control base part:
//   i32 default | i32 value
#pragma once

#include <cstdint>

#include "controls/RandomButton.h"
#include "controls/ValueControl.h"
#include "qel/ParamControls.h"

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CheckBoxControl
    : public HostControl<HostValue<QELcon::CheckBox, int32_t>, WithRandomButton<ValueControl<Control, PrimParam<int>>>> {
 public:
  static constexpr uint32_t kTypeCode = 37;
  static constexpr uint32_t kStyle = 0x50010003;  // WS_CHILD WS_VISIBLE WS_TABSTOP BS_AUTOCHECKBOX

  CheckBoxControl() = default;
  CheckBoxControl(const CheckBoxControl& other) : HostControl(other) { assign(other); }
  CheckBoxControl& operator=(const CheckBoxControl&) = delete;
  ~CheckBoxControl() = default;

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override { return QEL_COPY(*this); }
  bool readText(QELapi::Creator& creator) override;
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  bool readParamList(QELapi::ParamList& list) override;
  // Any integer is stored as given; another type changes nothing.
  int32_t setValue(const QELapi::Param* value, bool skipIfEqual) override { return storeChanged(value, skipIfEqual); }
  uint32_t getStyle() const override { return kStyle; }
  uint8_t* getClassData(int32_t* byteSize) const override;
  const char* getClassName() const override { return "CheckBoxControl"; }
  LResult handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam) override;
  MultiEffect* createEffect() const override;

  // A random state, 0 or 1, inside a random-pick bracket.
  virtual void randomize();

  // QELcon::CheckBox.
  uint32_t getType() const override { return kTypeCode; }
  int32_t setValue(int32_t value) override;

 protected:
  int32_t hostValue() const override { return value().get(); }
};

#pragma GCC diagnostic pop
