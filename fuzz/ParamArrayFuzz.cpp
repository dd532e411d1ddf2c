// Reads parameter arrays (both stored forms) and byte arrays from arbitrary
// bytes, and unpacks the bytes as a packed parameter. Whatever reads must
// write back as many bytes as its size says and read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/ByteArray.h"
#include "base/ParamArray.h"

namespace {

std::string stored(const QELapi::Param& param) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  const int32_t size = param.size();
  if (size < 0 || param.toStream(out, 0) != size) std::abort();
  return out.str();
}

template <class P>
void checkRoundTrip(const P& param) {
  const std::string first = stored(param);
  std::stringstream in(first, std::ios::in | std::ios::out | std::ios::binary);
  P back;
  if (back.fromStream(in, 0, param.typeCode()) != int32_t(first.size())) std::abort();
  if (stored(back) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const int32_t offset = size > 0 ? data[0] % 8 : 0;

  for (const uint32_t code : {QELbase::ParamArray::kTypeCode, QELbase::ParamArray::kOldTypeCode}) {
    std::istringstream in(bytes, std::ios::binary);
    QELbase::ParamArray array;
    if (array.fromStream(in, offset, code) >= 0) {
      checkRoundTrip(array);
    } else if (array.count() != 0) {
      std::abort();
    }
  }

  std::istringstream in(bytes, std::ios::binary);
  QELbase::ByteArray byteArray;
  if (byteArray.fromStream(in, offset, QELbase::ByteArray::kTypeCode) >= 0) checkRoundTrip(byteArray);

  QELbase::ByteArray packed;
  packed.setBytes(data, int32_t(size));
  QELapi::Param* unpacked = nullptr;
  if (packed.unpackObject(unpacked) >= 0) {
    if (!unpacked) std::abort();
    QELbase::ByteArray repacked;
    if (repacked.packObject(*unpacked) != unpacked->size()) std::abort();
    QELbase::destroy(unpacked);
  } else if (unpacked) {
    std::abort();
  }
  return 0;
}
