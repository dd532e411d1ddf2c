/*
 * Shows the container's top-level items as rows of a native report list and carries clicks,
 * selection and cell edits back to them. While there is no window, the hooks leave the native side
 * alone; on creation handleMessage subclasses the window, inserts the columns and then fills the
 * rows through onItemsReordered. Each row keeps its item pointer in lParam, which itemAt reads
 * back for notifications and painting. Removing rows is bracketed by echo codes, and notified
 * ignores state changes while m_echo is active. One edit can run at a time: editItem records its
 * editor, item and column, and endEdit clears them.
 */
#include "win/ControlListView.h"

#include <algorithm>

#include "win/ComposedWindow.h"
#include "win/InPlaceEdit.h"

namespace QELwin {

namespace {

constexpr uint32_t kListStyle = LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOLABELWRAP | LVS_NOSORTHEADER;
// The window property holding the list's pointer; install, remove and windowProcedure must all use
// this same name.
constexpr wchar_t kListProperty[] = L"QEL list view";

int formatOf(int32_t align) { return align < 0 ? LVCFMT_LEFT : align == 0 ? LVCFMT_CENTER : LVCFMT_RIGHT; }

// getColumnTitle returns a reference, so the answer for an invalid index needs an object that
// outlives the call.
const TLabel kNoTitle;

}  // namespace

ControlListView::ControlListView() {
  m_columns.resize(size_t(std::max(getColumnCount(), 0)));
  numberRows();
}

ControlListView::ControlListView(const ControlListView& other) : ControlListView() { *this = other; }

ControlListView& ControlListView::operator=(const ControlListView& other) {
  if (this == &other) return *this;
  // A running edit is dropped without a commit or kEventEditEnded, before the base assignment
  // changes the items it refers to. An editor that is not owned is just forgotten.
  if (m_editor && m_editorOwned) m_editor->dispose();
  m_editor = nullptr;
  m_editedItem = nullptr;
  m_editedColumn = -1;
  // editItem refuses while this is false, so no edit can begin until the copy is complete and the
  // other list's setting is taken over.
  m_editable = false;
  ControlItemContainer::operator=(other);
  if (int32_t(m_columns.size()) != getColumnCount()) m_columns.resize(size_t(std::max(getColumnCount(), 0)));
  for (int32_t c = 0; c < int32_t(m_columns.size()) && c < int32_t(other.m_columns.size()); ++c) {
    setColumnWidth(c, other.m_columns[size_t(c)].width);
    m_columns[size_t(c)].align = other.m_columns[size_t(c)].align;
    m_columns[size_t(c)].title = other.m_columns[size_t(c)].title;
  }
  m_editable = other.m_editable;
  return *this;
}

ControlListView::~ControlListView() {
  if (m_editor && m_editorOwned) m_editor->dispose();
}

uint32_t ControlListView::getStyle() const {
  uint32_t style = ControlItemContainer::getStyle() | kListStyle;
  if (!m_showHeader) style |= LVS_NOCOLUMNHEADER;
  // A list view allows multiple selection unless told otherwise, so the single modes are the ones
  // that need a flag.
  if (getSelectionMode() == kSingleAlways || getSelectionMode() == kSingleOrNone) style |= LVS_SINGLESEL;
  return style;
}

void ControlListView::applyActivation() {
  if (!getHwnd()) return;
  // The message changes just the bits in its mask, so full-row select survives.
  // LVS_EX_UNDERLINEHOT is in the mask but not in the value, so it is cleared either way.
  const DWORD activate = wantsEvent(kEventEditBeginQuery) ? LVS_EX_TWOCLICKACTIVATE : 0;
  ::SendMessageW(getHwnd(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_TWOCLICKACTIVATE | LVS_EX_UNDERLINEHOT, activate);
}

// Columns.

void ControlListView::setColumnCount(int32_t n) {
  // Added columns start with Column's defaults: client-area width, left aligned, no title. A
  // negative count empties the descriptors.
  m_columns.resize(size_t(std::max(n, 0)));
  ControlItemContainer::setColumnCount(n);
}

void ControlListView::setColumnWidth(int32_t index, int32_t width) {
  if (!validColumn(index)) return;
  // The width is stored as given, so getColumnWidth answers -1 for an automatic column and not its
  // width in pixels.
  m_columns[size_t(index)].width = width;
  applyColumnWidth(m_columns[size_t(index)], index);
}

int32_t ControlListView::getColumnWidth(int32_t index) const {
  return validColumn(index) ? m_columns[size_t(index)].width : 0;
}

// Changes the descriptor alone. Alignment and title reach the native list through
// insertColumnWindow, which handleMessage calls when the window is made.
void ControlListView::setColumnAlign(int32_t index, int32_t align) {
  if (validColumn(index)) m_columns[size_t(index)].align = std::clamp(align, -1, 1);
}

int32_t ControlListView::getColumnAlign(int32_t index) const {
  return validColumn(index) ? m_columns[size_t(index)].align : 0;
}

void ControlListView::setColumnTitle(int32_t index, TLabelArg title) {
  if (validColumn(index)) m_columns[size_t(index)].title = std::move(title);
}

const TLabel& ControlListView::getColumnTitle(int32_t index) const {
  return validColumn(index) ? m_columns[size_t(index)].title : kNoTitle;
}

// A negative width is resolved at the moment of the call: a client area from 0 to 300 gives 300.
// Both callers have checked for a window first.
int32_t ControlListView::widthOf(const Column& column) const {
  if (column.width >= 0) return column.width;
  RECT client{};
  ::GetClientRect(getHwnd(), &client);
  return client.right - client.left;
}

void ControlListView::insertColumnWindow(const Column& column, int32_t index) {
  if (!getHwnd()) return;
  TLabel title(column.title);
  LVCOLUMNW native{};
  native.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  native.fmt = formatOf(column.align);
  native.cx = widthOf(column);
  native.pszText = reinterpret_cast<wchar_t*>(title.tcharText(true));
  sendMessage(LVM_INSERTCOLUMNW, WPARAM(index), LPARAM(&native), BaseWindow::kPayloadListColumn);
}

void ControlListView::applyColumnWidth(const Column& column, int32_t index) {
  if (!getHwnd()) return;
  LVCOLUMNW native{};
  // With just LVCF_WIDTH in the mask, the column's title and alignment stay as they are.
  native.mask = LVCF_WIDTH;
  native.cx = widthOf(column);
  sendMessage(LVM_SETCOLUMNW, WPARAM(index), LPARAM(&native), BaseWindow::kPayloadListColumn);
}

ControlItem* ControlListView::itemAt(int32_t row) const {
  // Notifications that hit no row carry -1, which ends here as null.
  if (row < 0 || !getHwnd()) return nullptr;
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (!::SendMessageW(getHwnd(), LVM_GETITEMW, 0, LPARAM(&item))) return nullptr;
  return reinterpret_cast<ControlItem*>(item.lParam);
}

// Hooks.

void ControlListView::onItemInserted(ControlItem* item) {
  if (getHwnd()) {
    const int32_t row = item->getIndex();
    TLabel first(item->getText(0));
    LVITEMW native{};
    native.mask = LVIF_TEXT | LVIF_PARAM;
    native.iItem = row;
    native.pszText = reinterpret_cast<wchar_t*>(first.tcharText(true));
    native.lParam = LPARAM(item);
    sendMessage(LVM_INSERTITEMW, 0, LPARAM(&native), BaseWindow::kPayloadListItem);
    // The insert message carries column 0; the other cells need the row to exist. Three columns
    // make one insert and then two text changes, for columns 1 and 2.
    for (int32_t c = 1; c < getColumnCount(); ++c) onItemTextChanged(item, c);
    // A row of -1 in LVM_SETITEMSTATE means every row, so an item without an index must not get
    // that far.
    if (row >= 0 && item->isSelected()) onItemSelectionChanged(item, true);
  }
  ControlItemContainer::onItemInserted(item);
}

void ControlListView::onItemLookChanged(ControlItem* item) {
  if (!getHwnd()) return;
  if (item) {
    sendMessage(LVM_REDRAWITEMS, WPARAM(item->getIndex()), LPARAM(item->getIndex()), BaseWindow::kPayloadValue);
  } else {
    ::RedrawWindow(getHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
}

void ControlListView::onItemsReordered() {
  if (getHwnd()) {
    // Numbering comes first because onItemInserted takes the item's index as its native row. The
    // clearing then empties the native list, not the container, and the loop restores texts and
    // selection along with the rows.
    renumber(nullptr);
    onItemsClearing();
    for (ControlItem* top = getFirst(nullptr); top; top = top->stepMatching(nullptr, 1)) onItemInserted(top);
  }
  ControlItemContainer::onItemsReordered();
}

void ControlListView::onItemRemoving(ControlItem* item) {
  // The edit is cancelled while the item is still in place, since endEdit passes it to the
  // listeners. This also runs without a window.
  if (m_editedItem == item) endEdit(false);
  if (!getHwnd()) return;
  const int32_t row = item->getIndex();
  if (item->isSelected()) {
    LVITEMW state{};
    // The state value stays 0, so with this mask the message deselects the row. Both this and the
    // deletion sit between echo codes, so that they are not taken for the user's deselection.
    state.stateMask = LVIS_SELECTED;
    echo(kEchoUp);
    sendMessage(LVM_SETITEMSTATE, WPARAM(row), LPARAM(&state), BaseWindow::kPayloadListItem);
    echo(kEchoDown);
  }
  echo(kEchoUp);
  sendMessage(LVM_DELETEITEM, WPARAM(row), 0, BaseWindow::kPayloadValue);
  echo(kEchoDown);
}

void ControlListView::onItemTextChanged(ControlItem* item, int32_t column) {
  if (!getHwnd()) return;
  TLabel text(item->getText(column));
  LVITEMW native{};
  native.mask = LVIF_TEXT;
  native.iItem = item->getIndex();
  native.iSubItem = column;
  native.pszText = reinterpret_cast<wchar_t*>(text.tcharText(true));
  sendMessage(LVM_SETITEMW, 0, LPARAM(&native), BaseWindow::kPayloadListItem);
}

void ControlListView::onItemsClearing() {
  if (!getHwnd()) return;
  endEdit(false);
  echo(kEchoUp);
  sendMessage(LVM_DELETEALLITEMS, 0, 0, BaseWindow::kPayloadValue);
  echo(kEchoDown);
}

void ControlListView::ensureVisible(ControlItem* item, int32_t column) {
  if (!getHwnd()) return;
  // FALSE asks for the whole row to be visible; a partly shown one is scrolled too.
  if (item) sendMessage(LVM_ENSUREVISIBLE, WPARAM(item->getIndex()), FALSE, BaseWindow::kPayloadValue);
  // The column is not scrolled here: the request is posted to the parent and comes back to
  // handleMessage as kScrollColumn, with the column in lParam.
  if (column >= 0) postToParent(kScrollColumn, column, BaseWindow::kPayloadValue);
}

void ControlListView::onItemSelectionChanged(ControlItem* item, bool reveal) {
  if (!getHwnd()) return;
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED;
  state.state = item->isSelected() ? LVIS_SELECTED : 0;
  sendMessage(LVM_SETITEMSTATE, WPARAM(item->getIndex()), LPARAM(&state), BaseWindow::kPayloadListItem);
  // Column -1 leaves the horizontal position alone, so revealing a selected item scrolls rows
  // only.
  if (reveal && item->isSelected()) ensureVisible(item, -1);
}

// The posted code returns through handleMessage, where m_echo.count takes it.
void ControlListView::echo(uint16_t code) { postToParent(code, 0, BaseWindow::kPayloadValue); }

// The window.

LRESULT CALLBACK ControlListView::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* list = static_cast<ControlListView*>(::GetPropW(window, kListProperty));
  // Without the property there is no list to ask for the class procedure, so the message gets the
  // default handling.
  if (!list) return ::DefWindowProcW(window, message, wParam, lParam);
  // Scrolling takes the focus from a running editor, which commits.
  if (message == WM_HSCROLL || message == WM_VSCROLL) ::SetFocus(window);
  return ::CallWindowProcW(list->m_subclass.classProcedure(), window, message, wParam, lParam);
}

void ControlListView::destroyWindow() {
  // The edit and the subclass both need the live window, so they end before the base destroys it.
  endEdit(false);
  m_subclass.remove(getHwnd(), kListProperty);
  ControlItemContainer::destroyWindow();
}

INT_PTR ControlListView::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND w = getHwnd();
  // The isInstalled check lets this setup run once even if both creation messages arrive; a second
  // run would insert every column again.
  if ((message == WM_CREATE || message == WM_INITDIALOG) && w && !m_subclass.isInstalled()) {
    m_subclass.install(w, kListProperty, this, windowProcedure);
    ::SendMessageW(w, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    applyActivation();
    // Columns go in before the rows, whose cell texts are set by column number.
    for (int32_t c = 0; c < int32_t(m_columns.size()); ++c) insertColumnWindow(m_columns[size_t(c)], c);
    ::SendMessageW(w, LVM_SETBKCOLOR, 0, LPARAM(m_painter.readColours(dialog, w)));
    onItemsReordered();
  } else if (message == WM_NOTIFY && w) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header->code == UINT(NM_CUSTOMDRAW)) {
      // A dialog procedure hands its WM_NOTIFY result over in DWLP_MSGRESULT, so the answer is
      // stored there as well as returned.
      const LRESULT answer = customDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
      ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, answer);
      return answer;
    }
    notified(header);
  } else if (message == controlMessage()) {
    if (m_echo.count(HIWORD(wParam))) return 0;
    switch (HIWORD(wParam)) {
      case kScrollColumn:
        scrollColumnIntoView(int32_t(lParam));
        return 0;
      default:
        break;
    }
  }
  return ControlItemContainer::handleMessage(dialog, message, wParam, lParam);
}

