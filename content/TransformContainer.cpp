/*
 * Resolves named numbers and vectors from controls, then adjusts them by sub-parameters found
 * under derived names, such as "x factor" for "x". In getReal and getVector the base value comes
 * from getParamValue, a text value is followed as the name of another parameter, and
 * evaluateTransformFunction works on the result. Sub-parameters are read the same way, so they can
 * have aliases and sub-parameters of their own; the descent stops where a name has no value.
 * AliasGuard keeps a per-thread stack that breaks circles of texts. On failure the output stays
 * untouched, and callers rely on that by presetting defaults.
 */
#include "content/TransformContainer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "base/ErrorLog.h"
#include "base/PrimParam.h"
#include "base/Random.h"
#include "base/Types.h"
#include "content/Instance.h"
#include "controls/BoxControl.h"
#include "controls/Control.h"
#include "paramtree/HashedParamList.h"

namespace {

// A direction whose three parts are all smaller than this counts as none in vectorAngle, and a
// number smaller than this sets a bool control to false.
constexpr double kTiny = 1e-7;

// The cast is unchecked: compare the type code with T's before calling.
template <class T>
T primValue(const QELapi::Param* p) {
  return static_cast<const QELapi::PrimP<T>*>(p)->get();
}

// A number value as double; false for every other type.
bool numberOf(const QELapi::Param* p, double* out) {
  // The pointer must not be null; getBaseReal tests it first. On false the output is left as it
  // was.
  switch (p->typeCode()) {
    case QELbase::kTypeDouble:
      *out = primValue<double>(p);
      return true;
    case QELbase::kTypeBool:
      *out = primValue<bool>(p) ? 1.0 : 0.0;
      return true;
    case QELbase::kTypeChar:
      *out = double(primValue<char>(p));
      return true;
    case QELbase::kTypeUChar:
      *out = double(primValue<unsigned char>(p));
      return true;
    case QELbase::kTypeShort:
      *out = double(primValue<short>(p));
      return true;
    case QELbase::kTypeUShort:
      *out = double(primValue<unsigned short>(p));
      return true;
    case QELbase::kTypeInt:
      *out = double(primValue<int>(p));
      return true;
    case QELbase::kTypeUInt:
      *out = double(primValue<unsigned int>(p));
      return true;
    case QELbase::kTypeFloat:
      *out = double(primValue<float>(p));
      return true;
    default:
      return false;
  }
}

// A list or combo control, whose items a seed can choose among; null for
// any other control.
BoxControl* boxOf(Control* control) {
  const uint32_t code = control->typeCode();
  return code == ComboBoxControl::kTypeCode || code == ListBoxControl::kTypeCode ? static_cast<BoxControl*>(control)
                                                                                 : nullptr;
}

// Null goes in and comes out as null, so the result of a lookup can be passed in directly.
const TLabel* textOf(const QELapi::Param* p) {
  return p && p->typeCode() == uint32_t(QELbase::kTypeString) ? static_cast<const TLabel*>(p) : nullptr;
}

bool vectorOf(const QELapi::Param* p, Vector* out) {
  if (!p || p->typeCode() != Vector::kTypeCode) return false;
  *out = *static_cast<const QELapi::Vector*>(p);
  return true;
}

// An empty word gives the name with a trailing space, the prefix that every sub-name shares;
// evaluateTransformFunction asks for it that way.
TLabel subName(TLabelArg name, const char* word) {
  TLabel out;
  out.format("%Ts %s", &name, word);
  return out;
}

TLabel numberedName(TLabelArg name, const char* word, int32_t i) {
  TLabel out;
  out.format("%Ts %s %d", &name, word, i);
  return out;
}

// Truncates toward zero and adds one when the dropped part is at least a
// half (so negatives only truncate), within the type's range; NaN gives 0.
template <class T>
T roundInto(double value) {
  if (std::isnan(value)) return T(0);
  const double whole = std::trunc(value);
  double rounded = whole;
  if (value - whole >= 0.5) rounded += 1.0;
  // Clamped before the cast, because converting a double outside the target's range is undefined.
  // For unsigned char 300 becomes 255; for int 2.5 becomes 3, while -2.7 becomes -2.
  rounded = std::clamp(rounded, double(std::numeric_limits<T>::min()), double(std::numeric_limits<T>::max()));
  return T(rounded);
}

template <class T>
QELapi::Param* newPrim(T value) {
  return QEL_NEW PrimParam<T>(value);
}

// The value of the control's type for setReal; null for a type that takes
// no number.
QELapi::Param* convertedValue(uint32_t type, double value) {
  // The caller owns the result. Numbers out of range saturate instead of failing.
  switch (int32_t(type)) {
    case QELbase::kTypeDouble:
      return newPrim<double>(value);
    case QELbase::kTypeInt:
      return newPrim<int>(roundInto<int>(value));
    case QELbase::kTypeUInt:
      return newPrim<unsigned int>(roundInto<unsigned int>(value));
    case QELbase::kTypeShort:
      return newPrim<short>(roundInto<short>(value));
    case QELbase::kTypeUShort:
      return newPrim<unsigned short>(roundInto<unsigned short>(value));
    case QELbase::kTypeChar:
      return newPrim<char>(roundInto<char>(value));
    case QELbase::kTypeUChar:
      return newPrim<unsigned char>(roundInto<unsigned char>(value));
    case QELbase::kTypeFloat: {
      const double limit = std::numeric_limits<float>::max();
      // A double beyond float's range must not be cast directly, so infinity becomes the largest
      // float.
      return newPrim<float>(std::isnan(value) ? 0.0f : float(std::clamp(value, -limit, limit)));
    }
    case QELbase::kTypeBool:
      return newPrim<bool>(std::fabs(value) >= kTiny);
    default:
      return nullptr;
  }
}

}  // namespace

