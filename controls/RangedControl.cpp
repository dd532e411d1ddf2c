/*
 * Keeps a number with its default, two limits and a unit kind, and moves them between dialog,
 * text, parameter list and binary stream. setValue clamps a new number to the limits, while setMin
 * and setMax adjust a limit that would cross the other one. Numbers are held in stored units;
 * toDisplay and fromDisplay convert them only while a dialog with units is being served.
 * Randomizing and scaling compute in double, return through fromReal and report the change before
 * and after. toStream and fromStream must keep the same field order.
 */
#include "controls/RangedControl.h"

#include <cmath>
#include <istream>
#include <ostream>
#include <type_traits>

#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/Random.h"
#include "base/Types.h"
#include "controls/ClassForms.h"
#include "controls/ControlContainer.h"
#include "controls/DialogItems.h"
#include "controls/EditControl.h"
#include "controls/MultiEffect.h"
#include "controls/StoredForm.h"
#include "controls/Units.h"

namespace {

// The index of a word is the value held in m_units and written to the binary form, so reordering
// the words would change what stored controls mean.
constexpr const char* kUnitWords[] = {"noUnits", "linearUnits", "angularUnits", "velocityUnits"};
// An absolute distance: with skipIfEqual, 2.0005 over 2.0 is dropped and 2.002 is stored.
constexpr double kRealTolerance = 0.001;

// The unit kind of a word, -1 for none.
int32_t unitOfWord(const TLabel& word) {
  for (int32_t i = 0; i < 4; ++i) {
    if (word == TLabelArg(kUnitWords[i])) return i;
  }
  return -1;
}

template <class T>
bool isNan(T number) {
  // Integers have no NaN and fall through to false.
  if constexpr (std::is_floating_point_v<T>) return std::isnan(number);
  return false;
}

template <class T>
int32_t writeNumber(std::ostream& out, int64_t* at, T number) {
  if constexpr (std::is_floating_point_v<T>) {
    // Here the position is advanced by hand, and only on success; a negative result is an error
    // and leaves it as it was.
    const int32_t r = QELbase::writeField(out, *at, number);
    if (r >= 0) *at += r;
    return r;
  } else {
    return QELcontrols::writeU32(out, at, uint32_t(number));
  }
}

}  // namespace

// Value and limits.

template <class Base, class T>
int32_t RangedControl<Base, T>::setValue(const QELapi::Param* param, bool skipIfEqual) {
  T given{};
  // NaN has to be refused here, because it compares false with both limits and would be stored
  // unclamped.
  if (!QELcontrols::paramAs(param, &given) || isNan(given)) return 0;
  // The comparison uses the number as given, before clamping. With a maximum and value of 10, a
  // given 12 is not equal, so 10 is stored again and the result is 1.
  if (skipIfEqual) {
    if constexpr (std::is_floating_point_v<T>) {
      if (std::fabs(given - number()) < kRealTolerance) return 0;
    } else if (given == number()) {
      return 0;
    }
  }
  // The result 1 tells the caller that a limit was stored in place of the given number; 0 covers
  // stored, skipped and refused input alike.
  if (minimum() > given) {
    this->storeValue(minimum());
    return 1;
  }
  if (given > maximum()) {
    this->storeValue(maximum());
    return 1;
  }
  this->storeValue(given);
  return 0;
}

template <class Base, class T>
int32_t RangedControl<Base, T>::setNumber(T given) {
  return QELbase::noThrow(int32_t(-1), [&] {
    // The number is wrapped as a parameter so that it takes the same route as other values,
    // including the enabled check; -1 is the result on an exception.
    const Number v(given);
    return this->setValueIfEnabled(&v);
  });
}

template <class Base, class T>
void RangedControl<Base, T>::setMin(const QELapi::Param* param) {
  T given{};
  if (!QELcontrols::paramAs(param, &given) || isNan(given)) return;
  // A minimum above the maximum is lowered to it: with a maximum of 10, a given 15 becomes 10. The
  // current value is not clamped again when a limit moves.
  m_min.setValue(given > maximum() ? maximum() : given);
}

