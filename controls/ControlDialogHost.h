// ControlDialogHost: the parameters-dialog work that both builds share. It
// lays out the shared controls of a container (ids from 1150, x 5, y from 5,
// each control below the last), builds the in-memory dialog template from
// the controls' own item templates, and routes the dialog's messages to the
// controls (scroll messages by their bar's window). The dialog window of the windows build wraps it and hands it
// every message.
//
// Template (DLGTEMPLATE, little-endian):
//   u32 style 0x50810040 | u32 ex style 0x00010000 | u16 item count | u16 x 0 |
//   u16 y 0 | u16 cx 108 | u16 cy 5 + heights | u16 menu 0 | u16 class 0 |
//   u16 title 0 | u16 point size 8 | "MS Sans Serif" UTF-16 + 0 | pad to 4 |
//   the controls' item templates in order
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "controls/ControlServices.h"
#include "controls/Units.h"
#include "controls/WindowPort.h"

class Control;
class ControlContainer;

namespace QELcontrols {

// The message texts a dialog translates captions with (the interpreter of
// the dialog's content, supplied by the layer above).
class TextLookup {
 public:
  virtual bool getText(TLabelArg key, TLabel* text) const = 0;

 protected:
  ~TextLookup() = default;
};

class ControlDialogHost : public ServingDialog, public AttachedDialog, public QELbase::Allocated {
 public:
  static constexpr uint32_t kFirstId = 1150;
  static constexpr uint16_t kMargin = 5;
  static constexpr uint16_t kWidth = 108;
  static constexpr uint32_t kStyle = 0x50810040;
  static constexpr uint32_t kExStyle = 0x00010000;
  static constexpr int32_t kHeaderSize = 56;

  explicit ControlDialogHost(const Units* units = nullptr);
  virtual ~ControlDialogHost();
  ControlDialogHost(const ControlDialogHost&) = delete;
  ControlDialogHost& operator=(const ControlDialogHost&) = delete;

  // Shown alone when the container shares no control; owned from here on.
  void setPlaceholder(Control* placeholder);
  // Attaches to the container and lays its shared controls out.
  void bind(ControlContainer* container);
  // A new template (QELbase::release) and its size; null and 0 when the
  // items cannot be counted in 16 bits or the memory is short.
  uint8_t* buildTemplate(int32_t* byteSize) const;
  LResult handleMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
  // Stores the unit and has every shown control redisplay its value.
  void setUnit(int32_t index, double factor, TLabelArg name, WindowHandle window);
  void setTextLookup(const TextLookup* lookup) { m_lookup = lookup; }

  int32_t count() const { return int32_t(m_controls.size()); }
  Control* control(int32_t index) const { return m_controls[size_t(index)]; }
  Units& ownUnits() { return m_units; }

  // ServingDialog.
  const Units* units() const override { return &m_units; }
  // Answers only while the dialog initialises.
  bool lookupText(TLabelArg key, TLabel* text) const override;
  // AttachedDialog.
  void dropControls() override;

 private:
  LResult routeById(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
  LResult routeByWindow(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
  void dispatchAll(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
  void attachChildren(WindowHandle window);

  Units m_units;
  ControlContainer* m_container = nullptr;
  QELbase::Vector<Control*> m_controls;
  Control* m_placeholder = nullptr;
  bool m_showingPlaceholder = false;
  const TextLookup* m_lookup = nullptr;
  bool m_initialising = false;
};

}  // namespace QELcontrols
