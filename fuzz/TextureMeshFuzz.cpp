// Reads arbitrary bytes as a stored texture mesh, in memory and in place.
// The oracle is a model of the layout written here: counts that are not
// negative and whose records the bytes hold give those records bit for bit,
// both readers write the same bytes back, anything else gives -11 or -10.
// Then the edits: an in-place write is taken exactly when it ends within
// the payload and changes exactly its bytes; merging and blending never
// deliver a face index outside the texture vertices.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/ImageFuzzSupport.h"
#include "render/AngleObject.h"
#include "render/RenderTextureMesh.h"
#include "render/TextureMeshAccessor.h"

namespace {

using QELapi::TextureFace;
using QELapi::TextureVertex;

struct Model {
  int32_t code = 0;  // 0 when readable
  int32_t nt = 0;
  int32_t nf = 0;
  int64_t size = 0;
};

Model modelOf(const uint8_t* d, size_t size) {
  Model m;
  if (size < 8) return {kStreamBeyondLimit};
  std::memcpy(&m.nt, d, 4);
  std::memcpy(&m.nf, d + 4, 4);
  if (m.nt < 0 || m.nf < 0) return {kStreamInvalid};
  m.size = 8 + 16 * (int64_t(m.nt) + m.nf);
  if (m.size > int64_t(size)) return {kStreamBeyondLimit};
  return m;
}

void check(bool ok) {
  if (!ok) std::abort();
}

template <class T>
bool sameRecords(T* copy, const uint8_t* expected, int32_t n) {
  const bool same = n == 0 ? copy == nullptr : copy && std::memcmp(copy, expected, size_t(n) * sizeof(T)) == 0;
  QELbase::release(copy);
  return same;
}

std::string writtenBy(const QELapi::Param& mesh) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  check(mesh.toStream(out, 0) == mesh.size());
  return out.str();
}

bool cornersWithin(const RenderTextureMesh& mesh) {
  for (const TextureFace& f : mesh.faces()) {
    for (const int32_t c : {f.vertA, f.vertB, f.vertC}) {
      if (c < 0 || c >= mesh.getNumVerts()) return false;
    }
  }
  return true;
}

// Merge and blend the mesh with a billboard.
void checkCombined(const RenderTextureMesh& mesh, uint8_t choice) {
  RenderTextureMesh card, target;
  card.buildBillboardTextureMesh(false, 1.0);
  QELbase::Vector<double> ids;
  bool within = true;
  for (const TextureFace& f : mesh.faces()) {
    for (const int32_t c : {f.vertA, f.vertB, f.vertC}) within = within && c >= 0 && c < mesh.getNumVerts();
  }
  check(appendTextureMesh(target, card, 3, ids) && appendTextureMesh(target, card, 3, ids));
  const bool appended = appendTextureMesh(target, mesh, 3, ids);
  check(appended == (within || mesh.getNumFaces() == 0));
  check(target.getNumFaces() == 4 + (appended ? mesh.getNumFaces() : 0) && cornersWithin(target));
  for (const TextureFace& f : target.faces()) {
    const int32_t index = QELrender::textureIndexOf(f);
    check(index >= 3 && index < 3 + int32_t(ids.size()));
  }

  AngleObject entries[2];
  entries[0].weight = (choice & 1) ? 0.75 : 0.25;
  entries[0].shot.reset(mesh.clone());
  entries[1].weight = 1 - entries[0].weight;
  entries[1].shot.reset(target.clone());
  RenderTextureMesh blended;
  blended.blendTextureMeshes((choice & 2) != 0, entries, 2);
  check(cornersWithin(blended));
  // No more records than any shot that counted (without blend only the heaviest does).
  for (const AngleObject& e : entries) {
    const auto& shot = static_cast<const RenderTextureMesh&>(*e.shot);
    if (e.weight >= 1e-6) check(blended.getNumVerts() <= shot.getNumVerts() && blended.getNumFaces() <= shot.getNumFaces());
  }
}

// An in-place write: taken exactly when it ends within the payload.
void checkEdit(const uint8_t* data, size_t size, const Model& m, uint8_t choice) {
  std::stringstream stream(std::string(reinterpret_cast<const char*>(data), size),
                           std::ios::in | std::ios::out | std::ios::binary);
  TextureMeshAccessor mesh(&stream, 0);
  const int32_t count = choice % 8;
  const TextureVertex verts[8] = {};
  std::string expected(reinterpret_cast<const char*>(data), size);
  const bool fits = m.code == 0 && 8 + 16 * int64_t(count) <= m.size;
  check(mesh.setVerts(verts, count) == fits);
  if (fits) {
    std::memcpy(expected.data(), &count, 4);
    std::memset(expected.data() + 8, 0, size_t(16 * count));
  }
  check(stream.str() == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qelfuzz::initImageLibrary();
  const Model m = modelOf(data, size);
  std::istringstream in = qelfuzz::inputOf(data, size);
  RenderTextureMesh memory;
  const int32_t read = memory.fromStream(in, 0, RenderTextureMesh::kTypeCode);
  TextureMeshAccessor stored;
  const int32_t bound = stored.fromStream(in, 0, TextureMeshAccessor::kTypeCode);
  const uint8_t choice = size > 8 ? data[size - 1] : 0;
  checkEdit(data, size, m, choice);
  if (m.code != 0) {
    check(read == m.code && bound == m.code && memory.getNumVerts() == 0 && memory.getNumFaces() == 0);
    check(stored.getFaces() == nullptr);
    return 0;
  }
  check(read == m.size && bound == m.size);
  const uint8_t* verts = data + 8;
  const uint8_t* faces = verts + 16 * int64_t(m.nt);
  for (const QELapi::TextureMesh* mesh : {static_cast<const QELapi::TextureMesh*>(&memory),
                                          static_cast<const QELapi::TextureMesh*>(&stored)}) {
    check(mesh->getNumVerts() == m.nt && mesh->getNumFaces() == m.nf);
    check(sameRecords(mesh->getVerts(), verts, m.nt) && sameRecords(mesh->getFaces(), faces, m.nf));
  }
  const std::string payload(reinterpret_cast<const char*>(data), size_t(m.size));
  check(writtenBy(memory) == payload && writtenBy(stored) == payload);
  const TextureMeshAccessor::Creator creator(stored);
  check(writtenBy(creator) == payload);
  checkCombined(memory, choice);
  return 0;
}
