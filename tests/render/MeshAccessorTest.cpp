// Stored meshes read in place from bytes written from the layout's table:
// counts and arrays, hostile counts, in-place edits that stay inside the
// mesh, the copy of the stored bytes, the print, and the line-against-mesh
// crossing that card placement uses.
#include "render/MeshAccessor.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/BinaryIO.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/PrintOptions.h"
#include "paramtree/Vector.h"
#include "tests/TestSupport.h"
#include "tests/paramtree/StreamTestSupport.h"
#include "tests/render/MeshTestSupport.h"

namespace {

using meshtest::expectFaces;
using meshtest::expectVertices;
using meshtest::facesOf;
using meshtest::MeshFace;
using meshtest::MeshVertex;
using meshtest::verticesOf;
using qeltest::Bytes;

// Five bytes put the mesh at an odd offset, so nothing may rely on its numbers being aligned.
const Bytes kPrefix = {0x11, 0x22, 0x33, 0x44, 0x55};
const Bytes kSuffix = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};

class StoredMesh : public qeltest::StreamLibrary {
 protected:
  // The mesh at offset 5, between a prefix and a suffix that must never change.
  void store(const Bytes& mesh) {
    // The suffix also leaves real bytes behind the mesh, so an edit that ran too far would succeed
    // on the stream and show up only in expectFrame.
    const Bytes all = qeltest::cat({kPrefix, mesh, kSuffix});
    m_file = std::make_unique<std::stringstream>(std::string(all.begin(), all.end()),
                                                 std::ios::in | std::ios::out | std::ios::binary);
  }
  Bytes bytes() const { return qeltest::bytesOf(*m_file); }
  // Cuts off the frame by its fixed lengths, so it returns the full original room of the mesh even
  // after an edit has made the mesh smaller.
  Bytes meshBytes() const {
    const Bytes all = bytes();
    return Bytes(all.begin() + long(kPrefix.size()), all.end() - long(kSuffix.size()));
  }
  void expectFrame() const {
    const Bytes all = bytes();
    EXPECT_EQ(Bytes(all.begin(), all.begin() + 5), kPrefix);
    EXPECT_EQ(Bytes(all.end() - long(kSuffix.size()), all.end()), kSuffix);
  }
  // Accessors read from this stream whenever they are asked, so storing another mesh, which
  // destroys the stream, ends the use of those bound before.
  std::unique_ptr<std::stringstream> m_file;
};

TEST_F(StoredMesh, ReadsCountsAndCopiesFromTheStream) {
  const Bytes mesh = meshtest::storedMesh(meshtest::kTwoTriangles, meshtest::kTwoFaces);
  store(mesh);
  MeshAccessor stored;
  // The result is the stored length: 8 bytes for the two counts, then 24 for each vertex and each
  // face, so 8 + 6 x 24 + 2 x 24 = 200.
  EXPECT_EQ(stored.fromStream(*m_file, 5, 13), int32_t(mesh.size()));
  EXPECT_EQ(stored.getNumVerts(), 6);
  EXPECT_EQ(stored.getNumFaces(), 2);
  EXPECT_EQ(stored.getVertArray(), nullptr) << "a stored mesh holds no arrays";
  EXPECT_EQ(stored.getFaceArray(), nullptr);
  expectVertices(verticesOf(stored), meshtest::kTwoTriangles);
  expectFaces(facesOf(stored), meshtest::kTwoFaces);
  EXPECT_EQ(stored.getFacesOffset(), 5 + 8 + 6 * 24);
  EXPECT_EQ(stored.getSmoothingAngle(), -1.0);
  EXPECT_EQ(qeltest::narrowOf(stored.typeName()), "MeshAccessor");

  // The copy of the stored bytes, and a clone bound to the same place.
  EXPECT_EQ(qeltest::written(stored), mesh);
  // The angle belongs to the object and not to the stored bytes: clone and in-memory copy take it
  // over, yet what the copy writes still equals the original mesh.
  stored.setSmoothingAngle(20);
  const QELbase::Owned<QELapi::Param> copy(stored.clone());
  ASSERT_NE(copy, nullptr);
  const auto& cloned = static_cast<const MeshAccessor&>(*copy);
  EXPECT_EQ(cloned.getSmoothingAngle(), 20.0);
  expectFaces(facesOf(cloned), meshtest::kTwoFaces);

  // An in-memory copy, as a stored tree copied into memory makes.
  const MeshAccessor::Creator memory(stored);
  EXPECT_EQ(memory.getSmoothingAngle(), 20.0);
  EXPECT_EQ(qeltest::written(memory), mesh);
}

