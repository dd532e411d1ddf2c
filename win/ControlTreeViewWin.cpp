/*
 * Mirrors the container's items as nodes of a native tree view and turns the user's actions there
 * into changes of the items. Each node holds its item's pointer in lParam and each inserted item
 * holds its node's handle, so the hooks push changes to the window and notified brings them back.
 * Messages take two ways in: handleMessage gets what reaches the parent, windowProcedure sees the
 * tree's own mouse, key and timer messages first. Edits, pending edits and drags refer to items or
 * nodes, so they are ended before those go.
 */
#include "win/ControlTreeView.h"

#include <algorithm>

#include "win/ComposedWindow.h"
#include "win/InPlaceEdit.h"

namespace QELwin {

namespace {

constexpr uint32_t kTreeStyle = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_NOHSCROLL;
// Not 1: the native tree keeps timers of its own on its window.
constexpr UINT_PTR kEditTimer = 0x5145;
// The window property that leads from the native window to its tree object; ofWindow reads it, and
// installing and removing the subclass use the same name.
constexpr wchar_t kTreeProperty[] = L"QEL tree view";
constexpr UINT kCheckedImage = 2;

// The image index sits in bits 12 to 15 of the state: unchecked gives 0x1000, checked 0x2000.
// clicked shifts it back and compares with kCheckedImage, so the 2 here and there must agree.
UINT stateImageOf(bool checked) { return INDEXTOSTATEIMAGEMASK(checked ? 2 : 1); }

// Every item in display order, children after their parent.
template <class F>
void forEachItem(ControlItem* first, F f) {
  // The step to the next item is taken after f returns, so f must not remove the item it was
  // given.
  for (ControlItem* item = first; item; item = item->next(nullptr, 1)) f(item);
}

}  // namespace

ControlTreeView::ControlTreeView() { resetState(); }

// A copy starts without drop targets, editor or drag; only the feature bits and the editable flag
// come over besides the base.
ControlTreeView::ControlTreeView(const ControlTreeView& other)
    : ControlItemContainer(other), m_features(other.m_features), m_editable(other.m_editable) {
  resetState();
}

// The list of drop targets is not assigned and stays this tree's own.
ControlTreeView& ControlTreeView::operator=(const ControlTreeView& other) {
  if (this == &other) return *this;
  if (m_editor && m_editorOwned) m_editor->dispose();
  m_editor = nullptr;
  ControlItemContainer::operator=(other);
  m_features = other.m_features;
  m_editable = other.m_editable;
  return *this;
}

ControlTreeView::~ControlTreeView() {
  // m_editorOwned holds what queryEditor reported in editItem; an editor that is not owned is left
  // alone.
  if (m_editor && m_editorOwned) m_editor->dispose();
}

void ControlTreeView::resetState() {
  m_hasPendingEdit = false;
  m_checkImagesPending = false;
  // Called on the base by name, because this class's override sets nothing and only returns 2.
  ControlItemContainer::setSelectionMode(2);
}

uint32_t ControlTreeView::getStyle() const {
  uint32_t style = ControlItemContainer::getStyle() | kTreeStyle;
  if (hasCheckBoxes()) style |= TVS_CHECKBOXES;
  // The native style bit works the other way round: it is set when dragging is off.
  if (!isDragEnabled()) style |= TVS_DISABLEDRAGDROP;
  return style;
}

// Changes the flags only. An existing window keeps its style, so call this before the window is
// made for getStyle to include the check boxes.
void ControlTreeView::setCheckBoxes(bool checkBoxes, bool propagateUp, bool propagateDown) {
  setFeature(kCheckBoxes, checkBoxes);
  setFeature(kPropagateUp, propagateUp);
  setFeature(kPropagateDown, propagateDown);
}

void ControlTreeView::setDragEnabled(bool on) {
  setFeature(kDrag, on);
  // Unlike the check boxes, dragging can be switched on a live window, so its style bit is
  // rewritten here.
  if (HWND w = getHwnd()) {
    const LONG style = ::GetWindowLongW(w, GWL_STYLE);
    ::SetWindowLongW(w, GWL_STYLE, on ? style & ~TVS_DISABLEDRAGDROP : style | TVS_DISABLEDRAGDROP);
  }
}

// Each tree is listed once, as a plain pointer. Take a tree off the list before destroying it,
// since findDropTree calls into the entries.
void ControlTreeView::addDropTarget(ControlTreeView* tree) {
  if (std::find(m_dropTargets.begin(), m_dropTargets.end(), tree) == m_dropTargets.end()) m_dropTargets.push_back(tree);
}

void ControlTreeView::removeDropTarget(ControlTreeView* tree) {
  auto found = std::find(m_dropTargets.begin(), m_dropTargets.end(), tree);
  if (found != m_dropTargets.end()) m_dropTargets.erase(found);
}

ControlItem* ControlTreeView::itemFromHandle(HTREEITEM node) const {
  if (!node || !getHwnd()) return nullptr;
  TVITEMW item{};
  item.mask = TVIF_PARAM;
  item.hItem = node;
  if (!::SendMessageW(getHwnd(), TVM_GETITEMW, 0, LPARAM(&item))) return nullptr;
  return reinterpret_cast<ControlItem*>(item.lParam);
}

void ControlTreeView::setAllChecked(int32_t mode, bool fromWindow) {
  if (!hasCheckBoxes()) return;
  // Mode 2 flips each item by its own state, so a checked and an unchecked item swap rather than
  // end up alike.
  forEachItem(getFirst(nullptr), [&](ControlItem* item) {
    setChecked(item, fromWindow, mode == 0 ? false : mode == 2 ? !item->isChecked() : true, false, false, false);
  });
}

void ControlTreeView::setSelectedChecked(int32_t mode, bool fromWindow) {
  if (!hasCheckBoxes()) return;
  // The loop runs over a copy, so it stays valid even if a listener changes the selection while
  // items are being checked.
  const QELbase::Vector<ControlItem*> selected(selection().begin(), selection().end());
  for (ControlItem* item : selected) {
    setChecked(item, fromWindow, mode == 0 ? false : mode == 2 ? !item->isChecked() : true, true, false, false);
  }
}

// Hooks.

void ControlTreeView::onItemCheckChanged(ControlItem* item) {
  if (!getHwnd() || !hasCheckBoxes() || !item->getHandle()) return;
  TVITEMW tv{};
  tv.mask = TVIF_STATE;
  tv.hItem = nodeOf(item);
  // The mask confines the change to the state image; the node's selected, expanded and bold bits
  // stay as they are.
  tv.stateMask = TVIS_STATEIMAGEMASK;
  tv.state = stateImageOf(item->isChecked());
  ::SendMessageW(getHwnd(), TVM_SETITEMW, 0, LPARAM(&tv));
}

void ControlTreeView::onItemHasChildrenChanged(ControlItem* item) {
  if (!getHwnd() || !item->getHandle()) return;
  TVITEMW tv{};
  tv.mask = TVIF_CHILDREN;
  tv.hItem = nodeOf(item);
  // This decides whether the node shows an expand button, even while no child nodes exist below
  // it.
  tv.cChildren = item->getHasChildren() ? 1 : 0;
  ::SendMessageW(getHwnd(), TVM_SETITEMW, 0, LPARAM(&tv));
}

void ControlTreeView::onItemExpandedChanged(ControlItem* item, bool, bool) {
  if (!getHwnd() || !item->getHandle()) return;
  ::SendMessageW(getHwnd(), TVM_EXPAND, item->isExpanded() ? TVE_EXPAND : TVE_COLLAPSE, LPARAM(nodeOf(item)));
}

// Adds a node for the item and then, by recursion, for its whole subtree. The parent's node and
// that of the previous sibling must exist already, as their handles fix the position; going
// through the children in order ensures this within the subtree.
void ControlTreeView::onItemInserted(ControlItem* item) {
  if (!getHwnd()) return;
  ControlItem* parent = item->getParent(nullptr);
  ControlItem* previous = item->stepMatching(nullptr, -1);
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent ? nodeOf(parent) : TVI_ROOT;
  // The first item of a level has no previous sibling and goes to the front.
  insert.hInsertAfter = previous ? nodeOf(previous) : TVI_FIRST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_DI_SETITEM;
  TLabel text(item->getText(0));
  insert.item.pszText = reinterpret_cast<wchar_t*>(text.tcharText(true));
  insert.item.cChildren = item->getHasChildren() ? 1 : 0;
  insert.item.lParam = LPARAM(item);
  // The handle is stored before the hooks below run, because they find the node through it and
  // some return early without one.
  item->setHandle(uint64_t(::SendMessageW(getHwnd(), TVM_INSERTITEMW, 0, LPARAM(&insert))));
  if (item->isSelected()) onItemSelectionChanged(item, true);
  if (item->isChecked()) onItemCheckChanged(item);
  for (ControlItem* child = item->getFirstChild(nullptr); child; child = child->stepMatching(nullptr, 1)) {
    onItemInserted(child);
  }
  // Expanding comes last, since a node without child nodes cannot be expanded.
  if (item->isExpanded()) onItemExpandedChanged(item, false, true);
}

void ControlTreeView::onItemLookChanged(ControlItem*) {
  if (getHwnd()) ::RedrawWindow(getHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void ControlTreeView::onItemsReordered() {
  if (getHwnd()) {
    // Reordering rebuilds the tree: the old nodes are deleted and onItemInserted gives every item
    // a new handle.
    onItemsClearing();
    for (ControlItem* top = getFirst(nullptr); top; top = top->stepMatching(nullptr, 1)) onItemInserted(top);
  }
  ControlItemContainer::onItemsReordered();
}

void ControlTreeView::onItemRemoving(ControlItem* item) {
  // What runs on the item or one of its descendants ends with it.
  for (ControlItem* p = m_editedItem; p; p = p->getParent(nullptr)) {
    if (p == item) {
      // Neither commits the text nor moves the focus, as the edited item is about to go. The walk
      // up the parents also catches an edit somewhere below the removed item.
      endEdit(false, false);
      break;
    }
  }
  for (ControlItem* p = m_dragItem; p; p = p->getParent(nullptr)) {
    if (p == item) {
      endDrag();
      break;
    }
  }
  if (m_hasPendingEdit) {
    // A pending edit knows only its node, so the item has to be looked up before the node is
    // deleted below.
    for (ControlItem* p = itemFromHandle(m_pendingEdit.node); p; p = p->getParent(nullptr)) {
      if (p == item) discardPendingEdit();
    }
  }
  if (!getHwnd() || !item->getHandle()) return;
  // Deselected first, because a native tree that loses its selected node picks a neighbour by
  // itself. The echo codes mark the span in which selectionChanged is to ignore such reports.
  if (item->isSelected()) {
    echo(kEchoUp);
    sendMessage(TVM_SELECTITEM, TVGN_CARET, 0, BaseWindow::kPayloadValue);
    echo(kEchoDown);
  }
  echo(kEchoUp);
  sendMessage(TVM_DELETEITEM, 0, LPARAM(nodeOf(item)), BaseWindow::kPayloadValue);
  echo(kEchoDown);
}

void ControlTreeView::onItemTextChanged(ControlItem* item, int32_t) {
  if (!getHwnd() || !item->getHandle()) return;
  TLabel text(item->getText(0));
  TVITEMW tv{};
  tv.mask = TVIF_TEXT;
  tv.hItem = nodeOf(item);
  tv.pszText = reinterpret_cast<wchar_t*>(text.tcharText(true));
  sendMessage(TVM_SETITEMW, 0, LPARAM(&tv), BaseWindow::kPayloadTreeItem);
}

void ControlTreeView::onItemsClearing() {
  if (!getHwnd()) return;
  // All three refer to items or nodes, so they end while the nodes still exist.
  endEdit(false, false);
  endDrag();
  discardPendingEdit();
  echo(kEchoUp);
  ::SendMessageW(getHwnd(), TVM_DELETEITEM, 0, LPARAM(TVI_ROOT));
  echo(kEchoDown);
}

void ControlTreeView::ensureVisible(ControlItem* item, int32_t) {
  if (getHwnd() && item->getHandle()) {
    sendMessage(TVM_ENSUREVISIBLE, 0, LPARAM(nodeOf(item)), BaseWindow::kPayloadValue);
  }
}

void ControlTreeView::onItemSelectionChanged(ControlItem* item, bool) {
  if (!getHwnd()) return;
  // For a deselected item the handle is 0, which leaves the tree with no selected node.
  const LPARAM node = item->isSelected() ? LPARAM(nodeOf(item)) : 0;
  sendMessage(TVM_SELECTITEM, TVGN_CARET, node, BaseWindow::kPayloadValue);
}

// The window.

// Through the parent, so that it works from any thread.
void ControlTreeView::echo(uint16_t code) { postToParent(code, 0, BaseWindow::kPayloadValue); }

ControlTreeView* ControlTreeView::ofWindow(HWND window) {
  return static_cast<ControlTreeView*>(::GetPropW(window, kTreeProperty));
}

void ControlTreeView::destroyWindow() {
  // Done while the window is still there, so that the capture, the timer and the insert mark can
  // be released.
  endEdit(false, false);
  endDrag();
  discardPendingEdit();
  m_subclass.remove(getHwnd(), kTreeProperty);
  ControlItemContainer::destroyWindow();
}

INT_PTR ControlTreeView::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The window may get both WM_CREATE and WM_INITDIALOG; the check on the subclass lets only the
  // first one fill the tree.
  if ((message == WM_CREATE || message == WM_INITDIALOG) && getHwnd() && !m_subclass.isInstalled()) {
    m_subclass.install(getHwnd(), kTreeProperty, this, windowProcedure);
    ::SendMessageW(getHwnd(), TVM_SETBKCOLOR, 0, LPARAM(m_painter.readColours(dialog, getHwnd())));
    onItemsReordered();
    m_checkImagesPending = true;
  } else if (message == WM_NOTIFY && getHwnd()) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header->code == UINT(NM_CUSTOMDRAW)) {
      // A dialog procedure hands its result for WM_NOTIFY over in DWLP_MSGRESULT; without it the
      // tree would not learn the answer to its custom draw request.
      const LRESULT answer = notified(header);
      ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, answer);
      return answer;
    }
    notified(header);
  } else if (message == controlMessage()) {
    if (m_echo.count(HIWORD(wParam))) return 0;
    switch (HIWORD(wParam)) {
      case kReapplyChecks:
        forEachItem(getFirst(nullptr), [&](ControlItem* item) { onItemCheckChanged(item); });
        return 0;
      case kStartPendingEdit:
        // A click or key may have discarded the edit after the timer posted this code, so the flag
        // is asked again.
        if (m_hasPendingEdit) {
          m_hasPendingEdit = false;
          if (ControlItem* item = itemFromHandle(m_pendingEdit.node)) editItem(item);
        }
        return 0;
      default:
        break;
    }
  }
  return ControlItemContainer::handleMessage(dialog, message, wParam, lParam);
}