template <class Base, class T>
void RangedControl<Base, T>::setMax(const QELapi::Param* param) {
  T given{};
  if (!QELcontrols::paramAs(param, &given) || isNan(given)) return;
  // The mirror case: with a minimum of 5, a given 3 becomes 5.
  m_max.setValue(given < minimum() ? minimum() : given);
}

template <class Base, class T>
void RangedControl<Base, T>::assignRange(const RangedControl& other) {
  if (&other == this) return;
  setMin(&other.m_min);
  setMax(&other.m_max);
  m_units = other.m_units;
  Control::assign(other);
}

template <class Base, class T>
MultiEffect* RangedControl<Base, T>::createEffect() const {
  auto* effect = QEL_NEW RangeMultiEffect();
  // A new effect has value type 0; its limits have to be of this control's number type, so the
  // type is set before the effect is handed out.
  effect->setValueType(Number::kTypeCode);
  return effect;
}

template <class Base, class T>
void RangedControl<Base, T>::writeIdentity(std::ostream& out, int32_t* offset) const {
  Control::writeIdentity(out, offset);
  // offset carries either the next write position or a negative error, so a failure in the base
  // part must end the work before it is taken as a position.
  if (*offset < 0) return;
  int64_t at = *offset;
  int32_t r = writeNumber(out, &at, minimum());
  if (r >= 0) r = writeNumber(out, &at, maximum());
  if (r >= 0) r = QELcontrols::writeU32(out, &at, m_units);
  *offset = r < 0 ? r : int32_t(at);
}

// Randomizing and scaling.

template <class Base, class T>
T RangedControl<Base, T>::fromReal(double real) {
  if constexpr (std::is_floating_point_v<T>) {
    return T(real);
  } else {
    // A plain cast would cut off the fraction.
    return QELcontrols::roundedInt(real);
  }
}

template <class Base, class T>
void RangedControl<Base, T>::getRandomSettings(double* current, double* min, double* max, double* low,
                                               double* high) const {
  *current = double(number());
  *min = double(minimum());
  *max = double(maximum());
  // Looks for a control in the same container whose key is built from this control's key label. No
  // container, no such control or a value that does not convert gives the fallback.
  const auto limitOf = [&](const char* format, double fallback) {
    ControlContainer* container = this->container();
    if (!container) return fallback;
    TLabel key;
    key.format(format, QELcontrols::textArg(this->keyLabel()));
    const Control* other = container->findByKey(TLabelArg(key));
    T given{};
    return other && QELcontrols::paramAs(other->getValue(), &given) ? double(given) : fallback;
  };
  *low = limitOf("Random %Ts Minimum", std::fabs(*min) >= double(kNoMax) ? *current / 2 : *min);
  *high = limitOf("Random %Ts Maximum", std::fabs(*max) >= double(kNoMax) ? *current * 2 : *max);
}

template <class Base, class T>
void RangedControl<Base, T>::randomizeInRange(double low, double high) {
  // Narrows the requested range to the limits: with limits 0 to 10, a request of -5 to 8 becomes 0
  // to 8. Both reports carry the narrowed numbers.
  if (double(minimum()) > low) low = double(minimum());
  if (high > double(maximum())) high = double(maximum());
  this->reportChange(true, kChangeRandomRange, low, high);
  const float fraction = float(QELbase::Random::next()) / float(QELbase::Random::kMaximum);
  // Linear between the two ends: for 0 to 8, a fraction of 0.25 gives 2.
  const Number v(fromReal(low + (high - low) * double(fraction)));
  this->setValueIfEnabled(&v);
  this->reportChange(false, kChangeRandomRange, low, high);
}

template <class Base, class T>
void RangedControl<Base, T>::scaleValue(double factor) {
  // The reports form a pair, true before and false after; the second follows even if the value did
  // not change.
  this->reportChange(true, kChangeScale, factor);
  const Number v(fromReal(double(number()) * factor));
  this->setValueIfEnabled(&v);
  this->reportChange(false, kChangeScale, factor);
}

// Display units.

