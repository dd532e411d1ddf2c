/*
 * Lets the value of one control change another: an effect tests the source's value against its
 * operands, finds the target by key in the container, and hands it the effect's value or carries
 * out the command that a reserved text stands for. The base class owns its operands and value and
 * moves them through a text, a description-list and a binary form. Two subclasses supply the test,
 * equality with a condition or an inclusive range, and both compare only values whose type code
 * equals the stored value type.
 */
#include "controls/MultiEffect.h"

#include <algorithm>
#include <limits>
#include <ostream>

#include "base/Creator.h"
#include "base/PrimParam.h"
#include "base/Types.h"
#include "controls/Control.h"
#include "controls/ControlContainer.h"
#include "controls/StoredForm.h"

namespace {

constexpr uint32_t kInt = QELbase::kTypeInt;
constexpr uint32_t kReal = QELbase::kTypeDouble;
constexpr uint32_t kText = QELbase::kTypeString;
constexpr const char* kSuffix = "__QEL:suffix:";
// Both length constants must match their prefixes, 13 and 12 characters, because actOnText() reads
// the rest of the text from that index.
constexpr int32_t kSuffixLength = 13;
constexpr const char* kAspect = "__QEL:aspect";
constexpr int32_t kAspectLength = 12;
// The word that stands for a missing value in the text form.
constexpr const char* kNoValue = "NULL";

// Shared by all effects on the thread rather than kept per effect, so a loop that runs through
// several effects reaches the cap too.
thread_local int32_t t_firingDepth = 0;

bool isText(const TLabel& text, const char* word) { return text == TLabelArg(word); }

// Saturating decimal integer at the start of the text (after blanks), 0
// without digits.
int32_t leadingInteger(const TLabel& text, int32_t start) {
  int32_t i = start;
  const int32_t n = text.length();
  while (i < n && text.charAt(i) == ' ') ++i;
  bool negative = false;
  if (i < n && (text.charAt(i) == '-' || text.charAt(i) == '+')) negative = text.charAt(i++) == '-';
  int64_t value = 0;
  for (; i < n && text.charAt(i) >= '0' && text.charAt(i) <= '9'; ++i) {
    // The cap at 4294967296 keeps the next multiplication inside 64 bits and still lies beyond
    // both int32 limits, so the clamp below gives the right end: "99999999999" becomes 2147483647,
    // and with a minus sign -2147483648.
    value = std::min<int64_t>(value * 10 + (text.charAt(i) - '0'), int64_t(1) << 32);
  }
  if (negative) value = -value;
  value =
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  return int32_t(value);
}

// One nested firing, counted per thread so chains of effects stop at the cap.
class Firing {
 public:
  Firing() { ++t_firingDepth; }
  ~Firing() { --t_firingDepth; }
  Firing(const Firing&) = delete;
  Firing& operator=(const Firing&) = delete;
  bool allowed() const { return t_firingDepth <= MultiEffect::kMaxFiringDepth; }
};

}  // namespace

MultiEffect::~MultiEffect() {
  for (QELapi::Param*& operand : m_operands) QELbase::destroy(operand);
  QELbase::destroy(m_value);
}

// Everything that can fail happens before the effect changes.
bool MultiEffect::setEffect(TLabelArg targetKey, const QELapi::Param* value) {
  TLabel key;
  key.takeOver(targetKey);
  // The clone is made before the old value is destroyed, so the caller may pass a value that this
  // effect itself holds.
  QELbase::Owned<QELapi::Param> copy(value ? value->clone() : nullptr);
  if (value && !copy) return false;
  QELbase::destroy(m_value);
  m_value = copy.release();
  m_target = std::move(key);
  return true;
}

// The array must hold m_operandCount entries; a null entry empties that operand. The effect takes
// clones, so the caller keeps its own objects.
bool MultiEffect::setOperands(const QELapi::Param* const* operands, TLabelArg targetKey,
                              const QELapi::Param* value) {
  QELbase::Owned<QELapi::Param> copies[2];
  for (int32_t i = 0; i < m_operandCount; ++i) {
    if (!operands[i]) continue;
    copies[i].reset(operands[i]->clone());
    if (!copies[i]) return false;
  }
  // This is the last step that can fail. After it only pointers move, so a false return leaves the
  // target, the value and the operands as they were.
  if (!setEffect(std::move(targetKey), value)) return false;
  for (int32_t i = 0; i < m_operandCount; ++i) replaceOperand(i, copies[i].release());
  return true;
}

