/*
 * Loads a border bitmap from the library module's resources, at its stored size because width and
 * height are 0.
 */
#include <windows.h>

#include "api/ContentManagerInterface.h"
#include "api/QELapiInternal.h"

namespace contentManager {

void* loadBorderBitmap(int32_t resource) {
  return ::LoadImageW(static_cast<HINSTANCE>(QELapiInternal::libraryModule()), MAKEINTRESOURCEW(resource),
                      IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
}

}  // namespace contentManager
