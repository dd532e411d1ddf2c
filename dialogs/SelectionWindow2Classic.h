// The list style of the selection window: a source list and a category
// list (drop-down), a one-column list of the category's contents, a preview
// with a side strip and a colour strip, a thumbnails button, and, when its
// owner asks for them, a message-centre area with Configure Content, About
// and Help. Its texts are fixed.
//
// The thumbnails button opens a thumbnail browser of the same content
// beside it, paired with this window: each follows the other's selection.
#pragma once

#include "dialogs/SelectionWindow2.h"
#include "win/ControlButton.h"
#include "win/ControlComboBox.h"
#include "win/ControlImage.h"
#include "win/ControlListView.h"
#include "win/ControlStaticText.h"

namespace QELdialogs {

class SelectionWindow2Classic : public SelectionWindow2, public SelectionWindow2::SWcallback {
 public:
  static constexpr uint8_t kMissingRed = 189;
  static constexpr int32_t kMinimumWidth = 83;
  static constexpr int32_t kMinimumHeight = 100;

  SelectionWindow2Classic(ClientRoot* root, ContentTable* content, QELcls::ProjectTable* projects,
                          QELcls::SelectionTable* table, bool tableFlag);
  ~SelectionWindow2Classic() override;

  void setPosition(int32_t x, int32_t y, int32_t cx, int32_t cy, HWND insertAfter) override;
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
  void rebuildSources(bool refresh) override;
  void refresh() override;
  void endUpdate(int32_t count) override;
  void setConnected(bool connected) override;
  void setSource(QELcls::ProjectTable* table, bool owned, bool rebuild) override;
  void getSelection(TLabel* category, TLabel* name, const QELapi::ID** id) override;
  int32_t getSelectionLevel() override;
  void followSelection(SelectionState* state) override;
  void updatePreview(const QELapi::ID* id) override;
  void onClientEvent(void* source, int32_t code, void* data) override { repostClientEvent(source, code, data); }
  int32_t onEvent(QELwin::CallbackList* list, int32_t event, va_list args) override;
  int64_t onSelectionQuery(SelectionWindow2* window, int32_t code, va_list args) override;

  // Only before the window exists.
  void setShowButtons(bool show);
  void selectCategory(QELwin::ControlItem* row);
  void selectRow(QELwin::ControlItem* row);
  void clearLists();
  // The thumbnail browser paired with this window, or none; the browser sets
  // and clears it.
  SelectionWindow2* getThumbnailBrowser() const { return m_browser; }
  void setThumbnailBrowser(SelectionWindow2* browser) { m_browser = browser; }
  // Nothing when one is open already.
  void openThumbnailBrowser();

  // The control objects, for owners and tests.
  QELwin::ControlComboBox& sourceList() { return m_sources; }
  QELwin::ControlComboBox& categoryList() { return m_categories; }
  QELwin::ControlListView& contentList() { return m_contents; }
  QELwin::ControlButton& thumbnailsButton() { return m_thumbs; }
  QELwin::ControlImage& preview() { return m_preview; }
  QELwin::ControlImage& sideStrip() { return m_side; }
  QELwin::ControlImage& colourStrip() { return m_colour; }
  QELwin::ControlImage& messageCenterIcon() { return m_icon; }
  QELwin::ControlStaticText& messageCenterLink() { return m_link; }
  QELwin::ControlButton& configureButton() { return m_configure; }
  QELwin::ControlButton& aboutButton() { return m_about; }
  QELwin::ControlButton& helpButton() { return m_help; }

 private:
  void addControls();
  void answerBrowser(int32_t code, va_list args);
  void initialise();
  void updateConnectionIcon();
  void selectSourceFromList(bool refresh);
  void clearContentList();
  void fillContentList(const TLabel& category);
  void onClientMessage(int32_t code, LPARAM payload);
  void categoryEvent(int32_t code, const TLabel& text);
  void contentEvent(int32_t code, const CallbackContEntry& entry);
  QELwin::ControlItem* neighbour(QELwin::ControlItemContainer& list, QELwin::ControlItem* row);

  QELwin::ControlComboBox m_sources;
  QELwin::ControlButton m_spare;
  QELwin::ControlComboBox m_categories;
  QELwin::ControlButton m_thumbs;
  QELwin::ControlListView m_contents;
  QELwin::ControlImage m_preview;
  QELwin::ControlImage m_side;
  QELwin::ControlImage m_colour;
  QELwin::ControlImage m_frame;
  QELwin::ControlImage m_icon;
  QELwin::ControlStaticText m_link;
  QELwin::ControlButton m_configure;
  QELwin::ControlButton m_about;
  QELwin::ControlButton m_help;
  SelectionWindow2* m_browser = nullptr;
  bool m_openingBrowser = false;
};

}  // namespace QELdialogs
