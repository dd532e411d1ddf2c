// ValueControl<Base, V>: a control whose value and default are one value
// class V (a string, an int or a double parameter), over the control class
// Base. It keeps both, hands them out, takes a default of its own type only,
// and stores a new value with the change notification. Classes add what
// they check before storing (items, limits).
//
// HostValue<Face, T> and HostRange<Face, T>: the host faces' number getters,
// which share a name but not a result type with the control's own getValue,
// getMin and getMax; the concrete class answers through hostValue, hostMin
// and hostMax.
#pragma once

#include <cstdint>
#include <ostream>
#include <type_traits>

#include "base/PrimParam.h"
#include "base/Random.h"
#include "base/TLabel.h"
#include "controls/ClassForms.h"
#include "controls/Control.h"

TLabel heldOf(TLabel*);
template <class T>
T heldOf(PrimParam<T>*);

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

template <class Base, class V>
class ValueControl : public Base {
 public:
  V* getValue() const override { return const_cast<V*>(&m_value); }
  V* getDefault() const override { return const_cast<V*>(&m_default); }
  void setDefault(const QELapi::Param* value) override {
    Held held{};
    if (QELcontrols::paramAs(value, &held)) m_default = V(held);
  }

  // One of the n texts at random through the enabled-only setter, inside a
  // bracket of kind 5; nothing for n below 1.
  void randomizeFromList(const TLabel* texts, int32_t n) {
    if (n < 1) return;
    this->reportChange(true, kChangeRandomText, texts, n);
    this->setValueIfEnabled(&texts[QELbase::Random::next() % n]);
    this->reportChange(false, kChangeRandomText, texts, n);
  }

 protected:
  ValueControl() = default;
  ValueControl(const ValueControl& other) : Base(other) {}
  ~ValueControl() = default;

  // What V holds: the string itself, or the number of a primitive.
  using Held = decltype(heldOf(static_cast<V*>(nullptr)));

  // The value becomes value, then the change notification runs.
  void storeValue(const Held& value) {
    m_value = V(value);
    this->valueChanged(&m_value);
  }
  // The setter of the classes that store any value of their type: another
  // type, or an equal value with skipIfEqual, changes nothing; always 0.
  int32_t storeChanged(const QELapi::Param* param, bool skipIfEqual) {
    Held given{};
    if (!QELcontrols::paramAs(param, &given)) return 0;
    if (skipIfEqual && given == held()) return 0;
    storeValue(given);
    return 0;
  }
  Held held() const {
    if constexpr (std::is_same_v<V, TLabel>) {
      return m_value;
    } else {
      return m_value.get();
    }
  }
  // A value read from a text form or a description list: the value,
  // without the equal check, and the default.
  void setValueAndDefault(const QELapi::Param* read) {
    this->setValue(read, false);
    setDefault(read);
  }
  // The base part, then "# " and the value on the class part's first line.
  void writeValueText(std::ostream& out, int32_t level, QELapi::PrintOptions* options) const {
    this->writeBaseText(out, level, options);
    out << "# ";
    m_value.writeText(out, 0, options);
  }
  V& value() { return m_value; }
  const V& value() const { return m_value; }
  V& defaultValue() { return m_default; }
  const V& defaultValue() const { return m_default; }

 private:
  V m_value{};
  V m_default{};
};

template <class Face, class T>
class HostValue : public Face {
 public:
  T getValue() const final { return hostValue(); }

 protected:
  HostValue() = default;
  HostValue(const HostValue&) = default;
  ~HostValue() = default;
  virtual T hostValue() const = 0;
};

template <class Face, class T>
class HostRange : public HostValue<Face, T> {
 public:
  T getMax() const final { return hostMax(); }
  T getMin() const final { return hostMin(); }

 protected:
  HostRange() = default;
  HostRange(const HostRange&) = default;
  ~HostRange() = default;
  virtual T hostMax() const = 0;
  virtual T hostMin() const = 0;
};

#pragma GCC diagnostic pop
