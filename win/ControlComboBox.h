// A combo box over the container's top-level items, optionally with an edit
// field whose text stands in place of a list selection: selecting an item
// drops the text, setting a text deselects the items.
#pragma once

#include "win/ControlListBox.h"

namespace QELwin {

inline constexpr ItemClass kComboBoxClass{0x0085, nullptr};

class ControlComboBox : public ControlItemContainer {
 public:
  ControlComboBox() { numberRows(); }
  ControlComboBox(const ControlComboBox& other);
  ControlComboBox& operator=(const ControlComboBox& other);
  ~ControlComboBox() override;

  virtual void writeWindowText();
  virtual void readWindowText();

  ControlBase* clone() const override { return QEL_NEW ControlComboBox(*this); }
  ItemClass itemClass() const override { return kComboBoxClass; }
  const wchar_t* className() const override { return L"ComboBox"; }
  uint32_t getStyle() const override;
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
  // The edit text, else the selected item's text, else empty.
  const TLabel& getText() const override;

  // Mode 2 with an edit field, 1 without, whatever is asked.
  int32_t setSelectionMode(int32_t) override;
  void applySelected(ControlItem* item, bool fromWindow, bool select) override;
  void removeAll(bool deleteItems, bool detach) override;

  bool isEditable() const { return m_editable; }
  void setEditable(bool editable);
  void setEditText(TLabelArg text);
  void showDropDown();
  void hideDropDown();

  void onItemInserted(ControlItem* item) override;
  void onItemLookChanged(ControlItem*) override { redrawControl(getHwnd()); }
  void onItemsReordered() override;
  void onItemRemoving(ControlItem* item) override;
  void onItemTextChanged(ControlItem* item, int32_t) override { refreshRow(item); }
  void onItemsClearing() override;
  void onItemSelectionChanged(ControlItem* item, bool reveal) override;

 private:
  // Query 9, the items deselected, store, show, notice 11.
  void changeEditText(TLabel& text, bool fromWindow, bool forceWindow);
  void dropEditText();
  void command(WORD code);
  void pickFromList();
  bool editChanged() const;

  bool m_editable = false;
  TLabel m_editText;
  bool m_hasEditText = false;
  bool m_pickPending = false;
  HWND m_editWindow = nullptr;
  // The edit child's end key; the combo reports focus loss with 0 whatever it holds.
  int8_t m_keyFlag = 0;
};

}  // namespace QELwin