// The value type is taken over even when the cloning fails, so this suits a fresh object that can
// be dropped, as both clone() methods do.
bool MultiEffect::copyFrom(const MultiEffect& other) {
  m_valueType = other.m_valueType;
  return setOperands(other.m_operands, TLabelArg(other.m_target), other.m_value);
}

// Firing.

void MultiEffect::apply(Control* source, ControlContainer* container) {
  // The test runs before the target lookup, so an effect whose condition does not hold costs no
  // search. A missing target or an empty value ends the firing quietly.
  if (!source || !container || !test(source->getValue())) return;
  Control* target = container->findByKey(m_target);
  if (!target || !m_value) return;
  // The guard counts this firing before the check and uncounts it on every way out, including the
  // refusal. The outermost firing therefore sees a depth of 1, and kMaxFiringDepth nested firings
  // may still act.
  const Firing firing;
  if (!firing.allowed()) return;
  act(source, target);
}

void MultiEffect::act(Control* source, Control* target) {
  // The type code check is what makes the cast to TLabel valid; a value of another type is handed
  // over as it is and has no reserved meanings.
  if (m_value->typeCode() == kText) return actOnText(source, target, static_cast<const TLabel&>(*m_value));
  target->setValueIfEnabled(m_value);
}

// The reserved words must match the whole text, while the suffix and aspect forms match by prefix.
// A text that equals a reserved word therefore cannot be given to a target as a plain value.
void MultiEffect::actOnText(Control* source, Control* target, const TLabel& text) {
  if (isText(text, "myValue")) {
    target->setValueIfEnabled(source->getValue());
  } else if (isText(text, "currValue")) {
    // Announces the present value again without setting it, so this branch does not pass through
    // setValueIfEnabled().
    target->valueChanged(target->getValue());
  } else if (isText(text, "defaultValue")) {
    target->setValueIfEnabled(target->getDefault());
  } else if (isText(text, "disable")) {
    target->setEnabled(false);
  } else if (isText(text, "enable")) {
    target->setEnabled(true);
  } else if (text.startsWith(kSuffix)) {
    const QELapi::Param* current = target->getValue();
    // Only a text can be extended; a target with no value or with one of another type is left
    // alone.
    if (!current || current->typeCode() != kText) return;
    // Works on a copy because getValue() returns the target's own object, and the change has to
    // reach the target through setValueIfEnabled().
    TLabel extended(static_cast<const TLabel&>(*current));
    extended.append(text.suffix(kSuffixLength));
    target->setValueIfEnabled(&extended);
  } else if (text.startsWith(kAspect) && target->aspectReceiver()) {
    // For "__QEL:aspect4x3" the "x" is found at index 13, the width 4 is read from index 12 and
    // the height 3 from index 14. Without an "x" the height is 0. A target that has no aspect
    // receiver gets the whole text as an ordinary value in the last branch.
    const int32_t x = text.find(kAspectLength, "x");
    target->aspectReceiver()->setImageWidth(leadingInteger(text, kAspectLength));
    target->aspectReceiver()->setImageHeight(x < 0 ? 0 : leadingInteger(text, x + 1));
  } else {
    target->setValueIfEnabled(&text);
  }
}

// Text form.

QELapi::Param* MultiEffect::readTypedValue(QELbase::Creator& creator) const {
  // The operand's type is not written in the text form, so m_valueType must already be set when
  // the text is read. A type other than these three gives null, which makes readText() fail.
  if (m_valueType == kInt) {
    int32_t value = 0;
    return creator.readInteger(value, true) ? QEL_NEW PrimParam<int>(value) : nullptr;
  }
  if (m_valueType == kReal) {
    double value = 0;
    return creator.readReal(value, true) ? QEL_NEW PrimParam<double>(value) : nullptr;
  }
  if (m_valueType == kText) {
    QELbase::Owned<TLabel> text(QEL_NEW TLabel());
    // The label takes the creator's encoding before the quoted text is read into it.
    text->convertTo(creator.textEncoding());
    return creator.readQuoted(*text, true) ? text.release() : nullptr;
  }
  return nullptr;
}

