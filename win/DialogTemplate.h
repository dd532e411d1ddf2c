// Dialog template bytes, built and adjusted without the window system, so
// that both builds test them. A template is a DLGTEMPLATE or, when its second
// word is 0xFFFF, a DLGTEMPLATEEX:
//
//   DLGTEMPLATE            DLGTEMPLATEEX
//   0  style     u32       0  version u16, signature u16 (0xFFFF)
//   4  exStyle   u32       4  helpId u32
//   8  items     u16       8  exStyle u32
//   10 x, y, cx, cy u16    12 style u32
//   18 menu, class, title  16 items u16, 18 x, y, cx, cy u16
//                          26 menu, class, title
// menu and class are 0x0000, 0xFFFF and an ordinal word, or a UTF-16 string;
// the title is a string. With DS_SETFONT the point size (u16) follows, in the
// extended form also weight (u16), italic and character set (u8 each), then
// the typeface string. Items start on the next 32-bit boundary.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "base/TLabel.h"

namespace QELwin {

using TemplateBytes = QELbase::Vector<uint8_t>;

namespace style {
inline constexpr uint32_t kPopup = 0x80000000;
inline constexpr uint32_t kChild = 0x40000000;
inline constexpr uint32_t kVisible = 0x10000000;
inline constexpr uint32_t kDisabled = 0x08000000;
inline constexpr uint32_t kVScroll = 0x00200000;
inline constexpr uint32_t kHScroll = 0x00100000;
inline constexpr uint32_t kThickFrame = 0x00040000;
inline constexpr uint32_t kTabStop = 0x00010000;
inline constexpr uint32_t kSetFont = 0x00000040;
}  // namespace style

// Creation modes of a dialog window.
enum WindowMode : int32_t {
  kModeNone = 0,
  kModeChild = 1,
  kModeModeless = 2,            // announced to the host window
  kModeModal = 3,
  kModeModelessOwnerDisabled = 4,
};

// The template's window style made fit for the mode (modes outside 1 to 4
// keep it). A popup template keeps its style in modes 2 to 4.
uint32_t styleForMode(int32_t mode, uint32_t style, bool resizable);
// Sets or clears WS_HSCROLL and WS_VSCROLL by the two flags.
uint32_t styleWithScrollBars(uint32_t style, bool horizontal, bool vertical);

struct TemplateStyles {
  bool extended = false;
  uint32_t style = 0;
  uint32_t exStyle = 0;
};
// False when the bytes are too short for a header.
bool readTemplateStyles(const uint8_t* bytes, uint64_t size, TemplateStyles* out);
// Writes both styles into a template whose header readTemplateStyles accepted.
void writeTemplateStyles(uint8_t* bytes, const TemplateStyles& styles);

// A copy of the template with the typeface "MS Shell Dlg" (point size,
// weight, italic and character set kept) and its items moved to the
// 32-bit boundary after the new header. Without DS_SETFONT a plain copy.
// Empty when the header does not lie within the bytes.
TemplateBytes copyTemplateWithShellFont(const uint8_t* bytes, uint64_t size);

// A 1 x 1 popup without items, for a window that only hosts menus.
TemplateBytes makeBlankTemplate();

inline constexpr uint64_t kComposedHeaderSize = 52;
// The header of a generated window's template: child, visible, DS_SETFONT
// (the mode adjusts it later), WS_EX_CONTROLPARENT, no title, MS Shell Dlg 8.
void writeComposedHeader(uint8_t* out, uint16_t items, int32_t x, int32_t y, int32_t cx, int32_t cy);

// The window class of a template item: a predefined atom, or a class name.
struct ItemClass {
  uint16_t atom = 0;
  const char16_t* name = nullptr;
};
inline constexpr ItemClass kButtonClass{0x0080, nullptr};
inline constexpr ItemClass kEditClass{0x0081, nullptr};
inline constexpr ItemClass kStaticClass{0x0082, nullptr};

struct ItemFields {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int32_t x = 0, y = 0, cx = 0, cy = 0;
  uint16_t id = 0;
};
// Appends one DLGITEMTEMPLATE at *position of a buffer of size bytes (null
// and 0 measure). Every part advances the position, written or not, so a
// measuring pass and a writing pass agree; the item is padded to 4 bytes.
void writeTemplateItem(uint8_t* buffer, uint64_t size, uint64_t* position, const ItemFields& fields,
                       const ItemClass& itemClass, const TLabel& text);

}  // namespace QELwin
