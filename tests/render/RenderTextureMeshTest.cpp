// The in-memory texture mesh: billboards, merging, re-indexing, its binary
// form against the layout written from its table, and both text forms.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/Creator.h"
#include "base/TokenStream.h"
#include "paramtree/PrintOptions.h"
#include "paramtree/TextureMap.h"
#include "render/RenderTextureMesh.h"
#include "tests/render/TextureMeshTestSupport.h"

namespace {

using meshtest::Bytes;
using meshtest::face;
using meshtest::facesOf;
using meshtest::indexed;
using meshtest::meshOf;
using meshtest::vertsOf;
using QELapi::TextureFace;
using QELapi::TextureVertex;

const std::vector<TextureVertex> kTriangle = {{0, 0}, {1, 0}, {1, 1}};

// The same mesh is built twice, so the second call has to replace the first four vertices rather
// than add to them.
TEST(RenderTextureMesh, BillboardsMatchTheCardVertexForVertex) {
  RenderTextureMesh mesh;
  ASSERT_TRUE(mesh.buildBillboardTextureMesh(false, 1.5));
  EXPECT_TRUE(meshtest::same(vertsOf(mesh), {{1, 1}, {1, 0}, {0, 0}, {0, 1}}));
  EXPECT_TRUE(meshtest::same(facesOf(mesh), {face(0, 1, 3, 1.5f), face(2, 3, 1, 1.5f)}));

  // With the flag set, the second side's vertices come in reverse, so vertex 7 - i repeats vertex
  // i. The first two faces share the edge 1-3 from (1, 0) to (0, 1), the last two the edge 5-7
  // from (0, 0) to (1, 1).
  ASSERT_TRUE(mesh.buildBillboardTextureMesh(true, 3.0));
  EXPECT_TRUE(meshtest::same(vertsOf(mesh), {{1, 1}, {1, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}}));
  EXPECT_TRUE(meshtest::same(facesOf(mesh), {face(0, 1, 3, 3.0f), face(2, 3, 1, 3.0f), face(7, 5, 4, 3.0f),
                                             face(5, 7, 6, 3.0f)}));
  mesh.setTextureId(0.25);
  for (const TextureFace& f : mesh.faces()) EXPECT_EQ(QELrender::textureIdOf(f), 0.25f);
}

struct AppendCase {
  const char* name;
  double secondId;
  std::vector<double> ids;
  // The texture index expected on the second mesh's faces: the start index 2 plus the id's place
  // in the list. 1.0 at place 0 gives 2, and 1.001 at place 1 gives 3.
  int32_t secondIndex;
};

TEST(RenderTextureMesh, AppendingJoinsTheFacesAndIndexesTheIds) {
  const AppendCase cases[] = {
      {"ids within the tolerance share an entry", 1.00005, {1.0}, 2},
      {"ids beyond it get their own", 1.001, {1.0, 1.001}, 3},
  };
  for (const AppendCase& c : cases) {
    RenderTextureMesh first, second, target;
    first.buildBillboardTextureMesh(false, 1.0);
    second.buildBillboardTextureMesh(false, c.secondId);
    // Both calls share this list, since the second can find the first's id only by looking in it.
    QELbase::Vector<double> ids;
    ASSERT_TRUE(appendTextureMesh(target, first, 2, ids)) << c.name;
    ASSERT_TRUE(appendTextureMesh(target, second, 2, ids)) << c.name;
    ASSERT_EQ(ids.size(), c.ids.size()) << c.name;
    // Ids pass through the faces' float field, where a value just above 1 is rounded by up to
    // about 6e-8, so 1.001 does not come back exact.
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_NEAR(ids[i], c.ids[i], 1e-7) << c.name;
    EXPECT_EQ(target.getNumVerts(), 8) << c.name;
    // The second mesh's vertices land behind the first's four, so its face (0, 1, 3) becomes (4,
    // 5, 7).
    EXPECT_TRUE(meshtest::same(facesOf(target), {indexed(0, 1, 3, 2), indexed(2, 3, 1, 2),
                                                 indexed(4, 5, 7, c.secondIndex), indexed(6, 7, 5, c.secondIndex)}))
        << c.name;
  }
}

// A host's texture mesh that reports what it is told to.
class HostTextureMesh final : public QELapi::TextureMesh {
 public:
  // The counts are reported as given, even negative ones, and copies decides whether getFaces and
  // getVerts have records to back them. So counts and records can be made to disagree.
  HostTextureMesh(int32_t verts, int32_t faces, bool copies) : m_verts(verts), m_faces(faces), m_copies(copies) {}
  void destroy(uint32_t) override {}
  const TLabel& typeName() const override {
    static const TLabel name("HostTextureMesh");
    return name;
  }
  QELapi::Param* clone() const override { return nullptr; }
  bool readText(QELapi::Creator&) override { return false; }
  int32_t fromStream(std::istream&, int32_t, uint32_t) override { return -1; }
  void writeText(std::ostream&, int32_t, QELapi::PrintOptions*) const override {}
  int32_t size() const override { return -1; }
  int32_t toStream(std::ostream&, int32_t) const override { return -1; }
  uint32_t typeCode() const override { return 27; }
  const TextureFace* getFaceArray() const override { return nullptr; }
  const TextureVertex* getVertArray() const override { return nullptr; }
  TextureFace* getFaces() const override { return m_copies ? QELrender::newRecords<TextureFace>(m_faces) : nullptr; }
  int32_t getNumFaces() const override { return m_faces; }
  int32_t getNumVerts() const override { return m_verts; }
  TextureVertex* getVerts() const override {
    return m_copies ? QELrender::newRecords<TextureVertex>(m_verts) : nullptr;
  }
  bool setFaces(const TextureFace*, int32_t) override { return false; }
  bool setVerts(const TextureVertex*, int32_t) override { return false; }

