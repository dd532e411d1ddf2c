// Reads the plain list form from arbitrary bytes. A list that reads writes
// a form whose size it predicts, and that form reads back and writes the
// same bytes again; a list that does not read gives one of the reader's
// error codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/PrimParam.h"
#include "base/Types.h"
#include "fuzz/FuzzSupport.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/NullParam.h"

namespace {

QELapi::Param* makeType(int32_t code) {
  if (QELapi::Param* list = QELparam::createParamList(code)) return list;
  if (code == int32_t(NullParam::kTypeCode)) return new NullParam();
  return nullptr;
}

// Into a stream already as long as the form: some values write a field
// after the body that follows it, which a string stream refuses past its end.
std::string written(const HashedParamList& list) {
  const int32_t size = list.size();
  if (size < 0) std::abort();
  std::stringstream out(std::string(size_t(size), '\0'), std::ios::in | std::ios::out | std::ios::binary);
  if (list.toStream(out, 0) != size) std::abort();
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (QELbase::Types::registerFactory(&makeType, true), true);
  (void)registered;
  std::istringstream in = qelfuzz::inputOf(data, size);
  qelfuzz::checkListRoundTrip<HashedParamList>(in, size, written);
  return 0;
}
