/*
 * Turns a push button's messages into listener events and keeps its bitmap in step with the
 * window. Left clicks arrive as WM_COMMAND, while right clicks need a window subclass, put on as
 * the window is made, that holds a plain pointer to the control. That pointer ties the subclass to
 * the control's lifetime.
 */
#include "win/ControlButton.h"

#include <commctrl.h>

#include "win/BaseWindow.h"
#include "win/Module.h"

namespace QELwin {
namespace {

constexpr UINT_PTR kRightClickSubclass = 0x51B1;

}  // namespace

// Each holder deletes its own handle, so sharing one would delete it twice. Zero width and height
// keep the original size.
HeldBitmap::HeldBitmap(const HeldBitmap& other)
    : m_bitmap(other.m_bitmap ? HBITMAP(::CopyImage(other.m_bitmap, IMAGE_BITMAP, 0, 0, 0)) : nullptr) {}

HeldBitmap::~HeldBitmap() {
  if (m_bitmap) ::DeleteObject(m_bitmap);
}

void HeldBitmap::set(ControlBase& control, HBITMAP bitmap) {
  // Without a window the bitmap is only stored; handleMessage applies it once the window is made.
  if (HWND w = control.getHwnd()) {
    const LONG style = ::GetWindowLongW(w, GWL_STYLE);
    ::SetWindowLongW(w, GWL_STYLE, bitmap ? style | BS_BITMAP : style & ~LONG(BS_BITMAP));
    control.sendMessage(BM_SETIMAGE, IMAGE_BITMAP, LPARAM(bitmap), BaseWindow::kPayloadValue);
  }
  // The old bitmap goes only after the window has been sent the new one. The comparison matters
  // for apply, which passes m_bitmap itself and would otherwise delete the bitmap it keeps.
  if (bitmap != m_bitmap && m_bitmap) ::DeleteObject(m_bitmap);
  m_bitmap = bitmap;
}

ControlButton::~ControlButton() {
  // The subclass would otherwise call notify on a deleted control.
  if (m_subclassed && getHwnd()) ::RemoveWindowSubclass(getHwnd(), rightClickProc, kRightClickSubclass);
}

void ControlButton::setBitmapResource(int32_t id) {
  setBitmap(id ? ::LoadBitmapW(moduleHandle(), MAKEINTRESOURCEW(id)) : nullptr);
}

void ControlButton::textChanged() { showControlText(*this); }

INT_PTR ControlButton::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    notify(kStopNever, kEventClicked);
  } else if (message == WM_CREATE || message == WM_INITDIALOG) {
    if (m_bitmap.get()) m_bitmap.apply(*this);
    // Only a listener present as the window is made hears right clicks.
    if (wantsEvent(kEventRightClicked) && getHwnd()) {
      m_subclassed = ::SetWindowSubclass(getHwnd(), rightClickProc, kRightClickSubclass, DWORD_PTR(this));
    }
  } else if (message == WM_DESTROY) {
    // The window is going, so the destructor has no subclass left to remove.
    m_subclassed = false;
  }
  return ControlBase::handleMessage(dialog, message, wParam, lParam);
}

LRESULT CALLBACK ControlButton::rightClickProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                               DWORD_PTR self) {
  // The capture brings the release here even when the pointer has left the button, and BM_SETSTATE
  // draws it pressed meanwhile.
  if (message == WM_RBUTTONDOWN) {
    ::SetCapture(button);
    ::SendMessageW(button, BM_SETSTATE, TRUE, 0);
  } else if (message == WM_RBUTTONUP && ::GetCapture() == button) {
    ::SendMessageW(button, BM_SETSTATE, FALSE, 0);
    ::ReleaseCapture();
    RECT client;
    ::GetClientRect(button, &client);
    // Taken as unsigned, a point left of or above the button is beyond it too.
    if (LOWORD(lParam) < UINT(client.right) && HIWORD(lParam) < UINT(client.bottom)) {
      reinterpret_cast<ControlButton*>(self)->notify(kStopNever, kEventRightClicked);
    }
  }
  return ::DefSubclassProc(button, message, wParam, lParam);
}

}  // namespace QELwin