 private:
  int32_t m_verts;
  int32_t m_faces;
  bool m_copies;
};

TEST(RenderTextureMesh, AppendingEmptyMeshesSucceedsAndBadOnesChangeNothing) {
  RenderTextureMesh target;
  target.buildBillboardTextureMesh(false, 5.0);
  QELbase::Vector<double> ids{7.0};
  // Source and target are the same object, so the append must still read its source correctly
  // while the target grows. The list starts with 7.0 and the faces carry 5.0, which therefore gets
  // a second entry.
  ASSERT_TRUE(appendTextureMesh(target, target, 0, ids));
  ASSERT_EQ(ids.size(), 2u);
  // Taken after the self-append and before the empty sources, so the comparisons in the loop also
  // show that those two changed nothing.
  const auto verts = vertsOf(target);
  const auto faces = facesOf(target);

  RenderTextureMesh empty;
  EXPECT_TRUE(appendTextureMesh(target, empty, 0, ids)) << "an empty leaf adds nothing";
  EXPECT_TRUE(appendTextureMesh(target, meshOf(kTriangle, {}), 0, ids)) << "vertices without faces add nothing";

  // Only the second face is bad here, so leaving no trace means checking the faces before the
  // target or the list is changed. The id 9.0 is new and would show up as a third entry.
  const RenderTextureMesh outside = meshOf(kTriangle, {face(0, 1, 2, 9.0f), face(0, 3, 2, 9.0f)});
  const RenderTextureMesh negative = meshOf(kTriangle, {face(0, -1, 2, 9.0f)});
  const RenderTextureMesh noVerts = meshOf({}, {face(0, 0, 0, 9.0f)});
  const HostTextureMesh failedCount(-12, 1, true), missingCopy(3, 1, false);
  const QELapi::TextureMesh* refused[] = {&outside, &negative, &noVerts, &failedCount, &missingCopy};
  for (const QELapi::TextureMesh* source : refused) {
    EXPECT_FALSE(appendTextureMesh(target, *source, 0, ids));
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_TRUE(meshtest::same(vertsOf(target), verts));
    EXPECT_TRUE(meshtest::same(facesOf(target), faces));
  }
  // The id 1.0 is not listed yet and would take place 2, giving the index INT32_MAX + 2.
  EXPECT_FALSE(appendTextureMesh(target, meshOf(kTriangle, {face(0, 1, 2, 1.0f)}), INT32_MAX, ids))
      << "an index past 32 bits";
  EXPECT_EQ(ids.size(), 2u);
}

TEST(RenderTextureMesh, RemappingMovesOneIndexAndClosesItsGap) {
  const std::vector<TextureFace> faces = {indexed(0, 1, 2, 0), indexed(1, 2, 3, 1), indexed(2, 3, 0, 2)};
  // Each u is 0.25, which mirrors to 0.75. A vertex flipped twice would be back at 0.25 and look
  // untouched.
  const std::vector<TextureVertex> verts = {{0.25, 0}, {0.25, 0}, {0.25, 0}, {0.25, 0}};
  struct Case {
    int32_t first, oldIndex, newIndex;
    std::vector<int32_t> indices;
  };
  // Moving 1 to 5 lets index 2 drop to 1 and fill the gap. An old index of -1 sends every face to
  // the new one. With first at 1, the leading face keeps its 0 although that is the old index,
  // while the later 1 and 2 still drop to 0 and 1.
  for (const Case& c : {Case{0, 1, 5, {0, 5, 1}}, Case{0, -1, 5, {5, 5, 5}}, Case{1, 0, 4, {0, 0, 1}}}) {
    RenderTextureMesh mesh = meshOf(verts, faces);
    mesh.remapTextureIndex(c.first, c.oldIndex, c.newIndex, false);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(QELrender::textureIndexOf(mesh.faces()[i]), c.indices[i]) << i;
    EXPECT_TRUE(meshtest::same(vertsOf(mesh), verts)) << "without mirroring u stays";
  }
  // Faces 0 and 1 both use texture vertices 1 and 2: each is mirrored once.
  RenderTextureMesh mesh = meshOf(verts, {indexed(0, 1, 2, 3), indexed(1, 2, 1, 3), indexed(3, 3, 3, 0),
                                          indexed(7, -1, 2, 3)});
  // Only faces holding index 3 mirror their vertices, so vertex 3, used by the face with index 0
  // alone, keeps its u. The last face holds index 3 too, but its 7 and -1 name no vertex and have
  // to be skipped.
  mesh.remapTextureIndex(0, 3, 0, true);
  EXPECT_TRUE(meshtest::same(vertsOf(mesh), {{0.75, 0}, {0.75, 0}, {0.75, 0}, {0.25, 0}}));
}

TEST(RenderTextureMesh, PutGrowsZeroFilledAndRefusesWhatTheLayoutCannotHold) {
  RenderTextureMesh mesh = meshOf(kTriangle, {face(0, 1, 2)});
  const TextureVertex more[] = {{0.5, 0.5}};
  ASSERT_TRUE(mesh.putVerts(more, 5, 1));
  EXPECT_TRUE(meshtest::same(vertsOf(mesh), {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {0, 0}, {0.5, 0.5}}));
  // Position 0 is inside the range, yet face (0, 1, 2) stays, because without a source nothing is
  // copied over it.
  ASSERT_TRUE(mesh.putFaces(nullptr, 0, 3)) << "a null source only grows";
  EXPECT_TRUE(meshtest::same(facesOf(mesh), {face(0, 1, 2), face(0, 0, 0), face(0, 0, 0)}));
  EXPECT_FALSE(mesh.putFaces(nullptr, -1, 1));
  EXPECT_FALSE(mesh.putFaces(nullptr, 0, -1));
  EXPECT_FALSE(mesh.setVerts(nullptr, -1));
  EXPECT_FALSE(mesh.putVerts(nullptr, INT32_MAX, 1));
  // The limit counts vertices and faces together, and three faces are already there.
  EXPECT_FALSE(mesh.putVerts(nullptr, int32_t(QELrender::kMaxTextureRecords), 0)) << "with the faces, too many";
  EXPECT_EQ(mesh.getNumVerts(), 6);
  EXPECT_EQ(mesh.getNumFaces(), 3);
  RenderTextureMesh empty;
  EXPECT_EQ(empty.getFaces(), nullptr);
  EXPECT_EQ(empty.getVerts(), nullptr);
  EXPECT_EQ(empty.getFaceArray(), nullptr);
}

TEST(RenderTextureMesh, WritesAndReadsTheLayoutOfItsTable) {
  // 1e300 fits a double but not a float, so it shows that coordinates keep their full width.
  const std::vector<TextureVertex> verts = {{0.125, -2.5}, {1e300, 0}, {0, 1}, {3, 4}};
  const std::vector<TextureFace> faces = {face(0, 1, 2, 7.5f), indexed(3, 2, 1, -4)};
  const RenderTextureMesh mesh = meshOf(verts, faces);
  const Bytes expected = meshtest::layout(verts, faces);
  // Two 4-byte counts, four vertices of 16 bytes and two faces of 16 bytes: 8 + 64 + 32.
  EXPECT_EQ(mesh.size(), 104);
  EXPECT_EQ(qeltest::written(mesh), expected);

  std::stringstream stream = qeltest::streamOf(qeltest::cat({Bytes(5, 0xEE), expected, Bytes(3, 0xEE)}));
  RenderTextureMesh back;
  EXPECT_EQ(back.fromStream(stream, 5, 27), 104);
  EXPECT_TRUE(meshtest::same(vertsOf(back), verts));
  EXPECT_TRUE(meshtest::same(facesOf(back), faces));
}

TEST(RenderTextureMesh, HostileLayoutsGiveTheirCodeAndLeaveItEmpty) {
  const Bytes good = meshtest::layout(kTriangle, {face(0, 1, 2, 1.0f)});
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t code;
  };
  const Case cases[] = {
      {"negative vertex count", meshtest::layout(-1, 0, {}, {}), kStreamInvalid},
      {"negative face count", meshtest::layout(0, INT32_MIN, {}, {}), kStreamInvalid},
      {"counts far past the bytes", meshtest::layout(INT32_MAX, INT32_MAX, kTriangle, {}), kStreamBeyondLimit},
      {"one face short", meshtest::layout(3, 2, kTriangle, {face(0, 1, 2)}), kStreamBeyondLimit},
      {"no counts", Bytes{1, 2, 3}, kStreamBeyondLimit},
  };
  for (const Case& c : cases) {
    std::stringstream stream = qeltest::streamOf(c.bytes);
    // The mesh starts with content because a failed fromStream has to clear it, unlike a failed
    // readText, which keeps the old mesh.
    RenderTextureMesh mesh = meshOf(kTriangle, {face(0, 1, 2)});
    EXPECT_EQ(mesh.fromStream(stream, 0, 27), c.code) << c.name;
    EXPECT_EQ(mesh.getNumVerts() + mesh.getNumFaces(), 0) << c.name;
  }
  // Each strict prefix is tried, from 0 to 71 bytes. From 8 bytes on the counts are readable and
  // the shortfall is in the records.
  for (size_t n = 0; n < good.size(); ++n) {
    std::stringstream stream = qeltest::streamOf(Bytes(good.begin(), good.begin() + long(n)));
    RenderTextureMesh mesh;
    EXPECT_EQ(mesh.fromStream(stream, 0, 27), kStreamBeyondLimit) << n << " bytes";
  }
}

