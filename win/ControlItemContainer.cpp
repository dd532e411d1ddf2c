/*
 * Keeps a tree of items, its selection list and its row numbers in step while items come, go and
 * change state. Typically a change asks the listeners, alters the data and then announces it;
 * setExpanded sends no events, and removeAll neither events nor window hooks. insertItem goes
 * through attachTree to attach, which calls insertItem again for the children, while removal goes
 * through removeChecked to detach. Listeners run in the middle of these steps and may change the
 * tree, so several methods look at m_container again after notify. Row numbers are brought up to
 * date on demand, through the generation stamp that attach, detach and renumber share.
 */
#include "win/ControlItemContainer.h"

namespace QELwin {

namespace {

// Pre-order: an item is visited before its children, and the next sibling is looked up only after
// a child's whole subtree is done, so the visitor must not delete or unlink items.
template <class F>
void visitTree(ControlItem* item, F&& visit) {
  visit(item);
  for (ControlItem* child = item->getFirstChild(nullptr); child; child = child->stepMatching(nullptr, 1))
    visitTree(child, visit);
}

}  // namespace

ControlItemContainer::ControlItemContainer() = default;

// The base starts out default-constructed and the assignment does the copying. During
// construction, virtual calls on this object reach this class's versions, not those of a derived
// control.
ControlItemContainer::ControlItemContainer(const ControlItemContainer& other) : ItemContainerBase() { *this = other; }

ControlItemContainer& ControlItemContainer::operator=(const ControlItemContainer& other) {
  if (&other == this) return *this;
  // The old items go without events, before the base is assigned.
  removeAll(true, true);
  ItemContainerBase::operator=(other);
  setColumnCount(other.getColumnCount());
  // The copies go in unsorted and under a multiple mode: the source order is kept as it is, and no
  // first item gets selected as it would under kSingleAlways.
  m_selectionMode = kMultipleToo;
  m_sorted = false;
  m_sortCompare = nullptr;
  for (ControlItem* item : other.m_topItems) insertItem(nullptr, nullptr, QEL_NEW ControlItem(*item));
  if (other.m_sorted) {
    m_sorted = true;
    m_sortCompare = other.m_sortCompare;
    // The default comparison reads the container it is given: this one now.
    m_sortContext = other.m_sortContext == &other ? this : other.m_sortContext;
  }
  // Set last, so that picking a first item or trimming the selection works on the complete tree.
  setSelectionMode(other.m_selectionMode);
  return *this;
}

ControlItemContainer::~ControlItemContainer() { removeAll(true, true); }

// The new item is still free here, so its texts are assigned directly without events. Texts beyond
// the column count are dropped: with two columns, text2 and text3 are ignored. The result is null
// when the insertion is refused.
ControlItem* ControlItemContainer::addTexts(ControlItem* parent, ControlItem* before, ControlParam* userData,
                                            TLabelArg text0, TLabelArg text1, TLabelArg text2, TLabelArg text3) {
  auto* item = QEL_NEW ControlItem(getColumnCount());
  item->setUserData(userData);
  const TLabel* texts[] = {&text0, &text1, &text2, &text3};
  for (int32_t i = 0; i < 4 && i < item->getColumnCount(); ++i) item->m_texts[i].assign(*texts[i]);
  return insertItem(parent, before, item);
}

ControlItem* ControlItemContainer::addItem(ControlParam* userData, TLabelArg text0, TLabelArg text1,
                                           TLabelArg text2, TLabelArg text3) {
  return addTexts(nullptr, nullptr, userData, text0, text1, text2, text3);
}

ControlItem* ControlItemContainer::addItemBefore(ControlItem* before, ControlParam* userData, TLabelArg text0,
                                                 TLabelArg text1, TLabelArg text2, TLabelArg text3) {
  return addTexts(nullptr, before, userData, text0, text1, text2, text3);
}

ControlItem* ControlItemContainer::addChildItem(ControlItem* parent, ControlItem* before, ControlParam* userData,
                                                TLabelArg text0, TLabelArg text1, TLabelArg text2,
                                                TLabelArg text3) {
  return addTexts(parent, before, userData, text0, text1, text2, text3);
}

// Only a free item is deleted; one that still sits in another container stays there untouched.
ControlItem* ControlItemContainer::refuse(ControlItem* item) {
  if (item->isFree()) delete item;
  return nullptr;
}

bool ControlItemContainer::acceptsParent(const ControlItem* parent, const ControlItem* item) const {
  if (!parent) return true;
  // Only an item of this tree can be a parent: a free item, another
  // container's item or the item's own descendant would close a cycle.
  if (parent->m_container != this || !parent->getHasChildren()) return false;
  for (const ControlItem* at = parent; at; at = at->m_parent)
    if (at == item) return false;
  return true;
}

ControlItem* ControlItemContainer::insertItem(ControlItem* parent, ControlItem* before, ControlItem* item) {
  // An item already in this container is returned where it stands; parent and before are not
  // looked at, so this is no way to move it.
  if (item->m_container == this) return item;
  if (!acceptsParent(parent, item)) return refuse(item);
  if (notify(kStopOnRefusal, kEventItemInsertQuery, item, before, parent) & kResultRefused) return refuse(item);
  // Children stay linked to the item while it leaves the other container, so the subtree moves as
  // a whole.
  if (item->m_container) item->m_container->removeItem(item, false, true, false);
  // Refused over there: it stays where it is.
  if (item->m_container) return nullptr;
  // A free item can still hang under another free item and must leave that list first. If it is
  // already under the wanted parent, it stays linked and attach keeps its place.
  if (item->m_parent && item->m_parent != parent) {
    item->m_parent->m_children.erase(item->m_siblingPosition);
    item->m_parent = nullptr;
    item->m_inSiblingList = false;
  }
  if (before && (before->m_container != this || before->m_parent != parent)) before = nullptr;
  // The children pass through insertItem in here, each with its own query and notice, so the
  // notices for descendants come before the one for the item itself.
  attachTree(parent, before, item);
  onItemInserted(item);
  notify(kStopNever, kEventItemInserted, item);
  // Only once the whole subtree is in: a selected descendant may still be on its way.
  if (!m_attachDepth && m_selectionMode == kSingleAlways && m_selection.empty() && item->m_container == this)
    item->setSelected(true);
  return item;
}

void ControlItemContainer::attach(ControlItem* parent, ControlItem* before, ControlItem* item, bool recurse) {
  item->m_container = this;
  ++m_itemTotal;
  // True for a child that comes in along with its parent: it is already in the parent's list, and
  // a second insert would list it twice.
  bool keepPlace = parent && recurse && item->m_parent == parent && item->m_inSiblingList;
  item->m_parent = parent;
  item->m_inSelection = false;
  if (!keepPlace) {
    ItemList& list = parent ? parent->m_children : m_topItems;
    // Sorting overrides the position the caller asked for.
    if (m_sorted && m_sortCompare) before = findSortedPosition(list, item);
    // The new item takes over the row number of before, and numbering counts as valid only up to
    // it. With rows 0 to 4 numbered, an insert before row 2 gives the new item 2; the old row 2
    // loses its stamp, and rows 3 and 4 now lie beyond m_lastNumbered, so isNumbered turns them
    // down until the next renumber.
    if (m_generation && before && isNumbered(before)) {
      item->m_handle = before->m_handle;
      item->m_stamp = before->m_stamp;
      before->m_stamp = 0;
      m_lastNumbered = item;
    } else {
      item->m_stamp = 0;
    }
    item->m_siblingPosition = list.insert(before ? before->m_siblingPosition : list.end(), item);
    item->m_inSiblingList = true;
  }
  // The selected flag travels with the item, but the list membership belongs to one container and
  // is built anew here.
  if (item->isSelected()) joinSelection(item);
  if (!recurse) return;
  for (auto at = item->m_children.begin(); at != item->m_children.end();) {
    // The iterator moves on first, because a refused child is deleted during the call.
    ControlItem* child = *at++;
    insertItem(item, nullptr, child);
  }
}

void ControlItemContainer::attachTree(ControlItem* parent, ControlItem* before, ControlItem* item) {
  // While the depth is above zero, the nested insertItem calls skip the rule that selects an item
  // under kSingleAlways.
  ++m_attachDepth;
  attach(parent, before, item, true);
  --m_attachDepth;
}

// Takes the subtree out, children first, without events. Kept children stay linked to the item but
// lose their container; otherwise each one is unlinked and deleted. keepParentLink leaves the item
// in its parent's list, but has no effect on a top-level item.
void ControlItemContainer::detach(ControlItem* item, bool keepChildren, bool keepParentLink) {
  // Must be read while the item is still linked.
  ControlItem* nextSibling = item->stepMatching(nullptr, 1);
  for (auto at = item->m_children.begin(); at != item->m_children.end();) {
    ControlItem* child = *at++;
    detach(child, keepChildren, keepChildren);
    if (!keepChildren) delete child;
  }
  leaveSelection(item);
  bool numbered = m_generation && isNumbered(item);
  ControlItem* parent = item->m_parent;
  if (!parent) {
    m_topItems.erase(item->m_siblingPosition);
    item->m_inSiblingList = false;
  } else if (!keepParentLink) {
    parent->m_children.erase(item->m_siblingPosition);
    item->m_inSiblingList = false;
    item->m_parent = nullptr;
  }
  if (numbered) {
    // The following sibling inherits the row number and becomes the last valid one. Removing row 2
    // of 0 to 4 gives the old row 3 the number 2, and the old row 4 waits for renumber.
    if (nextSibling) {
      nextSibling->m_handle = item->m_handle;
      nextSibling->m_stamp = m_generation;
      m_lastNumbered = nextSibling;
    } else if (!m_topItems.empty()) {
      m_lastNumbered = m_topItems.back();
    } else {
      restartNumbering();
    }
    item->m_stamp = 0;
  }
  --m_itemTotal;
  item->m_container = nullptr;
}

void ControlItemContainer::removeItem(ControlItem* item, bool deleteIt, bool keepChildren, bool keepParentLink) {
  removeChecked(item, deleteIt, keepChildren, keepParentLink, false);
}

void ControlItemContainer::removeChecked(ControlItem* item, bool deleteIt, bool keepChildren, bool keepParentLink,
                                         bool force) {
  if (!item || item->m_container != this) return;
  // Deleting an item takes its subtree along, so nothing may stay linked.
  if (deleteIt) keepChildren = keepParentLink = false;
  // The query goes out even when force is set; force only overrides the answer.
  if ((notify(kStopOnRefusal, kEventItemRemoveQuery, item) & kResultRefused) && !force) return;
  // A listener may have taken the item out already.
  if (item->m_container != this) return;
  // Selection state, parent and next sibling are gone after detach, but the notice and the
  // reselection below need them.
  bool wasSelected = item->m_inSelection;
  ControlItem* parent = item->m_parent;
  ControlItem* nextSibling = item->stepMatching(nullptr, 1);
  // Called while the item is still in the tree, so an override can still work out its row.
  onItemRemoving(item);
  detach(item, keepChildren, keepParentLink);
  notify(kStopNever, kEventItemRemoved, item, nextSibling, parent);
  // kSingleAlways needs a replacement for a selected item that left: the first top-level item.
  if (m_selectionMode == kSingleAlways && wasSelected && !m_topItems.empty())
    setSelected(m_topItems.front(), false, true);
  // Deleted only after the notice, whose listeners still receive the item.
  if (deleteIt) delete item;
}

void ControlItemContainer::removeSelected(bool deleteItems, bool keepChildren, bool keepParentLink) {
  // Each removal changes m_selection, so the loop runs over a copy.
  QELbase::Vector<ControlItem*> snapshot(m_selection.begin(), m_selection.end());
  for (ControlItem*& item : snapshot) {
    // When deleting, children are kept at first and the deletes come last. If a parent and its
    // child are both selected, removing the parent also takes the child out of the container; the
    // child's entry is cleared here, and it is deleted once, with its parent.
    if (item->m_container != this) {
      item = nullptr;
      continue;
    }
    removeItem(item, false, keepChildren || deleteItems, keepParentLink);
  }
  if (!deleteItems) return;
  // An item whose removal was refused is not free and survives.
  for (ControlItem* item : snapshot)
    if (item && item->isFree()) delete item;
}

// One query and one notice stand for the whole content; single items send none.
void ControlItemContainer::clear(bool deleteItems) {
  if (notify(kStopOnRefusal, kEventClearQuery) & kResultRefused) return;
  onItemsClearing();
  removeAll(deleteItems, true);
  notify(kStopNever, kEventCleared);
}

void ControlItemContainer::removeAll(bool deleteItems, bool detach) {
  m_selection.clear();
  if (m_generation) restartNumbering();
  for (ControlItem* top : m_topItems) {
    // Top items must look unlinked and free before they are deleted, so that they do not try to
    // leave a container that is being emptied.
    top->m_inSiblingList = false;
    visitTree(top, [&](ControlItem* at) {
      at->m_inSelection = false;
      if (detach || deleteItems) at->m_container = nullptr;
    });
  }
  ItemList items;
  // m_topItems is already empty when the first item is deleted.
  items.swap(m_topItems);
  m_itemTotal = 0;
  if (deleteItems)
    for (ControlItem* top : items) delete top;
}

// Keeps m_selection in display order by walking forward to the next selected item and inserting
// before it. With rows 1 and 5 selected, row 3 passes row 4, meets row 5 and the list becomes 1,
// 3, 5. If none follows, the item goes to the end.
void ControlItemContainer::joinSelection(ControlItem* item) {
  ControlItem* after = item->displayNext(false);
  while (after && !after->m_inSelection) after = after->displayNext(false);
  item->m_selectionPosition = m_selection.insert(after ? after->m_selectionPosition : m_selection.end(), item);
  item->m_inSelection = true;
}

void ControlItemContainer::leaveSelection(ControlItem* item) {
  // m_selectionPosition is valid only while m_inSelection is set.
  if (!item->m_inSelection) return;
  m_selection.erase(item->m_selectionPosition);
  item->m_inSelection = false;
}

bool ControlItemContainer::setSelected(ControlItem* item, bool fromWindow, bool select) {
  if (item->isSelected() == select) return true;
  if (notify(kStopOnRefusal, kEventItemSelectQuery, item, select ? 1 : 0) & kResultRefused) {
    // The window already shows the refused change, so the hook has to put it back.
    if (fromWindow) onItemSelectionChanged(item, false);
    return false;
  }
  bool single = m_selectionMode == kSingleAlways || m_selectionMode == kSingleOrNone;
  if (single && select) {
    // In the single modes the others are deselected first, each with its own query, and one
    // refusal ends the attempt. The front is read afresh each time because a successful
    // deselection removes it.
    while (!m_selection.empty()) {
      ControlItem* other = m_selection.front();
      if (other == item || !setSelected(other, false, false)) return false;
    }
  }
  // A listener may have taken the item out during the queries.
  if (item->m_container != this) return false;
  applySelected(item, fromWindow, select);
  if (!fromWindow) onItemSelectionChanged(item, true);
  notify(kStopNever, kEventItemSelected, item);
  return true;
}

// Flag and list membership change together here; searches for selected items start from the list,
// while isSelected reads the flag.
void ControlItemContainer::applySelected(ControlItem* item, bool, bool select) {
  if (select) {
    item->m_flags |= ControlItem::kSelected;
    if (!item->m_inSelection) joinSelection(item);
  } else {
    leaveSelection(item);
    item->m_flags &= ~ControlItem::kSelected;
  }
}

void ControlItemContainer::clearSelection() {
  for (auto at = m_selection.begin(); at != m_selection.end();) {
    // Deselecting erases the item's list node, so the iterator has to be past it already.
    ControlItem* item = *at++;
    item->setSelected(false);
  }
}

int32_t ControlItemContainer::setSelectionMode(int32_t mode) {
  if (mode == kSingleAlways && m_selection.empty() && !m_topItems.empty()) m_topItems.front()->setSelected(true);
  if ((mode == kSingleAlways || mode == kSingleOrNone) && m_selection.size() > 1) {
    // The first selected item in display order is kept: of rows 2, 5 and 7, row 2 stays. If a
    // listener refuses to let one go, the old mode stays in force, though earlier ones may already
    // be deselected.
    QELbase::Vector<ControlItem*> others(std::next(m_selection.begin()), m_selection.end());
    for (ControlItem* other : others)
      if (!setSelected(other, false, false)) return m_selectionMode;
  }
  m_selectionMode = mode;
  return mode;
}

bool ControlItemContainer::setChecked(ControlItem* item, bool fromWindow, bool check, bool usePolicy, bool upwards,
                                      bool downwards) {
  if (item->isChecked() == check) return true;
  bool refused = notify(kStopOnRefusal, kEventItemCheckQuery, item, check ? 1 : 0) & kResultRefused;
  // changeChecked runs only after the query has passed, and it can still fail. The hook then runs
  // for a change that came from the window, to restore it; on success it runs only for a change
  // the window does not show yet.
  if (!refused && item->changeChecked(check, usePolicy, upwards, downwards)) {
    if (!fromWindow) onItemCheckChanged(item);
    notify(kStopNever, kEventItemChecked, item);
    return true;
  }
  if (fromWindow) onItemCheckChanged(item);
  return false;
}

bool ControlItemContainer::setExpanded(ControlItem* item, bool fromWindow, bool expand) {
  if (item->isExpanded() == expand) return true;
  // Only the flag changes, with no query, so this cannot be refused.
  item->m_flags = expand ? item->m_flags | ControlItem::kExpanded : item->m_flags & ~ControlItem::kExpanded;
  if (!fromWindow) onItemExpandedChanged(item, false, expand);
  return true;
}

bool ControlItemContainer::setItemText(ControlItem* item, bool fromWindow, int32_t column, TLabelArg text) {
  if (column < 0 || column >= item->getColumnCount()) return false;
  if (item->m_texts[column] == text) return true;
  const TLabel* newText = &text;
  if (notify(kStopOnRefusal, kEventItemTextQuery, item, newText, column) & kResultRefused) {
    if (fromWindow) onItemTextChanged(item, column);
    return false;
  }
  item->m_texts[column].assign(text);
  // The new text may change the sort order, so the item is placed again before the notice.
  if (m_sorted && m_sortCompare) resortItem(item);
  // A restarted answer makes the item sort again and the window show the text again, even when the
  // change came from the window.
  bool restarted = notify(kStopOnRestart, kEventItemTextChanged, item, column) & kResultRestarted;
  if (item->m_container != this) return true;
  if (restarted && m_sorted && m_sortCompare) resortItem(item);
  if (!fromWindow || restarted) onItemTextChanged(item, column);
  return true;
}

ControlItem* ControlItemContainer::getFirst(ControlItem* filter) {
  if ((filter && filter->contradictory()) || m_topItems.empty()) return nullptr;
  // A filter for selected items starts in the selection list and not at the top of the tree, which
  // avoids walking unselected items.
  bool selected = filter && (filter->m_flags & ControlItem::kSelected);
  if (selected && m_selection.empty()) return nullptr;
  ControlItem* candidate = selected ? m_selection.front() : m_topItems.front();
  return candidate->matches(filter) ? candidate : candidate->next(filter, 1);
}

ControlItem* ControlItemContainer::getLast(ControlItem* filter) {
  if ((filter && filter->contradictory()) || m_topItems.empty()) return nullptr;
  bool selected = filter && (filter->m_flags & ControlItem::kSelected);
  if (selected && m_selection.empty()) return nullptr;
  ControlItem* candidate = selected ? m_selection.back() : m_topItems.back();
  return candidate->matches(filter) ? candidate : candidate->next(filter, -1);
}

ControlItem* ControlItemContainer::findItem(uint32_t flagBits, TLabelArg text, int32_t column) {
  if (column < 0) return nullptr;
  // The filter is a free item on the stack with just enough columns: column 2 needs three texts,
  // of which only the last is set.
  ControlItem filter(column + 1);
  filter.m_flags = flagBits;
  filter.m_texts[column].assign(text);
  return getFirst(&filter);
}

ControlItem* ControlItemContainer::findItemByText(TLabelArg text, int32_t column) { return findItem(0, text, column); }

ControlItem* ControlItemContainer::lastInDisplay() const {
  return m_topItems.empty() ? nullptr : m_topItems.back()->lastDescendant();
}

// A number is valid if it carries the current stamp and does not lie beyond m_lastNumbered. The
// second test lets attach and detach invalidate all later rows without touching them.
bool ControlItemContainer::isNumbered(const ControlItem* item) const {
  return item->m_stamp == m_generation && m_lastNumbered &&
         static_cast<int32_t>(item->m_handle) <= static_cast<int32_t>(m_lastNumbered->m_handle);
}

// Used when no items remain, so the generation can begin again at 1. It must not become 0, which
// means that rows are not numbered at all.
void ControlItemContainer::restartNumbering() {
  m_generation = 1;
  m_lastNumbered = nullptr;
}

void ControlItemContainer::renumber(ControlItem* target) {
  if (!m_generation || m_topItems.empty()) return;
  if (!target) target = m_topItems.back();
  if (isNumbered(target)) return;
  // When the generation wraps, old stamps could match new ones, so the whole tree is stamped again
  // and not just the part up to the target.
  if (m_generation >= kMaxGeneration) {
    m_generation = 1;
    target = lastInDisplay();
  } else {
    ++m_generation;
  }
  // Counts from the first row each time and stops at the target; later rows keep an older stamp
  // and so count as unnumbered.
  int32_t index = 0;
  for (ControlItem* at = firstInDisplay(); at; at = at->displayNext(false)) {
    at->setIndex(index++);
    at->m_stamp = m_generation;
    m_lastNumbered = at;
    if (at == target) break;
  }
}

// The call is virtual, so a control's override runs for each descendant, parents before children.
void ControlItemContainer::onItemInserted(ControlItem* item) {
  for (ControlItem* child : item->m_children) onItemInserted(child);
}

void ControlItemContainer::refillRows() {
  // Numbers come first, so that overrides adding rows by index find them valid. The items stay in
  // the tree; only the window's rows are cleared and added again, without events.
  renumber(nullptr);
  onItemsClearing();
  for (ControlItem* item : m_topItems) onItemInserted(item);
}

void ControlItemContainer::onItemsReordered() {
  if (!m_selection.empty()) ensureVisible(m_selection.front(), -1);
}

}  // namespace QELwin
