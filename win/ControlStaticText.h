// A static text, optionally painted in its own colour and font; reports
// clicks (event 1) when someone listened for them as its window was made.
#pragma once

#include "win/ControlBase.h"

namespace QELwin {

class ControlStaticText : public ControlBase {
 public:
  ControlStaticText() { m_style &= ~style::kTabStop; }
  // A copy takes the common properties only: no colour, no font.
  ControlStaticText(const ControlStaticText& other) : ControlBase(other) {}
  ~ControlStaticText() override;

  ControlBase* clone() const override { return QEL_NEW ControlStaticText(*this); }
  ItemClass itemClass() const override { return kStaticClass; }
  const wchar_t* className() const override { return L"Static"; }
  // SS_NOTIFY while a listener for clicks exists.
  uint32_t getStyle() const override { return ControlBase::getStyle() | (wantsEvent(kEventClicked) ? SS_NOTIFY : 0); }
  void textChanged() override { showControlText(*this); }
  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;

  // The control takes the font over; a different previous one is deleted.
  void setFont(HFONT font);
  HFONT getFont() const { return m_font; }
  void setColor(uint8_t red, uint8_t green, uint8_t blue);
  void getColor(uint8_t* red, uint8_t* green, uint8_t* blue) const;
  void setUseColor(bool on);
  bool getUseColor() const { return m_useColor; }

 private:
  static LRESULT CALLBACK paintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self);
  // Paints by itself while a colour or a font is set, and redraws.
  void updatePainting();
  void paint(HWND window);

  uint8_t m_red = 0, m_green = 0, m_blue = 0;
  bool m_useColor = false;
  HFONT m_font = nullptr;
  bool m_painting = false;
};

}  // namespace QELwin
