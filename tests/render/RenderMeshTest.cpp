// Render meshes: billboards, winding, placement of ranges, transforms with
// the mirrored back of two-sided cards, the stored form against bytes
// written from the layout's table, the two text forms, and cards turned to
// the view.
#include "render/RenderMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/BinaryIO.h"
#include "base/TransformMatrix.h"
#include "paramtree/PrintOptions.h"
#include "paramtree/Vector.h"
#include "render/MeshAccessor.h"
#include "tests/TestSupport.h"
#include "tests/paramtree/StreamTestSupport.h"
#include "tests/render/MeshTestSupport.h"

namespace {

using meshtest::expectFaces;
using meshtest::expectVertices;
using meshtest::faceList;
using meshtest::facesOf;
using meshtest::MeshFace;
using meshtest::MeshVertex;
using meshtest::vertexList;
using meshtest::verticesOf;
using QELbase::TransformMatrix;

// The list is built from the array and count as they are at the moment of the call, so a test can
// change the mesh afterwards and still compare against what was there before.
std::vector<MeshVertex> arrayOf(const RenderMesh& mesh) {
  return vertexList(mesh.getVertArray(), mesh.getNumVerts());
}
std::vector<MeshFace> faceArrayOf(const RenderMesh& mesh) { return faceList(mesh.getFaceArray(), mesh.getNumFaces()); }

// Either list may be empty: a count of zero is accepted by the setters. Face indices are not
// checked against the vertices either, which lets tests build meshes that hold faces alone.
RenderMesh meshOf(const std::vector<MeshVertex>& vertices, const std::vector<MeshFace>& faces) {
  RenderMesh mesh;
  // The checks are EXPECT and not ASSERT because gtest's ASSERT macros return without a value,
  // which a function returning a mesh can't do.
  EXPECT_TRUE(mesh.setVerts(vertices.data(), int32_t(vertices.size())));
  EXPECT_TRUE(mesh.setFaces(faces.data(), int32_t(faces.size())));
  return mesh;
}

// Corners of a card 2 wide and 3 high, centred on x = 0 with its bottom edge at z = 0. The order
// runs up the side at x = 1, across the top and down the side at x = -1; the face indices and
// normalOf depend on it.
const std::vector<MeshVertex> kFront = {{1, 0, 0}, {1, 0, 3}, {-1, 0, 3}, {-1, 0, 0}};
// The same corners in the same order, set back 0.00002 along +y so that the two sides do not
// coincide. In a two-sided card these are vertices 4 to 7.
const std::vector<MeshVertex> kBack = {{1, 0.00002, 0}, {1, 0.00002, 3}, {-1, 0.00002, 3}, {-1, 0.00002, 0}};

// Callers that hold only the interface reach a method by its position in the virtual table, so
// inserting or reordering a virtual method breaks them even though everything still compiles. The
// expected numbers pin those positions.
TEST(RenderMesh, SlotsFollowTheHostsMeshInterface) {
  using qeltest::slotOf;
  EXPECT_EQ(slotOf(&QELapi::Mesh::destroy), 0);
  EXPECT_EQ(slotOf(&QELapi::Mesh::typeCode), 8);
  EXPECT_EQ(slotOf(&QELapi::Mesh::setSmoothingAngle), 9);
  EXPECT_EQ(slotOf(&QELapi::Mesh::getSmoothingAngle), 10);
  EXPECT_EQ(slotOf(&QELapi::Mesh::getFaceArray), 11);
  EXPECT_EQ(slotOf(&QELapi::Mesh::getVertArray), 12);
  EXPECT_EQ(slotOf(&QELapi::Mesh::getFaces), 13);
  EXPECT_EQ(slotOf(&QELapi::Mesh::getNumFaces), 14);
  EXPECT_EQ(slotOf(&QELapi::Mesh::getNumVerts), 15);
  EXPECT_EQ(slotOf(&QELapi::Mesh::getVerts), 16);
  EXPECT_EQ(slotOf(&QELapi::Mesh::setFaces), 17);
  EXPECT_EQ(slotOf(&QELapi::Mesh::setVerts), 18);
  // RenderMesh and MeshAccessor each add their own methods after the shared interface ends at slot
  // 18. Slot 19 therefore means putFaces in one and getFacesOffset in the other, and a caller must
  // know which class it holds.
  EXPECT_EQ(slotOf(&RenderMesh::putFaces), 19);
  EXPECT_EQ(slotOf(&RenderMesh::putVerts), 20);
  EXPECT_EQ(slotOf(&MeshAccessor::getFacesOffset), 19);
  EXPECT_EQ(slotOf(&MeshAccessor::getVertsOffset), 22);
}

TEST(RenderMesh, StartsEmptyWithTheUnsetSmoothingAngle) {
  const RenderMesh mesh;
  EXPECT_EQ(mesh.getNumVerts(), 0);
  EXPECT_EQ(mesh.getNumFaces(), 0);
  EXPECT_EQ(mesh.getVerts(), nullptr);
  EXPECT_EQ(mesh.getFaces(), nullptr);
  EXPECT_EQ(mesh.getSmoothingAngle(), -1.0);
  // An empty mesh still stores its two 32-bit counts, 4 + 4 = 8 bytes.
  EXPECT_EQ(mesh.size(), 8);
  EXPECT_EQ(qeltest::narrowOf(mesh.typeName()), "RenderMesh");
  EXPECT_EQ(mesh.typeCode(), 25u);
}

// The winding decides which way a card faces. For face 0, 1, 3 the edges are (0, 0, 3) and (-2, 0,
// -3), whose cross product is (0, -6, 0), so the front looks along -y. The back's face 7, 5, 4
// gives (0, 6, 0), the opposite direction.
TEST(RenderMesh, BillboardsStandOnTheXzPlaneFacingMinusY) {
  const RenderMesh one(2, 3, false);
  expectVertices(arrayOf(one), kFront);
  // The last three numbers are flags for the edges A-B, B-C and C-A. In both front faces the 0
  // falls on the edge between vertices 1 and 3, the diagonal that the two triangles share.
  expectFaces(faceArrayOf(one), {{0, 1, 3, 1, 0, 1}, {2, 3, 1, 1, 0, 1}});

  const RenderMesh two(2, 3, true);
  std::vector<MeshVertex> both = kFront;
  both.insert(both.end(), kBack.begin(), kBack.end());
  expectVertices(arrayOf(two), both, 1e-15);
  expectFaces(faceArrayOf(two), {{0, 1, 3, 1, 0, 1}, {2, 3, 1, 1, 0, 1}, {7, 5, 4, 1, 0, 1}, {5, 7, 6, 1, 0, 1}});

  // Starting from eight vertices and four faces shows that a rebuild replaces the arrays;
  // appending would leave twelve vertices and six faces.
  RenderMesh rebuilt(2, 3, true);
  rebuilt.buildBillboard(2, 3, false);
  EXPECT_EQ(rebuilt.getNumVerts(), 4) << "a rebuilt card drops the old arrays";
  EXPECT_EQ(rebuilt.getNumFaces(), 2);
}

// Swapping A and C reverses the order in which the edges are met: the new A-B is the old C-B and
// the new B-C is the old B-A. Their flags must swap too, while C-A keeps its own. The second face
// has flags 7, 8, 9, all different, so a flag in the wrong place shows up as 8, 7, 9 not being
// met.
TEST(RenderMesh, FlipFacesReversesTheWindingAndItsEdgeFlags) {
  RenderMesh mesh = meshOf({}, {{0, 1, 2, 1, 0, 1}, {3, 4, 5, 7, 8, 9}});
  mesh.flipFaces();
  expectFaces(faceArrayOf(mesh), {{2, 1, 0, 0, 1, 1}, {5, 4, 3, 8, 7, 9}});
}

// One call of putVerts on a mesh of three vertices. A refused call must leave the array as it was,
// so the expected list of those cases is the starting list.
struct PutCase {
  const char* name;
  int32_t start;
  int32_t count;
  bool ok;
  std::vector<MeshVertex> after;
};

// The resulting count is the larger of the old count and start + count, so a range inside the
// array never shortens it. Starting at 5 with one entry on a mesh of three gives six vertices,
// with entries 3 and 4 zeroed. For the last case the end would be 2147483647 + 2, which has to be
// refused before a 32-bit sum can wrap to a negative number.
TEST(RenderMesh, PutVertsPlacesRangesGrowingWithZeros) {
  const std::vector<MeshVertex> source = {{7, 7, 7}, {8, 8, 8}};
  const std::vector<MeshVertex> present = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  const PutCase cases[] = {
      {"append at the count", 3, 2, true, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {7, 7, 7}, {8, 8, 8}}},
      {"overwrite in place", 1, 2, true, {{1, 1, 1}, {7, 7, 7}, {8, 8, 8}}},
      {"overlapping the end", 2, 2, true, {{1, 1, 1}, {2, 2, 2}, {7, 7, 7}, {8, 8, 8}}},
      {"skipped entries are zeros", 5, 1, true, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {0, 0, 0}, {0, 0, 0}, {7, 7, 7}}},
      {"nothing at the end", 3, 0, true, present},
      {"a negative start", -1, 1, false, present},
      {"a negative count", 0, -1, false, present},
      {"an end past the 32-bit range", std::numeric_limits<int32_t>::max(), 2, false, present},
  };
  for (const PutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new mesh for each case keeps one case's growth from changing the starting count of the
    // next.
    RenderMesh mesh = meshOf(present, {});
    EXPECT_EQ(mesh.putVerts(source.data(), c.start, c.count), c.ok);
    expectVertices(arrayOf(mesh), c.after);
  }
  RenderMesh mesh = meshOf(present, {});
  // A null source is an error only when there are entries to read from it; with a count of zero
  // the pointer does not matter.
  EXPECT_FALSE(mesh.putVerts(nullptr, 0, 1)) << "a null source with entries";
  EXPECT_TRUE(mesh.putVerts(nullptr, 3, 0));
}

