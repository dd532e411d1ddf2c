/*
 * Makes, numbers, places and deletes the optional button of an owning control. Without a button,
 * place and setId hand their argument back, so owners need no check of their own.
 */
#include "controls/RandomButton.h"

#include "controls/ControlContainer.h"
#include "controls/DialogItems.h"

void RandomButton::set(bool on) {
  // Repeating the same request changes nothing, so an existing button keeps its id and position.
  if (on && !m_button) {
    m_button = QEL_NEW BitmapButtonControl();
    m_button->setWidth(kWidth);
    m_button->setHeight(kHeight);
  } else if (!on && m_button) {
    QELbase::destroy(m_button);
    m_button = nullptr;
  }
}

uint32_t RandomButton::setId(Control& owner, uint32_t id) {
  if (!m_button) return id;
  if (owner.container()) owner.container()->registerId(id, &owner);
  return m_button->setId(id);
}

uint16_t RandomButton::place(uint16_t x, uint16_t y) {
  if (!m_button) return x;
  m_button->setPosition(x, y);
  // With x = 10 and a width of 7, the owner's item goes to 19.
  return uint16_t(x + m_button->getWidth() + kGap);
}

bool RandomButton::attach(WindowHandle window, uint32_t id) {
  if (!isButton(id)) return false;
  // isButton is false without a button, so m_button is not null here.
  m_button->attachWindow(window, id);
  return true;
}

void RandomButton::follow(const Control& owner) const {
  if (m_button && m_button->isEnabled() != owner.isEnabled()) m_button->setEnabled(owner.isEnabled());
}

void RandomButton::showBitmap() const {
  if (m_button) m_button->setBitmap(QELcontrols::kBitmapResource);
}

void RandomButton::releaseBitmap() const {
  if (m_button) m_button->setBitmap(0);
}
