/*
 * Binds a C++ object to a dialog window made from an in-memory template and drives both from
 * creation to destruction. create patches the template's styles and passes the object along as the
 * creation parameter; WM_INITDIALOG stores it in the window's user data, where dispatch finds it
 * for later messages. attach keeps the two pointers, window to object and object to window, and
 * WM_DESTROY clears both before pending cross-thread messages are dropped and the object is
 * possibly deleted. Closing has to happen on the thread that made the window, so close picks its
 * route by thread id. Scrolling state hangs off m_scroll, which setScrollBars allocates on first
 * use and without which the scrolling methods do nothing.
 */
#include "win/BaseWindow.h"

#include "win/Module.h"

namespace QELwin {
namespace {

// The system hands out the same number for the same string to every caller in the session, so the
// strings must stay unchanged for separately built modules to understand each other.
UINT registered(const char* name) { return ::RegisterWindowMessageA(name); }

RECT windowRect(HWND window) {
  // Zeroed first, so a failed call yields an empty rectangle and callers compute a size of 0.
  RECT r = {};
  ::GetWindowRect(window, &r);
  return r;
}

// The rectangle of a dialog item in its parent's client coordinates; false
// when the item does not exist.
bool itemRect(HWND parent, int32_t id, RECT* out) {
  HWND item = ::GetDlgItem(parent, id);
  if (!item) return false;
  getWindowRectInParent(item, out);
  return true;
}

}  // namespace

// The number is registered on the first call and kept in a static. It is known only at run time,
// which is why dispatch compares these messages with if rather than as switch cases.
UINT BaseWindow::registerModelessMessage() {
  static const UINT id = registered("QELapi Register Modeless Dialog With Client");
  return id;
}
UINT BaseWindow::beginKeyboardControlMessage() {
  static const UINT id = registered("QELapi Begin Keyboard Control");
  return id;
}
UINT BaseWindow::endKeyboardControlMessage() {
  static const UINT id = registered("QELapi End Keyboard Control");
  return id;
}
// Posted by post with a ticket in lParam, and used as both ends of the filter in
// drainAsyncMessages, so draining removes this message and no other.
UINT BaseWindow::asyncMessage() {
  static const UINT id = registered("QEL_WIN_INTERNAL_ASYNC_MSG");
  return id;
}

BaseWindow::BaseWindow() = default;

// Ends the window but keeps the object: the delete flag is cleared first, because destroyed would
// otherwise delete the object inside DestroyWindow. A modal window is unbound before EndDialog, so
// the object is already free of it when the modal loop winds down. The other modes stay bound and
// go through the normal WM_DESTROY path.
void BaseWindow::endWindow() {
  if (!m_window) return;
  setFlag(kDeleteOnDestroy, false);
  if (m_mode == kModeModal) {
    HWND window = m_window;
    attach(window, nullptr);
    attach(nullptr, this);
    ::EndDialog(window, 0);
  } else {
    ::DestroyWindow(m_window);
  }
}

BaseWindow::~BaseWindow() {
  if (HWND window = m_window) {
    const int32_t mode = m_mode;
    // Both directions are cut before the window is destroyed. WM_DESTROY then finds no object and
    // only drains the queue; still bound, it would call into this half-destroyed object and could
    // delete it a second time.
    attach(window, nullptr);
    attach(nullptr, this);
    // destroyed normally enables the owner again, but it no longer runs for an unbound window, so
    // that step is done here.
    if (mode == kModeModelessOwnerDisabled) {
      if (HWND owner = findPopupAncestor(window, false)) ::EnableWindow(owner, TRUE);
    }
    // A modal loop ends through EndDialog; any other window is destroyed here,
    // so that no window outlives the object it was bound to.
    if (mode == kModeModal) {
      ::EndDialog(window, 0);
    } else {
      ::DestroyWindow(window);
    }
  }
  delete m_scroll;
}

// Outer height in pixels, frame and caption included; 0 without a window. getClientHeight gives
// the inner one.
int32_t BaseWindow::getHeight() {
  if (!m_window) return 0;
  const RECT r = windowRect(m_window);
  return r.bottom - r.top;
}

int32_t BaseWindow::getWidth() {
  if (!m_window) return 0;
  const RECT r = windowRect(m_window);
  return r.right - r.left;
}

void BaseWindow::hide() {
  if (m_window) ::ShowWindow(m_window, SW_HIDE);
}

void BaseWindow::show(int32_t command) {
  // Command 0 stands for SW_SHOW. SW_HIDE is itself 0, so this method cannot hide a window; hide
  // does that.
  if (m_window) ::ShowWindow(m_window, command ? command : SW_SHOW);
}

void BaseWindow::setItemText(int32_t id, TLabelArg format, ...) {
  if (!m_window) return;
  // Id 0 addresses the window itself, which sets its caption. An id without a control ends the
  // call before anything is formatted.
  HWND target = id ? ::GetDlgItem(m_window, id) : m_window;
  if (!target) return;
  TLabel text;
  va_list args;
  va_start(args, format);
  text.vformat(format, args);
  va_end(args);
  ::SetWindowTextW(target, reinterpret_cast<const wchar_t*>(text.tcharText(true)));
}

void BaseWindow::setPosition(int32_t x, int32_t y, int32_t cx, int32_t cy, HWND insertAfter) {
  if (!m_window) return;
  RECT current;
  // SetWindowPos takes parent coordinates for a child window and screen coordinates for a popup,
  // which is just what this helper returns.
  getWindowRectInParent(m_window, &current);
  const Placement p = placementFor(x, y, cx, cy, insertAfter != nullptr, toRect(current));
  ::SetWindowPos(m_window, insertAfter, p.x, p.y, p.cx, p.cy, p.flags);
  // A new size changes the visible page, so the bars' page and possibly their position have to
  // follow.
  if (m_scroll) updateScrollBars();
}

void BaseWindow::setClientSize(int32_t cx, int32_t cy) {
  if ((cx < 1 && cy < 1) || !m_window) return;
  RECT rect, client;
  getWindowRectInParent(m_window, &rect);
  ::GetClientRect(m_window, &client);
  // The client rectangle starts at 0,0, so its right edge is its width, and outer width minus that
  // is the frame. With an outer width of 320 and a client width of 304, a request for 400 becomes
  // 400 + 16 = 416. A dimension below 1 gets no frame added and is passed on as it came.
  if (cx >= 1) cx += (rect.right - rect.left) - client.right;
  if (cy >= 1) cy += (rect.bottom - rect.top) - client.bottom;
  setPosition(rect.left, rect.top, cx, cy, nullptr);
}

// Fills the space between up to four sibling controls. An id of 0 means no neighbour on that side,
// and the edge of the area is used instead; area id 0 means the parent's whole client area.
void BaseWindow::placeBetween(int32_t areaId, int32_t aboveId, int32_t topMargin, int32_t belowId,
                              int32_t bottomMargin, int32_t leftId, int32_t leftMargin, int32_t rightId,
                              int32_t rightMargin) {
  HWND parent = m_window ? ::GetParent(m_window) : nullptr;
  if (!parent) return;
  RECT area, above, below, left, right;
  if (areaId) {
    if (!itemRect(parent, areaId, &area)) return;
  } else {
    ::GetClientRect(parent, &area);
  }
  // All neighbours are looked up before anything moves: if one that was named is missing, the
  // window stays where it is. The rectangles are left unset for id 0, so the lines below must test
  // the id before reading one.
  if ((aboveId && !itemRect(parent, aboveId, &above)) || (belowId && !itemRect(parent, belowId, &below)) ||
      (leftId && !itemRect(parent, leftId, &left)) || (rightId && !itemRect(parent, rightId, &right))) {
    return;
  }
  // Each side starts at the facing edge of its neighbour. With the upper one ending at 40 and a
  // margin of 5, top is 45; with the lower one starting at 200 and a margin of 10, bottom is 190,
  // which gives a height of 145.
  const int32_t top = (aboveId ? above.bottom : area.top) + topMargin;
  const int32_t bottom = (belowId ? below.top : area.bottom) - bottomMargin;
  const int32_t l = (leftId ? left.right : area.left) + leftMargin;
  const int32_t r = (rightId ? right.left : area.right) - rightMargin;
  // The window is also placed behind one sibling in the z-order, which is the order the Tab key
  // follows in a dialog: the left neighbour if named, else the upper one, else the area control.
  const int32_t zId = leftId ? leftId : aboveId ? aboveId : areaId;
  setPosition(l, top, r - l, bottom - top, zId ? ::GetDlgItem(parent, zId) : nullptr);
}

void BaseWindow::createChild(HWND parent, bool showIt, HWND host) {
  create(parent, host, kModeChild);
  // The result of create is not needed: if no window came about, m_window is null and show does
  // nothing.
  if (showIt) show(0);
}
void BaseWindow::createModeless(HWND parent, bool showIt, HWND host) {
  create(parent, host, kModeModeless);
  if (showIt) show(0);
}
void BaseWindow::createModelessDisablingOwner(HWND parent, bool showIt, HWND host) {
  create(parent, host, kModeModelessOwnerDisabled);
  if (showIt) show(0);
}

// Returns -1 when the template cannot be found, read or copied. Only the modal mode returns a real
// result, the one given to EndDialog; the modeless modes return 0 even when no window was made, so
// callers have to look at m_window. An object that already has a window is left alone.
INT_PTR BaseWindow::create(HWND parent, HWND host, int32_t mode) {
  if (m_window) return 0;
  m_host = host ? host : parent;
  int32_t resourceId = 0;
  TemplateBytes bytes;
  getTemplate(&resourceId, &bytes);
  const uint8_t* source = bytes.data();
  uint64_t size = bytes.size();
  // A resource id takes precedence over the bytes. A failed lookup or load leaves source null,
  // which the check below turns into -1.
  if (resourceId) {
    HINSTANCE module = moduleHandle();
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(resourceId), RT_DIALOG);
    HGLOBAL loaded = resource ? ::LoadResource(module, resource) : nullptr;
    source = loaded ? static_cast<const uint8_t*>(::LockResource(loaded)) : nullptr;
    size = resource ? ::SizeofResource(module, resource) : 0;
  }
  TemplateStyles styles;
  if (!source || !readTemplateStyles(source, size, &styles)) return -1;
  // Must be set before the window is created, since WM_INITDIALOG arrives during the creation call
  // and reads m_mode and m_host.
  m_mode = mode;
  uint32_t style = styles.style;
  uint32_t exStyle = styles.exStyle;
  adjustStyle(mode, &style);
  adjustExStyle(mode, &exStyle);
  // Resource memory is read-only, so the styles are written into a copy. A template that
  // getTemplate delivered as bytes is already this call's own buffer and is patched in place.
  if (resourceId) {
    bytes = copyTemplateWithShellFont(source, size);
    if (bytes.empty()) return -1;
  }
  styles.style = style;
  styles.exStyle = exStyle;
  writeTemplateStyles(bytes.data(), styles);

