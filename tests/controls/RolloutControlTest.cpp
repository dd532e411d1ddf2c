/*
 * Exercises a control that holds other controls in order: reading and writing it as text, bytes
 * and descriptions, laying it out, and running it inside a container and a dialog host. The
 * fixture registers two factories, so that type names and codes in the input turn into objects,
 * with probes that record the messages they receive. Small helpers build a rollout from a list of
 * children and reduce it to keys or text, which lets a test compare a tree as plain values. Ids,
 * message routing and translation are tested through a host, which must be bound to the filled
 * container first.
 */
#include "controls/RolloutControl.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "api/APIObjectFactory.h"
#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/Types.h"
#include "controls/ControlContainer.h"
#include "controls/ControlDialogHost.h"
#include "controls/ImageControl.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/PrintOptions.h"
#include "tests/TestSupport.h"
#include "tests/controls/ControlTestSupport.h"
#include "tests/controls/ItemPortTestSupport.h"

namespace {

using qeltest::newProbe;
using qeltest::ProbeControl;

// Code 37 ("checkbox") is the probe control here: its factory is asked
// before the API's, which makes check boxes for 37.
QELapi::Param* probeFactory(int32_t code) {
  return code == int32_t(ProbeControl::kTypeCode) ? QEL_NEW ProbeControl() : nullptr;
}

class RolloutControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order decides which factory is asked first. Swapped, code 37 would make a real check
    // box, and the casts to ProbeControl in the tests would be wrong.
    QELbase::Types::registerFactory(&probeFactory, true);
    QELbase::Types::registerFactory(&createAPIObject, true);
  }
  void TearDown() override {
    // The registrations are held outside the fixture object, so they have to be taken back with
    // false or they would carry over into the next test.
    QELbase::Types::registerFactory(&probeFactory, false);
    QELbase::Types::registerFactory(&createAPIObject, false);
  }

  // Reads the text into the rollout; the reports land in log.
  bool read(RolloutControl& rollout, const std::string& text) {
    QELbase::Creator creator;
    creator.setInputText(text.c_str());
    creator.setLogStream(&log);
    return rollout.readText(creator);
  }

  std::ostringstream log;
};

// The slots a test control does not use, over either base.
template <class Base>
class StubControl : public Base {
 public:
  QELapi::Param* getValue() const override { return nullptr; }
  int32_t setValue(const QELapi::Param*, bool) override { return 0; }
  QELapi::Param* getDefault() const override { return nullptr; }
  void setDefault(const QELapi::Param*) override {}
  uint32_t getStyle() const override { return 0; }
  uint8_t* getClassData(int32_t* size) const override {
    *size = 0;
    return nullptr;
  }
  const TLabel& typeName() const override {
    static const TLabel name("StubControl");
    return name;
  }
  const char* getClassName() const override { return "StubControl"; }

 protected:
  // Protected, so the template serves only as a base. The final classes destroy themselves in
  // destroy(), where the whole type is known.
  StubControl() = default;
  StubControl(const StubControl&) = default;
  ~StubControl() = default;
};

// A control without a host face, as hosts never see a constant.
class FacelessControl final : public StubControl<Control> {
 public:
  FacelessControl() { setKey("faceless"); }
  FacelessControl(const FacelessControl& other) : StubControl(other) { assign(other); }
  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  QELapi::Param* clone() const override { return QEL_COPY(*this); }
  uint32_t typeCode() const override { return 46; }
};

// A control that embeds two others, as a filter embeds its text field and
// button.
class EmbeddingControl final : public StubControl<HostControl<QELcon::BaseControl>> {
 public:
  EmbeddingControl() : m_inner{newProbe("text"), newProbe("button")} {
    setKey("filter");
    setEmbeddedControls(&m_inner);
  }
  // Delegates first, so the copy makes its own two probes and points the base at its own list.
  // Copying m_inner would leave two destructors destroying the same probes. As the delegated
  // constructor has finished by then, the destructor also runs if assign() throws.
  EmbeddingControl(const EmbeddingControl& other) : EmbeddingControl() { assign(other); }
  ~EmbeddingControl() {
    for (Control* c : m_inner) QELbase::destroy(c);
  }
  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  QELapi::Param* clone() const override { return QEL_COPY(*this); }
  uint32_t typeCode() const override { return 55; }
  uint32_t getType() const override { return 37; }
  const ControlList& inner() const { return m_inner; }

