// MultiEffect: how one control drives another. When the source control's
// value passes the effect's test, the control named by the target key (in
// the source's container) gets the effect value, or the action the effect
// text names ("myValue", "currValue", "defaultValue", "enable", "disable",
// "__QEL:suffix:..." and, on an image control, "__QEL:aspect...").
//
// Binary body at an offset, little-endian, no type code of the effect itself
// (the kind follows from the control class):
//   u32 value type | target key string record | u32 effect value code (0:
//   none) | effect value body | the kind's own part
// ConditionalMultiEffect adds u32 condition code (0: none) and its body;
// RangeMultiEffect adds the minimum and the maximum the same way.
//
// Firings nest at most kMaxFiringDepth deep: an action aimed back at its
// own source ("currValue", suffix chains) would otherwise never end.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "qel/Object.h"
#include "qel/ParamList.h"

class Control;
class ControlContainer;

namespace QELbase {
class Creator;
class Span;
}  // namespace QELbase

// Hosts destroy objects through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class MultiEffect : public QELapi::Param, public QELbase::Allocated {
 public:
  static constexpr int32_t kMaxFiringDepth = 32;

  // Slots 3 to 7.
  bool readText(QELapi::Creator& creator) override;
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;

  // Slot 9: the key, and a clone of the value (null stays null); false when
  // the copy fails, nothing changed.
  virtual bool setEffect(TLabelArg targetKey, const QELapi::Param* value);
  // Slot 10.
  virtual void apply(Control* source, ControlContainer* container);
  virtual void setValueType(uint32_t type) { m_valueType = type; }  // 11
  // Slot 12: false when a key is missing or "target" is no string.
  virtual bool readParamList(QELapi::ParamList& list);
  // Slot 13: whether the effect fires for the source value.
  virtual bool test(const QELapi::Param* value) const = 0;

  uint32_t valueType() const { return m_valueType; }
  const TLabel& targetKey() const { return m_target; }
  const QELapi::Param* effectValue() const { return m_value; }

 protected:
  // A condition effect has one operand (the condition), a range effect two
  // (minimum, maximum); the forms of both kinds are written here.
  explicit MultiEffect(int32_t operandCount) : m_operandCount(operandCount) {}
  MultiEffect(const MultiEffect&) = delete;
  MultiEffect& operator=(const MultiEffect&) = delete;
  ~MultiEffect();

  const QELapi::Param* operand(int32_t index) const { return m_operands[index]; }
  // Clones of the operands and then setEffect; false when a copy fails,
  // nothing changed.
  bool setOperands(const QELapi::Param* const* operands, TLabelArg targetKey, const QELapi::Param* value);
  // Copies value type, key, value and operands of the other; false when a
  // copy fails.
  bool copyFrom(const MultiEffect& other);

 private:
  void act(Control* source, Control* target);
  void actOnText(Control* source, Control* target, const TLabel& text);
  // One operand of the value type from the text: 6 an integer, 9 a real,
  // 11 a quoted string; null (reported) when it is missing.
  QELapi::Param* readTypedValue(QELbase::Creator& creator) const;
  void replaceOperand(int32_t index, QELapi::Param* operand);
  // An optional stored value: u32 code (0: none), then its body. A code that
  // makes no object is -11 when required, else an empty value.
  static int32_t readStoredValue(std::istream& in, QELbase::Span& span, QELapi::Param** value, bool required);
  static int32_t writeStoredValue(std::ostream& out, int64_t* at, const QELapi::Param* value);
  static int32_t storedValueSize(const QELapi::Param* value);
  static void writeValueText(std::ostream& out, const QELapi::Param* value, QELapi::PrintOptions* options);
  // A copy of the list's child, or null.
  static QELapi::Param* copyOfKey(QELapi::ParamList& list, const char* key);

  uint32_t m_valueType = 0;
  TLabel m_target;
  QELapi::Param* m_value = nullptr;
  int32_t m_operandCount;
  QELapi::Param* m_operands[2] = {nullptr, nullptr};
};

// Fires when the source value equals the condition (type code 52).
class ConditionalMultiEffect final : public MultiEffect {
 public:
  static constexpr uint32_t kTypeCode = 52;

  ConditionalMultiEffect() : MultiEffect(1) {}
  ~ConditionalMultiEffect() = default;

  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  uint32_t typeCode() const override { return kTypeCode; }
  bool test(const QELapi::Param* value) const override;
  // Slot 14: clones of the condition and the value; false when a copy fails.
  virtual bool setCondition(const QELapi::Param* condition, TLabelArg targetKey, const QELapi::Param* value);

  const QELapi::Param* condition() const { return operand(0); }
};

// Fires when the source value lies between the limits, inclusive (53).
class RangeMultiEffect final : public MultiEffect {
 public:
  static constexpr uint32_t kTypeCode = 53;

  RangeMultiEffect() : MultiEffect(2) {}
  ~RangeMultiEffect() = default;

  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  uint32_t typeCode() const override { return kTypeCode; }
  bool test(const QELapi::Param* value) const override;
  // Slot 14.
  virtual bool setRange(const QELapi::Param* minimum, const QELapi::Param* maximum, TLabelArg targetKey,
                        const QELapi::Param* value);

  const QELapi::Param* minimum() const { return operand(0); }
  const QELapi::Param* maximum() const { return operand(1); }
};

#pragma GCC diagnostic pop