  initCommonControls();
  ActivationScope scope;
  const auto* dialog = reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data());
  // Comes back as lParam of WM_INITDIALOG, where dispatch binds the window to the object.
  const LPARAM self = reinterpret_cast<LPARAM>(this);
  HINSTANCE module = moduleHandle();
  switch (mode) {
    case kModeChild:
      ::CreateDialogIndirectParamW(module, dialog, parent, dialogProc, self);
      return 0;
    case kModeModeless:
      if (HWND made = ::CreateDialogIndirectParamW(module, dialog, parent, dialogProc, self)) showKeyboardCues(made);
      return 0;
    // Runs its own message loop and returns only after EndDialog, so the template bytes and this
    // frame stay alive for as long as the dialog is open.
    case kModeModal:
      return ::DialogBoxIndirectParamW(module, dialog, parent, dialogProc, self);
    case kModeModelessOwnerDisabled: {
      // The search includes the parent itself, which may already be the popup. The owner is
      // disabled before the dialog appears and enabled again at once if creation fails; otherwise
      // closeOnOwnThread, destroyed or the destructor does it.
      HWND owner = findPopupAncestor(parent, true);
      if (owner) ::EnableWindow(owner, FALSE);
      HWND made = ::CreateDialogIndirectParamW(module, dialog, parent, dialogProc, self);
      if (made) {
        showKeyboardCues(made);
      } else if (owner) {
        ::EnableWindow(owner, TRUE);
      }
      return 0;
    }
    default:
      return 0;
  }
}

