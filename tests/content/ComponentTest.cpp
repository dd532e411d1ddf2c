/*
 * Checks the component tree an instance builds from its content: its shape, the control lookups
 * made through it, its change marks and its stream form. All tests but the last bind an instance
 * to an in-memory host through ContentInstance and then work on its root component. Probe specs
 * become controls of the content, so a test that changes a value later fetches the probe from the
 * instance again. The stream tests keep a ContentFactory alive while they read, because it
 * registers the types a stored component can hold.
 */
#include "content/Component.h"

#include <gtest/gtest.h>

#include <sstream>

#include "controls/Control.h"
#include "render/ColorMask.h"
#include "render/ColorTransform.h"
#include "tests/content/ContentModelTestSupport.h"

namespace {

using qeltest::ContentInstance;
using qeltest::integer;
using qeltest::real;

std::vector<std::string> childNames(Component& c) {
  std::vector<std::string> out;
  for (Component* child : c.getChildren()) out.push_back(qeltest::text(child->getPath()));
  return out;
}

TEST(Component, TreeMirrorsTheFirstListBelowTheMeshes) {
  // The tree starts at the first top-level list, so "hood" does not appear in it, and the nut
  // lands under the wheel although the door is listed between them.
  ContentInstance content({}, {"body", "body/wheel", "body/door", "body/wheel/nut", "hood"});
  Component* root = content.instance.rootComponent();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(qeltest::text(root->getPath()), "/body");
  EXPECT_EQ(childNames(*root), (std::vector<std::string>{"/body/wheel", "/body/door"}));
  Component* wheel = root->getChildren()[0];
  EXPECT_EQ(wheel->getParent(), root);
  EXPECT_EQ(wheel->getInstance(), &content.instance);
  EXPECT_EQ(childNames(*wheel), (std::vector<std::string>{"/body/wheel/nut"}));
  EXPECT_TRUE(wheel->meshPending());
  EXPECT_TRUE(root->isChanged());
}

TEST(Component, OnlyMeshesLeavesABareRoot) {
  ContentInstance content({}, {});
  Component* root = content.instance.rootComponent();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(qeltest::text(root->getPath()), "/");
  EXPECT_TRUE(root->hasNoChildren());
}

TEST(Component, NumberOfViewsRoundsHalfUpAndCapsLargeCounts) {
  const std::pair<double, int32_t> cases[] = {{2.5, 3},     {2.4, 2},         {10000.0, 10000},
                                              {10000.4, 1}, {10000.5, 10001}, {0.0, 0}};
  for (const auto& [views, expected] : cases) {
    ContentInstance content({{"num views", real(views)}});
    EXPECT_EQ(content.instance.rootComponent()->getNumViews(), expected) << views;
  }
  // No control at all gives 1, unlike a control holding 0, which gives 0.
  ContentInstance absent({});
  EXPECT_EQ(absent.instance.rootComponent()->getNumViews(), 1);
}

TEST(Component, EnabledUnlessAnIntZero) {
  // The type counts as well as the value: integer 0 disables, integer 2 enables, and a real 0
  // leaves the component enabled.
  ContentInstance off({{"enabled", integer(0)}});
  EXPECT_FALSE(off.instance.rootComponent()->isEnabled());
  ContentInstance on({{"enabled", integer(2)}});
  EXPECT_TRUE(on.instance.rootComponent()->isEnabled());
  ContentInstance other({{"enabled", real(0)}});
  EXPECT_TRUE(other.instance.rootComponent()->isEnabled());
}

TEST(Component, ParameterPathsResolveInChildrenThenOutward) {
  ContentInstance content(
      {{"wheel angle", real(30), {"body/wheel/rotate angle"}}, {"outer", real(5), {"rotate angle", "speed"}}},
      {"body", "body/wheel"});
  Component* root = content.instance.rootComponent();
  Control* linked = root->findControl("wheel/rotate angle", false);
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(qeltest::text(*linked->getKey()), "wheel angle");
  Component* wheel = root->getChildren()[0];
  // The wheel has no "speed" of its own; only with the flag set does the search go outward and
  // reach the control that names no component.
  EXPECT_EQ(wheel->findControl("speed", false), nullptr);
  Control* outward = wheel->findControl("speed", true);
  ASSERT_NE(outward, nullptr);
  EXPECT_EQ(qeltest::text(*outward->getKey()), "outer");
  // A control for the bare "rotate angle" exists further out, so null shows that the outward
  // search does not drop the unknown "tyre" and try the rest.
  EXPECT_EQ(root->findControl("tyre/rotate angle", true), nullptr) << "a missing child ends the search";
  double v = 0;
  EXPECT_TRUE(content.instance.getReal("body/wheel/rotate angle", false, &v));
  EXPECT_EQ(v, 30);
  root->setParamLink("wheel/rotate angle", "outer");
  EXPECT_EQ(root->findControl("wheel/rotate angle", false),
            content.instance.getControlContainer().findByKey("outer"));
}

TEST(Component, TransformChangesMarkTheInstance) {
  ContentInstance content(
      {{"angle", real(0), {"body/wheel/rotate angle"}}, {"other", real(0), {"body/wheel/colour"}}},
      {"body", "body/wheel"});
  // setChangedFlag returns the old flag while setting the new one, so each call here both reads
  // and resets. This first one drops any mark left by binding the content, which would fail the
  // colour check below.
  content.instance.setChangedFlag(false);
  const PrimParam<double> v(7);
  content.probe("other")->setValue(&v, false);
  EXPECT_FALSE(content.instance.setChangedFlag(false));
  content.probe("angle")->setValue(&v, false);
  EXPECT_TRUE(content.instance.setChangedFlag(false));
}

TEST(Component, ContentQueryLooksForAStoredMeshInTheTree) {
  ContentInstance content({}, {"body", "body/wheel"});
  Component* root = content.instance.rootComponent();
  EXPECT_FALSE(root->queryContent(1));
  HashedParamList& file = *content.host.files["content.qel"];
  // makeContent leaves this inner list empty, which is why the first query finds nothing. The
  // "mesh" added below is a plain integer, so an entry of that name is enough for the query.
  auto* variants = static_cast<HashedParamList*>(file.getParamRef("/object data/meshes/body/wheel/meshes"));
  ASSERT_NE(variants, nullptr);
  auto* variant = QEL_NEW HashedParamList();
  variant->add("mesh", integer(1), false);
  variants->add("default", variant, false);
  EXPECT_TRUE(root->queryContent(4));
}

TEST(Component, WrittenAndReadBackKeepsFieldsLinksAndChildren) {
  qeltest::ContentFactory factory;
  ContentInstance content({{"k", real(1), {"body/wheel/rotate angle", "body/size"}}}, {"body", "body/wheel"});
  Component& root = *content.instance.rootComponent();
  const std::vector<uint8_t> bytes = qeltest::written(root);
  ASSERT_EQ(int32_t(bytes.size()), root.size());
  std::stringstream in = qeltest::streamOf(bytes);
  Component back;
  ASSERT_EQ(back.fromStream(in, 0, Component::kTypeCode), int32_t(bytes.size()));
  EXPECT_EQ(qeltest::text(back.getPath()), "/body");
  EXPECT_EQ(back.isChanged(), root.isChanged());
  // Links are kept relative to their component: "body/size" is "size" at the root, and
  // "body/wheel/rotate angle" is "rotate angle" at the wheel.
  ASSERT_NE(back.keyForName("size"), nullptr);
  EXPECT_EQ(qeltest::text(*back.keyForName("size")), "k");
  ASSERT_EQ(childNames(back), (std::vector<std::string>{"/body/wheel"}));
  Component* wheel = back.getChildren()[0];
  EXPECT_EQ(wheel->getParent(), &back);
  ASSERT_NE(wheel->keyForName("rotate angle"), nullptr);
  EXPECT_EQ(qeltest::written(back), bytes);

  Component copy(root);
  EXPECT_EQ(qeltest::written(copy), bytes);
  // Copied children have to point at the copy; a parent pointer left on the source would dangle
  // once the source is gone.
  EXPECT_EQ(copy.getChildren()[0]->getParent(), &copy);
}

TEST(Component, HostileBodiesFailWithAStreamCode) {
  qeltest::ContentFactory factory;
  ContentInstance content({{"k", real(1), {"body/wheel/size"}}}, {"body", "body/wheel"});
  const std::vector<uint8_t> bytes = qeltest::written(*content.instance.rootComponent());
  // Tries every proper prefix, the empty one included, with a fresh component each time so that
  // one failed read cannot affect the next.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::stringstream in = qeltest::streamOf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    Component back;
    EXPECT_LT(back.fromStream(in, 0, Component::kTypeCode), 0) << "cut at " << cut;
  }
  std::vector<uint8_t> longPath = bytes;
  // Offset 10 depends on the stream layout and has to move with any change to the fields before
  // it. The value written there is far larger than the stream itself.
  qeltest::set32(longPath, 10, 0x7FFFFFF0u);
  std::stringstream in = qeltest::streamOf(longPath);
  Component back;
  EXPECT_LT(back.fromStream(in, 0, Component::kTypeCode), 0);
}

TEST(Component, ColourTransformsWithoutColourParametersKeepTheIncomingPairs) {
  ContentInstance content({}, {"body", "body/wheel"});
  ColorTransform transform;
  QELbase::TransformMatrix matrix;
  // The 25 marks the incoming pair, so finding it afterwards shows that the pair came through
  // unchanged.
  matrix.set(0, 3, 25.0);
  transform.setPair(0, matrix, ColorMask());
  content.instance.rootComponent()->collectColorTransform("wheel/colour", false, &transform);
  ASSERT_EQ(transform.completePairs(), 1);
  EXPECT_EQ(transform.matrixAt(0)->get(0, 3), 25.0);
}

TEST(Component, ANonComponentChildStaysButWalksSkipIt) {
  Component root;
  // getChildren() gives components only while children() holds both entries, so the count of one
  // must not be used to index the other.
  root.addChild("value", integer(3));
  root.addChild("part", QEL_NEW Component());
  EXPECT_EQ(root.getChildren().size(), 1u);
  EXPECT_EQ(root.children().count(), 2);
  EXPECT_FALSE(root.hasNoChildren());
}

}  // namespace