TEST(RenderMesh, PutFacesZeroesWhatItSkipsAndMayCopyFromItself) {
  RenderMesh mesh = meshOf({}, {{0, 1, 2, 1, 1, 1}});
  const MeshFace next = {3, 4, 5, 0, 0, 0};
  ASSERT_TRUE(mesh.putFaces(&next, 2, 1));
  expectFaces(faceArrayOf(mesh), {{0, 1, 2, 1, 1, 1}, {0, 0, 0, 0, 0, 0}, {3, 4, 5, 0, 0, 0}});
  // The source lies in the array that the call replaces.
  ASSERT_TRUE(mesh.putFaces(mesh.getFaceArray(), 3, 3));
  // Growing from three faces to six needs a larger array, so the old one must stay alive until the
  // source has been copied out of it. The next check compares both halves, which would differ if
  // the copy had read released or already zeroed memory.
  EXPECT_EQ(mesh.getNumFaces(), 6);
  expectFaces(faceList(mesh.getFaceArray() + 3, 3), faceList(mesh.getFaceArray(), 3));
}

// Unlike the put methods, the setters discard the previous contents: two triangles' vertices
// become the single vertex given. A refused call leaves the old array in place.
TEST(RenderMesh, SetReplacesTheArrayByACopyAndRefusesNegativeCounts) {
  RenderMesh mesh = meshOf(meshtest::kTwoTriangles, meshtest::kTwoFaces);
  const MeshVertex one = {9, 9, 9};
  ASSERT_TRUE(mesh.setVerts(&one, 1));
  expectVertices(arrayOf(mesh), {{9, 9, 9}});
  EXPECT_FALSE(mesh.setFaces(meshtest::kTwoFaces.data(), -1));
  EXPECT_FALSE(mesh.setFaces(nullptr, 2));
  expectFaces(faceArrayOf(mesh), meshtest::kTwoFaces);
  // A null pointer with a count of zero is the way to clear an array, and the getter then returns
  // null and not a pointer to an empty block.
  ASSERT_TRUE(mesh.setFaces(nullptr, 0));
  EXPECT_EQ(mesh.getNumFaces(), 0);
  EXPECT_EQ(mesh.getFaceArray(), nullptr);
  // Setting a mesh from its own array.
  ASSERT_TRUE(mesh.setVerts(mesh.getVertArray(), 1));
  // As with putFaces, the copy has to be finished before the old array is released, or the mesh
  // would read its own freed memory.
  expectVertices(arrayOf(mesh), {{9, 9, 9}});
}

