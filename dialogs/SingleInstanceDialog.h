// A units dialog that works on one content instance, which it does not own.
#pragma once

#include "dialogs/UnitsDialog.h"

class Instance;

namespace QELdialogs {

class SingleInstanceDialog : public UnitsDialog {
 public:
  explicit SingleInstanceDialog(const Units* units) : UnitsDialog(units) {}

  virtual int32_t setInstance(Instance* instance);

  Instance* getInstance() const { return m_instance; }

 private:
  Instance* m_instance = nullptr;
};

}  // namespace QELdialogs