 private:
  ControlList m_inner;
};

// Builds a rollout whose caption equals its key and adds the children in the given order. The
// rollout takes them over, which is why a nested rollout is passed with release().
QELbase::Owned<RolloutControl> rolloutOf(const char* key, std::initializer_list<Control*> children) {
  QELbase::Owned<RolloutControl> r(QEL_NEW RolloutControl());
  r->setKey(key);
  r->setCaption(key);
  for (Control* c : children) r->addChild(c);
  return r;
}

// At level 1 the rollout's own lines start at the margin and its children's three spaces in. With
// null options no child is left out and nothing is injected.
std::string textOf(const Control& c, int32_t level = 1, QELapi::PrintOptions* options = nullptr) {
  std::ostringstream out;
  c.writeText(out, level, options);
  return out.str();
}

std::string keyOf(const Control& c) {
  std::string out;
  for (int32_t i = 0; i < c.keyLabel().length(); ++i) out += char(c.keyLabel().charAt(i));
  return out;
}

// Lists the direct children only, in order; a nested rollout appears as its own key. Comparing the
// result therefore checks order and number too.
std::vector<std::string> childKeys(const RolloutControl& r) {
  std::vector<std::string> keys;
  for (const Control* c : r.children()) keys.push_back(keyOf(*c));
  return keys;
}

// Lowest byte first, as the stream holds its numbers: 100000 is 0x000186A0 and becomes A0 86 01
// 00.
std::vector<uint8_t> u32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

constexpr const char* kBase = R"("Group" visible enabled <> doesNotAffectOthers )";

TEST_F(RolloutControlTest, TextFormsReadChildrenOrFailWithTheirReports) {
  struct Case {
    std::string children;
    bool ok;
    const char* report;
    std::vector<std::string> keys;  // children kept, also after a failure
  };
  const std::string box = R"("A" visible enabled <> doesNotAffectOthers)";
  // Children that were complete before an error are kept: the list that breaks off after "b" and
  // the one without its '>' both still hold a. The entry "n" int 5 names a type that is no
  // control, so nothing is added for it.
  const Case cases[] = {
      {"<>", true, "", {}},
      {"< >", true, "", {}},
      {"< \"a\" checkbox " + box + " >", true, "", {"a"}},
      {"< \"a\" checkbox " + box + " \"r\" rollout " + box + " < \"in\" checkbox " + box + " > >",
       true,
       "",
       {"a", "r"}},
      {"< \"a\" checkbox " + box + " # a comment\n >", true, "", {"a"}},
      {"x", false, "Expected <>, but got:", {}},
      {"< \"a\" checkbox " + box + " \"b\"", false, "Expected a control type name", {"a"}},
      {"< \"n\" int 5 >", false, "Expected a control specification", {}},
      {"< \"a\" checkbox " + box, false, "Expected a closing '>'", {"a"}},
      {"< a checkbox " + box + " >", false, "Expected quoted string", {}},
  };
  for (const Case& k : cases) {
    // Without this, a report from an earlier case could satisfy the search below.
    log.str("");
    RolloutControl r;
    EXPECT_EQ(read(r, kBase + k.children), k.ok) << k.children << "\n" << log.str();
    EXPECT_NE(log.str().find(k.report), std::string::npos) << k.children << "\n" << log.str();
    EXPECT_EQ(childKeys(r), k.keys) << k.children;
  }
}

