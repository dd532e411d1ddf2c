// The push buttons among the controls. BaseButtonControl is every control
// shown as a push button: it has no value, and a press runs the change
// notification so that its effects and listeners act. ButtonControl is the
// button a content file declares (code 36); BitmapButtonControl shows a
// bitmap and has its own size, and serves other controls as their small
// random button. Stored forms: the control base part alone.
#pragma once

#include <cstdint>

#include "controls/Control.h"
#include "qel/ParamControls.h"

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class BaseButtonControl : public Control {
 public:
  static constexpr uint32_t kStyle = 0x50010000;  // WS_CHILD WS_VISIBLE WS_TABSTOP BS_PUSHBUTTON

  QELapi::Param* getValue() const override { return nullptr; }
  // Every call notifies; the parameter is not stored.
  int32_t setValue(const QELapi::Param* value, bool skipIfEqual) override;
  QELapi::Param* getDefault() const override { return nullptr; }
  void setDefault(const QELapi::Param*) override {}
  uint32_t getStyle() const override { return kStyle; }
  uint8_t* getClassData(int32_t* byteSize) const override;
  const char* getClassName() const override { return "ButtonControl"; }
  LResult handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam) override;
  MultiEffect* createEffect() const override;

  // The action of a click.
  virtual void click() = 0;

 protected:
  BaseButtonControl() = default;
  BaseButtonControl(const BaseButtonControl& other) : Control(other) {}
  ~BaseButtonControl() = default;
  // The button's text from the serving dialog's translation of the key.
  void translateText(WindowHandle dialogWindow) const;
};

class ButtonControl : public HostControl<QELcon::Button, BaseButtonControl> {
 public:
  static constexpr uint32_t kTypeCode = 36;

  ButtonControl() = default;
  ButtonControl(const ButtonControl& other) : HostControl(other) { assign(other); }
  ButtonControl& operator=(const ButtonControl&) = delete;
  ~ButtonControl() = default;

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override;
  // A plain button, also for a bitmap button.
  QELapi::Param* clone() const override { return QEL_COPY(*this); }
  uint32_t typeCode() const override { return kTypeCode; }
  void click() override { press(); }

  // QELcon::Button.
  uint32_t getType() const override { return kTypeCode; }
  int32_t press() override;
};

class BitmapButtonControl final : public ButtonControl {
 public:
  static constexpr uint32_t kBitmapStyle = 0x80;  // BS_BITMAP
  static constexpr uint32_t kTabStop = 0x00010000;

  BitmapButtonControl() = default;
  BitmapButtonControl(const BitmapButtonControl&) = delete;
  BitmapButtonControl& operator=(const BitmapButtonControl&) = delete;
  ~BitmapButtonControl() { setBitmap(0); }

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  uint16_t getHeight() const override { return isShown() ? m_height : 0; }
  void setHeight(uint16_t height) override { m_height = height; }
  uint16_t getWidth() const override { return isShown() ? m_width : 0; }
  uint32_t getStyle() const override { return (kStyle | kBitmapStyle) & (m_tabStop ? ~0u : ~kTabStop); }

  virtual void setWidth(uint16_t width) { m_width = width; }
  // Without a tab stop the Tab key passes over the button.
  void setTabStop(bool tabStop) { m_tabStop = tabStop; }
  // Deletes the bitmap held, then (resource not 0) loads the library's
  // bitmap resource and shows it on the button's window.
  virtual void setBitmap(uint32_t resource);
  void* bitmap() const { return m_bitmap; }

 private:
  uint16_t m_width = 84;
  uint16_t m_height = kDefaultHeight;
  bool m_tabStop = true;
  void* m_bitmap = nullptr;
};

#pragma GCC diagnostic pop
