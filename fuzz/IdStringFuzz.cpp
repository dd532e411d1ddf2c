// Reads an identifier from arbitrary bytes in its binary form and in both
// text forms; whatever is read must survive a round trip through the
// grouped and the hexadecimal literal and the binary form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/IdString.h"

namespace {

void checkRoundTrips(const QELbase::IdString& id) {
  for (const bool grouped : {true, false}) {
    std::ostringstream text;
    id.writeLiteral(text, grouped);
    QELbase::IdString back;
    back.parse(QELapi::TextRef(text.str().c_str()));
    if (back.compare(id) != 0) std::abort();
  }
  std::stringstream binary(std::ios::in | std::ios::out | std::ios::binary);
  QELbase::IdString back;
  if (id.toStream(binary, 0) != id.size() || back.fromStream(binary, 0, 18) != id.size() ||
      back.compare(id) != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  std::istringstream in(bytes, std::ios::binary);
  QELbase::IdString stored;
  const int32_t offset = size > 0 ? data[0] % 8 : 0;
  if (stored.fromStream(in, offset, 18) >= 0) checkRoundTrips(stored);

  QELbase::IdString narrow;
  narrow.parse(QELapi::TextRef(bytes.c_str()));
  checkRoundTrips(narrow);

  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  QELbase::IdString wide;
  wide.parse(QELapi::TextRef(QELapi::kWide, units.c_str()));
  checkRoundTrips(wide);
  return 0;
}
