/*
 * Hands a bitmap or icon to the static control, and paints filled or framed rectangles itself on
 * WM_DRAWITEM. The kind decides between the two ways and sets the window style. A picture or
 * colour can be set before there is a window: the picture is shown when the window starts, the
 * colour at the first paint. The brush is made by that paint and dropped when the colour, the kind
 * or the window goes.
 */
#include "win/ControlImage.h"

#include "win/Module.h"

namespace QELwin {

ControlImage::ControlImage(const ControlImage& other) : ControlBase(other), m_flags(other.m_flags) {
  setKind(other.m_kind);
  setColor(other.m_red, other.m_green, other.m_blue);
  // dropImage deletes a bitmap, so two objects must not hold the same one; icons are left alone
  // there and can be shared. Zero width and height keep the size of the original.
  if (other.m_kind == kBitmap && other.m_image)
    setBitmap(static_cast<HBITMAP>(::CopyImage(other.m_image, IMAGE_BITMAP, 0, 0, 0)));
  else if (other.m_kind == kIcon)
    setIcon(static_cast<HICON>(other.m_image));
}

ControlImage::~ControlImage() {
  dropImage();
  dropBrush();
}

uint32_t ControlImage::getStyle() const {
  uint32_t added = 0;
  if (m_kind == kBitmap) added = SS_BITMAP | SS_CENTERIMAGE | SS_SUNKEN;
  if (m_kind == kIcon) added = SS_ICON | SS_CENTERIMAGE | SS_SUNKEN;
  if ((m_kind == kBitmap || m_kind == kIcon) && isRealSizeImage()) added |= SS_REALSIZEIMAGE;
  if (m_kind == kFilled || m_kind == kFramed) added = SS_OWNERDRAW;
  // A static control sends STN_CLICKED just with SS_NOTIFY, so a listener for clicks has to be
  // known when the style is built.
  return ControlBase::getStyle() | added | (wantsEvent(kEventClicked) ? SS_NOTIFY : 0);
}

// comctl32 6 shows a copy of a bitmap with alpha and hands that copy back
// next time: whatever comes back that is not ours is deleted.
void ControlImage::show(UINT type, HANDLE image) {
  auto previous = reinterpret_cast<HANDLE>(::SendMessageW(getHwnd(), STM_SETIMAGE, type, LPARAM(image)));
  if (previous && previous != image && previous != m_image && type == IMAGE_BITMAP) ::DeleteObject(previous);
}

void ControlImage::dropImage() {
  // m_image still holds the handle here, so show() recognises it as ours and leaves the deletion
  // to the next line. m_kind must still be the old kind, as it selects the picture type and
  // whether to delete.
  if (getHwnd() && m_image) show(m_kind == kIcon ? IMAGE_ICON : IMAGE_BITMAP, nullptr);
  if (m_image && m_kind == kBitmap) ::DeleteObject(m_image);
  m_image = nullptr;
}

void ControlImage::dropBrush() {
  if (m_brush) ::DeleteObject(m_brush);
  m_brush = nullptr;
}

void ControlImage::redraw() {
  if (getHwnd()) ::RedrawWindow(getHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void ControlImage::setKind(uint8_t kind) {
  if (kind == m_kind) return;
  // Done before m_kind changes, because dropImage goes by the old kind.
  if (getHwnd()) dropImage();
  m_kind = kind;
  if (!getHwnd()) return;
  dropBrush();
  ::SetWindowLongPtrW(getHwnd(), GWL_STYLE, LONG_PTR(getStyle()));
  redraw();
}

void ControlImage::getColor(uint8_t* red, uint8_t* green, uint8_t* blue) const {
  *red = m_red;
  *green = m_green;
  *blue = m_blue;
}

void ControlImage::setColor(uint8_t red, uint8_t green, uint8_t blue) {
  if (red == m_red && green == m_green && blue == m_blue) return;
  m_red = red;
  m_green = green;
  m_blue = blue;
  // Without a window there is no brush to renew: paint makes it and WM_DESTROY drops it.
  if (!getHwnd() || (m_kind != kFilled && m_kind != kFramed)) return;
  dropBrush();
  redraw();
}

void ControlImage::setBitmap(HBITMAP bitmap) {
  // Giving the same handle again must not drop it, or the bitmap about to be shown would be
  // deleted.
  if (m_image != bitmap) dropImage();
  setKind(kBitmap);
  m_image = bitmap;
  if (getHwnd()) show(IMAGE_BITMAP, bitmap);
}

void ControlImage::setIcon(HICON icon) {
  if (m_image != icon) dropImage();
  setKind(kIcon);
  m_image = icon;
  if (getHwnd()) show(IMAGE_ICON, icon);
}

void ControlImage::setBitmapResource(int32_t id) {
  setBitmap(::LoadBitmapW(moduleHandle(), MAKEINTRESOURCEW(id)));
}

// Icons from LoadIconW are shared and need no destroying, which fits dropImage leaving icons
// alone.
void ControlImage::setIconResource(int32_t id) { setIcon(::LoadIconW(moduleHandle(), MAKEINTRESOURCEW(id))); }

void ControlImage::paint(const DRAWITEMSTRUCT& item) {
  RECT client;
  ::GetClientRect(getHwnd(), &client);
  HRGN region = ::CreateRectRgn(0, 0, 0, 0);
  ::SetRectRgn(region, client.left, client.top, client.right, client.bottom);
  // Made once and kept for later paints, until setColor or setKind drops it.
  if (!m_brush) m_brush = ::CreateSolidBrush(RGB(m_red, m_green, m_blue));
  if (m_kind == kFramed)
    ::FrameRgn(item.hDC, region, m_brush, 1, 1);
  else
    ::FillRgn(item.hDC, region, m_brush);
  ::DeleteObject(region);
}

INT_PTR ControlImage::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DRAWITEM && getHwnd()) {
    paint(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    return 0;
  }
  if ((message == WM_CREATE || message == WM_INITDIALOG) && getHwnd()) {
    if (m_kind == kBitmap) show(IMAGE_BITMAP, m_image);
    if (m_kind == kIcon) show(IMAGE_ICON, m_image);
  } else if (message == WM_DESTROY) {
    // Just the brush goes with the window; m_image stays, so a new window shows the picture again.
    dropBrush();
  } else if (message == WM_COMMAND && HIWORD(wParam) == STN_CLICKED) {
    notify(kStopNever, kEventClicked);
  }
  return ControlBase::handleMessage(dialog, message, wParam, lParam);
}

}  // namespace QELwin
