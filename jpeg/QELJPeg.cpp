// The companion JPEG decoder over libjpeg-turbo's libjpeg API. Every error
// of the library returns here through the error manager (libjpeg's default
// ends the process), and the stream is outside input: scans are capped as
// djpeg's -maxscans does, the pixel count is checked against the 32-bit
// length before anything is allocated, and libjpeg's own working memory has
// a ceiling.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qel/JPeg.h"

extern "C" {
#include <jpeglib.h>
}

namespace {

// Progressive streams may hold a scan per coefficient band; more than this
// is a hostile stream that would decode for ever.
constexpr int kMaxScans = 500;
// Working memory of one decode (coefficient buffers of progressive images).
constexpr long kMaxWorkingMemory = 1024L * 1024L * 1024L;
constexpr unsigned kMaxReduction = 8;

void* defaultAllocate(uint64_t size, const char*, int32_t) { return std::malloc(size == 0 ? 1 : size); }
void defaultFree(void* block, const char*, int32_t) { std::free(block); }

QELapi::AllocationHook gAllocate = &defaultAllocate;
QELapi::FreeHook gFree = &defaultFree;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// Every fatal libjpeg error lands here; the decode unwinds to its setjmp.
[[noreturn]] void errorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings (corrupt data the decoder can step over) stay silent.
void outputMessage(j_common_ptr) {}

void progress(j_common_ptr info) {
  auto* decoder = reinterpret_cast<j_decompress_ptr>(info);
  if (decoder->input_scan_number > kMaxScans) errorExit(info);
}

// The largest reduction 1/2, 1/4 or 1/8 whose output keeps both sides at
// least as large as the request; a request of 0 on either side keeps full size.
void chooseReduction(jpeg_decompress_struct& info, int32_t requestW, int32_t requestH) {
  info.scale_num = 1;
  info.scale_denom = 1;
  if (requestW <= 0 || requestH <= 0) return;
  for (unsigned denom = kMaxReduction; denom > 1; denom /= 2) {
    info.scale_denom = denom;
    jpeg_calc_output_dimensions(&info);
    if (info.output_width >= JDIMENSION(requestW) && info.output_height >= JDIMENSION(requestH)) return;
  }
  info.scale_denom = 1;
}

struct Decode {
  jpeg_decompress_struct info;
  ErrorManager errors;
  jpeg_progress_mgr monitor;
  uint8_t* pixels = nullptr;
};

// The body after setjmp; a libjpeg error leaves through errorExit.
bool run(Decode& d, std::FILE* file, bool wantData, int32_t* length, int32_t* width, int32_t* height,
         bool grey) {
  jpeg_stdio_src(&d.info, file);
  jpeg_read_header(&d.info, TRUE);
  d.info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  chooseReduction(d.info, *width, *height);
  jpeg_calc_output_dimensions(&d.info);
  const uint64_t w = d.info.output_width, h = d.info.output_height;
  const uint64_t channels = uint64_t(d.info.output_components);
  const uint64_t total = w * h * channels;
  if (w == 0 || h == 0 || total > uint64_t(INT32_MAX)) return false;
  *width = int32_t(w);
  *height = int32_t(h);
  *length = int32_t(total);
  if (!wantData) return true;

  d.pixels = static_cast<uint8_t*>(gAllocate(total, __FILE__, __LINE__));
  if (!d.pixels) return false;
  jpeg_start_decompress(&d.info);
  const uint64_t stride = w * channels;
  while (d.info.output_scanline < d.info.output_height) {
    JSAMPROW row = d.pixels + uint64_t(d.info.output_scanline) * stride;
    jpeg_read_scanlines(&d.info, &row, 1);
  }
  jpeg_finish_decompress(&d.info);
  return true;
}

}  // namespace

extern "C" {

uint8_t QELJPegLoad(std::FILE* file, uint8_t** data, bool wantData, int32_t* length, int32_t* width,
                    int32_t* height, bool grey) {
  if (!file || !length || !width || !height || (wantData && !data)) return 0;
  Decode d;
  // Set before setjmp and never changed, so it keeps its value after a
  // longjmp; the decoder state it points to lives in memory.
  Decode* volatile const current = &d;
  std::memset(&d.info, 0, sizeof d.info);
  d.info.err = jpeg_std_error(&d.errors.base);
  d.errors.base.error_exit = errorExit;
  d.errors.base.output_message = outputMessage;
  if (setjmp(d.errors.jump)) {
    if (current->pixels) gFree(current->pixels, __FILE__, __LINE__);
    jpeg_destroy_decompress(&current->info);
    return 0;
  }
  jpeg_create_decompress(&d.info);
  d.info.mem->max_memory_to_use = kMaxWorkingMemory;
  d.monitor.progress_monitor = progress;
  d.info.progress = &d.monitor;
  const bool ok = run(d, file, wantData, length, width, height, grey);
  jpeg_destroy_decompress(&d.info);
  if (!ok) {
    if (d.pixels) gFree(d.pixels, __FILE__, __LINE__);
    return 0;
  }
  if (wantData) *data = d.pixels;
  return 1;
}

void QELsetMemoryAllocation(QELapi::AllocationHook allocate, QELapi::FreeHook release) {
  gAllocate = allocate ? allocate : &defaultAllocate;
  gFree = release ? release : &defaultFree;
}

}  // extern "C"
