// Texture coordinates for one view: blends of angled shots and the choice of
// an angle mesh per face.
#include <algorithm>
#include <cmath>

#include "base/TransformMatrix.h"
#include "qel/Vector.h"
#include "render/AngleNames.h"
#include "render/AngleObject.h"
#include "render/RenderTextureMesh.h"

namespace {

using QELapi::TextureFace;
using QELapi::TextureVertex;
using QELrender::OwnedRecords;

// A horizontal length below this has no usable heading, so faceViewAngle answers 0 instead of
// dividing by almost nothing.
constexpr double kShortest = 1e-7;
// Shots lighter than this are left out of both passes of blendTextureMeshes, so they cannot lower
// the common vertex and face counts either.
constexpr double kLeastWeight = 1e-6;

// One angle mesh's copies and the remap of its texture vertices into the result.
struct AngleCopies {
  OwnedRecords<TextureVertex> verts;
  OwnedRecords<TextureFace> faces;
  int32_t vertCount = 0;
  // One entry for each source vertex: -1 until a chosen face uses it, then its index in the
  // result.
  QELbase::Vector<int32_t> remap;
};

// Fails for a missing mesh, a face count other than the geometry's, or no vertices.
// buildViewTextureMesh needs every angle, since face f must mean the same face in each.
bool takeAngleMesh(const QELapi::TextureMesh* mesh, int32_t faceCount, AngleCopies& copies) {
  if (!mesh || mesh->getNumFaces() != faceCount) return false;
  copies.vertCount = mesh->getNumVerts();
  if (copies.vertCount < 1) return false;
  copies.verts.reset(mesh->getVerts());
  copies.faces.reset(mesh->getFaces());
  if (!copies.verts || !copies.faces) return false;
  copies.remap.assign(size_t(copies.vertCount), -1);
  return true;
}

const double* cornerOf(const QELrender::FaceGeometry& g, int32_t face, int32_t corner) {
  return g.positions + 3 * int64_t(g.faces[int64_t(face) * g.faceStride + corner]);
}

// Checks the corner indices once up front, because cornerOf reads the positions without a check of
// its own.
bool facesWithin(const QELrender::FaceGeometry& g) {
  if (!g.positions || !g.faces || g.faceStride < 3 || g.vertexCount < 0) return false;
  for (int64_t i = 0; i < int64_t(g.faceCount) * g.faceStride; i += g.faceStride) {
    for (int32_t c = 0; c < 3; ++c) {
      if (g.faces[i + c] < 0 || g.faces[i + c] >= g.vertexCount) return false;
    }
  }
  return true;
}

}  // namespace

namespace QELrender {

// Compares headings in the xy plane: the cross product of two edges gives the face normal, whose z
// part is not needed.
double faceViewAngle(const double* p0, const double* p1, const double* p2, const double* view) {
  const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  const double nx = e1[1] * e2[2] - e1[2] * e2[1], ny = e1[2] * e2[0] - e1[0] * e2[2];
  const double h = std::sqrt(nx * nx + ny * ny);
  // The negated comparison also catches a NaN length; a level face, with its normal straight up or
  // down, ends here too.
  if (!(h >= kShortest)) return 0;
  const double hv = std::sqrt(view[0] * view[0] + view[1] * view[1]);
  if (!(hv >= kShortest)) return 0;
  const double angle = QELbase::TransformMatrix::radiansToDegrees(std::atan2(ny / h, nx / h) -
                                                                  std::atan2(view[1] / hv, view[0] / hv));
  return std::isfinite(angle) ? angle : 0;
}

int32_t nearestAngleIndex(const double* p0, const double* p1, const double* p2, const QELapi::Vector& view,
                          int32_t n) {
  if (n < 1) return 0;
  double v[3] = {0, 0, 0};
  view.get(&v[0], &v[1], &v[2]);
  const double a = faceViewAngle(p0, p1, p2, v);
  const double step = 360.0 / n;
  const double k = std::trunc(a / step);
  // A non-finite angle has no integer part to take.
  if (!std::isfinite(k) || k < 0 || k >= n) return 0;
  // The nearer of the two neighbouring steps wins, the lower one on a tie. With n = 8 and a = 340
  // the step is 45 and k is 7, so the candidates are 315 and 360; taking the second gives 8, which
  // wraps to 0.
  const double d0 = angleDistance(k * step, a, false), d1 = angleDistance((k + 1) * step, a, false);
  const int32_t r = int32_t(k) + (d0 > d1 ? 1 : 0);
  return r == n ? 0 : r;
}

}  // namespace QELrender

