// Sorting and moving items of a container.
#include <algorithm>

#include "win/ControlItemContainer.h"

namespace QELwin {

void ControlItemContainer::setSorted(bool sorted, Compare compare, void* context) {
  bool changes = sorted != m_sorted;
  m_sorted = sorted;
  if (!sorted) {
    m_sortCompare = nullptr;
    return;
  }
  if (!compare) {
    compare = compareByText;
    context = this;
  } else if (!context) {
    context = this;
  }
  changes = changes || compare != m_sortCompare || context != m_sortContext;
  m_sortCompare = compare;
  m_sortContext = context;
  if (!changes) return;
  if (m_generation) restartNumbering();
  sortList(m_topItems);
  onItemsReordered();
}

int32_t ControlItemContainer::compareByText(ControlItem* a, ControlItem* b, void* container) {
  int32_t columns = static_cast<ControlItemContainer*>(container)->getColumnCount();
  for (int32_t i = 0; i < columns; ++i) {
    int32_t result = TLabel::compareText(a->getText(i), b->getText(i));
    if (result) return result;
  }
  const ControlParam* dataA = a->getUserDataConst();
  const ControlParam* dataB = b->getUserDataConst();
  if (dataA) return dataB ? dataA->compare(dataB) : 1;
  return dataB ? -1 : 0;
}

// A merge sort: whatever the comparison answers (user data of different
// classes both answer 2), it never reads outside the array.
void ControlItemContainer::sortList(ItemList& list) {
  if (list.empty()) return;
  ControlItem* parent = list.front()->m_parent;
  QELbase::Vector<ControlItem*> items(list.begin(), list.end());
  // Emptying the top level also empties the selection and the item total,
  // which the attaches below (of every level) build up again.
  if (&list == &m_topItems) {
    removeAll(false, false);
  } else {
    for (ControlItem* item : items) item->m_inSiblingList = false;
    list.clear();
  }
  std::stable_sort(items.begin(), items.end(),
                   [this](ControlItem* a, ControlItem* b) { return compareForSort(a, b) < 0; });
  for (ControlItem* item : items) {
    attach(parent, nullptr, item, false);
    sortList(item->m_children);
  }
}

ControlItem* ControlItemContainer::findSortedPosition(const ItemList& list, ControlItem* item) {
  if (!m_sorted || !m_sortCompare || list.empty()) return nullptr;
  // Not before the last one: the end, without a search (the common case while sorting).
  if (compareForSort(item, list.back()) >= 0) return nullptr;
  QELbase::Vector<ControlItem*> items(list.begin(), list.end());
  auto found = std::upper_bound(items.begin(), items.end(), item, [this](ControlItem* value, ControlItem* other) {
    return compareForSort(value, other) < 0;
  });
  return found == items.end() ? nullptr : *found;
}

void ControlItemContainer::reattach(ControlItem* item, ControlItem* before) {
  ControlItem* parent = item->m_parent;
  onItemRemoving(item);
  detach(item, true, false);
  attachTree(parent, before, item);
  onItemInserted(item);
}

void ControlItemContainer::resortItem(ControlItem* item) {
  ControlItem* next = item->stepMatching(nullptr, 1);
  ControlItem* previous = item->stepMatching(nullptr, -1);
  bool inOrder = (!next || compareForSort(item, next) <= 0) && (!previous || compareForSort(item, previous) >= 0);
  if (inOrder) return;
  // Attaching into a sorted container finds the sorted place itself.
  reattach(item, nullptr);
}

bool ControlItemContainer::moveItem(ControlItem* item, int32_t n, int32_t step) {
  if (m_sorted || n == 0 || step < 1 || item->m_container != this) return false;
  int32_t mark = item->getMoveMark();
  auto blocks = [mark](ControlItem* neighbour) { return mark && neighbour->getMoveMark() >= mark; };
  int32_t made = 0;
  ControlItem* before = nullptr;
  if (n > 0) {
    ControlItem* cursor = item->stepMatching(nullptr, step);
    for (; made < n && cursor && !blocks(cursor); ++made) cursor = cursor->stepMatching(nullptr, step);
    before = cursor;
  } else {
    ControlItem* cursor = item->stepMatching(nullptr, -step);
    for (; made > n && cursor && !blocks(cursor); --made) {
      before = cursor;
      cursor = cursor->stepMatching(nullptr, -step);
    }
  }
  if (made == 0) return true;
  if (notify(kStopOnRefusal, kEventItemMoveQuery, item, made, before) & kResultRefused) return false;
  reattach(item, before);
  notify(kStopNever, kEventItemMoved, item, made, before);
  return true;
}

void ControlItemContainer::moveSelected(int32_t n, int32_t step) {
  QELbase::Vector<ControlItem*> items(m_selection.begin(), m_selection.end());
  moveList(items.data(), static_cast<int32_t>(items.size()), n, step);
}

void ControlItemContainer::moveItems(ControlItem* const* items, int32_t count, int32_t n, int32_t step) {
  if (items && count >= 1) moveList(items, count, n, step);
}

// Items nearest the destination move first and stop at the next member of
// the batch, so the batch moves as a block in its order. The members are
// taken in display order before anything moves: a walk over the moving tree
// would meet a subtree again once its root had passed the walk.
void ControlItemContainer::moveList(ControlItem* const* items, int32_t count, int32_t n, int32_t step) {
  if (m_sorted || n == 0 || step < 1 || count < 1) return;
  int32_t mark = ++m_moveDepth;
  for (int32_t i = 0; i < count; ++i)
    if (items[i] && items[i]->m_container == this) items[i]->pushMoveMark(mark);
  QELbase::Vector<ControlItem*> members;
  for (ControlItem* at = firstInDisplay(); at; at = at->displayNext(false))
    if (at->getMoveMark() == mark) members.push_back(at);
  if (n > 0) std::reverse(members.begin(), members.end());
  for (ControlItem* member : members)
    if (member->getMoveMark() == mark) moveItem(member, n, step);
  for (int32_t i = 0; i < count; ++i)
    while (items[i] && items[i]->getMoveMark() == mark) items[i]->popMoveMark();
  --m_moveDepth;
}

}  // namespace QELwin
