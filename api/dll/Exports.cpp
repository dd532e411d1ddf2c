// Functions exported to hosts. Nothing may throw across this boundary.
#include "base/Allocation.h"
#include "qel/Exports.h"

extern "C" QEL_EXPORT void QELsetMemoryAllocation(QELapi::AllocationHook allocate, QELapi::FreeHook release) {
  QELbase::setAllocationHooks(allocate, release);
}
