// TextureMeshBase: what every texture mesh of the library shares, the text
// print and the two forms of a face's texture field, and the texture-mesh
// layout that the in-memory and the stored texture meshes read and write:
//
//   offset        size      content
//   0             4         texture-vertex count nt, signed 32-bit
//   4             4         face count nf, signed 32-bit
//   8             16 × nt   TextureVertex records (u, v as 64-bit reals)
//   8 + 16 × nt   16 × nf   TextureFace records (three indices, texture)
#pragma once

#include <bit>
#include <cstdint>
#include <iosfwd>
#include <memory>

#include "base/Allocation.h"
#include "qel/TextureMesh.h"

namespace QELrender {

inline constexpr int64_t kTextureMeshHeader = 8;
inline constexpr int64_t kTextureRecord = 16;
static_assert(sizeof(QELapi::TextureVertex) == kTextureRecord && sizeof(QELapi::TextureFace) == kTextureRecord);
// Texture vertices and faces together: the payload must fit a 32-bit size.
inline constexpr int64_t kMaxTextureRecords = (INT32_MAX - kTextureMeshHeader) / kTextureRecord;

constexpr int64_t textureMeshSize(int64_t vertices, int64_t faces) {
  return kTextureMeshHeader + kTextureRecord * (vertices + faces);
}
static_assert(textureMeshSize(4, 2) == 104);
static_assert(textureMeshSize(0, kMaxTextureRecords) <= INT32_MAX);

// Texture ids that differ by less than this are one texture.
inline constexpr double kTextureIdTolerance = 0.0001;

inline float textureIdOf(const QELapi::TextureFace& face) { return std::bit_cast<float>(face.texture); }
inline void setTextureIdOf(QELapi::TextureFace& face, double id) { face.texture = std::bit_cast<uint32_t>(float(id)); }
inline int32_t textureIndexOf(const QELapi::TextureFace& face) { return std::bit_cast<int32_t>(face.texture); }
inline void setTextureIndexOf(QELapi::TextureFace& face, int32_t index) {
  face.texture = std::bit_cast<uint32_t>(index);
}

// A copy handed to a caller, allocated through the hook; null for a count
// below 1. Throws std::bad_alloc.
template <class T>
T* newRecords(int32_t count) {
  if (count < 1) return nullptr;
  return static_cast<T*>(QELbase::allocate(uint64_t(count) * sizeof(T), __FILE_NAME__, __LINE__));
}

template <class T>
struct RecordsRelease {
  void operator()(T* records) const noexcept { QELbase::release(records); }
};
// A copy that getFaces or getVerts handed out, released through the hook.
template <class T>
using OwnedRecords = std::unique_ptr<T, RecordsRelease<T>>;

}  // namespace QELrender

// Hosts destroy texture meshes through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class TextureMeshBase : public QELapi::TextureMesh, public QELbase::Allocated {
 public:
  // No text of its own: reads nothing.
  bool readText(QELapi::Creator& creator) override;
  // "# <nt> vertices  <nf> faces", nothing when the options suppress
  // entries that are not extracted.
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  const QELapi::TextureFace* getFaceArray() const override { return nullptr; }
  const QELapi::TextureVertex* getVertArray() const override { return nullptr; }

 protected:
  TextureMeshBase() = default;
  TextureMeshBase(const TextureMeshBase&) = default;
  TextureMeshBase& operator=(const TextureMeshBase&) = default;
  ~TextureMeshBase() = default;
};

#pragma GCC diagnostic pop

namespace QELrender {

// Type codes of the texture meshes: stored 26, in memory 27.
constexpr bool isTextureMeshCode(uint32_t code) { return code == 26 || code == 27; }

// The parameter as a texture mesh when its type code says it is one of the
// library's, else null.
inline QELapi::TextureMesh* asTextureMesh(QELapi::Param* param) {
  return param && isTextureMeshCode(param->typeCode()) ? static_cast<QELapi::TextureMesh*>(param) : nullptr;
}

}  // namespace QELrender
