// The entry points of the companion JPEG library (QELJPeg.dll,
// libQELJPeg.so), which the API object loads by full path at start-up.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qel/Object.h"

#if defined(_WIN32)
#define QELJPEG_EXPORT
#else
#define QELJPEG_EXPORT __attribute__((visibility("default")))
#endif

// Decodes the JPEG that starts at the file's position (opened "rb"; the
// caller closes it). width and height: the requested size in (0: full size),
// the delivered size out, never below a non-zero request; the decoder halves
// up to three times while both sides stay at least as large. With wantData a
// new buffer of *length bytes goes to *data (rows top to bottom, R, G, B or
// one grey byte per pixel), allocated through the hooks of
// QELsetMemoryAllocation; without it only the sizes are reported. Non-zero
// on success; a corrupt or hostile stream gives 0, never an exit.
using QELJPegLoadFunction = uint8_t (*)(std::FILE* file, uint8_t** data, bool wantData, int32_t* length,
                                        int32_t* width, int32_t* height, bool grey);

extern "C" {
QELJPEG_EXPORT uint8_t QELJPegLoad(std::FILE* file, uint8_t** data, bool wantData, int32_t* length,
                                   int32_t* width, int32_t* height, bool grey);
// The hooks the decoder allocates pixel buffers with; null selects malloc / free.
QELJPEG_EXPORT void QELsetMemoryAllocation(QELapi::AllocationHook allocate, QELapi::FreeHook release);
}
