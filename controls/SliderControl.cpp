/*
 * Ties a stored number to a trackbar with its caption label and optional random button. The number
 * is the master copy: it is pushed to the bar when the dialog starts and on the display update
 * message, and read back when a thumb or keyboard move ends. Messages find the windows by id, so
 * setId must have run before them. One list of parts serves both the item count and the templates,
 * so the two agree.
 */
#include "controls/SliderControl.h"

#include "base/Random.h"
#include "controls/CompositeItems.h"
#include "controls/ControlContainer.h"
#include "controls/DialogItems.h"

const TLabel& SliderControl::typeName() const {
  static const TLabel name("SliderControl");
  return name;
}

void SliderControl::randomize() {
  reportChange(true, kChangeRandomPick);
  // The span in 64 bits: the full range has 2^32 values and fits no int.
  const int64_t span = int64_t(maximum()) - int64_t(minimum()) + 1;
  // Limits of -5 and 5 give a span of 11, and a remainder of 10 then yields 5, so both limits can
  // be drawn. A maximum below the minimum makes the span zero or negative; the minimum is taken
  // then, which also keeps the modulo away from zero.
  const int64_t drawn = span > 0 ? int64_t(minimum()) + QELbase::Random::next() % span : minimum();
  setNumber(int32_t(drawn));
  reportChange(false, kChangeRandomPick);
}

// Dialog items.

uint32_t SliderControl::setId(uint32_t id) {
  const uint32_t labelId = Control::setId(id);
  if (container()) container()->registerId(labelId, this);
  // Each setId hands back the id for the next item, so the nesting fixes the order: bar, label,
  // then button.
  return m_random.setId(*this, m_label.setId(labelId));
}

uint32_t SliderControl::attachWindow(WindowHandle window, uint32_t id) {
  // The button gets the first look at the id; one it does not claim goes on to the base control.
  if (m_random.attach(window, id)) return id;
  return Control::attachWindow(window, id);
}

uint16_t SliderControl::getOuterHeight() const {
  return isShown() ? uint16_t(getHeight() + m_label.getHeight() + 2) : 0;
}

uint16_t SliderControl::getWidth() const {
  if (!isShown()) return 0;
  return m_random.exists() ? 77 : 84;
}

void SliderControl::setPosition(uint16_t x, uint16_t y) {
  m_label.setPosition(x, y);
  // The row starts one unit above the label's lower end: with y = 20 and a label height of 9 it is
  // 28. The button is placed first, and its result is the x where the bar begins.
  const auto row = uint16_t(y + m_label.getHeight() - 1);
  Control::setPosition(m_random.place(x, row), row);
}

CompositeItems SliderControl::items() const {
  static const TLabel kNoText;
  CompositeItems parts;
  parts.part(m_random.button()).part(&m_label).own(this, &kNoText);
  return parts;
}

int32_t SliderControl::getItemCount() const { return isShown() ? items().count() : 0; }

uint8_t* SliderControl::getClassData(int32_t* byteSize) const {
  return QELcontrols::namedClass(u"msctls_trackbar32", byteSize);
}

uint8_t* SliderControl::dialogItemTemplates(int32_t* byteSize) const {
  *byteSize = 0;
  if (!isShown()) return nullptr;
  // The button and label keep states of their own, so they are brought in line with this control
  // just before the templates are built from them. The label is mutable for this reason.
  m_random.follow(*this);
  if (m_label.isEnabled() != isEnabled()) m_label.setEnabled(isEnabled());
  m_label.setCaption(TLabelArg(*Control::getCaption()));
  return items().join(byteSize);
}

void SliderControl::showBar(WindowHandle dialogWindow) const {
  using namespace QELcontrols;
  // The midpoint in 64 bits: min + max overflows 32.
  const auto middle = int32_t((int64_t(minimum()) + int64_t(maximum())) / 2);
  sendToItem(dialogWindow, getId(), kTbmSetRangeMin, 1, toDisplay(minimum()));
  sendToItem(dialogWindow, getId(), kTbmSetRangeMax, 1, toDisplay(maximum()));
  sendToItem(dialogWindow, getId(), kTbmSetTic, 0, toDisplay(middle));
  // The position goes last because a trackbar clamps it to the range in force at that moment.
  sendToItem(dialogWindow, getId(), kTbmSetPos, 1, toDisplay(number()));
}

int32_t SliderControl::barPosition(WindowHandle dialogWindow) const {
  return fromDisplay(int32_t(QELcontrols::sendToItem(dialogWindow, getId(), QELcontrols::kTbmGetPos, 0, 0)));
}

Control::LResult SliderControl::handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam,
                                             LParam lParam) {
  using namespace QELcontrols;
  if (message == kWmDestroy) m_random.releaseBitmap();
  if (message == kWmInitDialog) {
    TLabel text;
    if (translate(TLabelArg(keyLabel()), &text)) setItemText(dialogWindow, m_label.getId(), text);
    showBar(dialogWindow);
    m_random.showBitmap();
    return 1;
  }
  // The thumb let go, or a keyboard move ended: the bar's position is stored.
  const bool released = message == kWmNotify && notifyCode(lParam) == kNmReleasedCapture;
  const bool keyed = message == kWmHScroll && (wParam & 0xFFFF) == kTbEndTrack;
  if (released || keyed) {
    setNumber(barPosition(dialogWindow));
    return released ? 1 : 0;
  }
  if (message == kWmCommand && commandCode(wParam) == kBnClicked && m_random.isButton(commandId(wParam))) randomize();
  if (isRegistered(message, RegisteredMessage::kUpdateControlDisplay)) {
    // The bar is redrawn only when it disagrees with the stored number.
    if (barPosition(dialogWindow) != number()) showBar(dialogWindow);
    return 1;
  }
  return Control::handleMessage(dialogWindow, message, wParam, lParam);
}