template <class Base, class T>
const Units* RangedControl<Base, T>::dialogUnits() const {
  const QELcontrols::ServingDialog* dialog = this->currentDialog();
  // Null outside a served dialog or when the dialog has no units. The conversions then return
  // their argument unchanged and unitName gives an empty name.
  return dialog ? dialog->units() : nullptr;
}

template <class Base, class T>
T RangedControl<Base, T>::toDisplay(T stored) const {
  const Units* units = dialogUnits();
  if (!units) return stored;
  if constexpr (std::is_floating_point_v<T>) {
    return units->scale(stored, int32_t(m_units));
  } else {
    return units->scaleInt(stored, int32_t(m_units));
  }
}

template <class Base, class T>
T RangedControl<Base, T>::fromDisplay(T shown) const {
  const Units* units = dialogUnits();
  if (!units) return shown;
  // Must use the same unit kind as toDisplay, or showing a number and committing it unedited would
  // change it.
  if constexpr (std::is_floating_point_v<T>) {
    return units->unscale(shown, int32_t(m_units));
  } else {
    return units->unscaleInt(shown, int32_t(m_units));
  }
}

template <class Base, class T>
TLabelArg RangedControl<Base, T>::unitName() const {
  const Units* units = dialogUnits();
  return units ? units->getName(int32_t(m_units)) : TLabelArg("");
}

// Text form.

template <class Base, class T>
bool RangedControl<Base, T>::readNumber(QELbase::Creator& creator, T* read) {
  if constexpr (std::is_floating_point_v<T>) {
    double real = 0;
    // Reads into a local first, so the caller's number stays untouched on failure.
    if (!creator.readReal(real, true)) return false;
    *read = real;
  } else {
    int32_t whole = 0;
    if (!creator.readInteger(whole, true)) return false;
    *read = whole;
  }
  return true;
}

template <class Base, class T>
bool RangedControl<Base, T>::readLimit(QELbase::Creator& creator, const char* has, const char* none, T unlimited,
                                       const char* error, T* limit) {
  TLabel word;
  creator.readToken(word);
  // The "none" word stands alone and no number is read after it; "noMin" gives kNoMin, while
  // "hasMin 5" gives 5.
  if (word == TLabelArg(none)) {
    *limit = unlimited;
    return true;
  }
  if (word == TLabelArg(has)) return readNumber(creator, limit);
  creator.report(QELbase::TokenStream::kError, error);
  return false;
}

template <class Base, class T>
bool RangedControl<Base, T>::readText(QELapi::Creator& api) {
  return QELbase::noThrow(false, [&]() -> bool {
    QELbase::Creator* creator = QELbase::Creator::fromApi(api);
    // Reads in a fixed order: base part, number, minimum, maximum, unit word, as in "5 hasMin 0
    // hasMax 10 linearUnits", which gives unit kind 1. A failure midway returns false but keeps
    // what was already set.
    if (!creator || !Control::readText(api)) return false;
    T read{};
    if (!readNumber(*creator, &read)) return false;
    const Number v(read);
    // The text has one number here, which becomes both the value and the default.
    this->setValueAndDefault(&v);
    T limit{};
    if (!readLimit(*creator, "hasMin", "noMin", kNoMin, "Expected hasMin or noMin", &limit)) return false;
    const Number min(limit);
    setMin(&min);
    if (!readLimit(*creator, "hasMax", "noMax", kNoMax, "Expected hasMax or noMax", &limit)) return false;
    const Number max(limit);
    setMax(&max);
    TLabel word;
    creator->readToken(word);
    const int32_t units = unitOfWord(word);
    if (units < 0) {
      creator->report(QELbase::TokenStream::kError,
                      "Expected [angularUnits | linearUnits | velocityUnits | noUnits]");
      return false;
    }
    m_units = uint32_t(units);
    return true;
  });
}

