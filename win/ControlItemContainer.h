// The common base of the item controls (list box, combo box, tab control,
// tree view, list view): owns a tree of items and keeps, with or without a
// window, their display order, the selection under one of three modes,
// check and expand states, optional sorting, row numbers, and a query and a
// notice for every change. It never touches a window: each change ends in a
// window-update hook that the concrete control overrides; changes read from
// the window come back with fromWindow set and are put back through the same
// hooks when a listener refuses them. No locks: everything runs on the
// window's thread (workers post to that window).
#pragma once

#include <cstdint>

#include "win/ControlItem.h"

#ifdef _WIN32
#include "win/ControlBase.h"
#else
#include "win/CallbackList.h"
#endif

namespace QELwin {

// Natively there is no window, so the window-free part stands on the event list alone.
#ifdef _WIN32
using ItemContainerBase = ControlBase;
#else
using ItemContainerBase = CallbackList;
#endif

class ControlItemContainer : public ItemContainerBase {
 public:
  // Negative when a goes before b.
  using Compare = int32_t (*)(ControlItem* a, ControlItem* b, void* context);

  // Selection modes: one always selected, one or none, and any other value: many.
  static constexpr int32_t kMultiple = 0;
  static constexpr int32_t kSingleAlways = 1;
  static constexpr int32_t kSingleOrNone = 2;
  static constexpr int32_t kMultipleToo = 3;
  static constexpr int32_t kMaxGeneration = 32767;

  ControlItemContainer();
  ControlItemContainer(const ControlItemContainer& other);
  // Copies the items as new inserted ones (with their events), the sorting and the mode.
  ControlItemContainer& operator=(const ControlItemContainer& other);
  // Deletes every item without events.
  ~ControlItemContainer() override;

  virtual void removeAll(bool deleteItems, bool detach);
  virtual bool setChecked(ControlItem* item, bool fromWindow, bool check, bool usePolicy, bool upwards,
                          bool downwards);
  virtual bool setExpanded(ControlItem* item, bool fromWindow, bool expand);
  virtual bool setSelected(ControlItem* item, bool fromWindow, bool select);
  virtual void applySelected(ControlItem* item, bool fromWindow, bool select);
  virtual void setCheckBoxes(bool, bool, bool) {}
  virtual bool hasCheckBoxes() const { return false; }
  virtual bool checksPropagateUp() const { return false; }
  virtual bool checksPropagateDown() const { return false; }
  virtual void setColumnCount(int32_t n) { m_columnCount = n; }
  virtual int32_t getColumnCount() const { return m_columnCount; }
  // The mode in force afterwards.
  virtual int32_t setSelectionMode(int32_t mode);
  virtual void onItemCheckChanged(ControlItem*) {}
  virtual void onItemHasChildrenChanged(ControlItem*) {}
  virtual void onItemExpandedChanged(ControlItem*, bool, bool) {}
  // Overrides add the item's row or node, then call this, which adds the children.
  virtual void onItemInserted(ControlItem* item);
  virtual void onItemLookChanged(ControlItem*) {}
  virtual void onItemsReordered();
  virtual void onItemRemoving(ControlItem*) {}
  virtual void onItemTextChanged(ControlItem*, int32_t) {}
  virtual void onItemsClearing() {}
  virtual void ensureVisible(ControlItem*, int32_t) {}
  virtual void onItemSelectionChanged(ControlItem*, bool) {}

  // Takes ownership of the item; null when refused (a refused free item is
  // deleted). The parent must be an item of this container that may have
  // children; a before item under another parent counts as none.
  ControlItem* insertItem(ControlItem* parent, ControlItem* before, ControlItem* item);
  // A new item with getColumnCount() columns and the texts given (up to four).
  ControlItem* addItem(ControlParam* userData, TLabelArg text0, TLabelArg text1 = nullptr,
                       TLabelArg text2 = nullptr, TLabelArg text3 = nullptr);
  ControlItem* addItemBefore(ControlItem* before, ControlParam* userData, TLabelArg text0,
                             TLabelArg text1 = nullptr, TLabelArg text2 = nullptr, TLabelArg text3 = nullptr);
  ControlItem* addChildItem(ControlItem* parent, ControlItem* before, ControlParam* userData, TLabelArg text0,
                            TLabelArg text1 = nullptr, TLabelArg text2 = nullptr, TLabelArg text3 = nullptr);

