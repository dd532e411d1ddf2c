// A push button, optionally showing a bitmap; reports clicks (event 1) and,
// when someone listened for it as the window was made, right clicks (2).
#pragma once

#include "win/ControlBase.h"

namespace QELwin {

// The bitmap a button or check box holds: its own, deleted when replaced or
// with the control; a copy of a control gets its own copy of the bitmap.
class HeldBitmap {
 public:
  HeldBitmap() = default;
  HeldBitmap(const HeldBitmap& other);
  HeldBitmap& operator=(const HeldBitmap&) = delete;
  ~HeldBitmap();
  HBITMAP get() const { return m_bitmap; }
  // Applies the bitmap to a live window (style bit and BM_SETIMAGE) and keeps it.
  void set(ControlBase& control, HBITMAP bitmap);
  void apply(ControlBase& control) { set(control, m_bitmap); }

 private:
  HBITMAP m_bitmap = nullptr;
};

class ControlButton : public ControlBase {
 public:
  ControlButton() = default;
  ControlButton(const ControlButton& other) = default;
  ~ControlButton() override;

  ControlBase* clone() const override { return QEL_NEW ControlButton(*this); }
  ItemClass itemClass() const override { return kButtonClass; }
  const wchar_t* className() const override { return L"Button"; }
  uint32_t getStyle() const override { return ControlBase::getStyle() | (m_bitmap.get() ? BS_BITMAP : 0); }
  void textChanged() override;
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;

  void setBitmap(HBITMAP bitmap) { m_bitmap.set(*this, bitmap); }
  void setBitmapResource(int32_t id);
  HBITMAP getBitmap() const { return m_bitmap.get(); }

 private:
  static LRESULT CALLBACK rightClickProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self);

  HeldBitmap m_bitmap;
  bool m_subclassed = false;
};

}  // namespace QELwin