// The alias texts being followed on this thread, with the container each is
// read from; a text met again, or one hop too many, reads as absent.
class TransformContainer::AliasGuard {
 public:
  // Steps are compared by the characters of the text and by container, so the same text may be
  // followed again in another container. The stack keeps a pointer to the text, which must
  // therefore outlive the guard.
  AliasGuard(const TransformContainer* target, const TLabel& text) {
    if (s_depth >= kMaxAliasDepth) return;
    for (int32_t i = 0; i < s_depth; ++i)
      if (s_stack[i].target == target && *s_stack[i].text == TLabelArg(text)) return;
    s_stack[s_depth++] = {target, &text};
    m_entered = true;
  }
  ~AliasGuard() {
    // Pops only what this guard pushed; a refused guard must leave the steps of its callers in
    // place.
    if (m_entered) --s_depth;
  }
  AliasGuard(const AliasGuard&) = delete;
  AliasGuard& operator=(const AliasGuard&) = delete;
  bool entered() const { return m_entered; }

 private:
  struct Step {
    const TransformContainer* target;
    const TLabel* text;
  };
  static thread_local Step s_stack[kMaxAliasDepth];
  static thread_local int32_t s_depth;
  bool m_entered = false;
};

thread_local TransformContainer::AliasGuard::Step TransformContainer::AliasGuard::s_stack[kMaxAliasDepth];
thread_local int32_t TransformContainer::AliasGuard::s_depth = 0;

// The name list is owned by the container and destroyed with it.
TransformContainer::TransformContainer() : m_transformNames(QEL_NEW HashedParamList()) {}

TransformContainer::~TransformContainer() { QELbase::destroy(m_transformNames); }

// The pivot is the origin, whatever the name.
Vector* TransformContainer::getMeshPivot(Vector* out, TLabelArg) {
  out->set(0.0, 0.0, 0.0);
  return out;
}

Control* TransformContainer::getParamControl(TLabelArg name, bool searchUp) {
  return findControl(name, searchUp);
}

QELbase::TransformMatrix* TransformContainer::getMeshTransform(TLabelArg, bool) { return nullptr; }

const TLabel* TransformContainer::keyForName(TLabelArg name) const {
  return textOf(m_transformNames->getParamRef("", &name));
}

// True is the answer that can cost only time. On false evaluateTransformFunction skips every
// sub-parameter, so false is right only when no such name can be found.
bool TransformContainer::mayFindNamesStarting(TLabelArg, bool) { return true; }

// A name with a separator is looked up as a path: such a prefix may bind anything.
bool TransformContainer::mayBindNamesStarting(TLabelArg prefix) const {
  return prefix.find(0, "/") >= 0 || m_transformNames->anyNameStartsWith(prefix);
}

