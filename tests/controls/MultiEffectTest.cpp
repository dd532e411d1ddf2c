/*
 * Checks when an effect attached to a control fires, what it does to the control named by its
 * target key, and how effects survive being stored and read back. The first tests call test() on
 * bare effects. The action tests build a Fixture, prepare the target with setValue(..., false),
 * then call fire(), which changes the source and lets the effect run through the loaded container.
 * The remaining tests write effects as bytes or text and read them again, feed in incomplete
 * input, and make allocations fail.
 */
#include "controls/MultiEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/PrimParam.h"
#include "paramtree/HashedParamList.h"
#include "tests/TestSupport.h"
#include "tests/controls/ControlTestSupport.h"

namespace {

using qeltest::LoadedContainer;
using qeltest::newProbe;
using qeltest::ProbeControl;

// This helper and the next two wrap a new parameter in Owned, so the case tables release their
// values when the test ends. The tables see only the Param base, so int 1 and double 1.0 can stand
// in the same column.
QELbase::Owned<QELapi::Param> intParam(int v) {
  return QELbase::Owned<QELapi::Param>(QEL_NEW PrimParam<int>(v));
}
QELbase::Owned<QELapi::Param> realParam(double v) {
  return QELbase::Owned<QELapi::Param>(QEL_NEW PrimParam<double>(v));
}
QELbase::Owned<QELapi::Param> textParam(const char* v) {
  return QELbase::Owned<QELapi::Param>(QEL_NEW TLabel(v));
}

// The condition and the tested value must both be of the effect's value type, so an int condition
// of 1 does not fire for a double 1.0. The text condition "*" is the exception: it fires even for
// the int 4.
TEST(MultiEffectTest, ConditionTestsCompareByTheValueType) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    uint32_t type;
    QELbase::Owned<QELapi::Param> condition, value;
    bool fires;
  };
  // NaN never equals itself, so a NaN condition cannot fire even for NaN. Text comparison is
  // case-sensitive: "a" does not match "A". Value type 7 does not fire even though condition and
  // value are equal ints.
  Case cases[] = {
      {6, intParam(1), intParam(1), true},         {6, intParam(1), intParam(0), false},
      {6, intParam(1), realParam(1.0), false},     {9, realParam(2.5), realParam(2.5), true},
      {9, realParam(nan), realParam(nan), false},  {11, textParam("a"), textParam("a"), true},
      {11, textParam("a"), textParam("A"), false}, {11, textParam("*"), intParam(4), true},
      {11, intParam(1), intParam(1), false},  // condition not of the value type
      {7, intParam(1), intParam(1), false},
  };
  for (const Case& k : cases) {
    ConditionalMultiEffect effect;
    effect.setValueType(k.type);
    effect.setCondition(k.condition.get(), "t", nullptr);
    EXPECT_EQ(effect.test(k.value.get()), k.fires) << k.type;
  }
}

TEST(MultiEffectTest, RangeTestsAreInclusive) {
  struct Case {
    uint32_t type;
    QELbase::Owned<QELapi::Param> low, high, value;
    bool fires;
  };
  // With limits 0 and 10, both 0 and 10 fire and 11 does not. NaN fails every ordered comparison
  // and so lies in no range. Text limits compare by order, so "c" lies between "b" and "d". A
  // missing lower limit does not mean an open range: the effect then does not fire at all.
  Case cases[] = {
      {6, intParam(0), intParam(10), intParam(0), true},
      {6, intParam(0), intParam(10), intParam(10), true},
      {6, intParam(0), intParam(10), intParam(11), false},
      {6, intParam(-5), intParam(-1), intParam(-3), true},
      {9, realParam(0), realParam(1), realParam(0.5), true},
      {9, realParam(0), realParam(1), realParam(std::nan("")), false},
      {11, textParam("b"), textParam("d"), textParam("c"), true},
      {11, textParam("b"), textParam("d"), textParam("e"), false},
      {6, nullptr, intParam(10), intParam(1), false},
  };
  for (const Case& k : cases) {
    RangeMultiEffect effect;
    effect.setValueType(k.type);
    effect.setRange(k.low.get(), k.high.get(), "t", nullptr);
    EXPECT_EQ(effect.test(k.value.get()), k.fires);
  }
}

// Stands in for an image control and keeps the last size it was given. Both fields start at -1, so
// a height that was set to 0 can be told from one that was never set.
class AspectRecorder final : public QELcontrols::AspectReceiver {
 public:
  void setImageWidth(int32_t w) override { width = w; }
  void setImageHeight(int32_t h) override { height = h; }
  int32_t width = -1, height = -1;
};

