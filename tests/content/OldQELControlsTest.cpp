// The control rollouts of old content files: which children each holds, and
// how their values and states follow the numbers of views and frames. The
// files are the version 6 fixture of tests/fixtures/old/make_old.py (width
// 2.5, height 4.0, random heights 3.0 and 5.0, self illumination 35, gait
// 2.25) with the view and frame counts set per case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/PrimParam.h"
#include "base/Types.h"
#include "base/UserMessage.h"
#include "content/OldQELLevels.h"
#include "content/OldQELList.h"
#include "controls/ControlContainer.h"
#include "controls/IntegerEditControl.h"
#include "controls/RealEditControl.h"
#include "controls/RolloutControl.h"
#include "controls/StaticTextControl.h"
#include "paramtree/Vector.h"
#include "tests/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Param = QELbase::Owned<QELapi::Param>;

// Byte places in the version 6 header that the tests overwrite. The two counts are 32-bit
// integers, the height is a double and the gait a float, so each memcpy must use the matching
// size.
constexpr size_t kViewsAt = 48;
constexpr size_t kFramesAt = 52;
constexpr size_t kHeightAt = 24;
constexpr size_t kGaitAt = 108;

// Counts the user messages raised during a test and drops their text. Each test has a sink of its
// own, so the count starts at 0.
struct CountingSink final : qeltest::RegisteredCallback {
  int64_t messageV(uint32_t, bool, const QELapi::TextRef*, const QELapi::TextRef*, va_list) override {
    ++count;
    return 0;
  }
  int32_t count = 0;
};

class OldQELControlsTest : public ::testing::Test {
 protected:
  // The fixture with V views and F frames; the stream outlives the root.
  QELbase::Owned<OldQELList> open(int32_t views, int32_t frames, void (*change)(Bytes&) = nullptr) {
    // The counts are put into a copy of the fixture's bytes and the optional change runs after
    // them, so it can damage or replace any field without touching the file on disk.
    Bytes bytes = qeltest::readFileBytes(qeltest::fixture("old/v6.qel"));
    std::memcpy(bytes.data() + kViewsAt, &views, 4);
    std::memcpy(bytes.data() + kFramesAt, &frames, 4);
    if (change) change(bytes);
    // The stream is kept by the fixture because the root goes on reading from it after this
    // function has returned.
    streams.emplace_back(std::make_unique<std::stringstream>(std::string(bytes.begin(), bytes.end()),
                                                             std::ios::in | std::ios::binary));
    return QELbase::Owned<OldQELList>(QEL_NEW OldQELList(streams.back().get(), 0, false));
  }
  // Gives null when the path has no value or the value is of another type, so callers can assert
  // on the result before using it.
  static QELbase::Owned<RolloutControl> rollout(const OldQELList& root, const char* name) {
    Param p(root.getParam("/object properties/%s", name));
    if (!p || p->typeCode() != RolloutControl::kTypeCode) return nullptr;
    // release() gives up the reference held by p, and the typed owner takes it over, so the
    // rollout is still released once.
    return QELbase::Owned<RolloutControl>(static_cast<RolloutControl*>(p.release()));
  }

  CountingSink sink;
  std::vector<std::unique_ptr<std::stringstream>> streams;
};

// The result belongs to the rollout and must not be used after it has gone. A key that is not
// there gives null, which some callers do not test, so they must ask for keys the rollout is known
// to hold.
const Control* child(const RolloutControl& rollout, const std::string& key) {
  for (const Control* c : rollout.children()) {
    if (qeltest::text(*c->getKey()) == key) return c;
  }
  return nullptr;
}

// An integer or real value as a double; NaN for anything else.
double number(const QELapi::Param* value) {
  // NaN compares unequal to everything, so a missing value or one of an unexpected type fails the
  // comparison in the test without further checks.
  if (!value) return NAN;
  // Every 32-bit integer fits exactly in a double, so no precision is lost here.
  if (value->typeCode() == QELbase::kTypeInt) return static_cast<const PrimParam<int32_t>*>(value)->get();
  if (value->typeCode() == QELbase::kTypeDouble) return static_cast<const PrimParam<double>*>(value)->get();
  return NAN;
}

