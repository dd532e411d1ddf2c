/*
 * Shows a selection window inside a dialog and switches an instance to the content the user picks.
 * The selection window reports a choice to onSelectionQuery(), which leads to
 * applySelectionToInstance(); there the instance is switched, the preview updated and the
 * instance's client told. The dialog also listens to the shared content client and keeps an icon
 * in step with the connection state in m_connected. Client events can arrive on other threads and
 * are passed to the dialog's own thread as a message. SelectionDialogWindow wraps the dialog for
 * callers that know only the instance window interface.
 */
#include "dialogs/SelectionDialog.h"

#include "api/Interpreter.h"
#include "api/QELapiInternal.h"
#include "base/IdString.h"
#include "content/Instance.h"
#include "content/InstanceWindows.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/ContentWindow.h"
#include "qel/ClientInstance.h"
#include "win/Module.h"

namespace QELdialogs {

namespace {

constexpr COLORREF kLinkColour = RGB(SelectionWindow2::kStripRed, SelectionWindow2::kStripGreen,
                                     SelectionWindow2::kStripBlue);

// The shared API object's content client, or none.
QELcls::ContentClient* sharedClient() {
  // Looked up anew at each call, so the destructor can tell whether the client it registered with
  // is still the current one.
  QELapiInternal* shared = QELapiInternal::sharedObject();
  return shared ? shared->getContentClient(false) : nullptr;
}

// The link's font, made on first use and kept for the life of the process.
HFONT linkFont() {
  // The static is initialised once, even with several threads. The negative height asks for a
  // character height of 13 units rather than a cell height. Users of the font must not delete it.
  static const HFONT font = ::CreateFontW(-13, 0, 0, 0, 900, FALSE, TRUE, FALSE, DEFAULT_CHARSET, 5, 0, 2, 0x22,
                                          L"Arial");
  return font;
}

RECT clientRectOf(HWND dialog, int32_t id) {
  RECT rect{};
  HWND control = ::GetDlgItem(dialog, id);
  // A missing control gives an all-zero rectangle. Otherwise the screen rectangle is mapped as two
  // points into the dialog's client coordinates.
  if (!control) return rect;
  ::GetWindowRect(control, &rect);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The instance interface's view of the dialog.
class SelectionDialogWindow final : public QELcontent::InstanceWindow, public QELbase::Allocated {
 public:
  SelectionDialogWindow(const Units& units, uint32_t style) : m_dialog(&units, style) {}
  // The object frees itself here, so the caller must not use the pointer afterwards. The dialog is
  // a member and is torn down by its own destructor in the same step.
  void destroy() override {
    m_dialog.hide();
    delete this;
  }
  Kind kind() const override { return kSelection; }
  void createChild(void* parent) override { m_dialog.createChild(static_cast<HWND>(parent), true, nullptr); }
  void hide() override { m_dialog.hide(); }
  void setInstance(Instance* instance) override { m_dialog.setInstance(instance); }
  // Every instance host of this library is its API object.
  void setApi(QELcontent::InstanceHost* api) override { m_dialog.setApi(static_cast<QELapiInternal*>(api)); }
  void setUnit(int32_t index, double factor, TLabelArg name) override { m_dialog.setUnit(index, factor, name); }

 private:
  SelectionDialog m_dialog;
};

}  // namespace

QELcontent::InstanceWindow* makeSelectionDialog(const Units& units, uint32_t style) {
  return QELbase::noThrow<QELcontent::InstanceWindow*>(nullptr,
                                                        [&] { return QEL_NEW SelectionDialogWindow(units, style); });
}

SelectionDialog::SelectionDialog(const Units* units, uint32_t mode) : SingleInstanceDialog(units), m_mode(mode) {
  // The client is remembered so that the destructor can remove the listener from the same one.
  m_client = sharedClient();
  if (m_client) m_client->setListener(this, true);
}

SelectionDialog::~SelectionDialog() {
  // Unregisters the dialog, so that the API object keeps no pointer to it.
  setApi(nullptr);
  // The shared object may have gone with its client since.
  if (m_client && sharedClient() == m_client) m_client->setListener(this, false);
  closeSelection(0);
  endWindow();
  // Does nothing if WM_DESTROY has already dropped the selection window; otherwise it is released
  // here.
  dropWindow();
}

void SelectionDialog::getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) {
  *resourceId = kResourceId;
  bytes->clear();
}

void SelectionDialog::setApi(QELapiInternal* api) {
  // The previous object must be fetched before the base class replaces it, or the dialog would
  // stay registered there.
  if (QELapiInternal* previous = getApi()) previous->unregisterSelectionDialog(this);
  SingleInstanceDialog::setApi(api);
  if (api) api->registerSelectionDialog(this);
}

int32_t SelectionDialog::setInstance(Instance* instance) {
  SingleInstanceDialog::setInstance(instance);
  // Without a window the instance is only stored; with one, the current selection is applied to
  // the new instance at once.
  if (getHwnd()) applySelectionToInstance();
  return 0;
}

void SelectionDialog::refresh() {
  if (m_window) m_window->setExtraFilter(nullptr);
}

void SelectionDialog::closeSelection(int32_t result) { close(result); }

void SelectionDialog::dropWindow() {
  if (!m_window) return;
  // The listener goes first, so the dialog gets no queries from a window being taken down. The
  // selection is captured while the window still exists, and the pointer is cleared so that a
  // second call does nothing.
  m_window->setListener(this, false);
  SelectionWindow2::captureLastSelection(m_window);
  delete m_window;
  m_window = nullptr;
}

void SelectionDialog::createSelectionWindow(HWND dialog) {
  delete m_window;
  m_window = nullptr;
  QELapiInternal* api = getApi();
  // Without an API object the window is created with neither client root nor content table.
  m_window = SelectionWindow2::create(0, api ? api->getClientRoot() : nullptr, api ? api->getContentTable() : nullptr,
                                      nullptr, nullptr, false);
  if (!m_window) return;
  // Listening starts before the initial selection and the child window, so queries raised by
  // either reach this dialog.
  m_window->setListener(this, true);
  const RECT frame = clientRectOf(dialog, kFrameId);
  applyInitialSelection();
  m_window->createChild(dialog, false, nullptr);
  // The window takes the frame's left edge and width and ends 11 units above it: with the frame's
  // top at 300 it starts at 10, is 279 high and ends at 289.
  m_window->setPosition(frame.left, 10, frame.right - frame.left, frame.top - 21, ::GetDlgItem(dialog, kAnchorId));
  m_window->show(SW_SHOW);
}

void SelectionDialog::applyInitialSelection() {
  // kNoPreselection wins over kFromLastSelection when both bits are set.
  if (!m_window || (m_mode & kNoPreselection)) return;
  if (m_mode & kFromLastSelection) {
    SelectionWindow2::applyLastSelection(m_window);
    // The last selection may differ from what the instance holds, so the instance is switched to
    // it. The other path marks the instance's own content and needs no switch.
    applySelectionToInstance();
    return;
  }
  selectInstanceContent(*m_window);
}

void SelectionDialog::selectInstanceContent(SelectionWindow2& window) {
  Instance* instance = getInstance();
  const QELapi::ID* id = instance ? instance->getID() : nullptr;
  // An instance without an identifier leaves the selection as it is.
  if (!id || id->length() <= 0) return;
  SelectionWindow2::SelectionState state;
  state.sourceKind = 1;
  state.projectIndex = QELcls::kAllContentIndex;
  state.setId(id);
  window.setSelectionState(&state);
}

void SelectionDialog::applySelectionToInstance() {
  if (!m_window) return;
  TLabel category;
  TLabel name;
  // Stays null when no content is selected; the instance then keeps its content, though its client
  // is still told below.
  const QELapi::ID* selected = nullptr;
  m_window->getSelection(&category, &name, &selected);
  Instance* instance = getInstance();
  QELapi::ParamList* opened = nullptr;
  if (selected) {
    // The table's identifier goes with its next refill: switch to a copy.
    const QELbase::IdString id(selected->bytes(), selected->length());
    if (instance) instance->switchContent(id, &opened);
    // The preview follows the selection even when there is no instance to switch.
    m_window->updatePreview(&id);
  }
  if (instance) {
    if (QELapi::ClientInstance* client = instance->getClientInstance()) client->parametersChanged(true, nullptr, 0);
  }
  // Only a list that switchContent() handed back through opened is closed here.
  if (opened && instance) instance->closeContentList(false);
}

void SelectionDialog::initialise(HWND dialog) {
  if (HWND link = ::GetDlgItem(dialog, kLinkId)) {
    // Only the type bits are exchanged, the other styles stay. Owner drawing makes the link send
    // WM_DRAWITEM, which drawLink() answers.
    const LONG style = ::GetWindowLongW(link, GWL_STYLE);
    ::SetWindowLongW(link, GWL_STYLE, (style & ~SS_TYPEMASK) | SS_OWNERDRAW);
  }
  createSelectionWindow(dialog);
  translateTexts(dialog);
  QELapiInternal* api = getApi();
  QELcls::ContentClient* client = api ? api->getContentClient(false) : nullptr;
  // Stored before the icon is first set; connectionChanged() later compares against it.
  m_connected = client && client->isConnected();
  ::ShowWindow(::GetDlgItem(dialog, kIconId), SW_SHOW);
  updateConnectionIcon();
}

void SelectionDialog::translateTexts(HWND dialog) {
  const Interpreter texts("API Selection", nullptr);
  const struct {
    int32_t id;
    const char* key;
  } controls[] = {{kLinkId, "Message Center"}, {kConfigureId, "Configure Content"}, {kAboutId, "About"},
                  {kHelpId, "Help"}};
  for (const auto& control : controls) {
    // An empty result means no translation, and the control keeps the text of the dialog template.
    TLabel text(texts.getText(control.key, ""));
    if (text.length() > 0) ::SetDlgItemTextW(dialog, control.id, reinterpret_cast<const wchar_t*>(text.wideText(true)));
  }
}

void SelectionDialog::updateConnectionIcon() {
  HWND dialog = getHwnd();
  if (!dialog) return;
  const SelectionResources& ids = SelectionWindow2::resources();
  // LR_SHARED leaves the icon to the system, so neither this one nor the one it replaces is
  // destroyed here.
  auto* icon = static_cast<HICON>(::LoadImageW(QELwin::moduleHandle(),
                                               MAKEINTRESOURCEW(m_connected ? ids.connected : ids.notConnected),
                                               IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  ::SendDlgItemMessageW(dialog, kIconId, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  if (HWND frame = ::GetDlgItem(dialog, kFrameId)) ::RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void SelectionDialog::connectionChanged() {
  QELapiInternal* api = getApi();
  QELcls::ContentClient* client = api ? api->getContentClient(false) : nullptr;
  // The state is asked for again instead of being taken from the event, so repeated or late events
  // that change nothing cause no redraw.
  const bool connected = client && client->isConnected();
  if (connected == m_connected) return;
  m_connected = connected;
  updateConnectionIcon();
}

void SelectionDialog::notify(void*, int32_t code, void*) {
  if (code != QELcls::kEventConnectionChanged) return;
  HWND dialog = getHwnd();
  // Without a window there is nothing to paint and only the flag changes. On the dialog's own
  // thread the change is handled directly.
  if (!dialog || ::GetCurrentThreadId() == getThreadId()) {
    connectionChanged();
    return;
  }
  // From another thread the event travels as a message, so that the controls are touched on the
  // dialog's thread; handleMessage() then calls connectionChanged().
  sendAsync(dialog, kClientEventMessage, WPARAM(code), 0, kPayloadValue, nullptr, 0);
}

void SelectionDialog::drawLink(const DRAWITEMSTRUCT& item) {
  wchar_t text[257] = {};
  const int length = ::GetWindowTextW(item.hwndItem, text, 257);
  bool narrow = true;
  // One character of 256 or above is enough to keep the font already in the device context; the
  // link font is used only for texts entirely below that, including an empty one.
  for (int i = 0; i < length; ++i) narrow = narrow && text[i] < 256;
  HGDIOBJ previous = narrow ? ::SelectObject(item.hDC, linkFont()) : nullptr;
  ::SetBkMode(item.hDC, TRANSPARENT);
  ::SetTextColor(item.hDC, kLinkColour);
  RECT area = item.rcItem;
  ::DrawTextW(item.hDC, text, length, &area, DT_VCENTER | DT_NOCLIP);
  // The device context belongs to the sender of the message and must get its own font back. Null
  // means no font was exchanged.
  if (previous) ::SelectObject(item.hDC, previous);
}

bool SelectionDialog::command(WORD id) {
  switch (id) {
    case kHelpId:
      SelectionWindow2::openHelpFile(getHwnd());
      return true;
    case kConfigureId:
      // Without an API object the click counts as handled but opens nothing.
      if (!getApi()) return true;
      // The selection is recorded before the content window runs, while it is still the one the
      // user sees.
      SelectionWindow2::captureLastSelection(m_window);
      ContentWindow::runFor(getApi(), getHwnd());
      return true;
    case kAboutId:
      AboutDialog::runFor(getApi(), getHwnd());
      return true;
    // Clicks on the icon and the link are taken as handled without any action.
    case kIconId:
    case kLinkId:
      return true;
    default:
      return false;
  }
}

INT_PTR SelectionDialog::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      initialise(dialog);
      return TRUE;
    case WM_COMMAND:
      // A zero high word is the code for a plain click, for buttons and static controls alike.
      return HIWORD(wParam) == 0 && command(LOWORD(wParam)) ? TRUE : 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || item->CtlID != UINT(kLinkId)) return 0;
      drawLink(*item);
      return TRUE;
    }
    case WM_LBUTTONDOWN:
      ::SendMessageW(::GetParent(dialog), message, wParam, lParam);
      return 0;
    case WM_DESTROY:
      // The selection window is released while the dialog still exists; the destructor's later
      // call then finds nothing to do.
      dropWindow();
      return 0;
    case kClientEventMessage:
      connectionChanged();
      return TRUE;
    default:
      return 0;
  }
}

int64_t SelectionDialog::onSelectionQuery(SelectionWindow2* window, int32_t code, va_list args) {
  switch (code) {
    case kQuerySourceSelected:
    case kQuerySelectionChanged:
      // A report from a window other than the current one must not switch the instance.
      if (window == m_window) applySelectionToInstance();
      return 0;
    default:
      // All other queries go to the shared answer routine, together with this dialog's window and
      // its last known connection state.
      SelectionWindow2::answerOwnerQuery({m_window, QELapiInternal::sharedObject(), getHwnd(), true, m_connected}, code,
                                         args);
      return 0;
  }
}

}  // namespace QELdialogs
