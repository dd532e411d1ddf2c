/*
 * Turns a list of control objects into a running dialog and routes its messages back to them.
 * m_controls lasts as long as the window object, while m_table, indexed by id minus
 * ControlBase::kFirstId, serves one created window: numberControls fills it, getTemplate writes
 * the template from it, targetOf looks controls up in it and destroyed clears it. With a live
 * window, addControl and removeControl keep both in step. Position and size are kept in members,
 * so they can be set before a window exists.
 */
#include "win/ComposedWindow.h"

#include <algorithm>
#include <cstring>

namespace QELwin {

ComposedWindow::~ComposedWindow() {
  endWindow();
  // Taken out first: disposing of a control may look at the list.
  QELbase::Vector<ControlBase*> controls;
  controls.swap(m_controls);
  for (ControlBase* control : controls) {
    control->setOwner(nullptr);
    if (control->isOwned()) control->dispose();
  }
}

void ComposedWindow::scrollTo(bool vertical, int32_t position) {
  BaseWindow::scrollTo(vertical, position);
  notify(kStopNever, kEventWindowScrolled);
}

// Coordinates may be 0, so "unchanged" needs kKeepCoordinate there, while 0 serves for the sizes.
// setWidth(846) on a live window thus passes 846 with both coordinates kept and height 0, and
// changes the width alone.
void ComposedWindow::setPosition(int32_t x, int32_t y, int32_t cx, int32_t cy, HWND insertAfter) {
  if (x != kKeepCoordinate) m_x = x;
  if (y != kKeepCoordinate) m_y = y;
  if (cx != 0) m_width = cx;
  if (cy != 0) m_height = cy;
  BaseWindow::setPosition(x, y, cx, cy, insertAfter);
}

void ComposedWindow::setX(int32_t x) {
  if (x == m_x) return;
  m_x = x;
  if (getHwnd()) setPosition(x, kKeepCoordinate, 0, 0, nullptr);
}

void ComposedWindow::setY(int32_t y) {
  if (y == m_y) return;
  m_y = y;
  if (getHwnd()) setPosition(kKeepCoordinate, y, 0, 0, nullptr);
}

void ComposedWindow::setWidth(int32_t cx) {
  if (cx == m_width) return;
  m_width = cx;
  if (getHwnd()) setPosition(kKeepCoordinate, kKeepCoordinate, cx, 0, nullptr);
}

void ComposedWindow::setHeight(int32_t cy) {
  if (cy == m_height) return;
  m_height = cy;
  if (getHwnd()) setPosition(kKeepCoordinate, kKeepCoordinate, 0, cy, nullptr);
}

INT_PTR ComposedWindow::create(HWND parent, HWND host, int32_t mode) {
  if (getHwnd()) return 0;
  numberControls();
  // Has to follow numberControls, because without a list of controls translate walks m_table,
  // which is empty until then.
  translate(true);
  const INT_PTR result = BaseWindow::create(parent, host, mode);
  if (!getHwnd()) freeTable();
  return result;
}

void ComposedWindow::freeTable() { m_table.clear(); }

// Works in two passes, since one control may take several ids: the first, without a table, counts
// them, the second fills the table. Both start at kFirstId, so three controls of one id each get
// 1150 to 1152 at indexes 0 to 2.
void ComposedWindow::numberControls() {
  freeTable();
  int32_t count = 0;
  uint32_t next = ControlBase::kFirstId;
  for (ControlBase* control : m_controls) control->assignId(&next, nullptr, 0, &count);
  if (count == 0) return;
  m_table.assign(size_t(count), nullptr);
  next = ControlBase::kFirstId;
  int32_t index = 0;
  for (ControlBase* control : m_controls) control->assignId(&next, m_table.data(), count, &index);
}

void ComposedWindow::getTemplate(int32_t* resourceId, TemplateBytes* bytes) {
  *resourceId = 0;
  // The first pass writes nowhere and adds up the sizes, the second fills the buffer made from
  // that sum. Both skip empty slots, so count, size and content agree.
  uint64_t items = 0;
  uint16_t n = 0;
  for (ControlBase* control : m_table) {
    if (!control) continue;
    control->writeTemplate(nullptr, 0, &items);
    ++n;
  }
  bytes->assign(kComposedHeaderSize + items, 0);
  writeComposedHeader(bytes->data(), n, m_x, m_y, m_width, m_height);
  uint64_t position = 0;
  for (ControlBase* control : m_table) {
    if (control) control->writeTemplate(bytes->data() + kComposedHeaderSize, items, &position);
  }
}

void ComposedWindow::setTranslator(TranslatorPort* port, TLabelArg translationsId, TLabelArg dialogName) {
  m_translator = port;
  m_translationsId.assign(translationsId);
  m_dialogName.assign(dialogName);
}

void ComposedWindow::translate(bool withTitle, ControlBase* const* controls, int32_t count) {
  TranslatorPort* port = m_translator ? m_translator : TranslatorPort::installed();
  if (!port) return;
  void* translator = port->findTranslator(m_translationsId, m_dialogName);
  if (!translator) return;
  TLabel text;
  if (withTitle && port->lookUp(translator, TLabel("Title"), &text)) setTitle(text);
  auto one = [&](ControlBase* control) {
    if (control && control->getName().length() > 0 && port->lookUp(translator, control->getName(), &text)) {
      control->setText(text);
    }
  };
  if (controls) {
    for (int32_t i = 0; i < count; ++i) one(controls[i]);
  } else {
    for (ControlBase* control : m_table) one(control);
  }
  port->giveBack(translator);
}

void ComposedWindow::fitToMonitor(bool nearest, int32_t x, int32_t y) {
  RECT r = {m_x, m_y, m_x + m_width, m_y + m_height};
  if (getHwnd()) ::GetWindowRect(getHwnd(), &r);
  if (fitWindowToMonitor(nullptr, &r, nearest, x, y)) setPosition(r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr);
}

void ComposedWindow::moveToCursor(bool fit) {
  POINT p = {};
  ::GetCursorPos(&p);
  setX(p.x);
  setY(p.y);
  if (fit) fitToMonitor(true, p.x, p.y);
}

ControlBase* ComposedWindow::controlById(uint32_t id) const {
  // The subtraction is unsigned: an id below 1150, such as 1 for IDOK, wraps to a huge index and
  // fails the size test, so it gives null.
  const uint32_t index = id - ControlBase::kFirstId;
  return index < m_table.size() ? m_table[index] : nullptr;
}

void ComposedWindow::addControl(ControlBase* control, bool owned, HWND newParent) {
  if (!control) return;
  m_controls.push_back(control);
  control->setOwner(this);
  control->setOwned(owned);
  HWND dialog = getHwnd();
  if (!dialog) return;
  const int32_t old = int32_t(m_table.size());
  int32_t total = old;
  uint32_t next = ControlBase::kFirstId + uint32_t(old);
  control->assignId(&next, nullptr, 0, &total);
  m_table.resize(size_t(total), nullptr);
  next = ControlBase::kFirstId + uint32_t(old);
  int32_t index = old;
  // The slots are filled before any window is made, because WM_PARENTNOTIFY for a new child looks
  // the control up by its id. With 25 entries present, the new control starts at index 25 and id
  // 1175.
  control->assignId(&next, m_table.data(), total, &index);
  for (int32_t i = old; i < total; ++i) m_table[size_t(i)]->createWindow(dialog, newParent, 1);
  for (int32_t i = old; i < total; ++i) m_table[size_t(i)]->createWindow(dialog, newParent, 6);
}

void ComposedWindow::removeControl(ControlBase* control, bool dispose) {
  if (!control) return;
  if (getHwnd() && !m_table.empty()) {
    QELbase::Vector<uint32_t> ids;
    control->collectIds(&ids);
    // A control removed from the middle leaves null slots, because the windows behind it already
    // bear their ids and cannot move up. Starting at the table size makes the resize below change
    // nothing when no slot was cleared.
    size_t lowest = m_table.size();
    for (uint32_t id : ids) {
      const size_t index = size_t(id - ControlBase::kFirstId);
      if (index >= m_table.size() || !m_table[index]) continue;
      // Destroyed while the slot is still filled, so that the WM_PARENTNOTIFY it can cause still
      // finds the control and detaches it.
      m_table[index]->destroyWindow();
      m_table[index] = nullptr;
      lowest = std::min(lowest, index);
    }
    // Freed ids at the end are given again to the next control added.
    if (std::all_of(m_table.begin() + std::ptrdiff_t(std::min(lowest, m_table.size())), m_table.end(),
                    [](ControlBase* c) { return c == nullptr; })) {
      m_table.resize(std::min(lowest, m_table.size()));
    }
  }
  auto it = std::find(m_controls.begin(), m_controls.end(), control);
  if (it == m_controls.end()) return;
  m_controls.erase(it);
  control->setOwner(nullptr);
  if (dispose) control->dispose();
}

void ComposedWindow::initialise(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  setPosition(m_x, m_y, m_width, m_height, nullptr);
  TLabel title(m_title);
  ::SetWindowTextW(dialog, reinterpret_cast<const wchar_t*>(title.tcharText(true)));
  // Goes by index and reads the size anew, because a control's handler may call addControl or
  // removeControl, which resize the table.
  for (size_t i = 0; i < m_table.size(); ++i) {
    ControlBase* control = m_table[i];
    if (!control) continue;
    control->attach(dialog);
    control->beginUse();
    control->handleMessage(dialog, message, wParam, lParam);
    control->endUse();
  }
  if (!m_initialised) onFirstInit();
  m_initialised = true;
}

void ComposedWindow::destroyed(HWND dialog, WPARAM wParam, LPARAM lParam) {
  // Listeners and onDestroy come first, while the controls are still attached to their windows and
  // the ids still resolve.
  notify(kStopNever, kEventWindowDestroyed);
  if (m_initialised) onDestroy();
  for (size_t i = 0; i < m_table.size(); ++i) {
    ControlBase* control = m_table[i];
    if (!control) continue;
    control->beginUse();
    control->handleMessage(dialog, WM_DESTROY, wParam, lParam);
    control->attach(nullptr);
    control->endUse();
  }
  freeTable();
  m_initialised = false;
}

ControlBase* ComposedWindow::targetOf(HWND dialog, UINT* message, WPARAM* wParam, LPARAM* lParam) {
  uint32_t id = 0;
  switch (*message) {
    case WM_COMMAND: id = LOWORD(*wParam); break;
    case WM_NOTIFY: id = uint32_t(reinterpret_cast<const NMHDR*>(*lParam)->idFrom); break;
    case WM_DRAWITEM: id = uint32_t(*wParam); break;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // A null lParam means the dialog's own scroll bar, not a control.
      if (!*lParam) return nullptr;
      id = uint32_t(::GetDlgCtrlID(reinterpret_cast<HWND>(*lParam)));
      break;
    case WM_PARENTNOTIFY: {
      // The system tells every ancestor: only the dialog's own children count.
      const UINT event = LOWORD(*wParam);
      if ((event != WM_CREATE && event != WM_DESTROY) || ::GetParent(reinterpret_cast<HWND>(*lParam)) != dialog) {
        return nullptr;
      }
      ControlBase* control = controlById(HIWORD(*wParam));
      if (!control) return nullptr;
      if (event == WM_DESTROY) {
        control->attach(nullptr);
        return nullptr;
      }
      // A control added to a live window has missed initialise, so its creation notice is
      // rewritten in place as WM_CREATE; handleMessage then passes that on with the control
      // already attached.
      control->attach(dialog);
      *message = WM_CREATE;
      *wParam = 0;
      *lParam = 0;
      return control;
    }
    default:
      if (*message != ControlBase::controlMessage()) return nullptr;
      id = LOWORD(*wParam);
      break;
  }
  return controlById(id);
}

INT_PTR ComposedWindow::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
    case WM_CREATE:
      initialise(dialog, message, wParam, lParam);
      return 0;
    case WM_DESTROY:
      destroyed(dialog, wParam, lParam);
      return 0;
    case WM_CLOSE:
      close(0);
      return 0;
    default:
      break;
  }
  ControlBase* control = targetOf(dialog, &message, &wParam, &lParam);
  if (!control) return 0;
  // Marks the control as in use while its handler runs, since the handler may remove that very
  // control, as deleteCopies does on a click of the copied button.
  control->beginUse();
  const INT_PTR result = control->handleMessage(dialog, message, wParam, lParam);
  control->endUse();
  return result;
}

}  // namespace QELwin
