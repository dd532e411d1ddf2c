// The DLL entry: it only records the module handle, which the windows load
// their resources from.
#include <windows.h>

#include "api/QELapiInternal.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD, LPVOID) {
  QELapiInternal::setLibraryModule(module);
  return TRUE;
}
