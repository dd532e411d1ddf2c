/*
 * Drives a two-level tree view through window messages, reading groups and entries back from the
 * control each time they are needed. Small helpers walk from node to node, and lookups, check
 * handling and removal are built on them. Moving between two trees adds an entry to the target
 * under the same group text and then deletes it from the source, along with a group left empty.
 * Since deleting a node makes its handle useless, the loops that delete either fetch the next
 * handle beforehand or start again from the first child.
 */
#include "win/TreeView2.h"

namespace QELwin {

namespace {

constexpr int kTextBuffer = 260;
constexpr UINT kUnchecked = 1;
constexpr UINT kChecked = 2;

HTREEITEM next(HWND window, HTREEITEM node, UINT relation) {
  return reinterpret_cast<HTREEITEM>(::SendMessageW(window, TVM_GETNEXTITEM, relation, LPARAM(node)));
}
// A null node stands for the invisible root, so the same loops serve the top level and a group's
// children.
HTREEITEM firstChild(HWND window, HTREEITEM node) {
  return node ? next(window, node, TVGN_CHILD) : next(window, nullptr, TVGN_ROOT);
}
HTREEITEM sibling(HWND window, HTREEITEM node) { return next(window, node, TVGN_NEXT); }
HTREEITEM parentOf(HWND window, HTREEITEM node) { return next(window, node, TVGN_PARENT); }
void deleteNode(HWND window, HTREEITEM node) { ::SendMessageW(window, TVM_DELETEITEM, 0, LPARAM(node)); }

// Compares what getItemText reads, so at most 259 characters of the node's text take part.
bool textEquals(HWND window, HTREEITEM node, TLabelArg& text) {
  return TLabel(TreeView2::getItemText(window, node, nullptr)) == text;
}

}  // namespace

bool TreeView2::isChecked(HWND window, HTREEITEM node) {
  const auto state = UINT(::SendMessageW(window, TVM_GETITEMSTATE, WPARAM(node), TVIS_STATEIMAGEMASK));
  // The state image index sits in the bits from 12 up: a checked node has 0x2000, which shifts
  // down to 2.
  return (state >> 12) == kChecked;
}

void TreeView2::setChecked(HWND window, HTREEITEM node, bool checked) {
  TVITEMW item{};
  item.mask = TVIF_STATE;
  item.hItem = node;
  // Limits the change to the check image, so selection and expansion stay as they are.
  item.stateMask = TVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(checked ? kChecked : kUnchecked);
  ::SendMessageW(window, TVM_SETITEMW, 0, LPARAM(&item));
}

void TreeView2::updateChecks(HWND window, HTREEITEM node) {
  // The node still shows its old state, so its coming state is the opposite. The node itself is
  // not set here, since the control's own toggle would turn it back.
  const bool willCheck = !isChecked(window, node);
  HTREEITEM group = parentOf(window, node);
  if (!group) {
    for (HTREEITEM e = firstChild(window, node); e; e = sibling(window, e)) setChecked(window, e, willCheck);
    return;
  }
  bool anyOther = false;
  for (HTREEITEM e = firstChild(window, group); e && !anyOther; e = sibling(window, e)) {
    // The clicked node is left out because its check is about to change. With A checked and B not,
    // a click on A finds no other check and unchecks the group; with both checked the group stays
    // checked.
    anyOther = e != node && isChecked(window, e);
  }
  setChecked(window, group, willCheck || anyOther);
}

HTREEITEM TreeView2::hitTest(HWND window, TVHITTESTINFO* info) {
  TVHITTESTINFO local{};
  // The result record is optional. The point comes from the current cursor position, so whatever
  // the caller put there is overwritten.
  TVHITTESTINFO* record = info ? info : &local;
  ::GetCursorPos(&record->pt);
  ::ScreenToClient(window, &record->pt);
  return reinterpret_cast<HTREEITEM>(::SendMessageW(window, TVM_HITTEST, 0, LPARAM(record)));
}

LPARAM TreeView2::getItemParam(HWND window, HTREEITEM node) {
  TVITEMW item{};
  item.mask = TVIF_PARAM;
  item.hItem = node;
  return ::SendMessageW(window, TVM_GETITEMW, 0, LPARAM(&item)) ? item.lParam : 0;
}

TLabelPtrRet TreeView2::getItemText(HWND window, HTREEITEM node, LPARAM* value) {
  wchar_t buffer[kTextBuffer] = {};
  TVITEMW item{};
  item.mask = TVIF_TEXT | TVIF_PARAM;
  item.hItem = node;
  item.pszText = buffer;
  item.cchTextMax = kTextBuffer;
  // A null node is not asked for; like a failed read it gives an empty text and the value 0.
  const bool read = node && ::SendMessageW(window, TVM_GETITEMW, 0, LPARAM(&item));
  if (value) *value = read ? item.lParam : 0;
  TLabel text(read ? reinterpret_cast<const char16_t*>(buffer) : u"");
  return TLabelPtrRet(text);
}

HTREEITEM TreeView2::insertItem(HWND window, HTREEITEM group, TLabelArg text, LPARAM value, bool expandGroup) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = group ? group : TVI_ROOT;
  insert.hInsertAfter = TVI_SORT;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_DI_SETITEM;
  insert.item.pszText = reinterpret_cast<wchar_t*>(text.tcharText(true));
  // Marks a group as having children before its first entry exists, so its expand button can show
  // at once.
  insert.item.cChildren = group ? 0 : 1;
  insert.item.lParam = value;
  auto node = reinterpret_cast<HTREEITEM>(::SendMessageW(window, TVM_INSERTITEMW, 0, LPARAM(&insert)));
  // Expanding follows the insertion, when the group has the new entry to show.
  if (group && expandGroup) ::SendMessageW(window, TVM_EXPAND, TVE_EXPAND, LPARAM(group));
  return node;
}

