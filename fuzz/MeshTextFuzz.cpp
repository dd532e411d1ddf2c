// Arbitrary text as the two text forms of a mesh, read through the
// creator's keyword "mesh". The first byte chooses: even, the rest is the
// text itself (the inline form); odd, the rest is an MTV file that a fixed
// TRN file in the harness's own folder names. Oracle: a refused text
// leaves the mesh as it was; a mesh that reads has no more entries than
// the cap and prints, with its data, a listing that reads back and prints
// the same listing again.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "api/APIObjectFactory.h"
#include "base/Creator.h"
#include "base/Types.h"
#include "fuzz/FuzzSupport.h"
#include "paramtree/PrintOptions.h"
#include "render/RenderMesh.h"

namespace {

const std::string& workFolder() {
  static const std::string folder = [] {
    const std::string made = qelfuzz::workFolder("meshtext");
    std::ofstream(made + "/object.trn", std::ios::binary) << "Component body\nMTV_filename \"body.mtv\"\n";
    return made;
  }();
  return folder;
}

// A text may ask for up to the cap's entries, which is right but slow: the
// harness keeps its numbers below 100000.
bool hasLongNumber(const std::string& text) {
  size_t run = 0;
  for (const char c : text) {
    run = std::isdigit(static_cast<unsigned char>(c)) ? run + 1 : 0;
    if (run > 5) return true;
  }
  return false;
}

PrintOptions& meshData() {
  static PrintOptions* options = [] {
    auto* made = new PrintOptions();
    const char* const vm[] = {"-vm"};
    made->parse(1, vm);
    return made;
  }();
  return *options;
}

std::string printed(const RenderMesh& mesh) {
  std::ostringstream out;
  mesh.writeText(out, 0, &meshData());
  return out.str();
}

// One creator for every input (making one starts the network library): a
// read replaces its input and leaves nothing else behind.
bool readInto(RenderMesh& mesh, const std::string& text) {
  static std::ostringstream log;
  static QELbase::Creator* creator = [] {
    auto* made = new QELbase::Creator();
    made->setLogStream(&log);
    return made;
  }();
  log.str("");
  if (!creator->setInputText(text.c_str())) return false;
  return mesh.readText(*creator);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (QELbase::Types::registerFactory(&createAPIObject, true), true);
  (void)registered;
  const std::string& folder = workFolder();
  if (size == 0) return 0;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  rest = rest.substr(0, rest.find('\0'));
  if (hasLongNumber(rest)) return 0;
  std::string text = rest;
  if (data[0] & 1) {
    std::ofstream(folder + "/body.mtv", std::ios::binary | std::ios::trunc) << rest;
    text = std::string(data[0] & 2 ? "flipFaces " : "") + "\"" + folder + "/object.trn\" \"body\"";
  } else if (rest.find_first_of("\"") != std::string::npos) {
    // Quoted names would open files of the machine: the inline form only.
    return 0;
  }
  RenderMesh mesh(2, 3, true);
  const std::string before = printed(mesh);
  if (!readInto(mesh, text)) {
    if (printed(mesh) != before) std::abort();
    return 0;
  }
  if (mesh.getNumVerts() > RenderMesh::kMaxTextEntries || mesh.getNumFaces() > RenderMesh::kMaxTextEntries) {
    std::abort();
  }
  const std::string first = printed(mesh);
  RenderMesh again;
  if (!readInto(again, first) || printed(again) != first) std::abort();
  return 0;
}
