// The tree style of the selection window: a source list, a preview row
// (preview, side picture, colour strip) and a tree whose top-level items are
// the categories of the selection table and whose children are their
// contents.
//
// One class serves three owners through its construction options: plain
// selection (no options), check boxes (the owner collects the checked
// contents), and project building (dragging between trees, in-place
// renaming, the Delete key). Edits go to the current project only; the tree
// follows the events with which the project reports each change back, except
// for the removal or renaming the tree view has already shown itself.
#pragma once

#include "dialogs/SelectionWindow2.h"
#include "win/ControlComboBox.h"
#include "win/ControlImage.h"
#include "win/ControlTreeView.h"

namespace QELdialogs {

class SelectionWindow2Tree : public SelectionWindow2 {
 public:
  static constexpr uint8_t kMissingRed = 189;
  static constexpr int32_t kWidth = 162;
  static constexpr int32_t kHeight = 372;
  static constexpr int32_t kMinimumWidth = 80;
  static constexpr int32_t kMinimumHeight = 160;
  static constexpr int32_t kTreeTop = 122;
  static constexpr const char* kNewCategory = "New Category";

  SelectionWindow2Tree(ClientRoot* root, ContentTable* content, QELcls::ProjectTable* projects,
                       QELcls::SelectionTable* table, bool tableFlag, bool checkBoxes, bool editable, bool draggable);
  ~SelectionWindow2Tree() override;

  void setPosition(int32_t x, int32_t y, int32_t cx, int32_t cy, HWND insertAfter) override;
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
  void rebuildSources(bool refresh) override;
  void refresh() override;
  void endUpdate(int32_t count) override;
  void getSelection(TLabel* category, TLabel* name, const QELapi::ID** id) override;
  int32_t getSelectionLevel() override { return itemLevel(selectedItem()); }
  void followSelection(SelectionState* state) override;
  void updatePreview(const QELapi::ID* id) override;
  // A project table sends the edits of each of its projects to every
  // listener: this window follows them only while it makes them itself.
  void onClientEvent(void* source, int32_t code, void* data) override;
  // The control events of the tree and the source list.
  int32_t onEvent(QELwin::CallbackList* list, int32_t event, va_list args) override;

  // Adds the category's contents under its item.
  virtual void fillCategory(QELwin::ControlItem* category, const TLabel& text);
  // Called after fillCategory added a content item.
  virtual void onContentItemAdded(QELwin::ControlItem*, QELcls::ContentKey*) {}
  // 0 no item, 1 a category, 2 a content.
  virtual int32_t itemLevel(QELwin::ControlItem* item);

  // Turns in-place editing and the Delete key (when built editable) and
  // dragging (when built draggable) on or off.
  void setEditingEnabled(bool enabled);
  // This tree's items may be dropped on the other's tree; a window adds
  // itself to accept its own items (a drop within one window moves).
  void addDropTarget(SelectionWindow2Tree* other);
  // Editable trees only: the selected item is removed from the tree and,
  // through the removal event, its content or category from the project.
  void deleteSelected();
  // The first selected item copied into the other window's current project,
  // under a category of the same name (added when missing).
  void copySelectedTo(SelectionWindow2Tree* other);
  // Editable trees with a current project: the project adds "New Category",
  // and the first item of that name is selected.
  void newCategory();
  // The content identifiers of the checked content items in display order
  // (the table's own objects, valid until the table changes); the array is
  // the caller's to free with QELbase::release, null when count is 0.
  const QELapi::ID** collectCheckedContent(int32_t* count);
  // A dragged or copied item into the destination's current project, under
  // the target item's category (none: a category named like the item's).
  // Moving removes the contents from the source's project first.
  static void moveOrCopy(SelectionWindow2Tree* source, QELwin::ControlItem* item,
                         SelectionWindow2Tree* destination, QELwin::ControlItem* target, bool move);

  // The selection table's key and content identifier of a content item, or null.
  QELcls::ContentKey* getItemKey(QELwin::ControlItem* item) const;
  const QELapi::ID* getItemContentId(QELwin::ControlItem* item) const;
  // Selects the item (or the pending state's item), tells the owners and shows its preview.
  void selectItem(QELwin::ControlItem* item);
  void clearTree();
  QELwin::ControlItem* selectedItem();

  bool isEditable() const { return m_editable; }
  bool isDraggable() const { return m_draggable; }

  // The control objects, for owners and tests.
  QELwin::ControlComboBox& sourceList() { return m_sources; }
  QELwin::ControlTreeView& tree() { return m_tree; }
  QELwin::ControlImage& preview() { return m_preview; }
  QELwin::ControlImage& sideStrip() { return m_side; }
  QELwin::ControlImage& colourStrip() { return m_colour; }

 private:
  void initPictures();
  QELwin::ControlItem* categoryItem(TLabelArg text);
  QELwin::ControlItem* childMatching(QELwin::ControlItem* category, const SelectionState& state);
  void markMissing(QELwin::ControlItem* item);
  static void moveOrCopyInto(QELcls::Project* into, QELcls::Project* from, SelectionWindow2Tree* source,
                             QELwin::ControlItem* item, SelectionWindow2Tree* destination,
                             QELwin::ControlItem* target, bool move);
  // The content item that an added row of the running rename stands for.
  QELwin::ControlItem* renamedRow(const QELcls::ContentEvent& event);
  void removeFromProject(QELwin::ControlItem* item);
  void renameInProject(QELwin::ControlItem* item, const TLabel& text);
  void onClientMessage(int32_t code, LPARAM payload);
  void categoryEvent(int32_t code, const TLabel& text);
  void contentEvent(int32_t code, const CallbackContEntry& entry);

  QELwin::ControlComboBox m_sources;
  QELwin::ControlImage m_preview;
  QELwin::ControlImage m_side;
  QELwin::ControlImage m_colour;
  QELwin::ControlTreeView m_tree;
  bool m_editable;
  bool m_draggable;
  // Above 0 while this window changes a project.
  int32_t m_editDepth = 0;
  // The item being renamed: the content (itself or each of the category's)
  // takes the key of its renamed row.
  QELwin::ControlItem* m_renamed = nullptr;
};

}  // namespace QELdialogs