void BaseWindow::close(INT_PTR result) {
  if (!m_window) return;
  // m_threadId was recorded by attach when the window was bound. DestroyWindow fails on any thread
  // but the window's own, so other threads post a request and wait for it.
  if (::GetCurrentThreadId() == m_threadId) {
    closeOnOwnThread(result);
  } else {
    closeFromOtherThread(result);
  }
}

// Only a modal dialog hands the result on; the other modes drop it. DestroyWindow runs WM_DESTROY
// before it returns, which can delete this object, so no member may be touched after it.
void BaseWindow::closeOnOwnThread(INT_PTR result) {
  HWND window = m_window;
  if (!window) return;
  switch (m_mode) {
    case kModeChild:
    case kModeModeless:
      ::DestroyWindow(window);
      break;
    case kModeModal:
      ::EndDialog(window, result);
      break;
    case kModeModelessOwnerDisabled:
      // The owner comes back before its popup goes, so that it is activated.
      if (HWND owner = findPopupAncestor(window, false)) ::EnableWindow(owner, TRUE);
      ::DestroyWindow(window);
      break;
    default:
      break;
  }
}

void BaseWindow::adjustStyle(int32_t mode, uint32_t* s) {
  *s = styleForMode(mode, *s, isResizable());
  // Scroll bars asked for before the window existed enter the template's style here.
  if (m_scroll) *s = styleWithScrollBars(*s, m_scroll->horizontal, m_scroll->vertical);
}

