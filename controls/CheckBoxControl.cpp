/*
 * Keeps an on/off integer and its default in step with a check box window and with the text,
 * parameter-list and binary forms. Clicks and random picks go through the enabled-only setter,
 * while the text and list readers set value and default together. The window gets its mark from
 * the stored value when the dialog opens and on each display-update message. In every stored form
 * the control base part comes first, so each reader and writer runs the base step before its own.
 */
#include "controls/CheckBoxControl.h"

#include <istream>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/Random.h"
#include "base/Types.h"
#include "controls/ClassForms.h"
#include "controls/DialogItems.h"
#include "controls/MultiEffect.h"
#include "controls/StoredForm.h"
#include "paramtree/ParamList.h"

namespace {

// The default words of the text form; -1 for any other word.
int32_t stateOfWord(const TLabel& word) {
  // Accepted words map to 1 or 0, so "true" gives 1 and "off" gives 0; the caller must test for -1
  // before using the result.
  for (const char* on : {"on", "true", "1"}) {
    if (word == TLabelArg(on)) return 1;
  }
  for (const char* off : {"off", "false", "0"}) {
    if (word == TLabelArg(off)) return 0;
  }
  return -1;
}

}  // namespace

const TLabel& CheckBoxControl::typeName() const {
  static const TLabel name("CheckBoxControl");
  return name;
}

int32_t CheckBoxControl::setValue(int32_t number) {
  return QELbase::noThrow(int32_t(-1), [&] {
    const PrimParam<int> v(number);
    return setValueIfEnabled(&v);
  });
}

void CheckBoxControl::randomize() {
  // This report opens the random-pick bracket and the one with false closes it, so the set must
  // stay between them.
  reportChange(true, kChangeRandomPick);
  const PrimParam<int> v(QELbase::Random::next() % 2);
  setValueIfEnabled(&v);
  reportChange(false, kChangeRandomPick);
}

MultiEffect* CheckBoxControl::createEffect() const {
  auto* effect = QEL_NEW ConditionalMultiEffect();
  effect->setValueType(QELbase::kTypeInt);
  return effect;
}

// Dialog items.

uint8_t* CheckBoxControl::getClassData(int32_t* byteSize) const {
  return QELcontrols::predefinedClass(0x0080, byteSize);
}

Control::LResult CheckBoxControl::handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam,
                                                LParam lParam) {
  using namespace QELcontrols;
  // Reduces the value to 0 or 1 because BM_SETCHECK takes 2 as the indeterminate state; a stored 2
  // or 5 therefore shows as a plain check.
  const auto check = [&] { sendToItem(dialogWindow, getId(), kBmSetCheck, value().get() != 0 ? 1 : 0, 0); };
  // Does not return, so Control also handles the destroy message.
  if (message == kWmDestroy) random().releaseBitmap();
  if (message == kWmInitDialog) {
    TLabel text;
    if (translate(TLabelArg(keyLabel()), &text)) setItemText(dialogWindow, getId(), text);
    check();
    random().showBitmap();
    return 1;
  }
  if (message == kWmCommand && commandCode(wParam) == kBnClicked) {
    if (commandId(wParam) == getId()) {
      // For a control's WM_COMMAND, lParam holds the window handle of the item that sent it.
      attachWindow(reinterpret_cast<WindowHandle>(intptr_t(lParam)), getId());
      // The indeterminate state (2) counts as off.
      const bool checked = sendToItem(dialogWindow, getId(), kBmGetCheck, 0, 0) == 1;
      // An auto check box has already flipped its mark when the click arrives, so the state read
      // is the new one and must not be inverted again.
      const PrimParam<int> v(checked ? 1 : 0);
      setValueIfEnabled(&v);
      return 1;
    }
    // Unlike a click on the box itself, this goes on to the handling below.
    if (random().isButton(commandId(wParam))) randomize();
  }
  if (isRegistered(message, RegisteredMessage::kUpdateControlDisplay)) {
    check();
    return 1;
  }
  return Control::handleMessage(dialogWindow, message, wParam, lParam);
}

// Text form.

bool CheckBoxControl::readText(QELapi::Creator& api) {
  return QELbase::noThrow(false, [&]() -> bool {
    QELbase::Creator* creator = QELbase::Creator::fromApi(api);
    if (!creator || !Control::readText(api)) return false;
    TLabel word;
    creator->readToken(word);
    const int32_t state = stateOfWord(word);
    // The word is checked before value and default are set, so a bad one leaves both as they were,
    // though the base part has been read by then.
    if (state < 0) {
      creator->report(QELbase::TokenStream::kError, "%s%s%Ts", "checkbox did not have a valid default setting.\n",
                      "\tread default setting ", QELcontrols::textArg(word));
      return false;
    }
    const PrimParam<int> v(state);
    setValueAndDefault(&v);
    return true;
  });
}

void CheckBoxControl::writeText(std::ostream& out, int32_t level, QELapi::PrintOptions* options) const {
  QELbase::noThrow(false, [&]() -> bool {
    writeBaseText(out, level, options);
    // The current value ends the base text's line after a #, and the default follows on its own
    // line: value 1 with default 0 gives "# true", then "false".
    out << " # " << (value().get() != 0 ? "true" : "false") << QELcontrols::kLineEnd;
    QELcontrols::writeIndent(out, level);
    out << (defaultValue().get() != 0 ? "true" : "false");
    return true;
  });
}

bool CheckBoxControl::readParamList(QELapi::ParamList& list) {
  if (!Control::readParamList(list)) return false;
  return QELbase::noThrow(false, [&] {
    bool on = false;
    int number = 0;
    // A boolean entry is tried first, then an integer, which keeps its number, so 5 stays 5. With
    // neither, number stays 0 and the control is off.
    if (QELcontrols::entryAs(list, "default", &on)) number = on ? 1 : 0;
    else QELcontrols::entryAs(list, "default", &number);
    const PrimParam<int> v(number);
    setValueAndDefault(&v);
    return true;
  });
}

// Binary form.

int32_t CheckBoxControl::size() const {
  const int32_t base = Control::size();
  // Two 4-byte integers follow the base part; a negative base size is an error code and is passed
  // on unchanged.
  return base < 0 ? base : base + 8;
}

int32_t CheckBoxControl::toStream(std::ostream& out, int32_t offset) const {
  int32_t r = Control::toStream(out, offset);
  if (r < 0) return r;
  int64_t at = int64_t(offset) + r;
  if ((r = QELcontrols::writeU32(out, &at, uint32_t(defaultValue().get()))) < 0) return r;
  if ((r = QELcontrols::writeU32(out, &at, uint32_t(value().get()))) < 0) return r;
  // The count includes the base part, so a base of 40 bytes returns 48.
  return int32_t(at - offset);
}

int32_t CheckBoxControl::fromStream(std::istream& in, int32_t offset, uint32_t storedCode) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    QELbase::Span span;
    int32_t r = readBasePart(in, offset, storedCode, &span);
    if (r < 0) return r;
    int32_t stored = 0;
    if ((r = span.read(stored)) < 0) return r;
    // The default precedes the value, as in toStream; swapping the reads would exchange the two.
    defaultValue().setValue(stored);
    if ((r = span.read(stored)) < 0) return r;
    value().setValue(stored);
    return int32_t(span.position() - offset);
  });
}