// A source "s" (integer) whose one condition effect (fires at 1) acts on "t".
struct Fixture {
  // The effect and its condition value are locals that are gone before fire() runs, so the fixture
  // relies on addEffect keeping what it needs. The target's type is a parameter because some
  // actions are checked on an int target, others on text.
  explicit Fixture(const QELapi::Param* effectValue, uint32_t targetType = QELbase::kTypeString) {
    ProbeControl* source = newProbe("s");
    ConditionalMultiEffect effect;
    effect.setValueType(6);
    const PrimParam<int> one(1);
    effect.setCondition(&one, "t", effectValue);
    source->addEffect(effect);
    ProbeControl* target = newProbe("t", "T", 0, targetType);
    loaded = std::make_unique<LoadedContainer>(std::initializer_list<ProbeControl*>{source, target});
  }
  // Goes through setValueIfEnabled, the path that runs effects. Tests use setValue with false
  // instead when they want to place a value without setting anything off.
  void fire() {
    const PrimParam<int> one(1);
    loaded->get("s")->setValueIfEnabled(&one);
  }
  ProbeControl* target() { return loaded->get("t"); }
  std::unique_ptr<LoadedContainer> loaded;
};

TEST(MultiEffectTest, TextActionsWorkOnTheTarget) {
  struct Case {
    const char* action;
    const char* before;
    const char* after;
  };
  // The suffix action appends what follows its prefix: "a" becomes "a_old". The default action
  // takes the value given by setDefault. A text that is no recognised action simply replaces the
  // target's value.
  const Case cases[] = {
      {"__QEL:suffix:_old", "a", "a_old"},
      {"__QEL:aspect4x3", "a", "__QEL:aspect4x3"},  // no image control: plain text
      {"plain", "a", "plain"},
      {"defaultValue", "a", "dflt"},
  };
  for (const Case& k : cases) {
    const TLabel action(k.action);
    Fixture f(&action);
    const TLabel before(k.before), dflt("dflt");
    f.target()->setValue(&before, false);
    f.target()->setDefault(&dflt);
    f.fire();
    EXPECT_EQ(f.target()->textValue(), k.after) << k.action;
  }
}

TEST(MultiEffectTest, SuffixGrowsOnEveryFiring) {
  const TLabel action("__QEL:suffix:_old");
  Fixture f(&action);
  const TLabel a("a"), zero("0");
  f.target()->setValue(&a, false);
  f.fire();
  // Puts the source back to 0 so that the second fire() is again a change from 0 to 1. Since 0
  // does not meet the condition, this step adds no suffix of its own.
  const PrimParam<int> zeroInt(0);
  f.loaded->get("s")->setValue(&zeroInt, false);
  f.fire();
  EXPECT_EQ(f.target()->textValue(), "a_old_old");
}

TEST(MultiEffectTest, MyValueEnableDisableAndCurrValue) {
  {
    // The target receives the source's value, not the action text: the source goes to 1, so the
    // int target reads 1.
    const TLabel action("myValue");
    Fixture f(&action, QELbase::kTypeInt);
    f.fire();
    EXPECT_EQ(f.target()->intValue(), 1);
  }
  {
    const TLabel action("enable");
    Fixture f(&action);
    // Starts from a disabled target, which also shows that this action reaches a control that
    // value actions would skip.
    f.target()->setEnabled(false);
    f.fire();
    EXPECT_TRUE(f.target()->isEnabled());
  }
  {
    const TLabel action("disable");
    Fixture f(&action);
    f.fire();
    EXPECT_FALSE(f.target()->isEnabled());
  }
  {
    const TLabel action("currValue");
    Fixture f(&action, QELbase::kTypeInt);
    std::vector<std::string> log;
    qeltest::RecordingListener listener(&log);
    f.target()->setCallback(&listener, true);
    // The count is taken after the setup, so a difference can only come from firing. The action
    // must notify the listener with the current state while leaving the target's value unset.
    const int sets = f.target()->sets();
    f.fire();
    EXPECT_EQ(f.target()->sets(), sets);
    EXPECT_EQ(log, std::vector<std::string>{"listener t 1"});
  }
}

