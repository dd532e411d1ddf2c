// The list of content managers that a network scan found, from which the
// user picks one: a composed window with up to three columns (nickname,
// network address, manager ID) and OK / Cancel, or, in the management
// layout, Add, Remove, Scan, Select and Close.
//
// Callers fill it themselves (addManager) or give it the client root, in
// which case the selection layout scans as soon as it is first shown. Scan
// results arrive as records (notify with code 9003, from any thread) and
// are added on the window's own thread. The rows and their OBKinfoParam
// live until the window object goes, so a caller reads getSelected after
// the modal run.
#pragma once

#include <cstdint>

#include "base/TLabel.h"
#include "qel/Cls.h"
#include "win/AsyncDialog.h"
#include "win/ComposedWindow.h"
#include "win/ControlButton.h"
#include "win/ControlEdit.h"
#include "win/ControlListView.h"
#include "win/ControlParam.h"
#include "win/ControlStaticText.h"

class QELapiInternal;

namespace QELdialogs {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class OBKscanWindow : public QELwin::ComposedWindow,
                      public QELwin::Callback,
                      public QELcls::Callback,
                      public QELwin::AsyncDlgCallback {
 public:
  using QELwin::ComposedWindow::operator new;
  using QELwin::ComposedWindow::operator delete;

  // The message that carries a scan result to the window's thread, and its code.
  static constexpr UINT kResultMessage = WM_USER + 6;
  static constexpr int32_t kManagerFound = 9003;
  // Rule actions.
  static constexpr uint32_t kHide = 1;
  static constexpr uint32_t kColour = 2;
  static constexpr int32_t kListHeight = 216;
  static constexpr int32_t kButtonWidth = 67;
  static constexpr int32_t kButtonHeight = 23;

  // One manager as a scan reports it; it stays valid until its message is
  // handled. The identifier is a content identifier (type code 18).
  struct ManagerRecord {
    const QELapi::TString* nickname = nullptr;
    QELapi::BaseObject* id = nullptr;
    const QELapi::TString* address = nullptr;
    uint32_t port = 0;
    uint32_t flags = 0;
  };

  // The user data of one row.
  class OBKinfoParam final : public QELwin::ControlParam {
   public:
    OBKinfoParam(TLabelArg nicknameText, TLabelArg idText, TLabelArg addressText, uint16_t portNumber,
                 uint32_t managerFlags);
    ControlParam* clone() const override;
    // Address (case-sensitive), then port as a signed 16-bit number, then nickname.
    int32_t compare(const ControlParam* other) const override;

    TLabel nickname;
    TLabel id;
    TLabel address;
    uint16_t port;
    uint32_t flags;
  };

  OBKscanWindow();
  ~OBKscanWindow() override;

  // QELcls::Callback: the window is its owner's, never destroyed through this face.
  void destroy(uint32_t) override {}
  using QELwin::CallbackList::notify;
  void notify(void* source, int32_t code, void* data) override;

  void setColumns(bool nickname, bool address, bool id);
  void setAtCursor(bool atCursor) { m_atCursor = atCursor; }
  void setManageMode(bool manage) { m_manageMode = manage; }
  // A manager whose flags f give (f & mask) == (mask & bits) matches.
  void addRowRule(uint32_t mask, uint32_t bits, uint32_t action, uint8_t red, uint8_t green, uint8_t blue);
  void setScanOption(uint8_t option) { m_scanOption = option; }
  void setClientRoot(ClientRoot* root) { m_root = root; }
  // The translator of the API object's translations under the dialog name;
  // the API object also normalises the manager IDs that are shown.
  void setTranslator(QELapiInternal* api, TLabelArg translationsId, TLabelArg dialogName);

  // Adds a row unless a rule hides it (not with force) or the shown ID
  // column already lists its normalised ID.
  void addManager(TLabelArg nickname, TLabelArg id, TLabelArg address, uint16_t port, uint32_t flags, bool force);
  bool isAccepted() const { return m_accepted; }
  bool isModified() const { return m_modified; }
  OBKinfoParam* getSelected();
  // A new array from the allocation hook (the caller frees it) of the rows'
  // data in display order; null and 0 without rows.
  OBKinfoParam** getManagers(int32_t* count);
  QELwin::ControlListView& list() { return m_list; }
  int32_t idColumn() const { return m_idColumn; }
  // The scan the selection layout starts on first showing; the Scan button
  // starts it again.
  void startScan();

  INT_PTR create(HWND parent, HWND host, int32_t mode) override;
  void adjustExStyle(int32_t mode, uint32_t* exStyle) override;
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
  void onDestroy() override;
  void onFirstInit() override;
  int32_t onEvent(QELwin::CallbackList* list, int32_t event, va_list args) override;
  void dialogDone(QELwin::AsyncDialog* dialog, int32_t result) override;

 private:
  struct RowRule {
    uint32_t bits;
    uint32_t mask;
    uint32_t action;
    uint8_t red, green, blue;
  };
  class AddWindow;

  void layOut();
  void addRecord(const ManagerRecord& record);
  void removeSelected();
  void removeConfirmed();
  const RowRule* ruleFor(uint32_t flags) const;
  TLabel normalisedId(TLabelArg id) const;

  ClientRoot* m_root = nullptr;
  QELcls::OBKscanner* m_scanner = nullptr;
  QELbase::Vector<RowRule> m_rules;
  bool m_accepted = false;
  bool m_modified = false;
  bool m_showNickname = true, m_showAddress = true, m_showId = true;
  bool m_manageMode = false;
  int32_t m_idColumn = -1;
  uint32_t m_removePending = 0;
  uint8_t m_scanOption = 0;
  bool m_atCursor = true;
  QELapiInternal* m_api = nullptr;
  TLabel m_dialogName{u""};
  QELwin::ControlStaticText m_question;
  QELwin::ControlListView m_list;
  QELwin::ControlButton m_addButton, m_removeButton, m_scanButton;
  QELwin::ControlButton* m_okButton;
  QELwin::ControlButton* m_cancelButton;
};

#pragma GCC diagnostic pop

}  // namespace QELdialogs
