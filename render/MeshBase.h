// MeshBase: what every library mesh shares behind the host's mesh
// interface: the smoothing angle, the text print and the line-against-mesh
// intersection that card placement uses. Stored meshes (MeshAccessor) and
// in-memory meshes (RenderMesh) derive from it.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "qel/Mesh.h"

class Vector;

// Hosts destroy meshes through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class MeshBase : public QELapi::Mesh, public QELbase::Allocated {
 public:
  // Reads nothing.
  bool readText(QELapi::Creator& creator) override;
  // "# nv vertices nf faces"; with the options' mesh-data switch on, then
  // the vertex and face blocks of the inline text form and the counts again.
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  void setSmoothingAngle(double degrees) override { m_smoothingAngle = degrees; }
  double getSmoothingAngle() const override { return m_smoothingAngle; }
  const QELapi::MeshFace* getFaceArray() const override { return nullptr; }
  const QELapi::MeshVertex* getVertArray() const override { return nullptr; }

  // Where the line origin + t·direction (t of any sign) first crosses a face
  // of the mesh, in face order (not the nearest crossing). Faces that name a
  // vertex outside the vertex array are skipped. Without a crossing the hit
  // is (0, 0, 0) and the result false.
  bool intersectRay(const Vector& origin, const Vector& direction, Vector* hit) const;
  // The same over any mesh, read only through its interface.
  static bool intersectMesh(const QELapi::Mesh& mesh, const double* origin, const double* direction,
                            double* hit);
  // Only a triangle whose normal (p1 - p0) x (p2 - p0) has a positive
  // component along the direction is hit; a determinant of 0 (the line
  // parallel to a triangle, or a degenerate one) is no hit. t, u, v: the
  // line parameter and the barycentric coordinates of the hit.
  static bool intersectTriangle(const double* origin, const double* direction, const double* p0,
                                const double* p1, const double* p2, double* t, double* u, double* v);

 protected:
  MeshBase() = default;
  // Takes the smoothing angle of any mesh.
  explicit MeshBase(const QELapi::Mesh& other) : m_smoothingAngle(other.getSmoothingAngle()) {}
  MeshBase(const MeshBase&) = default;
  MeshBase& operator=(const MeshBase&) = default;
  ~MeshBase() = default;

  double m_smoothingAngle = -1.0;
};

#pragma GCC diagnostic pop
