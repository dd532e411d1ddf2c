// RangedControl<Base, T>: a number control (T int or double) whose value
// stays between a minimum and a maximum: every assignment clamps, the limits
// never cross, and the number measures a unit kind whose factor and name the
// serving dialog supplies. The limits -2147483648 and 2147483647 mean "no
// limit". The integer edit, real edit and slider controls share it.
//
// Binary class part, after the control base part:
//   T value | T default | T min | T max | u32 unit kind   (T: 4 or 8 bytes)
#pragma once

#include <cstdint>
#include <iosfwd>

#include "controls/ValueControl.h"

class Units;

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

template <class Base, class T>
class RangedControl : public ValueControl<Base, PrimParam<T>> {
 public:
  using Number = PrimParam<T>;
  static constexpr T kNoMin = T(-2147483648.0);
  static constexpr T kNoMax = T(2147483647.0);

  bool readText(QELapi::Creator& creator) override;
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  void writeIdentity(std::ostream& out, int32_t* offset) const override;
  bool readParamList(QELapi::ParamList& list) override;
  uint32_t getUnits() const override { return m_units; }
  // 0 stored, 1 clamped to a limit; another type, an equal number with
  // skipIfEqual, and a NaN change nothing.
  int32_t setValue(const QELapi::Param* value, bool skipIfEqual) override;
  void setUnits(uint32_t units) override { m_units = units; }
  MultiEffect* createEffect() const override;

  virtual Number* getMin() const { return const_cast<Number*>(&m_min); }
  // Above the maximum, the minimum becomes the maximum; the value stays.
  virtual void setMin(const QELapi::Param* value);
  virtual Number* getMax() const { return const_cast<Number*>(&m_max); }
  // Below the minimum, the maximum becomes the minimum; the value stays.
  virtual void setMax(const QELapi::Param* value);

  T number() const { return this->value().get(); }
  T minimum() const { return m_min.get(); }
  T maximum() const { return m_max.get(); }
  // Through the enabled-only setter: -1 disabled, 1 clamped, else 0.
  int32_t setNumber(T number);
  // The randomize dialog's settings: value, min, max, random low and high.
  void getRandomSettings(double* value, double* min, double* max, double* low, double* high) const;
  // A draw in [low, high] within the limits, inside a bracket of kind 3.
  void randomizeInRange(double low, double high);
  // The value times factor, inside a bracket of kind 4.
  void scaleValue(double factor);

 protected:
  RangedControl() = default;
  RangedControl(const RangedControl& other) : ValueControl<Base, Number>(other) {}
  ~RangedControl() = default;

  // Limits, unit kind, then the control part (value and default).
  void assignRange(const RangedControl& other);
  // Stored and shown numbers in the serving dialog's units.
  T toDisplay(T number) const;
  T fromDisplay(T number) const;
  TLabelArg unitName() const;

 private:
  const Units* dialogUnits() const;
  // A real drawn or scaled: an integer control rounds it.
  static T fromReal(double value);
  bool readLimit(QELbase::Creator& creator, const char* has, const char* none, T unlimited, const char* error,
                 T* limit);
  bool readNumber(QELbase::Creator& creator, T* number);

  Number m_min{kNoMin};
  Number m_max{kNoMax};
  uint32_t m_units = 0;
};

#pragma GCC diagnostic pop