LRESULT ControlListView::notified(NMHDR* header) {
  switch (header->code) {
    case UINT(LVN_ITEMACTIVATE): {
      const auto* activate = reinterpret_cast<NMITEMACTIVATE*>(header);
      if (ControlItem* item = itemAt(activate->iItem)) editItem(item, activate->iItem, activate->iSubItem);
      return 0;
    }
    case UINT(LVN_ITEMCHANGED): {
      const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
      if (m_echo.isActive() || !(change->uChanged & LVIF_STATE)) return 0;
      const UINT selected = change->uNewState & LVIS_SELECTED;
      // Focus changes also arrive as state changes. Going from 0 to LVIS_FOCUSED gives 0 on both
      // sides of the mask and is skipped; adding LVIS_SELECTED differs and reaches setSelected.
      if (selected == (change->uOldState & LVIS_SELECTED)) return 0;
      if (ControlItem* item = itemAt(change->iItem)) setSelected(item, true, selected != 0);
      return 0;
    }
    case UINT(NM_RCLICK):
    case UINT(NM_CLICK): {
      ControlItem* item = itemAt(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem);
      if (item) notify(kStopNever, header->code == UINT(NM_CLICK) ? kEventRowClicked : kEventRightClick, item);
      return 0;
    }
    default:
      return 0;
  }
}

