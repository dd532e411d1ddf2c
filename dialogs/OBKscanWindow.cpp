/*
 * Shows known managers as rows and lets the user pick one or, in manage mode, also add, remove and
 * scan. A scan result passes from startScan through notify as a window message to handleMessage,
 * then through addRecord to addManager, which applies the row rules, drops duplicates and inserts
 * the row. Manual entries join at addManager. Columns and mode must be set before create, because
 * layOut turns them into positions and sets the ID column that duplicate detection relies on. Each
 * row carries an OBKinfoParam with the full details, whichever columns are shown.
 */
#include "dialogs/OBKscanWindow.h"

#include <memory>

#include "api/QELapiInternal.h"
#include "api/ScanResult.h"
#include "api/WindowTranslator.h"
#include "base/Types.h"
#include "qel/ID.h"
#include "win/AsyncMessageBox.h"

namespace QELdialogs {
namespace {

using QELwin::ControlButton;

constexpr int32_t kNicknameWidth = 105;
constexpr int32_t kAddressWidth = 150;
constexpr int32_t kIdWidth = 236;
constexpr int32_t kWideIdWidth = 256;
constexpr int32_t kMargin = 10;
constexpr int32_t kYes = IDYES;

ControlButton* newButton() { return QEL_NEW ControlButton(); }

// Gives a control the same name and text. A caller may replace the text afterwards, as AddWindow
// does: its label keeps the name "Nickname" but shows "Nickname:".
void name(QELwin::ControlBase& control, const char* text) {
  control.setName(text);
  control.setText(text);
}

}  // namespace

// A small window for adding a manager by hand: nickname and ID.
class OBKscanWindow::AddWindow final : public QELwin::ComposedWindow, public QELwin::Callback {
 public:
  // Sets up a fixed-size window that deletes itself when destroyed, so it must be created with
  // new. The member controls are added with false and removed again by the destructor; the two
  // buttons are added with true and left to the window.
  explicit AddWindow(OBKscanWindow& owner) : m_owner(owner), m_ok(newButton()), m_cancel(newButton()) {
    setWidth(245);
    setHeight(155);
    setResizable(false);
    setDeleteOnDestroy(true);
    setTitle("New OBK");
    name(m_nicknameLabel, "Nickname");
    m_nicknameLabel.setText("Nickname:");
    m_nicknameLabel.setRect(10, 8, 220, 18);
    m_nickname.setRect(10, 26, 220, 23);
    name(m_idLabel, "OBK ID");
    m_idLabel.setText("OBK ID:");
    m_idLabel.setRect(10, 54, 220, 18);
    m_id.setRect(10, 72, 220, 23);
    name(*m_ok, "OK");
    m_ok->setRect(10, 103, 75, 23);
    name(*m_cancel, "Cancel");
    m_cancel->setRect(145, 103, 75, 23);
    for (QELwin::ControlBase* control : {static_cast<QELwin::ControlBase*>(&m_nicknameLabel),
                                         static_cast<QELwin::ControlBase*>(&m_nickname),
                                         static_cast<QELwin::ControlBase*>(&m_idLabel),
                                         static_cast<QELwin::ControlBase*>(&m_id)})
      addControl(control, false);
    addControl(m_ok, true);
    addControl(m_cancel, true);
    m_ok->setListener(this, true, QELwin::kEventClicked, QELwin::kEndOfEvents);
    m_cancel->setListener(this, true, QELwin::kEventClicked, QELwin::kEndOfEvents);
    // The translations are looked up under the owner's dialog name, so this window's texts belong
    // with the owner's. An owner without an API leaves the English texts.
    if (owner.m_api) setTranslator(&WindowTranslator::instance(), QELapiInternal::kTranslationsId, m_owner.m_dialogName);
  }
  ~AddWindow() override {
    // The window ends first, while the member controls it uses still exist; they are then detached
    // before their own destructors run.
    endWindow();
    for (QELwin::ControlBase* control : {static_cast<QELwin::ControlBase*>(&m_nicknameLabel),
                                         static_cast<QELwin::ControlBase*>(&m_nickname),
                                         static_cast<QELwin::ControlBase*>(&m_idLabel),
                                         static_cast<QELwin::ControlBase*>(&m_id)})
      removeControl(control, false);
  }
  void adjustExStyle(int32_t mode, uint32_t* exStyle) override {
    ComposedWindow::adjustExStyle(mode, exStyle);
    *exStyle |= WS_EX_TOOLWINDOW;
  }
  INT_PTR create(HWND parent, HWND host, int32_t mode) override {
    moveToCursor(true);
    return ComposedWindow::create(parent, host, mode);
  }
  int32_t onEvent(QELwin::CallbackList* list, int32_t event, va_list) override {
    if (event != QELwin::kEventClicked) return 0;
    if (list == m_ok) {
      // The edits are read from the screen first, since getValue is used right after for what the
      // user typed.
      m_nickname.readWindow();
      m_id.readWindow();
      // The address is empty and port and flags are 0. Force skips the row rules, but a duplicate
      // ID still adds no row, and the window closes with 1 either way.
      m_owner.addManager(m_nickname.getValue(), m_id.getValue(), u"", 0, 0, true);
      close(1);
    } else if (list == m_cancel) {
      close(0);
    }
    return 0;
  }

