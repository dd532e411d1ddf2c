// The mesh embedded in old content files: read from the fixtures of
// tests/fixtures/old/make_old.py and from blocks built here byte by byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/APIObjectFactory.h"
#include "base/Types.h"
#include "content/OldMeshAccessor.h"
#include "content/OldQELList.h"
#include "paramtree/ParamListCache.h"
#include "render/MeshBase.h"
#include "tests/TestSupport.h"
#include "tests/paramtree/StreamTestSupport.h"
#include "tests/render/MeshTestSupport.h"

namespace {

using meshtest::MeshFace;
using meshtest::MeshVertex;
using Param = QELbase::Owned<QELapi::Param>;
using qeltest::Bytes;

// Each test gets its own streams and works with meshes bound to them. The API object factory is
// registered for the length of one test, so tree reads and conversions inside the test can create
// objects by type code.
class OldMeshAccessorTest : public qeltest::StreamLibrary {
 protected:
  // The base library is set up before the factory is registered, and TearDown undoes the two in
  // reverse order, so the factory is never registered while the library is down.
  void SetUp() override {
    StreamLibrary::SetUp();
    QELbase::Types::registerFactory(&createAPIObject, true);
  }
  void TearDown() override {
    QELbase::Types::registerFactory(&createAPIObject, false);
    StreamLibrary::TearDown();
  }

  // The stream is held by pointer, so the returned reference stays valid when a later call makes
  // the vector grow. It is opened for input alone.
  std::stringstream& hold(const Bytes& bytes) {
    streams.emplace_back(std::make_unique<std::stringstream>(std::string(bytes.begin(), bytes.end()),
                                                             std::ios::in | std::ios::binary));
    return *streams.back();
  }
  // The block at offset 8 of a stream of its own, at the height.
  QELbase::Owned<OldMeshAccessor> meshOver(const Bytes& block, double height) {
    // The eight filler bytes give the mesh a non-zero offset. A read that counted from the start
    // of the stream instead of from the binding would pick up 0xEE bytes and give wrong numbers.
    Bytes bytes(8, 0xEE);
    bytes.insert(bytes.end(), block.begin(), block.end());
    QELbase::Owned<OldMeshAccessor> mesh(QEL_NEW OldMeshAccessor());
    // The result of the binding is not looked at, because some callers pass cut or empty blocks
    // and judge the mesh by its later answers.
    mesh->fromStream(hold(bytes), 8, OldMeshAccessor::kTypeCode);
    mesh->setHeight(height);
    return mesh;
  }
  static QELbase::Owned<OldQELList> open(const std::string& name) {
    const std::string path = qeltest::fixture("old/" + name).string();
    return QELbase::Owned<OldQELList>(QEL_NEW OldQELList(TLabel(path.c_str())));
  }

  // The operations named in the error log since it was last cleared.
  static std::string loggedOperations() {
    std::string out;
    for (const std::string& line : loggedMessages()) {
      // In "OldMeshAccessor::getVerts:  text" the first mark is at 15 and the second at 25, so the
      // piece starts at 17 and is 25 - 15 - 2 = 8 characters long: "getVerts".
      const size_t from = line.find("::"), to = line.find(":  ");
      // A line without both marks, or with them in the other order, adds nothing to the result.
      if (from != std::string::npos && to != std::string::npos && to > from) {
        // Names are joined by commas, so a failure logged twice gives "size,size" and no longer
        // equals the single name a test expects.
        out += (out.empty() ? "" : ",") + line.substr(from + 2, to - from - 2);
      }
    }
    return out;
  }