TEST(RenderTextureMesh, PrintsItsCountsUnlessOnlyExtractedEntriesAreShown) {
  const RenderTextureMesh mesh = meshOf(kTriangle, {face(0, 1, 2)});
  std::ostringstream out;
  mesh.writeText(out, 2, nullptr);
  EXPECT_EQ(out.str(), "# 3 vertices  1 faces");
  PrintOptions options;
  const char* const arguments[] = {"-suppNonExtracted"};
  ASSERT_TRUE(options.parse(1, arguments));
  std::ostringstream suppressed;
  mesh.writeText(suppressed, 0, &options);
  EXPECT_EQ(suppressed.str(), "");
}

// A creator over a text, its reports collected.
class Text {
 public:
  explicit Text(const std::string& text) {
    m_creator.setInputText(text.c_str());
    m_creator.setLogStream(&m_log);
  }
  QELbase::Creator& creator() { return m_creator; }
  std::string log() const { return m_log.str(); }

 private:
  QELbase::Creator m_creator;
  std::ostringstream m_log;
};

TEST(RenderTextureMesh, ReadsTheInlineForm) {
  Text text("< 0 0 1 0 1 1 > < 0 1 2 7.5 > rest");
  RenderTextureMesh mesh;
  // The first list is taken in pairs of u and v, the second in fours of three vertex indices and
  // an id. Indices count from 0 here, while the side file numbers its vertices from 1.
  ASSERT_TRUE(mesh.readText(text.creator())) << text.log();
  EXPECT_TRUE(meshtest::same(vertsOf(mesh), kTriangle));
  EXPECT_TRUE(meshtest::same(facesOf(mesh), {face(0, 1, 2, 7.5f)}));
  EXPECT_TRUE(text.creator().expect("rest", false));

  Text empty("< > < >");
  // The mesh still holds the triangle from the first text, so two empty lists count as valid
  // content that replaces it.
  ASSERT_TRUE(mesh.readText(empty.creator())) << empty.log();
  EXPECT_EQ(mesh.getNumVerts() + mesh.getNumFaces(), 0);
}

