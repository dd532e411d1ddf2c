/*
 * Runs one selection window for a host and keeps the identifier chosen in it. show() builds the
 * window, hands it a starting selection, registers as its listener and then places it in the
 * host's window. From then on the window's queries arrive in onSelectionQuery: changes update
 * m_selected and go on to the host's listeners, while the rest are answered by
 * SelectionWindow2::answerOwnerQuery. The connection state comes from the content client, which is
 * always reached through m_api.
 */
#include "dialogs/SelectionInterface.h"

#include <algorithm>

#include "api/QELapiInternal.h"
#include "dialogs/SelectionWindow2Classic.h"

namespace QELdialogs {

namespace {

class Maker final : public SelectionInterfaceMaker {
 public:
  QELapiSI::SelectionInterface* makeSelectionInterface(QELapiInternal* api) override {
    return QELbase::noThrow<QELapiSI::SelectionInterface*>(nullptr, [&] {
      auto* made = QEL_NEW SelectionInterface();
      made->setApi(api);
      // The content client gives no project table here.
      made->setClientValue(nullptr);
      made->setSource(api ? api->getContentTable() : nullptr);
      return made;
    });
  }
};

}  // namespace

SelectionInterfaceMaker& SelectionInterface::maker() {
  static Maker made;
  return made;
}

SelectionInterface::~SelectionInterface() {
  closeWindow();
  setApi(nullptr);
}

void SelectionInterface::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

QELcls::ContentClient* SelectionInterface::clientOf(QELapiInternal* api) const {
  return api ? api->getContentClient(false) : nullptr;
}

void SelectionInterface::setApi(QELapiInternal* api) {
  // The old client can only be found through the old m_api, so it is unhooked before the pointer
  // changes. The destructor passes null, which unhooks and registers nowhere.
  if (QELcls::ContentClient* previous = clientOf(m_api)) previous->setListener(this, false);
  m_api = api;
  if (QELcls::ContentClient* client = clientOf(m_api)) client->setListener(this, true);
}

void SelectionInterface::closeWindow() {
  if (!m_window) return;
  // The selection must be read while the window still exists; the wrapper keeps a failed capture
  // from skipping the delete below.
  QELbase::noThrow([&] { SelectionWindow2::captureLastSelection(m_window); });
  delete m_window;
  m_window = nullptr;
}

void SelectionInterface::setSelectedId(const QELapi::ID* id) {
  if (!id) return;
  QELbase::noThrow([&] { m_selected.set(id->bytes(), id->length()); });
}

void SelectionInterface::setListener(QELapiSI::SelectionListener* listener, bool add) {
  QELbase::noThrow([&] {
    const auto at = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (add && listener && at == m_listeners.end()) m_listeners.push_back(listener);
    if (!add && at != m_listeners.end()) m_listeners.erase(at);
  });
}

SelectionWindow2* SelectionInterface::makeWindow(uint32_t style) {
  // Indexed by style - 1: style 3 gives 1, styles 4 and 5 both give 2. Styles 2 and 5 differ from
  // 1 and 4 only in the buttons.
  static constexpr int32_t kStyles[] = {0, 0, 1, 2, 2};
  if (style < 1 || style > 5) return nullptr;
  SelectionWindow2* window = SelectionWindow2::create(kStyles[style - 1], m_api ? m_api->getClientRoot() : nullptr,
                                                      m_source, m_clientValue, nullptr, false);
  m_buttons = style == 2 || style == 5;
  // Every style is the classic window here, which carries the buttons itself.
  if (auto* classic = dynamic_cast<SelectionWindow2Classic*>(window)) classic->setShowButtons(m_buttons);
  return window;
}

void SelectionInterface::applySelection(uint32_t flags) {
  if (flags & kNoPreselection) return;
  if (flags & kFromLastSelection) {
    SelectionWindow2::applyLastSelection(m_window);
    TLabel category;
    TLabel name;
    const QELapi::ID* id = nullptr;
    m_window->getSelection(&category, &name, &id);
    // When the window reports no identifier, m_selected keeps its earlier value.
    if (id) m_selected.set(id->bytes(), id->length());
    return;
  }
  // Category and name stay empty on purpose: with only an identifier, the window's refresh() looks
  // up the place where that content stands.
  SelectionWindow2::SelectionState state;
  state.sourceKind = 1;
  state.projectIndex = 1;
  state.setId(&m_selected);
  m_window->setSelectionState(&state);
}

void* SelectionInterface::place(HWND parent, int32_t mode, int32_t x, int32_t y, int32_t width, int32_t height,
                                HWND after) {
  switch (mode) {
    case kModeChild:
    case kModeModeless:
      if (mode == kModeChild) {
        m_window->createChild(parent, false, nullptr);
      } else {
        m_window->createModeless(parent, false, parent);
      }
      m_window->setPosition(x, y, width, height, after);
      m_window->show(SW_SHOW);
      return m_window->getHwnd();
    // The modal run is over when runModal returns, so there is no window handle to give back; the
    // position has to be set beforehand.
    case kModeModal:
      m_window->setPosition(x, y, width, height, after);
      m_window->runModal(parent, nullptr);
      return nullptr;
    default:
      return nullptr;
  }
}

void* SelectionInterface::show(void* parentWindow, uint32_t flags, int32_t mode, int32_t x, int32_t y, int32_t width,
                               int32_t height, void* after) {
  return QELbase::noThrow<void*>(nullptr, [&]() -> void* {
    delete m_window;
    m_window = nullptr;
    QELcls::ContentClient* client = clientOf(m_api);
    m_connected = client && client->isConnected();
    // The low 16 bits of the flags are the style; applySelection tests the others.
    m_window = makeWindow(flags & 0xFFFF);
    if (!m_window) return nullptr;
    m_window->setConnected(m_connected);
    auto* parent = static_cast<HWND>(parentWindow);
    RECT area{};
    const bool fromParent = mode == kModeChild && parent && ::GetClientRect(parent, &area);
    // A size below 1 means "choose one". A child takes what is left of the parent's client area,
    // so x = 50 in a parent 800 wide gives 750; otherwise the window's own size is used.
    if (width < 1) width = fromParent ? area.right - x : m_window->getWidth();
    if (height < 1) height = fromParent ? area.bottom - y : m_window->getHeight();
    applySelection(flags);
    m_window->setListener(this, true);
    return place(parent, mode, x, y, width, height, static_cast<HWND>(after));
  });
}

void SelectionInterface::selectionChanged() {
  TLabel category;
  TLabel name;
  const QELapi::ID* id = nullptr;
  m_window->getSelection(&category, &name, &id);
  // Stored before the listeners run, so that getSelectedId() already gives them the new value.
  if (id) m_selected.set(id->bytes(), id->length());
  // A listener may remove itself or others: the round is fixed at the start.
  const QELbase::Vector<QELapiSI::SelectionListener*> round = m_listeners;
  for (QELapiSI::SelectionListener* listener : round) {
    // Looked up again for each call, because a listener removed earlier in this round may no
    // longer exist.
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
      listener->selectionChanged(this, kQuerySelectionChanged);
  }
}

int64_t SelectionInterface::onSelectionQuery(SelectionWindow2* window, int32_t code, va_list args) {
  switch (code) {
    case kQuerySourceSelected:
    case kQuerySelectionChanged:
      if (window == m_window) selectionChanged();
      return 0;
    default:
      SelectionWindow2::answerOwnerQuery(
          {m_window, m_api, m_window ? m_window->getHwnd() : nullptr, m_buttons, m_connected}, code, args);
      return 0;
  }
}

void SelectionInterface::notify(void*, int32_t code, void*) {
  if (code != QELcls::kEventConnectionChanged) return;
  QELcls::ContentClient* client = clientOf(m_api);
  if (!client) return;
  const bool connected = client->isConnected();
  // The window is told only of a real change, but the state is noted even without a window.
  if (m_window && connected != m_connected) m_window->setConnected(connected);
  m_connected = connected;
}

}  // namespace QELdialogs
