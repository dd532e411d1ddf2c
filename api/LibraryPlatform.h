// What the API object's life takes from the operating system: loading the
// companion libraries by full path, the chained unhandled-exception filter
// and the one-time set-up of the common controls. One file per system
// (LibraryPlatformWin.cpp, LibraryPlatformPosix.cpp).
#pragma once

#include "base/TLabel.h"

namespace libraryPlatform {

// File names of the companion libraries in this build.
extern const char16_t* const kJpegLibraryName;
extern const char16_t* const kClientLibraryName;

// Loads the named companion from the folder of this library, by its full
// path only: never a search by bare name, so a file planted in the working
// folder or on the search path is never loaded. Null when the folder of
// this library cannot be told or the file does not load.
void* loadCompanion(const char16_t* name);
// The full path that loadCompanion uses; empty when the folder is unknown.
TLabelPtrRet companionPath(const char16_t* name);

// Installs the chained filter unless it is installed already.
void installExceptionFilter();
// Puts the replaced filter back, but only while the chained one is still
// the process's filter: a filter installed after it stays.
void restoreExceptionFilter();
bool exceptionFilterInstalled();

// The window toolkit sits above this layer and owns the one common-control
// set-up (with its module's manifest context); the library entry registers
// it here before any API object exists (its own later calls do nothing).
// Without a registered one initCommonControls does nothing.
using CommonControlsInit = void (*)();
void registerCommonControlsInit(CommonControlsInit init);
void initCommonControls();

}  // namespace libraryPlatform
