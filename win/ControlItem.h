// One row of a list, combo or tab control, or one node of a tree view; also
// the filter of every search. A free item changes its own fields; an item in
// a container asks the container, which sends the events and updates the
// window. Items have no locks: they live on their container's window thread.
#pragma once

#include <cstdint>
#include <list>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "win/ControlParam.h"

namespace QELwin {

class ControlItem;
class ControlItemContainer;

// Positions in these lists stay valid across inserts and removals of others.
using ItemList = std::list<ControlItem*, QELbase::HookAllocator<ControlItem*>>;

// set is non-zero when the entry is in use; otherwise the control's own colour.
struct ItemColor {
  uint8_t set;
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

class ControlItem : public QELbase::Allocated {
 public:
  // Flag bits. On an item only the odd-free ones are used; a filter uses all:
  // the "not" bits ask for the opposite, and kSameParent keeps a walk among siblings.
  static constexpr uint32_t kSelected = 0x1;
  static constexpr uint32_t kNotSelected = 0x2;
  static constexpr uint32_t kChecked = 0x4;
  static constexpr uint32_t kNotChecked = 0x8;
  static constexpr uint32_t kExpanded = 0x10;
  static constexpr uint32_t kNotExpanded = 0x20;
  static constexpr uint32_t kMayHaveChildren = 0x40;
  static constexpr uint32_t kNoChildren = 0x80;
  static constexpr uint32_t kSameParent = 0x8000;
  static constexpr int32_t kColorCount = 4;

  explicit ControlItem(int32_t columnCount = 1);
  // A free deep copy: texts, cloned user data, flags, colours, bold and children.
  ControlItem(const ControlItem& other);
  ControlItem& operator=(const ControlItem&) = delete;
  // Leaves its container (even against a veto) and its parent; deletes its subtree.
  virtual ~ControlItem();

  // An empty text for a column out of range.
  const TLabel& getText(int32_t column) const;
  void setText(TLabelArg text, int32_t column);
  int32_t getColumnCount() const { return static_cast<int32_t>(m_texts.size()); }

  // Deletes the previous object unless it is the same one.
  void setUserData(ControlParam* data);
  ControlParam* getUserData() { return m_userData; }
  const ControlParam* getUserDataConst() const { return m_userData; }
  void releaseUserData() { m_userData = nullptr; }

  uint32_t getFlags() const { return m_flags; }
  // Replaces the word without telling anyone: for filters and free items.
  void setFlags(uint32_t flags) { m_flags = flags; }
  bool isSelected() const { return m_flags & kSelected; }
  void setSelected(bool select);
  bool isChecked() const { return m_flags & kChecked; }
  // False when a listener refused a needed change of a parent.
  bool setChecked(bool check, bool usePolicy, bool upwards, bool downwards);
  bool isExpanded() const { return m_flags & kExpanded; }
  void setExpanded(bool expand);
  bool getHasChildren() const { return m_flags & kMayHaveChildren; }
  void setHasChildren(bool flag);

  void setColor(int32_t index, bool set, uint8_t red, uint8_t green, uint8_t blue);
  ItemColor getColor(int32_t index) const;
  // Kinds 0 and 2 are the text colour, 1 and 3 the background, as the selection state asks.
  ItemColor getStateColor(int32_t kind) const;
  bool isBold() const { return m_bold; }
  void setBold(bool bold);

  ControlItemContainer* getContainer() const { return m_container; }
  bool isFree() const { return m_container == nullptr; }
  ControlItem* getParent(ControlItem* filter) const;
  // The parent field as it stands: what a same-parent filter asks for.
  void setFilterParent(ControlItem* parent) { m_parent = parent; }
  int32_t getChildCount() const { return static_cast<int32_t>(m_children.size()); }
  ControlItem* getFirstChild(ControlItem* filter);
  ControlItem* getLastChild(ControlItem* filter);
  bool matches(const ControlItem* filter) const;
  bool matchesFlags(uint32_t flagBits) const;
  // The count-th matching item after (count > 0) or before this one in
  // display order, or in the selection list when the filter asks for
  // selected items and this one is in it; count 0 is this item if it matches.
  ControlItem* next(ControlItem* filter, int32_t count);
  ControlItem* nextMatchingFlags(uint32_t flagBits, int32_t n);
  ControlItem* previousMatchingFlags(uint32_t flagBits, int32_t n);
  // next among this item's siblings only.
  ControlItem* stepMatching(ControlItem* filter, int32_t n);

  // The row index, renumbering the container up to this item first.
  int32_t getIndex();
  void setIndex(int32_t index) { m_handle = static_cast<uint32_t>(index); }
  uint64_t getHandle() const { return m_handle; }
  void setHandle(uint64_t handle) { m_handle = handle; }

  bool move(int32_t n, int32_t step);
  void pushMoveMark(int32_t mark);
  int32_t getMoveMark() const;
  void popMoveMark();

 private:
  friend class ControlItemContainer;

  // The list this item's sibling position points into; null for a free top item.
  ItemList* siblingList() const;
  bool contradictory() const;
  bool changeChecked(bool check, bool usePolicy, bool upwards, bool downwards);
  ControlItem* walk(const ControlItem* filter, int32_t count, bool restricted);
  // Display order (pre-order) steps; restricted stays among the siblings.
  ControlItem* displayNext(bool restricted) const;
  ControlItem* displayPrevious(bool restricted) const;
  ControlItem* lastDescendant();

  QELbase::Vector<int32_t> m_moveMarks;
  uint32_t m_flags = 0;
  QELbase::Vector<TLabel> m_texts;
  ControlParam* m_userData = nullptr;
  ControlItemContainer* m_container = nullptr;
  ItemList::iterator m_siblingPosition;
  bool m_inSiblingList = false;
  ItemList::iterator m_selectionPosition;
  bool m_inSelection = false;
  ControlItem* m_parent = nullptr;
  ItemList m_children;
  bool m_hasColors = false;
  ItemColor m_colors[kColorCount] = {};
  bool m_bold = false;
  uint64_t m_handle = 0;
  int32_t m_stamp = 0;
};

}  // namespace QELwin