template <class Base, class T>
void RangedControl<Base, T>::writeText(std::ostream& out, int32_t level, QELapi::PrintOptions* options) const {
  QELbase::noThrow(false, [&]() -> bool {
    this->writeValueText(out, level, options);
    out << QELcontrols::kLineEnd;
    QELcontrols::writeIndent(out, level);
    this->defaultValue().writeText(out, 0, options);
    // A limit equal to the unlimited mark is written as a word alone, which readLimit turns back
    // into the mark. An integer with minimum 0, no maximum and kind 1 ends in "hasMin 0 noMax
    // linearUnits".
    if (minimum() == kNoMin) {
      out << " noMin";
    } else {
      out << " hasMin ";
      m_min.writeText(out, 0, options);
    }
    if (maximum() == kNoMax) {
      out << " noMax";
    } else {
      out << " hasMax ";
      m_max.writeText(out, 0, options);
    }
    // A kind without a word (a host may set any code) is written as none.
    out << ' ' << kUnitWords[m_units < 4 ? m_units : 0];
    return true;
  });
}

template <class Base, class T>
bool RangedControl<Base, T>::readParamList(QELapi::ParamList& list) {
  if (!Control::readParamList(list)) return false;
  return QELbase::noThrow(false, [&]() -> bool {
    T read{};
    // The only entry required here; missing limits become unlimited.
    if (!QELcontrols::entryAs(list, "default", &read)) return false;
    const Number v(read);
    this->setValueAndDefault(&v);
    const Number min(QELcontrols::entryAs(list, "min", &read) ? read : kNoMin);
    m_min.setValue(kNoMin);
    setMin(&min);
    const Number max(QELcontrols::entryAs(list, "max", &read) ? read : kNoMax);
    m_max.setValue(kNoMax);
    setMax(&max);
    TLabel word;
    // Reset first, so that a list without "units" does not keep an earlier kind. An unknown word
    // fails the read and leaves 0.
    m_units = 0;
    if (QELcontrols::entryAs(list, "units", &word)) {
      const int32_t units = unitOfWord(word);
      if (units < 0) return false;
      m_units = uint32_t(units);
    }
    return true;
  });
}

// Binary form.

template <class Base, class T>
int32_t RangedControl<Base, T>::size() const {
  const int32_t base = Control::size();
  if (base < 0) return base;
  // Four numbers and the u32 unit kind: 20 bytes for a 4-byte integer, 36 for an 8-byte real. The
  // sum is 64-bit so that it cannot overflow before the limit check.
  const int64_t total = int64_t(base) + 4 * int64_t(sizeof(T)) + 4;
  return total > QELbase::kMaxStreamOffset ? kStreamBeyondLimit : int32_t(total);
}

template <class Base, class T>
int32_t RangedControl<Base, T>::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    int32_t r = Control::toStream(out, offset);
    if (r < 0) return r;
    int64_t at = int64_t(offset) + r;
    // This order is the stored layout: value, default, minimum, maximum, then the unit kind.
    for (T n : {number(), this->defaultValue().get(), minimum(), maximum()}) {
      if ((r = writeNumber(out, &at, n)) < 0) return r;
    }
    if ((r = QELcontrols::writeU32(out, &at, m_units)) < 0) return r;
    // The count covers the base part too, since at started behind it.
    return int32_t(at - offset);
  });
}

template <class Base, class T>
int32_t RangedControl<Base, T>::fromStream(std::istream& in, int32_t offset, uint32_t storedCode) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    QELbase::Span span;
    int32_t r = this->readBasePart(in, offset, storedCode, &span);
    if (r < 0) return r;
    // The fields are taken as stored: no clamping, no ordering of the limits.
    for (Number* field : {&this->value(), &this->defaultValue(), &m_min, &m_max}) {
      T stored{};
      // A short or failed read returns at once; fields already read keep their new numbers.
      if ((r = span.read(stored)) < 0) return r;
      field->setValue(stored);
    }
    if ((r = span.read(m_units)) < 0) return r;
    return int32_t(span.position() - offset);
  });
}

// The template bodies are visible only in this source, so a new base or number type has to be
// added here.
template class RangedControl<EditControl, int>;
template class RangedControl<EditControl, double>;
template class RangedControl<Control, int>;
