// What the item controls' custom draw shares: the control's colours (read
// from its dialog when the window is made), each item's own colours over
// them, and a bold font for bold items, made once per window.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "win/ControlItem.h"

namespace QELwin {

// The item a custom-draw notice paints, null for none, and whether it is selected.
struct PaintedItem {
  ControlItem* item = nullptr;
  bool selected = false;
};

class ItemPainter {
 public:
  ItemPainter() = default;
  // Each window makes its own font.
  ItemPainter(const ItemPainter&) = delete;
  ItemPainter& operator=(const ItemPainter&) = delete;
  ~ItemPainter();

  // Text, selected text, background (the brush the dialog gives list
  // boxes, else the window colour) and selected background; returns the
  // background, for the control to take as its own.
  COLORREF readColours(HWND dialog, HWND control);

  // The answer to one custom-draw notice: lookup names the item of an item
  // notice, answered with itemAnswer; a bold item's font stays selected
  // until the notice after its painting.
  template <class Lookup>
  LRESULT customDraw(NMCUSTOMDRAW& draw, COLORREF& text, COLORREF& background, LRESULT itemAnswer, Lookup lookup) {
    switch (draw.dwDrawStage) {
      case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT | CDRF_NOTIFYPOSTERASE;
      case CDDS_ITEMPREPAINT:
        if (const PaintedItem painted = lookup(); painted.item) {
          beginItem(draw.hdc, text, background, *painted.item, painted.selected);
        }
        return itemAnswer;
      case CDDS_ITEMPOSTPAINT:
        endItem(draw.hdc);
        return 0;
      default:
        return 0;
    }
  }

 private:
  void beginItem(HDC dc, COLORREF& text, COLORREF& background, const ControlItem& item, bool selected);
  void endItem(HDC dc);

  HFONT m_boldFont = nullptr;
  // The font that the bold one replaced, for this window.
  HGDIOBJ m_replacedFont = nullptr;
  COLORREF m_colours[4] = {};
};

}  // namespace QELwin
