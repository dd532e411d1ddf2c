// NullScanner: the scanner of content managers on the network. No network
// protocol is part of this library, so a scan finds none.
#pragma once

#include "base/Allocation.h"
#include "qel/Cls.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class NullScanner final : public QELcls::OBKscanner, public QELbase::Allocated {
 public:
  void destroy(uint32_t flags) override;
  int32_t scan(int32_t option, bool wait, QELapi::TString*** nicknames, QELapi::BaseObject*** ids,
               QELapi::TString*** addresses, uint16_t** ports) override;
};

#pragma GCC diagnostic pop
