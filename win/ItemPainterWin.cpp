/*
 * Supplies the colours and the bold font for custom-drawn items. readColours fills the control's
 * four colours and has to run before painting, since they start as zero, which is black. beginItem
 * then picks between an item's own colours and these, and selects the bold font where needed;
 * endItem puts the earlier font back, so the two calls must pair up on the same drawing context.
 */
#include "win/ItemPainter.h"

namespace QELwin {

namespace {

// An item's colour entry, else the control's own colour.
COLORREF colourOf(ItemColor colour, COLORREF fallback) {
  return colour.set ? RGB(colour.red, colour.green, colour.blue) : fallback;
}

// The weight-700 variant of the drawing context's font.
HFONT makeBoldFont(HDC dc) {
  LOGFONTW font{};
  ::GetObjectW(::GetCurrentObject(dc, OBJ_FONT), sizeof(font), &font);
  font.lfWeight = FW_BOLD;
  return ::CreateFontIndirectW(&font);
}

}  // namespace

ItemPainter::~ItemPainter() {
  if (m_boldFont) ::DeleteObject(m_boldFont);
}

COLORREF ItemPainter::readColours(HWND dialog, HWND control) {
  HDC dc = ::GetDC(control);
  // The brush belongs to the dialog, so it is only inspected here and not deleted.
  const auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(dialog, WM_CTLCOLORLISTBOX, WPARAM(dc), LPARAM(control)));
  ::ReleaseDC(control, dc);
  LOGBRUSH logBrush{};
  // A null brush, a -1 answer or a failed GetObjectW falls back to the system window colour.
  const bool answered = brush && brush != HBRUSH(-1) && ::GetObjectW(brush, sizeof(logBrush), &logBrush);
  m_colours[0] = ::GetSysColor(COLOR_WINDOWTEXT);
  m_colours[1] = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
  m_colours[2] = answered ? logBrush.lbColor : ::GetSysColor(COLOR_WINDOW);
  m_colours[3] = ::GetSysColor(COLOR_HIGHLIGHT);
  return m_colours[2];
}

void ItemPainter::beginItem(HDC dc, COLORREF& text, COLORREF& background, const ControlItem& item, bool selected) {
  // The two tables are ordered differently: an item has text, background, selected text, selected
  // background, while m_colours has text, selected text, background, selected background. A
  // selected item's text is thus item colour 2 over m_colours[1].
  text = colourOf(item.getColor(selected ? 2 : 0), m_colours[selected ? 1 : 0]);
  background = colourOf(item.getColor(selected ? 3 : 1), m_colours[selected ? 3 : 2]);
  if (!item.isBold()) return;
  // Made from the font of the first bold item painted, then reused until the destructor deletes
  // it.
  if (!m_boldFont) m_boldFont = makeBoldFont(dc);
  m_replacedFont = ::SelectObject(dc, m_boldFont);
}

void ItemPainter::endItem(HDC dc) {
  if (m_replacedFont) ::SelectObject(dc, m_replacedFont);
  // Cleared so that the end of a later item that is not bold restores nothing.
  m_replacedFont = nullptr;
}

}  // namespace QELwin
