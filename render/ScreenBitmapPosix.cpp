#include "render/ImageAccessor.h"

// There is no screen device outside Windows; the BMP bits are the result.
void* QELrender::screenBitmap(const uint8_t*, int32_t) { return nullptr; }
