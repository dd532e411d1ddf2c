// The library state that the image harnesses bind streams in, made once per
// process, and little-endian field reads for the harnesses' own models.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/ErrorLog.h"
#include "base/Synch.h"
#include "paramtree/StreamAccessor.h"

namespace qelfuzz {

inline void initImageLibrary() {
  static const bool ready = [] {
    QELbase::Synch::initMonitors(true);
    QELbase::errorLog = new QELbase::ErrorLog;
    StreamAccessor::initStreamTable(true);
    return true;
  }();
  (void)ready;
  QELbase::errorLog->clear();
}

inline uint32_t u32At(const uint8_t* data, size_t at) {
  uint32_t v;
  std::memcpy(&v, data + at, 4);
  return v;
}

}  // namespace qelfuzz
