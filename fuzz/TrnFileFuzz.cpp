// Transform texts and TRN files from the input. The first byte chooses:
//   0: the rest is a TRN file, read as its component "c" through a creator;
//   1: the same, through the planar keys;
//   2: the rest is a transform text (a literal or a TRN reference);
//   3: the rest is a component body on a bare token stream.
// The harness works in a folder of its own, so that the names a text gives
// can only reach the file the harness wrote there.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/Creator.h"
#include "base/TokenStream.h"
#include "base/TransformMatrix.h"
#include "base/TrnFile.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Entered once, so that a relative name in a text reaches only this folder.
const std::string& workFolder() {
  static const std::string& folder = []() -> const std::string& {
    const std::string& made = qelfuzz::workFolder("trnfuzz");
    if (chdir(made.c_str()) != 0) std::abort();
    return made;
  }();
  return folder;
}

void readThroughCreator(const std::string& text) {
  QELbase::Creator creator;
  std::ostringstream log;
  creator.setLogStream(&log);
  if (!creator.setInputText(text.c_str())) return;
  QELbase::TransformMatrix m;
  m.readText(creator);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = workFolder();
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
    case 1: {
      std::ofstream(folder + "/t.trn", std::ios::binary | std::ios::trunc) << rest;
      readThroughCreator(std::string(data[0] % 4 == 1 ? "planar " : "") + "\"" + folder + "/t.trn\" \"c\"");
      break;
    }
    case 2:
      // Only names inside the work folder: no separators, so no device or
      // other file of the machine is opened.
      if (rest.find_first_of("/\\:") == std::string::npos) readThroughCreator(rest);
      break;
    default: {
      std::istringstream in(rest, std::ios::binary);
      QELbase::TokenStream stream;
      std::ostringstream log;
      stream.setLogStream(&log);
      stream.setInput(&in, false, 1, 1 + data[0] / 4 % 5);
      QELbase::TransformMatrix m;
      QELbase::TrnFile::readComponent(stream, (data[0] & 0x80) != 0, m);
    }
  }
  return 0;
}