void BaseWindow::adjustExStyle(int32_t, uint32_t*) {}

// With both arguments it binds the pair. With a null object it clears only the window's side, with
// a null window only the object's, so a full separation takes two calls. Binding must run on the
// window's own thread, whose id is stored for close.
void BaseWindow::attach(HWND hwnd, BaseWindow* object) {
  if (hwnd) ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
  if (!object) return;
  object->m_window = hwnd;
  if (hwnd) {
    object->m_threadId = ::GetCurrentThreadId();
  } else {
    object->m_host = nullptr;
    object->m_threadId = 0;
  }
}

INT_PTR CALLBACK BaseWindow::dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Nothing may leave a window procedure by exception.
  try {
    return dispatch(hwnd, message, wParam, lParam);
  } catch (...) {
    // For a dialog procedure 0 means not handled, so the dialog manager goes on with its default
    // processing.
    return 0;
  }
}

INT_PTR BaseWindow::dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has bound the window, and again once it is unbound. Messages such as
  // WM_SETFONT arrive before that, so every use of the object is guarded.
  auto* object = reinterpret_cast<BaseWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  INT_PTR result = 0;
  switch (message) {
    case WM_INITDIALOG:
      object = reinterpret_cast<BaseWindow*>(lParam);
      attach(hwnd, object);
      if (!object) return 0;
      // Tells the host about the new modeless dialog, with 1 in wParam; destroyed sends the same
      // message with 0. Both carry the window in lParam.
      if (object->m_mode == kModeModeless && object->m_host) {
        ::SendMessageW(object->m_host, registerModelessMessage(), 1, reinterpret_cast<LPARAM>(hwnd));
      }
      return object->handleMessage(hwnd, message, wParam, lParam);
    case WM_DESTROY:
      if (!object) {
        // The window was unbound earlier, by endWindow or the destructor. Tickets still waiting
        // for it are dropped here, which also releases any thread waiting on a close request.
        drainAsyncMessages(hwnd);
        return 0;
      }
      // The handler runs while object and window are still bound. destroyed comes last because it
      // may delete the object; only the saved result is used afterwards.
      result = object->handleMessage(hwnd, message, wParam, lParam);
      destroyed(hwnd, object);
      return result;
    case WM_MOUSEWHEEL:
      // Handled wheel messages end here and do not reach handleMessage. Returning 0 leaves an
      // unused one to the default processing.
      return object && object->handleWheel(wParam) ? 1 : 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // Only the window's own bars (no control in lParam) scroll it.
      if (object && lParam == 0) object->handleScroll(message, wParam);
      break;
    default:
      break;
  }
  if (object) {
    // These messages climb from host to host until a window has none. The test against hwnd keeps
    // a window that is its own host from sending to itself without end.
    if (message == registerModelessMessage() || message == beginKeyboardControlMessage() ||
        message == endKeyboardControlMessage()) {
      if (object->m_host && object->m_host != hwnd) ::SendMessageW(object->m_host, message, wParam, lParam);
    }
    result = object->handleMessage(hwnd, message, wParam, lParam);
  }
  // Runs even with no object bound, since a ticket may carry a message for a different window than
  // the one it was posted to.
  if (message == asyncMessage()) {
    // The handler may have ended the window and its object: read them again.
    carryOut(hwnd, reinterpret_cast<BaseWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)), lParam);
  }
  return result;
}

