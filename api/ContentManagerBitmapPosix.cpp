#include "api/ContentManagerInterface.h"

namespace contentManager {

// No bitmap resources outside Windows.
void* loadBorderBitmap(int32_t) { return nullptr; }

}  // namespace contentManager