// The side file of an image set: the view-angle table, then the records.
class SideFile {
 public:
  SideFile(const char* head, const std::string& records) {
    m_head.setInputText(head);
    m_head.setLogStream(&m_log);
    m_map.read(m_head);
    m_side.setInputText(records.c_str());
    m_side.setLogStream(&m_log);
  }
  // Reads the records with the table and side stream handed over as the
  // list reader hands them.
  bool readInto(RenderTextureMesh& mesh) {
    // The inline text is empty, which sends readText to the objects pushed on the creator: the
    // table first, the record stream second.
    Text text("");
    text.creator().pushObject(&m_map);
    text.creator().pushObject(&m_side);
    return mesh.readText(text.creator());
  }
  std::string log() const { return m_log.str(); }
  QELbase::TokenStream& side() { return m_side; }

 private:
  std::ostringstream m_log;
  QELbase::TokenStream m_head;
  ParamList::TextureMap m_map;
  QELbase::TokenStream m_side;
};

TEST(RenderTextureMesh, ReadsTheSideFileFormAtTheRecordsIndices) {
  // A TFACE record holds image, slot and three vertex numbers: 1 2 1 2 3 fills slot 2 with
  // vertices 0, 1, 2 and the angle of image 1, 45. In TVERTS the second value is the vertex
  // number, followed by u and v. The total of 99 does not size the mesh; the highest number used,
  // 4, does.
  SideFile file("NUM_IMAGES 2 TEXTURES 90 45",
                "TFACE 1 2 1 2 3\nTFACE 0 0 3 2 1\nTFACE 9 0 1 1 1\nTFACE -1 1 2 2 2\n"
                "TOTAL_TVERTS 99\n"
                "TVERTS 0 2 0.5 0.25 1\nTVERTS 0 4 1 1 0\nTVERTS 7 2 0.75 0.5 0\nIMAGE_INDEX 1");
  RenderTextureMesh mesh;
  ASSERT_TRUE(file.readInto(mesh)) << file.log();
  // Slot 0 twice: the later record holds; images outside the table get angle 0.
  EXPECT_TRUE(meshtest::same(facesOf(mesh), {face(0, 0, 0, 0.0f), face(1, 1, 1, 0.0f), face(0, 1, 2, 45.0f)}));
  // Number 2 is given twice and keeps the later values. Numbers 1 and 3 are never given and stay
  // zero.
  EXPECT_TRUE(meshtest::same(vertsOf(mesh), {{0, 0}, {0.75, 0.5}, {0, 0}, {1, 1}}));
  EXPECT_TRUE(file.side().expect("IMAGE_INDEX", false)) << "the records end at the first other word";
}