LRESULT ControlTreeView::notified(NMHDR* header) {
  switch (header->code) {
    case UINT(NM_CUSTOMDRAW):
      // On the first drawing after the window was filled, the checked items get their state image
      // a second time. The flag is cleared first, so this happens once per window.
      if (m_checkImagesPending) {
        m_checkImagesPending = false;
        forEachItem(getFirst(nullptr), [&](ControlItem* item) {
          if (item->isChecked()) onItemCheckChanged(item);
        });
      }
      return customDraw(reinterpret_cast<NMTVCUSTOMDRAW*>(header));
    case UINT(TVN_BEGINDRAGW):
      beginDrag(itemFromHandle(reinterpret_cast<NMTREEVIEWW*>(header)->itemNew.hItem));
      return 0;
    case UINT(TVN_ITEMEXPANDEDW):
      expanded(reinterpret_cast<NMTREEVIEWW*>(header));
      return 0;
    case UINT(TVN_SELCHANGEDW):
      selectionChanged(reinterpret_cast<NMTREEVIEWW*>(header));
      return 0;
    case UINT(TVN_KEYDOWN):
      keyDown(reinterpret_cast<NMTVKEYDOWN*>(header)->wVKey);
      return 0;
    case UINT(NM_RCLICK):
      notify(kStopNever, kEventRightClick, int(getId()));
      return 0;
    case UINT(NM_DBLCLK):
      // The first click of the pair may have armed an edit, which a double click must not start.
      discardPendingEdit();
      return 0;
    case UINT(NM_CLICK):
      clicked();
      return 0;
    default:
      return 0;
  }
}