// A name already bound to a text gets the new key in place. One bound to something else is left as
// it is. A new text is released to the list only when add succeeds; otherwise Owned frees it.
void TransformContainer::bindName(TLabelArg name, TLabelArg key) {
  if (auto* existing = const_cast<TLabel*>(keyForName(name))) {
    *existing = TLabel(key);
    return;
  }
  if (m_transformNames->exists("", &name)) return;
  QELbase::Owned<TLabel> text(QEL_NEW TLabel(key));
  if (m_transformNames->add(QELapi::TextRef(name), text.get(), false)) text.release();
}

// A text that starts with "/" is read from the instance, and any other from this container.
// Without an instance the first kind has no target and reads as absent.
TransformContainer* TransformContainer::aliasTarget(const TLabel& text) {
  if (!text.startsWith("/")) return this;
  Instance* instance = getInstance();
  return instance ? static_cast<TransformContainer*>(instance) : nullptr;
}

template <class Read>
bool TransformContainer::followAlias(const TLabel& text, Read&& read) {
  TransformContainer* target = aliasTarget(text);
  if (!target) return false;
  // The guard must live until read returns, so that nested hops see this one. If "a" holds the
  // text "b" and "b" holds "a", reading "a" follows "b", then "a", then meets "b" again and gives
  // false.
  const AliasGuard guard(target, text);
  return guard.entered() && read(*target);
}

QELapi::Param* TransformContainer::getParamValue(TLabelArg name, bool searchUp) {
  Control* control = findControl(name, searchUp);
  QELapi::Param* value = control ? control->getValue() : nullptr;
  // This return must come before the lookups below. They call this function again with a longer
  // name, "use x", then "use use x", and the chain ends only because a name without a value stops
  // here.
  if (!value) return nullptr;
  // For a list or combo control named "x", a non-zero int in "x rand seed" replaces the chosen
  // value by an item picked from that seed. Zero, or a seed of another type, keeps the control's
  // own value.
  if (BoxControl* box = boxOf(control)) {
    const QELapi::Param* seed = getParamValue(subName(name, "rand seed"), searchUp);
    if (seed && seed->typeCode() == uint32_t(QELbase::kTypeInt) && primValue<int>(seed) != 0)
      // Borrowed and read only, as every value handed out here.
      value = const_cast<TLabel*>(box->randomItem(uint32_t(primValue<int>(seed))));
  }
  TLabel useName;
  useName.format("use %Ts", &name);
  const QELapi::Param* use = getParamValue(useName, searchUp);
  // Only an int 0 hides the value. A missing "use x" or one of another type leaves it visible.
  if (use && use->typeCode() == uint32_t(QELbase::kTypeInt) && primValue<int>(use) == 0) return nullptr;
  return value;
}

bool TransformContainer::vectorAngle(const TLabel& text, bool searchUp, double* out) {
  // "vector angle" has 12 characters, and what follows is carried over with its space: "vector
  // angle left" reads "vector angle axis left", "vector angle zero vector left" and "vector angle
  // direction vector left". These must hold vectors themselves; texts are not followed here.
  const TLabelArg rest = text.suffix(12);
  Vector axis, zero, direction;
  TLabel name;
  name.format("%s%Ts", "vector angle axis", &rest);
  if (!vectorOf(getParamValue(name, searchUp), &axis)) return false;
  name.format("%s%Ts", "vector angle zero vector", &rest);
  if (!vectorOf(getParamValue(name, searchUp), &zero)) return false;
  name.format("%s%Ts", "vector angle direction vector", &rest);
  if (!vectorOf(getParamValue(name, searchUp), &direction)) return false;
  const double d[3] = {direction.getX(), direction.getY(), direction.getZ()};
  // Without a direction there is no angle to measure, so the result is 0 and still counts as
  // found.
  if (std::fabs(d[0]) < kTiny && std::fabs(d[1]) < kTiny && std::fabs(d[2]) < kTiny) {
    *out = 0.0;
    return true;
  }
  const double a[3] = {zero.getX(), zero.getY(), zero.getZ()};
  const double n[3] = {axis.getX(), axis.getY(), axis.getZ()};
  double angle = QELbase::TransformMatrix::angleBetween(a, d, n);
  // Brings large angles to the negative side: 270 becomes -90, while 180 stays.
  if (angle > 180.0) angle -= 360.0;
  *out = angle;
  return true;
}

