// The parameter controls as hosts see them: every control answers
// QELcon::BaseControl for itself, and a host listens to a control through a
// QELcon::Callback of its own.
//
// Slot order is fixed and proved by the ABI test: slot 0 is destroy, no
// virtual is overloaded, strings are borrowed and stay owned by the control.
#pragma once

#include <cstdint>

#include "qel/Object.h"

namespace QELcon {

class BaseControl;

// Events passed to Callback::notify.
enum ControlEvent : int32_t { kValueChanged = 1, kEnabledChanged = 2, kCaptionChanged = 3 };

// A host listener; the control never owns or deletes it.
class Callback {
 public:
  virtual void destroy(uint32_t flags) = 0;
  virtual void notify(BaseControl* control, int32_t event) = 0;

 protected:
  Callback() = default;
  Callback(const Callback&) = default;
  Callback& operator=(const Callback&) = default;
  ~Callback() = default;
};

// The nine operations that every typed control interface starts with.
class BaseControl {
 public:
  // Destroys the control.
  virtual void destroy(uint32_t flags) = 0;
  virtual const QELapi::TString* getCaption() const = 0;
  // The host type code of the control's class.
  virtual uint32_t getType() const = 0;
  virtual bool isEnabled() const = 0;
  virtual uint32_t getUserData() const = 0;
  virtual void setUserData(uint32_t data) = 0;
  virtual const QELapi::TString* getKey() const = 0;
  virtual bool isVisible() const = 0;
  // add true appends the listener unless it is there already; false removes it.
  virtual void setCallback(Callback* listener, bool add) = 0;

 protected:
  BaseControl() = default;
  BaseControl(const BaseControl&) = default;
  BaseControl& operator=(const BaseControl&) = default;
  ~BaseControl() = default;
};

}  // namespace QELcon