void ControlTreeView::expanded(const NMTREEVIEWW* change) {
  auto* item = reinterpret_cast<ControlItem*>(change->itemNew.lParam);
  if (!item) return;
  bool state;
  // Only the low word holds the action. Collapsing ends in the default branch, also with the reset
  // flag added: TVE_COLLAPSE with TVE_COLLAPSERESET is 0x8001.
  switch (change->action & 0xFFFF) {
    case TVE_EXPAND:
    case TVE_EXPANDPARTIAL:
      state = true;
      break;
    case TVE_TOGGLE:
      // The item still holds the state from before the toggle, so its opposite is the new one.
      state = !item->isExpanded();
      break;
    default:
      state = false;
      break;
  }
  setExpanded(item, true, state);
}

void ControlTreeView::selectionChanged(const NMTREEVIEWW* change) {
  if (m_echo.isActive()) return;
  // The old item is deselected before the new one is selected, so the two are not both selected on
  // the way.
  if (change->itemOld.hItem && change->itemOld.lParam) {
    setSelected(reinterpret_cast<ControlItem*>(change->itemOld.lParam), true, false);
  }
  if (change->itemNew.hItem && change->itemNew.lParam) {
    setSelected(reinterpret_cast<ControlItem*>(change->itemNew.lParam), true, true);
  }
}