TEST_F(RolloutControlTest, WrittenTextNestsChildrenOneLevelInAndReadsBack) {
  auto r = rolloutOf("G", {newProbe("a", "A")});
  // Caption and key now differ, which shows where each is written: Group opens the text, and the
  // comment after the closing bracket names G.
  r->setCaption("Group");
  EXPECT_EQ(textOf(*r, 1),
            "\"Group\" visible enabled\r\n<  > doesNotAffectOthers\r\n<\r\n"
            "   \"a\" checkbox \"A\" visible enabled\r\n   <  > doesNotAffectOthers\r\n"
            "\r\n> # end of G rollout\r\n");
  RolloutControl back;
  ASSERT_TRUE(read(back, textOf(*r, 1))) << log.str();
  back.setKey("G");  // the key comes from the name the creator reads it under
  EXPECT_EQ(childKeys(back), std::vector<std::string>{"a"});
  EXPECT_EQ(textOf(back, 1), textOf(*r, 1));

  auto empty = rolloutOf("E", {});
  EXPECT_EQ(textOf(*empty, 1),
            "\"E\" visible enabled\r\n<  > doesNotAffectOthers\r\n<\r\n> # end of E rollout\r\n");
  RolloutControl emptyBack;
  EXPECT_TRUE(read(emptyBack, textOf(*empty, 1))) << log.str();
  EXPECT_TRUE(emptyBack.children().empty());
}

TEST_F(RolloutControlTest, PrintOptionsExcludeAndInjectChildrenUnderTheRolloutsPath) {
  auto r = rolloutOf("G", {newProbe("a", "A"), newProbe("b", "B"), newProbe("gone", "X")});
  QELbase::Owned<QELapi::PrintOptions> api(QELparam::newPrintOptions());
  // Each -inj takes a path, the name to follow, then a name, type and value. Under /G, with or
  // without a closing slash, first comes out ahead of the children, after follows a, and late
  // appears although the gone it follows is excluded. The injected b waits for an x that is not
  // there, yet its name is enough to leave out the child b. The entry for /other does not match.
  const char* const args[] = {"-ex",  "gone", "-inj", "/G",     "",     "first",     "int",  "1",
                              "-inj", "/G/",  "a",    "after",  "int",  "2",         "-inj", "/G",
                              "x",    "b",    "int",  "3",      "-inj", "/G",        "gone", "late",
                              "int",  "5",    "-inj", "/other", "",     "elsewhere", "int",  "4"};
  ASSERT_TRUE(api->parse(int32_t(std::size(args)), args));
  PrintOptions* options = PrintOptions::fromApi(api.get());
  // This is the path of the list around the rollout; while G is written its children match under
  // /G. The old value must be back afterwards, or whatever is written next would be matched
  // against the wrong path.
  options->currentListPath() = "/";
  const std::string text = textOf(*r, 1, api.get());
  EXPECT_EQ(text,
            "\"G\" visible enabled\r\n<  > doesNotAffectOthers\r\n<"
            "\r\n   \"first\" int 1\r\n"
            "\r\n   \"a\" checkbox \"A\" visible enabled\r\n   <  > doesNotAffectOthers\r\n"
            "\r\n   \"after\" int 2\r\n"
            "\r\n   \"late\" int 5\r\n"
            "\r\n> # end of G rollout\r\n");
  EXPECT_EQ(options->currentListPath(), TLabelArg("/"));
  EXPECT_EQ(textOf(*r, 1, nullptr).find("first"), std::string::npos);
}

TEST_F(RolloutControlTest, BinaryFormCarriesTheChildrenAndRenamesOlderKeysUnder42Only) {
  auto r = rolloutOf("G", {newProbe("Cast Reflection", "Cast Reflection"), newProbe("Number of Views", "n"),
                           newProbe("keep", "k")});
  const std::vector<uint8_t> form = qeltest::written(*r);
  // The same bytes are read under both codes. Only kTypeCode turns Cast Reflection into Cast
  // Reflections and Number of Views into Num Views, and the caption then takes the new name even
  // where it was a different text, as with n. Whichever code was read, the rollout reports
  // kTypeCode afterwards.
  for (uint32_t code : {RolloutControl::kTypeCode, RolloutControl::kKeywordCode}) {
    auto in = qeltest::streamOf(form);
    RolloutControl back;
    ASSERT_EQ(back.fromStream(in, 0, code), int32_t(form.size()));
    const bool renamed = code == RolloutControl::kTypeCode;
    EXPECT_EQ(childKeys(back), (std::vector<std::string>{renamed ? "Cast Reflections" : "Cast Reflection",
                                                         renamed ? "Num Views" : "Number of Views", "keep"}));
    EXPECT_EQ(*back.children()[0]->getCaption(), TLabelArg(renamed ? "Cast Reflections" : "Cast Reflection"));
    EXPECT_EQ(*back.children()[1]->getCaption(), TLabelArg(renamed ? "Num Views" : "n"));
    EXPECT_EQ(back.typeCode(), RolloutControl::kTypeCode);
  }
}

