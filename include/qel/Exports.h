// The C entry points of QELapi.dll.
#pragma once

#include <cstdint>

#include "qel/Api.h"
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
// Low 32 bits 1: the shared API object, lent to the caller (made when none
// exists). Any other value: a new API object that the caller destroys, bound
// to the client root at that address, 0 letting the library load its own.
// Null when memory runs out.
QEL_EXPORT QELapi::Api* QELgetAPI(uintptr_t value);
}