TEST(MultiEffectTest, ValueActionsSkipDisabledAndNonUniqueTargets) {
  const PrimParam<int> five(5);
  Fixture f(&five, QELbase::kTypeInt);
  f.target()->setEnabled(false);
  f.fire();
  EXPECT_EQ(f.target()->intValue(), 0);
  f.target()->setEnabled(true);
  // A second "t" with another identity makes the key non-unique.
  ProbeControl* first = f.target();
  // The first "t" is fetched beforehand because the key stops resolving once two different
  // controls share it: findByKey then returns null.
  HashedParamList more;
  more.add("t", newProbe("t", "other caption"), false);
  f.loaded->container.addFromParamList(more, true);
  ASSERT_EQ(f.loaded->container.findByKey("t"), nullptr);
  f.fire();
  // Read through the pointer kept from before, since a lookup by key no longer finds a control.
  // The value is still 0, so the 5 was not written.
  EXPECT_EQ(first->intValue(), 0);
}

TEST(MultiEffectTest, AspectSetsTheImageSizeOfAnImageControl) {
  struct Case {
    const char* action;
    int32_t width, height;
  };
  // A missing second number gives height 0. Numbers beyond the int32 range are clamped to its ends
  // instead of wrapping. The lowest value is written as a subtraction because 2147483648 does not
  // fit an int, so a plain minus sign would apply to a wider literal.
  const Case cases[] = {
      {"__QEL:aspect4x3", 4, 3},
      {"__QEL:aspect16", 16, 0},
      {"__QEL:aspect99999999999x-99999999999", 2147483647, -2147483647 - 1},
  };
  for (const Case& k : cases) {
    const TLabel action(k.action);
    Fixture f(&action);
    AspectRecorder recorder;
    // Giving the target a receiver is what turns the aspect text into a size. Without one, the
    // same text is stored as a plain value, as the text action test shows.
    f.target()->acceptAspect(&recorder);
    const TLabel before("kept");
    f.target()->setValue(&before, false);
    f.fire();
    EXPECT_EQ(recorder.width, k.width) << k.action;
    EXPECT_EQ(recorder.height, k.height) << k.action;
    EXPECT_EQ(f.target()->textValue(), "kept");
  }
}

// An effect aimed back at its own source stops at the firing cap, and every
// bracket still closes: the client hears of the change once.
TEST(MultiEffectTest, EffectsAimedAtTheirSourceStopAndBracketsPair) {
  ProbeControl* source = newProbe("s");
  ConditionalMultiEffect effect;
  effect.setValueType(6);
  const PrimParam<int> one(1);
  const TLabel action("currValue");
  effect.setCondition(&one, "s", &action);
  source->addEffect(effect);
  LoadedContainer loaded({source});
  std::vector<std::string> log;
  // The client is attached after loading, so the log holds only what the changes below cause.
  qeltest::RecordingClient client(&log);
  loaded.container.setClient(&client);
  loaded.get("s")->setValueIfEnabled(&one);
  ASSERT_EQ(log.size(), 1u);
  // The repeated changes arrive joined in one report, and its commas show how often the effect
  // fired. The count must equal the cap exactly, so stopping one firing early fails the test as
  // well.
  EXPECT_EQ(std::count(log[0].begin(), log[0].end(), ','), MultiEffect::kMaxFiringDepth);
  // The container is back at rest: the next change is heard at once.
  const PrimParam<int> two(2);
  // The value 2 does not meet the condition of 1, so nothing fires and the report names a single
  // change. A bracket left open by the capped run would hold this report back.
  loaded.get("s")->setValueIfEnabled(&two);
  EXPECT_EQ(log.back(), "changed s");
}

std::vector<uint8_t> formOf(const MultiEffect& e) { return qeltest::written(e); }

