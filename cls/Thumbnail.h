// The thumbnail bitmap of a content's preview: on Windows a 24-bit DIB
// section (HBITMAP, bottom-up rows of B, G, R, each padded to 4 bytes) that
// the caller deletes with DeleteObject; elsewhere there is no bitmap type,
// so none is made.
#pragma once

#include <cstdint>

namespace thumbnail {

// rgb: width x height pixels of R, G, B, top row first. Null when the sizes
// are not positive or the system makes no bitmap.
void* fromRgb(const uint8_t* rgb, int32_t width, int32_t height);

}  // namespace thumbnail
