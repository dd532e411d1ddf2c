/*
 * Keeps the tabs of a native tab control in step with the container's items. Each tab carries its
 * item's pointer in lParam and sits at the item's index, so the hooks address tabs by index and
 * getItemAt finds the way back. A tab picked by the user arrives as TCN_SELCHANGE and becomes a
 * selection through setSelected; the hooks send nothing while there is no window.
 */
#include "win/ControlTab.h"

#include <commctrl.h>

#include "win/BaseWindow.h"

namespace QELwin {

void ControlTab::showSelection(ControlItem* item) {
  if (!getHwnd()) return;
  if (item->isSelected())
    sendMessage(TCM_SETCURSEL, WPARAM(item->getIndex()), 0, BaseWindow::kPayloadValue);
  else
    sendMessage(TCM_DESELECTALL, 0, 0, BaseWindow::kPayloadValue);
}

ControlItem* ControlTab::getItemAt(int32_t tabIndex) const {
  if (!getHwnd()) return nullptr;
  TCITEMW tab = {};
  tab.mask = TCIF_PARAM;
  if (!::SendMessageW(getHwnd(), TCM_GETITEMW, WPARAM(tabIndex), LPARAM(&tab))) return nullptr;
  return reinterpret_cast<ControlItem*>(tab.lParam);
}

void ControlTab::onItemInserted(ControlItem* item) {
  if (getHwnd()) {
    TLabel text(item->getText(0));
    TCITEMW tab = {};
    tab.mask = TCIF_TEXT | TCIF_PARAM;
    tab.pszText = reinterpret_cast<wchar_t*>(text.tcharText(true));
    tab.lParam = LPARAM(item);
    // The payload kind differs from the other calls because lParam points to a structure here, not
    // to a plain value.
    sendMessage(TCM_INSERTITEMW, WPARAM(item->getIndex()), LPARAM(&tab), BaseWindow::kPayloadTabItem);
  }
  ControlItemContainer::onItemInserted(item);
  if (getHwnd() && item->isSelected()) showSelection(item);
}

void ControlTab::onItemsReordered() {
  if (getHwnd()) {
    refillRows();
  }
  ControlItemContainer::onItemsReordered();
}

void ControlTab::onItemRemoving(ControlItem* item) {
  // The item's index must still be its tab's position when this is called, or another tab is
  // deleted.
  if (getHwnd()) sendMessage(TCM_DELETEITEM, WPARAM(item->getIndex()), 0, BaseWindow::kPayloadValue);
}

void ControlTab::onItemsClearing() {
  if (getHwnd()) sendMessage(TCM_DELETEALLITEMS, 0, 0, BaseWindow::kPayloadValue);
}

INT_PTR ControlTab::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == UINT(TCN_SELCHANGE)) {
    // The answer is -1 when no tab is current, and then nothing is selected.
    LRESULT current = ::SendMessageW(getHwnd(), TCM_GETCURSEL, 0, 0);
    if (ControlItem* item = current >= 0 ? getItemAt(int32_t(current)) : nullptr) setSelected(item, true, true);
  } else if ((message == WM_CREATE || message == WM_INITDIALOG) && getHwnd()) {
    onItemsReordered();
  }
  return ControlBase::handleMessage(dialog, message, wParam, lParam);
}

}  // namespace QELwin