TEST_F(StoredMesh, ATreeCopiedIntoMemoryHoldsItsMeshesInMemory) {
  store(meshtest::storedMesh(meshtest::kTwoTriangles, meshtest::kTwoFaces));
  auto* stored = QEL_NEW MeshAccessor();
  ASSERT_GT(stored->fromStream(*m_file, 5, 13), 0);
  // A value other than the default of -1, so the check at the end shows that the conversion
  // carried it over.
  stored->setSmoothingAngle(60);
  HashedParamList source;
  ASSERT_TRUE(source.add("mesh", stored, false));
  // The factory is registered for the conversion alone and removed right after it, before the copy
  // is examined.
  QELbase::Types::registerFactory(&createAPIObject, true);
  HashedParamList copy;
  copy.convert(source, 12);
  QELbase::Types::registerFactory(&createAPIObject, false);
  const auto* mesh = static_cast<const QELapi::Mesh*>(copy.getParamRef(QELapi::TextRef("mesh")));
  ASSERT_NE(mesh, nullptr);
  // The class changes but the type code stays 13, so code that goes by type code treats both kinds
  // alike. Unlike the stored mesh, this one has arrays to hand out.
  EXPECT_EQ(qeltest::narrowOf(mesh->typeName()), "MeshAccessor::Creator");
  EXPECT_EQ(mesh->typeCode(), 13u);
  EXPECT_NE(mesh->getVertArray(), nullptr);
  EXPECT_EQ(mesh->getSmoothingAngle(), 60.0);
  expectVertices(verticesOf(*mesh), meshtest::kTwoTriangles);
  expectFaces(facesOf(*mesh), meshtest::kTwoFaces);
}

