/*
 * Implements the string edit field: its dialog messages and its text, description and binary
 * forms. Typed text is taken from the window when the field loses the focus, while the update
 * message writes the stored value back to the window. The text and description readers set value
 * and default from one string; the binary form stores the two separately. Size, toStream and
 * fromStream must agree on the order of flag, default and value.
 */
#include "controls/TextEditControl.h"

#include <istream>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/Types.h"
#include "controls/ClassForms.h"
#include "controls/DialogItems.h"
#include "controls/MultiEffect.h"
#include "controls/StoredForm.h"

TextEditControl::TextEditControl(const TextEditControl& other) : HostControl(other) { assign(other); }

void TextEditControl::assign(const TextEditControl& other) {
  if (&other == this) return;
  Control::assign(other);
  m_readOnly = other.m_readOnly;
}

const TLabel& TextEditControl::typeName() const {
  static const TLabel name("TextEditControl");
  return name;
}


// Building the label may throw; the caller then gets -1 instead of an exception.
int32_t TextEditControl::setValue(QELapi::TextRef text) {
  return QELbase::noThrow(int32_t(-1), [&] {
    const TLabel view(text);
    return setValueIfEnabled(&view);
  });
}

MultiEffect* TextEditControl::createEffect() const {
  auto* effect = QEL_NEW ConditionalMultiEffect();
  effect->setValueType(QELbase::kTypeString);
  return effect;
}

void TextEditControl::writeIdentity(std::ostream& out, int32_t* offset) const {
  Control::writeIdentity(out, offset);
  // The offset doubles as the error channel: a negative one from the base part is left as it is
  // and nothing more is written.
  if (*offset < 0) return;
  int64_t at = *offset;
  const int32_t r = QELcontrols::writeU8(out, &at, m_readOnly);
  *offset = r < 0 ? r : int32_t(at);
}

// Dialog messages.

Control::LResult TextEditControl::handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam,
                                                LParam lParam) {
  using namespace QELcontrols;
  if (message == kWmDestroy) random().releaseBitmap();
  if (message == kWmInitDialog) {
    setItemText(dialogWindow, getId(), value());
    random().showBitmap();
  }
  if (message == kWmCommand && commandCode(wParam) == kBnClicked && random().isButton(commandId(wParam))) {
    // Without a dialogs object the click opens nothing, and the message still goes on to the base
    // handler.
    if (ControlDialogs* dialogs = controlDialogs()) dialogs->runRandomizeText(this);
  }
  // Typed text reaches the value when the field is left (or at Enter).
  if (message == kWmCommand && commandCode(wParam) == kEnKillFocus && commandId(wParam) == getId() && !isReadOnly()) {
    // A read-only field never gets here, and when the window text cannot be read the stored value
    // stays.
    TLabel typed;
    if (itemText(dialogWindow, getId(), kMaxTyped + 1, &typed)) setValueIfEnabled(&typed);
  }
  if (isRegistered(message, RegisteredMessage::kUpdateControlDisplay)) {
    setItemText(dialogWindow, getId(), value());
    return 1;
  }
  return EditControl::handleMessage(dialogWindow, message, wParam, lParam);
}

// Text form.

bool TextEditControl::readText(QELapi::Creator& api) {
  return QELbase::noThrow(false, [&]() -> bool {
    QELbase::Creator* creator = QELbase::Creator::fromApi(api);
    if (!creator || !Control::readText(api)) return false;
    // The word is optional and must come before the quoted string; without it the field becomes
    // editable.
    m_readOnly = creator->expect("readOnly", false) ? 1 : 0;
    TLabel text;
    if (!creator->readQuoted(text, true)) return false;
    setValueAndDefault(&text);
    return true;
  });
}

void TextEditControl::writeText(std::ostream& out, int32_t level, QELapi::PrintOptions* options) const {
  QELbase::noThrow(false, [&]() -> bool {
    writeValueText(out, level, options);
    out << QELcontrols::kLineEnd;
    QELcontrols::writeIndent(out, level);
    // This last line mirrors what readText expects, an optional readOnly followed by the default
    // string. The trailing space keeps the word apart from the string.
    if (m_readOnly) out << "readOnly ";
    defaultValue().writeText(out, 0, options);
    return true;
  });
}

bool TextEditControl::readParamList(QELapi::ParamList& list) {
  if (!Control::readParamList(list)) return false;
  return QELbase::noThrow(false, [&]() -> bool {
    TLabel text;
    if (!QELcontrols::entryAs(list, "default", &text)) return false;
    setValueAndDefault(&text);
    // A flag written as a boolean or a number means what it says; an entry
    // of any other type asks for a read-only field.
    if (const QELapi::Param* readOnly = QELcontrols::entryOf(list, "readOnly")) {
      // Reached only when the entry exists; without one the flag keeps its earlier state.
      bool flag = true;
      int number = 0;
      // The number is tried only after the boolean conversion fails: 0 then means editable and 2
      // read-only. When both fail, flag keeps its initial true.
      if (!QELcontrols::paramAs(readOnly, &flag) && QELcontrols::paramAs(readOnly, &number)) flag = number != 0;
      m_readOnly = flag ? 1 : 0;
    }
    return true;
  });
}

// Binary form.

int32_t TextEditControl::size() const {
  const int64_t base = Control::size();
  if (base < 0) return int32_t(base);
  // The 1 is the flag byte. A base part of 100 with strings of 7 and 9 bytes gives 117; the sum is
  // made in 64 bits so that it can be compared with the limit before narrowing.
  const int64_t total = base + 1 + defaultValue().size() + value().size();
  return total > QELbase::kMaxStreamOffset ? kStreamBeyondLimit : int32_t(total);
}

int32_t TextEditControl::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    int32_t r = Control::toStream(out, offset);
    if (r < 0) return r;
    // Writing uses absolute offsets, but the result is a length. From offset 50, a base part of
    // 100 puts the flag at 150; after strings of 7 and 9 bytes the offset is 167 and the result
    // 117.
    int64_t at = int64_t(offset) + r;
    r = QELcontrols::writeU8(out, &at, m_readOnly);
    if (r >= 0) r = QELcontrols::writeBody(out, &at, defaultValue());
    if (r >= 0) r = QELcontrols::writeBody(out, &at, value());
    return r < 0 ? r : int32_t(at - offset);
  });
}

int32_t TextEditControl::fromStream(std::istream& in, int32_t offset, uint32_t storedCode) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    QELbase::Span span;
    int32_t r = readBasePart(in, offset, storedCode, &span);
    if (r < 0) return r;
    uint8_t flag = 0;
    // The older layout has no flag byte, so reading one would swallow the first byte of the
    // default's length word. The flag stays 0 there, which means editable.
    if (storedCode != kOlderCode && (r = span.read(flag)) < 0) return r;
    // Only bit 0 counts: a stored 3 gives 1, a stored 2 gives 0.
    m_readOnly = flag & 1;
    if ((r = QELcontrols::readLabel(in, span, defaultValue())) < 0) return r;
    if ((r = QELcontrols::readLabel(in, span, value())) < 0) return r;
    return int32_t(span.position() - offset);
  });
}
