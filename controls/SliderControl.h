// SliderControl: a whole number between limits on a trackbar, with a
// caption label above the bar and an optional random button left of the
// bar, which draws a value at once. The bar shows the numbers in the
// dialog's display units, with one tick in the middle. A new thumb position
// is stored when the user lets go of the thumb and when a keyboard move
// ends (WM_HSCROLL with TB_ENDTRACK, which the dialog routes by the bar's id).
//
// Items, in template order: random button (id + 2), label (id + 1), bar (id).
#pragma once

#include <cstdint>

#include "controls/RandomButton.h"
#include "controls/RangedControl.h"
#include "controls/StaticTextControl.h"
#include "qel/ParamControls.h"

class CompositeItems;

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class SliderControl final : public HostControl<HostRange<QELcon::Slider, int32_t>, RangedControl<Control, int>> {
 public:
  static constexpr uint32_t kTypeCode = 41;
  static constexpr uint32_t kStyle = 0x50010100;  // WS_CHILD WS_VISIBLE WS_TABSTOP TBS_TOOLTIPS

  SliderControl() = default;
  SliderControl(const SliderControl& other) : HostControl(other) { assignRange(other); }
  SliderControl& operator=(const SliderControl&) = delete;
  ~SliderControl() = default;

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override { return QEL_COPY(*this); }
  uint32_t typeCode() const override { return kTypeCode; }
  uint32_t attachWindow(WindowHandle window, uint32_t id) override;
  uint32_t setId(uint32_t id) override;
  uint16_t getOuterHeight() const override;
  uint16_t getWidth() const override;
  void setPosition(uint16_t x, uint16_t y) override;
  int32_t getItemCount() const override;
  uint32_t getStyle() const override { return kStyle; }
  uint8_t* getClassData(int32_t* byteSize) const override;
  uint8_t* dialogItemTemplates(int32_t* byteSize) const override;
  void setRandomButton(bool on) override { m_random.set(on); }
  const char* getClassName() const override { return "SliderControl"; }
  LResult handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam) override;

  // A value drawn between the limits at once, inside a random-pick bracket.
  void randomize();
  const StaticTextControl& labelControl() const { return m_label; }
  const RandomButton& randomButton() const { return m_random; }

  // QELcon::Slider.
  uint32_t getType() const override { return kTypeCode; }
  int32_t setValue(int32_t value) override { return setNumber(value); }
  using RangedControl::setValue;

 protected:
  int32_t hostValue() const override { return number(); }
  int32_t hostMax() const override { return maximum(); }
  int32_t hostMin() const override { return minimum(); }

 private:
  CompositeItems items() const;
  void showBar(WindowHandle dialogWindow) const;
  int32_t barPosition(WindowHandle dialogWindow) const;

  mutable StaticTextControl m_label;
  RandomButton m_random;
};

#pragma GCC diagnostic pop
