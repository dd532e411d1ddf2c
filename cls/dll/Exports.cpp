// Functions exported by the content-client library. Nothing may throw across
// this boundary.
#include "base/Allocation.h"
#include "cls/ContentLibrary.h"
#include "qel/Cls.h"

#if defined(_WIN32)
#define QEL_CLS_EXPORT
#else
#define QEL_CLS_EXPORT __attribute__((visibility("default")))
#endif

// Takes effect only while no root of this library exists, so every object
// is released with the hooks that allocated it.
extern "C" QEL_CLS_EXPORT void QELsetMemoryAllocation(QELapi::AllocationHook allocate, QELapi::FreeHook release) {
  if (ContentLibrary::liveRoots() == 0) QELbase::setAllocationHooks(allocate, release);
}

// A new root for the API object, owned by the caller; null when memory runs out.
extern "C" QEL_CLS_EXPORT ClientRoot* QELgetQELcls(QELapi::Api* api) {
  ContentLibrary::setOwnsLockTable(true);
  return QELbase::noThrow<ClientRoot*>(nullptr, [&] { return QEL_NEW ContentLibrary(api); });
}
