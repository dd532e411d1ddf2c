/*
 * Builds small content trees out of probe controls and components, lets an Instance read them
 * through a fake host, and checks what its mesh, texture, preview, pivot and colour transform
 * requests hand back. Rendered::open() makes the tree and gives it to the host, then binds the
 * instance and sets the content; a test calls it before it makes requests on the fixture's
 * instance. Results are judged by vertex coordinates, texture identity text, the values left in
 * the probes and the host's counters. Meshes and textures handed out belong to the test, which
 * frees them through Owned, Delivery or destroy.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/ErrorLog.h"
#include "base/TransformMatrix.h"
#include "content/Component.h"
#include "content/Instance.h"
#include "render/BitmapAccessor.h"
#include "render/ColorTransform.h"
#include "render/RenderMesh.h"
#include "render/RenderTextureMesh.h"
#include "render/Texture.h"
#include "tests/content/ContentModelTestSupport.h"
#include "tests/paramtree/StreamTestSupport.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using QELapi::MeshFace;
using QELapi::MeshVertex;
using qeltest::integer;
using qeltest::listAt;
using qeltest::ProbeSpec;
using qeltest::real;
using qeltest::textValue;
using qeltest::vec;

RenderMesh* meshOf(const std::vector<MeshVertex>& vertices, const std::vector<MeshFace>& faces) {
  auto* mesh = QEL_NEW RenderMesh();
  mesh->setVerts(vertices.data(), int32_t(vertices.size()));
  mesh->setFaces(faces.data(), int32_t(faces.size()));
  return mesh;
}

RenderMesh* triangle() { return meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 1, 1, 1}}); }

RenderTextureMesh* textureMesh() {
  auto* mesh = QEL_NEW RenderTextureMesh();
  const QELapi::TextureVertex verts[3] = {{0, 0}, {1, 0}, {0, 1}};
  const QELapi::TextureFace faces[1] = {{0, 1, 2, 0}};
  mesh->setVerts(verts, 3);
  mesh->setFaces(faces, 1);
  mesh->setTextureId(0);
  return mesh;
}

constexpr const char* kBody = "object data/meshes/body/meshes/default";
constexpr const char* kBodyTextures = "object data/textures/body/textures/default";

// The body's triangle with one texture-mesh shot and one RGB shot per time
// step (the image path names the step).
void texturedBody(HashedParamList& root, int timeSteps = 1) {
  listAt(root, kBody).add("mesh", triangle(), false);
  // Time step 0 is the only one given a texture mesh, even when there are two image steps; the
  // request at time 1 in the preview test still succeeds with it.
  listAt(root, std::string(kBody) + "/default/textureMeshList/0/0").add("0", textureMesh(), false);
  for (int t = 0; t < timeSteps; ++t) {
    const std::string step = std::to_string(t);
    listAt(root, std::string(kBodyTextures) + "/rgb/" + step + "/0")
        .add("0", textValue(("step" + step + ".bmp").c_str()), false);
  }
}

// An instance bound to a host, its content made of the probes, the
// components and whatever shape adds to the content root.
struct Rendered : qeltest::StreamLibrary {
  qeltest::FakeHost host;
  QELbase::IdString id{0x4321u, 0x8765u};
  Instance instance;

  // The host must know the content and be bound before setContent(), which succeeds only if the
  // identifier can be found. A failing ASSERT_TRUE ends open() alone, not the test that called it.
  void open(std::vector<ProbeSpec> probes, const std::function<void(HashedParamList&)>& shape,
            const std::vector<std::string>& components = {"body"}) {
    HashedParamList* root = qeltest::makeContent(id, std::move(probes), components);
    shape(*root);
    host.addFile("content.qel", id, root);
    instance.setAPI(&host);
    ASSERT_TRUE(instance.setContent(&id));
  }
  void TearDown() override {
    instance.setAPI(nullptr);
    qeltest::StreamLibrary::TearDown();
  }

  qeltest::ProbeControl* probe(const char* key) {
    return static_cast<qeltest::ProbeControl*>(instance.getControlContainer().findByKey(key));
  }
  // The key must name a probe created with real(): the lookup result is used unchecked, and the
  // value is cast to PrimParam<double>.
  double probeReal(const char* key) {
    return static_cast<const PrimParam<double>*>(probe(key)->getValue())->get();
  }
};

std::vector<double> xs(const QELapi::Mesh& mesh) {
  std::vector<double> out;
  for (int32_t i = 0; i < mesh.getNumVerts(); ++i) out.push_back(mesh.getVertArray()[i].x);
  return out;
}

std::vector<double> points(const QELapi::Mesh& mesh) {
  std::vector<double> out;
  for (int32_t i = 0; i < mesh.getNumVerts(); ++i) {
    const MeshVertex& v = mesh.getVertArray()[i];
    out.insert(out.end(), {v.x, v.y, v.z});
  }
  return out;
}

// What a texture request handed out, freed as a host frees it.
struct Delivery {
  bool ok = false;
  // No request delivers -7, so a count that was never written stays recognisable.
  int32_t count = -7;
  QELapi::Texture** textures = nullptr;
  QELapi::TextureMesh* mesh = nullptr;

  Delivery(Instance& instance, double x, double y, double z) {
    ok = instance.getTexturesForViewXYZ(x, y, z, &count, &textures, &mesh);
  }
  ~Delivery() {
    // A failed request has handed nothing over, so freeing is for success only: each texture, the
    // array that held them, then the texture mesh.
    if (!ok) return;
    for (int32_t i = 0; i < count; ++i) QELbase::destroy(textures[i]);
    QELbase::release(textures);
    QELbase::destroy(mesh);
  }
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;
};

struct CopiesCase {
  const char* story;
  std::optional<double> numberToRender;
  int32_t number;  // getNumberToRender
  int32_t copies;  // walked
};

class Copies : public Rendered, public ::testing::WithParamInterface<CopiesCase> {};

TEST_P(Copies, WalkTheTreeOncePerCopy) {
  const CopiesCase& c = GetParam();
  std::vector<ProbeSpec> probes;
  // Without a value the control is left out altogether, which is a different case from a control
  // holding 1.
  if (c.numberToRender) probes.push_back({"number to render", real(*c.numberToRender)});
  open(std::move(probes), [](HashedParamList& root) { texturedBody(root); });
  EXPECT_EQ(instance.getNumberToRender(), c.number) << c.story;
  QELbase::Owned<QELapi::Mesh> mesh(instance.getMeshesForViewXYZ(nullptr, 0, -10, 0));
  ASSERT_NE(mesh, nullptr) << c.story;
  // Each walked copy appends one triangle, so 2.5, rounded to 3 copies, gives 9 vertices and 3
  // faces, while the texture stays a single shared one.
  EXPECT_EQ(mesh->getNumVerts(), 3 * c.copies) << c.story;
  EXPECT_EQ(mesh->getNumFaces(), c.copies) << c.story;
  const Delivery delivery(instance, 0, -10, 0);
  ASSERT_TRUE(delivery.ok) << c.story;
  ASSERT_NE(delivery.textures, nullptr) << c.story << ": an empty array is still an array";
  EXPECT_EQ(delivery.count, c.copies > 0 ? 1 : 0) << c.story << ": equal textures are shared";
  ASSERT_NE(delivery.mesh, nullptr);
  EXPECT_EQ(delivery.mesh->getNumFaces(), c.copies) << c.story;
  EXPECT_FALSE(instance.isBuildRunning());
}

// The reported number and the walked copies part ways below zero: -1.5 becomes -1, not -2, and
// then no copy is walked, yet the requests succeed with an empty mesh.
INSTANTIATE_TEST_SUITE_P(Cases, Copies,
                         ::testing::Values(CopiesCase{"absent: one copy", std::nullopt, 1, 1},
                                           CopiesCase{"zero copies", 0.0, 0, 0},
                                           CopiesCase{"2.5 rounds up", 2.5, 3, 3},
                                           CopiesCase{"2.49 rounds down", 2.49, 2, 2},
                                           CopiesCase{"negatives only truncate", -1.5, -1, 0}));

TEST_F(Rendered, TheNumberToRenderIsCapped) {
  // 1e9 still fits an int32_t, so the expected result can come only from the cap.
  open({{"number to render", real(1e9)}}, [](HashedParamList&) {});
  EXPECT_EQ(instance.getNumberToRender(), Instance::kMaxCopies);
}

TEST_F(Rendered, CopiesThatWouldOverflowTheIndicesFailTheRequest) {
  // Enough vertices that the capped number of copies passes 2^31.
  const int32_t n = int32_t(int64_t(INT32_MAX) / Instance::kMaxCopies + 1);
  // Integer division rounds down, so the added 1 is what takes n times the cap above INT32_MAX: a
  // cap of 1000, say, would give n = 2147484 and 2147484000 vertices, past 2147483647.
  open({{"number to render", real(1e9)}}, [n](HashedParamList& root) {
    std::vector<MeshVertex> vertices(size_t(n), MeshVertex{0, 0, 0});
    listAt(root, kBody).add("mesh", meshOf(vertices, {{0, 1, 2, 1, 1, 1}}), false);
  });
  EXPECT_EQ(instance.getMeshesForViewXYZ(nullptr, 0, -10, 0), nullptr);
  EXPECT_FALSE(instance.isBuildRunning());
}

// accum 0 starts at 10 and gains 1 per copy; it moves the instance along x.
std::vector<ProbeSpec> accumulating(double copies) {
  // accum 0 opens at -1 although its start value is 10, and accum 2 at 7 against 5, so a probe
  // shows whether it was reset. There is no accum 1 between them.
  return {{"number to render", real(copies)},
          {"accum 0", real(-1)},
          {"accum init 0", real(10)},
          {"accum 0 term 0", real(1)},
          {"accum 2", real(7)},
          {"accum init 2", real(5)},
          {"geo transform 0", textValue("translate")},
          {"translate direction 0", vec(1, 0, 0)},
          {"translate magnitude 0", textValue("accum 0")}};
}

TEST_F(Rendered, AccumulatorsStartEveryCopyFromTheirChainAndEveryRequestFromTheirStart) {
  open(accumulating(2.5), [](HashedParamList& root) { texturedBody(root); });
  // 2.5 rounds to three copies. The first shifts the triangle's x values 0, 1, 0 by 10 + 1 = 11
  // into 11, 12, 11; the second shifts by 12 and the third by 13.
  QELbase::Owned<QELapi::Mesh> mesh(instance.getMeshesForViewXYZ(nullptr, 0, -10, 0));
  ASSERT_NE(mesh, nullptr);
  // The translation reads accum 0 through its chain (+1): base values 10, 11, 12.
  EXPECT_EQ(xs(*mesh), (std::vector<double>{11, 12, 11, 12, 13, 12, 13, 14, 13}));
  EXPECT_EQ(probeReal("accum 0"), 10) << "back at its start value";
  EXPECT_EQ(probeReal("accum 2"), 7) << "accum 1 is missing: the series ended there";
  // Had the mesh request left its last base value behind, this walk would count on from there; it
  // ends at 10 again.
  const Delivery delivery(instance, 0, -10, 0);
  ASSERT_TRUE(delivery.ok);
  EXPECT_EQ(probeReal("accum 0"), 10);
  // With false the accumulator moves on by its term, 10 + 1 = 11; with true, as below, it takes
  // its init value, here 5 for accum 2.
  instance.resetAccumulators(false, 0);
  EXPECT_EQ(probeReal("accum 0"), 11) << "one accumulator through its chain";
  instance.resetAccumulators(true, 2);
  EXPECT_EQ(probeReal("accum 2"), 5) << "one accumulator by its number, gaps or not";
}

TEST_F(Rendered, NoViewRendersForTheOrigin) {
  // A card turns to the view.
  open({}, [](HashedParamList& root) { listAt(root, kBody).add("planar mesh", integer(1), false); });
  QELbase::Owned<QELapi::Mesh> none(instance.getMeshesForView(nullptr, nullptr));
  QELbase::Owned<QELapi::Mesh> origin(instance.getMeshesForViewXYZ(nullptr, 0, 0, 0));
  QELbase::Owned<QELapi::Mesh> front(instance.getMeshesForViewXYZ(nullptr, 0, -10, 0));
  ASSERT_TRUE(none && origin && front);
  ASSERT_EQ(none->getNumVerts(), 4);
  EXPECT_EQ(points(*none), points(*origin));
  // Guards the comparison above: if the card did not turn with the view, none and origin would be
  // equal for any reading of a null view.
  EXPECT_NE(points(*none), points(*front));
  const Vector view(0, -10, 0);
  QELbase::Owned<QELapi::Mesh> given(instance.getMeshesForView(nullptr, &view));
  EXPECT_EQ(points(*given), points(*front));
}

TEST_F(Rendered, EditMeshesAreTheEditVariantsNewEveryTime) {
  open({}, [](HashedParamList& root) {
    texturedBody(root);
    // Four vertices against the three of the render mesh, so the vertex count alone tells which
    // variant a request used.
    listAt(root, kBody)
        .add("editMesh", meshOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 1, 1, 1}}), false);
  });
  QELbase::Owned<QELapi::Mesh> a(instance.getMeshes());
  QELbase::Owned<QELapi::Mesh> b(instance.getMeshes());
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->getNumVerts(), 4);
  EXPECT_EQ(points(*a), points(*b));
}

// A host's own mesh: it says it is a render mesh, and counts every call.
class HostMesh final : public QELapi::Mesh {
 public:
  mutable int calls = 0;
  // The test keeps this object on its stack, so destroy() counts the call and frees nothing.
  void destroy(uint32_t) override { ++calls; }
  const TLabel& typeName() const override {
    ++calls;
    static const TLabel name("RenderMesh");
    return name;
  }
  // The comma operator counts the call first and then yields the value; calls is mutable so that
  // the const overrides can count too.
  QELapi::Param* clone() const override { return ++calls, nullptr; }
  bool readText(QELapi::Creator&) override { return ++calls, false; }
  int32_t fromStream(std::istream&, int32_t, uint32_t) override { return ++calls, -1; }
  void writeText(std::ostream&, int32_t, QELapi::PrintOptions*) const override { ++calls; }
  int32_t size() const override { return ++calls, 0; }
  int32_t toStream(std::ostream&, int32_t) const override { return ++calls, -1; }
  // With this answer, a check of the type code alone would mistake the object for a RenderMesh.
  uint32_t typeCode() const override { return ++calls, RenderMesh::kTypeCode; }
  void setSmoothingAngle(double) override { ++calls; }
  double getSmoothingAngle() const override { return ++calls, 0; }
  const MeshFace* getFaceArray() const override { return ++calls, nullptr; }
  const MeshVertex* getVertArray() const override { return ++calls, nullptr; }
  MeshFace* getFaces() const override { return ++calls, nullptr; }
  int32_t getNumFaces() const override { return ++calls, 0; }
  int32_t getNumVerts() const override { return ++calls, 0; }
  MeshVertex* getVerts() const override { return ++calls, nullptr; }
  bool setFaces(const MeshFace*, int32_t) override { return ++calls, false; }
  bool setVerts(const MeshVertex*, int32_t) override { return ++calls, false; }
};

TEST_F(Rendered, AHostsMeshHandedBackIsNeverUsed) {
  open({}, [](HashedParamList& root) { texturedBody(root); });
  HostMesh foreign;
  // The refusal has to come without a single virtual call on the mesh; even asking for its type
  // code would raise calls above 0.
  EXPECT_EQ(instance.getMeshesForViewXYZ(&foreign, 0, -10, 0), nullptr);
  EXPECT_EQ(foreign.calls, 0);
  EXPECT_EQ(host.files.size(), 1u);
  EXPECT_EQ(instance.openCount(), 0) << "the content list was given back";
}

TEST_F(Rendered, AHandedBackMeshIsReturnedUnchangedWhileTheTreeIsUnchanged) {
  open({{"geo transform 0", textValue("translate")},
        {"translate direction 0", vec(1, 0, 0)},
        {"translate magnitude 0", real(0)}},
       [](HashedParamList& root) { texturedBody(root); });
  // Held as a raw pointer because handing the mesh back yields the same pointer, which two Owned
  // holders would free twice; the test destroys it once at the end.
  QELapi::Mesh* mesh = instance.getMeshesForViewXYZ(nullptr, 0, -10, 0);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(xs(*mesh), (std::vector<double>{0, 1, 0}));
  const int32_t reads = host.reads;
  const QELapi::TextRef key("translate magnitude 0");
  const PrimParam<double> five(5.0);
  // Setting a value does not by itself make the instance rebuild a mesh it is handed: the old x
  // values stay though the magnitude is now 5.
  ASSERT_TRUE(instance.setValue(&key, &five));
  EXPECT_EQ(instance.getMeshesForViewXYZ(mesh, 0, -10, 0), mesh);
  EXPECT_EQ(xs(*mesh), (std::vector<double>{0, 1, 0})) << "the host asks anew for what it sees changed";
  EXPECT_EQ(host.reads, reads) << "nothing to do: the content is not even opened";
  // Marking the tree changed forces a walk. The tree is already placed in this mesh, so the face
  // count stays 1, and the walk clears the mark.
  instance.rootComponent()->markChanged();
  EXPECT_EQ(instance.getMeshesForViewXYZ(mesh, 0, -10, 0), mesh);
  EXPECT_EQ(mesh->getNumFaces(), 1) << "a walk over a placed tree appends nothing";
  EXPECT_FALSE(instance.rootComponent()->isChanged());
  QELbase::destroy(mesh);
}

TEST_F(Rendered, AHandedBackMeshIsBuiltAnewOverATreeNeverPlacedInIt) {
  qeltest::ContentFactory factory;
  open({}, [](HashedParamList& root) { texturedBody(root); });
  QELbase::Owned<QELapi::Mesh> mesh(instance.getMeshesForViewXYZ(nullptr, 0, -10, 0));
  ASSERT_NE(mesh, nullptr);
  auto sameAsAFreshBuild = [&](const std::string& story) {
    // This request places the tree in the fresh mesh, so each check has to come after the request
    // that hands mesh back, and the next case starts from a tree placed elsewhere.
    QELbase::Owned<QELapi::Mesh> fresh(instance.getMeshesForViewXYZ(nullptr, 0, -10, 0));
    ASSERT_EQ(mesh->getNumVerts(), fresh->getNumVerts()) << story;
    EXPECT_EQ(xs(*mesh), xs(*fresh)) << story;
    EXPECT_EQ(mesh->getNumFaces(), fresh->getNumFaces()) << story;
  };
  // Four points at 9 differ from the triangle in number and position, so old vertices that survive
  // a rebuild fail the comparison.
  const MeshVertex stale[4] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}};

  // A switch builds a new tree.
  static_cast<RenderMesh*>(mesh.get())->setVerts(stale, 4);
  ASSERT_TRUE(instance.setContent(&id));
  EXPECT_EQ(instance.getMeshesForViewXYZ(mesh.get(), 0, -10, 0), mesh.get());
  sameAsAFreshBuild("after a switch");

  // A read brings a tree that says it is placed and unchanged.
  const std::vector<uint8_t> bytes = qeltest::written(instance);
  static_cast<RenderMesh*>(mesh.get())->setVerts(stale, 4);
  std::stringstream in = qeltest::streamOf(bytes);
  ASSERT_EQ(instance.fromStream(in, 0, Instance::kTypeCode), int32_t(bytes.size()));
  // States the premise: the tree just read reports no change, so that flag alone cannot be the
  // reason for the rebuild.
  ASSERT_FALSE(instance.rootComponent()->isChanged());
  EXPECT_EQ(instance.getMeshesForViewXYZ(mesh.get(), 0, -10, 0), mesh.get());
  sameAsAFreshBuild("after a read");

  // The edit meshes placed the tree elsewhere in between.
  static_cast<RenderMesh*>(mesh.get())->setVerts(stale, 4);
  QELbase::Owned<QELapi::Mesh> edit(instance.getMeshes());
  instance.rootComponent()->markChanged();
  EXPECT_EQ(instance.getMeshesForViewXYZ(mesh.get(), 0, -10, 0), mesh.get());
  sameAsAFreshBuild("after the edit meshes");
}

// accum 0 is the view count: 1 on the first copy, 2 on the second, which
// needs the variant's mesh that this content lacks.
TEST_F(Rendered, AComponentFailingOnTheSecondCopyFreesEverythingAndFails) {
  open({{"number to render", real(2)},
        {"accum 0", real(0)},
        {"accum init 0", real(1)},
        {"accum 0 term 0", real(1)},
        {"num views", textValue("accum 0")}},
       [](HashedParamList& root) {
         texturedBody(root);
         // Only the mesh goes; the texture lists stay, so the first copy has textures to deliver
         // before the second one fails.
         listAt(root, kBody).remove("mesh");
       });
  int32_t count = -7;
  // Marker addresses that are never dereferenced. They show which outputs a failed request writes:
  // mesh becomes null, while count and textures keep their values.
  auto** textures = reinterpret_cast<QELapi::Texture**>(0x10);
  auto* mesh = reinterpret_cast<QELapi::TextureMesh*>(0x20);
  {
    // Without the log, whose messages are blocks too.
    QELbase::ErrorLog* log = std::exchange(QELbase::errorLog, nullptr);
    // The log is taken away before counting starts, so blocks still live at the check can come
    // only from the request.
    const qeltest::AllocationHooks hooks;
    EXPECT_FALSE(instance.getTexturesForViewXYZ(0, -10, 0, &count, &textures, &mesh));
    EXPECT_EQ(hooks.live(), 0) << "the first copy's textures and the texture mesh are freed";
    QELbase::errorLog = log;
  }
  EXPECT_EQ(mesh, nullptr);
  mesh = reinterpret_cast<QELapi::TextureMesh*>(0x20);
  // The first run had no log to write to, so the request is repeated to check the message, and
  // mesh needs its marker again.
  EXPECT_FALSE(instance.getTexturesForViewXYZ(0, -10, 0, &count, &textures, &mesh));
  EXPECT_EQ(mesh, nullptr);
  EXPECT_EQ(count, -7);
  EXPECT_EQ(textures, reinterpret_cast<QELapi::Texture**>(0x10));
  EXPECT_FALSE(instance.isBuildRunning());
  const std::vector<std::string> logged = loggedMessages();
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back(), "Instance::getTextures:  failed to get Textures / TextureMeshes");
}

TEST_F(Rendered, RequestsWithoutContentGiveNothingAndLeaveTheOutputs) {
  Instance lone;
  lone.setAPI(&host);
  EXPECT_FALSE(lone.setContent(&id)) << "unknown content waits";
  int32_t count = -7;
  QELapi::Texture** textures = nullptr;
  QELapi::TextureMesh* mesh = nullptr;
  EXPECT_FALSE(lone.getTexturesForView(nullptr, &count, &textures, &mesh));
  EXPECT_EQ(count, -7);
  EXPECT_EQ(textures, nullptr);
  EXPECT_EQ(mesh, nullptr);
  const std::vector<std::string> logged = loggedMessages();
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back(), "Instance::getTextures:  Could not open QEL File");
  EXPECT_EQ(lone.getMeshes(), nullptr);
  EXPECT_EQ(lone.getPreviewTexture(), nullptr);
  EXPECT_FALSE(lone.getTexturesForViewXYZ(0, 0, 0, &count, &textures, nullptr))
      << "no place for the texture mesh";
  lone.setAPI(nullptr);
}

TEST_F(Rendered, AnEmptyTextureMeshAddsNothingAndFailsNothing) {
  open({},
       [](HashedParamList& root) {
         // Both leaves have a mesh and an image; they differ in the texture mesh, which for
         // "empty" has no faces. The result is one texture, from "full", so an empty texture mesh
         // drops its image as well.
         for (const std::string leaf : {"empty", "full"}) {
           const std::string variant = "object data/meshes/body/" + leaf + "/meshes/default";
           listAt(root, variant).add("mesh", triangle(), false);
           listAt(root, variant + "/default/textureMeshList/0/0")
               .add("0", leaf == "empty" ? QEL_NEW RenderTextureMesh() : textureMesh(), false);
           listAt(root, "object data/textures/body/" + leaf + "/textures/default/rgb/0/0")
               .add("0", textValue((leaf + ".bmp").c_str()), false);
         }
       },
       {"body", "body/empty", "body/full"});
  const Delivery delivery(instance, 0, -10, 0);
  ASSERT_TRUE(delivery.ok);
  ASSERT_EQ(delivery.count, 1);
  EXPECT_NE(qeltest::text(*delivery.textures[0]->identityString()).find("full.bmp"), std::string::npos);
  EXPECT_EQ(delivery.mesh->getNumFaces(), 1);
}

std::stringstream& previewBytes() {
  // Static, because the accessor is given the address of the stream, which therefore has to stay
  // in place after the test's lambda returns.
  static std::stringstream bytes = [] {
    // Sixteen bytes ahead of the image make its offset differ from 0, so the record's offset of 16
    // shows that the accessor's position was carried over.
    std::vector<uint8_t> file(16, 0);
    const std::vector<uint8_t> bmp =
        rendertest::makeBmp({.width = 2, .height = 2}, rendertest::pattern(2, 2));
    file.insert(file.end(), bmp.begin(), bmp.end());
    return qeltest::streamOf(file);
  }();
  return bytes;
}

TEST_F(Rendered, APreviewImageIsThePreviewWithoutAWalk) {
  // No texture lists: a walk would fail.
  open({}, [](HashedParamList& root) {
    listAt(root, "metadata").add("preview texture", QEL_NEW BitmapAccessor(&previewBytes(), 16), false);
    listAt(root, kBody).add("mesh", triangle(), false);
  });
  QELbase::Owned<QELapi::Texture> preview(instance.getPreviewTexture());
  ASSERT_NE(preview, nullptr);
  const auto& texture = static_cast<const Texture&>(*preview);
  ASSERT_EQ(texture.recordCount(0), 1);
  EXPECT_EQ(texture.record(0, 0)->typeCode, int32_t(BitmapAccessor::kTypeCode));
  EXPECT_EQ(texture.record(0, 0)->offset, 16);
  EXPECT_TRUE(loggedMessages().empty());
  EXPECT_EQ(instance.openCount(), 0);
}

TEST_F(Rendered, OtherwiseThePreviewIsTheFirstTextureAtTimeZeroWithoutColourAdjustments) {
  open({{"cycle", integer(1)}, {"color transform 0", textValue("luminosity")}, {"luminosity 0", real(0.1)}},
       [](HashedParamList& root) { texturedBody(root, 2); });
  qeltest::HostClientInstance client;
  // Time 1 would select step1.bmp, so a preview that followed the host's time would show in its
  // identity text.
  client.time = 1;
  instance.setClientInstance(&client);
  QELbase::Owned<QELapi::Texture> preview(instance.getPreviewTexture());
  ASSERT_NE(preview, nullptr);
  const std::string identity = qeltest::text(*preview->identityString());
  EXPECT_NE(identity.find("step0.bmp"), std::string::npos) << identity;
  EXPECT_EQ(identity.find("(ct:"), std::string::npos) << identity;
  {
    // The same instance then renders step 1 with the colour transform, which shows that the
    // preview suspends both for its own request only. The block frees the delivery before the open
    // count is checked.
    const Delivery now(instance, 10, 10, 0);
    ASSERT_TRUE(now.ok);
    ASSERT_EQ(now.count, 1);
    const std::string rendered = qeltest::text(*now.textures[0]->identityString());
    EXPECT_NE(rendered.find("step1.bmp"), std::string::npos) << "the host's time step: " << rendered;
    EXPECT_NE(rendered.find("(ct:"), std::string::npos) << rendered;
  }
  instance.setClientInstance(nullptr);
  EXPECT_EQ(instance.openCount(), 0);
}

// Answers every pivot query with the direction +z and notes whether the
// instance said it was updating.
class PivotClient final : public QELapi::ClientInstance {
 public:
  explicit PivotClient(Instance& instance) : m_instance(instance) {}
  int asked = 0;
  bool sawRunning = false;
  void destroy(uint32_t) override {}
  int32_t reserved1() override { return 0; }
  QELapi::TextRef* getName(QELapi::TextRef* out) override {
    *out = QELapi::TextRef("pivots");
    return out;
  }
  // During a mesh build: whether the build ran and what clearing the changed flag gave.
  bool sawBuild = false;
  bool flagDuringBuild = false;
  // Called back in the middle of an update, so it can watch the instance's state from inside. Of
  // direction just the z entry is written; x and y stay as the caller set them.
  void queryPivot(double, double, double, double* distance, double* direction) override {
    ++asked;
    sawRunning = m_instance.isPivotUpdateRunning();
    if (m_instance.isBuildRunning()) {
      sawBuild = true;
      // Tries to clear the flag during the build and keeps the answer, which the changed flag test
      // expects to be true.
      flagDuringBuild = m_instance.setChangedFlag(false);
    }
    *distance = 1;
    direction[2] = 1;
  }
  int32_t getTime() override { return 0; }
  bool isSelected() override { return false; }
  void parametersChanged(bool, const QELapi::TString* const*, int32_t) override {}
  void setSelected(bool) override {}

 private:
  Instance& m_instance;
};

struct PivotCase {
  const char* story;
  std::optional<int> update;  // "update on pivot change"
  bool edit;
  bool asks;
};

class Pivots : public Rendered, public ::testing::WithParamInterface<PivotCase> {};

TEST_P(Pivots, UpdateWhenAskedOrOutsideEditing) {
  const PivotCase& c = GetParam();
  // The probe starts at 0 and the client answers with distance 1, so its value tells whether the
  // answer arrived.
  std::vector<ProbeSpec> probes{{"pivot distance", real(0), {"body/pivot distance"}}};
  if (c.update) probes.push_back({"update on pivot change", integer(*c.update)});
  open(std::move(probes), [](HashedParamList& root) { texturedBody(root); });
  PivotClient client(instance);
  instance.setClientInstance(&client);
  EXPECT_EQ(instance.onPivotChanged(c.edit), c.asks) << c.story;
  EXPECT_EQ(client.asked > 0, c.asks) << c.story;
  EXPECT_EQ(client.sawRunning, c.asks) << c.story;
  EXPECT_FALSE(instance.isPivotUpdateRunning());
  EXPECT_EQ(probeReal("pivot distance"), c.asks ? 1 : 0)
      << c.story << ": the body's pivot follows the host's answer";
  instance.setClientInstance(nullptr);
}

// Only while editing does the control matter: absent or 0 suppresses the update, 1 allows it.
// Outside editing the update runs even without the control.
INSTANTIATE_TEST_SUITE_P(Cases, Pivots,
                         ::testing::Values(PivotCase{"editing without the control", std::nullopt, true,
                                                     false},
                                           PivotCase{"editing with the control at 0", 0, true, false},
                                           PivotCase{"editing with the control on", 1, true, true},
                                           PivotCase{"outside editing always", std::nullopt, false, true}));

TEST_F(Rendered, TheChangedFlagStaysWhileAMeshBuildRuns) {
  open({{"pivot distance", real(0), {"body/pivot distance"}}},
       [](HashedParamList& root) { texturedBody(root); });
  PivotClient client(instance);
  instance.setClientInstance(&client);
  instance.setChangedFlag(true);
  QELbase::Owned<QELapi::Mesh> mesh(instance.getMeshesForViewXYZ(nullptr, 0, -10, 0));
  ASSERT_NE(mesh, nullptr);
  EXPECT_TRUE(client.sawBuild) << "every copy of a render build updates the pivots";
  EXPECT_TRUE(client.flagDuringBuild);
  // setChangedFlag() returns the previous value: true here, because the attempt to clear it during
  // the build had no effect, and false on the next call, because this one cleared it.
  EXPECT_TRUE(instance.setChangedFlag(false)) << "the flag was kept through the build";
  EXPECT_FALSE(instance.setChangedFlag(false));
  instance.setClientInstance(nullptr);
}

TEST_F(Rendered, TheColourTransformOfAComponentPathStartsFromTheInstance) {
  open({{"color transform 0", textValue("luminosity")}, {"luminosity 0", real(0.1)}},
       [](HashedParamList& root) { texturedBody(root); }, {"body", "body/wheel"});
  const QELbase::Owned<ColorTransform> own(instance.getColorTransform(false, 0));
  ColorTransform out;
  // The wheel has no transform of its own, so the path yields exactly the instance's one
  // luminosity step.
  instance.getColorTransform("body/wheel", false, &out);
  TLabel expected(""), got("");
  own->identityString(&expected);
  out.identityString(&got);
  EXPECT_EQ(qeltest::text(got), qeltest::text(expected));
  EXPECT_EQ(out.count(), 1);
  ColorTransform untouched;
  instance.getColorTransform("other/wheel", false, &untouched);
  // A path of one name leaves the output alone too, even though body is a component of this tree.
  instance.getColorTransform("body", false, &untouched);
  EXPECT_EQ(untouched.count(), 0) << "paths outside the tree leave the output";
}

}  // namespace