HTREEITEM TreeView2::findChild(HWND window, HTREEITEM group, TLabelArg text) {
  for (HTREEITEM node = firstChild(window, group); node; node = sibling(window, node)) {
    if (textEquals(window, node, text)) return node;
  }
  return nullptr;
}

HTREEITEM TreeView2::findOrAddGroup(HWND window, TLabelArg text, LPARAM value) {
  HTREEITEM group = findChild(window, nullptr, text);
  return group ? group : insertItem(window, nullptr, std::move(text), value, false);
}

// The value goes to the entry and to a group created here; a group that already exists keeps its
// own value.
HTREEITEM TreeView2::addPath(HWND window, TLabelArg groupText, TLabelArg entryText, LPARAM value, bool expand) {
  HTREEITEM group = findOrAddGroup(window, std::move(groupText), value);
  return insertItem(window, group, std::move(entryText), value, expand);
}

void TreeView2::removeGroup(HWND window, TLabelArg text) {
  HTREEITEM group = findChild(window, nullptr, std::move(text));
  if (!group) return;
  while (HTREEITEM entry = firstChild(window, group)) deleteNode(window, entry);
  deleteNode(window, group);
}

void TreeView2::removePath(HWND window, TLabelArg groupText, TLabelArg entryText) {
  HTREEITEM group = findChild(window, nullptr, std::move(groupText));
  if (!group) return;
  if (HTREEITEM entry = findChild(window, group, std::move(entryText))) deleteNode(window, entry);
  // Tested even if no entry matched, so a group that was already empty is deleted as well.
  if (!firstChild(window, group)) deleteNode(window, group);
}

void TreeView2::selectCaretGroup(HWND window) {
  HTREEITEM selected = next(window, nullptr, TVGN_CARET);
  // A selected group has no parent, so the selection stays where it is.
  HTREEITEM group = selected ? parentOf(window, selected) : nullptr;
  if (group) ::SendMessageW(window, TVM_SELECTITEM, TVGN_CARET, LPARAM(group));
}

// The index counts groups without checked entries too: if just the second group has one, the
// visitor gets 1. The next sibling is asked for after the visit, so a visitor must not delete
// nodes of this tree.
void TreeView2::forEachChecked(HWND window, Visitor& visitor) {
  int32_t index = 0;
  for (HTREEITEM group = firstChild(window, nullptr); group; group = sibling(window, group), ++index) {
    const TLabel groupText(getItemText(window, group, nullptr));
    for (HTREEITEM entry = firstChild(window, group); entry; entry = sibling(window, entry)) {
      if (!isChecked(window, entry)) continue;
      LPARAM value = 0;
      const TLabel entryText(getItemText(window, entry, &value));
      visitor.visit(groupText, index, entryText, value);
    }
  }
}

namespace {

// Adds the entry to the target under its group's text and deletes it here,
// the group too when that was its last entry. True when the group went.
bool moveEntry(HWND window, HWND target, HTREEITEM group, const TLabel& groupText, HTREEITEM entry, LPARAM value) {
  // The text has to be read while the entry still exists.
  const TLabel entryText(TreeView2::getItemText(window, entry, nullptr));
  TreeView2::addPath(target, groupText, entryText, value, true);
  deleteNode(window, entry);
  if (firstChild(window, group)) return false;
  deleteNode(window, group);
  return true;
}

}  // namespace

void TreeView2::moveChecked(HWND window, HWND target) {
  HTREEITEM group = firstChild(window, nullptr);
  while (group) {
    // Fetched first, because moving the last entry deletes this group and its handle.
    HTREEITEM following = sibling(window, group);
    const TLabel groupText(getItemText(window, group, nullptr));
    for (HTREEITEM entry = firstChild(window, group); entry;) {
      HTREEITEM nextEntry = sibling(window, entry);
      // Once the group is gone there is nothing left to walk, so the loop ends. The 0 becomes the
      // value of the new entry, and of a group created for it in the target.
      if (isChecked(window, entry) && moveEntry(window, target, group, groupText, entry, 0)) break;
      entry = nextEntry;
    }
    group = following;
  }
}

void TreeView2::moveSelected(HWND window, HWND target) {
  HTREEITEM selected = next(window, nullptr, TVGN_CARET);
  if (!selected) return;
  if (HTREEITEM group = parentOf(window, selected)) {
    const TLabel groupText(getItemText(window, group, nullptr));
    // A single selected entry takes its own value along, unlike the entries of a selected group
    // below, which pass 0.
    moveEntry(window, target, group, groupText, selected, getItemParam(window, selected));
    return;
  }
  const TLabel groupText(getItemText(window, selected, nullptr));
  // Starts from the first child each time, since the previous one was deleted. The last move also
  // deletes the group and returns; a group without entries never enters the loop and stays.
  while (HTREEITEM entry = firstChild(window, selected)) {
    if (moveEntry(window, target, selected, groupText, entry, 0)) return;
  }
}

void TreeView2::moveAll(HWND window, HWND target) {
  // Each turn is meant to take away the first group, so the walk restarts at the top. A group with
  // entries is selected first because moveSelected works on the selection.
  while (HTREEITEM group = firstChild(window, nullptr)) {
    if (!firstChild(window, group)) {
      // An empty group moves as it is; moveSelected would leave it here.
      LPARAM value = 0;
      const TLabel text(getItemText(window, group, &value));
      // The group's value is used just when the target has no group of that text yet.
      findOrAddGroup(target, text, value);
      deleteNode(window, group);
      continue;
    }
    ::SendMessageW(window, TVM_SELECTITEM, TVGN_CARET, LPARAM(group));
    moveSelected(window, target);
  }
}

}  // namespace QELwin