bool MultiEffect::readText(QELapi::Creator& api) {
  return QELbase::noThrow(false, [&]() -> bool {
    QELbase::Creator* creator = QELbase::Creator::fromApi(api);
    if (!creator) return false;
    for (int32_t i = 0; i < m_operandCount; ++i) {
      // The mark allows one token of lookahead: the word for a missing operand stays consumed,
      // anything else is rewound so that readTypedValue() sees it from its start.
      creator->pushMark();
      TLabel word;
      const bool none = creator->readToken(word) && isText(word, kNoValue);
      if (none) {
        creator->popMark();
        replaceOperand(i, nullptr);
        continue;
      }
      creator->restoreMark();
      QELapi::Param* operand = readTypedValue(*creator);
      if (!operand) return false;
      replaceOperand(i, operand);
    }
    TLabel target;
    if (!creator->readQuoted(target, true)) return false;
    TLabel keyword;
    if (!creator->readToken(keyword)) {
      creator->report(QELbase::TokenStream::kError, "Expected a type name");
      return false;
    }
    // Here the missing-value word stands in place of the type name, so no value text follows it.
    if (isText(keyword, kNoValue)) return setEffect(TLabelArg(target), nullptr);
    QELbase::Owned<QELapi::Param> value(creator->create(TLabelArg("multiEffect"), TLabelArg(keyword)));
    if (!value) return false;
    // setEffect() stores a clone; the object read here is freed when its owner goes out of scope.
    return setEffect(TLabelArg(target), value.get());
  });
}

void MultiEffect::writeValueText(std::ostream& out, const QELapi::Param* value,
                                 QELapi::PrintOptions* options) {
  if (value) {
    value->writeText(out, 0, options);
  } else {
    out << kNoValue;
  }
}

// Writes the operands, the target key, then the type name and the value, in the order readText()
// expects. Operands carry no type name, since the value type fixes how they are read.
void MultiEffect::writeText(std::ostream& out, int32_t, QELapi::PrintOptions* options) const {
  QELbase::noThrow(false, [&]() -> bool {
    for (int32_t i = 0; i < m_operandCount; ++i) {
      if (i > 0) out << ' ';
      writeValueText(out, m_operands[i], options);
    }
    out << "  ";
    m_target.writeText(out, 0, options);
    if (!m_value) {
      out << ' ' << kNoValue;
      return true;
    }
    out << ' ' << QELbase::Types::typeName(int32_t(m_value->typeCode())) << ' ';
    m_value->writeText(out, 0, options);
    return true;
  });
}

// Description-list form.

bool MultiEffect::readParamList(QELapi::ParamList& list) {
  return QELbase::noThrow(false, [&]() -> bool {
    // The row is chosen by the operand count: one operand reads "condition", two read "min" and
    // "max". Unlike the text form, this form has no way to leave an operand or the value out; a
    // missing key fails the read.
    static constexpr const char* kOperandKeys[2][2] = {{"condition", nullptr}, {"min", "max"}};
    for (int32_t i = 0; i < m_operandCount; ++i) {
      QELapi::Param* operand = copyOfKey(list, kOperandKeys[m_operandCount - 1][i]);
      if (!operand) return false;
      replaceOperand(i, operand);
    }
    QELbase::Owned<QELapi::Param> target(copyOfKey(list, "target"));
    // The type check must precede the cast to TLabel below.
    if (!target || target->typeCode() != kText) return false;
    QELbase::Owned<QELapi::Param> value(copyOfKey(list, "effect"));
    if (!value) return false;
    return setEffect(TLabelArg(static_cast<const TLabel&>(*target)), value.get());
  });
}

QELapi::Param* MultiEffect::copyOfKey(QELapi::ParamList& list, const char* key) {
  const TLabel path(key);
  // The caller owns the returned object: operands go straight into the effect, the others into an
  // Owned holder.
  return list.getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(&path));
}

void MultiEffect::replaceOperand(int32_t index, QELapi::Param* operand) {
  // Takes ownership of the new operand, which may be null, and destroys the old one. It must not
  // be given the operand already in that slot.
  QELbase::destroy(m_operands[index]);
  m_operands[index] = operand;
}

// Binary form.

