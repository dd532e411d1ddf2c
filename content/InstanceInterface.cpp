/*
 * Shows one window at a time, made on demand by an implementation that is registered at run time
 * in a process-wide atomic pointer. The instance, the API object and the units are stored here
 * first and then passed to the current window, so a window made later starts from the same state.
 * With no implementation registered, the setters still store their values and a show displays
 * nothing.
 */
#include "content/InstanceInterface.h"

#include <atomic>

#include "content/Instance.h"

namespace {

std::atomic<QELcontent::InstanceWindows*> gWindows{nullptr};

constexpr uint32_t kSelectionMode = 1;
constexpr uint32_t kParametersMode = 2;
constexpr uint32_t kThumbnailMode = 4;

}  // namespace

namespace QELcontent {

void InstanceWindows::registerImplementation(InstanceWindows* windows) { gWindows = windows; }

InstanceWindows* InstanceWindows::implementation() { return gWindows; }

}  // namespace QELcontent

InstanceInterface::~InstanceInterface() { closeWindow(); }

void InstanceInterface::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

int32_t InstanceInterface::show(void* parent, uint32_t mode) {
  QELbase::noThrow([&] {
    prepareWindow(mode);
    if (m_window) m_window->createChild(parent);
  });
  return 0;
}

int32_t InstanceInterface::hide() {
  if (m_window) m_window->hide();
  return 0;
}

void InstanceInterface::setInstance(QELapi::Instance* instance) {
  m_instance = Instance::fromHost(instance);
  // Compared before m_api is replaced, so the window hears of a new host only when it differs; a
  // null instance leaves m_api as it is.
  const bool newApi = m_instance && m_instance->host() != m_api;
  if (newApi) setAPI(m_instance->host());
  if (!m_window) return;
  m_window->setInstance(m_instance);
  if (newApi) m_window->setApi(m_api);
}

int32_t InstanceInterface::setUnit(int32_t index, double factor, const QELapi::TextRef* name) {
  return QELbase::noThrow(int32_t(-1), [&] {
    const TLabelArg text = name ? TLabelArg(*name) : TLabelArg();
    const int32_t result = m_units.set(index, factor, text);
    // Only a unit that m_units accepted, with result 0, reaches the window, so the two stay in
    // step.
    if (result == 0 && m_window) m_window->setUnit(index, factor, text);
    return result;
  });
}

void InstanceInterface::prepareWindow(uint32_t mode) {
  // A mode of 0x10004 gives kind 4, a selection window; makeSelectionDialog still receives the
  // whole mode, high bits included.
  const uint32_t kind = mode & 0xFFFF;
  QELcontent::InstanceWindows* windows = QELcontent::InstanceWindows::implementation();
  const bool selection = kind == kSelectionMode || kind == kThumbnailMode;
  const bool parameters = kind == kParametersMode;
  if (!selection && !parameters) return;
  const auto wanted =
      selection ? QELcontent::InstanceWindow::kSelection : QELcontent::InstanceWindow::kParameters;
  if (m_window && m_window->kind() == wanted) return;
  closeWindow();
  if (!windows) return;
  m_window = selection ? windows->makeSelectionDialog(m_units, mode) : windows->makeParametersWindow(m_units);
  if (!m_window) return;
  if (m_instance) m_window->setInstance(m_instance);
  m_window->setApi(m_api);
}

void InstanceInterface::closeWindow() {
  if (!m_window) return;
  QELcontent::InstanceWindow* window = m_window;
  // Cleared before the destroy, so a call that comes back here meanwhile finds no window.
  m_window = nullptr;
  window->destroy();
}
