/*
 * Puts an instance's controls in a child dialog by leaving layout, template and messages to
 * m_host. setInstance must bind the container before getTemplate asks the host for the bytes.
 * WM_INITDIALOG takes its own path through initialise, during which the host can call back getText
 * for translated captions.
 */
#include "dialogs/ParametersDialog.h"

#include "api/APIMessages.h"
#include "api/Interpreter.h"
#include "api/QELapiInternal.h"
#include "content/Instance.h"
#include "controls/StaticTextControl.h"

namespace QELdialogs {
namespace {

// The text shown when the instance shares no control with the others.
StaticTextControl* newPlaceholder() {
  // Owned frees the text if one of the setters throws; release then passes it to the caller.
  QELbase::Owned<StaticTextControl> text(QEL_NEW StaticTextControl());
  text->setHeight(ParametersDialog::kPlaceholderHeight);
  text->setKey(getAPIMessageKey(ParametersDialog::kNoControlsMessage));
  text->setCaption(TLabel(getAPIMessage(ParametersDialog::kNoControlsMessage)));
  return text.release();
}

}  // namespace

ParametersDialog::ParametersDialog(const Units* units) : SingleInstanceDialog(units), m_host(units) {
  m_host.setTextLookup(this);
}

ParametersDialog::~ParametersDialog() {
  // The window ends while the controls are still reachable.
  close(0);
  // Already null after a completed initialise; it is still set if an exception left that method
  // before its own delete.
  delete m_interpreter;
}

int32_t ParametersDialog::setInstance(Instance* instance) {
  SingleInstanceDialog::setInstance(instance);
  if (!instance) {
    m_host.bind(nullptr);
    return 0;
  }
  m_host.setPlaceholder(newPlaceholder());
  m_host.bind(&instance->getControlContainer());
  return 0;
}

void ParametersDialog::getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) {
  *resourceId = 0;
  int32_t size = 0;
  uint8_t* made = m_host.buildTemplate(&size);
  // The bytes are copied because the host's array is released right after; a null array leaves
  // *bytes untouched.
  if (made) bytes->assign(made, made + size);
  QELbase::release(made);
}

INT_PTR ParametersDialog::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    initialise(hwnd, message, wParam, lParam);
    // Returning 0 from WM_INITDIALOG keeps Windows from setting the default keyboard focus.
    return 0;
  }
  return INT_PTR(m_host.handleMessage(hwnd, message, wParam, LPARAM(lParam)));
}

void ParametersDialog::initialise(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Must exist before the host sees the message, as getText answers false without it.
  m_interpreter = newInterpreter();
  m_host.handleMessage(hwnd, message, wParam, LPARAM(lParam));
  delete m_interpreter;
  m_interpreter = nullptr;
}

Interpreter* ParametersDialog::newInterpreter() const {
  Instance* instance = getInstance();
  const QELapi::ID* id = instance ? instance->getID() : nullptr;
  // The captions of content come with the content's own translations.
  if (id && id->length() > 0 && QELapiInternal::sharedObject()) return QEL_NEW Interpreter("Parameters", id);
  return QEL_NEW Interpreter("API Messages", nullptr);
}

bool ParametersDialog::getText(TLabelArg key, TLabel* text) const {
  if (!m_interpreter) return false;
  const TLabelArg found = m_interpreter->getText(std::move(key), TLabelArg(""));
  // An empty translation counts as none, and *text keeps its value.
  if (found.length() == 0) return false;
  text->assign(found);
  return true;
}

void ParametersDialog::setUnit(int32_t index, double factor, TLabelArg name) {
  // The base gets its own argument object, because name is moved from in the next call.
  SingleInstanceDialog::setUnit(index, factor, TLabelArg(name));
  m_host.setUnit(index, factor, std::move(name), getHwnd());
}

}  // namespace QELdialogs