int32_t MultiEffect::storedValueSize(const QELapi::Param* value) {
  // A stored value is a 4-byte type code and its body; a missing one is the code 0 alone. Negative
  // sizes are error codes and pass through unchanged.
  if (!value) return 4;
  const int32_t size = value->size();
  return size < 0 ? size : 4 + size;
}

int32_t MultiEffect::size() const {
  // Starts with the 4 bytes of the value type. With one operand, and both it and the value
  // missing, the result is the key's size plus 12. The sum is kept in 64 bits so that the limit
  // check sees the true total.
  int64_t total = 4;
  const int32_t key = m_target.size();
  if (key < 0) return key;
  total += key;
  const QELapi::Param* parts[3] = {m_value, m_operands[0], m_operands[1]};
  // The value always counts and the operands follow it, so one operand stops the loop before the
  // unused third entry.
  for (int32_t i = 0; i < 1 + m_operandCount; ++i) {
    const int32_t part = storedValueSize(parts[i]);
    if (part < 0) return part;
    total += part;
  }
  return total > QELbase::kMaxStreamOffset ? kStreamBeyondLimit : int32_t(total);
}

int32_t MultiEffect::writeStoredValue(std::ostream& out, int64_t* at, const QELapi::Param* value) {
  // A null value is finished after its zero code, so writeBody() is reached only with an object.
  int32_t r = QELcontrols::writeU32(out, at, value ? value->typeCode() : 0);
  if (r < 0 || !value) return r;
  return QELcontrols::writeBody(out, at, *value);
}

// The order is value type, target, value, operands, which differs from the text form; size() and
// fromStream() must change together with it. Returns the number of bytes written, or the first
// negative code.
int32_t MultiEffect::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    int64_t at = offset;
    int32_t r = QELcontrols::writeU32(out, &at, m_valueType);
    if (r < 0 || (r = QELcontrols::writeBody(out, &at, m_target)) < 0) return r;
    if ((r = writeStoredValue(out, &at, m_value)) < 0) return r;
    for (int32_t i = 0; i < m_operandCount; ++i) {
      if ((r = writeStoredValue(out, &at, m_operands[i])) < 0) return r;
    }
    return int32_t(at - offset);
  });
}

int32_t MultiEffect::readStoredValue(std::istream& in, QELbase::Span& span, QELapi::Param** value,
                                     bool required) {
  uint32_t code = 0;
  // Peeks only, because readCodeAndCreate() reads the code itself; the zero code has no object to
  // create and is skipped here instead.
  int32_t r = span.peek(code);
  if (r < 0) return r;
  if (code == 0) {
    *value = nullptr;
    return span.skip(4);
  }
  QELapi::Param* made = nullptr;
  r = QELcontrols::readCodeAndCreate(span, &code, &made);
  // When the type is not required, *value is left untouched, so callers set it to null beforehand.
  if (r == kStreamNoClass) return required ? kStreamInvalid : 0;
  if (r < 0) return r;
  // Holds the new object so that a failure while its body is read frees it.
  QELbase::Owned<QELapi::Param> object(made);
  if ((r = QELcontrols::readBody(in, span, *object, code)) < 0) return r;
  *value = object.release();
  return r;
}

int32_t MultiEffect::fromStream(std::istream& in, int32_t offset, uint32_t) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    QELbase::Span span;
    int32_t r = QELcontrols::spanAt(in, offset, &span);
    if (r < 0) return r;
    uint32_t valueType = 0;
    if ((r = span.read(valueType)) < 0) return r;
    m_valueType = valueType;
    if ((r = QELcontrols::readLabel(in, span, m_target)) < 0) return r;
    // Read into a local first, so a failure here keeps the old value instead of leaving a
    // destroyed one behind.
    QELapi::Param* value = nullptr;
    if ((r = readStoredValue(in, span, &value, true)) < 0) return r;
    QELbase::destroy(m_value);
    m_value = value;
    for (int32_t i = 0; i < m_operandCount; ++i) {
      QELapi::Param* operand = nullptr;
      // A condition of a code without a class cannot be skipped; a limit of
      // one is left empty.
      if ((r = readStoredValue(in, span, &operand, m_operandCount == 1)) < 0) return r;
      // A limit left null makes the range test false for every value, since ordered() rejects a
      // missing side.
      replaceOperand(i, operand);
    }
    return int32_t(span.position() - offset);
  });
}