 private:
  OBKscanWindow& m_owner;
  QELwin::ControlStaticText m_nicknameLabel, m_idLabel;
  QELwin::ControlEditText m_nickname, m_id;
  ControlButton* m_ok;
  ControlButton* m_cancel;
};

OBKscanWindow::OBKinfoParam::OBKinfoParam(TLabelArg nicknameText, TLabelArg idText, TLabelArg addressText,
                                          uint16_t portNumber, uint32_t managerFlags)
    : nickname(u""), id(u""), address(u""), port(portNumber), flags(managerFlags) {
  nickname.assign(nicknameText);
  id.assign(idText);
  address.assign(addressText);
}

QELwin::ControlParam* OBKscanWindow::OBKinfoParam::clone() const {
  return QEL_NEW OBKinfoParam(nickname, id, address, port, flags);
}

// Orders by address, then port, then nickname. ID and flags play no part, so two managers
// differing only in these compare equal. A null counts as 1 and a foreign type as 2.
int32_t OBKscanWindow::OBKinfoParam::compare(const ControlParam* other) const {
  if (!other) return 1;
  const auto* that = dynamic_cast<const OBKinfoParam*>(other);
  if (!that) return 2;
  if (const int32_t byAddress = TLabel::compareText(address, that->address)) return byAddress;
  // Ports are ordered as signed 16-bit values: 40000 becomes -25536 and sorts before 80.
  if (int16_t(port) != int16_t(that->port)) return int16_t(port) < int16_t(that->port) ? -1 : 1;
  return TLabel::compareText(nickname, that->nickname);
}

OBKscanWindow::OBKscanWindow() : m_okButton(newButton()), m_cancelButton(newButton()) {
  // This control is never shown. It holds the confirmation text that layOut sets in manage mode
  // and removeSelected reads back.
  m_question.setVisible(false);
  addControl(&m_question, false);
  addControl(&m_list, false);
  name(m_addButton, "Add");
  name(m_removeButton, "Remove");
  name(m_scanButton, "Scan");
  for (ControlButton* button : {&m_addButton, &m_removeButton, &m_scanButton}) {
    addControl(button, false);
    button->setListener(this, true, QELwin::kEventClicked, QELwin::kEndOfEvents);
  }
  for (ControlButton* button : {m_okButton, m_cancelButton}) {
    addControl(button, true);
    button->setListener(this, true, QELwin::kEventClicked, QELwin::kEndOfEvents);
  }
  setTitle("Available OBKs");
}

OBKscanWindow::~OBKscanWindow() {
  endWindow();
  for (QELwin::ControlBase* control : {static_cast<QELwin::ControlBase*>(&m_question),
                                       static_cast<QELwin::ControlBase*>(&m_list),
                                       static_cast<QELwin::ControlBase*>(&m_addButton),
                                       static_cast<QELwin::ControlBase*>(&m_removeButton),
                                       static_cast<QELwin::ControlBase*>(&m_scanButton)})
    removeControl(control, false);
  // After a normal close onDestroy has already cleared the pointer, so the scanner is not
  // destroyed twice.
  QELbase::destroy(m_scanner);
  m_scanner = nullptr;
  cancelAll(true);
}

void OBKscanWindow::setColumns(bool nickname, bool address, bool id) {
  m_showNickname = nickname;
  m_showAddress = address;
  m_showId = id;
}

void OBKscanWindow::addRowRule(uint32_t mask, uint32_t bits, uint32_t action, uint8_t red, uint8_t green,
                               uint8_t blue) {
  // Bits outside the mask are cut off, because ruleFor compares them with flags that are masked
  // too. Mask 3 with bits 6 is stored as 2 and matches flags 18, since 18 & 3 is 2.
  m_rules.push_back(RowRule{mask & bits, mask, action, red, green, blue});
}

void OBKscanWindow::setTranslator(QELapiInternal* api, TLabelArg translationsId, TLabelArg dialogName) {
  // Kept for later: normalisedId needs the API to parse IDs, and AddWindow uses the dialog name.
  m_api = api;
  m_dialogName.assign(dialogName);
  ComposedWindow::setTranslator(&WindowTranslator::instance(), translationsId, dialogName);
}

// The first matching rule wins, so rules must be added from the specific to the general. A rule
// with mask 0 matches all flags and hides every rule after it.
const OBKscanWindow::RowRule* OBKscanWindow::ruleFor(uint32_t flags) const {
  for (const RowRule& rule : m_rules) {
    if ((flags & rule.mask) == rule.bits) return &rule;
  }
  return nullptr;
}

// Parses the ID and writes it out again, so that different spellings of one ID become the same
// text for the duplicate search. Without an API, or when no identifier or text can be made, the
// input comes back as it was.
TLabel OBKscanWindow::normalisedId(TLabelArg id) const {
  TLabel text(u"");
  text.assign(id);
  if (!m_api) return text;
  QELapi::BaseObject* made = m_api->newInterface(12);
  if (!made) return text;
  auto* identifier = static_cast<QELapiEx::IDex*>(static_cast<QELapi::ID*>(made));
  identifier->parse(QELapi::TextRef(text));
  if (QELapi::TString* grouped = identifier->newText()) {
    text.assign(*grouped);
    grouped->destroy(QELapi::kDestroyFree);
  }
  made->destroy(QELapi::kDestroyFree);
  return text;
}

void OBKscanWindow::addManager(TLabelArg nickname, TLabelArg id, TLabelArg address, uint16_t port, uint32_t flags,
                               bool force) {
  QELbase::noThrow([&] {
    // A forced entry gets no rule at all, so it is neither hidden nor coloured.
    const RowRule* rule = force ? nullptr : ruleFor(flags);
    if (rule && (rule->action & kHide)) return;
    TLabel idText(u"");
    idText.assign(id);
    // The column is -1 until layOut has placed an ID column. Rows added before that, or with IDs
    // not shown, are neither normalised nor checked for duplicates.
    if (m_idColumn >= 0) {
      idText = normalisedId(idText);
      // An empty ID names no manager: it is no duplicate of another.
      if (idText.length() > 0 && m_list.findItemByText(idText, m_idColumn)) return;
    }
    int32_t columns = 0;
    for (bool shown : {m_showNickname, m_showAddress, m_showId}) columns += shown;
    std::unique_ptr<QELwin::ControlItem> item(QEL_NEW QELwin::ControlItem(columns));
    // Shown columns are numbered without gaps, in the order layOut uses. With the address hidden,
    // the nickname is column 0 and the ID column 1.
    int32_t column = 0;
    if (m_showNickname) item->setText(nickname, column++);
    if (m_showAddress) item->setText(address, column++);
    if (m_showId) item->setText(idText, column++);
    item->setUserData(QEL_NEW OBKinfoParam(nickname, idText, address, port, flags));
    // The list takes over the item here; until this call the unique_ptr frees it if a step throws.
    QELwin::ControlItem* added = m_list.insertItem(nullptr, nullptr, item.release());
    if (!added) return;
    if (rule && (rule->action & kColour)) {
      added->setColor(0, true, rule->red, rule->green, rule->blue);
      added->setColor(3, true, rule->red, rule->green, rule->blue);
    }
    m_modified = true;
  });
}

// Returns the data of the first selected row, or null when none is selected. The pointer belongs
// to the row, so a caller that outlives the row needs a clone.
OBKscanWindow::OBKinfoParam* OBKscanWindow::getSelected() {
  QELwin::ControlItem* row = m_list.findItem(QELwin::ControlItem::kSelected, TLabelArg(), 0);
  return row ? static_cast<OBKinfoParam*>(row->getUserData()) : nullptr;
}

// Returns a newly allocated array that the caller must release, while its entries stay with their
// rows. An empty list gives null and a count of 0.
OBKscanWindow::OBKinfoParam** OBKscanWindow::getManagers(int32_t* count) {
  *count = 0;
  const int32_t rows = m_list.getItemCount(false);
  if (rows == 0) return nullptr;
  auto** managers = static_cast<OBKinfoParam**>(QELbase::allocate(uint64_t(rows) * sizeof(OBKinfoParam*)));
  int32_t n = 0;
  // The bound on n keeps the writes inside the array, whatever the row chain yields.
  for (QELwin::ControlItem* row = m_list.getFirst(nullptr); row && n < rows; row = row->next(nullptr, 1))
    managers[n++] = static_cast<OBKinfoParam*>(row->getUserData());
  *count = n;
  return managers;
}

// Derives all sizes from the chosen columns. With all three shown, the columns take 105 + 150 +
// 236 = 491 pixels, and the list adds the scroll bar's width and 4 more.
void OBKscanWindow::layOut() {
  int32_t columns = 0;
  int32_t listWidth = ::GetSystemMetrics(SM_CXVSCROLL) + 4;
  m_list.setColumnCount(int32_t(m_showNickname) + int32_t(m_showAddress) + int32_t(m_showId));
  auto addColumn = [&](const char* title, int32_t width) {
    m_list.setColumnWidth(columns, width);
    m_list.setColumnTitle(columns, title);
    listWidth += width;
    ++columns;
  };
  if (m_showNickname) addColumn("Nickname", kNicknameWidth);
  if (m_showAddress) addColumn("Network Address", kAddressWidth);
  if (m_showId) {
    m_idColumn = columns;
    // The wider ID column is used only in manage mode without an address column.
    addColumn("OBK ID", m_manageMode && !m_showAddress ? kWideIdWidth : kIdWidth);
  }
  m_list.setRect(kMargin, kMargin, listWidth, kListHeight);
  const int32_t y = kMargin + kListHeight + 10;
  const int32_t left = kMargin;
  for (ControlButton* button : {&m_addButton, &m_removeButton, &m_scanButton})
    button->setVisible(m_manageMode);
  if (m_manageMode) {
    // Add sits at the left edge, Close at the right and Scan in the middle. Remove and Select then
    // take the midpoints between their neighbours, so the row follows the list's width.
    const int32_t addX = left;
    const int32_t closeX = left + listWidth - kButtonWidth;
    const int32_t scanX = left + (listWidth - kButtonWidth) / 2;
    m_addButton.setRect(addX, y, kButtonWidth, kButtonHeight);
    name(*m_cancelButton, "Close");
    m_cancelButton->setRect(closeX, y, kButtonWidth, kButtonHeight);
    m_scanButton.setRect(scanX, y, kButtonWidth, kButtonHeight);
    m_removeButton.setRect((addX + scanX) / 2, y, kButtonWidth, kButtonHeight);
    name(*m_okButton, "Select");
    m_okButton->setRect((scanX + closeX) / 2, y, kButtonWidth, kButtonHeight);
    m_question.setText("Are you sure you want to delete the selected entries?");
  } else {
    name(*m_cancelButton, "Cancel");
    m_cancelButton->setRect(left + listWidth / 2 + 6, y, kButtonWidth, kButtonHeight);
    name(*m_okButton, "OK");
    m_okButton->setRect(left + listWidth / 2 - 73, y, kButtonWidth, kButtonHeight);
  }
  setWidth(listWidth + 24);
  setHeight(y + 56);
  setResizable(false);
  if (m_atCursor)
    moveToCursor(true);
  else
    fitToMonitor(false, 0, 0);
}

INT_PTR OBKscanWindow::create(HWND parent, HWND host, int32_t mode) {
  // A window that is already open is left alone. Otherwise the state of the last showing is reset
  // before layOut runs, so an ID column that is no longer shown does not keep its old number.
  if (getHwnd()) return 0;
  m_accepted = false;
  m_idColumn = -1;
  QELbase::noThrow([&] { layOut(); });
  return ComposedWindow::create(parent, host, mode);
}

void OBKscanWindow::adjustExStyle(int32_t mode, uint32_t* exStyle) {
  ComposedWindow::adjustExStyle(mode, exStyle);
  *exStyle |= WS_EX_TOOLWINDOW;
}

void OBKscanWindow::notify(void*, int32_t code, void* data) {
  // The data is a pointer to a record pointer. No row is added here: the record goes to the window
  // as a message, so the list is changed from handleMessage.
  if (code != kManagerFound || !data) return;
  auto* record = *static_cast<ManagerRecord**>(data);
  BaseWindow::sendAsync(getHwnd(), kResultMessage, WPARAM(kManagerFound), LPARAM(record), kPayloadValue, nullptr, 0);
}

void OBKscanWindow::addRecord(const ManagerRecord& record) {
  auto* id = static_cast<QELapi::Param*>(record.id);
  // The type is checked before the cast to IDex. A record with no ID, or with a parameter of
  // another type, is dropped, while a missing nickname or address just becomes empty text.
  if (!id || id->typeCode() != uint32_t(QELbase::kTypeId)) return;
  QELbase::Owned<QELapi::TString> idText(static_cast<QELapiEx::IDex*>(id)->newText());
  if (!idText) return;
  const TLabelArg nickname = record.nickname ? TLabelArg(*record.nickname) : TLabelArg(u"");
  const TLabelArg address = record.address ? TLabelArg(*record.address) : TLabelArg(u"");
  addManager(nickname, *idText, address, uint16_t(record.port), record.flags, false);
}

INT_PTR OBKscanWindow::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Exceptions stop here instead of leaving the message handler. The message still goes on to the
  // base class.
  if (message == kResultMessage && wParam == WPARAM(kManagerFound) && lParam)
    QELbase::noThrow([&] { addRecord(*reinterpret_cast<const ManagerRecord*>(lParam)); });
  return ComposedWindow::handleMessage(dialog, message, wParam, lParam);
}

