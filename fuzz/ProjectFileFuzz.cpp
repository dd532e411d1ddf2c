// Reads the project file form from arbitrary bytes, from memory and from a
// stream. Both give the same result; a refused file gives one of the
// reader's codes and leaves the output empty; a file that reads writes back
// exactly its own bytes, since the form has one way to store each project.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cls/ProjectFile.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool isReadError(int32_t code) {
  return code == -10 || (code <= ProjectFile::kBadMagic && code >= ProjectFile::kTrailingBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  QELbase::Span memory = QELbase::Span::ofMemory(data, size);
  ProjectFile::Projects projects;
  const int32_t code = ProjectFile::read(memory, &projects);

  std::istringstream in = qelfuzz::inputOf(data, size);
  QELbase::Span stream;
  if (QELbase::Span::ofStream(in, 0, &stream) < 0) std::abort();
  ProjectFile::Projects fromStream;
  if (ProjectFile::read(stream, &fromStream) != code) std::abort();

  if (code < 0) {
    if (!isReadError(code) || !projects.empty() || !fromStream.empty()) std::abort();
    return 0;
  }
  if (code != 0 || projects.size() != fromStream.size()) std::abort();
  const QELbase::Vector<uint8_t> written = ProjectFile::write(projects);
  if (written.size() != size || (size && std::memcmp(written.data(), data, size) != 0)) std::abort();
  return 0;
}