TEST(MultiEffectTest, BinaryFormsRoundTripIncludingMissingParts) {
  std::vector<QELbase::Owned<MultiEffect>> effects;
  const PrimParam<int> one(1), ten(10);
  const TLabel text("enable");
  auto* c1 = QEL_NEW ConditionalMultiEffect();
  c1->setValueType(6);
  c1->setCondition(&one, "target", &text);
  effects.emplace_back(c1);
  auto* c2 = QEL_NEW ConditionalMultiEffect();  // no condition, no value
  c2->setValueType(11);
  effects.emplace_back(c2);
  auto* r1 = QEL_NEW RangeMultiEffect();
  r1->setValueType(6);
  r1->setRange(&one, &ten, "t", &one);
  effects.emplace_back(r1);
  auto* r2 = QEL_NEW RangeMultiEffect();
  r2->setValueType(9);
  effects.emplace_back(r2);
  // Compares bytes instead of fields: each effect is written, read into a fresh object of the
  // class its type code selects, and written again. fromStream must also return the full length,
  // so no trailing bytes are left unread.
  for (const auto& e : effects) {
    const std::vector<uint8_t> form = formOf(*e);
    auto in = qeltest::streamOf(form);
    QELbase::Owned<MultiEffect> back(e->typeCode() == ConditionalMultiEffect::kTypeCode
                                         ? static_cast<MultiEffect*>(QEL_NEW ConditionalMultiEffect())
                                         : static_cast<MultiEffect*>(QEL_NEW RangeMultiEffect()));
    EXPECT_EQ(back->fromStream(in, 0, e->typeCode()), int32_t(form.size()));
    EXPECT_EQ(formOf(*back), form);
  }
  // No value, no condition: value type, key record and two zero codes.
  EXPECT_EQ(formOf(*c2), (std::vector<uint8_t>{11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Four bytes each for the value type, the empty key, the missing effect value and the missing
  // condition: 4 + 4 + 4 + 4 = 16.
  EXPECT_EQ(c2->size(), 16);
}

TEST(MultiEffectTest, StoredCodesWithoutClassesFailOrLeaveALimitEmpty) {
  // Shared start of the streams below. After these 8 bytes comes the effect value's type code,
  // then the condition's, or the two limits' for a range.
  const std::vector<uint8_t> head = {6, 0, 0, 0, 0, 0, 0, 0};  // int, empty key
  auto with = [&](std::initializer_list<uint8_t> tail) {
    std::vector<uint8_t> out = head;
    out.insert(out.end(), tail);
    return out;
  };
  {
    auto in = qeltest::streamOf(with({0x39, 0x30, 0, 0}));
    ConditionalMultiEffect e;
    EXPECT_EQ(e.fromStream(in, 0, 52), kStreamInvalid);
  }
  {
    // The zero code means no effect value, so reading goes on to the condition. The code there has
    // no class, and a condition effect treats that as invalid.
    auto in = qeltest::streamOf(with({0, 0, 0, 0, 0x39, 0x30, 0, 0}));
    ConditionalMultiEffect e;
    EXPECT_EQ(e.fromStream(in, 0, 52), kStreamInvalid);
  }
  {
    // A range tolerates an unknown code for a limit: the minimum stays null and reading continues
    // with the maximum, an int 9. The bytes used are 8 for the head, 4 for the empty effect value,
    // 4 for the unknown code and 8 for the maximum, 24 in total.
    auto in = qeltest::streamOf(with({0, 0, 0, 0, 0x39, 0x30, 0, 0, 6, 0, 0, 0, 9, 0, 0, 0}));
    RangeMultiEffect e;
    EXPECT_EQ(e.fromStream(in, 0, 53), 24);
    EXPECT_EQ(e.minimum(), nullptr);
    ASSERT_NE(e.maximum(), nullptr);
  }
}

TEST(MultiEffectTest, TextFormsWriteAndReadBack) {
  struct Case {
    uint32_t type;
    bool range;
    const char* text;
  };
  // Conditions and limits stand without a type name, while the effect value carries its own.
  // Missing parts are written as NULL and must read back as missing.
  const Case cases[] = {
      {6, false, R"(1  "t" int 5)"},           {11, false, R"("a"  "t" string "myValue")"},
      {9, true, R"(0.5 2.5  "t" double 1.5)"}, {11, true, R"("a" "z"  "t" NULL)"},
      {6, false, R"(NULL  "t" NULL)"},
  };
  for (const Case& k : cases) {
    QELbase::Owned<MultiEffect> e(k.range ? static_cast<MultiEffect*>(QEL_NEW RangeMultiEffect())
                                          : static_cast<MultiEffect*>(QEL_NEW ConditionalMultiEffect()));
    // The value type is not part of the text, so it has to be set before readText can know how to
    // read the condition or limits.
    e->setValueType(k.type);
    QELbase::Creator creator;
    creator.setInputText(k.text);
    std::ostringstream log;
    creator.setLogStream(&log);
    ASSERT_TRUE(e->readText(creator)) << k.text << log.str();
    std::ostringstream out;
    e->writeText(out, 0, nullptr);
    EXPECT_EQ(out.str(), k.text);
  }
}

TEST(MultiEffectTest, TextReadsReportWhatIsMissing) {
  struct Case {
    const char* text;
    const char* report;
  };
  // The first text ends after the target, the second has an unquoted target, and the third names
  // an unknown type. Each must fail with a message that tells which part was wrong.
  const Case cases[] = {
      {R"(1  "t")", "Expected a type name"},
      {R"(1  t int 5)", "Expected quoted string"},
      {R"(1  "t" nosuchtype 5)", "Unrecognized type name"},
  };
  for (const Case& k : cases) {
    ConditionalMultiEffect e;
    e.setValueType(6);
    QELbase::Creator creator;
    creator.setInputText(k.text);
    std::ostringstream log;
    creator.setLogStream(&log);
    EXPECT_FALSE(e.readText(creator));
    EXPECT_NE(log.str().find(k.report), std::string::npos) << k.text << log.str();
  }
  ConditionalMultiEffect e;
  // The text is well formed and reads with value type 6. With this value type the condition cannot
  // be read, so the same text is refused.
  e.setValueType(30);
  QELbase::Creator creator;
  creator.setInputText(R"(1  "t" int 5)");
  EXPECT_FALSE(e.readText(creator));
}

TEST(MultiEffectTest, DescriptionListsNeedEveryKey) {
  // Builds a list with chosen keys left out. With targetIsText false the "target" key is present
  // but holds an int, which must be refused just like a missing key.
  auto listOf = [](bool condition, bool target, bool targetIsText, bool effect) {
    auto list = std::make_unique<HashedParamList>();
    if (condition) list->add("condition", QEL_NEW PrimParam<int>(1), false);
    // The cast gives both branches of the conditional expression the same pointer type, which they
    // would otherwise lack.
    if (target)
      list->add("target",
                targetIsText ? static_cast<QELapi::Param*>(QEL_NEW TLabel("t")) : QEL_NEW PrimParam<int>(2),
                false);
    if (effect) list->add("effect", QEL_NEW TLabel("enable"), false);
    return list;
  };
  struct Case {
    bool condition, target, text, effect, ok;
  };
  const Case cases[] = {{true, true, true, true, true},
                        {false, true, true, true, false},
                        {true, false, true, true, false},
                        {true, true, false, true, false},
                        {true, true, true, false, false}};
  for (const Case& k : cases) {
    ConditionalMultiEffect e;
    e.setValueType(6);
    auto list = listOf(k.condition, k.target, k.text, k.effect);
    EXPECT_EQ(e.readParamList(*list), k.ok);
  }
  RangeMultiEffect r;
  HashedParamList range;
  range.add("min", QEL_NEW TLabel("a"), false);  // another type: read, never passes
  range.add("max", QEL_NEW PrimParam<int>(3), false);
  range.add("target", QEL_NEW TLabel("t"), false);
  range.add("effect", QEL_NEW PrimParam<int>(3), false);
  r.setValueType(6);
  EXPECT_TRUE(r.readParamList(range));
  const PrimParam<int> two(2);
  // The value 2 is below the maximum of 3, so it is the text minimum that stops the effect: a
  // limit of another type is accepted on reading but never satisfied.
  EXPECT_FALSE(r.test(&two));
}

TEST(MultiEffectTest, FailedAllocationsLeaveEffectsDestroyable) {
  ConditionalMultiEffect source;
  source.setValueType(11);
  const TLabel condition("on"), value("__QEL:suffix:_x");
  source.setCondition(&condition, "target", &value);
  const std::vector<uint8_t> form = formOf(source);
  // On each run the lambda builds new objects, and they are destroyed when it returns, whichever
  // step failed. That destruction is what the test exercises.
  EXPECT_TRUE(qeltest::sweepAllocations([&](auto arm) {
    auto in = qeltest::streamOf(form);
    ConditionalMultiEffect back;
    QELbase::Creator creator;
    creator.setInputText(R"("a" "z"  "t" string "b")");
    RangeMultiEffect range;
    range.setValueType(11);
    // Called once the stream, the creator and the empty effects exist, so that failures hit the
    // reading and cloning below and not the setup.
    arm();
    const int32_t r = back.fromStream(in, 0, ConditionalMultiEffect::kTypeCode);
    QELbase::Owned<QELapi::Param> copy(back.clone());
    const bool readText = range.readText(creator);
    // True only when the three steps have succeeded. They run as separate statements, so a failed
    // read does not keep the clone or the text read from being tried.
    return r == int32_t(form.size()) && copy && readText;
  }));
}

}  // namespace
