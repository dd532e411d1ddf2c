// The unit scale that numeric fields show their values in: shown value =
// stored value x factor, with a unit name after the number. One scale serves
// many fields; it sends event 4 when it changes so that they redisplay.
#pragma once

#include <cstdint>

#include "base/TLabel.h"
#include "win/CallbackList.h"

namespace QELwin {

// x rounded half away from zero, saturated to the int range; NaN gives 0.
int32_t roundToInt(double x);

class Units : public CallbackList {
 public:
  // Factors at or below this (and non-finite ones) are taken as 1.
  static constexpr double kMinFactor = 1e-6;

  void setFactor(double factor);
  // Stores both, then one event 4.
  void set(double factor, TLabelArg name);
  void setName(TLabelArg name);
  double getFactor() const { return m_factor; }
  const TLabel& name() const { return m_name; }
  TLabel* newName() const { return QEL_NEW TLabel(m_name); }

  double toDisplay(double v) const { return v * m_factor; }
  int32_t toDisplayRounded(int32_t v) const { return roundToInt(double(v) * m_factor); }
  double fromDisplay(double v) const { return v * m_inverse; }
  int32_t fromDisplayRounded(int32_t v) const { return roundToInt(double(v) * m_inverse); }

 private:
  void store(double factor);

  double m_factor = 1.0;
  double m_inverse = 1.0;
  TLabel m_name;
};

}  // namespace QELwin
