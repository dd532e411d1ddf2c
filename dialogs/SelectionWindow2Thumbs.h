// The thumbnail style of the selection window: a source list and a category
// list above a scrolled grid of cells (ThumbFrame2), one per content of the
// chosen category, and, when the owner asks for them, a bar with the
// message-centre icon and link and Configure Content, About and Help.
//
// Cell windows exist only once the browser has been visible: the first
// paint while visible lays them out, marks the selection and starts the
// loader, a thread of its own that fetches the pictures from one row above
// the view onwards and hands each finished cell to the window by a posted
// message. The loader touches only its next index (under its monitor) and
// the cell it loads; cells are deleted only after it has been cancelled.
//
// A companion selection window (a classic window that opened the browser)
// is followed when its selection changes, and gets the owned sources.
#pragma once

#include "base/ThreadAction.h"
#include "dialogs/SelectionWindow2.h"
#include "dialogs/ThumbFrame2.h"
#include "win/ControlButton.h"
#include "win/ControlCheckBox.h"
#include "win/ControlComboBox.h"
#include "win/ControlEdit.h"
#include "win/ControlImage.h"
#include "win/ControlStaticText.h"

namespace QELdialogs {

class DragSource;

class SelectionWindow2Thumbs : public SelectionWindow2, public SelectionWindow2::SWcallback {
 public:
  static constexpr int32_t kCellWidth = ThumbFrame2::kWidth;
  static constexpr int32_t kCellHeight = ThumbFrame2::kHeight;
  static constexpr int32_t kPitchX = kCellWidth + 4;
  static constexpr int32_t kPitchY = kCellHeight + 4;
  static constexpr int32_t kMargin = 4;
  static constexpr int32_t kListRow = 33;
  static constexpr int32_t kBarHeight = 33;
  static constexpr int32_t kMinimumClientWidth = 2 * kCellWidth + 30;
  static constexpr int32_t kMinimumClientHeight = 2 * kCellHeight + 48;
  static constexpr int32_t kDefaultClientWidth = 4 * kCellWidth + 38;
  static constexpr int32_t kDefaultClientHeight = 2 * kCellHeight + 48;
  static_assert(kMinimumClientWidth == 300 && kMinimumClientHeight == 314 && kDefaultClientWidth == 578);

  // Fetches the cells' pictures on a thread of its own.
  class ThumbFiller final : public ThreadAction {
   public:
    explicit ThumbFiller(SelectionWindow2Thumbs* window) : m_window(window) {}
    ~ThumbFiller() override { endAction(); }
    // The window's thread, under the monitor.
    void setNextIndex(int32_t index);
    int32_t getNextIndex();

   protected:
    int32_t work() override;

   private:
    SelectionWindow2Thumbs* m_window;
    int32_t m_next = 0;
  };

  SelectionWindow2Thumbs(ClientRoot* root, ContentTable* content, QELcls::ProjectTable* projects,
                         QELcls::SelectionTable* table, bool tableFlag);
  ~SelectionWindow2Thumbs() override;

  // Columns that fit a client width (at least 300 counts).
  static int32_t columnsFor(int32_t clientWidth);
  // The message that the first paint while visible sends to the window itself.
  static UINT firstShownMessage();

  void show(int32_t command) override;
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
  void rebuildSources(bool refresh) override;
  void refresh() override;
  void setConnected(bool connected) override;
  void getSelection(TLabel* category, TLabel* name, const QELapi::ID** id) override;
  int32_t getSelectionLevel() override { return 2; }
  void setSource(QELcls::ProjectTable* table, bool owned, bool rebuild) override;
  void selectIndex(int32_t index) override;
  void followSelection(SelectionState* state) override;
  void updatePreview(const QELapi::ID*) override {}
  void onClientEvent(void* source, int32_t code, void* data) override;
  int32_t onEvent(QELwin::CallbackList* list, int32_t event, va_list args) override;
  int64_t onSelectionQuery(SelectionWindow2* window, int32_t code, va_list args) override;

  void setDragOptions(bool enabled, HWND dropWindow);
  bool isDragEnabled() const { return m_dragEnabled; }
  DragSource** currentDragRef() { return &m_currentDrag; }
  void setCompanion(SelectionWindow2* companion);
  SelectionWindow2* getCompanion() const { return m_companion; }

