// Helpers of the texture-mesh tests: records, meshes made of them, and the
// stored layout written byte by byte from its table (independently of the
// library's writer).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/RenderTextureMesh.h"
#include "tests/TestSupport.h"

namespace meshtest {

using QELapi::TextureFace;
using QELapi::TextureVertex;
using Bytes = std::vector<uint8_t>;

inline TextureFace face(int32_t a, int32_t b, int32_t c, float id = 0) {
  TextureFace f{a, b, c, 0};
  QELrender::setTextureIdOf(f, id);
  return f;
}

inline TextureFace indexed(int32_t a, int32_t b, int32_t c, int32_t index) {
  TextureFace f{a, b, c, 0};
  QELrender::setTextureIndexOf(f, index);
  return f;
}

inline RenderTextureMesh meshOf(const std::vector<TextureVertex>& verts, const std::vector<TextureFace>& faces) {
  RenderTextureMesh mesh;
  mesh.setVerts(verts.data(), int32_t(verts.size()));
  mesh.setFaces(faces.data(), int32_t(faces.size()));
  return mesh;
}

// A copy the mesh handed out, released.
template <class T>
std::vector<T> takeCopy(T* copy, int32_t count) {
  std::vector<T> out(copy, copy + (copy && count > 0 ? count : 0));
  QELbase::release(copy);
  return out;
}
inline std::vector<TextureVertex> vertsOf(const QELapi::TextureMesh& mesh) {
  return takeCopy(mesh.getVerts(), mesh.getNumVerts());
}
inline std::vector<TextureFace> facesOf(const QELapi::TextureMesh& mesh) {
  return takeCopy(mesh.getFaces(), mesh.getNumFaces());
}

inline bool same(const TextureFace& a, const TextureFace& b) {
  return a.vertA == b.vertA && a.vertB == b.vertB && a.vertC == b.vertC && a.texture == b.texture;
}
inline bool same(const TextureVertex& a, const TextureVertex& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i], b[i])) return false;
  }
  return true;
}

inline void putDouble(Bytes& b, double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(bits >> (8 * i)));
}

// nt, nf, then u v per texture vertex and a b c texture per face.
inline Bytes layout(int32_t nt, int32_t nf, const std::vector<TextureVertex>& verts,
                    const std::vector<TextureFace>& faces) {
  Bytes b;
  qeltest::put32(b, uint32_t(nt));
  qeltest::put32(b, uint32_t(nf));
  for (const TextureVertex& v : verts) {
    putDouble(b, v.u);
    putDouble(b, v.v);
  }
  for (const TextureFace& f : faces) {
    qeltest::put32(b, uint32_t(f.vertA));
    qeltest::put32(b, uint32_t(f.vertB));
    qeltest::put32(b, uint32_t(f.vertC));
    qeltest::put32(b, f.texture);
  }
  return b;
}
inline Bytes layout(const std::vector<TextureVertex>& verts, const std::vector<TextureFace>& faces) {
  return layout(int32_t(verts.size()), int32_t(faces.size()), verts, faces);
}

// The two counts as they lie in a stream.
inline std::string layoutString(int32_t nt, int32_t nf) {
  const Bytes counts = layout(nt, nf, {}, {});
  return std::string(counts.begin(), counts.end());
}

}  // namespace meshtest
