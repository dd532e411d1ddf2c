// Functions exported to hosts. Nothing may throw across this boundary.
#include "qel/Exports.h"
#include "base/Allocation.h"

extern "C" QEL_EXPORT void QELsetMemoryAllocation(QELapi::AllocationHook allocate, QELapi::FreeHook release) {
  QELbase::setAllocationHooks(allocate, release);
}