  // The fixture's members outlive the locals of a test body, so a mesh held there is destroyed
  // before the stream it reads.
  std::vector<std::unique_ptr<std::stringstream>> streams;
};

// N, F and max Z as given, then the records: the vertices, the pivot record
// (x 130) and the faces.
Bytes oldBlock(uint32_t records, uint32_t faces, double maxZ, const std::vector<MeshVertex>& vertices,
               const std::vector<MeshFace>& faceRecords) {
  Bytes b;
  // Both counts are written as passed and are not taken from the vectors, so a block can claim
  // more records than it holds.
  qeltest::put32(b, records);
  qeltest::put32(b, faces);
  meshtest::putDouble(b, maxZ);
  std::vector<MeshVertex> all = vertices;
  // The pivot follows the vertices as one more record, and N counts it: a triangle needs N = 4 for
  // its three vertices.
  all.push_back({130.0, 0.0, 0.0});
  const Bytes rest = meshtest::storedMesh(all, faceRecords);
  // The first 8 bytes of the stored form are dropped, since the 16-byte header of the old layout
  // is already in place. The records behind them are taken over unchanged.
  b.insert(b.end(), rest.begin() + 8, rest.end());
  return b;
}

// All three points lie at z 0, so the scale cannot come from them; it comes from the max Z of the
// header.
const std::vector<MeshVertex> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const std::vector<MeshFace> kFace = {{0, 1, 2, 1, 1, 0}};

// The block is 16 + 24 * (4 + 1) = 136 bytes long. With the default max Z of 1 the scale equals
// the height set on the mesh.
Bytes triangleBlock(double maxZ = 1.0) { return oldBlock(4, 1, maxZ, kTriangle, kFace); }

// Expected offsets are worked out from the raw bytes of each fixture, and the mesh is reached by
// its tree path, so the test covers both the place of the mesh and the numbers read from it.
TEST_F(OldMeshAccessorTest, TheFixturesMeshIsScaledToTheHeightAndTurnedAboutZ) {
  struct Case {
    const char* file;
    const char* internalName;
    // Place in the file of the 32-bit offset of the mesh, which is 56 in version 3 and 64 in
    // versions 4 and 6.
    size_t meshField;
  };
  const Case cases[] = {{"v3.qel", "oaktree", 56},
                        {"v4.qel", "walker", 64},
                        {"v6.qel", "still", 64},
                        {"v6-dds.qel", "dds", 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto root = open(c.file);
    const int64_t meshOffset =
        qeltest::get32(qeltest::readFileBytes(qeltest::fixture(std::string("old/") + c.file)), c.meshField);
    const Param p(root->getParam("/object data/meshes/%s/meshes/default/editMesh", c.internalName));
    ASSERT_NE(p, nullptr);
    // The type code must be checked before the static_cast below, which has no check of its own.
    ASSERT_EQ(p->typeCode(), OldMeshAccessor::kTypeCode);
    const auto& mesh = static_cast<const OldMeshAccessor&>(*p);
    EXPECT_EQ(qeltest::text(mesh.typeName()), "OldMeshAccessor");
    EXPECT_DOUBLE_EQ(mesh.width(), 2.5);
    EXPECT_DOUBLE_EQ(mesh.height(), 4.0);
    EXPECT_DOUBLE_EQ(mesh.getMaxZ(), 2.0);
    // The fixture stores N = 3: two vertices and the pivot, which is not counted here.
    EXPECT_EQ(mesh.getNumVerts(), 2);
    EXPECT_EQ(mesh.getNumFaces(), 1);
    // The size does include the pivot record: 16 + 24 * 4 = 112 bytes for three vertex records and
    // one face.
    EXPECT_EQ(mesh.size(), 16 + 24 * (3 + 1));
    EXPECT_EQ(mesh.getNumVertsOffset(), meshOffset);
    EXPECT_EQ(mesh.getNumFacesOffset(), meshOffset + 4);
    EXPECT_EQ(mesh.getVertsOffset(), meshOffset + 16);
    EXPECT_EQ(mesh.getFacesOffset(), meshOffset + 16 + 24 * 3);
    // Stored (1, 2, 2) and (-3, 0.5, 1), scaled by 4 ÷ 2.
    meshtest::expectVertices(meshtest::verticesOf(mesh), {{-2, -4, 4}, {6, -1, 2}}, 1e-12);
    meshtest::expectFaces(meshtest::facesOf(mesh), {{0, 1, 0, 0, 1, 0}});

    const Param copy(mesh.clone());
    auto& other = static_cast<OldMeshAccessor&>(*copy);
    EXPECT_DOUBLE_EQ(other.height(), 4.0);
    meshtest::expectVertices(meshtest::verticesOf(other), {{-2, -4, 4}, {6, -1, 2}}, 1e-12);
    // After the reset the height is 1 as well, as the vertices show: 1 ÷ 2 is a scale of 0.5,
    // which with the turn takes (1, 2, 2) to (-0.5, -1, 1).
    other.resetSize();
    EXPECT_DOUBLE_EQ(other.width(), 1.0);
    meshtest::expectVertices(meshtest::verticesOf(other), {{-0.5, -1, 1}, {1.5, -0.25, 0.5}}, 1e-12);
    // copyFrom brings back the size that was reset and keeps the place in the file.
    other.copyFrom(mesh);
    EXPECT_DOUBLE_EQ(other.width(), 2.5);
    EXPECT_EQ(other.getVertsOffset(), meshOffset + 16);
  }
}

// Each row is a block built byte by byte; the mesh answers what the row says
// and nothing reads outside the stream.
TEST_F(OldMeshAccessorTest, HostileBlocksFailTheirReadsNeverACrash) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Bytes block;
    int32_t numVerts;  // -1: any failure code
    // These three say whether size(), getVerts() and getFaces() succeed. They differ within a row
    // because each call needs other parts of the block.
    bool sized;
    bool verts;
    bool faces;
  };
  Bytes cutFaces = triangleBlock();
  // One byte short, the block still holds every vertex, so the vertices read while the face and
  // the size fail.
  cutFaces.resize(cutFaces.size() - 1);
  Bytes cutHeader = triangleBlock();
  // Twelve bytes hold both counts and half of the max Z: the counts can be read, the max Z cannot.
  cutHeader.resize(12);
  // The vertex count is N less the pivot, so N = 1 gives 0 and 0x7FFFFFFF gives 0x7FFFFFFE. A max
  // Z of 1e-320 makes the scale 2 ÷ 1e-320, beyond the range of a double. Faces need no scale, so
  // the rows with a bad max Z still read them.
  const Case cases[] = {
      {"whole", triangleBlock(), 3, true, true, true},
      {"no vertices, no faces", oldBlock(1, 0, 1.0, {}, {}), 0, true, true, true},
      {"no records at all", oldBlock(0, 1, 1.0, {}, kFace), -1, false, false, false},
      {"records beyond 32 bits", oldBlock(0x80000000u, 1, 1.0, kTriangle, kFace), -1, false, false, false},
      {"records past the end", oldBlock(0x7FFFFFFF, 1, 1.0, kTriangle, kFace), 0x7FFFFFFE, false, false,
       false},
      {"faces past the end", oldBlock(4, 0x7FFFFFFF, 1.0, kTriangle, kFace), 3, false, true, false},
      {"negative faces", oldBlock(4, 0xFFFFFFFF, 1.0, kTriangle, kFace), 3, false, true, false},
      {"max Z of 0", triangleBlock(0.0), 3, true, false, true},
      {"max Z of -0", triangleBlock(-0.0), 3, true, false, true},
      {"max Z NaN", triangleBlock(kNaN), 3, true, false, true},
      {"max Z so small the scale overflows", triangleBlock(1e-320), 3, true, false, true},
      {"last face cut", cutFaces, 3, false, true, false},
      {"cut inside the header", cutHeader, 3, false, false, false},
      {"nothing", Bytes{}, -1, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto mesh = meshOver(c.block, 2.0);
    if (c.numVerts >= 0) {
      EXPECT_EQ(mesh->getNumVerts(), c.numVerts);
    } else {
      EXPECT_LT(mesh->getNumVerts(), 0);
      // The faces lie behind the vertex records, so without a vertex count there is no offset for
      // them either.
      EXPECT_LT(mesh->getFacesOffset(), 0);
    }
    EXPECT_EQ(mesh->size() >= 0, c.sized) << mesh->size();
    QELapi::MeshVertex* vertices = mesh->getVerts();
    // An empty mesh may give null without having failed, so null counts as a failure just when the
    // vertex count is not 0. The faces are judged in the same way below.
    EXPECT_EQ(vertices != nullptr || mesh->getNumVerts() == 0, c.verts);
    QELbase::release(vertices);
    QELapi::MeshFace* faces = mesh->getFaces();
    EXPECT_EQ(faces != nullptr || mesh->getNumFaces() == 0, c.faces);
    QELbase::release(faces);
  }
  // A max Z that cannot be read is reported as -1, while a stored 0 is returned as it is. The 0
  // makes trouble later, when the vertices are scaled.
  EXPECT_DOUBLE_EQ(meshOver(cutHeader, 2.0)->getMaxZ(), -1.0);
  EXPECT_DOUBLE_EQ(meshOver(triangleBlock(0.0), 2.0)->getMaxZ(), 0.0);

  // Bound at the largest offset, every field lies past the end of the stream.
  std::stringstream& far = hold(triangleBlock());
  OldMeshAccessor atLimit;
  // The binding is one below the largest signed 32-bit value, so adding the 8 or 16 bytes to a
  // field does not fit in 32 bits. Each call must notice this and fail instead of wrapping round
  // to a small offset.
  atLimit.setStream(&far, 0x7FFFFFFE, false);
  EXPECT_DOUBLE_EQ(atLimit.getMaxZ(), -1.0);
  EXPECT_EQ(atLimit.getVerts(), nullptr);
  EXPECT_EQ(atLimit.getFaces(), nullptr);
  EXPECT_LT(atLimit.size(), 0);

  // Without any binding the calls give the same failure values as with an unreadable block.
  const OldMeshAccessor unbound;
  EXPECT_LT(unbound.getNumVerts(), 0);
  EXPECT_LT(unbound.size(), 0);
  EXPECT_DOUBLE_EQ(unbound.getMaxZ(), -1.0);
  EXPECT_EQ(unbound.getVerts(), nullptr);
  EXPECT_EQ(unbound.getFaces(), nullptr);
}

// Each call that fails logs the read that failed, once, under its own name;
// a sound call logs nothing.
TEST_F(OldMeshAccessorTest, FailedCallsLogTheReadThatFailed) {
  struct Case {
    const char* what;
    Bytes block;
    // The last three fields hold what the log must name after the call; an empty string means that
    // nothing is logged.
    const char* size;
    const char* verts;
    const char* faces;
  };
  Bytes cutHeader = triangleBlock();
  cutHeader.resize(12);
  // A call fails under the name of the inner read when that read fails, and under its own name
  // when the fault shows later. A face count of -1 is refused by getNumFaces itself, but
  // 0x7FFFFFFF reads well and stops size() or getFaces() at the end of the stream.
  const Case cases[] = {
      {"whole", triangleBlock(), "", "", ""},
      {"negative faces", oldBlock(4, 0xFFFFFFFF, 1.0, kTriangle, kFace), "getNumFaces", "", "getNumFaces"},
      {"faces past the end", oldBlock(4, 0x7FFFFFFF, 1.0, kTriangle, kFace), "size", "", "getFaces"},
      {"max Z of 0", triangleBlock(0.0), "", "getVerts", ""},
      {"cut inside the header", cutHeader, "size", "getMaxZ", "getFaces"},
      {"nothing", Bytes{}, "getNumVerts", "getMaxZ", "getNumFaces"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto mesh = meshOver(c.block, 2.0);
    // The log is cleared after the mesh is bound and again before each call, so every comparison
    // sees the entries of one call.
    QELbase::errorLog->clear();
    mesh->size();
    EXPECT_EQ(loggedOperations(), c.size);
    QELbase::errorLog->clear();
    // The result goes straight to release, which also receives null in the rows that fail.
    QELbase::release(mesh->getVerts());
    EXPECT_EQ(loggedOperations(), c.verts);
    QELbase::errorLog->clear();
    QELbase::release(mesh->getFaces());
    EXPECT_EQ(loggedOperations(), c.faces);
  }
}

TEST_F(OldMeshAccessorTest, EditMeshNeedsItsHeaderFieldsAndTheFileIsNeverWritten) {
  Bytes bytes = qeltest::readFileBytes(qeltest::fixture("old/v4.qel"));
  const char* kPath = "/object data/meshes/walker/meshes/default/editMesh";
  {
    // The mesh offset lies past the end: a mesh that reads nothing.
    Bytes far = bytes;
    const uint32_t beyond = 0x7FFFFFF0;
    // The mesh offset of a version 4 file is at byte 64. The node is still made for such an
    // offset, and its reads are what fail.
    std::memcpy(far.data() + 64, &beyond, 4);
    const OldQELList root(&hold(far), 0, false);
    const Param p(root.getParam(kPath));
    ASSERT_NE(p, nullptr);
    EXPECT_LT(static_cast<const OldMeshAccessor&>(*p).size(), 0);
    EXPECT_EQ(static_cast<const OldMeshAccessor&>(*p).getVerts(), nullptr);
  }
  // Cut inside the text lines: no internal name, so no mesh level.
  const OldQELList cut(&hold(Bytes(bytes.begin(), bytes.begin() + 100)), 0, false);
  // The text lines of version 4 start at byte 96, so four bytes of the first are left. The
  // internal name is a later line, and without it the path has no component to match.
  EXPECT_EQ(Param(cut.getParam(kPath)), nullptr);

  const OldQELList root(&hold(bytes), 0, false);
  const Param p(root.getParam(kPath));
  ASSERT_NE(p, nullptr);
  auto& mesh = static_cast<OldMeshAccessor&>(*p);
  // Both setters refuse, and the count read afterwards is the stored one.
  EXPECT_FALSE(mesh.setVerts(kTriangle.data(), 3));
  EXPECT_FALSE(mesh.setFaces(kFace.data(), 1));
  EXPECT_EQ(mesh.getNumVerts(), 2);
}

// A current file stores the mesh as the old one reads it: converted to the
// in-memory mesh, written, and read back as a stored mesh.
TEST_F(OldMeshAccessorTest, AConvertedTreeCarriesTheScaledMesh) {
  const auto root = open("v6.qel");
  ParamListCache copy;
  copy.convert(*root, 7);
  const char* kPath = "/object data/meshes/still/meshes/default/editMesh";
  const Param converted(copy.getParam(kPath));
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(converted->typeCode(), 13u) << "the in-memory mesh of the keyword \"mesh\"";
  // A vertex array shows that the conversion loaded the mesh into memory and left no accessor on
  // the old file.
  EXPECT_NE(static_cast<const QELapi::Mesh&>(*converted).getVertArray(), nullptr);
  const std::vector<MeshVertex> want = {{-2, -4, 4}, {6, -1, 2}};
  meshtest::expectVertices(meshtest::verticesOf(static_cast<const QELapi::Mesh&>(*converted)), want, 1e-12);

  std::stringstream file(std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_GT(copy.toStream(file, 0), 0);
  ParamListCache reread;
  // Written and read at offset 0 of the same stream; both calls must answer more than 0 before the
  // tree is asked for the mesh.
  ASSERT_GT(reread.fromStream(file, 0, ParamListCache::kTypeCode), 0);
  const Param stored(reread.getParam(kPath));
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(stored->typeCode(), 13u);
  const auto& mesh = static_cast<const QELapi::Mesh&>(*stored);
  // The vertices equal those before writing. Had the scale been applied again on reading, (-2, -4,
  // 4) would have come back changed.
  meshtest::expectVertices(meshtest::verticesOf(mesh), want, 1e-12);
  meshtest::expectFaces(meshtest::facesOf(mesh), {{0, 1, 0, 0, 1, 0}});
}

// The scaled and turned vertices are used through the general line test of meshes, so the accessor
// has to work wherever a mesh is expected.
TEST_F(OldMeshAccessorTest, LinesCrossTheScaledTurnedMesh) {
  // (0,0,0), (1,0,0), (0,1,0) scaled by 2 and turned: (0,0,0), (-2,0,0), (0,-2,0), normal +z.
  const auto mesh = meshOver(triangleBlock(), 2.0);
  // Seen from above the triangle covers x and y from 0 down to -2 with x + y at least -2. The
  // point (-0.5, -0.5) is inside it, and the line meets the plane z = 0.
  const double origin[3] = {-0.5, -0.5, -1.0}, up[3] = {0, 0, 1};
  double hit[3] = {9, 9, 9};
  ASSERT_TRUE(MeshBase::intersectMesh(*mesh, origin, up, hit));
  EXPECT_NEAR(hit[0], -0.5, 1e-12);
  EXPECT_NEAR(hit[1], -0.5, 1e-12);
  EXPECT_NEAR(hit[2], 0.0, 1e-12);
  // This point would be inside the triangle if it were scaled but not turned, so a hit here would
  // show that the turn is missing.
  const double unturned[3] = {0.5, 0.5, -1.0};
  EXPECT_FALSE(MeshBase::intersectMesh(*mesh, unturned, up, hit));
  // With a max Z of 0 the mesh gives no vertices, and the line test must answer false instead of
  // using a null array.
  EXPECT_FALSE(MeshBase::intersectMesh(*meshOver(triangleBlock(0.0), 2.0), origin, up, hit));
}

}  // namespace