// Order matters: host and mode are used first, because unbinding clears m_host. The queue is
// drained once the window is unbound, and the deletion comes last as it ends the object's life.
void BaseWindow::destroyed(HWND hwnd, BaseWindow* object) {
  if (object->m_mode == kModeModeless && object->m_host) {
    ::SendMessageW(object->m_host, registerModelessMessage(), 0, reinterpret_cast<LPARAM>(hwnd));
  }
  if (object->m_mode == kModeModelessOwnerDisabled) {
    if (HWND owner = findPopupAncestor(hwnd, false)) ::EnableWindow(owner, TRUE);
  }
  attach(hwnd, nullptr);
  attach(nullptr, object);
  drainAsyncMessages(hwnd);
  if (object->m_flags & kDeleteOnDestroy) delete object;
}

void BaseWindow::handleScroll(UINT message, WPARAM wParam) {
  if (!m_scroll) return;
  const bool vertical = message == WM_VSCROLL;
  auto info = sized<SCROLLINFO>();
  // The track position is fetched here because wParam has room for only 16 bits of it, too few for
  // long content.
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
  ::GetScrollInfo(m_window, vertical ? SB_VERT : SB_HORZ, &info);
  const ScrollState bar{info.nMin, info.nMax, int32_t(info.nPage), info.nPos, info.nTrackPos};
  scrollTo(vertical, scrollTarget(LOWORD(wParam), bar));
}

bool BaseWindow::handleWheel(WPARAM wParam) {
  // With Ctrl or Shift held the wheel is left to others, and so is a window without a vertical
  // bar.
  if (!m_scroll || !m_scroll->vertical || (LOWORD(wParam) & (MK_CONTROL | MK_SHIFT))) return false;
  // The high word is a signed distance: 0xFF88 is -120, a turn towards the user. Its sign is
  // reversed below, so that such a turn raises the position. The remainder kept in m_scroll
  // carries over to the next message.
  const int32_t pixels = wheelSteps(&m_scroll->wheelRemainder, int16_t(HIWORD(wParam)));
  scrollTo(true, getScrollPos(true) - pixels);
  return true;
}