// Gives the value before the name's own sub-parameters are applied. An alias is read through
// getReal, so the adjustments of the other name are already in it. The "vector angle" test must
// come before the alias step, which would take that text for a name.
bool TransformContainer::getBaseReal(TLabelArg name, bool searchUp, double* out) {
  const QELapi::Param* p = getParamValue(name, searchUp);
  if (!p) return false;
  if (numberOf(p, out)) return true;
  const TLabel* text = textOf(p);
  if (!text) return false;
  if (text->startsWith("vector angle")) return vectorAngle(*text, searchUp, out);
  return followAlias(*text, [&](TransformContainer& target) { return target.getReal(*text, searchUp, out); });
}

bool TransformContainer::getReal(TLabelArg name, bool searchUp, double* out) {
  const int32_t length = name.length();
  // Names ending in "time" come from the client's clock and get no sub-parameters. For "mesh time"
  // the last four characters are cut and "mesh num time steps" is read, with 1 as the default.
  // That name ends in "steps", so the call does not come back here. With time 25, 10 steps and
  // plain cycling the result is 5.
  if (length >= 4 && name.endsWith("time")) {
    Instance* instance = getInstance();
    QELapi::ClientInstance* client = instance ? instance->getClientInstance() : nullptr;
    if (!client) return false;
    const int32_t t = client->getTime();
    *out = t;
    TLabel countName;
    countName.assignRange(name, 0, length - 4);
    countName.append("num time steps");
    double count = 1.0;
    getReal(countName, searchUp, &count);
    *out = getFrame(t, roundToInt(count));
    return true;
  }
  if (!getBaseReal(name, searchUp, out)) return false;
  evaluateTransformFunction(name, searchUp, out);
  return true;
}

void TransformContainer::applyFunctions(TLabelArg name, bool searchUp, double* value) {
  // The pass with -1 reads "x function", the next ones "x function 0", "x function 1" and so on,
  // up to the first that is missing. Without the plain name the numbered ones are not reached.
  // Each function works on the result of the one before.
  for (int32_t i = -1;; ++i) {
    const TLabel* f = textOf(
        getParamValue(i < 0 ? subName(name, "function") : numberedName(name, "function", i), searchUp));
    if (!f) return;
    double& v = *value;
    using QELbase::TransformMatrix;
    // Angles are in degrees, so "sin" of 90 gives 1. The clamps keep asin and acos inside their
    // domain, and a logarithm of zero or less gives 0. An unknown word changes nothing, and the
    // loop goes on.
    if (*f == "abs")
      v = std::fabs(v);
    else if (*f == "sin")
      v = std::sin(TransformMatrix::degreesToRadians(v));
    else if (*f == "cos")
      v = std::cos(TransformMatrix::degreesToRadians(v));
    else if (*f == "tan")
      v = std::tan(TransformMatrix::degreesToRadians(v));
    else if (*f == "asin")
      v = TransformMatrix::radiansToDegrees(std::asin(std::clamp(v, -1.0, 1.0)));
    else if (*f == "acos")
      v = TransformMatrix::radiansToDegrees(std::acos(std::clamp(v, -1.0, 1.0)));
    else if (*f == "atan")
      v = TransformMatrix::radiansToDegrees(std::atan(v));
    else if (*f == "log")
      v = std::log(v <= 0.0 ? 1.0 : v);
    else if (*f == "log10")
      v = std::log10(v <= 0.0 ? 1.0 : v);
  }
}

// The plain name is optional and replaces the initial value; numbered ones multiply in until the
// first gap. With "x factor" 2, "x factor 0" 3 and "x factor 2" 5 the result is 6, because "x
// factor 1" is missing.
double TransformContainer::product(TLabelArg name, const char* word, bool searchUp, double initial) {
  double result = initial;
  getReal(subName(name, word), searchUp, &result);
  for (int32_t i = 0;; ++i) {
    double factor;
    if (!getReal(numberedName(name, word, i), searchUp, &factor)) return result;
    result *= factor;
  }
}

