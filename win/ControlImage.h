// A picture in a static control: a bitmap or an icon shown by the control
// itself, or a rectangle filled or framed in a colour, drawn by this object.
// Bitmaps are owned (a copy owns a copy); icons are not.
#pragma once

#include "win/ControlBase.h"

namespace QELwin {

class ControlImage : public ControlBase {
 public:
  static constexpr uint8_t kBitmap = 1;
  static constexpr uint8_t kIcon = 2;
  static constexpr uint8_t kFilled = 4;
  static constexpr uint8_t kFramed = 8;
  static constexpr uint8_t kRealSize = 0x10;

  ControlImage() { m_style &= ~style::kTabStop; }
  ControlImage(const ControlImage& other);
  ControlImage& operator=(const ControlImage&) = delete;
  ~ControlImage() override;

  ControlBase* clone() const override { return QEL_NEW ControlImage(*this); }
  ItemClass itemClass() const override { return kStaticClass; }
  const wchar_t* className() const override { return L"Static"; }
  uint32_t getStyle() const override;
  uint32_t getExStyle() const override { return ControlBase::getExStyle() | (m_kind == kFramed ? WS_EX_TRANSPARENT : 0); }
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;

  uint8_t getKind() const { return m_kind; }
  void setKind(uint8_t kind);
  void getColor(uint8_t* red, uint8_t* green, uint8_t* blue) const;
  void setColor(uint8_t red, uint8_t green, uint8_t blue);
  bool isRealSizeImage() const { return m_flags & kRealSize; }
  void setRealSizeImage(bool on) { m_flags = on ? m_flags | kRealSize : m_flags & ~kRealSize; }
  // Takes the bitmap over; a different previous one is deleted.
  void setBitmap(HBITMAP bitmap);
  void setIcon(HICON icon);
  void setBitmapResource(int32_t id);
  void setIconResource(int32_t id);
  HBITMAP getBitmap() const { return m_kind == kBitmap ? static_cast<HBITMAP>(m_image) : nullptr; }

 private:
  void show(UINT type, HANDLE image);
  // Takes the picture out of the window first, so it never shows a deleted bitmap.
  void dropImage();
  void dropBrush();
  void redraw();
  void paint(const DRAWITEMSTRUCT& item);

  uint8_t m_kind = kFilled;
  uint8_t m_flags = kRealSize;
  uint8_t m_red = 0, m_green = 0, m_blue = 0;
  HANDLE m_image = nullptr;
  HBRUSH m_brush = nullptr;
};

}  // namespace QELwin
