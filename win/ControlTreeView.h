// The toolkit's tree control: the items of its container in a native tree
// view, with check boxes (state images), in-place label editing started by a
// slow second click on the selected label, optional Delete and space keys, a
// right-click event, dragging onto other trees that accept this tree's items
// (reported as event 33; the trees themselves move nothing) and per-item
// colours and bold text through custom draw.
//
// A running edit, a pending edit and a drag end when their item is removed
// or the window goes; a drag also ends when the tree loses the mouse capture
// or Escape is pressed, without event 33.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "win/ControlItemContainer.h"
#include "win/ItemPainter.h"
#include "win/SelectionEcho.h"
#include "win/WindowSubclass.h"

namespace QELwin {

inline constexpr ItemClass kTreeViewClass{0, u"SysTreeView32"};

class ControlTreeView : public ControlItemContainer {
 public:
  // The tree's control codes, sent through its parent window.
  static constexpr uint16_t kEchoUp = SelectionEcho::kUp;
  static constexpr uint16_t kEchoDown = SelectionEcho::kDown;
  static constexpr uint16_t kStartPendingEdit = 3;
  // Posted after a click on a check box: the images show the stored states
  // again, once the native control has toggled the clicked one itself.
  static constexpr uint16_t kReapplyChecks = 4;

  ControlTreeView();
  ControlTreeView(const ControlTreeView& other);
  ControlTreeView& operator=(const ControlTreeView& other);
  ~ControlTreeView() override;

  ControlBase* clone() const override { return QEL_NEW ControlTreeView(*this); }
  ItemClass itemClass() const override { return kTreeViewClass; }
  const wchar_t* className() const override { return L"SysTreeView32"; }
  uint32_t getStyle() const override;
  uint32_t getExStyle() const override { return ControlItemContainer::getExStyle() | WS_EX_CLIENTEDGE; }
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
  void destroyWindow() override;

  void setCheckBoxes(bool checkBoxes, bool propagateUp, bool propagateDown) override;
  bool hasCheckBoxes() const override { return m_features & kCheckBoxes; }
  bool checksPropagateUp() const override { return m_features & kPropagateUp; }
  bool checksPropagateDown() const override { return m_features & kPropagateDown; }
  // Always at most one selected item.
  int32_t setSelectionMode(int32_t) override { return 2; }

  void onItemCheckChanged(ControlItem* item) override;
  void onItemHasChildrenChanged(ControlItem* item) override;
  void onItemExpandedChanged(ControlItem* item, bool fromWindow, bool expand) override;
  void onItemInserted(ControlItem* item) override;
  void onItemLookChanged(ControlItem* item) override;
  void onItemsReordered() override;
  void onItemRemoving(ControlItem* item) override;
  void onItemTextChanged(ControlItem* item, int32_t column) override;
  void onItemsClearing() override;
  void ensureVisible(ControlItem* item, int32_t column) override;
  void onItemSelectionChanged(ControlItem* item, bool reveal) override;

  int32_t onEvent(CallbackList* list, int32_t event, va_list args) override;

  void setEditable(bool editable) { m_editable = editable; }
  bool isEditable() const { return m_editable; }
  void setDeleteKeyRemoves(bool on) { setFeature(kDeleteKey, on); }
  bool getDeleteKeyRemoves() const { return m_features & kDeleteKey; }
  void setSpaceToggles(bool on) { setFeature(kSpaceKey, on); }
  bool getSpaceToggles() const { return m_features & kSpaceKey; }
  void setDragEnabled(bool on);
  bool isDragEnabled() const { return m_features & kDrag; }
  // A tree that accepts drops of its own items adds itself.
  void addDropTarget(ControlTreeView* tree);
  void removeDropTarget(ControlTreeView* tree);

  void editItem(ControlItem* item);
  // Mode 0 unchecks, 2 toggles, any other checks.
  void setAllChecked(int32_t mode, bool fromWindow);
  void setSelectedChecked(int32_t mode, bool fromWindow);

  ControlItem* itemFromHandle(HTREEITEM node) const;
  ControlBase* getEditor() const { return m_editor; }
  bool isDragging() const { return m_dragItem != nullptr; }

 private:
  static constexpr uint8_t kCheckBoxes = 1;
  static constexpr uint8_t kPropagateUp = 2;
  static constexpr uint8_t kPropagateDown = 4;
  static constexpr uint8_t kDeleteKey = 8;
  static constexpr uint8_t kSpaceKey = 16;
  static constexpr uint8_t kDrag = 32;

  struct PendingEdit {
    POINT point;
    UINT flags;
    HTREEITEM node;
  };

  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static ControlTreeView* ofWindow(HWND window);

  void resetState();
  void setFeature(uint8_t bit, bool on) { m_features = on ? m_features | bit : m_features & ~bit; }
  HTREEITEM nodeOf(const ControlItem* item) const { return reinterpret_cast<HTREEITEM>(item->getHandle()); }
  LRESULT notified(NMHDR* header);
  LRESULT customDraw(NMTVCUSTOMDRAW* draw);
  void clicked();
  void keyDown(WORD key);
  void selectionChanged(const NMTREEVIEWW* change);
  void expanded(const NMTREEVIEWW* change);
  void echo(uint16_t code);

  void endEdit(bool commit, bool focusTree);
  void discardPendingEdit();

  void beginDrag(ControlItem* item);
  void dragMove(POINT client);
  void drop(POINT client);
  void endDrag();
  ControlTreeView* findDropTree(POINT client);
  ControlItem* dropTargetAt(ControlTreeView& tree, POINT screen) const;
  void clearInsertMark();

  uint8_t m_features = 0;
  bool m_editable = false;
  ControlBase* m_editor = nullptr;
  bool m_editorOwned = false;
  ControlItem* m_editedItem = nullptr;
  ControlItem* m_dragItem = nullptr;
  QELbase::Vector<ControlTreeView*> m_dropTargets;
  ControlTreeView* m_dropTree = nullptr;
  ItemPainter m_painter;
  int32_t m_lastDragY = 0;
  PendingEdit m_pendingEdit{};
  bool m_hasPendingEdit = false;
  bool m_checkImagesPending = false;
  SelectionEcho m_echo;
  WindowSubclass m_subclass;
};

}  // namespace QELwin
