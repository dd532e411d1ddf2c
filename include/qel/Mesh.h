// A triangle mesh as hosts see it: vertices, faces with edge flags and a
// smoothing angle. Slots 9 to 18 follow the nine Param slots.
//
// Copies (getFaces, getVerts) belong to the caller, who frees them through
// the free hook; borrowed arrays (getFaceArray, getVertArray) stay the
// mesh's and live until it changes or is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qel/Object.h"

namespace QELapi {

struct MeshVertex {
  double x;
  double y;
  double z;
};
static_assert(sizeof(MeshVertex) == 24 && offsetof(MeshVertex, x) == 0 && offsetof(MeshVertex, y) == 8 &&
              offsetof(MeshVertex, z) == 16);

// Vertex indices are 0-based; an edge flag is 1 for a visible edge, 0 for
// an inner one.
struct MeshFace {
  int32_t vertA;
  int32_t vertB;
  int32_t vertC;
  int32_t edgeAB;
  int32_t edgeBC;
  int32_t edgeCA;
};
static_assert(sizeof(MeshFace) == 24 && offsetof(MeshFace, vertA) == 0 && offsetof(MeshFace, vertB) == 4 &&
              offsetof(MeshFace, vertC) == 8 && offsetof(MeshFace, edgeAB) == 12 &&
              offsetof(MeshFace, edgeBC) == 16 && offsetof(MeshFace, edgeCA) == 20);

class Mesh : public Param {
 public:
  virtual void setSmoothingAngle(double degrees) = 0;
  virtual double getSmoothingAngle() const = 0;
  // Null when the mesh holds no array in memory.
  virtual const MeshFace* getFaceArray() const = 0;
  virtual const MeshVertex* getVertArray() const = 0;
  // A new copy, or null.
  virtual MeshFace* getFaces() const = 0;
  // The count, or a negative stream code.
  virtual int32_t getNumFaces() const = 0;
  virtual int32_t getNumVerts() const = 0;
  virtual MeshVertex* getVerts() const = 0;
  virtual bool setFaces(const MeshFace* faces, int32_t count) = 0;
  virtual bool setVerts(const MeshVertex* vertices, int32_t count) = 0;

 protected:
  Mesh() = default;
  Mesh(const Mesh&) = default;
  Mesh& operator=(const Mesh&) = default;
  ~Mesh() = default;
};

}  // namespace QELapi
