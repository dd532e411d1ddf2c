/*
 * Implements a node of a tree of rows, with a text per column, state flags, colours, user data and
 * children it owns. Most state setters go through the container if there is one and otherwise
 * change the item directly. Searches run through next() and walk(), which visit items in display
 * order and test each against a filter. The filter is itself a ControlItem whose flags, texts and
 * user data serve as the pattern. Each item keeps its position in its sibling list, which is valid
 * just while m_inSiblingList is set.
 */
#include "win/ControlItem.h"

#include "win/ControlItemContainer.h"

namespace QELwin {

namespace {

// getText returns a reference, so a column out of range needs a label that outlives the call.
const TLabel kEmptyText;

// Pairs of filter bits that ask for a state and for its opposite.
constexpr uint32_t kPairs[] = {ControlItem::kSelected, ControlItem::kChecked, ControlItem::kExpanded,
                               ControlItem::kMayHaveChildren};

// Sets kSameParent on a filter for one call, restoring it and the parent afterwards.
class SameParentScope {
 public:
  SameParentScope(ControlItem* filter, ControlItem* parent, bool setParent)
      : m_filter(filter ? filter : &m_own), m_flags(m_filter->getFlags()), m_parent(m_filter->getParent(nullptr)) {
    m_filter->setFlags(m_flags | ControlItem::kSameParent);
    // Otherwise the parent is left to next(), which fills in that of the item it starts from.
    if (setParent) m_filter->setFilterParent(parent);
  }
  ~SameParentScope() {
    m_filter->setFlags(m_flags);
    m_filter->setFilterParent(m_parent);
  }
  ControlItem* filter() const { return m_filter; }

