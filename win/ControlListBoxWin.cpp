/*
 * Keeps a native list box and the container's items in step, in both directions. The container's
 * hooks turn inserts, removals, clearing and selection changes into list box messages, and send
 * none while there is no window. When the window is made, handleMessage fills the rows by way of
 * onItemsReordered. Selection notifications come back through handleMessage, where rows are turned
 * into items again through the pointer stored as row data. A row number is the item's index, so a
 * row must be deleted while that index still holds.
 */
#include "win/ControlListBox.h"

#include "win/BaseWindow.h"

namespace QELwin {

namespace {

// LBS_SORT acts on LB_ADDSTRING but not on LB_INSERTSTRING, which onItemInserted uses, so rows
// stay at the container's indexes.
constexpr uint32_t kListStyle = WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT;
constexpr uint32_t kMultipleStyle = LBS_MULTIPLESEL | LBS_EXTENDEDSEL;

}  // namespace

ControlItem* itemOfRowData(LRESULT data) {
  return data == 0 || data == -1 ? nullptr : reinterpret_cast<ControlItem*>(data);
}

void announceKeyboard(HWND window, bool begin) {
  HWND dialog = findDialogAncestor(window);
  if (!dialog) return;
  ::SendMessageW(dialog, begin ? BaseWindow::beginKeyboardControlMessage() : BaseWindow::endKeyboardControlMessage(),
                 0, 0);
}

void insertRow(ControlItemContainer& control, ControlItem* item, UINT insert, UINT setData) {
  if (control.getHwnd()) {
    int32_t index = item->getIndex();
    TLabel text(item->getText(0));
    control.sendMessage(insert, WPARAM(index), LPARAM(text.tcharText(true)), BaseWindow::kPayloadText);
    // An index of -1 makes LB_INSERTSTRING append, but would make LB_SETITEMDATA write the pointer
    // to every row, hence the check.
    if (index >= 0) control.sendMessage(setData, WPARAM(index), LPARAM(item), BaseWindow::kPayloadValue);
    if (item->isSelected()) control.onItemSelectionChanged(item, true);
  }
  // Named with its class to bypass virtual dispatch: a plain call would enter
  // ControlListBox::onItemInserted again and recurse without end.
  control.ControlItemContainer::onItemInserted(item);
}

uint32_t ControlListBox::getStyle() const {
  return ControlBase::getStyle() | kListStyle | (singleSelection() ? 0 : kMultipleStyle);
}

ControlItem* ControlListBox::itemOfRow(LRESULT row) const {
  if (row < 0) return nullptr;
  return itemOfRowData(::SendMessageW(getHwnd(), LB_GETITEMDATA, WPARAM(row), 0));
}

void ControlListBox::onItemInserted(ControlItem* item) {
  insertRow(*this, item, LB_INSERTSTRING, LB_SETITEMDATA);
}

void ControlListBox::onItemsReordered() {
  if (getHwnd()) {
    refillRows();
  }
  ControlItemContainer::onItemsReordered();
}

void ControlListBox::onItemRemoving(ControlItem* item) {
  if (getHwnd()) sendMessage(LB_DELETESTRING, WPARAM(item->getIndex()), 0, BaseWindow::kPayloadValue);
}

void ControlListBox::onItemsClearing() {
  if (getHwnd()) sendMessage(LB_RESETCONTENT, 0, 0, BaseWindow::kPayloadValue);
}

void ControlListBox::onItemSelectionChanged(ControlItem* item, bool) {
  if (!getHwnd()) return;
  // LB_SETCURSEL with -1 clears a single selection. LB_SETSEL is for multiple selection and takes
  // the flag first, the row second.
  if (singleSelection())
    sendMessage(LB_SETCURSEL, item->isSelected() ? WPARAM(item->getIndex()) : WPARAM(-1), 0, BaseWindow::kPayloadValue);
  else
    sendMessage(LB_SETSEL, item->isSelected() ? 1 : 0, LPARAM(item->getIndex()), BaseWindow::kPayloadValue);
}

void ControlListBox::selectionChangedInWindow() {
  HWND w = getHwnd();
  // A copy, since setSelected changes the selection being walked. Deselecting comes first: with
  // items 1 and 3 selected and rows 3 and 4 now marked, this loop drops 1 and the last one sets 3
  // and 4.
  QELbase::Vector<ControlItem*> selected(selection().begin(), selection().end());
  for (ControlItem* item : selected)
    if (item->getContainer() == this && !::SendMessageW(w, LB_GETSEL, WPARAM(item->getIndex()), 0))
      setSelected(item, true, false);
  if (singleSelection()) {
    if (ControlItem* item = itemOfRow(::SendMessageW(w, LB_GETCURSEL, 0, 0))) setSelected(item, true, true);
    return;
  }
  LRESULT count = ::SendMessageW(w, LB_GETSELCOUNT, 0, 0);
  if (count <= 0) return;
  QELbase::Vector<int> rows(size_t(count), 0);
  // The rows it wrote, which may be fewer than it counted.
  LRESULT written = ::SendMessageW(w, LB_GETSELITEMS, WPARAM(count), LPARAM(rows.data()));
  for (LRESULT i = 0; i < written && i < count; ++i)
    if (ControlItem* item = itemOfRow(rows[size_t(i)])) setSelected(item, true, true);
}

INT_PTR ControlListBox::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message == WM_CREATE || message == WM_INITDIALOG) && getHwnd()) {
    // The client edge takes the border's place.
    ::SetWindowLongW(getHwnd(), GWL_STYLE, ::GetWindowLongW(getHwnd(), GWL_STYLE) & ~WS_BORDER);
    // Items added before the window existed have no rows yet, so they are filled in here.
    onItemsReordered();
  } else if (message == WM_COMMAND) {
    switch (HIWORD(wParam)) {
      case LBN_SELCHANGE:
        selectionChangedInWindow();
        return 0;
      case LBN_SELCANCEL: {
        QELbase::Vector<ControlItem*> selected(selection().begin(), selection().end());
        for (ControlItem* item : selected) setSelected(item, true, false);
        return 0;
      }
      case LBN_SETFOCUS:
      case LBN_KILLFOCUS:
        announceKeyboard(getHwnd(), HIWORD(wParam) == LBN_SETFOCUS);
        return 0;
      default:
        break;
    }
  }
  return ControlBase::handleMessage(dialog, message, wParam, lParam);
}

}  // namespace QELwin
