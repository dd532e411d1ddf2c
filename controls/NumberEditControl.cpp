/*
 * Spreads one numeric control over up to four dialog items, passing ids, positions, enabled state,
 * templates and messages on to the parts. setId must run before dialog messages arrive, because
 * the click on the random button and the label text are matched by the parts' ids.
 * dialogItemTemplates first brings the parts into line with the control and then joins their
 * templates. handleMessage fills the field through display and reads it back through commitTyped,
 * both supplied by the derived classes.
 */
#include "controls/NumberEditControl.h"

#include "controls/ControlContainer.h"
#include "controls/DialogItems.h"

namespace {

// A part's id, indexed to its owner so that its messages reach the owner.
uint32_t partId(Control& owner, Control& part, uint32_t id) {
  // Without a container the part still gets its id, but nothing is indexed.
  if (owner.container()) owner.container()->registerId(id, &owner);
  return part.setId(id);
}

}  // namespace

template <class Face, class T>
uint32_t NumberEditControl<Face, T>::setId(uint32_t id) {
  // Each call returns the next free id. From 100 the spin button gets 101 and the random button
  // 102; with no random button, 102 goes to the label.
  uint32_t next = partId(*this, m_spin, Control::setId(id));
  next = m_random.setId(*this, next);
  return partId(*this, m_label, next);
}

template <class Face, class T>
uint32_t NumberEditControl<Face, T>::attachWindow(WindowHandle window, uint32_t id) {
  if (m_random.attach(window, id)) return id;
  return Control::attachWindow(window, id);
}

template <class Face, class T>
uint16_t NumberEditControl<Face, T>::getWidth() const {
  return this->isShown() ? uint16_t(kFieldWidth + UpDownControl::kWidth) : 0;
}

template <class Face, class T>
void NumberEditControl<Face, T>::setPosition(uint16_t x, uint16_t y) {
  // x is replaced first, so all later offsets include the button. From x = 10 with a button 7
  // wide, the field starts at 19 and the spin button at 49.
  x = m_random.place(x, y);
  Control::setPosition(x, y);
  m_spin.setPosition(uint16_t(x + kFieldWidth), y);
  m_label.setPosition(uint16_t(x + kFieldWidth + m_spin.getWidth() + RandomButton::kGap), y);
}

template <class Face, class T>
CompositeItems NumberEditControl<Face, T>::items() const {
  // Static, because its address goes into the parts, which outlive this call.
  static const TLabel kNoText;
  CompositeItems parts;
  parts.part(m_random.button()).own(this, &kNoText).part(&m_spin).part(&m_label);
  return parts;
}

template <class Face, class T>
int32_t NumberEditControl<Face, T>::getItemCount() const {
  return this->isShown() ? items().count() : 0;
}

template <class Face, class T>
void NumberEditControl<Face, T>::followControl() const {
  const bool enabled = this->isEnabled();
  m_random.follow(*this);
  if (m_spin.isEnabled() != enabled) m_spin.setEnabled(enabled);
  if (m_label.isEnabled() != enabled) m_label.setEnabled(enabled);
  m_label.setCaption(TLabelArg(*Control::getCaption()));
}

template <class Face, class T>
uint8_t* NumberEditControl<Face, T>::dialogItemTemplates(int32_t* byteSize) const {
  *byteSize = 0;
  if (!this->isShown()) return nullptr;
  // Must precede the join, since the templates are built from the parts' current state.
  followControl();
  return items().join(byteSize);
}

template <class Face, class T>
Control::LResult NumberEditControl<Face, T>::handleMessage(WindowHandle dialogWindow, uint32_t message,
                                                           WParam wParam, LParam lParam) {
  using namespace QELcontrols;
  if (message == kWmDestroy) m_random.releaseBitmap();
  if (message == kWmInitDialog) {
    TLabel text;
    // If translate fails, the label keeps the caption from its template.
    if (this->translate(TLabelArg(this->keyLabel()), &text)) setItemText(dialogWindow, m_label.getId(), text);
    display(dialogWindow);
    m_random.showBitmap();
    return EditControl::handleMessage(dialogWindow, message, wParam, lParam);
  }
  // The click is not used up here; it still goes on to EditControl below.
  if (message == kWmCommand && commandCode(wParam) == kBnClicked && m_random.isButton(commandId(wParam))) {
    if (ControlDialogs* dialogs = controlDialogs()) dialogs->runRandomizeNumber(this);
  }
  if (message == kWmCommand && commandCode(wParam) == kEnKillFocus) {
    // The typed text becomes the value before the keyboard message goes out.
    commitTyped(dialogWindow);
    sendKeyboardMessage(dialogWindow, false);
    return 1;
  }
  if (isRegistered(message, RegisteredMessage::kUpdateControlDisplay)) {
    display(dialogWindow);
    return 1;
  }
  return EditControl::handleMessage(dialogWindow, message, wParam, lParam);
}

// The member definitions are visible only here, so another face or number type needs its own line.
template class NumberEditControl<QELcon::EditInteger, int32_t>;
template class NumberEditControl<QELcon::EditReal, double>;