std::vector<std::string> transforms(const Control& control) {
  std::vector<std::string> out;
  // The names are copied as text so that the list can be compared with plain strings.
  for (const TLabel& name : control.transformNames()) out.push_back(qeltest::text(name));
  return out;
}

struct ChildRow {
  const char* key;
  // The caption may differ from the key. "Cycle Start Frame" and "Ping Pong Begin Frame" both show
  // "Start Frame", so a child has to be looked up by its key.
  const char* caption;
  uint32_t typeCode;
  const char* transform;  // null: none
  uint32_t units;
};

TEST_F(OldQELControlsTest, EachRolloutHoldsItsChildrenInOrder) {
  // The arrays give the children in the order in which the rollout must hold them, since row i is
  // compared with child i.
  const ChildRow parameters[] = {
      {"Height", "Height", 40, "scale magnitude 0", 1},
      {"Height Vector", "Height Vector", 46, "scale mask 0", 0},
      {"Base Height", "Base Height", 46, "scale magnitude 0 factor", 0},
      {"Geo Trans 0", "Geo Trans 0", 46, "geo transform 0", 0},
      {"Self Illumination", "Self Illumination", 40, "self illumination", 0},
      {"Cast Reflections", "Cast Reflections", 37, "cast reflections", 0},
      {"Num Views", "Num Views", 46, "num views", 0},
      {"Jitter", "Jitter", 37, "blend", 0},
      {"Billboard", "Billboard", 37, "billboard", 0},
      {"Cast Shadows", "Cast Shadows", 37, nullptr, 0},
      {"Apply Filter Effects", "Apply Filter Effects", 55, "texture filter", 0},
  };
  const ChildRow motion[] = {
      {"Speed", "Speed", 40, "speed", 3},
      {"Has Speed", "Has Speed", 46, "has speed", 0},
      {"Cycle", "Cycle", 37, "cycle", 0},
      {"Cycle Start Frame", "Start Frame", 39, "cycle start frame", 0},
      {"Ping Pong", "Ping Pong", 37, "ping pong", 0},
      {"Ping Pong Begin Frame", "Start Frame", 39, "ping pong begin frame", 0},
      {"Ping Pong Start Frame", "Min Frame", 39, "ping pong start frame", 0},
      {"Ping Pong End Frame", "Max Frame", 39, "ping pong end frame", 0},
      {"Use Specified Frame", "Use Specified Frame", 37, nullptr, 0},
      {"Current Frame", "Frame", 39, "cycle end frame", 0},
  };
  const ChildRow randomize[] = {
      {"Random Height", "Random Height", 37, nullptr, 0},
      {"Random Height Minimum", "Minimum", 40, nullptr, 1},
      {"Random Height Maximum", "Maximum", 40, nullptr, 1},
  };
  // The three arrays differ in length, so each group carries a pointer to its first row and the
  // number of rows.
  struct Group {
    const char* name;
    const ChildRow* rows;
    size_t count;
  };
  const Group groups[] = {{"Parameters", parameters, std::size(parameters)},
                          {"Motion", motion, std::size(motion)},
                          {"Randomize", randomize, std::size(randomize)}};
  // Two views and three frames make content with several of both, in which the speed can be used
  // as well.
  const auto root = open(2, 3);
  for (const Group& g : groups) {
    SCOPED_TRACE(g.name);
    const auto r = rollout(*root, g.name);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qeltest::text(*r->getKey()), g.name);
    EXPECT_EQ(qeltest::text(*r->getCaption()), g.name);
    // The number of children is asserted first; the loop below would otherwise index past the end
    // of a shorter list.
    ASSERT_EQ(r->children().size(), g.count);
    for (size_t i = 0; i < g.count; ++i) {
      const ChildRow& row = g.rows[i];
      const Control& c = *r->children()[i];
      SCOPED_TRACE(row.key);
      EXPECT_EQ(qeltest::text(*c.getKey()), row.key);
      EXPECT_EQ(qeltest::text(*c.getCaption()), row.caption);
      EXPECT_EQ(c.typeCode(), row.typeCode);
      // A null transform stands for an empty list, and a name for a list with that one entry. A
      // control with an extra transform fails in both cases.
      EXPECT_EQ(transforms(c),
                row.transform ? std::vector<std::string>{row.transform} : std::vector<std::string>{});
      EXPECT_EQ(c.getUnits(), row.units);
    }
  }
}