TEST_F(StoredMesh, WhatTheKeywordMeshWritesReadsBackStored) {
  // Nine numbers make three vertices. Each face takes six: three vertex indices, then three flags,
  // here 0 1 2 and 1 0 1.
  meshtest::MeshText text("< 1 2 3 4 5 6 7 8 9 > < 0 1 2 1 0 1 >");
  const auto created = text.read();
  ASSERT_NE(created, nullptr) << text.log();
  store(qeltest::written(*created));
  MeshAccessor stored;
  ASSERT_EQ(stored.fromStream(*m_file, 5, 13), 8 + 4 * 24);
  expectVertices(verticesOf(stored), {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  expectFaces(facesOf(stored), {{0, 1, 2, 1, 0, 1}});
}

TEST_F(StoredMesh, AnEmptyMeshIsEightBytesAndPrintsTwoEmptyBlocks) {
  store(meshtest::storedMesh({}, {}));
  MeshAccessor stored;
  EXPECT_EQ(stored.fromStream(*m_file, 5, 13), 8);
  // Null here means there is nothing to return. A failed read gives null too, so the counts are
  // needed to tell the two apart.
  EXPECT_EQ(stored.getVerts(), nullptr);
  EXPECT_EQ(stored.getFaces(), nullptr);
  std::ostringstream brief;
  stored.writeText(brief, 0, nullptr);
  EXPECT_EQ(brief.str(), "# 0 vertices 0 faces");
  PrintOptions data;
  // This option adds the vertex and face blocks; the line with the counts then appears both before
  // and after them.
  const char* const vm[] = {"-vm"};
  ASSERT_TRUE(data.parse(1, vm));
  std::ostringstream full;
  stored.writeText(full, 0, &data);
  EXPECT_EQ(full.str(), "# 0 vertices 0 faces\n< >\n< > # 0 vertices 0 faces\n");
}

struct HostileCase {
  const char* name;
  Bytes mesh;
  int32_t code;       // of fromStream
  const char* word;   // the operation named in the log
};

TEST_F(StoredMesh, HostileCountsAreRefusedBeforeAnythingIsAllocated) {
  // 0xFFFFFFF0 read as a signed number is -16. 0x7FFFFFFF vertices of 24 bytes exceed 32 bits, so
  // a product cut to 32 bits could pass for a small size. The last case claims 8 + 24 + 3 x 24 =
  // 104 bytes where 80 are stored.
  const HostileCase cases[] = {
      {"a negative vertex count", meshtest::storedMesh(0xFFFFFFF0u, 0, {}, {}), kStreamInvalid, "getNumVerts"},
      {"a negative face count", meshtest::storedMesh(0, 0x80000000u, {}, {}), kStreamInvalid, "getNumFaces"},
      {"the largest vertex count", meshtest::storedMesh(0x7FFFFFFFu, 0, {{1, 1, 1}}, {}), kStreamBeyondLimit, "size"},
      {"the largest face count", meshtest::storedMesh(0, 0x7FFFFFFFu, {}, {}), kStreamBeyondLimit, "size"},
      {"a face too many", meshtest::storedMesh(1, 3, {{1, 1, 1}}, meshtest::kTwoFaces), kStreamBeyondLimit, "size"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the suffix: the counts must fit the stream's own end.
    m_file = std::make_unique<std::stringstream>(std::string(c.mesh.begin(), c.mesh.end()),
                                                 std::ios::in | std::ios::out | std::ios::binary);
    // The first message is checked for each case, so those of the case before must go.
    QELbase::errorLog->clear();
    MeshAccessor stored;
    qeltest::AllocationHooks hooks;
    EXPECT_EQ(stored.fromStream(*m_file, 0, 13), c.code);
    EXPECT_EQ(stored.getFaces(), nullptr);
    // An allocation sized by the claimed count would far exceed this, so the bound shows the count
    // was checked first.
    EXPECT_LT(hooks.largest(), 4096u);
    const std::vector<std::string> log = loggedMessages();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().rfind(std::string("MeshAccessor::") + c.word + ":  ", 0), 0u) << log.front();
  }
}

TEST_F(StoredMesh, TruncatedMeshesFailWithTheEndOfTheStream) {
  const Bytes whole = meshtest::storedMesh(meshtest::kTwoTriangles, meshtest::kTwoFaces);
  // Tries each length from nothing to one byte short of the whole, which cuts the counts, the
  // vertices and the faces in turn.
  for (size_t n = 0; n < whole.size(); ++n) {
    m_file = std::make_unique<std::stringstream>(std::string(whole.begin(), whole.begin() + long(n)),
                                                 std::ios::in | std::ios::binary);
    MeshAccessor stored;
    EXPECT_EQ(stored.fromStream(*m_file, 0, 13), kStreamBeyondLimit) << n << " bytes";
    EXPECT_EQ(stored.getFaces(), nullptr) << n << " bytes";
  }
  m_file = std::make_unique<std::stringstream>(std::string(), std::ios::in | std::ios::binary);
  MeshAccessor stored;
  stored.fromStream(*m_file, 0, 13);
  const std::vector<std::string> log = loggedMessages();
  ASSERT_FALSE(log.empty());
  // With no bytes at all the vertex count is the first read to fail, so the last message names it.
  EXPECT_EQ(log.back(), "MeshAccessor::getNumVerts:  attempted to access a stream beyond its limit.");
}

TEST_F(StoredMesh, AnUnboundAccessorFailsEveryOperationWithNoStream) {
  MeshAccessor stored;
  // The count methods return the negative error code in place of a count, so a caller must test
  // the sign before using it as a size.
  EXPECT_EQ(stored.getNumVerts(), kStreamNoStream);
  EXPECT_EQ(stored.getNumFaces(), kStreamNoStream);
  EXPECT_EQ(stored.size(), kStreamNoStream);
  EXPECT_EQ(stored.getVerts(), nullptr);
  const MeshVertex v = {1, 2, 3};
  EXPECT_FALSE(stored.setVerts(&v, 1));
  std::ostringstream out;
  EXPECT_EQ(stored.toStream(out, 0), kStreamNoStream);
}

TEST_F(StoredMesh, SetVertsMovesWhereTheFacesAreRead) {
  store(meshtest::storedMesh(meshtest::kTwoTriangles, meshtest::kTwoFaces));
  MeshAccessor stored;
  ASSERT_GT(stored.fromStream(*m_file, 5, 13), 0);
  const std::vector<MeshVertex> three = {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}};
  ASSERT_TRUE(stored.setVerts(three.data(), 3));
  // The faces have no stored offset; it follows from the vertex count. With 3 vertices instead of
  // 6 it drops from 157 to 85, so the faces have to be written after the vertices.
  EXPECT_EQ(stored.getFacesOffset(), 5 + 8 + 3 * 24);
  // Replace the whole mesh in place: vertices first, then faces, which may
  // use what the vertices gave up.
  const std::vector<MeshFace> four = {{0, 1, 2, 1, 1, 1}, {2, 1, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, {0, 0, 0, 1, 0, 1}};
  ASSERT_TRUE(stored.setFaces(four.data(), 4));
  // The old bytes behind the new mesh stay as they were.
  const Bytes want = meshtest::storedMesh(3, 4, three, four);
  const Bytes now = meshBytes();
  EXPECT_EQ(Bytes(now.begin(), now.begin() + long(want.size())), want);
  expectVertices(verticesOf(stored), three);
  expectFaces(facesOf(stored), four);
  expectFrame();
}

TEST_F(StoredMesh, InPlaceWritesBeyondThePayloadAreRefusedAndWriteNothing) {
  const Bytes mesh = meshtest::storedMesh(meshtest::kTwoTriangles, meshtest::kTwoFaces);
  store(mesh);
  MeshAccessor stored;
  ASSERT_GT(stored.fromStream(*m_file, 5, 13), 0);
  const std::vector<MeshVertex> seven(7, MeshVertex{1, 1, 1});
  // The room is fixed when the mesh is bound: 8 + 7 x 24 = 176 fits the 200 bytes, though it runs
  // over the place of the first face.
  EXPECT_TRUE(stored.setVerts(seven.data(), 7)) << "7 vertices fit the room of 6 vertices and 2 faces";
  const std::vector<MeshVertex> nine(9, MeshVertex{1, 1, 1});
  const Bytes before = bytes();
  // Nine vertices need 8 + 9 x 24 = 224 bytes, more than the 200.
  EXPECT_FALSE(stored.setVerts(nine.data(), 9));
  const std::vector<MeshFace> two = meshtest::kTwoFaces;
  EXPECT_FALSE(stored.setFaces(two.data(), 2)) << "after 7 vertices one face is left room for";
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(loggedMessages().back(), "MeshAccessor::setFaces:  attempted to access a stream beyond its limit.");
  // 176 bytes are used, so exactly one face of 24 still fits; the two tried above would have
  // needed 224.
  EXPECT_TRUE(stored.setFaces(two.data(), 1));
  EXPECT_FALSE(stored.setFaces(two.data(), -1));
  expectFrame();
}

TEST_F(StoredMesh, AReadOnlyStreamRefusesEdits) {
  const Bytes before = qeltest::cat({kPrefix, meshtest::storedMesh(meshtest::kTwoTriangles, meshtest::kTwoFaces)});
  std::istringstream readOnly(std::string(before.begin(), before.end()), std::ios::binary);
  MeshAccessor stored;
  // Reading must work on such a stream; it is the edit alone that needs write access, and it has
  // its own message.
  ASSERT_GT(stored.fromStream(readOnly, 5, 13), 0);
  EXPECT_FALSE(stored.setFaces(meshtest::kTwoFaces.data(), 1));
  EXPECT_EQ(loggedMessages().back(), "MeshAccessor::setFaces:  stream being accessed is not open for writing.");
}

// The crossing of a line with a mesh.

struct RayCase {
  const char* name;
  Vector origin;
  Vector direction;
  bool hit;
  Vector at;
};

TEST_F(StoredMesh, TheFirstCrossedFaceInFaceOrderWins) {
  store(meshtest::storedMesh(meshtest::kTwoTriangles, meshtest::kTwoFaces));
  MeshAccessor stored;
  ASSERT_GT(stored.fromStream(*m_file, 5, 13), 0);
  // A line extends both ways from its origin, so the first case finds the face at z = 0 although
  // it starts at z = 10. The second face lies at z = 5 and is nearer, but face order decides, not
  // distance. A direction against the normal counts as a miss.
  const RayCase cases[] = {
      {"both faces crossed: the earlier face, though farther", Vector(0.25, 0.25, 10), Vector(0, 0, 1), true,
       Vector(0.25, 0.25, 0)},
      {"behind the origin", Vector(0.25, 0.25, -3), Vector(0, 0, 1), true, Vector(0.25, 0.25, 0)},
      {"against the faces' normal", Vector(0.25, 0.25, -3), Vector(0, 0, -1), false, Vector(0, 0, 0)},
      {"beside the faces", Vector(2, 2, 0), Vector(0, 0, 1), false, Vector(0, 0, 0)},
      {"parallel to the faces", Vector(0.25, 0.25, 0), Vector(1, 0, 0), false, Vector(0, 0, 0)},
      {"a direction of length 0", Vector(0.25, 0.25, 0), Vector(0, 0, 0), false, Vector(0, 0, 0)},
  };
  for (const RayCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at 7 so that a miss is seen to write zeros into the result and not merely leave it
    // alone.
    Vector hit(7, 7, 7);
    EXPECT_EQ(stored.intersectRay(c.origin, c.direction, &hit), c.hit);
    EXPECT_EQ(hit.getX(), c.at.getX());
    EXPECT_EQ(hit.getY(), c.at.getY());
    EXPECT_EQ(hit.getZ(), c.at.getZ());
  }
}

TEST(MeshIntersection, OnlyTrianglesFacingAlongTheDirectionAreHit) {
  // The line starts one unit below the triangle, so t is 1; u and v are the shares of the two
  // edges from p0, which puts the crossing at (0.2, 0.2, 0).
  const double o[3] = {0.2, 0.2, -1}, d[3] = {0, 0, 1};
  const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0}, p2[3] = {0, 1, 0};
  double t = 0, u = 0, v = 0;
  ASSERT_TRUE(MeshBase::intersectTriangle(o, d, p0, p1, p2, &t, &u, &v));
  EXPECT_DOUBLE_EQ(t, 1.0);
  EXPECT_DOUBLE_EQ(u, 0.2);
  EXPECT_DOUBLE_EQ(v, 0.2);
  // Swapping two vertices turns the normal round, so the direction now runs against it.
  EXPECT_FALSE(MeshBase::intersectTriangle(o, d, p0, p2, p1, &t, &u, &v)) << "two vertices swapped";
  const double flat[3] = {2, 0, 0};
  EXPECT_FALSE(MeshBase::intersectTriangle(o, d, p0, p2, flat, &t, &u, &v)) << "a degenerate triangle";
}

TEST(MeshIntersection, FacesNamingVerticesOutsideTheArrayAreSkipped) {
  RenderMesh mesh;
  ASSERT_TRUE(mesh.setVerts(meshtest::kTwoTriangles.data(), 6));
  // With six vertices the valid indices are 0 to 5: 6 is one past the end, -1 lies before it, and
  // 2000000000 times the size of a vertex would overflow 32 bits.
  const std::vector<MeshFace> faces = {
      {0, 1, 6, 1, 1, 1}, {-1, 1, 2, 1, 1, 1}, {0, 1, 2000000000, 1, 1, 1}, {3, 4, 5, 1, 1, 1}};
  // Storing such faces succeeds; their indices matter only when the crossing is computed, and a
  // bad face does not stop the later ones from being tried.
  ASSERT_TRUE(mesh.setFaces(faces.data(), 4));
  Vector hit;
  ASSERT_TRUE(mesh.intersectRay(Vector(0.25, 0.25, 10), Vector(0, 0, 1), &hit));
  EXPECT_EQ(hit.getZ(), 5.0) << "the only face inside the array";
}

}  // namespace