// Reads names as product does, including the stop at the first gap, but adds and starts from 0.
double TransformContainer::sum(TLabelArg name, const char* word, bool searchUp) {
  double result = 0.0;
  getReal(subName(name, word), searchUp, &result);
  for (int32_t i = 0;; ++i) {
    double term;
    if (!getReal(numberedName(name, word, i), searchUp, &term)) return result;
    result += term;
  }
}

// The order is fixed: random draw, functions, power, factors, terms, limits. The early exit adds
// 0.0 because that turns -0.0 into 0.0, as the full calculation would.
void TransformContainer::evaluateTransformFunction(TLabelArg name, bool searchUp, double* value) {
  // Without any sub-parameter the steps below leave 1 / 1 * value + 0 - 0.
  if (!mayFindNamesStarting(subName(name, ""), searchUp)) {
    *value += 0.0;
    return;
  }
  double seed;
  if (getReal(subName(name, "rand seed"), searchUp, &seed)) {
    double low = 0.0, high = 0.0;
    getReal(subName(name, "rand min"), searchUp, &low);
    getReal(subName(name, "rand max"), searchUp, &high);
    // Both halves of the double are folded into the seed, so fractions count: 1.0 gives 0x3FF00000
    // and 1.5 gives 0x3FF80000. The draw replaces the incoming value; a range that is empty or
    // reversed gives the minimum.
    const uint64_t bits = std::bit_cast<uint64_t>(seed);
    const int32_t r = QELbase::Random::drawSeeded(uint32_t(bits >> 32) ^ uint32_t(bits));
    *value = low < high ? (high - low) * r / 32767.0 + low : low;
  }
  applyFunctions(name, searchUp, value);
  double power;
  if (getReal(subName(name, "power"), searchUp, &power)) *value = std::pow(*value, power);
  // A value of 4 with power 2, factor 3, nfactor 2 and term 1 becomes 3 / 2 * 16 + 1 = 25, and a
  // max of 20 then cuts it to 20.
  const double factor = product(name, "factor", searchUp, 1.0);
  const double nfactor = product(name, "nfactor", searchUp, 1.0);
  const double term = sum(name, "term", searchUp);
  const double nterm = sum(name, "nterm", searchUp);
  *value = factor / nfactor * *value + term - nterm;
  double limit;
  if (getReal(subName(name, "max"), searchUp, &limit) && *value > limit) *value = limit;
  // Applied after the maximum, so the minimum wins when the two contradict each other.
  if (getReal(subName(name, "min"), searchUp, &limit) && *value < limit) *value = limit;
}

// The vector counterpart of getBaseReal: a vector is used directly, and a text is followed through
// getVector, with that name's own factors and terms applied.
bool TransformContainer::storedVector(TLabelArg name, bool searchUp, Vector* out) {
  const QELapi::Param* p = getParamValue(name, searchUp);
  if (!p) return false;
  if (vectorOf(p, out)) return true;
  const TLabel* text = textOf(p);
  if (!text) return false;
  return followAlias(*text,
                     [&](TransformContainer& target) { return target.getVector(*text, searchUp, out); });
}

bool TransformContainer::getVector(TLabelArg name, bool searchUp, Vector* out) {
  Vector v;
  if (!storedVector(name, searchUp, &v)) return false;
  double factor = 1.0;
  getReal(subName(name, "factor"), searchUp, &factor);
  Vector term, nterm;
  getVector(subName(name, "term"), searchUp, &term);
  getVector(subName(name, "nterm"), searchUp, &nterm);
  // Numbered factors and terms end at the first gap, as in product and sum.
  for (int32_t i = 0;; ++i) {
    double f;
    if (!getReal(numberedName(name, "factor", i), searchUp, &f)) break;
    factor *= f;
  }
  for (const char* word : {"term", "nterm"}) {
    Vector& total = word[0] == 't' ? term : nterm;
    for (int32_t i = 0;; ++i) {
      Vector part;
      if (!getVector(numberedName(name, word, i), searchUp, &part)) break;
      total.set(total.getX() + part.getX(), total.getY() + part.getY(), total.getZ() + part.getZ());
    }
  }
  // With (1, 2, 3), factor 2 and term (1, 0, 0) this gives (3, 4, 6). Each axis then passes
  // through evaluateTransformFunction under its own name, so "pos x max" limits just the x part of
  // "pos". A value stored as "pos x" itself is not read.
  double x = factor * v.getX() + term.getX() - nterm.getX();
  double y = factor * v.getY() + term.getY() - nterm.getY();
  double z = factor * v.getZ() + term.getZ() - nterm.getZ();
  TLabel axis;
  axis.format("%Ts x", &name);
  evaluateTransformFunction(axis, searchUp, &x);
  axis.format("%Ts y", &name);
  evaluateTransformFunction(axis, searchUp, &y);
  axis.format("%Ts z", &name);
  evaluateTransformFunction(axis, searchUp, &z);
  out->set(x, y, z);
  return true;
}