// One child's value and states for V views and F frames; the range, where
// given, is that of an integer or real edit control.
struct StateRow {
  int32_t views, frames;
  const char* rollout;
  const char* key;
  double value;
  bool enabled, visible;
  // Left at NaN, the minimum marks a row that has no range to check.
  double min = NAN, max = NAN;
};

// Each row opens the fixture anew with its own counts, finds one child by key and compares its
// value, its two states and, where given, its range.
TEST_F(OldQELControlsTest, ValuesAndStatesFollowTheContentType) {
  // The last frame is the frame count less one: 24 frames end at 23, 3 at 2, and counts below 1 at
  // 0. The base height is 1 ÷ 4.0 = 0.25, and a self illumination of 35 shows as 0.35. The speed
  // holds 2.25 in every type and changes just its states.
  const StateRow rows[] = {
      // Type 1: one view, one frame.
      {1, 1, "Parameters", "Jitter", 0, false, true},
      {1, 1, "Parameters", "Billboard", 1, false, true},
      {1, 1, "Motion", "Speed", 2.25, false, false},
      {1, 1, "Motion", "Cycle", 0, false, true},
      {1, 1, "Motion", "Ping Pong End Frame", 0, false, false, 0, 0},
      {1, 1, "Motion", "Cycle Start Frame", 0, true, true, 0, 0},
      // Type 3: several views, one frame.
      {8, 1, "Parameters", "Jitter", 1, true, true},
      {8, 1, "Parameters", "Billboard", 0, true, true},
      // Type 2: one view, several frames.
      {1, 24, "Parameters", "Jitter", 0, false, true},
      {1, 24, "Parameters", "Billboard", 0, false, true},
      {1, 24, "Motion", "Speed", 2.25, false, false},
      {1, 24, "Motion", "Cycle", 1, true, true},
      {1, 24, "Motion", "Ping Pong", 0, true, true},
      {1, 24, "Motion", "Use Specified Frame", 0, true, true},
      {1, 24, "Motion", "Ping Pong Begin Frame", 0, true, true, 0, 23},
      {1, 24, "Motion", "Ping Pong Start Frame", 0, true, true, 0, 23},
      {1, 24, "Motion", "Ping Pong End Frame", 23, true, true, 0, 23},
      {1, 24, "Motion", "Current Frame", 0, true, true, 0, 23},
      {1, 24, "Motion", "Cycle Start Frame", 0, true, true, 0, 23},
      // Type 4: several views and frames; the cycle holds 1 but is fixed.
      {2, 3, "Parameters", "Jitter", 1, true, true},
      {2, 3, "Parameters", "Billboard", 0, false, true},
      {2, 3, "Motion", "Speed", 2.25, true, true},
      {2, 3, "Motion", "Cycle", 1, false, true},
      {2, 3, "Motion", "Ping Pong", 0, false, false},
      {2, 3, "Motion", "Ping Pong End Frame", 2, false, false, 0, 2},
      // Frame counts below 1 count as 1.
      {1, 0, "Motion", "Ping Pong End Frame", 0, false, false, 0, 0},
      {1, -5, "Motion", "Cycle", 0, false, true},
      // The same in every type.
      {2, 3, "Parameters", "Height", 4.0, true, true},
      // Constants start disabled and stay hidden; only "Num Views" is enabled,
      // so that the reflections' effects reach it. The filter stays hidden.
      {2, 3, "Parameters", "Base Height", 0.25, false, false},
      {2, 3, "Parameters", "Self Illumination", 0.35, true, false, 0, 1},
      {2, 3, "Parameters", "Cast Reflections", 0, true, true},
      {2, 3, "Parameters", "Num Views", 1, true, false},
      {2, 3, "Parameters", "Apply Filter Effects", 0, true, false},
      {2, 3, "Motion", "Has Speed", 1, false, false},
      {2, 3, "Randomize", "Random Height", 0, true, true},
      {2, 3, "Randomize", "Random Height Minimum", 3.0, true, true},
      {2, 3, "Randomize", "Random Height Maximum", 5.0, true, true},
  };
  for (const StateRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.views << " views, " << row.frames << " frames, " << row.key);
    const auto root = open(row.views, row.frames);
    const auto r = rollout(*root, row.rollout);
    ASSERT_NE(r, nullptr);
    const Control* c = child(*r, row.key);
    ASSERT_NE(c, nullptr);
    EXPECT_DOUBLE_EQ(number(c->getValue()), row.value);
    EXPECT_EQ(c->isEnabled(), row.enabled);
    EXPECT_EQ(c->isVisible(), row.visible);
    // The maximum is not tested on its own, so a row has to give both ends of the range or
    // neither.
    if (std::isnan(row.min)) continue;
    // Integer and real edit controls are separate classes, so the type code decides the cast. Any
    // other control with a range in its row stops at the assertion below.
    if (c->typeCode() == IntegerEditControl::kTypeCode) {
      const auto& edit = static_cast<const IntegerEditControl&>(*c);
      EXPECT_EQ(edit.minimum(), row.min);
      EXPECT_EQ(edit.maximum(), row.max);
    } else {
      ASSERT_EQ(c->typeCode(), RealEditControl::kTypeCode);
      const auto& edit = static_cast<const RealEditControl&>(*c);
      EXPECT_EQ(edit.minimum(), row.min);
      EXPECT_EQ(edit.maximum(), row.max);
    }
  }
}