void ControlTreeView::keyDown(WORD key) {
  if (key == VK_SPACE && getSpaceToggles()) {
    setSelectedChecked(2, true);
  } else if (key == VK_DELETE && getDeleteKeyRemoves()) {
    removeSelected(true, false, false);
  } else if (key == VK_ESCAPE && isDragging()) {
    endDrag();
  }
}

void ControlTreeView::clicked() {
  TVHITTESTINFO hit{};
  ::GetCursorPos(&hit.pt);
  ::ScreenToClient(getHwnd(), &hit.pt);
  ::SendMessageW(getHwnd(), TVM_HITTEST, 0, LPARAM(&hit));
  ControlItem* item = itemFromHandle(hit.hItem);
  if (!item) return;
  if (hit.flags & TVHT_ONITEMSTATEICON) {
    // NM_CLICK arrives before the native tree toggles the box, so the image still shows the old
    // state and the new one is its opposite: 0x1000 shifted by 12 is 1, not kCheckedImage, so the
    // item becomes checked.
    const auto state = UINT(::SendMessageW(getHwnd(), TVM_GETITEMSTATE, WPARAM(hit.hItem), TVIS_STATEIMAGEMASK));
    setChecked(item, true, (state >> 12) != kCheckedImage, true, false, false);
    ::PostMessageW(getDialog(), controlMessage(), (WPARAM(kReapplyChecks) << 16) | (getId() & 0xFFFF), 0);
  } else if ((hit.flags & TVHT_ONITEMLABEL) &&
             (::SendMessageW(getHwnd(), TVM_GETITEMSTATE, WPARAM(hit.hItem), TVIS_SELECTED) & TVIS_SELECTED)) {
    m_pendingEdit = PendingEdit{hit.pt, hit.flags, hit.hItem};
    // The timer waits 50 ms longer than a double click may take, for example 550 ms with a setting
    // of 500, so that NM_DBLCLK can still discard the edit.
    m_hasPendingEdit = true;
    ::SetTimer(getHwnd(), kEditTimer, ::GetDoubleClickTime() + 50, nullptr);
  }
}

