// The three control rollouts that an instance of an old file shows: old
// files declare no controls, so "Parameters", "Motion" and "Randomize" are
// built from the header on every request and keep no link to the file.
//
// A count or size that cannot be read builds the rollouts all the same,
// from 0 (1 for the number of frames): the rollouts have no failure path.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "base/PrimParam.h"
#include "base/Types.h"
#include "base/UserMessage.h"
#include "content/OldQELLevels.h"
#include "controls/CheckBoxControl.h"
#include "controls/ConstantControl.h"
#include "controls/FilterControl.h"
#include "controls/IntegerEditControl.h"
#include "controls/MultiEffect.h"
#include "controls/RealEditControl.h"
#include "controls/RolloutControl.h"
#include "controls/StaticTextControl.h"
#include "paramtree/Vector.h"

using QELold::Field;

namespace {

constexpr uint32_t kLinear = 1;
constexpr uint32_t kVelocity = 3;

// What the rollouts are built from.
struct Counts {
  int32_t views = 0;
  int32_t frames = 1;
  int32_t type = 1;
  double height = 0;
  double selfIllumination = 0;
  double randomMin = 0;
  double randomMax = 0;
  double speed = 0;
};

Counts countsOf(const OldQELList& list) {
  Counts c;
  if (list.viewCount(&c.views) < 0) c.views = 0;
  if (list.frameCount(&c.frames) < 0) c.frames = 1;
  c.type = OldQELLevels::contentType(c.views, c.frames);
  list.readField(Field::kHeight, &c.height);
  int32_t percent = 0;
  if (list.readField(Field::kSelfIllumination, &percent) >= 0) c.selfIllumination = percent / 100.0;
  list.readField(Field::kRandomHeightMin, &c.randomMin);
  list.readField(Field::kRandomHeightMax, &c.randomMax);
  c.speed = list.getGait();
  return c;
}

// One child control, given its settings in the order the calls are made:
// key and caption, units, value (while the control is still enabled),
// limits, transform names, effects, then the enabled and visible flags.
template <class C>
class Child {
 public:
  // Every text given is a literal, which the control views instead of
  // copying; a filter makes its parts' keys from its own, through setKey.
  Child(const char* key, const char* caption) : m_control(QEL_NEW C()) {
    if constexpr (std::is_same_v<C, FilterControl>) {
      m_control->setKey(key);
    } else {
      m_control->viewKey(key);
    }
    m_control->viewCaption(caption);
  }
  Child& units(uint32_t code) {
    m_control->setUnits(code);
    return *this;
  }
  // The default, then the value unless the control is disabled.
  Child& value(const QELapi::Param& v) {
    m_control->setDefault(&v);
    m_control->setValueIfEnabled(&v);
    return *this;
  }
  Child& valueOnly(const QELapi::Param& v) {
    m_control->setValue(&v, false);
    return *this;
  }
  Child& defaultThenValue(const QELapi::Param& v) {
    m_control->setDefault(&v);
    m_control->setValue(&v, false);
    return *this;
  }
  template <class T>
  Child& range(T low, T high) {
    const PrimParam<T> min(low), max(high);
    m_control->setMin(&min);
    m_control->setMax(&max);
    return *this;
  }
  Child& transform(const char* name) {
    m_control->viewTransform(name);
    return *this;
  }
  // When the value becomes the condition, the target gets the effect value.
  // Made in place and handed over: a copy would cost as much again.
  Child& effect(int32_t condition, const char* target, int32_t value) {
    QELbase::Owned<ConditionalMultiEffect> effect(QEL_NEW ConditionalMultiEffect());
    effect->setValueType(QELbase::kTypeInt);
    const PrimParam<int32_t> when(condition), then(value);
    effect->setCondition(&when, target, &then);
    m_control->adoptEffect(std::move(effect));
    return *this;
  }
  Child& enabled(bool on) {
    m_control->setEnabled(on);
    return *this;
  }
  Child& visible(bool on) {
    m_control->setVisible(on);
    return *this;
  }
  // The rollout owns the child from here on, also when appending fails.
  void addTo(RolloutControl& rollout) { rollout.addChild(m_control.release()); }

