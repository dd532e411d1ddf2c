// Arbitrary bytes as a stored mesh, read in memory (RenderMesh) and in place
// (MeshAccessor). Oracle: a read that succeeds claims no more than the
// input, writes back exactly the bytes it read, and both readers agree on
// the size, the arrays and the crossing of a fixed line; rewriting the
// stored vertices with themselves changes no byte. Refusals give only the
// readers' own codes and leave the in-memory mesh empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "base/Allocation.h"
#include "base/ErrorLog.h"
#include "base/Synch.h"
#include "fuzz/FuzzSupport.h"
#include "paramtree/StreamAccessor.h"
#include "render/MeshAccessor.h"
#include "render/RenderMesh.h"

namespace {

bool started() {
  QELbase::Synch::initMonitors(true);
  QELbase::errorLog = new QELbase::ErrorLog;
  QELbase::errorLog->suppress(true);
  StreamAccessor::initStreamTable(true);
  return true;
}

bool isMeshReadError(int32_t code) { return code == kStreamBeyondLimit || code == kStreamInvalid; }

std::string written(const QELapi::Param& param) {
  std::ostringstream out(std::ios::binary);
  if (param.toStream(out, 0) != param.size()) std::abort();
  return out.str();
}

template <class T>
bool sameBlock(const T* a, const T* b, int32_t n) {
  if (n == 0) return true;
  return a && b && std::memcmp(a, b, sizeof(T) * size_t(n)) == 0;
}

void checkAgreement(const RenderMesh& memory, MeshAccessor& stored) {
  QELapi::MeshVertex* vertices = stored.getVerts();
  QELapi::MeshFace* faces = stored.getFaces();
  const bool same = stored.getNumVerts() == memory.getNumVerts() && stored.getNumFaces() == memory.getNumFaces() &&
                    sameBlock(vertices, memory.getVertArray(), memory.getNumVerts()) &&
                    sameBlock(faces, memory.getFaceArray(), memory.getNumFaces());
  QELbase::release(vertices);
  QELbase::release(faces);
  if (!same) std::abort();
  const double origin[3] = {0.25, 0.25, -1}, direction[3] = {0.1, -0.2, 1};
  double a[3], b[3];
  const bool hitA = MeshBase::intersectMesh(memory, origin, direction, a);
  const bool hitB = MeshBase::intersectMesh(stored, origin, direction, b);
  if (hitA != hitB || (hitA && std::memcmp(a, b, sizeof a) != 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = started();
  (void)ready;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::istringstream in(input, std::ios::binary);
  RenderMesh memory(1, 1, true);
  const int32_t read = memory.fromStream(in, 0, RenderMesh::kTypeCode);
  std::stringstream file(input, std::ios::in | std::ios::out | std::ios::binary);
  MeshAccessor stored;
  const int32_t bound = stored.fromStream(file, 0, MeshAccessor::kTypeCode);
  if (read < 0) {
    if (!isMeshReadError(read) || memory.getNumVerts() != 0 || memory.getNumFaces() != 0) std::abort();
    if (bound >= 0 || !isMeshReadError(bound)) std::abort();
    return 0;
  }
  if (size_t(read) > size || bound != read) std::abort();
  if (written(memory) != input.substr(0, size_t(read)) || written(stored) != input.substr(0, size_t(read))) {
    std::abort();
  }
  checkAgreement(memory, stored);
  if (!stored.setVerts(memory.getVertArray(), memory.getNumVerts()) || file.str() != input) std::abort();
  return 0;
}
