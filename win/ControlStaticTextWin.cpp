/*
 * Draws a static text itself while a colour is in use or a font is set, and leaves the drawing to
 * the native control otherwise. The setters store their value and call updatePainting, which
 * installs or removes the window subclass to match; paintProc then routes WM_PAINT to paint.
 * Settings made before the window exists take effect when handleMessage sees it created.
 */
#include "win/ControlStaticText.h"

#include <commctrl.h>

namespace QELwin {
namespace {

// Together with paintProc this id names the subclass, so installing and removing must both pass
// the same pair.
constexpr UINT_PTR kPaintSubclass = 0x5157;

}  // namespace

ControlStaticText::~ControlStaticText() {
  // The subclass holds a raw pointer to this object, so it has to go before the object does.
  if (m_painting && getHwnd()) ::RemoveWindowSubclass(getHwnd(), paintProc, kPaintSubclass);
  if (m_font) ::DeleteObject(m_font);
}

void ControlStaticText::setFont(HFONT font) {
  if (m_font && m_font != font) ::DeleteObject(m_font);
  m_font = font;
  updatePainting();
}

void ControlStaticText::setColor(uint8_t red, uint8_t green, uint8_t blue) {
  m_red = red;
  m_green = green;
  m_blue = blue;
  updatePainting();
}

void ControlStaticText::getColor(uint8_t* red, uint8_t* green, uint8_t* blue) const {
  *red = m_red;
  *green = m_green;
  *blue = m_blue;
}

void ControlStaticText::setUseColor(bool on) {
  m_useColor = on;
  updatePainting();
}

void ControlStaticText::updatePainting() {
  HWND w = getHwnd();
  if (!w) return;
  const bool wanted = m_useColor || m_font;
  if (wanted && !m_painting) {
    m_painting = ::SetWindowSubclass(w, paintProc, kPaintSubclass, DWORD_PTR(this));
  } else if (!wanted && m_painting) {
    ::RemoveWindowSubclass(w, paintProc, kPaintSubclass);
    m_painting = false;
  }
  ::RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

INT_PTR ControlStaticText::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(wParam) == STN_CLICKED) {
    notify(kStopNever, kEventClicked);
  } else if (message == WM_CREATE || message == WM_INITDIALOG) {
    // A new window carries no subclass yet, whatever the flag said for an earlier one; left true,
    // it would keep updatePainting from installing.
    m_painting = false;
    updatePainting();
    showControlText(*this);
  } else if (message == WM_DESTROY) {
    m_painting = false;
  }
  return ControlBase::handleMessage(dialog, message, wParam, lParam);
}

void ControlStaticText::paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(window, &ps);
  RECT r = {0, 0, getWidth(), getHeight()};
  ::SetTextColor(dc, m_useColor ? RGB(m_red, m_green, m_blue) : ::GetSysColor(COLOR_WINDOWTEXT));
  ::SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = m_font ? ::SelectObject(dc, m_font) : nullptr;
  TLabel text(getText());
  ::DrawTextW(dc, reinterpret_cast<const wchar_t*>(text.tcharText(true)), -1, &r, DT_VCENTER | DT_NOCLIP);
  // The font must not stay selected in the device context, since setFont may delete it later.
  if (old) ::SelectObject(dc, old);
  ::EndPaint(window, &ps);
}

LRESULT CALLBACK ControlStaticText::paintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                              DWORD_PTR self) {
  if (message == WM_PAINT) {
    reinterpret_cast<ControlStaticText*>(self)->paint(window);
    // paint has already validated the window through BeginPaint, so the native control must not
    // paint over it.
    return 0;
  }
  return ::DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace QELwin