LRESULT ControlListView::customDraw(NMLVCUSTOMDRAW* draw) {
  return m_painter.customDraw(draw->nmcd, draw->clrText, draw->clrTextBk, 0, [&]() -> PaintedItem {
    const auto row = int32_t(draw->nmcd.dwItemSpec);
    ControlItem* item = itemAt(row);
    if (!item) return {};
    // The native highlight would paint over the item's colours.
    draw->nmcd.uItemState = CDIS_DEFAULT;
    // The selection is asked of the window because uItemState has just been reset.
    return {item, bool(::SendMessageW(getHwnd(), LVM_GETITEMSTATE, WPARAM(row), LVIS_SELECTED) & LVIS_SELECTED)};
  });
}

RECT ControlListView::cellBounds(int32_t row, int32_t column) const {
  RECT r{};
  // The rectangle is input as well as output: top names the column and left the kind of bounds
  // wanted.
  r.top = column;
  r.left = LVIR_BOUNDS;
  if (!::SendMessageW(getHwnd(), LVM_GETSUBITEMRECT, WPARAM(row), LPARAM(&r))) return RECT{};
  // Cell 0's bounds are the whole row: it ends where column 1 begins.
  if (column == 0 && getColumnCount() >= 2) {
    // With columns of 100 and 80 starting at 0, cell 0 first reports 0 to 180; column 1 begins at
    // 100, so right becomes 100.
    RECT next{};
    next.top = 1;
    next.left = LVIR_BOUNDS;
    if (::SendMessageW(getHwnd(), LVM_GETSUBITEMRECT, WPARAM(row), LPARAM(&next))) r.right = next.left;
  }
  return r;
}

