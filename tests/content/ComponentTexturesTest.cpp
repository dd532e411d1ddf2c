/*
 * Checks how a component turns controls and stored lists into texture descriptions, texture lists,
 * texture meshes and, through getTextures, one merged mesh with its textures. Stored lists are
 * keyed by time step, elevation and azimuth, and a view direction picks the shot. Textured builds
 * such a content and binds an instance to it; Walk runs getTextures once over the tree and keeps
 * the results. Failures are checked through the text of the global error log, which Textured
 * points at its own log while it lives, so two of them must not overlap.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/ErrorLog.h"
#include "content/Component.h"
#include "render/ColorTransform.h"
#include "render/PreTexture.h"
#include "render/RenderMesh.h"
#include "render/RenderTextureMesh.h"
#include "render/Texture.h"
#include "tests/content/ContentModelTestSupport.h"

namespace {

using qeltest::integer;
using qeltest::listAt;
using qeltest::ProbeSpec;
using qeltest::real;
using qeltest::textValue;
using qeltest::vec;

// One time step, one ring at elevation 0 and shots at the given azimuths.
HashedParamList* angled(const std::vector<std::pair<int, QELapi::Param*>>& shots) {
  // The path "0/0" is the time step followed by the elevation, and the azimuth in decimal is the
  // key of each shot. The ring takes over the shots, and the caller gets the outer list to hand
  // on.
  auto* channel = QEL_NEW HashedParamList();
  HashedParamList& ring = listAt(*channel, "0/0");
  for (const auto& [azimuth, shot] : shots) ring.add(std::to_string(azimuth).c_str(), shot, false);
  return channel;
}

// Two faces over three texture vertices, the faces of the given ids.
RenderTextureMesh* textureMesh(double firstId, double secondId, double u = 0.25) {
  auto* mesh = QEL_NEW RenderTextureMesh();
  const QELapi::TextureVertex verts[3] = {{u, 0}, {1, 0}, {0, 1}};
  const QELapi::TextureFace faces[2] = {{0, 1, 2, 0}, {2, 1, 0, 0}};
  mesh->setVerts(verts, 3);
  mesh->setFaces(faces, 2);
  mesh->setTextureId(firstId);
  // setTextureId marks the whole mesh with the first id, so the second face gets its own id on a
  // copy of the faces, which is then put back. The u of the first vertex lets a test tell two
  // meshes apart.
  QELbase::Vector<QELapi::TextureFace> all(mesh->faces());
  QELrender::setTextureIdOf(all[1], secondId);
  mesh->setFaces(all.data(), 2);
  return mesh;
}

const char* kBodyVariant = "object data/meshes/body/meshes/default";

// An instance bound to the host, its content made of the probes, the
// components and whatever shape adds to the content root.
struct Textured {
  qeltest::FakeHost host;
  QELbase::IdString id{0x4321u, 0x8765u};
  Instance instance;
  QELbase::ErrorLog log;

  Textured(std::vector<ProbeSpec> probes, const std::vector<std::string>& components,
           const std::function<void(HashedParamList&)>& shape) {
    // The log is installed before the content is read, so messages from loading are caught too.
    // The shape runs before the host takes the root, so its lists are already there when
    // setContent asks for the file.
    QELbase::errorLog = &log;
    HashedParamList* root = qeltest::makeContent(id, std::move(probes), components);
    shape(*root);
    host.addFile("content.qel", id, root);
    instance.setAPI(&host);
    EXPECT_TRUE(instance.setContent(&id));
  }
  ~Textured() {
    // The instance lets go of the host first, then the global pointer is cleared, because the log
    // is a member and would otherwise leave that pointer dangling.
    instance.setAPI(nullptr);
    QELbase::errorLog = nullptr;
  }
  Textured(const Textured&) = delete;
  Textured& operator=(const Textured&) = delete;

  Component& root() { return *instance.rootComponent(); }
  Component& child(size_t i) { return *root().getChildren()[i]; }
  std::string logText() { return qeltest::text(log.text()); }
};

// A front texture list with one RGB shot path.
void frontList(HashedParamList& root, const std::string& component, const char* image = "front.bmp") {
  // The component path must start with a slash, since it is joined straight to "textures": "/body"
  // gives "object data/textures/body/textures/default".
  listAt(root, "object data/textures" + component + "/textures/default")
      .add("rgb", angled({{0, textValue(image)}}), false);
}

void meshList(HashedParamList& root, const std::string& variant, HashedParamList* list) {
  listAt(root, variant + "/default").add("textureMeshList", list, false);
}

struct MaterialCase {
  const char* story;
  // A function rather than a list, because makeContent destroys the values of the specs it is
  // given; each run needs newly made ones.
  std::vector<ProbeSpec> (*probes)();
  bool billboard;
  bool blend;
  std::vector<int> set;  // material parameters 0 to 3: -1 unset, else the value
};

class Descriptions : public ::testing::TestWithParam<MaterialCase> {};

TEST_P(Descriptions, TakeTheMaterialParameters) {
  const MaterialCase& c = GetParam();
  Textured content(c.probes(), {"body"}, [](HashedParamList&) {});
  const Vector view(0, 1, 0);
  std::unique_ptr<PreTexture> pt(content.root().buildPreTexture(view, 7, c.billboard, 0.5, nullptr));
  EXPECT_EQ(pt->blend(), c.blend) << c.story;
  EXPECT_EQ(pt->billboard(), c.billboard) << c.story;
  EXPECT_DOUBLE_EQ(pt->opacity(), 0.5);
  EXPECT_EQ(pt->frame(), 7);
  EXPECT_EQ(pt->id(), content.id);
  EXPECT_EQ(pt->colorTransform(), nullptr);
  for (int32_t i = 0; i < PreTexture::kParameters; ++i) {
    // Being set and being 0 are different things: an expected 0 must be reported as set, and only
    // -1 means the parameter was left out.
    EXPECT_EQ(pt->parameterSet(i), c.set[size_t(i)] >= 0) << c.story << " parameter " << i;
    if (c.set[size_t(i)] >= 0) {
      EXPECT_DOUBLE_EQ(pt->parameter(i), c.set[size_t(i)]) << c.story;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Descriptions,
    ::testing::Values(
        MaterialCase{"no material parameters", [] { return std::vector<ProbeSpec>{}; }, false, false,
                     {-1, -1, -1, -1}},
        MaterialCase{"every material parameter",
                     [] {
                       // The expected values follow the parameter order: shininess 3, strength 4,
                       // self illumination 2, two sided 1. Two sided 5 comes out as 1, so a
                       // nonzero integer is reduced to a flag, and blend has its own accessor
                       // instead of a parameter slot.
                       return std::vector<ProbeSpec>{{"shininess", real(3)},
                                                     {"shininess strength", real(4)},
                                                     {"self illumination", real(2)},
                                                     {"two sided", integer(5)},
                                                     {"blend", integer(1)}};
                     },
                     false, true, {3, 4, 2, 1}},
        MaterialCase{"two sided 0 is set to 0", [] { return std::vector<ProbeSpec>{{"two sided", integer(0)}}; },
                     false, false, {-1, -1, -1, 0}},
        MaterialCase{"a billboard never blends", [] { return std::vector<ProbeSpec>{{"blend", integer(1)}}; }, true,
                     false, {-1, -1, -1, -1}},
        MaterialCase{"values of another type count as absent",
                     [] {
                       // Shininess is read only as a real, two sided and blend only as integers,
                       // so here none of the three takes effect.
                       return std::vector<ProbeSpec>{
                           {"shininess", integer(3)}, {"two sided", real(1)}, {"blend", real(1)}};
                     },
                     false, false, {-1, -1, -1, -1}}));

TEST(Descriptions, KeepTheColourTransformOnlyWithPairs) {
  Textured content({{"color transform 0", textValue("luminosity")}, {"luminosity 0", real(0.1)}}, {"body"},
                   [](HashedParamList&) {});
  const QELbase::Owned<ColorTransform> transform(content.instance.getColorTransform(false, 0));
  // Makes sure the transform really holds a pair; an empty one would say nothing about whether the
  // description keeps it. The test goes on owning the transform.
  ASSERT_EQ(transform->count(), 1);
  std::unique_ptr<PreTexture> pt(content.root().buildPreTexture(Vector(1, 0, 0), 0, false, 1, transform.get()));
  EXPECT_NE(pt->colorTransform(), nullptr);
}

TEST(TextureLists, AreFoundHereOrOnTheNearestAncestor) {
  Textured content({}, {"body", "body/wheel"}, [](HashedParamList& root) { frontList(root, "/body"); });
  const TLabel* path = nullptr;
  // The wheel has no list, so the search climbs to the body, and the path handed back names the
  // component where the list was found, not the one asked. Success on the way up must leave no
  // message.
  QELbase::Owned<QELapi::ParamList> list(content.child(0).getTextureList(&path, false, ""));
  ASSERT_NE(list, nullptr);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(qeltest::text(*path), "/body");
  EXPECT_NE(list->getParamRef("%s", "rgb"), nullptr);
  EXPECT_EQ(content.logText().find("could not"), std::string::npos);
}

TEST(TextureLists, AMissingFrontListIsReportedByEveryComponentRootFirst) {
  Textured content({}, {"body", "body/wheel"}, [](HashedParamList&) {});
  // The back list is optional, so its absence is silent. This call has to come before the front
  // one, because the log keeps growing and would already hold the front messages.
  EXPECT_EQ(content.child(0).getTextureList(nullptr, true, "other"), nullptr);
  EXPECT_EQ(content.logText().find("could not"), std::string::npos);
  EXPECT_EQ(content.child(0).getTextureList(nullptr, false, "other"), nullptr);
  const std::string text = content.logText();
  const size_t body = text.find("Texture List /object data/textures/body/textures/other");
  const size_t wheel = text.find("Texture List /object data/textures/body/wheel/textures/other");
  ASSERT_NE(body, std::string::npos) << text;
  ASSERT_NE(wheel, std::string::npos) << text;
  EXPECT_LT(body, wheel);
}

std::vector<QELapi::TextureFace> facesOf(const QELapi::TextureMesh& mesh) {
  // Copies the faces, so the result outlives the mesh; a mesh without a face array gives an empty
  // vector.
  const QELapi::TextureFace* f = mesh.getFaceArray();
  return f ? std::vector<QELapi::TextureFace>(f, f + mesh.getNumFaces()) : std::vector<QELapi::TextureFace>{};
}

TEST(TextureMeshes, ComeFromTheNearestShotAndABillboardLooksAt233) {
  Textured content({}, {"body"}, [](HashedParamList& root) {
    // The u values identify the shot: 0.1 is the one at azimuth 0, which fits the view exactly,
    // and 0.9 the one at 233. A billboard takes the latter whatever the view.
    meshList(root, kBodyVariant, angled({{0, textureMesh(1, 1, 0.1)}, {233, textureMesh(2, 2, 0.9)}}));
  });
  // Azimuth 0.
  const Vector view(0, -1, 0);
  for (const bool billboard : {false, true}) {
    QELbase::Owned<QELapi::TextureMesh> tm(content.root().getTextureMesh(false, 0, view, billboard, false, "", ""));
    ASSERT_NE(tm, nullptr);
    ASSERT_EQ(tm->getNumVerts(), 3);
    EXPECT_EQ(tm->getVertArray()[0].u, billboard ? 0.9 : 0.1) << billboard;
  }
}

TEST(TextureMeshes, MirroringReversesTheWinding) {
  Textured content({}, {"body"},
                   [](HashedParamList& root) { meshList(root, kBodyVariant, angled({{0, textureMesh(1, 1)}})); });
  // The last flag asks for mirroring. The first face is stored as 0, 1, 2 and comes back as 2, 1,
  // 0, which keeps its middle corner.
  QELbase::Owned<QELapi::TextureMesh> tm(content.root().getTextureMesh(false, 0, Vector(0, 1, 0), false, true, "", ""));
  ASSERT_NE(tm, nullptr);
  const auto faces = facesOf(*tm);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0].vertA, 2);
  EXPECT_EQ(faces[0].vertC, 0);
}

TEST(TextureMeshes, ACardGetsTheBillboardMeshAndALeafFallsBackToItsParent) {
  Textured content({{"num views", real(2), {"body/wheel/num views"}}}, {"body", "body/wheel"},
                   [](HashedParamList& root) {
                     meshList(root, kBodyVariant, angled({{0, textureMesh(1, 1)}}));
                     // The wheel stores only this card variant and no texture mesh. Asking it for
                     // the default variant therefore reaches the body's mesh, with mirroring still
                     // applied, while asking the body for the unknown "none" gives null, as it has
                     // no parent to try.
                     listAt(root, "object data/meshes/body/wheel/meshes/card").add("planar mesh", integer(1), false);
                   });
  Component& wheel = content.child(0);
  QELbase::Owned<QELapi::TextureMesh> card(wheel.getTextureMesh(false, 0, Vector(0, 1, 0), false, false, "card", ""));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->getNumFaces(), 4);
  QELbase::Owned<QELapi::TextureMesh> inherited(wheel.getTextureMesh(false, 0, Vector(0, 1, 0), false, true, "", ""));
  ASSERT_NE(inherited, nullptr);
  EXPECT_EQ(facesOf(*inherited)[0].vertA, 2);
  EXPECT_EQ(content.root().getTextureMesh(false, 0, Vector(0, 1, 0), false, false, "none", ""), nullptr);
}

struct Walk {
  Component::TextureList textures;
  RenderTextureMesh out;
  bool ok = false;

  // Identity matrices and empty colour transforms keep the walk from adding changes of its own, so
  // the results come from the content alone.
  Walk(Component& root, bool firstOnly) {
    QELbase::TransformMatrix identity;
    identity.identity();
    const ColorTransform none;
    ok = root.getTextures(Vector(0, 1, 0), 0, 1.0, identity, identity, none, none, textures, out, firstOnly);
  }
  ~Walk() {
    // The walk leaves the textures to its caller, so they are destroyed here; the list itself
    // holds bare pointers.
    for (Texture* t : textures) QELbase::destroy(t);
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  std::vector<uint32_t> indices() const {
    std::vector<uint32_t> out_;
    // After the walk a face no longer carries a texture id but an index into the texture list.
    for (const QELapi::TextureFace& f : out.faces()) out_.push_back(f.texture);
    return out_;
  }
};

TEST(Textures, ADisabledRootGivesNothingAndSucceeds) {
  Textured content({{"enabled", integer(0)}}, {"body"}, [](HashedParamList&) {});
  const Walk walk(content.root(), false);
  EXPECT_TRUE(walk.ok);
  EXPECT_TRUE(walk.textures.empty());
  EXPECT_EQ(walk.out.getNumFaces(), 0);
}

TEST(Textures, EqualTexturesOfOneLeafShareOneIndexMirroredWhenFarApart) {
  // One file name serves every angle, so the faces with ids 0 and 180 end up with equal textures
  // and share index 0. The ids lie far apart, so the second face is mirrored: u 0.25 becomes 1 -
  // 0.25 = 0.75. Both faces use the same three vertices, and mirroring one twice would bring back
  // 0.25.
  Textured content({{"texture file name", textValue("one.bmp")}}, {"body"},
                   [](HashedParamList& root) { meshList(root, kBodyVariant, angled({{0, textureMesh(0, 180)}})); });
  const Walk walk(content.root(), false);
  ASSERT_TRUE(walk.ok) << content.logText();
  ASSERT_EQ(walk.textures.size(), 1u);
  EXPECT_EQ(walk.indices(), (std::vector<uint32_t>{0, 0}));
  // The second face's corners were mirrored in u, each texture vertex once.
  EXPECT_DOUBLE_EQ(walk.out.vertices()[0].u, 0.75);
}

TEST(Textures, DistinctTexturesAndFirstOnly) {
  // The two leaves get different images, one by a control and one by a stored list. A full walk
  // numbers the faces of the second leaf from where the first stopped, giving 0, 0, 1, 1;
  // firstOnly ends after the first leaf.
  const auto shape = [](HashedParamList& root) {
    meshList(root, "object data/meshes/body/a/meshes/default", angled({{0, textureMesh(0, 0)}}));
    meshList(root, "object data/meshes/body/b/meshes/default", angled({{0, textureMesh(0, 0)}}));
    frontList(root, "/body/b", "b.bmp");
  };
  for (const bool firstOnly : {false, true}) {
    Textured content({{"a file", textValue("a.bmp"), {"body/a/texture file name"}}}, {"body", "body/a", "body/b"},
                     shape);
    const Walk walk(content.root(), firstOnly);
    ASSERT_TRUE(walk.ok) << content.logText();
    EXPECT_EQ(walk.textures.size(), firstOnly ? 1u : 2u);
    EXPECT_EQ(walk.indices(), firstOnly ? (std::vector<uint32_t>{0, 0}) : (std::vector<uint32_t>{0, 0, 1, 1}));
  }
}

TEST(Textures, FailuresAreReportedWithTheComponentsPath) {
  {
    // The inner scope ends this content before the next one installs its log, since the destructor
    // clears the global pointer. Here the mesh is missing; below, the mesh is found but no texture
    // source is, which gives a different message.
    Textured content({}, {"body"}, [](HashedParamList&) {});
    const Walk walk(content.root(), false);
    EXPECT_FALSE(walk.ok);
    EXPECT_NE(content.logText().find("could not get TextureMesh /body/default/default"), std::string::npos);
  }
  Textured content({}, {"body"},
                   [](HashedParamList& root) { meshList(root, kBodyVariant, angled({{0, textureMesh(0, 0)}})); });
  const Walk walk(content.root(), false);
  EXPECT_FALSE(walk.ok);
  EXPECT_NE(content.logText().find("could not get Texture List for component /body"), std::string::npos);
}

TEST(Textures, BackSidesComeFromABackListOrBackPathsAndAreOptional) {
  struct Case {
    const char* story;
    std::vector<ProbeSpec> probes;
    bool backList;
    bool hasBack;
  };
  Case cases[] = {
      {"no back list and no back path", {}, false, false},
      {"a back list", {}, true, true},
      {"a back path", {{"back texture file name", textValue("back.bmp")}}, false, true},
  };
  for (Case& c : cases) {
    Textured content(std::move(c.probes), {"body"}, [&](HashedParamList& root) {
      meshList(root, kBodyVariant, angled({{0, textureMesh(0, 0)}}));
      // The front list is present in all three cases, so the walk succeeds and only the back side
      // varies.
      frontList(root, "/body");
      if (c.backList)
        listAt(root, "object data/textures/body/back textures/default")
            .add("rgb", angled({{0, textValue("back.bmp")}}), false);
    });
    const Walk walk(content.root(), false);
    ASSERT_TRUE(walk.ok) << c.story << content.logText();
    ASSERT_EQ(walk.textures.size(), 1u) << c.story;
    EXPECT_EQ(walk.textures[0]->backTexture() != nullptr, c.hasBack) << c.story;
    EXPECT_EQ(content.logText().find("could not"), std::string::npos) << c.story;
  }
}

// Has as many faces as textureMesh makes, with the same corners, so the texture faces can be laid
// over it.
RenderMesh* twoFaces() {
  auto* mesh = QEL_NEW RenderMesh();
  const QELapi::MeshVertex verts[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  const QELapi::MeshFace faces[2] = {{0, 1, 2, 1, 1, 1}, {2, 1, 0, 1, 1, 1}};
  mesh->setVerts(verts, 3);
  mesh->setFaces(faces, 2);
  return mesh;
}

TEST(Textures, SeveralViewsMergeTheTurnedTextureMeshesOverTheStoredMesh) {
  for (const bool withMesh : {true, false}) {
    // With four views the result has the two faces of the stored mesh, not a sum over the views,
    // so that mesh is required and the walk fails without it. The single-view walks above succeed
    // with no stored mesh. One file name for all angles leaves one texture.
    Textured content({{"num views", real(4)}, {"texture file name", textValue("one.bmp")}}, {"body"},
                     [&](HashedParamList& root) {
                       meshList(root, kBodyVariant, angled({{0, textureMesh(0, 0)}, {90, textureMesh(90, 90)}}));
                       if (withMesh) listAt(root, kBodyVariant).add("mesh", twoFaces(), false);
                     });
    const Walk walk(content.root(), false);
    EXPECT_EQ(walk.ok, withMesh) << content.logText();
    if (withMesh) {
      EXPECT_EQ(walk.out.getNumFaces(), 2);
      EXPECT_EQ(walk.textures.size(), 1u);
    } else {
      EXPECT_NE(content.logText().find("could not get Mesh for /body/default"), std::string::npos);
    }
  }
}

TEST(TextureMeshes, ANonFiniteViewStillGivesAMesh) {
  Textured content({}, {"body"},
                   [](HashedParamList& root) { meshList(root, kBodyVariant, angled({{0, textureMesh(1, 1)}})); });
  // Comparisons with NaN are false, so a search that keeps whatever is nearer could end with no
  // shot at all; the stored one has to come out anyway.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  QELbase::Owned<QELapi::TextureMesh> tm(content.root().getTextureMesh(false, 0, Vector(nan, 0, 0), false, false, "", ""));
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(tm->getNumFaces(), 2);
}

}  // namespace