// The field vertices is the size of the mesh, mirrorBack is the argument passed to transform, and
// backMirrored says whether vertices from index 4 on are expected to follow the back rule.
struct TransformCase {
  const char* name;
  int32_t vertices;
  bool mirrorBack;
  bool backMirrored;
};

// The back rule applies when it is asked for and the mesh has exactly eight vertices, which is how
// a two-sided card is recognised; four or twelve vertices are transformed plainly. Vertex 4 is (4,
// 16, -1): the plain rule takes it to (-15, 6, 2), the back rule to (-17, 2, 2).
TEST(RenderMesh, TransformMirrorsTheBackOfTwoSidedCardsOnly) {
  // M: a quarter turn about z, then a move by (1, 2, 3).
  TransformMatrix m;
  // The order matters: the turn comes first, so the move is not itself turned. Moving first would
  // take the origin to (-2, 1, 3) instead of (1, 2, 3).
  m.rotate(0, 0, 1, 90);
  m.translate(1, 2, 3);
  // M p = (-y + 1, x + 2, z + 3); the back rule gives M' (-x, -y, z) with
  // M' = M and a half turn after it: (-y - 1, x - 2, z + 3).
  const auto front = [](const MeshVertex& p) { return MeshVertex{-p.y + 1, p.x + 2, p.z + 3}; };
  // Turning the point by half a turn before M and the result by another after it cancels out for
  // the rotation. What remains different from the front is the sign of the move in x and y.
  const auto back = [](const MeshVertex& p) { return MeshVertex{-p.y - 1, p.x - 2, p.z + 3}; };
  const TransformCase cases[] = {
      {"a single card", 4, true, false},
      {"a two-sided card", 8, true, true},
      {"a two-sided card without the rule", 8, false, false},
      {"twelve vertices", 12, true, false},
  };
  for (const TransformCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MeshVertex> points;
    // The coordinates i, i * i and 3 - i differ from vertex to vertex, so neither a swapped axis
    // nor a mixed-up index can give the expected list by chance.
    for (int32_t i = 0; i < c.vertices; ++i) points.push_back({double(i), double(i * i), double(3 - i)});
    RenderMesh mesh = meshOf(points, {});
    mesh.transform(m, c.mirrorBack);
    std::vector<MeshVertex> want;
    for (int32_t i = 0; i < c.vertices; ++i) want.push_back(c.backMirrored && i >= 4 ? back(points[i]) : front(points[i]));
    expectVertices(arrayOf(mesh), want, 1e-12);
  }
}

// With the identity the two half turns of the back rule cancel, so the card must come back
// unchanged. If just one were applied, the back would land at y = -0.00002, in front of the front.
TEST(RenderMesh, AMirroredTwoSidedCardKeepsItsBackBehindItsFront) {
  RenderMesh card(2, 3, true);
  card.transform(TransformMatrix(), true);
  std::vector<MeshVertex> both = kFront;
  both.insert(both.end(), kBack.begin(), kBack.end());
  expectVertices(arrayOf(card), both, 1e-15);
}

