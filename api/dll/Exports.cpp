// Functions exported to hosts. Nothing may throw across this boundary.
#include "qel/Exports.h"

#include "api/QELapiInternal.h"

extern "C" QEL_EXPORT void QELsetMemoryAllocation(QELapi::AllocationHook allocate, QELapi::FreeHook release) {
  QELapiInternal::setMemoryAllocation(allocate, release);
}

extern "C" QEL_EXPORT QELapi::Api* QELgetAPI(uintptr_t value) { return QELapiInternal::getAPI(value); }
