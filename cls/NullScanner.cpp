/*
 * Answers a scan with the count 0 and sets each output pointer the caller passed to null, leaving
 * nothing to free.
 */
#include "cls/NullScanner.h"

void NullScanner::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

int32_t NullScanner::scan(int32_t, bool, QELapi::TString*** nicknames, QELapi::BaseObject*** ids,
                          QELapi::TString*** addresses, uint16_t** ports) {
  if (nicknames) *nicknames = nullptr;
  if (ids) *ids = nullptr;
  if (addresses) *addresses = nullptr;
  if (ports) *ports = nullptr;
  return 0;
}