  // Items of other containers are ignored; deleteIt overrides the keep flags.
  void removeItem(ControlItem* item, bool deleteIt, bool keepChildren, bool keepParentLink);
  void removeSelected(bool deleteItems, bool keepChildren, bool keepParentLink);
  void clear(bool deleteItems);

  int32_t getSelectionMode() const { return m_selectionMode; }
  void clearSelection();
  int32_t getSelectedCount() const { return static_cast<int32_t>(m_selection.size()); }

  bool setItemText(ControlItem* item, bool fromWindow, int32_t column, TLabelArg text);

  ControlItem* getFirst(ControlItem* filter);
  ControlItem* getLast(ControlItem* filter);
  ControlItem* findItem(uint32_t flagBits, TLabelArg text, int32_t column);
  ControlItem* findItemByText(TLabelArg text, int32_t column);
  int32_t getItemCount(bool all) const { return all ? m_itemTotal : static_cast<int32_t>(m_topItems.size()); }

  // Brings row numbers up to the item (null: the last top-level item).
  void renumber(ControlItem* target);
  bool numbersRows() const { return m_generation != 0; }

  // Sorting: without compare, by the column texts with this container as context.
  void setSorted(bool sorted, Compare compare, void* context);
  bool isSorted() const { return m_sorted; }
  static int32_t compareByText(ControlItem* a, ControlItem* b, void* container);

  // n steps of step siblings each (negative: towards the start); nothing while sorted.
  bool moveItem(ControlItem* item, int32_t n, int32_t step);
  void moveSelected(int32_t n, int32_t step);
  void moveItems(ControlItem* const* items, int32_t count, int32_t n, int32_t step);

 protected:
  // The controls that address native rows by index number them from 0.
  void numberRows() { m_generation = 1; }
  const ItemList& topItems() const { return m_topItems; }
  // For the flat controls: every row again, in order, after a reset.
  void refillRows();
  // A row shown again, for a changed text.
  void refreshRow(ControlItem* item) {
    onItemRemoving(item);
    onItemInserted(item);
  }
  const ItemList& selection() const { return m_selection; }

 private:
  friend class ControlItem;

  ControlItem* addTexts(ControlItem* parent, ControlItem* before, ControlParam* userData, TLabelArg text0,
                        TLabelArg text1, TLabelArg text2, TLabelArg text3);
  ControlItem* refuse(ControlItem* item);
  // A parent this container may put the item under.
  bool acceptsParent(const ControlItem* parent, const ControlItem* item) const;
  void attach(ControlItem* parent, ControlItem* before, ControlItem* item, bool recurse);
  // attach with its children, as one insertion for the selection rules.
  void attachTree(ControlItem* parent, ControlItem* before, ControlItem* item);
  void detach(ControlItem* item, bool keepChildren, bool keepParentLink);
  void removeChecked(ControlItem* item, bool deleteIt, bool keepChildren, bool keepParentLink, bool force);
  void joinSelection(ControlItem* item);
  void leaveSelection(ControlItem* item);
  bool isNumbered(const ControlItem* item) const;
  void restartNumbering();
  ControlItem* firstInDisplay() const { return m_topItems.empty() ? nullptr : m_topItems.front(); }
  ControlItem* lastInDisplay() const;

  ControlItem* findSortedPosition(const ItemList& list, ControlItem* item);
  void resortItem(ControlItem* item);
  void sortList(ItemList& list);
  int32_t compareForSort(ControlItem* a, ControlItem* b) { return m_sortCompare(a, b, m_sortContext); }
  void moveList(ControlItem* const* items, int32_t count, int32_t n, int32_t step);
  void reattach(ControlItem* item, ControlItem* before);

  int32_t m_moveDepth = 0;
  int32_t m_columnCount = 1;
  ItemList m_topItems;
  int32_t m_itemTotal = 0;
  int32_t m_selectionMode = kSingleAlways;
  ItemList m_selection;
  bool m_sorted = false;
  Compare m_sortCompare = nullptr;
  void* m_sortContext = nullptr;
  int32_t m_generation = 0;
  ControlItem* m_lastNumbered = nullptr;
  int32_t m_attachDepth = 0;
};

}  // namespace QELwin
