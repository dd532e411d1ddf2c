/*
 * Keeps an on/off value and its check box in step. On a click the automatic box has already
 * flipped itself, so readWindow takes the new state in through setValueEx, and updateWindow puts
 * the stored one back if a listener refuses.
 */
#include "win/ControlCheckBox.h"

#include "win/BaseWindow.h"
#include "win/Module.h"

namespace QELwin {

uint32_t ControlCheckBox::getStyle() const {
  uint32_t s = ControlBase::getStyle() | BS_AUTOCHECKBOX;
  if (m_textLeft) s |= BS_LEFTTEXT | BS_RIGHT;
  if (m_pushLike) s |= BS_PUSHLIKE;
  if (m_bitmap.get()) s |= BS_BITMAP;
  return s;
}

void ControlCheckBox::setBitmapResource(int32_t id) {
  setBitmap(id ? ::LoadBitmapW(moduleHandle(), MAKEINTRESOURCEW(id)) : nullptr);
}

void ControlCheckBox::setValueEx(int32_t state, bool fromWindow, bool force) {
  changeShownValue(*this, &m_state, state, fromWindow, force, kEventIntegerQuery, kEventIntegerChanged,
                   [this] { updateWindow(); });
}

void ControlCheckBox::updateWindow() {
  // Every nonzero state shows as checked, though m_state keeps the number it was given.
  if (getHwnd()) sendMessage(BM_SETCHECK, m_state ? BST_CHECKED : BST_UNCHECKED, 0, BaseWindow::kPayloadValue);
}

void ControlCheckBox::readWindow() {
  if (!getHwnd()) return;
  // With 0 stored, a click makes the box report 1; if that is refused, m_state stays 0 and
  // BST_UNCHECKED is sent.
  setValueEx(::SendMessageW(getHwnd(), BM_GETCHECK, 0, 0) ? 1 : 0, true, false);
}

INT_PTR ControlCheckBox::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    readWindow();
    return 1;
  }
  if (message == WM_CREATE || message == WM_INITDIALOG) {
    if (m_bitmap.get()) m_bitmap.apply(*this);
    updateWindow();
  }
  return ControlBase::handleMessage(dialog, message, wParam, lParam);
}

}  // namespace QELwin