bool RenderTextureMesh::buildViewTextureMesh(const QELapi::TextureMesh* const* angleMeshes, int32_t n,
                                             const QELrender::FaceGeometry* geometry, const QELapi::Vector* view,
                                             double* firstId) {
  if (firstId) *firstId = 0.0;
  clear();
  if (n < 1 || !angleMeshes || !geometry || !view || geometry->faceCount < 1 || !facesWithin(*geometry)) {
    return false;
  }
  const bool built = QELbase::noThrow(false, [&] {
    const int32_t faceCount = geometry->faceCount;
    QELbase::Vector<AngleCopies> copies(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
      if (!takeAngleMesh(angleMeshes[k], faceCount, copies[size_t(k)])) return false;
    }
    if (firstId) *firstId = double(QELrender::textureIdOf(copies[0].faces.get()[0]));
    QELbase::Vector<TextureFace> faces(static_cast<size_t>(faceCount));
    QELbase::Vector<TextureVertex> verts;
    for (int32_t f = 0; f < faceCount; ++f) {
      const int32_t k = QELrender::nearestAngleIndex(cornerOf(*geometry, f, 0), cornerOf(*geometry, f, 1),
                                                     cornerOf(*geometry, f, 2), *view, n);
      AngleCopies& chosen = copies[size_t(k)];
      // Corners come from angle k but the texture from angle (n - k) % n: with n = 8, k = 3 takes
      // the texture of angle 5, and the modulo keeps k = 0 at 0.
      const TextureFace& source = chosen.faces.get()[f];
      // The texture of the angle mirrored against the view.
      faces[size_t(f)].texture = copies[size_t((n - k) % n)].faces.get()[f].texture;
      int32_t* corners[3] = {&faces[size_t(f)].vertA, &faces[size_t(f)].vertB, &faces[size_t(f)].vertC};
      const int32_t from[3] = {source.vertA, source.vertB, source.vertC};
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t t = from[c];
        if (t < 0 || t >= chosen.vertCount) return false;
        // Faces of the same angle share a vertex through this entry, while each angle mesh has its
        // own remap, so equal indices from different meshes do not mix.
        int32_t& to = chosen.remap[size_t(t)];
        if (to < 0) {
          to = int32_t(verts.size());
          verts.push_back(chosen.verts.get()[t]);
        }
        *corners[c] = to;
      }
    }
    m_verts.swap(verts);
    m_faces.swap(faces);
    return true;
  });
  // Covers an early return and an exception alike; firstId may already hold a value by then.
  if (!built) {
    clear();
    if (firstId) *firstId = 0.0;
  }
  return built;
}

void RenderTextureMesh::blendTextureMeshes(bool blend, AngleObject* entries, int32_t count) {
  clear();
  if (!entries || count < 1) return;
  int32_t best = 0;
  for (int32_t i = 1; i < count; ++i) {
    if (entries[i].weight > entries[best].weight) best = i;
  }
  if (!blend) {
    // Without blending the caller's own weights are overwritten, so both passes below see one shot
    // at full weight.
    for (int32_t i = 0; i < count; ++i) entries[i].weight = i == best ? 1.0 : 0.0;
  }
  QELbase::noThrow([&] {
    int32_t nt = -1, nf = -1;
    for (int32_t i = 0; i < count; ++i) {
      const QELapi::TextureMesh* mesh = QELrender::asTextureMesh(entries[i].shot.get());
      if (!mesh || !(entries[i].weight >= kLeastWeight)) continue;
      const int32_t verts = mesh->getNumVerts(), faces = mesh->getNumFaces();
      if (verts < 0 || faces < 0) continue;
      // The smallest count among the shots taken is the common one: 100 and 80 vertices give 80.
      // -1 means none was seen yet.
      nt = nt < 0 ? verts : std::min(nt, verts);
      nf = nf < 0 ? faces : std::min(nf, faces);
    }
    const QELapi::TextureMesh* heaviest = QELrender::asTextureMesh(entries[best].shot.get());
    // Faces without texture vertices would index none.
    if (nt < 1 || nf < 1 || !heaviest) return;
    QELbase::Vector<TextureVertex> verts(static_cast<size_t>(nt));
    for (int32_t i = 0; i < count; ++i) {
      const QELapi::TextureMesh* mesh = QELrender::asTextureMesh(entries[i].shot.get());
      if (!mesh || !(entries[i].weight >= kLeastWeight) || mesh->getNumVerts() < nt) continue;
      const OwnedRecords<TextureVertex> copy(mesh->getVerts());
      if (!copy) continue;
      for (int32_t j = 0; j < nt; ++j) {
        // The sum is not divided by the total weight, so the result relies on weights that add up
        // to 1: 0.2 at 0.25 and 0.6 at 0.75 give 0.5.
        verts[size_t(j)].u += copy.get()[j].u * entries[i].weight;
        verts[size_t(j)].v += copy.get()[j].v * entries[i].weight;
      }
    }
    // Faces hold indices and texture ids, which cannot be averaged, so the heaviest shot supplies
    // them. It may have been skipped above for a negative count, hence the check against nf.
    const OwnedRecords<TextureFace> faces(heaviest->getNumFaces() >= nf ? heaviest->getFaces() : nullptr);
    if (!faces) return;
    QELbase::Vector<TextureFace> kept(faces.get(), faces.get() + nf);
    // Shots of unequal sizes: a corner beyond the blended texture vertices
    // points at the first one, so that face i still textures face i.
    for (TextureFace& face : kept) {
      for (int32_t* corner : {&face.vertA, &face.vertB, &face.vertC}) {
        if (*corner < 0 || *corner >= nt) *corner = 0;
      }
    }
    m_verts.swap(verts);
    m_faces.swap(kept);
  });
}