void ControlTreeView::discardPendingEdit() {
  // Killing the timer does not recall a kStartPendingEdit that was already posted; clearing the
  // flag is what stops that one.
  m_hasPendingEdit = false;
  if (getHwnd()) ::KillTimer(getHwnd(), kEditTimer);
}

LRESULT ControlTreeView::customDraw(NMTVCUSTOMDRAW* draw) {
  return m_painter.customDraw(draw->nmcd, draw->clrText, draw->clrTextBk, CDRF_NEWFONT, [&]() -> PaintedItem {
    // In a tree's custom draw dwItemSpec is the node's handle, which leads to the item.
    return {itemFromHandle(reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec)),
            bool(draw->nmcd.uItemState & CDIS_SELECTED)};
  });
}

// In-place editing.

void ControlTreeView::editItem(ControlItem* item) {
  // One edit at a time: while m_editor is set, a further call does nothing.
  if (!m_editable || m_editor || !getOwner() || !item || !getHwnd() || !item->getHandle()) return;
  bool owned = false;
  ControlBase* editor = queryEditor(*this, item, 0, owned);
  if (!editor) return;
  // Scrolls before measuring, since the label's rectangle would change with the scrolling.
  ensureVisible(item, -1);
  RECT label{};
  *reinterpret_cast<HTREEITEM*>(&label) = nodeOf(item);
  ::SendMessageW(getHwnd(), TVM_GETITEMRECT, TRUE, LPARAM(&label));
  RECT client{};
  ::GetClientRect(getHwnd(), &client);
  // Set before the editor is shown, because onEvent ignores events as long as m_editor is null.
  m_editor = editor;
  m_editorOwned = owned;
  m_editedItem = item;
  // The editor reaches from the label's left edge to the right edge of the client area: a label
  // from 40 to 90 in a tree 200 wide gives 40 to 200.
  showEditor(*this, editor, RECT{label.left, label.top, client.right, label.bottom});
}

