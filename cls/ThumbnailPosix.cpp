/*
 * Gives null for each call and never reads the pixels.
 */
#include "cls/Thumbnail.h"

void* thumbnail::fromRgb(const uint8_t*, int32_t, int32_t) { return nullptr; }