// The two kinds.

namespace {

// Narrows a value to the wanted type or to null. The unchecked casts in the three accessors below
// rely on this having been done first.
const QELapi::Param* ofType(const QELapi::Param* value, uint32_t type) {
  return value && value->typeCode() == type ? value : nullptr;
}

int32_t intOf(const QELapi::Param* value) { return static_cast<const PrimParam<int>*>(value)->get(); }
double realOf(const QELapi::Param* value) { return static_cast<const PrimParam<double>*>(value)->get(); }
const TLabel& textOf(const QELapi::Param* value) { return *static_cast<const TLabel*>(value); }

// a <= b by the value type; false when either is missing or of another type.
bool ordered(const QELapi::Param* a, const QELapi::Param* b, uint32_t type) {
  a = ofType(a, type);
  b = ofType(b, type);
  if (!a || !b) return false;
  // Equal values count as ordered, which makes both ends of a range inclusive.
  if (type == kInt) return intOf(a) <= intOf(b);
  if (type == kReal) return realOf(a) <= realOf(b);
  if (type == kText) return TLabel::compareText(textOf(a), textOf(b)) <= 0;
  return false;
}

}  // namespace

void ConditionalMultiEffect::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& ConditionalMultiEffect::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("ConditionalMultiEffect"), 0, false);
  return name;
}

QELapi::Param* ConditionalMultiEffect::clone() const {
  return QELbase::noThrow(static_cast<QELapi::Param*>(nullptr), [&]() -> QELapi::Param* {
    QELbase::Owned<ConditionalMultiEffect> copy(QEL_NEW ConditionalMultiEffect());
    // A failed copy is freed by its holder and the caller gets null, as it does when an exception
    // is thrown.
    return copy->copyFrom(*this) ? copy.release() : nullptr;
  });
}

bool ConditionalMultiEffect::test(const QELapi::Param* value) const {
  const QELapi::Param* condition = ofType(operand(0), valueType());
  if (!condition) return false;
  // The wildcard is tested before the source's value is looked at, so it also matches a missing
  // value or one of another type. It applies to the text type alone.
  if (valueType() == kText && isText(textOf(condition), "*")) return true;
  value = ofType(value, valueType());
  if (!value) return false;
  if (valueType() == kInt) return intOf(value) == intOf(condition);
  // Reals are compared exactly, with no tolerance.
  if (valueType() == kReal) return realOf(value) == realOf(condition);
  if (valueType() == kText) return TLabel::compareText(textOf(value), textOf(condition)) == 0;
  return false;
}

bool ConditionalMultiEffect::setCondition(const QELapi::Param* condition, TLabelArg targetKey,
                                          const QELapi::Param* value) {
  // The array length has to agree with m_operandCount, which setOperands() uses to walk it.
  const QELapi::Param* operands[1] = {condition};
  return setOperands(operands, std::move(targetKey), value);
}

void RangeMultiEffect::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& RangeMultiEffect::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("RangeMultiEffect"), 0, false);
  return name;
}

QELapi::Param* RangeMultiEffect::clone() const {
  return QELbase::noThrow(static_cast<QELapi::Param*>(nullptr), [&]() -> QELapi::Param* {
    QELbase::Owned<RangeMultiEffect> copy(QEL_NEW RangeMultiEffect());
    return copy->copyFrom(*this) ? copy.release() : nullptr;
  });
}

bool RangeMultiEffect::test(const QELapi::Param* value) const {
  const uint32_t type = valueType();
  if (type != kInt && type != kReal && type != kText) return false;
  // With int limits 2 and 5, the values 2 and 5 pass and 6 fails at the second comparison. If the
  // minimum exceeds the maximum, no value passes.
  return ordered(operand(0), value, type) && ordered(value, operand(1), type);
}

bool RangeMultiEffect::setRange(const QELapi::Param* minimum, const QELapi::Param* maximum,
                                TLabelArg targetKey, const QELapi::Param* value) {
  // The minimum must come first: test() takes operand 0 as the lower limit, and the stored forms
  // keep this order.
  const QELapi::Param* operands[2] = {minimum, maximum};
  return setOperands(operands, std::move(targetKey), value);
}