TEST_F(OldQELControlsTest, RolloutStatesAndTheConstantValues) {
  struct Case {
    int32_t views, frames;
    const char* name;
    bool enabled, visible;
  };
  // The Motion rollout follows the frame count and not the views: 2 frames show it, 8 views with
  // one frame do not. Randomize is enabled but hidden.
  const Case cases[] = {{1, 1, "Parameters", true, true},
                        {1, 1, "Motion", false, false},
                        {1, 2, "Motion", true, true},
                        {8, 1, "Motion", false, false},
                        {2, 3, "Randomize", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.views << " " << c.frames << " " << c.name);
    // The root is a temporary that goes at the end of this statement, so the states below are read
    // from a rollout that has outlived it.
    const auto r = rollout(*open(c.views, c.frames), c.name);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->isEnabled(), c.enabled);
    EXPECT_EQ(r->isVisible(), c.visible);
  }

  const auto r = rollout(*open(1, 1), "Parameters");
  ASSERT_NE(r, nullptr);
  const QELapi::Param* vector = child(*r, "Height Vector")->getValue();
  ASSERT_NE(vector, nullptr);
  // The three constants differ in type (a vector, a string and numbers), so each is checked by
  // type code before it is cast.
  ASSERT_EQ(vector->typeCode(), Vector::kTypeCode);
  const auto& v = static_cast<const Vector&>(*vector);
  EXPECT_EQ(std::vector<double>({v.getX(), v.getY(), v.getZ()}), std::vector<double>({1.0, 1.0, 1.0}));
  const QELapi::Param* geo = child(*r, "Geo Trans 0")->getValue();
  ASSERT_NE(geo, nullptr);
  ASSERT_EQ(geo->typeCode(), QELbase::kTypeString);
  EXPECT_EQ(qeltest::text(static_cast<const QELapi::TString&>(*geo)), "scale");

  // A height of 0 gives an infinite base height; a speed of exactly 0 no speed.
  const auto flat = open(1, 1, [](Bytes& b) {
    const double zero = 0.0;
    const float none = 0.0f;
    // The height takes 8 bytes and the gait 4. Both are set to 0 in the same file, since they
    // affect different controls.
    std::memcpy(b.data() + kHeightAt, &zero, 8);
    std::memcpy(b.data() + kGaitAt, &none, 4);
  });
  // The base height is one divided by the height, so a stored 0 gives infinity and not an error.
  EXPECT_TRUE(std::isinf(number(child(*rollout(*flat, "Parameters"), "Base Height")->getValue())));
  EXPECT_EQ(number(child(*rollout(*flat, "Motion"), "Has Speed")->getValue()), 0);
  const auto slow = open(1, 1, [](Bytes& b) {
    // This value is far below any usual tolerance but is not 0, so it must still count as a speed.
    const float tiny = 1e-30f;
    std::memcpy(b.data() + kGaitAt, &tiny, 4);
  });
  EXPECT_EQ(number(child(*rollout(*slow, "Motion"), "Has Speed")->getValue()), 1);
}

