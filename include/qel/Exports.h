// The C entry points of QELapi.dll.
#pragma once

#include "qel/Object.h"

#if defined(_WIN32)
#define QEL_EXPORT
#else
#define QEL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// Replaces the allocation and free hooks; a null argument selects the
// built-in one. Ignored once an API object exists.
QEL_EXPORT void QELsetMemoryAllocation(QELapi::AllocationHook allocate, QELapi::FreeHook release);
}
