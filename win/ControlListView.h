// The toolkit's multi-column list: the top-level items of its container as
// the rows of a native report-view list, one column per item text, with
// column descriptors, an optional header, in-place editing of any cell,
// click and right-click events naming the row's item, and per-item colours
// and bold text through custom draw. Rows follow the container's order.
//
// A running edit ends when its item is removed or the window goes.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "win/ControlItemContainer.h"
#include "win/ItemPainter.h"
#include "win/SelectionEcho.h"
#include "win/WindowSubclass.h"

namespace QELwin {

inline constexpr ItemClass kListViewClass{0, u"SysListView32"};

class ControlListView : public ControlItemContainer {
 public:
  struct Column {
    // Negative: the width of the list's client area.
    int32_t width = -1;
    TLabel title;
    // -1 left, 0 centred, 1 right.
    int32_t align = -1;
  };

  static constexpr uint16_t kEchoUp = SelectionEcho::kUp;
  static constexpr uint16_t kEchoDown = SelectionEcho::kDown;
  static constexpr uint16_t kScrollColumn = 4;

  ControlListView();
  ControlListView(const ControlListView& other);
  ControlListView& operator=(const ControlListView& other);
  ~ControlListView() override;

  // Two-click activation follows whether a listener wants the edit query.
  void listenersChanged() override { applyActivation(); }
  ControlBase* clone() const override { return QEL_NEW ControlListView(*this); }
  ItemClass itemClass() const override { return kListViewClass; }
  const wchar_t* className() const override { return L"SysListView32"; }
  uint32_t getStyle() const override;
  uint32_t getExStyle() const override { return ControlItemContainer::getExStyle() | WS_EX_CLIENTEDGE; }
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
  void destroyWindow() override;
  void setColumnCount(int32_t n) override;

  void onItemInserted(ControlItem* item) override;
  void onItemLookChanged(ControlItem* item) override;
  void onItemsReordered() override;
  void onItemRemoving(ControlItem* item) override;
  void onItemTextChanged(ControlItem* item, int32_t column) override;
  void onItemsClearing() override;
  void ensureVisible(ControlItem* item, int32_t column) override;
  void onItemSelectionChanged(ControlItem* item, bool reveal) override;

  virtual void insertColumnWindow(const Column& column, int32_t index);
  virtual void applyColumnWidth(const Column& column, int32_t index);

  int32_t onEvent(CallbackList* list, int32_t event, va_list args) override;

  void setColumnWidth(int32_t index, int32_t width);
  int32_t getColumnWidth(int32_t index) const;
  // Clamped to -1 .. 1.
  void setColumnAlign(int32_t index, int32_t align);
  int32_t getColumnAlign(int32_t index) const;
  void setColumnTitle(int32_t index, TLabelArg title);
  const TLabel& getColumnTitle(int32_t index) const;
  // Read when the window is made.
  void setShowHeader(bool show) { m_showHeader = show; }
  bool isShowHeader() const { return m_showHeader; }
  void setEditable(bool editable) { m_editable = editable; }
  bool isEditable() const { return m_editable; }

  void editItem(ControlItem* item, int32_t row, int32_t column);
  void scrollColumnIntoView(int32_t column);
  ControlItem* itemAt(int32_t row) const;
  ControlBase* getEditor() const { return m_editor; }
  int32_t getEditedColumn() const { return m_editedColumn; }

 private:
  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  bool validColumn(int32_t index) const { return index >= 0 && index < int32_t(m_columns.size()); }
  int32_t widthOf(const Column& column) const;
  void applyActivation();
  void echo(uint16_t code);
  LRESULT notified(NMHDR* header);
  LRESULT customDraw(NMLVCUSTOMDRAW* draw);
  RECT cellBounds(int32_t row, int32_t column) const;
  void endEdit(bool commit);

  bool m_showHeader = true;
  QELbase::Vector<Column> m_columns;
  bool m_editable = false;
  ControlBase* m_editor = nullptr;
  bool m_editorOwned = false;
  ControlItem* m_editedItem = nullptr;
  int32_t m_editedColumn = -1;
  ItemPainter m_painter;
  SelectionEcho m_echo;
  WindowSubclass m_subclass;
};

}  // namespace QELwin
