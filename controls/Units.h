// Units: the host's display units for the numeric controls. Index 0 is the
// identity unit (factor 1, no name); indices 1 to 3 are the host's linear,
// angular and velocity units. Shown number = stored number x factor, stored
// number = shown number x inverse factor.
//
// Integer products are truncated toward zero and saturate at the 32-bit
// limits; a NaN product gives 0. Any index outside 0 to 3 has factor 1.
#pragma once

#include <array>
#include <cstdint>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "qel/Object.h"

// Hosts destroy objects through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class Units : public QELapi::BaseObject, public QELbase::Allocated {
 public:
  static constexpr int32_t kCount = 4;

  Units() = default;
  Units(const Units& other);
  Units& operator=(const Units&) = delete;
  ~Units() = default;

  void destroy(uint32_t flags) override;
  // set (i, the other's factor, its name) for i = 1, 2, 3; returns 0.
  virtual int32_t copyFrom(const Units& other);
  // Index 1 to 3: the factor (unchecked) and the name; 0. Else -1, no change.
  virtual int32_t set(int32_t index, double factor, TLabelArg name);
  virtual int32_t scaleInt(int32_t value, int32_t index) const;
  virtual double scale(double value, int32_t index) const;
  virtual int32_t unscaleInt(int32_t value, int32_t index) const;
  virtual double unscale(double value, int32_t index) const;
  virtual double getFactor(int32_t index) const;
  virtual double getInverse(int32_t index) const;

  // A view of the name; an empty view outside 0 to 3.
  TLabelArg getName(int32_t index) const;

  // value x factor truncated toward zero, saturated, NaN as 0.
  static int32_t truncatedProduct(double value, double factor);

 private:
  static bool valid(int32_t index) { return index >= 0 && index < kCount; }

  std::array<double, kCount> m_factors{1.0, 1.0, 1.0, 1.0};
  std::array<TLabel, kCount> m_names;
};

#pragma GCC diagnostic pop
