// The demo program: shows what the library does so far. It formats a few
// strings with the library's own formatting, stores them as string records
// in a file, reads them back and prints each one.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "base/Allocation.h"
#include "base/TLabel.h"

namespace {

// Formats the samples: a string object, a UTF-16 text, a real and an 8-bit
// text holding a character that only the marked record form keeps.
QELbase::Vector<TLabel> samples() {
  const TLabel name(u"Kettle \u263A");
  QELbase::Vector<TLabel> out(4, TLabel(""));
  out[0].format("%s|%-6d|%5.2f|%#x", "teapot", 42, 3.14159, 255);
  out[1] = u"";
  out[1].format("object %Ts, %d characters", &name, name.length());
  out[2] = u"wide \u2603 snow";
  out[3].format("%#s and %g", "nested %s", "format", 1e-7);
  out[3].append(" \xFF");
  return out;
}

}  // namespace

int main() {
  const auto path = std::filesystem::temp_directory_path() / "qeldemo-strings.bin";
  const QELbase::Vector<TLabel> written = samples();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    int32_t offset = 0;
    for (const TLabel& text : written) {
      const int32_t n = text.toStream(file, offset);
      if (n < 0) return 1;
      std::cout << "stored a record of " << n << " bytes\n";
      offset += n;
    }
  }
  bool same = true;
  {
    std::ifstream file(path, std::ios::binary);
    int32_t offset = 0;
    for (const TLabel& original : written) {
      TLabel back;
      const int32_t n = back.fromStream(file, offset, TLabel::kTypeCode);
      if (n < 0) return 1;
      offset += n;
      same = same && back == original;
      std::cout << "read " << (back.encoding() == QELapi::kWide ? "UTF-16" : "8-bit ") << " ";
      back.writeText(std::cout, 0, nullptr);
      std::cout << "\n";
    }
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  std::cout << (same ? "every string read back unchanged" : "a string changed") << "\n";
  return same ? 0 : 1;
}
