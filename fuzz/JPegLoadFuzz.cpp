// Decodes arbitrary bytes with the companion decoder's entry over a C stream
// in memory. The oracle: a refusal is a 0 result, never an exit; a size
// query and a decode agree on the size; the length is width × height ×
// channels; a grey decode has the same size; and a reduced decode is never
// smaller than its request.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "qel/JPeg.h"

namespace {

// Sizes beyond this are decoded only as size queries: the harness looks for
// faults, and a huge clean image is slow, not wrong.
constexpr int64_t kMaxDecodedPixels = 1 << 16;

struct Result {
  bool ok = false;
  int32_t length = 0, width = 0, height = 0;
};

Result decode(const uint8_t* data, size_t size, bool wantData, bool grey, int32_t requestW,
              int32_t requestH) {
  Result r;
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return r;
  uint8_t* pixels = nullptr;
  r.width = requestW;
  r.height = requestH;
  r.ok = QELJPegLoad(file, &pixels, wantData, &r.length, &r.width, &r.height, grey) != 0;
  std::fclose(file);
  if (r.ok && wantData && !pixels) std::abort();
  if (!r.ok && pixels) std::abort();
  std::free(pixels);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Result query = decode(data, size, false, false, 0, 0);
  if (!query.ok) return 0;
  if (query.width < 1 || query.height < 1 ||
      int64_t(query.length) != int64_t(query.width) * query.height * 3) {
    std::abort();
  }
  if (int64_t(query.width) * query.height > kMaxDecodedPixels) return 0;
  const Result full = decode(data, size, true, false, 0, 0);
  if (full.ok && (full.width != query.width || full.height != query.height || full.length != query.length)) {
    std::abort();
  }
  const Result grey = decode(data, size, true, true, 0, 0);
  if (grey.ok && (grey.width != query.width || grey.height != query.height ||
                  int64_t(grey.length) != int64_t(grey.width) * grey.height)) {
    std::abort();
  }
  const int32_t requestW = (query.width + 2) / 3, requestH = (query.height + 2) / 3;
  const Result reduced = decode(data, size, false, false, requestW, requestH);
  if (reduced.ok && (reduced.width < requestW || reduced.height < requestH || reduced.width > query.width)) {
    std::abort();
  }
  return 0;
}