// One text that must fail, with a fragment its report has to contain. The side cases feed records
// to the side stream, the inline cases to the creator itself.
struct TextFailure {
  const char* name;
  std::string records;
  const char* message;
};

TEST(RenderTextureMesh, MalformedTextFailsReportedAndLeavesTheMeshAsItWas) {
  // Slots count from 0, and a slot equal to the cap is already refused. Vertex numbers count from
  // 1, so 1048577 in the last row asks for index 1048576.
  const std::string cap = std::to_string(RenderTextureMesh::kMaxTextIndex);
  const TextFailure sideCases[] = {
      {"no total", "TFACE 0 0 1 2 3 TVERTS 0 1 0 0 0", "TOTAL_TVERTS"},
      {"a word for a number", "TFACE 0 x 1 2 3 TOTAL_TVERTS 1", "integer"},
      {"a short vertex", "TOTAL_TVERTS 1 TVERTS 0 1 0.5", "ends inside a record"},
      {"vertex number 0", "TOTAL_TVERTS 1 TVERTS 0 0 0 0 0", "TVERTS number 0"},
      {"negative slot", "TFACE 0 -1 1 2 3 TOTAL_TVERTS 0", "TFACE slot -1"},
      {"slot past the cap", "TFACE 0 " + cap + " 1 2 3 TOTAL_TVERTS 0", "TFACE slot"},
      {"number past the cap", "TOTAL_TVERTS 1 TVERTS 0 " + std::to_string((1 << 20) + 1) + " 0 0 0",
       "TVERTS number"},
  };
  for (const TextFailure& c : sideCases) {
    SideFile file("NUM_IMAGES 1 TEXTURES 10", c.records);
    RenderTextureMesh mesh = meshOf(kTriangle, {face(0, 1, 2, 2.0f)});
    EXPECT_FALSE(file.readInto(mesh)) << c.name;
    EXPECT_NE(file.log().find(c.message), std::string::npos) << c.name << ": " << file.log();
    EXPECT_TRUE(meshtest::same(vertsOf(mesh), kTriangle)) << c.name;
    EXPECT_EQ(mesh.getNumFaces(), 1) << c.name;
  }
  // In the short face the closing bracket arrives where the third index is due, hence the report
  // about an integer. The empty text comes without pushed objects, so the report names the side
  // file.
  const TextFailure inlineCases[] = {
      {"no second list", "< 0 0 >", "ends inside a record"},
      {"a word for a coordinate", "< 0 x > < >", "real"},
      {"a short face", "< 0 0 > < 0 0 >", "integer"},
      {"unclosed", "< 0 0 > < 0 0 0 1", "ends inside a record"},
      {"a word for the second list", "< 0 0 > x", "<"},
      {"nothing to read", "", "side file"},
  };
  for (const TextFailure& c : inlineCases) {
    Text text(c.records);
    RenderTextureMesh mesh = meshOf(kTriangle, {face(0, 1, 2, 2.0f)});
    EXPECT_FALSE(mesh.readText(text.creator())) << c.name;
    EXPECT_NE(text.log().find(c.message), std::string::npos) << c.name << ": " << text.log();
    EXPECT_TRUE(meshtest::same(vertsOf(mesh), kTriangle)) << c.name;
  }
}

}  // namespace
