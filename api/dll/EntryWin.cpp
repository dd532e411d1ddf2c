// The DLL entry records the module handle, which the windows load their
// resources and templates from, and hands the toolkit's common-control
// set-up to the API object's start-up, so the two are one. Nothing here may
// load a library or make a window: the loader lock is held.
#include <windows.h>

#include "api/LibraryPlatform.h"
#include "api/QELapiInternal.h"
#include "dialogs/DialogsRegistration.h"
#include "win/Module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    QELapiInternal::setLibraryModule(module);
    QELwin::setModuleHandle(module);
    libraryPlatform::registerCommonControlsInit(&QELwin::initCommonControls);
    QELdialogs::registerDialogs();
  }
  return TRUE;
}
