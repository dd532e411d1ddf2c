// Feeds arbitrary text to a content-file creator as a description, with
// every type keyword of the library's factory reachable, and checks the
// control keys. The oracle is a round trip: a root that reads is written in
// the indexed form exactly as long as it says, read back, and written again
// to the same bytes; the multi-byte level is one the version choice knows.
// File names that descriptions give cannot leave the working folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "api/QELapiInternal.h"
#include "base/Allocation.h"
#include "content/QELcreator.h"
#include "fuzz/FuzzSupport.h"
#include "paramtree/ParamListCache.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::string written(const QELapi::Param& root) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  const int32_t size = root.toStream(out, 0);
  if (size < 0) return "";
  check(size == root.size() && out.str().size() == size_t(size));
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QELapi::Api* api = QELapiInternal::getAPI(0);
  if (!api || size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Without a separator a file name stays in the working folder: no
  // description reads a device or a file elsewhere.
  if (text.find_first_of("/\\:") != std::string::npos) return 0;
  std::ostringstream console;
  std::ostringstream reports;
  QELcreator creator;
  creator.setConsole(&console);
  creator.setLogStream(&reports);
  std::istringstream in = qelfuzz::inputOf(data, size);
  creator.setInput(&in, false, 1, 1);
  const QELbase::Owned<QELapi::ParamList> root(creator.readTopList());
  const int32_t level = creator.maxCharBytes();
  check(level >= 0 && level <= 4);
  creator.setInput(nullptr, false, -1, 1);
  if (!root) return 0;
  check(QELcreator::multiByteLevel(*root) <= 4);
  creator.verifyControlNames(*root);
  const std::string first = written(*root);
  if (first.empty()) return 0;
  std::istringstream back(first, std::ios::binary);
  ParamListCache reread;
  check(reread.fromStream(back, 0, ParamListCache::kTypeCode) == int32_t(first.size()));
  check(written(reread) == first);
  return 0;
}
