/*
 * Checks how a component tree turns stored variants into meshes: picking a variant, its smoothing
 * angle, transforms and pivot, building planar cards, and joining the leaves' meshes into one
 * render mesh. A test describes components and probe controls in a MeshContent, fills variant
 * lists while the content is still a plain parameter tree, then calls open to obtain the root
 * component. From then on it asks the components for results and changes probes to make them
 * react. Lists must be filled before open, because open hands the tree over to the host.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/ErrorLog.h"
#include "base/TransformMatrix.h"
#include "content/Component.h"
#include "render/RenderMesh.h"
#include "tests/content/ContentModelTestSupport.h"
#include "tests/paramtree/StreamTestSupport.h"

namespace {

using qeltest::entryNamed;
using qeltest::ProbeSpec;
using qeltest::real;
using qeltest::textValue;
using qeltest::vec;
using QELapi::MeshFace;
using QELapi::MeshVertex;
using QELbase::TransformMatrix;
using Point = std::array<double, 3>;

// Returns a new mesh as a raw pointer. The tests pass it straight into a variant list and do not
// free it themselves. Face indices are not checked here, which lets a test store a face that is
// out of range.
RenderMesh* meshOf(const std::vector<MeshVertex>& vertices, const std::vector<MeshFace>& faces) {
  auto* mesh = QEL_NEW RenderMesh();
  mesh->setVerts(vertices.data(), int32_t(vertices.size()));
  mesh->setFaces(faces.data(), int32_t(faces.size()));
  return mesh;
}

// A triangle lifted to height z.
RenderMesh* triangle(double z) { return meshOf({{0, 0, z}, {1, 0, z}, {0, 1, z}}, {{0, 1, 2, 1, 1, 1}}); }

TransformMatrix* translation(double x, double y, double z) {
  auto* m = QEL_NEW TransformMatrix();
  m->translate(x, y, z);
  return m;
}

// Finds or creates, so paths that share a beginning end up in the same lists. An entry that exists
// under the name must be a HashedParamList, since the cast does not check.
HashedParamList& listAt(HashedParamList& parent, const std::string& name) {
  if (!entryNamed(parent, name)) parent.add(name.c_str(), QEL_NEW HashedParamList(), false);
  return *static_cast<HashedParamList*>(entryNamed(parent, name));
}

// A content whose variants a test fills before it opens the instance.
class MeshContent {
 public:
  explicit MeshContent(std::vector<ProbeSpec> probes, const std::vector<std::string>& components = {"body"},
                       int version = 9, int contentType = 5)
      : m_root(qeltest::makeContent(id, std::move(probes), components, contentType)) {
    listAt(*m_root, "metadata").replace("version", qeltest::integer(version), false);
  }
  // m_root is null once open has passed the tree on, so the tree is destroyed here just for a
  // content that was never opened. The instance lets go of the host first.
  ~MeshContent() {
    instance.setAPI(nullptr);
    QELbase::destroy(m_root);
  }
  MeshContent(const MeshContent&) = delete;
  MeshContent& operator=(const MeshContent&) = delete;

  // The variant list of the component at the path below the meshes ("body/wheel").
  HashedParamList& variant(const std::string& path, const std::string& name = "default") {
    HashedParamList* at = &listAt(listAt(*m_root, "object data"), "meshes");
    // Walks down one path part per round. For "body/wheel" the first part spans 0 to 4 and the
    // second 5 to 10; start then becomes 11, past the length of 10, and the loop ends. The variant
    // lies in a "meshes" list inside the component reached, apart from its child components.
    for (size_t start = 0; start <= path.size();) {
      const size_t end = std::min(path.find('/', start), path.size());
      at = &listAt(*at, path.substr(start, end - start));
      start = end + 1;
    }
    return listAt(listAt(*at, "meshes"), name);
  }
  // Call it once, after the variants are filled: the tree goes to the host and m_root is cleared,
  // so variant has nothing left to work on. The reference returned belongs to the instance and
  // lives no longer than this object.
  Component& open() {
    host.addFile("content.qel", id, m_root);
    m_root = nullptr;
    instance.setAPI(&host);
    EXPECT_TRUE(instance.setContent(&id));
    return *instance.rootComponent();
  }

  // Works after open, when the instance has its controls. The key must belong to a probe given to
  // the constructor, since the cast is unchecked.
  qeltest::ProbeControl* probe(const char* key) {
    return static_cast<qeltest::ProbeControl*>(instance.getControlContainer().findByKey(key));
  }

  qeltest::FakeHost host;
  QELbase::IdString id{0x1234u, 0x5678u};
  Instance instance;

 private:
  HashedParamList* m_root;
};

Point vertexOf(const QELapi::Mesh& mesh, int32_t i) {
  const MeshVertex* v = mesh.getVertArray();
  return {v[i].x, v[i].y, v[i].z};
}

// Averages the first four vertices, so the mesh needs at least that many. For a one-sided card
// these are its corners.
Point centreOf(const QELapi::Mesh& mesh) {
  Point c{0, 0, 0};
  for (int32_t i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) c[k] += vertexOf(mesh, i)[k] / 4;
  return c;
}

void expectNear(const Point& got, const Point& expected, const std::string& story) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << story << " axis " << i;
}

// The translation sits in the fourth column of the matrix, rows 0 to 2.
Point translationOf(const TransformMatrix& m) { return {m.get(0, 3), m.get(1, 3), m.get(2, 3)}; }

const Vector kFront(0, -10, 0);
const TransformMatrix kIdentity;

class ComponentMeshes : public qeltest::StreamLibrary {};

TEST_F(ComponentMeshes, StoredMeshesTakeTheirSmoothingAngles) {
  MeshContent content({});
  content.variant("body").add("mesh", triangle(0), false);
  RenderMesh* edit = triangle(0);
  edit->setSmoothingAngle(20);
  content.variant("body").add("editMesh", edit, false);
  content.variant("body", "smooth").add("mesh", triangle(0), false);
  content.variant("body", "smooth").add("mesh smoothing", real(12), false);
  content.variant("body", "smooth").add("editMesh", triangle(0), false);
  content.variant("body", "smooth").add("editMesh smoothing", real(45), false);
  Component& root = content.open();
  // A smoothing entry next to the mesh sets the angle: 12 for the mesh and 45 for the edit mesh of
  // "smooth". Without an entry the edit mesh keeps the 20 set on it, and an untouched mesh answers
  // 30.
  const struct {
    const char* variant;
    bool edit;
    double angle;
  } cases[] = {{"default", false, 30}, {"smooth", false, 12}, {"smooth", true, 45}, {"default", true, 20}};
  for (const auto& c : cases) {
    QELbase::Owned<QELapi::Mesh> mesh(root.getMesh(c.edit, c.variant, nullptr, kFront, kIdentity));
    ASSERT_NE(mesh, nullptr) << c.variant;
    EXPECT_EQ(mesh->getNumFaces(), 1);
    EXPECT_EQ(mesh->getSmoothingAngle(), c.angle) << c.variant << " edit " << c.edit;
  }
  bool exists = false;
  EXPECT_EQ(root.getMesh(false, "missing", &exists, kFront, kIdentity), nullptr);
  EXPECT_FALSE(exists);
  // The loop above did get this edit mesh, so the null is no failure: given an exists pointer,
  // getMesh answers through the flag and returns no mesh.
  EXPECT_EQ(root.getMesh(true, "smooth", &exists, kFront, kIdentity), nullptr);
  EXPECT_TRUE(exists);
}

TEST_F(ComponentMeshes, AFaceOutsideTheVerticesRefusesTheMeshAndIsLogged) {
  MeshContent content({}, {"body", "body/wheel"});
  content.variant("body").add("mesh", triangle(0), false);
  // Index 3 is one past the last of three vertices. The body's mesh is sound, so a null for the
  // wheel shows that a refused mesh is not replaced by the parent's.
  content.variant("body/wheel").add("mesh", meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3, 1, 1, 1}}), false);
  Component& wheel = *content.open().getChildren()[0];
  EXPECT_EQ(wheel.getMesh(false, "", nullptr, kFront, kIdentity), nullptr) << "not the parent's mesh either";
  const std::vector<std::string> logged = loggedMessages();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("outside its 3 vertices"), std::string::npos) << logged[0];
}

TEST_F(ComponentMeshes, StoredTransformsAndPivotsOfTheVariant) {
  MeshContent content({{"mesh specifier", textValue("tall")}}, {"body", "body/wheel"});
  content.variant("body", "tall").add("transform matrix", translation(1, 0, 0), false);
  content.variant("body", "tall").add("render transform matrix", translation(0, 2, 0), false);
  content.variant("body", "tall").add("edit transform matrix", translation(0, 0, 3), false);
  content.variant("body", "tall").add("pivot", vec(4, 5, 6), false);
  content.variant("body", "flat").add("render transform matrix", translation(0, 2, 0), false);
  Component& root = content.open();
  // An empty name means the current variant, "tall" by the probe. The stored matrix combines with
  // the render or the edit one: (1,0,0) and (0,2,0) give (1,2,0), while (1,0,0) and (0,0,3) give
  // (1,0,3). "flat" has the render matrix alone.
  const struct {
    const char* variant;
    bool edit;
    Point moved;
  } cases[] = {{"", false, {1, 2, 0}}, {"tall", true, {1, 0, 3}}, {"flat", false, {0, 2, 0}}};
  for (const auto& c : cases) {
    QELbase::Owned<TransformMatrix> m(root.getMeshTransform(c.variant, c.edit));
    ASSERT_NE(m, nullptr) << c.variant;
    expectNear(translationOf(*m), c.moved, c.variant);
  }
  EXPECT_EQ(root.getMeshTransform("missing", false), nullptr);
  TransformMatrix plain;
  root.getTransformMatrix(&plain, false, false);
  expectNear(translationOf(plain), {1, 2, 0}, "the plain transform ends with the stored one");

  Vector pivot;
  root.getMeshPivot(&pivot, "");
  expectNear({pivot.getX(), pivot.getY(), pivot.getZ()}, {4, 5, 6}, "the current variant's pivot");
  Component& wheel = *root.getChildren()[0];
  wheel.getMeshPivot(&pivot, "");
  expectNear({pivot.getX(), pivot.getY(), pivot.getZ()}, {4, 5, 6}, "a child without one takes the parent's");
  root.getMeshPivot(&pivot, "flat");
  expectNear({pivot.getX(), pivot.getY(), pivot.getZ()}, {0, 0, 0}, "none: zeros");
  // The part before the last slash picks the component and the rest names the parameter. The wheel
  // has no pivot of its own, so the body's comes back again.
  root.getParamPivot(&pivot, "wheel/rotate angle", kIdentity, kIdentity, false);
  expectNear({pivot.getX(), pivot.getY(), pivot.getZ()}, {4, 5, 6}, "the path's component");
  // Filled with nines first, so the zeros must have been written by the call and can't be left
  // over from an earlier one.
  pivot.set(9, 9, 9);
  root.getParamPivot(&pivot, "tyre/rotate angle", kIdentity, kIdentity, false);
  expectNear({pivot.getX(), pivot.getY(), pivot.getZ()}, {0, 0, 0}, "no such child");
}

// The planar card: versions 7 and 8 place a card without its own
// transform or guide by the render transform, whose height stays with
// the variant's stored transform.
struct CardCase {
  int version;
  bool ownTransform;
  Point centre;     // of the card that getMesh answers
  Point stored;     // translation of getMeshTransform
};

class PlanarCards : public qeltest::StreamLibrary, public ::testing::WithParamInterface<CardCase> {};

TEST_P(PlanarCards, FollowTheFormatVersion) {
  const CardCase& c = GetParam();
  MeshContent content({}, {"body"}, c.version);
  HashedParamList& variant = content.variant("body");
  // A stored flag instead of a mesh: with 1 here, getMesh answers a card that it builds itself.
  variant.add("planar mesh", qeltest::integer(1), false);
  variant.add("render transform matrix", translation(3, 4, 5), false);
  // A transform of the card's own turns off the special placement of versions 7 and 8.
  if (c.ownTransform) variant.add("planar transform matrix", translation(0, 0, 2), false);
  Component& root = content.open();
  QELbase::Owned<QELapi::Mesh> card(root.getMesh(false, "", nullptr, kFront, kIdentity));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->getNumVerts(), 4);
  expectNear(centreOf(*card), c.centre, "card of version " + std::to_string(c.version));
  QELbase::Owned<TransformMatrix> stored(root.getMeshTransform("", false));
  ASSERT_NE(stored, nullptr);
  expectNear(translationOf(*stored), c.stored, "stored of version " + std::to_string(c.version));
}

// An unmoved card has its centre at height 0.5. Versions 7 and 8 move it by the 3 and 4 of the
// render transform and leave the 5 in the stored one, which then holds (0,0,5). Version 9 keeps
// the whole (3,4,5) there and does not move the card. In the last case the card's own transform
// adds 2, giving 2.5.
INSTANTIATE_TEST_SUITE_P(Cases, PlanarCards,
                         ::testing::Values(CardCase{7, false, {3, 4, 0.5}, {0, 0, 5}},
                                           CardCase{8, false, {3, 4, 0.5}, {0, 0, 5}},
                                           CardCase{9, false, {0, 0, 0.5}, {3, 4, 5}},
                                           CardCase{7, true, {0, 0, 2.5}, {3, 4, 5}}));

TEST_F(ComponentMeshes, TheCardIsBuiltOncePerVariantAndViewCount) {
  MeshContent content({{"num views", real(1)}, {"mesh specifier", textValue("a")}});
  content.variant("body", "a").add("planar mesh", qeltest::integer(1), false);
  content.variant("body", "b").add("planar mesh", qeltest::integer(1), false);
  Component& root = content.open();
  // The mesh returned is dropped at the end of the statement. The card that the component keeps
  // for itself outlives it, so the two pointers can be compared.
  QELbase::Owned<QELapi::Mesh>(root.getMesh(false, "", nullptr, kFront, kIdentity));
  const RenderMesh* first = root.card();
  ASSERT_NE(first, nullptr);
  QELbase::Owned<QELapi::Mesh>(root.getMesh(false, "", nullptr, kFront, kIdentity));
  EXPECT_EQ(root.card(), first) << "same variant, same view count";
  EXPECT_EQ(root.card()->getNumVerts(), 4);
  // Three views call for a two-sided card, and 4 vertices become 8. The variant is unchanged here,
  // so the view count alone causes the rebuild.
  content.probe("num views")->setValue(QELbase::Owned<QELapi::Param>(real(3)).get(), false);
  QELbase::Owned<QELapi::Mesh> twoSided(root.getMesh(false, "", nullptr, kFront, kIdentity));
  EXPECT_EQ(root.card()->getNumVerts(), 8) << "rebuilt two-sided for three views";
  content.probe("mesh specifier")->setValue(QELbase::Owned<QELapi::Param>(textValue("b")).get(), false);
  QELbase::Owned<QELapi::Mesh>(root.getMesh(false, "", nullptr, kFront, kIdentity));
  EXPECT_EQ(root.card()->getNumVerts(), 8);
  EXPECT_EQ(qeltest::text(root.getSpecifier(0)), "b");
}

TEST_F(ComponentMeshes, AMissedGuideIsShownOncePerVariant) {
  // Collects the kind of each message shown, so the test can count messages apart from log
  // entries.
  struct Shown final : qeltest::RegisteredCallback {
    int64_t messageV(uint32_t kind, bool, const QELapi::TextRef*, const QELapi::TextRef*, va_list) override {
      kinds.push_back(kind);
      return 0;
    }
    std::vector<uint32_t> kinds;
  } shown;
  MeshContent content({{"mesh specifier", textValue("a")}});
  for (const char* name : {"a", "b"}) {
    content.variant("body", name).add("planar mesh", qeltest::integer(1), false);
    // The guide lies at height 100, out of reach for the view used below, so asking for the card
    // misses it.
    content.variant("body", name).add("planar guide", triangle(100), false);
  }
  Component& root = content.open();
  const Vector above(0, -1, 1);
  for (int i = 0; i < 3; ++i) QELbase::Owned<QELapi::Mesh>(root.getMesh(false, "", nullptr, above, kIdentity));
  // One message of kind 3, not three messages: two of the three calls stay silent.
  EXPECT_EQ(shown.kinds, std::vector<uint32_t>{3});
  QELbase::Owned<QELapi::Mesh>(root.getMesh(false, "b", nullptr, above, kIdentity));
  // "a" was reported above under the empty name. Asking for it by its own name counts as the same
  // variant, so no further message appears. The log gets an entry for all five calls.
  QELbase::Owned<QELapi::Mesh>(root.getMesh(false, "a", nullptr, above, kIdentity));
  EXPECT_EQ(shown.kinds, (std::vector<uint32_t>{3, 3})) << "b once, a not again";
  EXPECT_EQ(loggedMessages().size(), 5u) << "every miss is logged";
}

TEST_F(ComponentMeshes, ASingularPlacementLeavesTheViewAsItIs) {
  MeshContent content({});
  content.variant("body").add("planar mesh", qeltest::integer(1), false);
  Component& root = content.open();
  TransformMatrix flat;
  // A zero scale on one axis leaves the matrix without an inverse, so the view can't be carried
  // into the component's space.
  flat.scale(1, 1, 0);
  QELbase::Owned<QELapi::Mesh> card(root.getMesh(false, "", nullptr, Vector(10, 0, 0), flat));
  ASSERT_NE(card, nullptr);
  // Dividing by the zero determinant would show up here as infinite or NaN coordinates.
  for (int32_t i = 0; i < card->getNumVerts(); ++i)
    for (double coordinate : vertexOf(*card, i)) EXPECT_TRUE(std::isfinite(coordinate));
  // Under the identity the view needs no conversion. Equal corners therefore mean that the
  // singular placement left the view as it was given.
  QELbase::Owned<QELapi::Mesh> direct(root.getMesh(false, "", nullptr, Vector(10, 0, 0), kIdentity));
  for (int32_t i = 0; i < 4; ++i) expectNear(vertexOf(*card, i), vertexOf(*direct, i), "turned to the same view");
}

// The tree's meshes land at each component's own indices, placed with the
// full transform; a child without variants shows its parent's.
struct PlacementCase {
  const char* story;
  // Negative values mirror the child, which must also reverse the order of its face's corners.
  double scaleX;  // of the child's plain step
  bool mirrored;
};

class Placement : public qeltest::StreamLibrary, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Placement, PutsEveryLeafAtItsIndices) {
  const PlacementCase& c = GetParam();
  // Each probe drives the parameter path in its braces. The arm is scaled along x alone by the
  // case's factor, and the leg is lifted by 7 along z.
  MeshContent content({{"arm kind", textValue("scale"), {"body/arm/geo transform 0"}},
                       {"arm mask", vec(1, 0, 0), {"body/arm/scale mask 0"}},
                       {"arm scale", real(c.scaleX), {"body/arm/scale magnitude 0"}},
                       {"leg lift", textValue("translate"), {"body/leg/leaf geo transform 0"}},
                       {"leg up", vec(0, 0, 1), {"body/leg/leaf translate direction 0"}},
                       {"leg height", real(7), {"body/leg/leaf translate magnitude 0"}}},
                      {"body", "body/arm", "body/leg"});
  content.variant("body").add("mesh", triangle(0), false);
  content.variant("body").add("transform matrix", translation(10, 0, 0), false);
  content.variant("body/leg").add("mesh", triangle(1), false);
  content.variant("body/leg").add("mesh smoothing", real(50), false);
  Component& root = content.open();
  // Serves both calls. The first asks for an update without force and gets null, since no indices
  // have been handed out yet; the forced build then fills the mesh.
  RenderMesh out;
  EXPECT_EQ(root.buildRenderMeshes(&out, kIdentity, kIdentity, false, false, kFront), nullptr)
      << "an update before any forced build";
  ASSERT_EQ(root.buildRenderMeshes(&out, kIdentity, kIdentity, false, true, kFront), &out) << c.story;
  // Two triangles, for the arm and the leg. The body has children, so its own mesh appears only
  // where a child borrows it.
  ASSERT_EQ(out.getNumVerts(), 6);
  ASSERT_EQ(out.getNumFaces(), 2);
  // The 50 is stored with the leg's mesh and carries over to the joined mesh.
  EXPECT_EQ(out.getSmoothingAngle(), 50);
  Component& arm = *root.getChildren()[0];
  Component& leg = *root.getChildren()[1];
  EXPECT_EQ(arm.firstVertex(), 0);
  EXPECT_EQ(leg.firstVertex(), 3);
  EXPECT_EQ(leg.firstFace(), 1);
  // The arm shows the body's triangle: the body's stored transform, then its own scale.
  expectNear(vertexOf(out, 1), {10 + c.scaleX, 0, 0}, c.story);
  // Vertex 4 is the leg's second: it starts at (1,0,1), rises by 7 and moves by the body's 10 to
  // (11,0,8).
  expectNear(vertexOf(out, 4), {11, 0, 8}, "the leg: its own mesh, lifted by its leaf step");
  const MeshFace& armFace = out.getFaceArray()[0];
  const MeshFace& legFace = out.getFaceArray()[1];
  // Mirroring turns a triangle inside out, so its corners are stored in reverse, 2 1 0 instead of
  // 0 1 2, to keep it facing the same way.
  EXPECT_EQ(armFace.vertA, c.mirrored ? 2 : 0) << c.story;
  EXPECT_EQ(armFace.vertC, c.mirrored ? 0 : 2) << c.story;
  // The leg's corners 0 1 2 are shifted by its first vertex, 3. Its order stays as stored in both
  // cases, because the arm's mirroring does not reach its sibling.
  EXPECT_EQ(legFace.vertA, 3);
  EXPECT_EQ(legFace.vertC, 5);
  // A successful build clears the change marks.
  EXPECT_FALSE(root.isChanged());
  EXPECT_FALSE(leg.meshPending());
}

// The arm's second vertex starts at x 1. A factor of 2 puts it at 12 and a factor of -2 at 8,
// after the body's shift of 10.
INSTANTIATE_TEST_SUITE_P(Cases, Placement,
                         ::testing::Values(PlacementCase{"stretched", 2, false},
                                           PlacementCase{"mirrored through the component", -2, true}));

TEST_F(ComponentMeshes, ALeafWithoutAMeshFailsTheBuildAndStaysPending) {
  // Neither component gets a mesh, so the arm can't fall back on the body's either.
  MeshContent content({}, {"body", "body/arm"});
  Component& root = content.open();
  RenderMesh out;
  EXPECT_EQ(root.buildRenderMeshes(&out, kIdentity, kIdentity, false, true, kFront), &out)
      << "the parent ignores its child's answer";
  // The parent's answer looks like success, so the pending mark is what tells that the arm still
  // lacks its mesh.
  EXPECT_TRUE(root.getChildren()[0]->meshPending());
  EXPECT_EQ(out.getNumVerts(), 0);
}

TEST_F(ComponentMeshes, ThePivotUpdateStopsAtTheFirstChange) {
  // Both directions start at (1,0,0), so a change to either can be read from its probe.
  MeshContent content({{"pivot direction", vec(1, 0, 0), {"body/a/pivot direction"}},
                       {"other direction", vec(1, 0, 0), {"body/b/pivot direction"}}},
                      {"body", "body/a", "body/b"});
  Component& root = content.open();
  qeltest::HostClientInstance client;
  content.instance.setClientInstance(&client);
  client.answersPivot = true;
  // Makes the client's answer differ from the direction stored for a, which counts as a change and
  // ends the update before b.
  client.pivotDirection[2] = 1;
  EXPECT_TRUE(root.updatePivot(kIdentity, kIdentity, false));
  const auto* b = static_cast<const QELapi::Vector*>(content.probe("other direction")->getValue());
  double x = 0, y = 0, z = 0;
  b->get(&x, &y, &z);
  EXPECT_EQ(x, 1) << "b was not asked once a changed";
  // The client is declared after the content and so is destroyed first. Detaching it keeps the
  // instance from holding a pointer to a dead client while it is taken down.
  content.instance.setClientInstance(nullptr);
}

}  // namespace
