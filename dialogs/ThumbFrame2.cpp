/*
 * Runs one browser cell from its content to its clicks and drags. The values stored by setContent
 * serve fetchBitmap, whose result waits in m_pending until showLoadedBitmap passes it to the
 * picture. Clicks arrive through onEvent, which selects the cell and may arm a press;
 * handleMessage then turns the next mouse move into a drag or lets the button's release end the
 * press. Arrow keys come through a replaced window procedure on the button. The bits in
 * m_dragState tie these steps together.
 */
#include "dialogs/ThumbFrame2.h"

#include "dialogs/DragSource.h"
#include "dialogs/SelectionWindow2Thumbs.h"

namespace QELdialogs {

namespace {

// Every cell button has the one class procedure of buttons.
WNDPROC g_buttonProcedure = nullptr;

// The codes run left, up, right, down without a gap, so one range test covers all four.
bool isArrowKey(WPARAM key) { return key >= VK_LEFT && key <= VK_DOWN; }

}  // namespace

ThumbFrame2::ThumbFrame2() {
  setPosition(0, 0, kWidth, kHeight, nullptr);
  m_button.setRect(0, kFrameHeight, kWidth, kHeight - kFrameHeight);
  m_button.setExStyle(m_button.getExStyle() | WS_EX_CLIENTEDGE);
  // Tab should stop only at the selected cell, so the button starts without the style and
  // setSelected adds it.
  m_button.setStyle(m_button.getStyle() & ~WS_TABSTOP);
  m_frame.setRect(0, 0, kWidth, kFrameHeight);
  m_frame.setKind(QELwin::ControlImage::kBitmap);
  m_picture.setRect(kPictureX, kPictureY, kPictureWidth, kPictureHeight);
  m_picture.setKind(QELwin::ControlImage::kBitmap);
  m_picture.setRealSizeImage(false);
  for (QELwin::ControlBase* control :
       {static_cast<QELwin::ControlBase*>(&m_button), static_cast<QELwin::ControlBase*>(&m_frame),
        static_cast<QELwin::ControlBase*>(&m_picture)}) {
    addControl(control, false);
    control->setListener(this, true, QELwin::kEventClicked, QELwin::kEndOfEvents);
  }
}

ThumbFrame2::~ThumbFrame2() {
  close(0);
  endWindow();
  QELbase::destroy(m_id);
  // A bitmap still pending was never given to the picture, so the cell must free it.
  if (m_pending) ::DeleteObject(m_pending);
}

void ThumbFrame2::setContent(SelectionWindow2Thumbs* browser, uint32_t a, QELapi::TString* path, uint32_t c,
                             uint8_t d, TLabelArg name, TLabelArg category, int32_t sourceKind,
                             int32_t sourceIndex, int32_t cellIndex, const QELapi::ID* id) {
  // Cloned before the old identifier is destroyed below, so the caller may pass the cell's own
  // getContentId().
  QELapi::ID* copy = id ? static_cast<QELapi::ID*>(id->clone()) : nullptr;
  if (path) m_path.adoptFrom(*path);
  m_browser = browser;
  m_a = a;
  m_c = c;
  m_d = d;
  m_name.assign(name);
  m_category.assign(category);
  m_sourceKind = sourceKind;
  m_sourceIndex = sourceIndex;
  m_cellIndex = cellIndex;
  QELbase::destroy(m_id);
  m_id = copy;
}

void ThumbFrame2::setDragOptions(bool allowed, HWND dropWindow) {
  // Changes only the allowed bit; a press in progress keeps its other bits.
  m_dragState = allowed ? m_dragState | kDragAllowed : m_dragState & ~kDragAllowed;
  m_dropWindow = dropWindow;
}

HBITMAP ThumbFrame2::fetchBitmap() {
  if (!m_browser) return nullptr;
  return m_browser->fetchThumbnail(m_a, m_path, &m_c, m_d == 0);
}

void ThumbFrame2::loadBitmap() {
  HBITMAP old = m_pending;
  m_pending = fetchBitmap();
  if (old) ::DeleteObject(old);
  // Set last, with release order: a thread that sees true through isLoaded also sees the finished
  // m_pending. A fetch that returned null still counts as loaded.
  m_loaded.store(true, std::memory_order_release);
}

// A hand-off message can outlive the cells it was meant for: a cell that a
// later loader has not finished yet is left alone, since that loader may be
// writing its pending bitmap right now.
void ThumbFrame2::showLoadedBitmap() {
  if (!isLoaded() || !m_pending) return;
  m_picture.setBitmap(m_pending);
  // The picture has the bitmap now; keeping the pointer would make the destructor or the next load
  // delete it.
  m_pending = nullptr;
  if (getHwnd())
    ::RedrawWindow(getHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void ThumbFrame2::setSelected(bool selected) {
  const bool changed = selected != m_selected;
  m_selected = selected;
  m_frame.setBitmapResource(selected ? SelectionWindow2::resources().cellFirst
                                     : SelectionWindow2::resources().cellSecond);
  if (m_picture.getHwnd())
    ::RedrawWindow(m_picture.getHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // Focus follows the selection only when it is already inside the browser, so selecting from
  // elsewhere does not steal it.
  if (selected && m_browser && m_browser->hasFocusWithin()) focusButton();
  if (!changed || !m_button.getHwnd()) return;
  const LONG_PTR style = ::GetWindowLongPtrW(m_button.getHwnd(), GWL_STYLE);
  ::SetWindowLongPtrW(m_button.getHwnd(), GWL_STYLE,
                      selected ? style | WS_TABSTOP : style & ~LONG_PTR(WS_TABSTOP));
}

void ThumbFrame2::focusButton() {
  if (getHwnd() && m_button.getHwnd()) ::SetFocus(m_button.getHwnd());
}

TLabel ThumbFrame2::ellipsize(const TLabel& text, int32_t n) {
  TLabel out(u"");
  out.reserveWide(n + 4, false);
  int32_t position = 0;
  out.writeRangeAt(&position, text, 0, n);
  out.writeAt(&position, u"...");
  return out;
}

void ThumbFrame2::updateCaption() {
  // A name of 20 characters stays whole; one of 21 becomes its first 20 plus three dots, 23 in
  // all. Escaping comes after the cut, so the limit counts characters of the name itself. Windows
  // buttons would otherwise take an ampersand as a mnemonic prefix.
  TLabel caption = m_name.length() <= kCaptionLength ? m_name : ellipsize(m_name, kCaptionLength);
  const TLabel ampersand("&");
  caption.escapeWith(&ampersand, 1, false);
  m_button.setText(caption);
  m_frame.setBitmapResource(m_selected ? SelectionWindow2::resources().cellFirst
                                       : SelectionWindow2::resources().cellSecond);
}

void ThumbFrame2::subclassButton() {
  HWND button = m_button.getHwnd();
  if (!button) return;
  ::SetWindowLongPtrW(button, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&m_button));
  const auto current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(button, GWLP_WNDPROC));
  // Both creation messages lead here. Saving our own procedure as the original would make
  // thumbButtonProc call itself without end.
  if (current == &thumbButtonProc) return;
  g_buttonProcedure = current;
  ::SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&thumbButtonProc));
}

