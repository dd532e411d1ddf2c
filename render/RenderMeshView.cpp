// Turning a card to the view and standing it on its guide.
#include "base/ErrorLog.h"
#include "base/TransformMatrix.h"
#include "base/UserMessage.h"
#include "paramtree/Vector.h"
#include "render/RenderMesh.h"

namespace {

using QELbase::TransformMatrix;

constexpr const char* kMissedGuide =
    "RenderMesh::viewDependentTransform:  could not get intersection point for plane centered at %g,%g,%g";

// Codes of the library's own meshes: only these guide a placement. The
// crossing is read through the mesh interface alone.
bool isLibraryMesh(const QELapi::Mesh& mesh) {
  // The code is read through the interface, so a host's own mesh may arrive here too. One with
  // another code gives no placement, though its mere presence as guide still changes the tilt
  // below.
  const uint32_t code = mesh.typeCode();
  return code == 13 || code == RenderMesh::kTypeCode || code == 80;
}

}  // namespace

bool RenderMesh::viewDependentTransform(const Vector& view, const QELapi::Mesh* guide, bool tellHost) {
  if (m_numVerts < 4) return true;
  const QELapi::MeshVertex* v = m_verts;
  double c[3] = {0.0, 0.0, 0.0};
  for (int32_t i = 0; i < 4; ++i) {
    c[0] += v[i].x;
    c[1] += v[i].y;
    c[2] += v[i].z;
  }
  // The centre is the mean of the first four vertices only, so the back quad of a two-sided card
  // has no part in it.
  for (double& coordinate : c) coordinate *= 0.25;
  const double e1[3] = {v[1].x - v[0].x, v[1].y - v[0].y, v[1].z - v[0].z};
  const double e2[3] = {v[2].x - v[1].x, v[2].y - v[1].y, v[2].z - v[1].z};
  double n[3];
  TransformMatrix::cross(e1, e2, n);
  double aN = 0.0, eN = 0.0, aV = 0.0, eV = 0.0;
  TransformMatrix::directionToAngles(n[0], n[1], n[2], aN, eN, true, true);
  TransformMatrix::directionToAngles(view.getX(), view.getY(), view.getZ(), aV, eV, true, false);
  // Without a guide only the card's own elevation is taken out. With any guide, library mesh or
  // not, the view's elevation is added.
  const double tilt = guide ? -eN - eV : -eN;
  TransformMatrix m;
  // The turns by -aN and aN around the tilt tie its horizontal axis to the card's azimuth instead
  // of the fixed x axis. The last turn covers the azimuth left between card and view.
  m.rotate(0.0, 0.0, 1.0, -aN);
  m.rotate(1.0, 0.0, 0.0, tilt);
  m.rotate(0.0, 0.0, 1.0, aN);
  m.rotate(0.0, 0.0, 1.0, aV - aN);
  bool placed = true;
  if (guide && isLibraryMesh(*guide)) {
    const double d[3] = {view.getX() - c[0], view.getY() - c[1], view.getZ() - c[2]};
    double hit[3];
    placed = MeshBase::intersectMesh(*guide, c, d, hit);
    if (placed) {
      m.translate(hit[0] - c[0], hit[1] - c[1], hit[2] - c[2]);
    } else {
      // A miss skips only the translation, so the turn in m is still applied below.
      if (QELbase::errorLog) QELbase::errorLog->add(kMissedGuide, c[0], c[1], c[2]);
      if (tellHost) QELbase::userMessage(3, false, "QEL API", kMissedGuide, c[0], c[1], c[2]);
    }
  }
  transform(m, false);
  return placed;
}
