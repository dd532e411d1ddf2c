// What a scan of content managers found (QELcls::OBKscanner::scan): the
// count and four parallel arrays. Every element is destroyed and the four
// arrays are freed through the free hook when it goes.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "qel/Api.h"

struct ScanResult {
  int32_t count = 0;
  QELapi::TString** nicknames = nullptr;
  QELapi::BaseObject** ids = nullptr;
  QELapi::TString** addresses = nullptr;
  uint16_t* ports = nullptr;

  ScanResult() = default;
  ScanResult(const ScanResult&) = delete;
  ScanResult& operator=(const ScanResult&) = delete;
  ~ScanResult() {
    for (int32_t i = 0; i < count; ++i) {
      if (nicknames) QELbase::destroy(nicknames[i]);
      if (ids) QELbase::destroy(ids[i]);
      if (addresses) QELbase::destroy(addresses[i]);
    }
    QELbase::release(nicknames);
    QELbase::release(ids);
    QELbase::release(addresses);
    QELbase::release(ports);
  }
  const QELapi::TString* nickname(int32_t i) const { return nicknames ? nicknames[i] : nullptr; }
  QELapi::BaseObject* id(int32_t i) const { return ids ? ids[i] : nullptr; }
  const QELapi::TString* address(int32_t i) const { return addresses ? addresses[i] : nullptr; }
  uint16_t port(int32_t i) const { return ports ? ports[i] : 0; }
};
