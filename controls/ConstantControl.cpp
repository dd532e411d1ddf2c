/*
 * Owns one parameter value and carries it through the text, description-list and binary forms,
 * each time after the base part that Control handles. The value is swapped through one helper,
 * which destroys the old object and takes ownership of the new one. A failed read can leave the
 * control without a value, and the writers accept that state. The size and the binary write must
 * keep to the same layout.
 */
#include "controls/ConstantControl.h"

#include <istream>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/Types.h"
#include "controls/ClassForms.h"
#include "controls/StoredForm.h"
#include "paramtree/NullParam.h"
#include "paramtree/ParamList.h"

ConstantControl::ConstantControl() {
  // The qualified call is needed because this class's own setVisible does nothing; the base flag
  // starts at 1.
  Control::setVisible(false);
  setEnabled(false);
}

ConstantControl::ConstantControl(const ConstantControl& other) : Control(other) {
  Control::setVisible(false);
  setEnabled(false);
  // Runs here and not in the base constructor because it calls setValue, which needs m_value and
  // this class's override in place.
  assign(other);
}

const TLabel& ConstantControl::typeName() const {
  static const TLabel name("ConstantControl");
  return name;
}

// Takes ownership, so callers pass a fresh object or null; passing the held value would destroy it
// and then keep its pointer.
void ConstantControl::replaceValue(QELapi::Param* value) {
  QELbase::destroy(m_value);
  m_value = value;
}

int32_t ConstantControl::setValue(const QELapi::Param* value, bool) {
  if (!value) return 0;
  // Cloned before the old value goes: the argument may be the very value getValue lent out, and a
  // failed clone leaves the old one in place.
  QELapi::Param* copy = value->clone();
  if (!copy) return 0;
  replaceValue(copy);
  valueChanged(m_value);
  return 0;
}

uint8_t* ConstantControl::getClassData(int32_t* byteSize) const {
  *byteSize = 0;
  return nullptr;
}

bool ConstantControl::readText(QELapi::Creator& api) {
  return QELbase::noThrow(false, [&]() -> bool {
    QELbase::Creator* creator = QELbase::Creator::fromApi(api);
    if (!creator || !Control::readText(api)) return false;
    TLabel keyword;
    if (!creator->readToken(keyword) || keyword.length() == 0) {
      creator->report(QELbase::TokenStream::kError, "Expected type name");
      return false;
    }
    // The old value goes first, so an unsuccessful create leaves none and the read reports false.
    replaceValue(nullptr);
    replaceValue(creator->create(TLabelArg(keyLabel()), TLabelArg(keyword)));
    return m_value != nullptr;
  });
}

void ConstantControl::writeText(std::ostream& out, int32_t level, QELapi::PrintOptions* options) const {
  QELbase::noThrow(false, [&]() -> bool {
    writeBaseText(out, level, options);
    if (!m_value) {
      out << "NULL ";
      return true;
    }
    out << QELbase::Types::typeName(int32_t(m_value->typeCode())) << ' ';
    m_value->writeText(out, level, options);
    return true;
  });
}

bool ConstantControl::readParamList(QELapi::ParamList& list) {
  if (!Control::readParamList(list)) return false;
  return QELbase::noThrow(false, [&]() -> bool {
    const TLabel path("default");
    QELapi::Param* copy = list.getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(&path));
    if (!copy) return false;
    replaceValue(copy);
    return true;
  });
}

int32_t ConstantControl::size() const {
  const int32_t base = Control::size();
  if (base < 0) return base;
  const int32_t body = m_value ? m_value->size() : NullParam().size();
  if (body < 0) return body;
  // Summed in 64 bits so that it cannot wrap before the limit check: a base of 100 and a body of 8
  // give 112.
  const int64_t total = int64_t(base) + 4 + body;
  return total > QELbase::kMaxStreamOffset ? kStreamBeyondLimit : int32_t(total);
}

int32_t ConstantControl::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    int32_t r = Control::toStream(out, offset);
    if (r < 0) return r;
    // From here on the position is absolute, while the result is relative: offset 200, a base part
    // of 60, the code and an 8-byte body end at 272, so 72 is returned.
    int64_t at = int64_t(offset) + r;
    // Without a value the null value stands in, so the form reads back.
    const NullParam none;
    const QELapi::Param& value = m_value ? *m_value : static_cast<const QELapi::Param&>(none);
    if ((r = QELcontrols::writeU32(out, &at, value.typeCode())) < 0) return r;
    if ((r = QELcontrols::writeBody(out, &at, value)) < 0) return r;
    return int32_t(at - offset);
  });
}

int32_t ConstantControl::fromStream(std::istream& in, int32_t offset, uint32_t storedCode) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    const ParamList::ReadLevel level;
    if (!level.allowed()) return kStreamInvalid;
    QELbase::Span span;
    int32_t r = readBasePart(in, offset, storedCode, &span);
    if (r < 0) return r;
    uint32_t code = 0;
    QELapi::Param* made = nullptr;
    replaceValue(nullptr);
    // A missing class for the inner value becomes an invalid stream, so the caller does not take
    // it for this control's own class being unknown.
    if ((r = QELcontrols::readCodeAndCreate(span, &code, &made)) < 0) return r == kStreamNoClass ? kStreamInvalid : r;
    // Owned before its body is read, so a failed body read leaks nothing; the partly read value
    // then stays in the control.
    replaceValue(made);
    if ((r = QELcontrols::readBody(in, span, *m_value, code)) < 0) return r;
    return int32_t(span.position() - offset);
  });
}
