/*
 * Loads companions by full path through the platform layer and answers the exception-filter calls
 * with no effect, so callers need no system check.
 */
#include "api/LibraryPlatform.h"

#include "base/Platform.h"

namespace libraryPlatform {

const char16_t* const kJpegLibraryName = u"libQELJPeg.so";
const char16_t* const kClientLibraryName = u"libQELcls.so";

void* loadCompanion(const char16_t* name) {
  TLabel path(companionPath(name));
  if (path.length() == 0) return nullptr;
  return QELbase::platform::loadLibrary(path.toWide());
}

// No unhandled-exception filter on POSIX.
void installExceptionFilter() {}
void restoreExceptionFilter() {}
bool exceptionFilterInstalled() { return false; }

}  // namespace libraryPlatform