void ControlListView::scrollColumnIntoView(int32_t column) {
  if (column < 0 || !getHwnd()) return;
  RECT cell{};
  cell.top = column;
  cell.left = LVIR_BOUNDS;
  // This first query is a test for row 0: an empty list has no cell to measure. Any row would do
  // for horizontal positions, as they share the columns.
  if (!::SendMessageW(getHwnd(), LVM_GETSUBITEMRECT, 0, LPARAM(&cell))) return;
  cell = cellBounds(0, column);
  RECT client{};
  ::GetClientRect(getHwnd(), &client);
  int32_t dx = 0;
  if (cell.left < client.left) {
    dx = cell.left - client.left;
  } else if (cell.right > client.right) {
    // The smaller distance keeps the cell's left edge in view. In a client area of 0 to 200, a
    // cell at 150 to 260 scrolls by 60, but one at 50 to 400 scrolls by 50, not 200.
    dx = std::min(cell.left - client.left, cell.right - client.right);
  }
  if (dx != 0) ::SendMessageW(getHwnd(), LVM_SCROLL, WPARAM(dx), 0);
}

// In-place editing.

void ControlListView::editItem(ControlItem* item, int32_t row, int32_t column) {
  if (!m_editable || m_editor || !getOwner() || !item || !getHwnd()) return;
  bool owned = false;
  ControlBase* editor = queryEditor(*this, item, column, owned);
  if (!editor) return;
  ensureVisible(item, column);
  // ensureVisible merely posts its column request, so the column is scrolled directly here; the
  // cell must be measured after it has reached its final place.
  scrollColumnIntoView(column);
  const RECT cell = cellBounds(row, column);
  // Recorded before the editor is shown, because onEvent recognises the editor's events by
  // comparing with m_editor.
  m_editor = editor;
  m_editorOwned = owned;
  m_editedItem = item;
  m_editedColumn = column;
  showEditor(*this, editor, RECT{cell.left, cell.top, cell.right + 1, cell.bottom});
}

int32_t ControlListView::onEvent(CallbackList* list, int32_t event, va_list args) {
  if (!m_editor || list != m_editor) return 0;
  const EditOutcome outcome = editOutcome(m_editor, event, args);
  // Any outcome but kGoOn ends the edit, and any but kCommit discards the text.
  if (outcome.kind != EditOutcome::kGoOn) endEdit(outcome.kind == EditOutcome::kCommit);
  return 0;
}

void ControlListView::endEdit(bool commit) {
  ControlBase* editor = m_editor;
  if (!editor) return;
  // Cleared before finishing, so an event the editor raises while it closes finds no edit in
  // onEvent and cannot end it twice.
  m_editor = nullptr;
  finishEdit(editor, m_editorOwned, this, [&] {
    ControlItem* item = m_editedItem;
    const int32_t column = m_editedColumn;
    // The text is stored before kEventEditEnded goes out, so listeners find the new text in the
    // item. After a cancel they get the same event with the old text in place.
    if (commit && item) setItemText(item, false, column, editedText(editor));
    ControlBase* ended = editor;
    notify(kStopNever, kEventEditEnded, item, int(column), &ended);
    m_editedItem = nullptr;
    m_editedColumn = -1;
  });
}

}  // namespace QELwin