void OBKscanWindow::onDestroy() {
  QELbase::destroy(m_scanner);
  m_scanner = nullptr;
}

void OBKscanWindow::onFirstInit() {
  // The scan button's visibility stands for manage mode, as set by layOut: there the user starts
  // the scan, while the plain picker scans at once.
  if (!m_scanButton.isVisible()) startScan();
  // Rows added up to this point do not count as a modification.
  m_modified = false;
}

void OBKscanWindow::startScan() {
  // The scanner is made on first use and kept for further scans until the window is destroyed.
  // Without a root object, or if creation fails, the scan quietly does nothing.
  if (!m_scanner) {
    if (!m_root) return;
    // Code 10076 promises the scanner interface, whoever made it.
    m_scanner = static_cast<QELcls::OBKscanner*>(m_root->createObject(QELcls::kScannerCode));
    if (!m_scanner) return;
  }
  // The library's scanner answers at once with what it found; each manager
  // arrives as a record, as a scan on another thread would report it.
  ScanResult found;
  found.count = m_scanner->scan(m_scanOption, false, &found.nicknames, &found.ids, &found.addresses, &found.ports);
  for (int32_t i = 0; i < found.count; ++i) {
    ManagerRecord record;
    record.nickname = found.nickname(i);
    record.id = found.id(i);
    record.address = found.address(i);
    record.port = found.port(i);
    ManagerRecord* pointer = &record;
    notify(m_scanner, kManagerFound, &pointer);
  }
}