void BaseWindow::scrollTo(bool vertical, int32_t position) {
  if (!m_window || !m_scroll) return;
  const int bar = vertical ? SB_VERT : SB_HORZ;
  const int before = ::GetScrollPos(m_window, bar);
  auto info = sized<SCROLLINFO>();
  info.fMask = SIF_POS;
  info.nPos = position;
  ::SetScrollInfo(m_window, bar, &info, TRUE);
  // The system limits the position to the range, so it is read back instead of trusting the
  // request. With a range of 0 to 199 and a page of 100 the last position is 100: going from 90 to
  // a requested 150 ends at 100, delta is -10, and content and child windows move up by 10 pixels.
  const int after = ::GetScrollPos(m_window, bar);
  if (after == before) return;
  const int delta = before - after;
  ::ScrollWindowEx(m_window, vertical ? 0 : delta, vertical ? delta : 0, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  // Paints the uncovered strip at once, so that it does not lag behind during quick scrolling.
  if (::IsWindowVisible(m_window)) ::RedrawWindow(m_window, nullptr, nullptr, RDW_UPDATENOW);
}

void BaseWindow::setScrollBars(bool horizontal, bool vertical) {
  if (!m_scroll) m_scroll = QEL_NEW ScrollData;
  m_scroll->horizontal = horizontal;
  m_scroll->vertical = vertical;
  // Without a window the two flags simply wait for adjustStyle. With one, the style bits are
  // changed and SWP_FRAMECHANGED makes the system recompute the frame; without it the change of
  // style would not show.
  if (!m_window) return;
  const auto style = uint32_t(::GetWindowLongW(m_window, GWL_STYLE));
  ::SetWindowLongW(m_window, GWL_STYLE, LONG(styleWithScrollBars(style, horizontal, vertical)));
  ::SetWindowPos(m_window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool BaseWindow::hasScrollBar(bool vertical) const {
  if (!m_scroll) return false;
  // Once a window exists its live style decides; before that, the stored wish.
  if (m_window) return ::GetWindowLongW(m_window, GWL_STYLE) & (vertical ? WS_VSCROLL : WS_HSCROLL);
  return vertical ? m_scroll->vertical : m_scroll->horizontal;
}

int32_t BaseWindow::getContentSize(bool vertical) const {
  if (!m_scroll) return 0;
  return vertical ? m_scroll->contentHeight : m_scroll->contentWidth;
}

void BaseWindow::setContentSize(bool vertical, int32_t size) {
  if (!m_scroll) return;
  (vertical ? m_scroll->contentHeight : m_scroll->contentWidth) = size;
  updateScrollBars();
}

int32_t BaseWindow::getScrollPos(bool vertical) const {
  if (!m_window || !m_scroll) return 0;
  auto info = sized<SCROLLINFO>();
  info.fMask = SIF_POS | SIF_RANGE;
  ::GetScrollInfo(m_window, vertical ? SB_VERT : SB_HORZ, &info);
  // Counted from the start of the range, so 0 is the beginning of the content.
  return info.nPos - info.nMin;
}

// Fits range and page to the content and client sizes. The system may pull the position back when
// the range shrinks or the page grows, and the content has to be moved by the same amount. If the
// vertical position drops from 50 to 20, dy is 30 and the children move down 30 pixels.
void BaseWindow::updateScrollBars() {
  if (!m_window || !m_scroll) return;
  const int32_t oldX = getScrollPos(false);
  const int32_t oldY = getScrollPos(true);
  auto info = sized<SCROLLINFO>();
  // SIF_DISABLENOSCROLL greys out a bar that is not needed instead of removing it. The client area
  // therefore keeps its size while it is being measured here.
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
  info.nMax = m_scroll->contentHeight;
  info.nPage = UINT(getClientHeight());
  ::SetScrollInfo(m_window, SB_VERT, &info, TRUE);
  info.nMax = m_scroll->contentWidth;
  info.nPage = UINT(getClientWidth());
  ::SetScrollInfo(m_window, SB_HORZ, &info, TRUE);
  const int32_t dx = oldX - getScrollPos(false);
  const int32_t dy = oldY - getScrollPos(true);
  if (dx || dy) {
    ::ScrollWindowEx(m_window, dx, dy, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  }
}

void BaseWindow::setContentFromWindow(HWND window, bool fitWidth, bool fitHeight) {
  if (!m_scroll || !window) return;
  const RECT r = windowRect(window);
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  // The content size is stored before the window is resized, because setPosition already calls
  // updateScrollBars, which reads it.
  m_scroll->contentWidth = width + ::GetSystemMetrics(SM_CYHSCROLL);
  m_scroll->contentHeight = height + ::GetSystemMetrics(SM_CXVSCROLL);
  if ((fitWidth || fitHeight) && m_window) {
    RECT own;
    getWindowRectInParent(m_window, &own);
    setPosition(own.left, own.top, fitWidth ? width + ::GetSystemMetrics(SM_CXVSCROLL) : 0,
                fitHeight ? height + ::GetSystemMetrics(SM_CYHSCROLL) : 0, nullptr);
  }
  updateScrollBars();
}

int32_t BaseWindow::getClientWidth() const {
  RECT r = {};
  if (m_window) ::GetClientRect(m_window, &r);
  // A client rectangle starts at 0,0, so its right edge is the width; 0 without a window.
  return r.right;
}

int32_t BaseWindow::getClientHeight() const {
  RECT r = {};
  if (m_window) ::GetClientRect(m_window, &r);
  return r.bottom;
}

// Works on the rectangle, on the window or on both. A given rectangle takes precedence over the
// window's current one and receives the result. The monitor is chosen by the point x, y, not by
// where the window is. False means that there was nothing to measure or that fitRectToArea
// returned false, and nothing is changed then.
bool fitWindowToMonitor(HWND window, RECT* rect, bool nearest, int32_t x, int32_t y) {
  RECT area = {};
  HMONITOR monitor = ::MonitorFromPoint(POINT{x, y}, nearest ? MONITOR_DEFAULTTONEAREST : MONITOR_DEFAULTTOPRIMARY);
  auto info = sized<MONITORINFO>();
  if (monitor && ::GetMonitorInfoW(monitor, &info)) {
    // The work area leaves out the taskbar; the fallback below uses the whole desktop window.
    area = info.rcWork;
  } else {
    ::GetWindowRect(::GetDesktopWindow(), &area);
  }
  RECT r = {};
  if (rect) {
    r = *rect;
  } else if (!window || !::GetWindowRect(window, &r)) {
    return false;
  }
  Rect fitted = toRect(r);
  if (!fitRectToArea(&fitted, toRect(area))) return false;
  if (rect) *rect = toRECT(fitted);
  if (window) {
    ::SetWindowPos(window, HWND_TOP, fitted.left, fitted.top, fitted.width(), fitted.height(),
                   SWP_NOSENDCHANGING | SWP_NOACTIVATE | SWP_NOREDRAW);
  }
  return true;
}

// The two corners are converted together as a pair of points. For a top-level window the result
// stays in screen coordinates.
void getWindowRectInParent(HWND window, RECT* rect) {
  ::GetWindowRect(window, rect);
  // A popup's parent is its owner: its coordinates stay on the screen.
  HWND parent = (::GetWindowLongW(window, GWL_STYLE) & WS_CHILD) ? ::GetParent(window) : nullptr;
  if (!parent) return;
  ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(rect), 2);
}

// Walks up the GetParent chain, which for a popup leads to its owner, and returns the first window
// with WS_POPUP. Null means that there is none or that a window could not be queried.
HWND findPopupAncestor(HWND window, bool includeSelf) {
  for (HWND w = includeSelf ? window : ::GetParent(window); w; w = ::GetParent(w)) {
    auto info = sized<WINDOWINFO>();
    if (!::GetWindowInfo(w, &info)) return nullptr;
    if (info.dwStyle & WS_POPUP) return w;
  }
  return nullptr;
}

void showKeyboardCues(HWND window) { ::SendMessageW(window, WM_CHANGEUISTATE, 0x30002, 0); }

}  // namespace QELwin
