// The window through which a host lets the user choose the content of one
// placed instance: a classic selection window above a message-centre area
// and three buttons. Every selection switches the instance at once; there
// is no OK and no result.
//
// Mode 4 (a thumbnail browser in place of the dialog) and the content
// configuration window are not part of this library yet: mode 4 shows the
// classic window as mode 1 does, and Configure Content opens nothing.
#pragma once

#include "api/SelectionDialogTable.h"
#include "dialogs/SelectionWindow2.h"
#include "dialogs/SingleInstanceDialog.h"

namespace QELcontent {
class InstanceWindow;
}

namespace QELdialogs {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class SelectionDialog : public SingleInstanceDialog,
                        public SelectionWindow2::SWcallback,
                        public QELcls::Callback,
                        public RefreshableDialog {
 public:
  static constexpr int32_t kResourceId = 231;
  static constexpr int32_t kAnchorId = 1173;
  static constexpr int32_t kFrameId = 1152;
  static constexpr int32_t kIconId = 1143;
  static constexpr int32_t kLinkId = 1149;
  static constexpr int32_t kConfigureId = 1146;
  static constexpr int32_t kAboutId = 1002;
  static constexpr int32_t kHelpId = 1003;
  static constexpr uint32_t kModeDialog = 1;
  static constexpr uint32_t kModeThumbnails = 4;
  static constexpr uint32_t kNoPreselection = 0x10000;
  static constexpr uint32_t kFromLastSelection = 0x20000;
  // A client event that came on another thread, carried to the dialog's own.
  static constexpr UINT kClientEventMessage = WM_USER + 7;

  explicit SelectionDialog(const Units* units = nullptr, uint32_t mode = kModeDialog);
  ~SelectionDialog() override;

  void getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) override;
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
  void setApi(QELapiInternal* api) override;
  int32_t setInstance(Instance* instance) override;
  // Shows the table anew (the API object's refresh of its open dialogs).
  void refresh() override;
  virtual void closeSelection(int32_t result);

  int64_t onSelectionQuery(SelectionWindow2* window, int32_t code, va_list args) override;
  // QELcls::Callback: the client does not own its listeners.
  void destroy(uint32_t) override {}
  void notify(void* source, int32_t code, void* data) override;

  uint32_t getMode() const { return m_mode; }
  SelectionWindow2* getSelectionWindow() const { return m_window; }
  bool isConnected() const { return m_connected; }

 protected:
  // For a subclass that makes its own window: this dialog owns it now.
  void adoptSelectionWindow(SelectionWindow2* window) {
    dropWindow();
    m_window = window;
  }
  // Stores the window's selection as the last one, then deletes the window.
  void dropWindow();
  // The window opens on the instance's content, when it has one.
  void selectInstanceContent(SelectionWindow2& window);

 private:
  void initialise(HWND dialog);
  void createSelectionWindow(HWND dialog);
  void applyInitialSelection();
  void applySelectionToInstance();
  void updateConnectionIcon();
  void connectionChanged();
  void translateTexts(HWND dialog);
  void drawLink(const DRAWITEMSTRUCT& item);
  bool command(WORD id);

  uint32_t m_mode;
  SelectionWindow2* m_window = nullptr;
  bool m_connected = false;
  // The shared API object's client this dialog listens to.
  QELcls::ContentClient* m_client = nullptr;
};

#pragma GCC diagnostic pop

// The dialog as the instance interface shows it in mode 1 (and 4): a new
// window with a copy of the units, or null.
QELcontent::InstanceWindow* makeSelectionDialog(const Units& units, uint32_t style);

}  // namespace QELdialogs