 private:
  // Must stay the first member: m_filter may point to it, and m_flags and m_parent are then read
  // through m_filter, in this order.
  ControlItem m_own;
  ControlItem* m_filter;
  uint32_t m_flags;
  ControlItem* m_parent;
};

}  // namespace

ControlItem::ControlItem(int32_t columnCount) { m_texts.resize(columnCount < 1 ? 1 : columnCount); }

// Copies the item with its whole subtree and clones the user data. Parent and container are not
// taken over, so the copy stands alone until it is inserted somewhere.
ControlItem::ControlItem(const ControlItem& other)
    : m_flags(other.m_flags), m_texts(other.m_texts), m_bold(other.m_bold) {
  if (other.m_userData) m_userData = other.m_userData->clone();
  m_hasColors = other.m_hasColors;
  for (int32_t i = 0; i < kColorCount; ++i) m_colors[i] = other.m_colors[i];
  for (ControlItem* child : other.m_children) {
    auto* copy = QEL_NEW ControlItem(*child);
    copy->m_parent = this;
    // Each copy needs its position in the new list; the original's position refers to the other
    // list.
    copy->m_siblingPosition = m_children.insert(m_children.end(), copy);
    copy->m_inSiblingList = true;
  }
}

ControlItem::~ControlItem() {
  if (m_container) m_container->removeChecked(this, false, false, false, true);
  // A child takes itself out of its parent's list here, which is what lets the loop below reach an
  // end.
  if (m_parent && m_inSiblingList) m_parent->m_children.erase(m_siblingPosition);
  while (!m_children.empty()) delete m_children.front();
  delete m_userData;
}

const TLabel& ControlItem::getText(int32_t column) const {
  return column >= 0 && column < getColumnCount() ? m_texts[column] : kEmptyText;
}

void ControlItem::setText(TLabelArg text, int32_t column) {
  if (column < 0 || column >= getColumnCount()) return;
  if (m_container)
    m_container->setItemText(this, false, column, text);
  else
    m_texts[column].assign(text);
}

void ControlItem::setUserData(ControlParam* data) {
  // Setting the same object again must not delete it, as the item owns its data.
  if (data == m_userData) return;
  delete m_userData;
  m_userData = data;
}

void ControlItem::setSelected(bool select) {
  if (m_container)
    m_container->setSelected(this, false, select);
  else
    m_flags = select ? m_flags | kSelected : m_flags & ~kSelected;
}

bool ControlItem::setChecked(bool check, bool usePolicy, bool upwards, bool downwards) {
  if (m_container) return m_container->setChecked(this, false, check, usePolicy, upwards, downwards);
  return isChecked() == check || changeChecked(check, usePolicy, upwards, downwards);
}

// Changes the parent first, so that a parent that does not follow leaves this item as it was and
// gives false. Checking an item also checks its parent; unchecking clears the parent just when no
// sibling is checked. With A and B checked under P, unchecking A leaves P checked, and unchecking
// B then clears P.
bool ControlItem::changeChecked(bool check, bool usePolicy, bool upwards, bool downwards) {
  if (isChecked() == check) return true;
  if (usePolicy && m_container) {
    upwards = m_container->checksPropagateUp();
    downwards = m_container->checksPropagateDown();
  }
  if (upwards && m_parent) {
    bool parentChanges = check ? !m_parent->isChecked() : m_parent->isChecked();
    if (!check && parentChanges) {
      for (ControlItem* sibling : m_parent->m_children)
        if (sibling != this && sibling->isChecked()) parentChanges = false;
    }
    if (parentChanges) {
      // Goes on upwards only: with downwards set, the parent would pass the state to the siblings
      // of this item too.
      m_parent->setChecked(check, false, true, false);
      if (m_parent->isChecked() != check) return false;
    }
  }
  m_flags = check ? m_flags | kChecked : m_flags & ~kChecked;
  if (downwards) {
    // Downwards only, so that the children do not come back to this item. Their results do not
    // change the one returned here.
    for (ControlItem* child : m_children) child->setChecked(check, false, false, true);
  }
  return true;
}

void ControlItem::setExpanded(bool expand) {
  if (m_container)
    m_container->setExpanded(this, false, expand);
  else
    m_flags = expand ? m_flags | kExpanded : m_flags & ~kExpanded;
}

void ControlItem::setHasChildren(bool flag) {
  m_flags = flag ? m_flags | kMayHaveChildren : m_flags & ~kMayHaveChildren;
  if (m_container) m_container->onItemHasChildrenChanged(this);
}

void ControlItem::setColor(int32_t index, bool set, uint8_t red, uint8_t green, uint8_t blue) {
  // Clearing a colour on an item that never had any is no change.
  if (index < 0 || index >= kColorCount || (!m_hasColors && !set)) return;
  m_hasColors = true;
  ItemColor& entry = m_colors[index];
  // Two unset entries count as equal whatever their components, which spares the container a
  // needless notice.
  bool same = (entry.set != 0) == set && (!set || (entry.red == red && entry.green == green && entry.blue == blue));
  if (same) return;
  entry.set = set ? 1 : 0;
  if (set) entry = {1, red, green, blue};
  if (m_container) m_container->onItemLookChanged(this);
}

ItemColor ControlItem::getColor(int32_t index) const {
  return m_hasColors && index >= 0 && index < kColorCount ? m_colors[index] : ItemColor{};
}

// Kinds 0 and 2 are one pair, 1 and 3 another, and the selection picks the entry: kind 0 gives
// entry 2 on a selected item, and kind 2 gives entry 0 on an unselected one.
ItemColor ControlItem::getStateColor(int32_t kind) const {
  if (kind == 0 || kind == 2) return getColor(isSelected() ? 2 : 0);
  if (kind == 1 || kind == 3) return getColor(isSelected() ? 3 : 1);
  return getColor(kind);
}

void ControlItem::setBold(bool bold) {
  if (bold == m_bold) return;
  m_bold = bold;
  if (m_container) m_container->onItemLookChanged(this);
}

ControlItem* ControlItem::getParent(ControlItem* filter) const {
  return m_parent && m_parent->matches(filter) ? m_parent : nullptr;
}

ControlItem* ControlItem::getFirstChild(ControlItem* filter) {
  if (!getChildCount()) return nullptr;
  // Ties the search to the children of this item for its duration. The first child is tested on
  // its own, because next() starts behind the item it is called on.
  SameParentScope scope(filter, this, true);
  ControlItem* first = m_children.front();
  return first->matches(scope.filter()) ? first : first->next(scope.filter(), 1);
}

ControlItem* ControlItem::getLastChild(ControlItem* filter) {
  if (!getChildCount()) return nullptr;
  SameParentScope scope(filter, this, true);
  ControlItem* last = m_children.back();
  return last->matches(scope.filter()) ? last : last->next(scope.filter(), -1);
}

// The opposite of a state is asked for by the bit above it. With kSelected << 1 in bits, a
// selected item fails; with neither bit of a pair, that state does not matter.
bool ControlItem::matchesFlags(uint32_t bits) const {
  for (uint32_t on : kPairs) {
    if ((bits & on) && !(m_flags & on)) return false;
    if ((bits & (on << 1)) && (m_flags & on)) return false;
  }
  return true;
}

// All criteria have to hold, and a null filter accepts every item. An empty filter text accepts
// any text, while a non-empty one fails in a column the item lacks: the texts "" and "x" accept an
// item with "x" in column 1 but no item with a single column.
bool ControlItem::matches(const ControlItem* filter) const {
  if (!filter) return true;
  if ((filter->m_flags & kSameParent) && m_parent != filter->m_parent) return false;
  if (!matchesFlags(filter->m_flags)) return false;
  if (filter->m_userData && (!m_userData || m_userData->compare(filter->m_userData) != 0)) return false;
  for (int32_t i = 0; i < filter->getColumnCount(); ++i) {
    const TLabel& text = filter->m_texts[i];
    if (text.length() > 0 && (i >= getColumnCount() || m_texts[i] != text)) return false;
  }
  return true;
}

// A filter that asks for a state and its opposite can match nothing, so next() gives up without a
// walk.
bool ControlItem::contradictory() const {
  for (uint32_t on : kPairs)
    if ((m_flags & on) && (m_flags & (on << 1))) return true;
  return false;
}

// Finds the count-th match: 2 is the second one after this item, -1 the nearest before it, and 0
// tests the item itself.
ControlItem* ControlItem::next(ControlItem* filter, int32_t count) {
  if (filter && filter->contradictory()) return nullptr;
  if (count == 0) return matches(filter) ? this : nullptr;
  if (!filter || !(filter->m_flags & kSameParent)) return walk(filter, count, false);
  // matches() compares with the parent held in the filter, so it is set to this item's parent for
  // the walk and restored afterwards.
  ControlItem* saved = filter->m_parent;
  filter->m_parent = m_parent;
  ControlItem* found = walk(filter, count, true);
  filter->m_parent = saved;
  return found;
}

ControlItem* ControlItem::walk(const ControlItem* filter, int32_t count, bool restricted) {
  bool forwards = count > 0;
  // When selected items are wanted and this one is in the selection, that list is searched instead
  // of the tree, and the result follows its order.
  if (filter && (filter->m_flags & kSelected) && m_container && m_inSelection) {
    const ItemList& list = m_container->m_selection;
    auto at = m_selectionPosition;
    // Going back, the begin test comes before the decrement, as an iterator must not move before
    // the start of its list.
    while (forwards ? ++at != list.end() : at != list.begin()) {
      if (!forwards) --at;
      if ((*at)->matches(filter) && (count += forwards ? -1 : 1) == 0) return *at;
    }
    return nullptr;
  }
  // Outside a sibling list the stored position means nothing, so there is nowhere to go from here.
  if (!siblingList() || !m_inSiblingList) return nullptr;
  for (ControlItem* at = this;;) {
    at = forwards ? at->displayNext(restricted) : at->displayPrevious(restricted);
    if (!at) return nullptr;
    if (at->matches(filter) && (count += forwards ? -1 : 1) == 0) return at;
  }
}

ItemList* ControlItem::siblingList() const {
  if (m_parent) return &m_parent->m_children;
  return m_container ? &m_container->m_topItems : nullptr;
}

// Goes to the first child, then the next sibling, then the next sibling of the nearest ancestor
// that has one. If A holds B, B holds C, and D follows A, the step from C climbs past B and A to
// D. Restricted, it stays among the siblings.
ControlItem* ControlItem::displayNext(bool restricted) const {
  if (!restricted && getChildCount()) return m_children.front();
  for (const ControlItem* at = this; at; at = restricted ? nullptr : at->m_parent) {
    ItemList* list = at->siblingList();
    if (!list || !at->m_inSiblingList) return nullptr;
    auto position = std::next(at->m_siblingPosition);
    if (position != list->end()) return *position;
  }
  return nullptr;
}

// The reverse of displayNext: in the same tree D leads back to C, the last descendant of A, and B
// leads to its parent A. For the first top-level item m_parent is null, which ends the walk.
ControlItem* ControlItem::displayPrevious(bool restricted) const {
  ItemList* list = siblingList();
  if (!list || !m_inSiblingList) return nullptr;
  if (m_siblingPosition == list->begin()) return restricted ? nullptr : m_parent;
  ControlItem* previous = *std::prev(m_siblingPosition);
  return restricted ? previous : previous->lastDescendant();
}

ControlItem* ControlItem::lastDescendant() {
  ControlItem* at = this;
  while (at->getChildCount()) at = at->m_children.back();
  return at;
}

ControlItem* ControlItem::nextMatchingFlags(uint32_t flagBits, int32_t n) {
  ControlItem filter;
  // The bits may include kSameParent, as next() supplies the parent itself.
  filter.m_flags = flagBits;
  return next(&filter, n);
}

ControlItem* ControlItem::previousMatchingFlags(uint32_t flagBits, int32_t n) {
  return nextMatchingFlags(flagBits, -n);
}

// Steps among the siblings of this item only. The filter's flags and parent are back as they were
// when the call returns.
ControlItem* ControlItem::stepMatching(ControlItem* filter, int32_t n) {
  SameParentScope scope(filter, nullptr, false);
  return next(scope.filter(), n);
}

int32_t ControlItem::getIndex() {
  if (m_container)
    m_container->renumber(this);
  else
    setIndex(0);
  // The index is kept in the low 32 bits of m_handle.
  return static_cast<int32_t>(static_cast<uint32_t>(m_handle));
}

bool ControlItem::move(int32_t n, int32_t step) {
  if (!m_container) return false;
  ControlItem* self = this;
  m_container->moveItems(&self, 1, n, step);
  return true;
}

void ControlItem::pushMoveMark(int32_t mark) { m_moveMarks.push_back(mark); }

// The marks form a stack, and 0 stands for an empty one, so a pushed 0 looks the same as no mark.
int32_t ControlItem::getMoveMark() const { return m_moveMarks.empty() ? 0 : m_moveMarks.back(); }

void ControlItem::popMoveMark() {
  if (m_moveMarks.empty()) return;
  m_moveMarks.pop_back();
  // Asks for the memory back once the last mark is gone, so that items not being moved need not
  // hold it.
  if (m_moveMarks.empty()) m_moveMarks.shrink_to_fit();
}

}  // namespace QELwin
