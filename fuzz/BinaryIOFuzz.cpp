// Reads fields at offsets taken from the input itself.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "base/BinaryIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
  int64_t offset = 0;
  for (int i = 0; i < 8; ++i) {
    uint32_t next = 0;
    const int32_t r = QELbase::readField(in, offset, next);
    if (r < 0) {
      in.clear();
      break;
    }
    // With 10 bytes of input the next offset is 0 to 17, so reads can also start past the end; the
    // added 8 keeps the divisor nonzero for empty input.
    offset = next % (size + 8);
  }
  return 0;
}
