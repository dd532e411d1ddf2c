// NumberEditControl<Face, T>: what the integer and real edit controls share:
// a number between limits (RangedControl) in an edit field, a spin button
// after the field, a caption label after that and an optional random button
// before it, which opens the numeric randomize dialog. The field shows the
// number in the dialog's display units with the unit name behind it; typed
// text is committed when the field loses the focus (or at Enter).
//
// Items, in template order: random button, field (id), spin button
// (id + 1), label; the random button takes id + 2 and the label the id
// after the last one.
#pragma once

#include <cstdint>

#include "controls/CompositeItems.h"
#include "controls/EditControl.h"
#include "controls/RandomButton.h"
#include "controls/RangedControl.h"
#include "controls/StaticTextControl.h"
#include "controls/UpDownControl.h"
#include "qel/ParamControls.h"

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

template <class Face, class T>
class NumberEditControl : public HostControl<HostRange<Face, T>, RangedControl<EditControl, T>> {
 public:
  using Ranged = RangedControl<EditControl, T>;
  using typename Control::LParam;
  using typename Control::LResult;
  using typename Control::WindowHandle;
  using typename Control::WParam;
  static constexpr uint16_t kFieldWidth = 30;

  uint32_t attachWindow(WindowHandle window, uint32_t id) override;
  uint32_t setId(uint32_t id) override;
  uint32_t getUnits() const override { return Ranged::getUnits(); }
  uint16_t getWidth() const override;
  void setPosition(uint16_t x, uint16_t y) override;
  int32_t getItemCount() const override;
  uint8_t* dialogItemTemplates(int32_t* byteSize) const override;
  void setRandomButton(bool on) override { m_random.set(on); }
  LResult handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam) override;

  const StaticTextControl& labelControl() const { return m_label; }
  const UpDownControl& spinControl() const { return m_spin; }
  const RandomButton& randomButton() const { return m_random; }

  // The host's setter.
  int32_t setValue(T value) override { return this->setNumber(value); }
  using Ranged::setValue;

 protected:
  NumberEditControl() = default;
  NumberEditControl(const NumberEditControl& other) : HostControl<HostRange<Face, T>, Ranged>(other) {}
  ~NumberEditControl() = default;

  T hostValue() const override { return this->number(); }
  T hostMax() const override { return this->maximum(); }
  T hostMin() const override { return this->minimum(); }

  // The number and the unit name into the field (and what the class shows
  // on the spin button).
  virtual void display(WindowHandle dialogWindow) const = 0;
  // The field's text into the value.
  virtual void commitTyped(WindowHandle dialogWindow) = 0;
  UpDownControl& spin() { return m_spin; }
  RandomButton& random() { return m_random; }

 private:
  // The parts shown like the control, the label carrying its caption.
  void followControl() const;
  CompositeItems items() const;

  mutable StaticTextControl m_label;
  mutable UpDownControl m_spin;
  RandomButton m_random;
};

#pragma GCC diagnostic pop