int32_t OBKscanWindow::onEvent(QELwin::CallbackList* list, int32_t event, va_list) {
  if (event != QELwin::kEventClicked) return 0;
  if (list == m_okButton) {
    // Set before close, so that the choice is already recorded when the window goes away.
    m_accepted = true;
    close(1);
  } else if (list == m_cancelButton) {
    close(0);
  } else if (list == &m_addButton) {
    // No pointer is kept because the window deletes itself.
    QELbase::noThrow([&] { (QEL_NEW AddWindow(*this))->createModelessDisablingOwner(getHwnd(), true, nullptr); });
  } else if (list == &m_removeButton) {
    removeSelected();
  } else if (list == &m_scanButton) {
    startScan();
  }
  return 0;
}

// Asks before deleting. With a thread pool the box's answer arrives later in dialogDone, and the
// pending mark stops a second click from opening another box. Without a pool, show returns the
// answer itself and the removal happens here.
void OBKscanWindow::removeSelected() {
  if (m_removePending == 1) return;
  ThreadPoolInterface* pool = defaultThreadPool();
  const int32_t answer = QELwin::AsyncMessageBox::show(this, true, getHwnd(), pool, 2, true, getTitle(),
                                                       m_question.getText());
  if (pool) {
    m_removePending = 1;
    return;
  }
  if (answer == kYes) removeConfirmed();
}

void OBKscanWindow::removeConfirmed() {
  // The list counts as modified once the user confirms, even if no row was selected.
  m_modified = true;
  m_list.removeSelected(true, false, false);
}

void OBKscanWindow::dialogDone(QELwin::AsyncDialog*, int32_t result) {
  // An answer counts only while a removal is pending. The mark is cleared for yes and no alike, so
  // that Remove can ask again.
  if (m_removePending == 1 && result == kYes) removeConfirmed();
  m_removePending = 0;
}

}  // namespace QELdialogs