  void selectCategory(QELwin::ControlItem* item);
  void buildThumbnails(const TLabel& categoryText);
  void layoutThumbnails(bool startLoading);
  void layoutControls(bool keepSelectionVisible);
  bool ensureVisible(int32_t index);
  void moveSelectionByKey(int32_t key);
  void restartLoaderAtView();
  void focusSelectedCell();
  bool hasFocusWithin() const;
  void clearCategories();
  void deleteCells();
  void updateMessageCenterIcon();
  // The content-client root's thumbnail of a content; null when it gives none.
  HBITMAP fetchThumbnail(uint32_t a, const TLabel& path, uint32_t* c, bool flag);

  int32_t cellCount() const { return int32_t(m_cells.size()); }
  ThumbFrame2* cellAt(int32_t index) const {
    return index >= 0 && index < cellCount() ? m_cells[size_t(index)] : nullptr;
  }
  int32_t getSelectedIndex() const { return m_selected; }
  int32_t getColumns() const { return m_columns; }
  bool isFirstShown() const { return m_firstShown; }
  ThumbFiller& loader() { return m_loader; }
  QELwin::ComposedWindow& panel() { return m_panel; }
  QELwin::ControlComboBox& sourceList() { return m_sources; }
  QELwin::ControlComboBox& categoryList() { return m_categories; }
  QELwin::ControlImage& messageCenterIcon() { return m_icon; }
  QELwin::ControlStaticText& messageCenterLink() { return m_link; }
  QELwin::ControlButton& configureButton() { return m_configure; }
  QELwin::ControlButton& aboutButton() { return m_about; }
  QELwin::ControlButton& helpButton() { return m_help; }
  int32_t getMinimumWindowWidth() const { return m_minWindowWidth; }
  int32_t getMinimumWindowHeight() const { return m_minWindowHeight; }

 private:
  void addControls();
  void initialise();
  void translateTexts();
  void setupWindow();
  void askPlacement(int32_t barHeight);
  int32_t gridHeight(int32_t clientHeight) const;
  void placePanel();
  void placeCells(bool report);
  void repaintAfterResize(bool relaid, int32_t width, int32_t height);
  void onWindowDestroyed(HWND dialog);
  void onClientMessage(int32_t code, LPARAM payload);
  void categoryEvent(int32_t code, const TLabel& text);
  void selectedSource(int32_t* kind, int32_t* index);
  QELapi::Api* clientApi() const;
  void progressMessage(uint32_t kind, TLabelArg text);

  ThumbFiller m_loader{this};
  QELbase::Vector<ThumbFrame2*> m_cells;
  int32_t m_selected = -1;
  int32_t m_columns = 1;
  bool m_firstShown = false;
  bool m_maximiseOnShow = false;
  bool m_dragEnabled = false;
  HWND m_dropWindow = nullptr;
  DragSource* m_currentDrag = nullptr;
  SelectionWindow2* m_companion = nullptr;
  int32_t m_minClientWidth = kMinimumClientWidth;
  int32_t m_minWindowWidth = kMinimumClientWidth;
  int32_t m_minClientHeight = kMinimumClientHeight;
  int32_t m_minWindowHeight = kMinimumClientHeight;
  int32_t m_lastWidth = 0;
  int32_t m_lastHeight = 0;
  bool m_controlsMade = false;
  QELwin::ComposedWindow m_panel;

  QELwin::ControlCheckBox m_check;
  QELwin::ControlComboBox m_sources;
  QELwin::ControlComboBox m_categories;
  QELwin::ControlButton m_small;
  QELwin::ControlEditText m_edit;
  QELwin::ControlButton m_showAll;
  QELwin::ControlButton m_close;
  QELwin::ControlImage m_lineLeft;
  QELwin::ControlImage m_lineRight;
  QELwin::ControlImage m_lineTop;
  QELwin::ControlImage m_lineBottom;
  QELwin::ControlImage m_frame;
  QELwin::ControlImage m_icon;
  QELwin::ControlStaticText m_link;
  QELwin::ControlButton m_configure;
  QELwin::ControlButton m_about;
  QELwin::ControlButton m_help;
};

}  // namespace QELdialogs