TEST(RenderMesh, StoredFormIsTheLayoutsBytes) {
  const RenderMesh mesh = meshOf(meshtest::kTwoTriangles, meshtest::kTwoFaces);
  const qeltest::Bytes want = meshtest::storedMesh(meshtest::kTwoTriangles, meshtest::kTwoFaces);
  EXPECT_EQ(mesh.size(), int32_t(want.size()));
  EXPECT_EQ(qeltest::written(mesh), want);

  // Three bytes before the mesh and one after it show that reading starts at the given offset and
  // that the result is the number of bytes the mesh takes, not the position where it ends. The 25
  // is the mesh's own type code.
  std::stringstream in = qeltest::streamOf(qeltest::cat({{0xAA, 0xBB, 0xCC}, want, {0xDD}}));
  RenderMesh read;
  read.setSmoothingAngle(30);
  EXPECT_EQ(read.fromStream(in, 3, 25), int32_t(want.size()));
  expectVertices(arrayOf(read), meshtest::kTwoTriangles);
  expectFaces(faceArrayOf(read), meshtest::kTwoFaces);
  EXPECT_EQ(read.getSmoothingAngle(), 30.0) << "the smoothing angle is no part of the stored form";
}

// The code is the negative or error result expected from fromStream for these bytes, compared
// exactly so that a short stream and an impossible count stay distinguishable.
struct HostileCase {
  const char* name;
  qeltest::Bytes bytes;
  int32_t code;
};

// Counts come from the stream and must be compared with the bytes that remain before memory is
// reserved. A count of 0x7FFFFFFF vertices of three doubles would ask for about 51 GB while the
// stream holds a single vertex.
TEST(RenderMesh, HostileStoredMeshesGiveACodeAnEmptyMeshAndNoLargeAllocation) {
  const qeltest::Bytes vertex = meshtest::storedMesh({{1, 2, 3}}, {});
  const HostileCase cases[] = {
      {"no bytes", {}, kStreamBeyondLimit},
      {"no face count", {1, 0, 0, 0}, kStreamBeyondLimit},
      {"a negative vertex count", meshtest::storedMesh(0x80000000u, 0, {}, {}), kStreamInvalid},
      {"a negative face count", meshtest::storedMesh(0, 0xFFFFFFFFu, {}, {}), kStreamInvalid},
      {"the largest vertex count", meshtest::storedMesh(0x7FFFFFFFu, 0, {{1, 2, 3}}, {}), kStreamBeyondLimit},
      {"the largest face count", meshtest::storedMesh(1, 0x7FFFFFFFu, {{1, 2, 3}}, {}), kStreamBeyondLimit},
      {"both counts together beyond the bytes",
       meshtest::storedMesh(0x7FFFFFFFu, 0x7FFFFFFFu, {}, {}), kStreamBeyondLimit},
      {"a face missing", meshtest::storedMesh(1, 1, {{1, 2, 3}}, {}), kStreamBeyondLimit},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The mesh starts as a full two-sided card, so the zero counts afterwards prove that a failed
    // read empties it and does not keep the old arrays.
    RenderMesh mesh(2, 3, true);
    std::stringstream in = qeltest::streamOf(c.bytes);
    // The hooks are created after the card and the stream, so the largest allocation they report
    // concerns the read and not the setup.
    qeltest::AllocationHooks hooks;
    EXPECT_EQ(mesh.fromStream(in, 0, 25), c.code);
    EXPECT_LT(hooks.largest(), 4096u);
    EXPECT_EQ(mesh.getNumVerts(), 0);
    EXPECT_EQ(mesh.getNumFaces(), 0);
    EXPECT_EQ(mesh.getVertArray(), nullptr);
  }
  // Every shorter prefix of a whole mesh fails.
  const qeltest::Bytes whole = meshtest::storedMesh(meshtest::kTwoTriangles, meshtest::kTwoFaces);
  // Cutting at each length covers breaks inside the counts, inside a vertex, inside a face and
  // exactly between records. A cut between records must fail as well, since the counts promise
  // more.
  for (size_t n = 0; n < whole.size(); ++n) {
    RenderMesh mesh;
    std::stringstream in = qeltest::streamOf(qeltest::Bytes(whole.begin(), whole.begin() + long(n)));
    EXPECT_EQ(mesh.fromStream(in, 0, 25), kStreamBeyondLimit) << n << " bytes";
    EXPECT_EQ(mesh.getNumVerts(), 0) << n << " bytes";
  }
  RenderMesh mesh;
  std::stringstream in = qeltest::streamOf(whole);
  // The bytes are complete here, so the negative offset alone causes the failure, and it gives the
  // code for invalid input and not the one for running out of bytes.
  EXPECT_EQ(mesh.fromStream(in, -1, 25), kStreamInvalid);
}

