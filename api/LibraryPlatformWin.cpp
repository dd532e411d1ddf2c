/*
 * Loads companions with a restricted DLL search and manages one process-wide unhandled-exception
 * filter. Installing saves the filter it replaces, the chained filter passes exceptions on to that
 * one, and restoring puts it back.
 */
#include "api/LibraryPlatform.h"

#include <windows.h>

#include "base/Platform.h"

namespace libraryPlatform {

const char16_t* const kJpegLibraryName = u"QELJPeg.dll";
const char16_t* const kClientLibraryName = u"QELcls.dll";

namespace {

LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
bool filterInstalled = false;

LONG WINAPI chainedExceptionFilter(EXCEPTION_POINTERS* information) {
  if (previousFilter) return previousFilter(information);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void* loadCompanion(const char16_t* name) {
  TLabel path(companionPath(name));
  if (path.length() == 0) return nullptr;
  // The companion's own imports come from its folder and system32 only.
  return ::LoadLibraryExW(reinterpret_cast<const wchar_t*>(path.toWide()), nullptr,
                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void installExceptionFilter() {
  // A second install would save the chained filter as its own predecessor, and it would then call
  // itself without end.
  if (filterInstalled) return;
  previousFilter = ::SetUnhandledExceptionFilter(&chainedExceptionFilter);
  filterInstalled = true;
}

void restoreExceptionFilter() {
  if (!filterInstalled) return;
  // The current filter is learned only by replacing it, so the saved one goes in first and a
  // filter installed later is put back at once.
  LPTOP_LEVEL_EXCEPTION_FILTER current = ::SetUnhandledExceptionFilter(previousFilter);
  if (current != &chainedExceptionFilter) ::SetUnhandledExceptionFilter(current);
  previousFilter = nullptr;
  filterInstalled = false;
}

bool exceptionFilterInstalled() { return filterInstalled; }

}  // namespace libraryPlatform
