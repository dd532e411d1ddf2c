// The base of the dialogs that show numbers in the host's units: each owns
// a copy of the units it was made with, and knows the API object it works
// for once it is given one.
#pragma once

#include <cstdint>

#include "controls/Units.h"
#include "win/BaseWindow.h"

class QELapiInternal;

namespace QELdialogs {

class UnitsDialog : public QELwin::BaseWindow {
 public:
  explicit UnitsDialog(const Units* units);

  virtual void setUnits(const Units& other);
  virtual const Units& getUnits() const;
  virtual void setApi(QELapiInternal* api);
  virtual void setUnit(int32_t index, double factor, TLabelArg name);

  QELapiInternal* getApi() const { return m_api; }

 private:
  Units m_units;
  QELapiInternal* m_api = nullptr;
};

}  // namespace QELdialogs
