// The host's view of a texture mesh: face i maps face i of the mesh handed
// out beside it onto three texture coordinates and one texture. Slots 9 to
// 16 follow the nine Param slots.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qel/Object.h"

namespace QELapi {

struct TextureVertex {
  double u = 0;
  double v = 0;
};
static_assert(sizeof(TextureVertex) == 16 && offsetof(TextureVertex, u) == 0 && offsetof(TextureVertex, v) == 8);

// texture: in the texture mesh of one component the bits of a
// single-precision texture id; in a texture mesh delivered for a view a
// signed 32-bit index into the delivered texture list.
struct TextureFace {
  int32_t vertA = 0;
  int32_t vertB = 0;
  int32_t vertC = 0;
  uint32_t texture = 0;
};
static_assert(sizeof(TextureFace) == 16 && offsetof(TextureFace, vertA) == 0 && offsetof(TextureFace, vertB) == 4 &&
              offsetof(TextureFace, vertC) == 8 && offsetof(TextureFace, texture) == 12);

class TextureMesh : public Param {
 public:
  // Borrowed arrays, valid until the mesh changes; null when the mesh holds
  // none in memory.
  virtual const TextureFace* getFaceArray() const = 0;
  virtual const TextureVertex* getVertArray() const = 0;
  // New copies, freed through the free hook; null when empty or on failure.
  virtual TextureFace* getFaces() const = 0;
  // Counts, or a negative stream code.
  virtual int32_t getNumFaces() const = 0;
  virtual int32_t getNumVerts() const = 0;
  virtual TextureVertex* getVerts() const = 0;
  virtual bool setFaces(const TextureFace* faces, int32_t count) = 0;
  virtual bool setVerts(const TextureVertex* vertices, int32_t count) = 0;

 protected:
  TextureMesh() = default;
  TextureMesh(const TextureMesh&) = default;
  TextureMesh& operator=(const TextureMesh&) = default;
  ~TextureMesh() = default;
};

}  // namespace QELapi