 private:
  QELbase::Owned<C> m_control;
};

PrimParam<int32_t> integer(int32_t v) { return PrimParam<int32_t>(v); }
PrimParam<double> real(double v) { return PrimParam<double>(v); }

void addParameters(RolloutControl& r, const Counts& c) {
  Child<RealEditControl>("Height", "Height")
      .units(kLinear)
      .value(real(c.height))
      .transform("scale magnitude 0")
      .addTo(r);
  Child<ConstantControl>("Height Vector", "Height Vector")
      .valueOnly(::Vector(1.0, 1.0, 1.0))
      .transform("scale mask 0")
      .addTo(r);
  // A height of 0 gives an infinite factor, as stored.
  Child<ConstantControl>("Base Height", "Base Height")
      .valueOnly(real(1.0 / c.height))
      .transform("scale magnitude 0 factor")
      .addTo(r);
  Child<ConstantControl>("Geo Trans 0", "Geo Trans 0")
      .valueOnly(TLabel("scale"))
      .transform("geo transform 0")
      .addTo(r);
  Child<RealEditControl>("Self Illumination", "Self Illumination")
      .value(real(c.selfIllumination))
      .range(0.0, 1.0)
      .transform("self illumination")
      .visible(false)
      .addTo(r);
  Child<CheckBoxControl>("Cast Reflections", "Cast Reflections")
      .value(integer(0))
      .transform("cast reflections")
      .effect(0, "Num Views", 1)
      .effect(1, "Num Views", 2)
      .addTo(r);
  Child<ConstantControl>("Num Views", "Num Views")
      .defaultThenValue(integer(1))
      .transform("num views")
      .enabled(true)
      .addTo(r);
  Child<CheckBoxControl>("Jitter", "Jitter")
      .value(integer(c.type == 1 || c.type == 2 ? 0 : 1))
      .transform("blend")
      .enabled(c.views != 1)
      .addTo(r);
  Child<CheckBoxControl>("Billboard", "Billboard")
      .value(integer(c.type == 1 ? 1 : 0))
      .transform("billboard")
      .enabled(c.type == 3)
      .addTo(r);
  Child<CheckBoxControl>("Cast Shadows", "Cast Shadows").value(integer(0)).addTo(r);
  Child<FilterControl>("Apply Filter Effects", "Apply Filter Effects")
      .value(integer(0))
      .transform("texture filter")
      .addTo(r);
}

// A frame number from 0 to F - 1; animatedOnly hides and disables it unless
// the content is animated in one view.
void addFrame(RolloutControl& r, const char* key, const char* caption, int32_t value, const char* transform,
              const Counts& c, bool animatedOnly) {
  Child<IntegerEditControl> child(key, caption);
  child.value(integer(value)).range(0, c.frames - 1).transform(transform);
  if (animatedOnly) child.enabled(c.type == 2).visible(c.type == 2);
  child.addTo(r);
}

void addMotion(RolloutControl& r, const Counts& c) {
  const bool animated = c.type == 2;
  Child<RealEditControl>("Speed", "Speed")
      .units(kVelocity)
      .value(real(c.speed))
      .transform("speed")
      .enabled(c.type == 4)
      .visible(c.type == 4)
      .addTo(r);
  Child<ConstantControl>("Has Speed", "Has Speed")
      .defaultThenValue(integer(c.speed == 0.0 ? 0 : 1))
      .transform("has speed")
      .addTo(r);
  // Cycle, ping pong and a specified frame exclude one another.
  Child<CheckBoxControl>("Cycle", "Cycle")
      .value(integer(c.frames > 1 ? 1 : 0))
      .transform("cycle")
      .effect(1, "Ping Pong", 0)
      .effect(1, "Use Specified Frame", 0)
      .enabled(animated)
      .addTo(r);
  addFrame(r, "Cycle Start Frame", "Start Frame", 0, "cycle start frame", c, false);
  Child<CheckBoxControl>("Ping Pong", "Ping Pong")
      .value(integer(0))
      .transform("ping pong")
      .effect(1, "Cycle", 0)
      .effect(1, "Use Specified Frame", 0)
      .enabled(animated)
      .visible(animated)
      .addTo(r);
  addFrame(r, "Ping Pong Begin Frame", "Start Frame", 0, "ping pong begin frame", c, true);
  addFrame(r, "Ping Pong Start Frame", "Min Frame", 0, "ping pong start frame", c, true);
  addFrame(r, "Ping Pong End Frame", "Max Frame", c.frames - 1, "ping pong end frame", c, true);
  Child<CheckBoxControl>("Use Specified Frame", "Use Specified Frame")
      .value(integer(0))
      .effect(1, "Cycle", 0)
      .effect(1, "Ping Pong", 0)
      .enabled(animated)
      .visible(animated)
      .addTo(r);
  // The shown frame drives the cycle's end, not a frame of its own.
  addFrame(r, "Current Frame", "Frame", 0, "cycle end frame", c, true);
}

void addRandomize(RolloutControl& r, const Counts& c) {
  Child<CheckBoxControl>("Random Height", "Random Height").value(integer(0)).addTo(r);
  Child<RealEditControl>("Random Height Minimum", "Minimum").units(kLinear).value(real(c.randomMin)).addTo(r);
  Child<RealEditControl>("Random Height Maximum", "Maximum").units(kLinear).value(real(c.randomMax)).addTo(r);
}

}  // namespace

QELapi::Param* OldQELLevels::makeOldControls(const OldQELList& list, const TLabel& name) {
  const Counts counts = countsOf(list);
  const bool parameters = QELold::sameName(name, "Parameters");
  const bool motion = QELold::sameName(name, "Motion");
  const bool randomize = QELold::sameName(name, "Randomize");
  if (!parameters && !motion && !randomize) {
    QELbase::userMessage(
        7, false, "QEL API",
        "Tried to retrieve an unexpected Control %Ts.\nThis should not happen!  Returning an "
        "empty Control.",
        static_cast<const QELapi::TString*>(&name));
    QELbase::Owned<StaticTextControl> error(QEL_NEW StaticTextControl());
    error->setCaption("ERROR");
    error->setKey("ERROR");
    return error.release();
  }
  QELbase::Owned<RolloutControl> rollout(QEL_NEW RolloutControl());
  rollout->setCaption(name);
  rollout->setKey(name);
  if (motion && counts.frames < 2) {
    rollout->setEnabled(false);
    rollout->setVisible(false);
  }
  if (randomize) rollout->setVisible(false);
  if (parameters) addParameters(*rollout, counts);
  if (motion) addMotion(*rollout, counts);
  if (randomize) addRandomize(*rollout, counts);
  return rollout.release();
}