int32_t ControlTreeView::onEvent(CallbackList* list, int32_t event, va_list args) {
  // Only the running editor's events count here; those of other lists are passed over.
  if (!m_editor || list != m_editor) return 0;
  const EditOutcome outcome = editOutcome(m_editor, event, args);
  if (outcome.kind != EditOutcome::kGoOn) endEdit(outcome.kind == EditOutcome::kCommit, outcome.byUser);
  return 0;
}

void ControlTreeView::endEdit(bool commit, bool focusTree) {
  ControlBase* editor = m_editor;
  if (!editor) return;
  // Cleared before the editor is closed, so that an event it raises on the way, such as losing the
  // focus, finds no edit to end a second time.
  m_editor = nullptr;
  finishEdit(editor, m_editorOwned, this, [&] {
    ControlItem* item = m_editedItem;
    // The text is read while the editor still exists, and the item has its new text before
    // listeners hear that the edit ended.
    if (commit && item) setItemText(item, false, 0, editedText(editor));
    ControlBase* ended = editor;
    notify(kStopNever, kEventEditEnded, item, 0, &ended);
    m_editedItem = nullptr;
    if (focusTree && getHwnd()) ::SetFocus(getHwnd());
  });
}

// Dragging.

void ControlTreeView::beginDrag(ControlItem* item) {
  if (!item || !getHwnd() || !isDragEnabled()) return;
  // From here on a set m_dragItem means a drag is running. The capture keeps mouse messages coming
  // to this window while the pointer is over other trees.
  m_dragItem = item;
  m_dropTree = nullptr;
  ::SetCapture(getHwnd());
}

void ControlTreeView::clearInsertMark() {
  if (m_dropTree && m_dropTree->getHwnd()) ::SendMessageW(m_dropTree->getHwnd(), TVM_SETINSERTMARK, 0, 0);
}

ControlTreeView* ControlTreeView::findDropTree(POINT client) {
  if (!getHwnd() || !m_dragItem || m_dropTargets.empty()) return nullptr;
  POINT screen = client;
  ::ClientToScreen(getHwnd(), &screen);
  HWND under = ::WindowFromPoint(screen);
  // Still over the same tree as before, so the list need not be searched.
  if (m_dropTree && under == m_dropTree->getHwnd()) return m_dropTree;
  // Only the listed trees take drops, found by their windows.
  ControlTreeView* found = nullptr;
  for (ControlTreeView* tree : m_dropTargets) {
    // The tree under the pointer must also have dragging enabled itself. The dragging tree gets no
    // special treatment: it must be listed like the others.
    if (tree->getHwnd() == under && tree->isDragEnabled()) found = tree;
  }
  // The mark is removed while m_dropTree still names the tree being left; dragMove overwrites it
  // afterwards.
  if (m_dropTree && m_dropTree != found) clearInsertMark();
  return found;
}

ControlItem* ControlTreeView::dropTargetAt(ControlTreeView& tree, POINT screen) const {
  TVHITTESTINFO hit{};
  hit.pt = screen;
  ::ScreenToClient(tree.getHwnd(), &hit.pt);
  ::SendMessageW(tree.getHwnd(), TVM_HITTEST, 0, LPARAM(&hit));
  // Climbs from the node under the pointer to the nearest item flagged as having children: over a
  // leaf inside a folder the answer is the folder, over a leaf at top level it is null.
  ControlItem* item = tree.itemFromHandle(hit.hItem);
  while (item && !item->getHasChildren()) item = item->getParent(nullptr);
  return item;
}

