// A list box showing the container's top-level items, one native row each
// at the item's row index, with the item pointer as the row's data.
#pragma once

#include "win/ControlItemContainer.h"

namespace QELwin {

// Repaints a control's window and its children at once; nothing without a window.
inline void redrawControl(HWND window) {
  if (window) ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

inline constexpr ItemClass kListBoxClass{0x0083, nullptr};

class ControlListBox : public ControlItemContainer {
 public:
  ControlListBox() { initItemControl(); }
  ControlListBox(const ControlListBox& other) : ControlItemContainer(other) { initItemControl(); }

  virtual void initItemControl() { numberRows(); }

  ControlBase* clone() const override { return QEL_NEW ControlListBox(*this); }
  ItemClass itemClass() const override { return kListBoxClass; }
  const wchar_t* className() const override { return L"ListBox"; }
  uint32_t getStyle() const override;
  uint32_t getExStyle() const override { return ControlBase::getExStyle() | WS_EX_CLIENTEDGE; }
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;

  void onItemInserted(ControlItem* item) override;
  void onItemLookChanged(ControlItem*) override { redrawControl(getHwnd()); }
  void onItemsReordered() override;
  void onItemRemoving(ControlItem* item) override;
  void onItemTextChanged(ControlItem* item, int32_t) override { refreshRow(item); }
  void onItemsClearing() override;
  void onItemSelectionChanged(ControlItem* item, bool reveal) override;

 private:
  bool singleSelection() const {
    return getSelectionMode() == kSingleAlways || getSelectionMode() == kSingleOrNone;
  }
  // The item of a row; null for rows without one (data 0 or LB_ERR).
  ControlItem* itemOfRow(LRESULT row) const;
  void selectionChangedInWindow();
};

// The item pointer kept as a row's data, or null for 0 and -1 (no item, or an error).
ControlItem* itemOfRowData(LRESULT data);

// The item's native row at its index with the item as its data (insert and
// setData are the control's two messages), its selection, then its children.
void insertRow(ControlItemContainer& control, ControlItem* item, UINT insert, UINT setData);

// Tells the nearest dialog around the window that a control takes or gives up the keyboard.
void announceKeyboard(HWND window, bool begin);

}  // namespace QELwin