// A clone has to own its arrays: equal contents at a different address. The smoothing angle must
// be carried over separately, since it is not in the stored form and a clone made by writing and
// reading would lose it.
TEST(RenderMesh, ClonesAndCopiesThroughTheInterface) {
  RenderMesh mesh = meshOf(meshtest::kTwoTriangles, meshtest::kTwoFaces);
  mesh.setSmoothingAngle(45);
  const QELbase::Owned<QELapi::Param> copy(mesh.clone());
  ASSERT_NE(copy, nullptr);
  const auto& cloned = static_cast<const RenderMesh&>(*copy);
  EXPECT_EQ(qeltest::narrowOf(cloned.typeName()), "RenderMesh");
  EXPECT_EQ(cloned.getSmoothingAngle(), 45.0);
  EXPECT_NE(cloned.getVertArray(), mesh.getVertArray());
  expectVertices(arrayOf(cloned), meshtest::kTwoTriangles);
  expectFaces(faceArrayOf(cloned), meshtest::kTwoFaces);

  // The creator is built from the mesh and differs from it in type code, 13 against 25, but writes
  // identical bytes. Its own clone has to stay a creator and not turn into a RenderMesh.
  const MeshAccessor::Creator creator(mesh);
  EXPECT_EQ(creator.typeCode(), 13u);
  EXPECT_EQ(qeltest::narrowOf(creator.typeName()), "MeshAccessor::Creator");
  EXPECT_EQ(creator.getSmoothingAngle(), 45.0);
  EXPECT_EQ(qeltest::written(creator), qeltest::written(mesh)) << "both store the one layout";
  const QELbase::Owned<QELapi::Param> again(creator.clone());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(qeltest::narrowOf(again->typeName()), "MeshAccessor::Creator");
}

TEST(RenderMesh, PrintShowsTheCountsAndWithMeshDataTheInlineForm) {
  PrintOptions data;
  const char* const vm[] = {"-vm"};
  ASSERT_TRUE(data.parse(1, vm));
  std::ostringstream empty;
  // The second argument is the indent level. At level 1 the bracket lines start with three spaces,
  // but the first count line does not, because the caller is expected to have placed the cursor
  // already.
  RenderMesh().writeText(empty, 1, &data);
  EXPECT_EQ(empty.str(), "# 0 vertices 0 faces\n   < >\n   < > # 0 vertices 0 faces\n");

  const RenderMesh mesh = meshOf({{0.5, -1, 2}, {1e+06, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 1, 0, 1}});
  std::ostringstream brief;
  // Without options just the counts are printed and no line end follows, so the caller decides how
  // the line continues.
  mesh.writeText(brief, 0, nullptr);
  EXPECT_EQ(brief.str(), "# 3 vertices 1 faces");
  std::ostringstream full;
  mesh.writeText(full, 0, &data);
  EXPECT_EQ(full.str(), "# 3 vertices 1 faces\n<\n   0.5  -1  2\n   1e+06  0  0\n   0  1  0\n>\n<\n"
                        "   0  1  2  1  0  1\n> # 3 vertices 1 faces\n");
  // The listing reads back as the inline text form.
  meshtest::MeshText text(full.str());
  const auto read = text.read();
  ASSERT_NE(read, nullptr) << text.log();
  const auto& back = static_cast<const QELapi::Mesh&>(*read);
  expectVertices(verticesOf(back), arrayOf(mesh));
  expectFaces(facesOf(back), faceArrayOf(mesh));
}

// Text forms through the creator's keyword "mesh".

struct TextCase {
  const char* name;
  const char* text;
  std::vector<MeshVertex> vertices;
  std::vector<MeshFace> faces;
};

