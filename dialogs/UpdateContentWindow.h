// The window in which the user tells the content client where the content
// manager is and how to reach it (a network address and port, or a local
// manager executable; TCP/IP or named pipe), scans the network for
// managers, and updates the content lists. Every change is written to the
// client at once and read back, so the window holds no settings of its own
// and needs no OK: what it shows is what the client accepted.
//
// Made by its caller, then run modally (placed at the cursor, optionally
// with the no-manager warning) or created as a child.
#pragma once

#include <cstdint>

#include "base/TLabel.h"
#include "qel/Cls.h"
#include "win/BaseWindow.h"
#include "win/EditBox.h"

class QELapiInternal;

namespace QELdialogs {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class UpdateContentWindow : public QELwin::BaseWindow, public QELwin::EditBox::Callback, public QELcls::Callback {
 public:
  static constexpr int32_t kResourceId = 163;
  static constexpr int32_t kFrameId = 1044;
  static constexpr int32_t kAddressRadioId = 1090;
  static constexpr int32_t kLocalRadioId = 1088;
  static constexpr int32_t kAddressId = 1041;
  static constexpr int32_t kPortLabelId = 1046;
  static constexpr int32_t kPortId = 1042;
  static constexpr int32_t kScanId = 1086;
  static constexpr int32_t kExecutableId = 1127;
  static constexpr int32_t kBrowseId = 1085;
  static constexpr int32_t kTcpRadioId = 1087;
  static constexpr int32_t kPipeRadioId = 1089;
  static constexpr int32_t kProgressTextId = 1175;
  static constexpr int32_t kProgressBarId = 1174;
  static constexpr int32_t kUpdateId = 1101;
  static constexpr int32_t kWarningId = 1178;
  // Connection flags as this window reads and writes them.
  static constexpr uint32_t kLocal = 8;
  static constexpr uint32_t kTcp = 32;
  static constexpr uint32_t kPipe = 64;
  static constexpr const char16_t* kExecutableName = u"qelOBKapp.exe";

  UpdateContentWindow(QELapiInternal* api, QELcls::ContentClient* client);
  ~UpdateContentWindow() override;

  using QELwin::BaseWindow::setPosition;
  // Before creation: move to (x, y) once made, and then keep the window on
  // the nearest monitor when keepOnMonitor.
  void setPosition(int32_t x, int32_t y, bool keepOnMonitor);
  // Before creation: show the no-manager warning above the settings.
  void setShowWarning(bool show) { m_showWarning = show; }

  void getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) override;
  INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  int32_t editDone(QELwin::EditBox* box, uint32_t changed, const TLabel& text) override;
  // The window is its owner's. Progress of the rescan job of an update
  // (event 4201) is shown in the progress line and bar.
  void destroy(uint32_t) override {}
  void notify(void* source, int32_t code, void* data) override;

  // Shows the client's settings in the fields, checks and enabled states.
  void showSettings();
  // A chosen manager executable: refused (API message 21) unless it is
  // named qelOBKapp.exe, in any case; else stored as if typed.
  void executableChosen(const TLabel& path);
  // Restarts the connection, which rescans the client's content with its
  // progress shown; with manager, first offers the manager's own rescan.
  void updateContent(bool manager);

 private:
  void initialise();
  void translateTexts();
  void layOut();
  void applyRadios();
  void browse();
  void scanForManagers();
  void update(bool rescanManager);
  void rescanManager();
  void showProgress();
  void hideProgress();
  void offerDisconnect();
  void setConnection(uint32_t flags, TLabelArg executable, TLabelArg address, uint16_t port);
  void setItemShown(int32_t id, bool shown);

  QELapiInternal* m_api;
  QELcls::ContentClient* m_client;
  QELwin::EditBox m_executableBox;
  QELwin::EditBox m_addressBox;
  QELwin::EditBox m_portBox;
  QELcls::RescanJob* m_job = nullptr;
  uint32_t m_progressMessage = 23;
  bool m_applyingRadios = false;
  bool m_showWarning = false;
  int32_t m_x = 0, m_y = 0;
  uint8_t m_placement = 0;
};

#pragma GCC diagnostic pop

}  // namespace QELdialogs
