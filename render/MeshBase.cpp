/*
 * Prints a mesh as text and intersects a line with it, using only what the mesh interface offers,
 * so both work however a derived class stores its data. The print asks the mesh for copies of its
 * arrays and frees them on leaving the scope. The intersection first asks for the arrays
 * themselves and takes copies only where the mesh gives null. The query on vectors unpacks them
 * into plain doubles and hands over to the static walk, which runs the triangle test face by face
 * until one is hit.
 */
#include "render/MeshBase.h"

#include <memory>
#include <ostream>

#include "base/TransformMatrix.h"
#include "base/ValueText.h"
#include "paramtree/PrintOptions.h"
#include "paramtree/Vector.h"
#include "render/MeshArrays.h"

namespace {

template <class T>
using Copy = QELrender::Block<T>;

void indentBy(std::ostream& out, int32_t level) {
  for (int32_t i = 0; i < level; ++i) out << "   ";
}

void writeCounts(std::ostream& out, int32_t vertices, int32_t faces) {
  QELparam::writeNumber(out, int64_t(vertices));
  out << " vertices ";
  QELparam::writeNumber(out, int64_t(faces));
  out << " faces";
}

void writeVertices(std::ostream& out, int32_t indent, const QELapi::MeshVertex* v, int32_t n) {
  indentBy(out, indent);
  out << '<';
  if (!v || n < 1) {
    out << " >\n";
    return;
  }
  out << '\n';
  for (int32_t i = 0; i < n; ++i) {
    indentBy(out, indent + 1);
    QELparam::writeNumber(out, v[i].x);
    out << "  ";
    QELparam::writeNumber(out, v[i].y);
    out << "  ";
    QELparam::writeNumber(out, v[i].z);
    out << '\n';
  }
  indentBy(out, indent);
  out << ">\n";
}

// Ends without a line break, unlike the vertex block, because the caller continues the closing
// line with the counts.
void writeFaces(std::ostream& out, int32_t indent, const QELapi::MeshFace* f, int32_t n) {
  indentBy(out, indent);
  out << '<';
  if (!f || n < 1) {
    out << " >";
    return;
  }
  out << '\n';
  for (int32_t i = 0; i < n; ++i) {
    indentBy(out, indent + 1);
    const int32_t fields[] = {f[i].vertA, f[i].vertB, f[i].vertC, f[i].edgeAB, f[i].edgeBC, f[i].edgeCA};
    for (int32_t k = 0; k < 6; ++k) {
      if (k) out << "  ";
      QELparam::writeNumber(out, int64_t(fields[k]));
    }
    out << '\n';
  }
  indentBy(out, indent);
  out << '>';
}

void difference(const double* a, const double* b, double* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

constexpr auto cross = &QELbase::TransformMatrix::cross;
constexpr auto dot = &QELbase::TransformMatrix::dot;

void position(const QELapi::MeshVertex& v, double* out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

bool validIndex(int32_t index, int32_t count) { return index >= 0 && index < count; }

}  // namespace

bool MeshBase::readText(QELapi::Creator&) { return true; }

void MeshBase::writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const {
  QELbase::noThrow([&] {
    const int32_t nv = getNumVerts();
    const int32_t nf = getNumFaces();
    out << "# ";
    writeCounts(out, nv, nf);
    const PrintOptions* print = PrintOptions::fromApi(options);
    // A short print ends here, after the counts and without a line break, before the arrays are
    // copied.
    if (!print || !print->fullMeshes()) return;
    const Copy<QELapi::MeshVertex> vertices(getVerts());
    const Copy<QELapi::MeshFace> faces(getFaces());
    out << '\n';
    writeVertices(out, indent, vertices.get(), nv);
    writeFaces(out, indent, faces.get(), nf);
    out << " # ";
    writeCounts(out, nv, nf);
    out << '\n';
  });
}

// Möller–Trumbore test. With p0 (0, 0, 0), p1 (1, 0, 0), p2 (0, 1, 0), origin (0.25, 0.25, -1) and
// direction (0, 0, 1), det is -1, a and b are both -0.25, and t is 1, u and v 0.25. The outputs
// are written only on a hit.
bool MeshBase::intersectTriangle(const double* o, const double* d, const double* p0, const double* p1,
                                 const double* p2, double* t, double* u, double* v) {
  double e1[3], e2[3], p[3], s[3], q[3];
  difference(p1, p0, e1);
  difference(p2, p0, e2);
  cross(d, e2, p);
  const double det = dot(e1, p);
  // Only triangles facing along the direction have a negative determinant;
  // at 0 the quotients below would be 0/0.
  if (det > 1e-6 || det == 0.0) return false;
  difference(o, p0, s);
  const double a = dot(s, p);
  // a and b are u and v still multiplied by det, so for a negative det the range 0 to 1 becomes
  // det to 0 and a miss costs no division. A det above 0 but within 1e-6 gets past the first test
  // and fails here, as no a is both at most 0 and at least det.
  if (a > 0.0 || a < det) return false;
  cross(s, e1, q);
  const double b = dot(d, q);
  if (b > 0.0 || a + b < det) return false;
  *t = dot(e2, q) / det;
  *u = a / det;
  *v = b / det;
  return true;
}

bool MeshBase::intersectMesh(const QELapi::Mesh& mesh, const double* origin, const double* direction,
                             double* hit) {
  // Cleared before the first return, so that every miss leaves the zero point.
  hit[0] = hit[1] = hit[2] = 0.0;
  const int32_t nf = mesh.getNumFaces();
  const int32_t nv = mesh.getNumVerts();
  if (nf < 1 || nv < 1) return false;
  Copy<QELapi::MeshFace> faceCopy;
  Copy<QELapi::MeshVertex> vertexCopy;
  const QELapi::MeshFace* faces = mesh.getFaceArray();
  // The holder owns only a copy made here; an array lent by the mesh stays with the mesh and is
  // not released.
  if (!faces) faces = (faceCopy.reset(mesh.getFaces()), faceCopy.get());
  const QELapi::MeshVertex* vertices = mesh.getVertArray();
  if (!vertices) vertices = (vertexCopy.reset(mesh.getVerts()), vertexCopy.get());
  if (!faces || !vertices) return false;
  for (int32_t i = 0; i < nf; ++i) {
    const QELapi::MeshFace& f = faces[i];
    if (!validIndex(f.vertA, nv) || !validIndex(f.vertB, nv) || !validIndex(f.vertC, nv)) continue;
    double p0[3], p1[3], p2[3];
    position(vertices[f.vertA], p0);
    position(vertices[f.vertB], p1);
    position(vertices[f.vertC], p2);
    double t = 0.0, u = 0.0, v = 0.0;
    if (!intersectTriangle(origin, direction, p0, p1, p2, &t, &u, &v)) continue;
    for (int32_t k = 0; k < 3; ++k) hit[k] = origin[k] + t * direction[k];
    return true;
  }
  return false;
}

bool MeshBase::intersectRay(const Vector& origin, const Vector& direction, Vector* hit) const {
  const double o[3] = {origin.getX(), origin.getY(), origin.getZ()};
  const double d[3] = {direction.getX(), direction.getY(), direction.getZ()};
  double h[3];
  const bool found = intersectMesh(*this, o, d, h);
  hit->set(h[0], h[1], h[2]);
  return found;
}