// Here flipFaces swaps the vertices alone, unlike RenderMesh::flipFaces, which moves the edge
// flags along: 4 5 6 with flags 1 0 0 becomes 6 5 4 with the same flags. Indices are not checked
// against the vertex count, so -5 and 2000000000 are stored as they stand.
TEST(RenderMeshText, InlineFormsReadTheirRecordsInOrder) {
  const TextCase cases[] = {
      {"the records as given", "< 0 0 0 1 0 0 0 1 0 > < 0 1 2 1 0 1 2 1 0 0 0 0 >",
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
       {{0, 1, 2, 1, 0, 1}, {2, 1, 0, 0, 0, 0}}},
      {"flipFaces swaps the first and last vertex only", "flipFaces < 0 0 0 1 0 0 0 1 0 > < 0 1 2 1 1 1 >",
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
       {{2, 1, 0, 1, 1, 1}}},
      {"flipFaces keeps the edge flags as read", "flipFaces < > < 4 5 6 1 0 0 >", {}, {{6, 5, 4, 1, 0, 0}}},
      {"two empty blocks", "< > < >", {}, {}},
      {"indices are stored as read", "< 1 2 3 > < -5 9 2000000000 0 0 0 >", {{1, 2, 3}}, {{-5, 9, 2000000000, 0, 0, 0}}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    meshtest::MeshText text(c.text);
    const auto read = text.read();
    ASSERT_NE(read, nullptr) << text.log();
    // Reading by keyword yields the creator type and not a RenderMesh, so the contents are reached
    // through the common Mesh interface.
    EXPECT_EQ(read->typeCode(), 13u);
    const auto& mesh = static_cast<const QELapi::Mesh&>(*read);
    expectVertices(verticesOf(mesh), c.vertices);
    expectFaces(facesOf(mesh), c.faces);
    EXPECT_EQ(mesh.getSmoothingAngle(), -1.0);
  }
}

struct TextFailure {
  const char* name;
  std::string text;
  const char* logged;  // a piece of the report
};

// A failing read keeps the mesh as it was: the arrays are built at the end.
void expectRefused(const TextFailure& c) {
  SCOPED_TRACE(c.name);
  meshtest::MeshText text(c.text);
  RenderMesh mesh(2, 3, false);
  EXPECT_FALSE(mesh.readText(text.creator()));
  EXPECT_NE(text.log().find(c.logged), std::string::npos) << text.log();
  expectVertices(arrayOf(mesh), kFront);
  EXPECT_EQ(mesh.getNumFaces(), 2);
}

TEST(RenderMeshText, MalformedInlineFormsAreReportedAndChangeNothing) {
  const TextFailure cases[] = {
      {"a vertex cut short", "< 0 0 > < >", ""},
      {"a missing second block", "< 0 0 0 > 1", "<"},
      {"a face cut short", "< 0 0 0 > < 0 1 2 1 1 >", ""},
      {"no closing bracket", "< 0 0 0 > < 0 1 2 1 1 1", ""},
      {"a word among the reals", "< 0 zero 0 > < >", "zero"},
  };
  for (const TextFailure& c : cases) expectRefused(c);
  RenderMesh mesh;
  qeltest::HostCreator host(true);
  EXPECT_FALSE(mesh.readText(host)) << "only the library's creator is read from";
}

// Sets up a component table that names a mesh file for each component. A test writes body.mtv as
// it needs; none.mtv is named but not written, so the component none leads to a file that can't be
// opened.
class MtvFiles : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& text) {
    qeltest::writeFileBytes(dir / name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  void SetUp() override {
    write("object.trn", "Component body\nMTV_filename \"body.mtv\"\nComponent none\nMTV_filename \"none.mtv\"\n");
  }
  // The result is the text form's two quoted names, the path of the table and the component to
  // look up in it.
  std::string reference(const char* component = "body") const {
    return "\"" + (dir / "object.trn").string() + "\" \"" + component + "\"";
  }
  qeltest::TempDir dir;
};

// Vertex numbers count from 1 and face slots from 0, so VERTEX 2 fills entry 1 while FACE 1 fills
// entry 1 too. The highest number met sets the length, gaps are zeros, and a face without three
// trailing integers gets flags 1, 1, 1. TFACE ends the reading, so the FACE after it is not
// stored.
TEST_F(MtvFiles, RecordsGoToTheirNumberedSlots) {
  const TextCase cases[] = {
      {"1-based vertices, 0-based face slots", "VERTEX 1 0 0 0\nVERTEX 2 1 0 0\nVERTEX 3 0 1 0\nFACE 0 1 2 3\n",
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
       {{0, 1, 2, 1, 1, 1}}},
      {"a face slot past the first", "VERTEX 1 0 0 0\nVERTEX 2 1 0 0\nVERTEX 3 0 1 0\nFACE 1 1 2 3\n",
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
       {{0, 0, 0, 0, 0, 0}, {0, 1, 2, 1, 1, 1}}},
      {"edge flags when three integers follow", "VERTEX 1 0 0 0\nFACE 0 1 1 1 0 1 0\nFACE 1 1 1 1\n",
       {{0, 0, 0}},
       {{0, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 1, 1}}},
      {"text before the first vertex is skipped", "header words 12 \"x\"\nVERTEX 2 5 5 5\n",
       {{0, 0, 0}, {5, 5, 5}},
       {}},
      {"a later record replaces an earlier one", "VERTEX 1 1 1 1\nVERTEX 1 2 2 2\nFACE 0 1 1 1\nFACE 0 1 1 1 0 0 0\n",
       {{2, 2, 2}},
       {{0, 0, 0, 0, 0, 0}}},
      {"the lists end at another word", "VERTEX 1 1 1 1\nFACE 0 1 1 1\nTFACE 0 1 1 1\nFACE 1 1 1 1\n",
       {{1, 1, 1}},
       {{0, 0, 0, 1, 1, 1}}},
      {"a vertex number 0 in a face wraps out of range", "VERTEX 1 1 1 1\nFACE 0 0 1 1\n",
       {{1, 1, 1}},
       {{-1, 0, 0, 1, 1, 1}}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    write("body.mtv", c.text);
    meshtest::MeshText text("flipFaces " + reference());
    const auto read = text.read();
    ASSERT_NE(read, nullptr) << text.log();
    const auto& mesh = static_cast<const QELapi::Mesh&>(*read);
    expectVertices(verticesOf(mesh), c.vertices);
    std::vector<MeshFace> flipped = c.faces;
    // The text asks for flipFaces, so the first and last vertex change places while the flags
    // stay. The face that holds -1, 0, 0 therefore arrives as 0, 0, -1.
    for (MeshFace& f : flipped) std::swap(f.vertA, f.vertC);
    expectFaces(facesOf(mesh), flipped);
  }
}

// Both limits allow the same number of entries, 16777216: vertices 1 to 16777216 and face slots 0
// to 16777215. They keep a single record with a huge number from forcing a huge array, because the
// highest number sets the length.
TEST_F(MtvFiles, BadFilesAndRecordsAreReportedAndChangeNothing) {
  write("body.mtv", "no records at all");
  expectRefused({"no vertex record", reference(), "Expected VERTEX"});
  expectRefused({"a missing component", reference("axle"), "Unable to find Component axle"});
  expectRefused({"a missing file", reference("none"), "Unable to open source file"});
  expectRefused({"no quoted names", "body", ""});
  const TextFailure records[] = {
      {"a vertex number 0", "", "VERTEX 0 outside 1 to 16777216"},
      {"a negative vertex number", "", "VERTEX -3 outside"},
      {"a vertex number past the cap", "", "VERTEX 16777217 outside"},
      {"a huge vertex number", "", "VERTEX 2000000000 outside"},
      {"a negative face slot", "", "FACE -1 outside 0 to 16777215"},
      {"a face slot past the cap", "", "FACE 16777216 outside"},
      {"a vertex cut short", "", ""},
      {"a face cut short", "", ""},
  };
  // Entry i is the file content for entry i of the records list, so the two lists must keep the
  // same length and order.
  const char* const files[] = {
      "VERTEX 0 1 1 1\n",          "VERTEX -3 1 1 1\n",      "VERTEX 16777217 1 1 1\n", "VERTEX 2000000000 0 0 0\n",
      "VERTEX 1 0 0 0\nFACE -1 1 1 1\n", "VERTEX 1 0 0 0\nFACE 16777216 1 1 1\n", "VERTEX 1 0 0\n",
      "VERTEX 1 0 0 0\nFACE 0 1 1\n",
  };
  for (size_t i = 0; i < std::size(records); ++i) {
    write("body.mtv", files[i]);
    TextFailure c = records[i];
    // The reference contains the path of the temporary folder, which is known once the fixture
    // exists, so it is filled into a copy of the constant entry.
    c.text = reference();
    expectRefused(c);
  }
}

// Cards turned to the view.

struct HostMesh final : qeltest::StubParam<QELapi::Mesh> {
  void destroy(uint32_t) override {}
  const TLabel& typeName() const override {
    static const TLabel name("HostMesh");
    return name;
  }
  uint32_t typeCode() const override { return 1000; }
  void setSmoothingAngle(double) override {}
  double getSmoothingAngle() const override { return -1; }
  const MeshFace* getFaceArray() const override { return nullptr; }
  const MeshVertex* getVertArray() const override { return nullptr; }
  MeshFace* getFaces() const override { return nullptr; }
  int32_t getNumFaces() const override { return 0; }
  int32_t getNumVerts() const override { return 0; }
  MeshVertex* getVerts() const override { return nullptr; }
  bool setFaces(const MeshFace*, int32_t) override { return false; }
  bool setVerts(const MeshVertex*, int32_t) override { return false; }
};

// Records the user messages of the process while it lives.
class Messages final : public qeltest::RegisteredCallback {
 public:
  // Each message becomes one string of kind, caption and formatted text, such as "3 QEL API: "
  // followed by the line, so a single comparison covers all three. The arguments have to be
  // formatted during the call, because a va_list is not valid after it.
  int64_t messageV(uint32_t kind, bool, const QELapi::TextRef* caption, const QELapi::TextRef* format,
                   va_list args) override {
    TLabel text;
    text.vformat(TLabelArg(*format), args);
    shown.push_back(std::to_string(kind) + " " + static_cast<const char*>(caption->text) + ": " +
                    text.narrowText(true));
    return 0;
  }
  std::vector<std::string> shown;
};

class CardView : public qeltest::StreamLibrary {};

// The normal of the card's first face, (v1 - v0) x (v2 - v1), normalised.
std::vector<double> normalOf(const RenderMesh& card) {
  const MeshVertex* v = card.getVertArray();
  const double a[3] = {v[1].x - v[0].x, v[1].y - v[0].y, v[1].z - v[0].z};
  const double b[3] = {v[2].x - v[1].x, v[2].y - v[1].y, v[2].z - v[1].z};
  double n[3];
  TransformMatrix::cross(a, b, n);
  TransformMatrix::normalize(n);
  return {n[0], n[1], n[2]};
}

void expectNear(const std::vector<double>& got, const std::vector<double>& want) {
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

// A square in the plane y = 0 facing -y, so lines running towards -y cross it.
RenderMesh wallAtYZero() {
  return meshOf({{-10, 0, -10}, {10, 0, -10}, {-10, 0, 10}, {10, 0, 10}}, {{0, 1, 2, 1, 1, 1}, {2, 1, 3, 1, 1, 1}});
}

// Without a guide only the x and y of the view count, and its length does not: (0, 5, 0) turns the
// card to (0, 1, 0), and (0, -1, 1) leaves it upright.
TEST_F(CardView, TheCardTurnsToTheViewsAzimuth) {
  const double half = std::sqrt(0.5);
  const struct {
    const char* name;
    Vector view;
    std::vector<double> normal;
  } cases[] = {
      {"the view it already faces", Vector(0, -1, 0), {0, -1, 0}},
      {"a view along +x", Vector(1, 0, 0), {1, 0, 0}},
      {"a view from behind", Vector(0, 5, 0), {0, 1, 0}},
      {"elevation alone does not tilt it", Vector(0, -1, 1), {0, -1, 0}},
      {"a diagonal view", Vector(1, -1, 0), {half, -half, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderMesh card(2, 3, false);
    EXPECT_TRUE(card.viewDependentTransform(c.view, nullptr));
    expectNear(normalOf(card), c.normal);
    EXPECT_NEAR(card.getVertArray()[0].z, 0.0, 1e-12) << "the turn is about the vertical axis";
  }
  RenderMesh card(2, 3, false);
  card.viewDependentTransform(Vector(0, -1, 0), nullptr);
  expectVertices(arrayOf(card), kFront, 1e-12);
}

// A guide makes the card tilt by the view's elevation as well, here 45 degrees. The tilt is kept
// although the guide is missed and the result is false. The reported centre, 0,0,1.5, is half the
// height of the upright card, so it is taken before the tilt.
TEST_F(CardView, AMissedGuideTiltsTheCardReportsItsCentreAndMovesNothing) {
  Messages messages;
  RenderMesh card(2, 3, false);
  const RenderMesh far = meshOf({{100, 100, 100}, {101, 100, 100}, {100, 101, 100}}, {{0, 1, 2, 1, 1, 1}});
  EXPECT_FALSE(card.viewDependentTransform(Vector(0, -1, 1), &far));
  const double half = std::sqrt(0.5);
  expectNear(normalOf(card), {0, -half, half});
  EXPECT_NEAR(card.getVertArray()[0].x, 1.0, 1e-12);
  EXPECT_NEAR(card.getVertArray()[0].z, 0.0, 1e-12) << "the bottom edge stays on the axis of the tilt";
  const std::string line =
      "RenderMesh::viewDependentTransform:  could not get intersection point for plane centered at 0,0,1.5";
  EXPECT_EQ(loggedMessages(), std::vector<std::string>{line});
  EXPECT_EQ(messages.shown, std::vector<std::string>{"3 QEL API: " + line});

  RenderMesh quiet(2, 3, false);
  // With the third argument false the host's callback gets nothing new, so its count stays at one
  // while the log, which still holds the first line, grows to two.
  EXPECT_FALSE(quiet.viewDependentTransform(Vector(0, -1, 1), &far, false));
  EXPECT_EQ(messages.shown.size(), 1u) << "without tellHost only the log hears of it";
  EXPECT_EQ(loggedMessages().size(), 2u);
}

// The view acts as a point and not just a direction: from (0, 5, 1) to (0, -10, 0) the wall is
// reached after a third of the way, at z = 1 - 1/3. A line along -y would have crossed at z = 1.
TEST_F(CardView, AGuideMovesTheCardsCentreToTheCrossing) {
  // A card moved to y = 5 first: its centre C = (0, 5, 1). The view point
  // (0, -10, 0) has elevation 0, so the guide only moves it: the line from
  // C towards the view point crosses the wall at (0, 0, 2/3).
  RenderMesh card(2, 2, false);
  TransformMatrix away;
  away.translate(0, 5, 0);
  card.transform(away, false);
  const RenderMesh wall = wallAtYZero();
  EXPECT_TRUE(card.viewDependentTransform(Vector(0, -10, 0), &wall));
  // The whole card moves by the crossing minus its centre, (0, -5, -1/3), so its shape and
  // direction stay the same and the y of 5 becomes 0.
  const double dz = 2.0 / 3.0 - 1.0;
  expectVertices(arrayOf(card), {{1, 0, 0 + dz}, {1, 0, 2 + dz}, {-1, 0, 2 + dz}, {-1, 0, 0 + dz}}, 1e-12);
  EXPECT_TRUE(loggedMessages().empty());

  // A guide that is no library mesh tilts the card but does not place it.
  RenderMesh tilted(2, 3, false);
  const HostMesh host;
  EXPECT_TRUE(tilted.viewDependentTransform(Vector(0, -1, 1), &host));
  const double half = std::sqrt(0.5);
  expectNear(normalOf(tilted), {0, -half, half});
  EXPECT_TRUE(loggedMessages().empty());
}

// Too few vertices to be a card is not a failure: the call returns true before turning, tilting or
// looking for a crossing. The view and the distant guide would otherwise change the vertices and
// report a miss.
TEST_F(CardView, CardsOfFewerThanFourVerticesStayAsTheyAre) {
  Messages messages;
  const std::vector<MeshVertex> three = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  RenderMesh card = meshOf(three, {{0, 1, 2, 1, 1, 1}});
  const RenderMesh far = meshOf({{100, 100, 100}, {101, 100, 100}, {100, 101, 100}}, {{0, 1, 2, 1, 1, 1}});
  EXPECT_TRUE(card.viewDependentTransform(Vector(1, 0, 1), &far));
  expectVertices(arrayOf(card), three);
  EXPECT_TRUE(loggedMessages().empty());
  EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