int32_t TransformContainer::roundToInt(double value) { return roundInto<int32_t>(value); }

// Read through getReal, so a setting may be an alias or have sub-parameters. It truncates where
// getReal's step count is rounded: 2.9 gives frame 2. The clamp keeps the cast defined.
int32_t TransformContainer::frameSetting(const char* name, int32_t absent) {
  double value = absent;
  getReal(name, true, &value);
  if (std::isnan(value)) return 0;
  return int32_t(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

int32_t TransformContainer::getFrame(int32_t t, int32_t frameCount) {
  // At least 1, because it is a divisor below. The arithmetic is 64-bit so that adding offsets to
  // t cannot overflow.
  const int64_t n = std::max(frameCount, 1);
  if (frameSetting("ping pong", 0) != 0) {
    int64_t s = std::clamp<int64_t>(frameSetting("ping pong start frame", 0), 0, n - 1);
    int64_t e = frameSetting("ping pong end frame", 0);
    const int64_t begin = frameSetting("ping pong begin frame", 0);
    int64_t rev = 0;
    // An end before the start means that the first sweep runs backwards. The bounds are put in
    // order, and rev shifts the parity of the sweeps by one.
    if (e < s) {
      std::swap(s, e);
      rev = 1;
    }
    e = std::min(e, n - 1);
    // A range of one frame stands still; it would also make e - s, the divisor below, zero.
    if (s >= e) return int32_t(s);
    const int64_t b = std::clamp(begin, s, e);
    const int64_t k = t + (rev ? e - b : b - s);
    const int64_t r = k % (e - s);
    const int64_t q = k / (e - s) + rev;
    // Even sweeps run up and odd ones down. With frames 0 to 3 and begin 0, times 0 to 6 give 0,
    // 1, 2, 3, 2, 1, 0. With start 3, end 0 and begin 3, times 0 to 4 give 3, 2, 1, 0, 1.
    return int32_t(q % 2 != 0 ? e - r : s + r);
  }
  // Wraps around the frame count: time 12 with 10 frames and start frame 3 gives 5.
  if (const int32_t cycle = frameSetting("cycle", 0); cycle != 0)
    return int32_t((t % n + frameSetting("cycle start frame", 0)) % n);
  int32_t still = frameSetting("cycle end frame", -1);
  // -1 stands for an absent setting, so "current frame" is the second choice and frame 0 the last.
  if (still == -1) still = frameSetting("current frame", -1);
  return std::max(still, 0);
}

// Writes to the control at the end of the alias chain, in the type its value has now. It reads the
// control's value directly, so a "use x" of 0 does not hide it. True means that the value was
// offered, not that the control took it; the converted object stays owned here and is freed on
// return.
bool TransformContainer::setReal(TLabelArg name, double value) {
  Control* control = getParamControl(name, true);
  const QELapi::Param* current = control ? control->getValue() : nullptr;
  if (!current) return false;
  if (const TLabel* text = textOf(current))
    return followAlias(*text, [&](TransformContainer& target) { return target.setReal(*text, value); });
  QELbase::Owned<QELapi::Param> converted(convertedValue(current->typeCode(), value));
  if (!converted) return false;
  control->setValueIfEnabled(converted.get());
  return true;
}

void TransformContainer::logError(TLabelArg format, ...) {
  va_list args;
  va_start(args, format);
  logErrorV(format, args);
  va_end(args);
}

void TransformContainer::logErrorV(TLabelArg format, va_list args) {
  Instance* instance = getInstance();
  // The message is dropped silently unless there is an instance with an API object and an error
  // log.
  if (!instance || !instance->getAPI() || !QELbase::errorLog) return;
  QELbase::errorLog->addV(format, args);
}
