// The demo program: shows what the library does so far.
#include <cstdio>
#include <sstream>

#include "base/BinaryIO.h"

int main() {
  std::stringstream s(std::ios::in | std::ios::out | std::ios::binary);
  const uint32_t code = 11;
  QELbase::writeField(s, 0, code);
  uint32_t back = 0;
  QELbase::readField(s, 0, back);
  std::printf("wrote and read back the type code %u\n", back);
  return back == code ? 0 : 1;
}