void ControlTreeView::dragMove(POINT client) {
  if (!m_dragItem) return;
  ControlTreeView* previous = m_dropTree;
  ControlTreeView* found = findDropTree(client);
  POINT screen = client;
  ::ClientToScreen(getHwnd(), &screen);
  if (found) {
    m_dropTree = found;
  } else if (previous && previous->getHwnd()) {
    RECT r{};
    ::GetWindowRect(previous->getHwnd(), &r);
    // Outside the last drop tree, it scrolls by a line only while the pointer keeps moving away.
    // With the top at 100 and the last position at 95, a move to 90 scrolls up and one to 97 does
    // not.
    if (screen.y < r.top && screen.y < m_lastDragY) {
      ::SendMessageW(previous->getHwnd(), WM_VSCROLL, SB_LINEUP, 0);
    } else if (screen.y > r.bottom && screen.y > m_lastDragY) {
      ::SendMessageW(previous->getHwnd(), WM_VSCROLL, SB_LINEDOWN, 0);
    }
  }
  if (!m_dropTree) return;
  m_lastDragY = screen.y;
  ControlItem* target = dropTargetAt(*m_dropTree, screen);
  ::SendMessageW(m_dropTree->getHwnd(), TVM_SETINSERTMARK, TRUE,
                 target && target->getHandle() ? LPARAM(target->getHandle()) : 0);
}

void ControlTreeView::drop(POINT client) {
  if (!m_dragItem) return;
  ControlTreeView* tree = findDropTree(client);
  // Kept aside because endDrag clears m_dragItem before the event is sent.
  ControlItem* dragged = m_dragItem;
  if (tree) {
    m_dropTree = tree;
    clearInsertMark();
    POINT screen = client;
    ::ClientToScreen(getHwnd(), &screen);
    ControlItem* target = dropTargetAt(*tree, screen);
    // The drag is over before listeners run, so they can move or remove the dragged item without a
    // drag still referring to it.
    endDrag();
    notify(kStopNever, kEventItemDropped, this, dragged, tree, target);
    return;
  }
  endDrag();
}

void ControlTreeView::endDrag() {
  if (!m_dragItem) return;
  clearInsertMark();
  // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED, which calls
  // endDrag again, and that call then returns at once.
  m_dragItem = nullptr;
  m_dropTree = nullptr;
  if (getHwnd() && ::GetCapture() == getHwnd()) ::ReleaseCapture();
}

LRESULT CALLBACK ControlTreeView::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ControlTreeView* tree = ofWindow(window);
  if (!tree) return ::DefWindowProcW(window, message, wParam, lParam);
  // Fetched up front, so the final call does not need the tree object after the handlers have run.
  const WNDPROC procedure = tree->m_subclass.classProcedure();
  // The coordinates are signed, since under capture the pointer may be left of or above the
  // window: a low word of 0xFFF6 means -10, not 65526.
  const POINT at{int(short(LOWORD(lParam))), int(short(HIWORD(lParam)))};
  switch (message) {
    case WM_MOUSEMOVE:
      if (tree->m_dragItem && tree->getOwner()) tree->dragMove(at);
      break;
    case WM_LBUTTONUP:
      if (tree->m_dragItem && tree->getOwner()) tree->drop(at);
      break;
    case WM_CAPTURECHANGED:
      // lParam names the window that gains the capture, so the drag goes on if that is this one.
      if (HWND(lParam) != window) tree->endDrag();
      break;
    case WM_TIMER:
      // Other timers belong to the native tree and are passed on to it.
      if (wParam != kEditTimer) break;
      ::KillTimer(window, kEditTimer);
      tree->postToParent(kStartPendingEdit, 0, BaseWindow::kPayloadValue);
      return 0;
    case WM_KEYDOWN:
      // Escape ends the drag here, ahead of the native tree, so keyDown finds none left when
      // TVN_KEYDOWN follows.
      if (wParam == VK_ESCAPE) tree->endDrag();
      tree->discardPendingEdit();
      break;
    case WM_KILLFOCUS:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // Runs before the native tree handles the button, so a click that arms a new edit does so
      // after the old one is gone.
      tree->discardPendingEdit();
      break;
    default:
      break;
  }
  return ::CallWindowProcW(procedure, window, message, wParam, lParam);
}

}  // namespace QELwin
