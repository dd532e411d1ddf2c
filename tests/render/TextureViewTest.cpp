// Texture coordinates for one view: the face angle, the nearest angle mesh,
// the per-face choice among angle meshes and the blend of angled shots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "paramtree/Vector.h"
#include "render/AngleObject.h"
#include "render/RenderTextureMesh.h"
#include "tests/render/TextureMeshTestSupport.h"

namespace {

using meshtest::face;
using meshtest::facesOf;
using meshtest::meshOf;
using meshtest::vertsOf;
using QELapi::TextureFace;
using QELapi::TextureVertex;

constexpr double kPi = 3.14159265358979323846;

// A vertical triangle whose normal points at the azimuth (degrees) in the xy plane.
struct Triangle {
  // Three corners, each as x, y, z.
  double p[3][3];
};
// Two edges: along the plane's horizontal (-ny, nx, 0) and up (0, 0, 1).
Triangle facing(double nx, double ny) { return {{{0, 0, 0}, {-ny, nx, 0}, {0, 0, 1}}}; }
// The cross product of the two edges is (nx, ny, 0), so the corner order decides which way the
// triangle faces. At 0 degrees the edges are (0, 1, 0) and (0, 0, 1), which gives the normal (1,
// 0, 0). Sine and cosine round, so tests that need an exact direction pass nx and ny themselves.
Triangle facing(double degrees) {
  const double a = degrees * kPi / 180;
  return facing(std::cos(a), std::sin(a));
}

TEST(TextureView, FaceAnglesAreMeasuredFromTheViewInTheHorizontalPlane) {
  struct Case {
    double normal;
    double view[3];
    double angle;
  };
  // The angle is the normal's azimuth less the view's, brought into 0 to 360. For a normal at 30
  // and the view (0, 1, 5), whose azimuth is 90 whatever its z, that is 30 - 90 = -60, hence 300.
  const Case cases[] = {
      {0, {1, 0, 0}, 0},   {100, {1, 0, 0}, 100}, {30, {0, 1, 5}, 300},
      {90, {0, 0, 1}, 0},  // a view straight along z
  };
  for (const Case& c : cases) {
    const Triangle t = facing(c.normal);
    EXPECT_NEAR(QELrender::faceViewAngle(t.p[0], t.p[1], t.p[2], c.view), c.angle, 1e-9) << c.normal;
  }
  // A horizontal face has no azimuth of its own, just as a view along z has none; both give 0
  // instead of an undefined angle.
  const double flat[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};  // normal along z
  const double view[3] = {1, 1, 0};
  EXPECT_EQ(QELrender::faceViewAngle(flat[0], flat[1], flat[2], view), 0.0);
}

TEST(TextureView, TheNearestAngleIndexWrapsAndKeepsTheLowerOnATie) {
  const ::Vector view(1, 0, 0);
  struct Case {
    double angle;
    int32_t n;
    int32_t index;
  };
  // The n meshes stand 360 / n degrees apart and the nearest one is taken. With n = 8 the step is
  // 45: 100 / 45 = 2.2 gives 2, 70 / 45 = 1.6 gives 2, and 350 / 45 = 7.8 would give 8, which
  // wraps to 0. Counts of 1, 0 or less give 0.
  const Case cases[] = {{100, 8, 2}, {70, 8, 2}, {350, 8, 0}, {22.6, 8, 1}, {200, 1, 0},
                        {91, 4, 1},  {0, 0, 0},  {10, -3, 0}};
  for (const Case& c : cases) {
    const Triangle t = facing(c.angle);
    EXPECT_EQ(QELrender::nearestAngleIndex(t.p[0], t.p[1], t.p[2], view, c.n), c.index) << c.angle << " of " << c.n;
  }
  // Exactly halfway (45 between 0 and 90, 90 between 0 and 180): the lower angle.
  const Triangle at45 = facing(1, 1), at90 = facing(0, 1);
  EXPECT_EQ(QELrender::nearestAngleIndex(at45.p[0], at45.p[1], at45.p[2], view, 4), 0);
  EXPECT_EQ(QELrender::nearestAngleIndex(at90.p[0], at90.p[1], at90.p[2], view, 2), 0);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // Infinite or undefined coordinates must still give an index that exists, because the result
  // selects a mesh; 0 is the fallback.
  const double bad[3][3] = {{0, 0, 0}, {inf, 1, 0}, {0, 0, 1}};
  EXPECT_EQ(QELrender::nearestAngleIndex(bad[0], bad[1], bad[2], view, 8), 0);
  const Triangle t = facing(100);
  EXPECT_EQ(QELrender::nearestAngleIndex(t.p[0], t.p[1], t.p[2], ::Vector(nan, 1, 0), 8), 0);
}

// Geometry of faces, each a triangle facing its own azimuth.
struct Faces {
  // The triangles share no vertices: each adds three positions and three consecutive corners, so
  // two normals give 6 vertices and the corners 0 to 5.
  std::vector<double> positions;
  std::vector<int32_t> corners;
  explicit Faces(std::initializer_list<double> normals) {
    for (const double normal : normals) {
      const Triangle t = facing(normal);
      for (const auto& p : t.p) {
        corners.push_back(int32_t(positions.size() / 3));
        positions.insert(positions.end(), {p[0], p[1], p[2]});
      }
    }
  }
  // The result points into this object's vectors, so it holds only while the object lives and the
  // vectors are not resized.
  QELrender::FaceGeometry geometry() const {
    return {positions.data(), int32_t(positions.size() / 3), corners.data(), 3, int32_t(corners.size() / 3)};
  }
};

// Angle mesh k: texture vertex i at (k, i); face f uses (f, f + 1, f + 2) and id 10 k.
RenderTextureMesh angleMesh(int32_t k, int32_t faces) {
  // The last face, faces - 1, reaches texture vertex faces + 1, so faces + 2 vertices are needed.
  // Neighbouring faces share two of them.
  std::vector<TextureVertex> verts;
  for (int32_t i = 0; i < faces + 2; ++i) verts.push_back({double(k), double(i)});
  std::vector<TextureFace> list;
  for (int32_t f = 0; f < faces; ++f) list.push_back(face(f, f + 1, f + 2, float(10 * k)));
  return meshOf(verts, list);
}

TEST(TextureView, EachFaceTakesItsAngleMeshesCoordinatesAndTheMirroredTexture) {
  const RenderTextureMesh a0 = angleMesh(0, 2), a1 = angleMesh(1, 2), a2 = angleMesh(2, 2), a3 = angleMesh(3, 2);
  const QELapi::TextureMesh* meshes[] = {&a0, &a1, &a2, &a3};
  // With four meshes the step is 90 degrees, so the face at 90 selects mesh 1 and the face at 0
  // selects mesh 0. The texture comes from mesh (4 - k) % 4, which is 3 for the first face and 0
  // for the second.
  const Faces faces{90, 0};  // against the view (1, 0, 0): angle meshes 1 and 0
  const QELrender::FaceGeometry g = faces.geometry();
  const ::Vector view(1, 0, 0);
  RenderTextureMesh out;
  // Starts at -1 to show that the call writes it. The id reported is 0, although the first face of
  // the result carries 30.
  double firstId = -1;
  ASSERT_TRUE(out.buildViewTextureMesh(meshes, 4, &g, &view, &firstId));
  EXPECT_EQ(firstId, 0.0);
  // Face 0 at k = 1: coordinates of A[1], texture of A[3]; face 1 at k = 0: A[0] for both.
  EXPECT_TRUE(meshtest::same(vertsOf(out), {{1, 0}, {1, 1}, {1, 2}, {0, 1}, {0, 2}, {0, 3}}));
  EXPECT_TRUE(meshtest::same(facesOf(out), {face(0, 1, 2, 30.0f), face(3, 4, 5, 0.0f)}));

  // One angle mesh: every face uses it, and shared texture vertices stay shared.
  const RenderTextureMesh only = meshOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {face(0, 1, 2, 4.0f), face(2, 3, 0, 4.0f)});
  const QELapi::TextureMesh* single[] = {&only};
  // Nothing has to be split here, so the four vertices stay four instead of becoming three per
  // face. The pointer for the first id may be null.
  ASSERT_TRUE(out.buildViewTextureMesh(single, 1, &g, &view, nullptr));
  EXPECT_TRUE(meshtest::same(vertsOf(out), {{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_TRUE(meshtest::same(facesOf(out), {face(0, 1, 2, 4.0f), face(2, 3, 0, 4.0f)}));
}

TEST(TextureView, AViewMeshFailsEmptyOnMissingOrInconsistentInput) {
  const RenderTextureMesh a0 = angleMesh(0, 2), a1 = angleMesh(1, 2);
  const RenderTextureMesh threeFaces = angleMesh(1, 3);
  const RenderTextureMesh noVerts = meshOf({}, {face(0, 0, 0), face(0, 0, 0)});
  const RenderTextureMesh pastVerts = meshOf({{0, 0}}, {face(0, 0, 0), face(0, 5, 0)});
  const RenderTextureMesh negative = meshOf({{0, 0}}, {face(0, -1, 0), face(0, 0, 0)});
  const Faces faces{90, 0};
  const QELrender::FaceGeometry good = faces.geometry();
  // Only the corner list is replaced, by a local copy, so the good geometry stays usable for the
  // other cases. With 6 vertices the valid corners are 0 to 5.
  QELrender::FaceGeometry outside = good;
  std::vector<int32_t> corners = faces.corners;
  corners[4] = 6;  // one past the last vertex
  outside.faces = corners.data();
  const ::Vector view(1, 0, 0);
  struct Case {
    const char* name;
    std::vector<const QELapi::TextureMesh*> meshes;
    const QELrender::FaceGeometry* geometry;
    const ::Vector* view;
  };
  const Case cases[] = {
      {"no angle meshes", {}, &good, &view},
      {"a missing angle mesh", {&a0, nullptr}, &good, &view},
      {"another face count", {&a0, &threeFaces}, &good, &view},
      {"no texture vertices", {&noVerts, &a1}, &good, &view},
      {"a corner past its angle mesh's vertices", {&pastVerts, &pastVerts}, &good, &view},
      {"a negative corner", {&negative}, &good, &view},
      {"a face past the mesh's vertices", {&a0, &a1}, &outside, &view},
      {"no geometry", {&a0, &a1}, nullptr, &view},
      {"no view", {&a0, &a1}, &good, nullptr},
  };
  for (const Case& c : cases) {
    // The target begins with a full mesh and an id of -1, so a failing call has to clear both
    // instead of leaving the earlier contents standing.
    RenderTextureMesh out = angleMesh(2, 2);
    double firstId = -1;
    EXPECT_FALSE(out.buildViewTextureMesh(c.meshes.data(), int32_t(c.meshes.size()), c.geometry, c.view, &firstId))
        << c.name;
    EXPECT_EQ(out.getNumVerts() + out.getNumFaces(), 0) << c.name;
    EXPECT_EQ(firstId, 0.0) << c.name;
  }
}

AngleObject shot(double weight, const RenderTextureMesh* mesh) {
  AngleObject e;
  e.weight = weight;
  // The entry gets a clone of its own, so one test mesh can serve several entries. A null mesh
  // makes an entry that has a weight but no shot.
  if (mesh) e.shot.reset(mesh->clone());
  return e;
}

TEST(TextureView, BlendingSumsTheWeightedCoordinatesOnTheHeaviestShotsFaces) {
  const RenderTextureMesh a = meshOf({{0, 0}, {0.5, 1}, {1, 0}}, {face(0, 1, 2, 1.0f)});
  const RenderTextureMesh b = meshOf({{1, 1}, {0.5, 0}, {0, 1}}, {face(2, 1, 0, 2.0f)});
  const RenderTextureMesh c = meshOf({{0.2, 0.2}, {0.3, 0.3}, {0.4, 0.4}}, {face(0, 2, 1, 3.0f)});

  AngleObject off[] = {shot(0.25, &a), shot(0.5, &b), shot(0.25, &c)};
  RenderTextureMesh out;
  // Without blending the heaviest entry wins and the caller's weights are rewritten to 0, 1, 0.
  // The result is then b itself, bit for bit.
  out.blendTextureMeshes(false, off, 3);
  EXPECT_EQ(off[0].weight, 0.0);
  EXPECT_EQ(off[1].weight, 1.0);
  EXPECT_EQ(off[2].weight, 0.0);
  EXPECT_TRUE(meshtest::same(vertsOf(out), vertsOf(b)));
  EXPECT_TRUE(meshtest::same(facesOf(out), facesOf(b)));

  AngleObject on[] = {shot(0.5, &a), shot(0.5, &b)};
  out.blendTextureMeshes(true, on, 2);
  // Each coordinate is half of a plus half of b, for instance 0.5 × 0 + 0.5 × 1 = 0.5 for the
  // first u. Halves are exact in binary, so the bytewise comparison holds.
  EXPECT_TRUE(meshtest::same(vertsOf(out), {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}}));
  EXPECT_TRUE(meshtest::same(facesOf(out), facesOf(a))) << "the first of equal weights";
}

TEST(TextureView, ABlendNeverIndexesPastItsTextureVertices) {
  const RenderTextureMesh big = meshOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {face(0, 1, 3, 1.0f), face(1, 2, 3, 1.0f)});
  const RenderTextureMesh small = meshOf({{0, 0}, {1, 1}}, {face(0, 1, 1, 2.0f)});
  // The big mesh has 4 vertices and 2 faces, the small one 2 and 1, so the result keeps 2 and 1.
  // The heaviest mesh's first face is (0, 1, 3); corner 3 no longer exists and becomes 0. The
  // entry of weight 0 has no mesh and does not spoil the blend.
  AngleObject entries[] = {shot(0.75, &big), shot(0.25, &small), shot(0.0, nullptr)};
  RenderTextureMesh out;
  out.blendTextureMeshes(true, entries, 3);
  EXPECT_EQ(out.getNumVerts(), 2);
  EXPECT_TRUE(meshtest::same(facesOf(out), {face(0, 1, 0, 1.0f)})) << "cut to the smallest counts";

  struct Case {
    const char* name;
    std::vector<AngleObject> entries;
  };
  std::vector<Case> empties;
  empties.push_back({"no entries", {}});
  empties.push_back({"no texture meshes", {}});
  empties.back().entries.push_back(shot(1.0, nullptr));
  empties.push_back({"only weights below 1e-6", {}});
  empties.back().entries.push_back(shot(1e-7, &big));
  // The faces come from the heaviest entry, so without its mesh the result is empty even though a
  // lighter entry has one.
  empties.push_back({"the heaviest holds no texture mesh", {}});
  empties.back().entries.push_back(shot(0.75, nullptr));
  empties.back().entries.push_back(shot(0.25, &big));
  for (Case& c : empties) {
    // Starting from a filled mesh shows that an impossible blend empties the target instead of
    // leaving it alone.
    RenderTextureMesh result = big;
    result.blendTextureMeshes(true, c.entries.data(), int32_t(c.entries.size()));
    EXPECT_EQ(result.getNumVerts(), 0) << c.name;
    EXPECT_EQ(result.getNumFaces(), 0) << c.name;
  }
}

}  // namespace