// The container was written from the layout by an independent script; the
// library reads its tree and writes the same bytes.
TEST_F(RolloutControlTest, GoldenContainerReadsAsItsTreeAndWritesBackTheSameBytes) {
  const std::vector<uint8_t> golden = qeltest::readFileBytes(qeltest::fixture("controls/rollout_container.bin"));
  auto in = qeltest::streamOf(golden);
  ControlContainer container;
  ASSERT_EQ(container.fromStream(in, 0, ControlContainer::kTypeCode), int32_t(golden.size()));
  // A static_cast of a null pointer stays null, so the check on the next line still catches a
  // missing G.
  auto* g = static_cast<RolloutControl*>(container.findByKey("G"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(childKeys(*g), (std::vector<std::string>{"a", "img", "inner"}));
  const auto* img = static_cast<const ImageControl*>(g->children()[1]);
  EXPECT_EQ(*img->getValue(), TLabelArg("pic.bmp"));
  EXPECT_EQ(img->getHeight(), 63);
  EXPECT_EQ(img->imageWidth(), 16);
  EXPECT_EQ(img->colorTransforms()[0], TLabelArg("comp/"));
  EXPECT_EQ(childKeys(*static_cast<RolloutControl*>(g->children()[2])), std::vector<std::string>{"b"});
  // Neither G nor inner lists c among its children, so the container holds it beside G.
  EXPECT_NE(container.findByKey("c"), nullptr);
  EXPECT_EQ(qeltest::written(container), golden);
}

TEST_F(RolloutControlTest, HostileBinaryFormsGiveStreamCodes) {
  auto empty = rolloutOf("G", {});
  std::vector<uint8_t> base = qeltest::written(*empty);
  // An empty rollout's form ends with its child count of four bytes. Cutting that off leaves a
  // base to which each case adds its own count and children.
  base.resize(base.size() - 4);  // without its count
  const std::vector<uint8_t> child = qeltest::written(*QELbase::Owned<ProbeControl>(newProbe("x")));
  auto join = [&](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out = base;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t code;
    size_t children;
  };
  // Gives enough bytes behind the type code for a case to fail on the code itself and not on the
  // end of the stream.
  const std::vector<uint8_t> pad(32, 0);
  // A negative count reads as no children and succeeds, using the base and the four count bytes. A
  // count of 100000 fails before even its one complete child is kept, while a second child that is
  // one byte short leaves the first in place.
  const Case cases[] = {
      {"no count", join({}), kStreamBeyondLimit, 0},
      {"negative count", join({u32(0xFFFFFFFF)}), int32_t(base.size() + 4), 0},
      {"count beyond the bytes", join({u32(100000), u32(37), child}), kStreamBeyondLimit, 0},
      {"a value, not a control", join({u32(1), u32(6), pad}), kStreamInvalid, 0},
      {"a code without a class", join({u32(1), u32(9999), pad}), kStreamInvalid, 0},
      {"a creation-only code", join({u32(1), u32(59), pad}), kStreamInvalid, 0},
      {"second child cut short",
       join({u32(2), u32(37), child, u32(37), std::vector<uint8_t>(child.begin(), child.end() - 1)}),
       kStreamBeyondLimit, 1},
  };
  for (const Case& k : cases) {
    auto in = qeltest::streamOf(k.bytes);
    RolloutControl r;
    EXPECT_EQ(r.fromStream(in, 0, RolloutControl::kTypeCode), k.code) << k.name;
    EXPECT_EQ(r.children().size(), k.children) << k.name;
  }
  auto full = rolloutOf("G", {newProbe("a"), rolloutOf("inner", {newProbe("b")}).release()});
  const std::vector<uint8_t> form = qeltest::written(*full);
  // Each cut, from no bytes up to one short of the whole, must give a negative code. The nested
  // rollout makes some cuts fall inside its own count and children as well.
  for (size_t n = 0; n < form.size(); ++n) {
    auto in = qeltest::streamOf(std::vector<uint8_t>(form.begin(), form.begin() + long(n)));
    RolloutControl r;
    EXPECT_LT(r.fromStream(in, 0, RolloutControl::kTypeCode), 0) << n;
  }
}

TEST_F(RolloutControlTest, LayoutStacksChildrenInsideTheGroupBox) {
  auto r = rolloutOf("G", {newProbe("a"), newProbe("b")});
  // The group box takes 15 and each child 13, so the height is 41 here and falls to 15 once
  // collapsed.
  EXPECT_EQ(r->getHeight(), 15 + 13 + 13);
  EXPECT_EQ(r->getItemCount(), 3);
  EXPECT_EQ(r->getWidth(), 97);
  // Children start 5 to the right of the rollout's corner and 10 below it: (5, 20) puts the first
  // at (10, 30) and the second 13 lower, at 43.
  r->setPosition(5, 20);
  uint16_t x = 0, y = 0;
  r->children()[0]->getPosition(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 30);
  r->children()[1]->getPosition(&x, &y);
  EXPECT_EQ(y, 43);
  // The box takes 100 and the children 101 and 102; the result is the next free id.
  EXPECT_EQ(r->setId(100), 103u);
  EXPECT_EQ(r->children()[1]->getId(), 102u);

  auto outer = rolloutOf("O", {rolloutOf("I", {newProbe("c")}).release()});
  EXPECT_EQ(outer->getWidth(), 107);

  r->handleMessage(nullptr, QELcontrols::kWmCommand, 100, 0);  // BN_CLICKED
  EXPECT_FALSE(r->isExpanded());
  EXPECT_EQ(r->getHeight(), 15);
  EXPECT_EQ(r->getItemCount(), 1);
  EXPECT_EQ(r->getWidth(), 97);
  // The high half of the parameter holds the notification code. Code 0 toggles the rollout, while
  // code 1 leaves it collapsed.
  r->handleMessage(nullptr, QELcontrols::kWmCommand, (1u << 16) | 100, 0);  // another notification
  EXPECT_FALSE(r->isExpanded());

  r->setVisible(false);
  EXPECT_EQ(r->getHeight(), 0);
  EXPECT_EQ(r->getItemCount(), 0);
  EXPECT_EQ(r->getWidth(), 0);
  // Starts at 5 to show that the size is really set to 0 and not just left alone.
  int32_t size = 5;
  EXPECT_EQ(r->dialogItemTemplates(&size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(r->dispatch(nullptr, QELcontrols::kWmInitDialog, 0, 0, nullptr), 0);
  EXPECT_TRUE(static_cast<ProbeControl*>(r->children()[0])->messages.empty());
}

TEST_F(RolloutControlTest, TemplatesAreTheGroupBoxThenTheChildrenWhileExpanded) {
  auto r = rolloutOf("G", {newProbe("a", "A"), newProbe("b", "B")});
  r->setId(10);
  int32_t own = 0, a = 0, b = 0, all = 0;
  // The qualified call goes past the rollout's override and gives the group box alone, which is
  // the first piece of the joined templates.
  uint8_t* ownBytes = r->Control::dialogItemTemplates(&own);
  uint8_t* aBytes = r->children()[0]->dialogItemTemplates(&a);
  uint8_t* bBytes = r->children()[1]->dialogItemTemplates(&b);
  uint8_t* allBytes = r->dialogItemTemplates(&all);
  ASSERT_EQ(all, own + a + b);
  std::vector<uint8_t> expected(ownBytes, ownBytes + own);
  expected.insert(expected.end(), aBytes, aBytes + a);
  expected.insert(expected.end(), bBytes, bBytes + b);
  EXPECT_EQ(std::vector<uint8_t>(allBytes, allBytes + all), expected);
  // Style 0x50020007 and the predefined button class after the 18 header bytes.
  EXPECT_EQ(std::vector<uint8_t>(allBytes, allBytes + 4), (std::vector<uint8_t>{0x07, 0x00, 0x02, 0x50}));
  EXPECT_EQ(std::vector<uint8_t>(allBytes + 18, allBytes + 22),
            (std::vector<uint8_t>{0xFF, 0xFF, 0x80, 0x00}));
  // Each call returned a buffer of its own, which the caller has to release.
  for (uint8_t* p : {ownBytes, aBytes, bBytes, allBytes}) QELbase::release(p);

  r->handleMessage(nullptr, QELcontrols::kWmCommand, 10, 0);
  uint8_t* collapsed = r->dialogItemTemplates(&all);
  EXPECT_EQ(all, own);
  QELbase::release(collapsed);
}

TEST_F(RolloutControlTest, RegistrationPutsChildrenInTheContainerUnderTheRollout) {
  ControlContainer container;
  HashedParamList list;
  // The first child has the same key as the rollout. Keys must differ within a container, so the
  // child becomes View2 while its parent keeps View.
  auto view = rolloutOf("View", {newProbe("View"), newProbe("b")});
  list.add("View", view.release(), false);
  container.addFromParamList(list, true);
  ASSERT_EQ(container.entryCount(), 1);  // the children are written by their parent
  auto* held = static_cast<RolloutControl*>(container.findByKey("View"));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(childKeys(*held), (std::vector<std::string>{"View2", "b"}));
  EXPECT_EQ(container.findByKey("View2"), held->children()[0]);
  EXPECT_EQ(container.findByKey("b"), held->children()[1]);
  int32_t count = 0;
  // The parent comes before its children. Only the array is the caller's to release; the controls
  // in it stay with the container.
  Control** all = container.allControls(&count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(all[0], held);
  EXPECT_EQ(all[2], held->children()[1]);
  QELbase::release(all);

  // A second source with an equal rollout shares it and its children.
  ControlContainer merged;
  merged.addFrom(container, true);
  merged.addFrom(container, true);
  ASSERT_EQ(merged.entryCount(), 1);
  auto* shared = static_cast<RolloutControl*>(merged.findByKey("View"));
  EXPECT_EQ(childKeys(*shared), (std::vector<std::string>{"View2", "b"}));
  EXPECT_TRUE(shared->children()[1]->isShown());

  const std::vector<uint8_t> form = qeltest::written(container);
  auto in = qeltest::streamOf(form);
  ControlContainer back;
  ASSERT_EQ(back.fromStream(in, 0, ControlContainer::kTypeCode), int32_t(form.size()));
  // Reading registers the children again, and equal bytes show that View2 is not renamed a second
  // time.
  EXPECT_EQ(qeltest::written(back), form);
  EXPECT_NE(back.findByKey("b"), nullptr);
}

TEST_F(RolloutControlTest, HostChildrenListFiltersWithTheirEmbeddedControlsAndSkipFaceless) {
  auto* embedding = QEL_NEW EmbeddingControl();
  auto r = rolloutOf("G", {newProbe("box"), QEL_NEW FacelessControl(), embedding});
  QELcon::Rollout& host = *r;
  EXPECT_EQ(host.getType(), 42u);
  int32_t count = 0;
  // Three children give four entries: the faceless one is left out, and the embedding one is
  // followed by its two inner controls.
  QELcon::BaseControl** children = host.getChildren(&count);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(children[0], r->children()[0]->hostControl());
  EXPECT_EQ(children[1], embedding->hostControl());
  EXPECT_EQ(children[2], embedding->inner()[0]->hostControl());
  EXPECT_EQ(children[3], embedding->inner()[1]->hostControl());
  QELbase::release(children);

  auto faceless = rolloutOf("F", {QEL_NEW FacelessControl()});
  // Starts at 7 to show that an empty result also resets the count; no array is made for it.
  count = 7;
  EXPECT_EQ(faceless->getChildren(&count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(RolloutControlTest, DescriptionsStopAtTheFirstChildThatFails) {
  HashedParamList description;
  auto* children = QEL_NEW HashedParamList();
  auto described = [](const char* type) {
    auto* d = QEL_NEW HashedParamList();
    d->add("type", QEL_NEW TLabel(type), false);
    return d;
  };
  children->add("1first", described("checkbox"), false);
  children->add("2fails", described("imageControl"), false);  // has no "default"
  children->add("3third", described("checkbox"), false);
  description.add("children", children, false);
  RolloutControl r;
  r.setKey("G");
  // The third child has the same description as the first, but the failure of the second ends the
  // reading before it. The first stays, as after a failed text read.
  EXPECT_FALSE(r.readParamList(description));
  EXPECT_EQ(childKeys(r), std::vector<std::string>{"1first"});

  HashedParamList skipped;
  auto* others = QEL_NEW HashedParamList();
  // The first three entries are passed over without failing the read: one has no type, one names a
  // type that is no control, and one is a plain number and not a list.
  others->add("untyped", QEL_NEW HashedParamList(), false);
  others->add("value", described("int"), false);
  others->add("plain", QEL_NEW PrimParam<int>(3), false);
  others->add("box", described("checkbox"), false);
  skipped.add("children", others, false);
  RolloutControl s;
  EXPECT_TRUE(s.readParamList(skipped));
  EXPECT_EQ(childKeys(s), std::vector<std::string>{"box"});
}

// Translations while the dialog initialises.
class Translations final : public QELcontrols::TextLookup {
 public:
  bool getText(TLabelArg key, TLabel* text) const override {
    // For other keys the text is left untouched and the answer is false, so the children's texts
    // are not set anew.
    if (key != TLabelArg("G")) return false;
    *text = "Gruppe";
    return true;
  }
};

TEST_F(RolloutControlTest, DialogHostNumbersRoutesAndTranslatesThroughTheRollout) {
  qeltest::ItemPort port;
  ControlContainer container;
  HashedParamList list;
  list.add("G", rolloutOf("G", {newProbe("a"), newProbe("b")}).release(), false);
  container.addFromParamList(list, true);
  QELcontrols::ControlDialogHost host;
  Translations translations;
  host.setTextLookup(&translations);
  host.bind(&container);
  auto* r = static_cast<RolloutControl*>(container.findByKey("G"));
  EXPECT_EQ(r->getId(), 1150u);
  EXPECT_EQ(container.findById(1152), r->children()[1]);
  int32_t size = 0;
  uint8_t* bytes = host.buildTemplate(&size);
  ASSERT_NE(bytes, nullptr);
  // In a dialog template the item count follows two style fields of four bytes each; this is its
  // low byte.
  EXPECT_EQ(bytes[8], 3);  // the group box and its two children
  QELbase::release(bytes);

  // The port names an item by dialog handle plus id, so 5000 + 1150 gives the 6150 expected below.
  auto* dialog = reinterpret_cast<void*>(5000);
  host.handleMessage(dialog, QELcontrols::kWmInitDialog, 0, 0);
  EXPECT_EQ(port.calls, std::vector<std::string>{"text 6150 Gruppe"});
  EXPECT_EQ(static_cast<ProbeControl*>(r->children()[0])->messages,
            std::vector<uint32_t>{QELcontrols::kWmInitDialog});
  // The command reaches the child with that id and leaves the box open; the box's own id, 1150, is
  // what toggles it.
  host.handleMessage(dialog, QELcontrols::kWmCommand, 1152, 0);
  EXPECT_EQ(static_cast<ProbeControl*>(r->children()[1])->messages.back(), QELcontrols::kWmCommand);
  EXPECT_TRUE(r->isExpanded());
  host.handleMessage(dialog, QELcontrols::kWmCommand, 1150, 0);
  EXPECT_FALSE(r->isExpanded());
}

TEST_F(RolloutControlTest, CopiesCarryChildrenAndCloneControlLeavesThemToTheContainer) {
  auto r = rolloutOf("G", {newProbe("a"), rolloutOf("inner", {newProbe("b")}).release()});
  // The original probe is destroyed at the end of this statement, so the rollout must hold a copy
  // of its own.
  r->addChildCopy(QELbase::Owned<ProbeControl>(newProbe("c")).get());
  QELbase::Owned<RolloutControl> copy(static_cast<RolloutControl*>(r->clone()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(textOf(*copy), textOf(*r));
  EXPECT_NE(copy->children()[0], r->children()[0]);
  // cloneControl() keeps the key but brings no children, whereas clone() above copies the whole
  // tree with new child objects.
  QELbase::Owned<Control> bare(r->cloneControl());
  EXPECT_TRUE(static_cast<RolloutControl&>(*bare).children().empty());
  EXPECT_EQ(*bare->getKey(), TLabelArg("G"));
  EXPECT_EQ(r->getValue(), nullptr);
  EXPECT_EQ(r->setValue(QELbase::Owned<ProbeControl>(newProbe("x")).get(), false), -1);
}

TEST_F(RolloutControlTest, BothCodesAndTheKeywordMakeARolloutThatReports42) {
  // Both codes make the same class, and the object reports 42 whichever was asked for. In the same
  // way 54, 58 and 66 below all give an object that reports 66.
  for (int32_t code : {42, 63}) {
    QELbase::Owned<QELapi::Param> made(createAPIObject(code));
    ASSERT_TRUE(Control::isControl(made.get())) << code;
    EXPECT_EQ(made->typeCode(), 42u);
    EXPECT_STREQ(static_cast<Control*>(made.get())->getClassName(), "RolloutControl");
  }
  QELbase::Owned<QELapi::Param> byName(QELbase::Types::createByName("rollout"));
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->typeName(), TLabelArg("RolloutControl"));
  for (int32_t code : {54, 58, 66}) {
    QELbase::Owned<QELapi::Param> image(createAPIObject(code));
    ASSERT_NE(image, nullptr) << code;
    EXPECT_EQ(image->typeCode(), 66u);
  }
}

TEST_F(RolloutControlTest, SlotsStandInTheirDocumentedOrder) {
  using qeltest::slotOf;
  // Callers built against the interface reach a virtual method by its place in the table. A
  // virtual method inserted ahead of this one would shift it, and such callers would run the wrong
  // one.
  EXPECT_EQ(slotOf(&QELcon::Rollout::getChildren), 9);
  EXPECT_GT(slotOf(&RolloutControl::addChild), 57);
  EXPECT_EQ(slotOf(&RolloutControl::addChildCopy), slotOf(&RolloutControl::addChild) + 1);
}

// Every allocation of a read, a copy, a write and the host's child list
// fails in turn: the slot reports failure and nothing leaks.
TEST_F(RolloutControlTest, FailedAllocationsLeaveRolloutsDestroyable) {
  auto r = rolloutOf("G", {newProbe("a"), rolloutOf("inner", {newProbe("b")}).release()});
  const std::vector<uint8_t> form = qeltest::written(*r);
  const std::string text = textOf(*r);
  ControlContainer loaded;
  HashedParamList list;
  list.add("G", r->clone(), false);
  loaded.addFromParamList(list, true);
  const std::vector<uint8_t> stored = qeltest::written(loaded);
  // Added only now, so form, text and stored do not contain it and it matters to the host's child
  // list alone. That list has five entries: a, inner, the embedding control and its two inner
  // ones; b belongs to inner.
  r->addChild(QEL_NEW EmbeddingControl());
  EXPECT_TRUE(qeltest::sweepAllocations([&](auto arm) {
    auto in = qeltest::streamOf(form);
    QELbase::Owned<RolloutControl> back(QEL_NEW RolloutControl());
    QELbase::Creator creator;
    creator.setInputText(text.c_str());
    std::ostringstream sink;
    creator.setLogStream(&sink);
    QELbase::Owned<RolloutControl> fromText(QEL_NEW RolloutControl());
    auto storedIn = qeltest::streamOf(stored);
    QELbase::Owned<ControlContainer> container(QEL_NEW ControlContainer());
    // The inputs and empty targets above are set up before this, so the sweep covers only the two
    // stream reads, the text read, the copy and the child list.
    arm();
    const int32_t registered = container->fromStream(storedIn, 0, ControlContainer::kTypeCode);
    const int32_t read = back->fromStream(in, 0, RolloutControl::kTypeCode);
    const bool textRead = fromText->readText(creator);
    // If its stream read failed, back may hold only some of its children here, and it must still
    // be fit to copy and destroy.
    QELbase::Owned<QELapi::Param> copy(back->clone());
    int32_t count = 0;
    QELcon::BaseControl** children = r->getChildren(&count);
    // After this, children is only compared with null and what it pointed to is not read.
    QELbase::release(children);
    return registered == int32_t(stored.size()) && read == int32_t(form.size()) && textRead && copy &&
           children && count == 5;
  }));
}

}  // namespace