// Registered as an instance registers them, the check boxes drive one
// another through their effects.
TEST_F(OldQELControlsTest, TheFrameChoicesExcludeOneAnotherAndReflectionsSetTheViews) {
  // One view and 24 frames enable all three frame choices, with "Cycle" set from the start.
  const auto root = open(1, 24);
  Param properties(root->getParam("/object properties"));
  ASSERT_NE(properties, nullptr);
  ControlContainer container;
  // The container is filled from the whole properties list and not from one rollout, so that
  // "Cycle" of Motion and "Num Views" of Parameters can both be found by key.
  container.addFromParamList(static_cast<QELapi::ParamList&>(*properties), true);
  // Reads a control's present value; findByKey must know the key, as its result is used directly.
  const auto valueOf = [&](const char* key) { return number(container.findByKey(key)->getValue()); };
  // Changes one check box through setValue, whose effects change the others. The checks after each
  // call therefore look at controls that were not set themselves.
  const auto set = [&](const char* key, int32_t v) {
    const PrimParam<int32_t> value(v);
    container.findByKey(key)->setValue(&value, true);
  };
  ASSERT_NE(container.findByKey("Ping Pong"), nullptr);
  EXPECT_EQ(valueOf("Cycle"), 1);
  set("Ping Pong", 1);
  EXPECT_EQ(valueOf("Cycle"), 0);
  EXPECT_EQ(valueOf("Use Specified Frame"), 0);
  set("Use Specified Frame", 1);
  // Choosing a box clears the one that was set before and leaves the third clear, so at most one
  // of the three holds 1 after each step.
  EXPECT_EQ(valueOf("Ping Pong"), 0);
  EXPECT_EQ(valueOf("Cycle"), 0);
  set("Cycle", 1);
  EXPECT_EQ(valueOf("Use Specified Frame"), 0);
  EXPECT_EQ(valueOf("Ping Pong"), 0);

  set("Cast Reflections", 1);
  // Reflections need a second view, and switching them off must bring the number back to 1.
  EXPECT_EQ(valueOf("Num Views"), 2);
  set("Cast Reflections", 0);
  EXPECT_EQ(valueOf("Num Views"), 1);
}

TEST_F(OldQELControlsTest, AnUnexpectedNameGivesAnErrorTextAndOneMessage) {
  const auto root = open(1, 1);
  // The builder is called directly with a name that is none of its three rollouts. It answers with
  // a control that shows the error, so the caller does not get null.
  const Param made(OldQELLevels::makeOldControls(*root, TLabel("Colours")));
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->typeCode(), StaticTextControl::kTypeCode);
  const auto& text = static_cast<const StaticTextControl&>(*made);
  EXPECT_EQ(qeltest::text(*text.getKey()), "ERROR");
  EXPECT_EQ(qeltest::text(*text.getCaption()), "ERROR");
  EXPECT_EQ(sink.count, 1);
}

// Unreadable counts and sizes build the rollouts all the same.
TEST_F(OldQELControlsTest, ATruncatedHeaderStillBuildsEveryRollout) {
  const Bytes whole = qeltest::readFileBytes(qeltest::fixture("old/v6.qel"));
  // The cuts fall at chosen places: 4 leaves little but the version, 30 ends inside the height at
  // 24 to 31, 50 inside the view count at 48 to 51, and 56 just behind the frame count.
  for (size_t n : {size_t(4), size_t(30), size_t(50), size_t(56)}) {
    SCOPED_TRACE(n);
    streams.emplace_back(std::make_unique<std::stringstream>(std::string(whole.begin(), whole.begin() + n),
                                                             std::ios::in | std::ios::binary));
    // The root is a local of the loop body and goes before its stream, which the fixture keeps.
    const OldQELList root(streams.back().get(), 0, false);
    for (const char* name : {"Parameters", "Motion", "Randomize"}) {
      // Each builder must give a full rollout even where its counts and sizes cannot be read.
      const Param made(OldQELLevels::makeOldControls(root, TLabel(name)));
      ASSERT_NE(made, nullptr) << name;
      EXPECT_EQ(made->typeCode(), RolloutControl::kTypeCode);
    }
  }
  // Twelve rollouts were built from damaged headers, and none of them may have raised a user
  // message.
  EXPECT_EQ(sink.count, 0);
}

}  // namespace
