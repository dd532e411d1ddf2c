// A tab control: one tab per top-level item at its row index, exactly one
// current. It only shows the tabs; the owner switches the pages on the
// selection events.
#pragma once

#include "win/ControlListBox.h"

namespace QELwin {

inline constexpr ItemClass kTabClass{0, u"SysTabControl32"};

class ControlTab : public ControlItemContainer {
 public:
  ControlTab() { initItemControl(); }
  ControlTab(const ControlTab& other) : ControlItemContainer(other) { initItemControl(); }

  virtual void initItemControl() { numberRows(); }
  virtual void showSelection(ControlItem* item);
  // The item of a tab, or null without a window or such a tab.
  ControlItem* getItemAt(int32_t tabIndex) const;

  ControlBase* clone() const override { return QEL_NEW ControlTab(*this); }
  ItemClass itemClass() const override { return kTabClass; }
  const wchar_t* className() const override { return L"SysTabControl32"; }
  uint32_t getStyle() const override { return ControlBase::getStyle() | WS_GROUP; }
  uint32_t getExStyle() const override {
    return ControlBase::getExStyle() | WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE;
  }
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
  // Always one tab current.
  int32_t setSelectionMode(int32_t) override { return ControlItemContainer::setSelectionMode(kSingleAlways); }

  void onItemInserted(ControlItem* item) override;
  void onItemSelectionChanged(ControlItem* item, bool) override { showSelection(item); }
  void onItemLookChanged(ControlItem*) override { redrawControl(getHwnd()); }
  void onItemsReordered() override;
  void onItemRemoving(ControlItem* item) override;
  void onItemTextChanged(ControlItem* item, int32_t) override { refreshRow(item); }
  void onItemsClearing() override;
};

}  // namespace QELwin