LRESULT CALLBACK ThumbFrame2::thumbButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Without this answer the dialog manager would use the arrow keys itself to move between
  // controls.
  if (message == WM_GETDLGCODE) return DLGC_WANTARROWS;
  auto* control = reinterpret_cast<QELwin::ControlBase*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  auto* cell = control ? dynamic_cast<ThumbFrame2*>(control->getOwner()) : nullptr;
  if (message == WM_KEYUP && isArrowKey(wParam) && cell && cell->m_browser && cell->ownsFocus())
    cell->m_browser->moveSelectionByKey(int32_t(wParam));
  if (!cell || !g_buttonProcedure) return 0;
  return ::CallWindowProcW(g_buttonProcedure, hwnd, message, wParam, lParam);
}

bool ThumbFrame2::ownsFocus() const {
  HWND focus = ::GetFocus();
  // The null test matters: without it, no focus at all would match a control whose window does not
  // exist yet.
  return focus && (focus == getHwnd() || focus == m_button.getHwnd() || focus == m_picture.getHwnd() ||
                   focus == m_frame.getHwnd());
}

void ThumbFrame2::endPress() {
  // Drops the pressed and held bits and keeps the permission, so 7 or 3 becomes 1 and another
  // press can start.
  m_dragState &= kDragAllowed;
  ::ReleaseCapture();
}

void ThumbFrame2::beginDrag(LPARAM position) {
  // Mouse positions count from the cell's corner, the drag's from the picture's: with the picture
  // at 8, 8, the point 50, 40 becomes 42, 32.
  const int32_t x = int32_t(LOWORD(position)) - m_picture.getX();
  const int32_t y = int32_t(HIWORD(position)) - m_picture.getY();
  startDrag(m_path, m_picture.getBitmap(), x, y, m_dropWindow,
            m_browser ? m_browser->currentDragRef() : nullptr);
}

INT_PTR ThumbFrame2::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The base class goes first, and its result is returned whatever the cell does afterwards.
  const INT_PTR result = ComposedWindow::handleMessage(dialog, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
    case WM_INITDIALOG:
      subclassButton();
      updateCaption();
      break;
    case WM_TIMER:
      if (wParam != kHoldTimer) break;
      // Marks the press as held only if the button is still down and the state is exactly allowed
      // plus pressed, turning 3 into 7. Windows timers repeat, so the first tick also kills this
      // one.
      if (::GetKeyState(VK_LBUTTON) < 0 && m_dragState == (kDragAllowed | kDragPressed))
        m_dragState = kDragAllowed | kDragPressed | kDragHeld;
      ::KillTimer(dialog, kHoldTimer);
      break;
    case WM_MOUSEMOVE:
      // Only a press starts a drag: a move over an idle cell is no gesture.
      if (m_dragState & kDragPressed) {
        // Ended before the drag starts, so the capture is free and further moves cannot start a
        // second drag.
        endPress();
        beginDrag(lParam);
      }
      break;
    case WM_LBUTTONUP:
    case WM_DESTROY:
      // A press that became a drag has already lost its pressed bit, so only an unused one ends
      // here.
      if (m_dragState & kDragPressed) endPress();
      break;
    default:
      break;
  }
  return result;
}

int32_t ThumbFrame2::onEvent(QELwin::CallbackList* list, int32_t event, va_list) {
  if (event != QELwin::kEventClicked || !m_browser) return 0;
  const bool onPicture = list == &m_picture || list == &m_frame;
  if (!onPicture && list != &m_button) return 0;
  focusButton();
  m_browser->selectIndex(m_cellIndex);
  // Equality with kDragAllowed means dragging is permitted and no press is running. The capture
  // sends the following moves to the cell's window even when the pointer is over a child control
  // or outside.
  if (onPicture && ::GetKeyState(VK_LBUTTON) < 0 && m_dragState == kDragAllowed && getHwnd()) {
    m_dragState = kDragAllowed | kDragPressed;
    ::SetCapture(getHwnd());
    ::SetTimer(getHwnd(), kHoldTimer, ::GetDoubleClickTime() + 50, nullptr);
  }
  return 0;
}

}  // namespace QELdialogs
