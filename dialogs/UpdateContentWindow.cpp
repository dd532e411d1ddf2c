/*
 * Turns clicks and finished edits into connection flags, texts and a port, hands them to the
 * content client through setConnection, and lets showSettings read the client back into the
 * controls. Updates go through m_job instead: it is set and listened to before the work starts,
 * notify draws progress from it, and it is cleared once the work ends. Button clicks, edits and
 * job events run their work inside noThrow, since their callers are the system, an edit box or a
 * job.
 */
#include "dialogs/UpdateContentWindow.h"

#include <commctrl.h>

#include <algorithm>

#include "api/APIMessages.h"
#include "api/ConnectionPlatform.h"
#include "api/Interpreter.h"
#include "api/QELapiInternal.h"
#include "dialogs/OBKscanWindow.h"
#include "win/FileDialogs.h"

namespace QELdialogs {
namespace {

constexpr uint32_t kBadExecutableMessage = 21;
constexpr uint32_t kClientNameMessage = 25;
constexpr uint32_t kScanQuestionMessage = 16;
constexpr uint32_t kManagerProgressMessage = 22;
constexpr uint32_t kLocalProgressMessage = 23;
constexpr uint32_t kRescanFailedMessage = 24;
constexpr uint8_t kMoveOnCreation = 1;
constexpr uint8_t kKeepOnMonitor = 2;
constexpr int32_t kWarningGap = 8;

struct TextKey {
  const char* key;
  int32_t id;
};

constexpr TextKey kTexts[] = {
    {"OBK Frame", UpdateContentWindow::kFrameId},       {"Network", UpdateContentWindow::kAddressRadioId},
    {"Port", UpdateContentWindow::kPortLabelId},        {"Scan", UpdateContentWindow::kScanId},
    {"Local", UpdateContentWindow::kLocalRadioId},      {"Browse", UpdateContentWindow::kBrowseId},
    {"TCP", UpdateContentWindow::kTcpRadioId},          {"Pipe", UpdateContentWindow::kPipeRadioId},
    {"Update Content", UpdateContentWindow::kUpdateId}, {"No OBK Warn", UpdateContentWindow::kWarningId},
};

// The non-const reference rules out temporaries, so callers keep each message in a local label
// that outlives the use of the pointer.
const wchar_t* wide(TLabel& text) { return reinterpret_cast<const wchar_t*>(text.tcharText(true)); }

// GetKeyState sets the high bit of its result for a pressed key, which makes the value negative.
bool isDown(int key) { return ::GetKeyState(key) < 0; }

void setChecked(HWND dialog, int32_t id, bool checked) {
  ::CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

bool isChecked(HWND dialog, int32_t id) { return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void enable(HWND dialog, int32_t id, bool enabled) { ::EnableWindow(::GetDlgItem(dialog, id), enabled); }

// The last segment after the final backslash.
TLabel fileNameOf(const TLabel& path) {
  TLabel wideCopy(path);
  wideCopy.convertTo(QELapi::kWide);
  const auto* text = static_cast<const char16_t*>(wideCopy.data());
  const char16_t* name = text ? text : u"";
  // Each backslash moves the start past itself: "C:\a\b.exe" ends at "b.exe", a path without one
  // is returned whole, and a trailing one gives an empty name. Forward slashes do not split.
  for (const char16_t* at = name; at && *at; ++at) {
    if (*at == u'\\') name = at + 1;
  }
  return TLabel(name);
}

}  // namespace

UpdateContentWindow::UpdateContentWindow(QELapiInternal* api, QELcls::ContentClient* client)
    : m_api(api), m_client(client) {
  setResizable(false);
}

// Closes while the edit boxes still exist, as members are destroyed only after this body.
UpdateContentWindow::~UpdateContentWindow() { close(0); }

void UpdateContentWindow::setPosition(int32_t x, int32_t y, bool keepOnMonitor) {
  m_x = x;
  m_y = y;
  m_placement = keepOnMonitor ? kMoveOnCreation | kKeepOnMonitor : kMoveOnCreation;
}

void UpdateContentWindow::getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) {
  *resourceId = kResourceId;
  bytes->clear();
}

void UpdateContentWindow::initialise() {
  HWND dialog = getHwnd();
  m_executableBox.attach(::GetDlgItem(dialog, kExecutableId), this);
  m_addressBox.attach(::GetDlgItem(dialog, kAddressId), this);
  m_portBox.attach(::GetDlgItem(dialog, kPortId), this);
  translateTexts();
  layOut();
  showSettings();
  if (m_placement & kMoveOnCreation) {
    setPosition(m_x, m_y, 0, 0, nullptr);
    // Comes after layOut, so the size being fitted already includes any room made for the warning.
    if (m_placement & kKeepOnMonitor) QELwin::fitWindowToMonitor(dialog, nullptr, true, m_x, m_y);
  }
}

void UpdateContentWindow::translateTexts() {
  const Interpreter texts("API Content Update", nullptr);
  const TLabel title(texts.getText("Title", "OBK Content Client"));
  if (title.length() > 0) setItemText(0, "%Ts", &title);
  for (const TextKey& entry : kTexts) {
    const TLabel text(texts.getText(entry.key, TLabelArg(u"")));
    // A key without a translation yields the empty default, and the control then keeps the text it
    // has.
    if (text.length() > 0) setItemText(entry.id, "%Ts", &text);
  }
}

// Puts the warning where the frame begins and moves all other children down by its height plus the
// gap. With the frame at 10 and a warning 30 high the shift is 38; a lowest edge of 200 becomes
// 238 and the client height 248, the frame's top serving as bottom margin too.
void UpdateContentWindow::layOut() {
  HWND dialog = getHwnd();
  RECT frame{};
  QELwin::getWindowRectInParent(::GetDlgItem(dialog, kFrameId), &frame);
  int32_t shift = 0;
  HWND warning = ::GetDlgItem(dialog, kWarningId);
  if (m_showWarning && warning) {
    RECT at{};
    QELwin::getWindowRectInParent(warning, &at);
    ::SetWindowPos(warning, nullptr, at.left, frame.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(warning, SW_SHOWNA);
    shift = at.bottom - at.top + kWarningGap;
  }
  int32_t bottom = 0;
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // The warning is already placed, and when hidden it must not add to the height. Other hidden
    // children, such as the progress controls, do count.
    if (child == warning) continue;
    RECT at{};
    QELwin::getWindowRectInParent(child, &at);
    if (shift) {
      ::SetWindowPos(child, nullptr, at.left, at.top + shift, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      // The rectangle was read before the move, so it is shifted by hand to match.
      at.top += shift;
      at.bottom += shift;
    }
    bottom = std::max<int32_t>(bottom, at.bottom);
  }
  setClientSize(getClientWidth(), bottom + frame.top);
}

void UpdateContentWindow::showSettings() {
  HWND dialog = getHwnd();
  if (!dialog || !m_client) return;
  // This start value matches none of the tests below: if the client leaves it alone, no radio is
  // checked and the fields stay disabled.
  uint32_t f = 4;
  uint16_t port = 0;
  TLabel path(u""), address(u"");
  m_client->getConnectionSettings(&f, &path, &address, &port);
  ::SetDlgItemTextW(dialog, kExecutableId, wide(path));
  ::SetDlgItemTextW(dialog, kAddressId, wide(address));
  TLabel portText;
  portText.format("%d", int32_t(port));
  ::SetDlgItemTextW(dialog, kPortId, wide(portText));

  // The flags come either as the whole values 0, 1 and 2 or as bits. So 1 means local with TCP, 40
  // (8 + 32) means the same in bits, and 32 means network with TCP. The local bit wins over the
  // network reading, and only network with TCP opens the port field.
  const bool local = f == 1 || (f & kLocal);
  const bool network = f == 0 || f == 2 || ((f & (kTcp | kPipe)) && !(f & kLocal));
  const bool tcp = f == 1 || (f & kTcp);
  setChecked(dialog, kLocalRadioId, local);
  enable(dialog, kExecutableId, local);
  enable(dialog, kBrowseId, local);
  setChecked(dialog, kAddressRadioId, network);
  enable(dialog, kAddressId, network);
  enable(dialog, kScanId, network);
  setChecked(dialog, kTcpRadioId, tcp);
  setChecked(dialog, kPipeRadioId, f & kPipe);
  enable(dialog, kPortId, network && tcp);
}

// Callers pass zero flags, empty text or port 0 for the parts they are not setting.
void UpdateContentWindow::setConnection(uint32_t flags, TLabelArg executable, TLabelArg address, uint16_t port) {
  if (!m_client) return;
  const QELapi::TextRef executableRef(executable);
  const QELapi::TextRef addressRef(address);
  m_client->setConnectionSettings(flags, &executableRef, &addressRef, port);
}

int32_t UpdateContentWindow::editDone(QELwin::EditBox* box, uint32_t changed, const TLabel& text) {
  QELbase::noThrow([&] {
    if (changed && m_client) {
      if (box == &m_addressBox) {
        setConnection(0, u"", text, 0);
      } else if (box == &m_portBox) {
        uint32_t flags = 0;
        uint16_t ignored = 0;
        m_client->getConnectionSettings(&flags, nullptr, nullptr, &ignored);
        const auto port = uint16_t(text.toLong(10));
        // The port decides the transport while the other flags are kept. Typing 0 over flags 32
        // gives 64, so the redraw checks the pipe radio and disables the port field.
        flags = (flags & ~(kTcp | kPipe)) | (port != 0 ? kTcp : kPipe);
        setConnection(flags, u"", u"", port);
      } else if (box == &m_executableBox) {
        setConnection(0, text, u"", 0);
      }
    }
    // Runs even for an unchanged or unknown box, so the typed text gives way to what the client
    // holds.
    showSettings();
  });
  return 0;
}

void UpdateContentWindow::applyRadios() {
  // Drops a click that arrives while the settings are being stored and the buttons redrawn, which
  // would otherwise start this again.
  if (m_applyingRadios) return;
  m_applyingRadios = true;
  HWND dialog = getHwnd();
  const bool network = isChecked(dialog, kAddressRadioId);
  // Network has no flag of its own and shows as the absence of kLocal. Network with pipe gives 64,
  // local with TCP gives 40, and network with neither transport checked falls back to TCP, 32.
  uint32_t flags = network ? 0 : isChecked(dialog, kLocalRadioId) ? kLocal : 0;
  if (isChecked(dialog, kTcpRadioId))
    flags |= kTcp;
  else if (isChecked(dialog, kPipeRadioId))
    flags |= kPipe;
  else if (network)
    flags |= kTcp;
  setConnection(flags, u"", u"", 0);
  showSettings();
  m_applyingRadios = false;
}

void UpdateContentWindow::executableChosen(const TLabel& path) {
  if (TLabel::compareText(fileNameOf(path), kExecutableName, true) != 0) {
    TLabel text(getAPIMessage(kBadExecutableMessage));
    TLabel caption(getAPIMessage(kClientNameMessage));
    ::MessageBoxW(getHwnd(), wide(text), wide(caption), MB_ICONINFORMATION);
    return;
  }
  // Takes the same path as a typed name, including the redraw.
  editDone(&m_executableBox, 1, path);
}

void UpdateContentWindow::browse() {
  // The literal's own terminator follows the last written null, giving the double null that ends a
  // filter list.
  static constexpr char16_t kFilter[] = u"OBK Executable\0qelOBKapp.exe\0";
  TLabel title(u"");
  ClientRoot* root = m_api ? m_api->getClientRoot() : nullptr;
  if (const QELapi::TString* start = root ? root->getText(1, nullptr) : nullptr) title = TLabel(*start);
  title.append(u"Exe");
  const TLabel path(QELwin::runFileDialog(true, getHwnd(), title, u"C:\\Program Files\\Kelvane\\Kelvane Content Manager",
                                          TLabelArg(), kFilter, u"exe"));
  if (path.length() > 0) executableChosen(path);
}

void UpdateContentWindow::scanForManagers() {
  OBKscanWindow scan;
  if (m_api) {
    scan.setTranslator(m_api, QELapiInternal::kTranslationsId, "API Scan OBK");
    scan.setClientRoot(m_api->getClientRoot());
  }
  scan.addRowRule(1, 1, OBKscanWindow::kColour, 255, 0, 0);
  scan.setColumns(true, true, true);
  scan.setManageMode(false);
  scan.runModal(getHwnd(), nullptr);
  const OBKscanWindow::OBKinfoParam* chosen = scan.isAccepted() ? scan.getSelected() : nullptr;
  // The selection is used while the scan window is still in scope. An entry lacking an address or
  // port cannot be reached by TCP and is ignored.
  if (!chosen || chosen->address.length() == 0 || chosen->port == 0) return;
  setConnection(kTcp, u"", chosen->address, chosen->port);
  showSettings();
}

void UpdateContentWindow::setItemShown(int32_t id, bool shown) {
  ::ShowWindow(::GetDlgItem(getHwnd(), id), shown ? SW_SHOW : SW_HIDE);
}

void UpdateContentWindow::hideProgress() {
  setItemShown(kProgressBarId, false);
  setItemShown(kProgressTextId, false);
  setItemShown(kUpdateId, true);
}

// Needs a non-null m_client, which updateContent checks first. Both early returns leave m_job null
// and the progress message at its local value.
void UpdateContentWindow::rescanManager() {
  TLabel question(getAPIMessage(kScanQuestionMessage));
  if (::MessageBoxW(getHwnd(), wide(question), L"QEL", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  m_job = m_client->newManagerRescanJob();
  if (!m_job) return;
  m_progressMessage = kManagerProgressMessage;
  // Listening starts before the run, so that events raised during it reach notify.
  m_job->setListener(this, true);
  if (m_job->run(true, true) != 1) {
    TLabel text(getAPIMessage(kRescanFailedMessage));
    TLabel caption(getAPIMessage(kClientNameMessage));
    ::MessageBoxW(getHwnd(), wide(text), wide(caption), MB_ICONWARNING);
  }
  hideProgress();
  m_job->setListener(this, false);
  m_job = nullptr;
  // The local rescan that follows shows its own message.
  m_progressMessage = kLocalProgressMessage;
}

void UpdateContentWindow::updateContent(bool manager) {
  if (!m_api || !m_client) return;
  if (manager) rescanManager();
  // Follows whether the manager's rescan was declined, failed or succeeded. This job is not run
  // here, only listened to while setConnection works; without a job the connection is still
  // restarted, with no progress shown.
  m_job = m_client->newLocalRescanJob();
  if (m_job) m_job->setListener(this, true);
  m_api->setConnection(0, nullptr, nullptr, 0);
  if (m_job) m_job->setListener(this, false);
  m_job = nullptr;
  hideProgress();
}

void UpdateContentWindow::update(bool manager) {
  const connectionPlatform::WaitCursor wait;
  updateContent(manager);
}

void UpdateContentWindow::notify(void*, int32_t code, void*) {
  // showProgress uses m_job unchecked and relies on this test.
  if (code != QELcls::kEventJobProgress || !m_job) return;
  QELbase::noThrow([&] { showProgress(); });
}

void UpdateContentWindow::showProgress() {
  bool busy = false;
  int32_t total = 0;
  int32_t done = 0;
  QELapi::TString* question = nullptr;
  m_job->getProgress(&busy, &total, &done, &question);
  // Frees the question on every way out, including the early return, while the raw pointer stays
  // usable until the end.
  const QELbase::Owned<QELapi::TString> asked(question);
  HWND window = getHwnd();
  if (busy && total > 0 && done > 0) {
    HWND line = ::GetDlgItem(window, kProgressTextId);
    // The first event with real counts swaps the update button for the progress line; hideProgress
    // swaps them back.
    if (!::IsWindowVisible(line)) {
      setItemShown(kUpdateId, false);
      setItemShown(kProgressTextId, true);
    }
    TLabel text(getAPIMessage(m_progressMessage));
    text.appendFormat(":  %d / %d", done, total);
    ::SetWindowTextW(line, wide(text));
    // For 3 of 12 the range becomes 0 to 12 and the position 3. The forced redraw paints the bar
    // at once instead of waiting for the next paint message.
    HWND bar = ::GetDlgItem(window, kProgressBarId);
    if (!::IsWindowVisible(bar)) setItemShown(kProgressBarId, true);
    ::SendMessageW(bar, PBM_SETRANGE32, 0, total);
    ::SendMessageW(bar, PBM_SETPOS, WPARAM(done), 0);
    ::RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
  if (!question) return;
  TLabel text(*question);
  TLabel caption(getAPIMessage(kClientNameMessage));
  const int answer = ::MessageBoxW(window, wide(text), wide(caption), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  // Anything but Yes counts as a refusal, and No is the default button.
  m_job->answerQuestion(answer == IDYES);
}

void UpdateContentWindow::offerDisconnect() {
  if (!m_api) return;
  if (::MessageBoxW(getHwnd(), L"Do you want to disconnect from the OBK?", L"QEL",
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  // Starts after the question, so the wait cursor covers only the disconnecting.
  const connectionPlatform::WaitCursor wait;
  if (QELcls::ContentClient* client = m_api->getContentClient(false)) client->disconnect();
}

INT_PTR UpdateContentWindow::handleMessage(HWND, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      QELbase::noThrow([&] { initialise(); });
      return 1;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wParam itself, so they are masked off before
      // comparing.
      if ((wParam & 0xFFF0) != SC_CLOSE) return 0;
      close(IDCANCEL);
      return 1;
    case WM_COMMAND:
      break;
    default:
      return 0;
  }
  if (HIWORD(wParam) != BN_CLICKED) return 0;
  const int32_t id = LOWORD(wParam);
  QELbase::noThrow([&] {
    // The four radio ids run without a gap from 1087 to 1090, and this range test depends on that.
    // Further down, Shift with Ctrl must be tested before the plain update, which would otherwise
    // take Shift as a request for the manager's rescan.
    if (id >= kTcpRadioId && id <= kAddressRadioId)
      applyRadios();
    else if (id == kBrowseId)
      browse();
    else if (id == kScanId)
      scanForManagers();
    else if (id == kUpdateId && isDown(VK_SHIFT) && isDown(VK_CONTROL))
      offerDisconnect();
    else if (id == kUpdateId)
      update(isDown(VK_SHIFT));
  });
  return id == kUpdateId ? 1 : 0;
}

}  // namespace QELdialogs
