/*
 * Reads, restyles and builds dialog templates as plain bytes at fixed offsets. A loaded template
 * is copied with a new typeface, which can change the header's length, so the copy has to walk the
 * variable fields to find where the items begin. Styles are read into TemplateStyles, adjusted by
 * the pure style functions and written back at the offsets its extended flag selects. A generated
 * template is a fixed header followed by items appended one after another through a shared
 * position.
 */
#include "win/DialogTemplate.h"

#include <cstring>

#include "base/BinaryIO.h"

namespace QELwin {
namespace {

constexpr char16_t kShellFont[] = u"MS Shell Dlg";
constexpr uint64_t kShellFontBytes = sizeof(kShellFont);  // terminator included

// In modes 2 and 4 the template becomes a captioned popup with minimize and
// maximize boxes; the mask clears exactly those bits and WS_CHILD.
constexpr uint32_t kModelessBits = 0x80CB00C0;
constexpr uint32_t kModelessKeep = 0x3F34FF3F;
// The modal frame has no minimize and maximize boxes of its own.
constexpr uint32_t kModalBits = 0x80C800C0;
constexpr uint32_t kModalKeep = 0x3F37FF3F;

// 53 becomes 56, while 52 stays 52.
uint64_t alignUp4(uint64_t n) { return (n + 3) & ~uint64_t(3); }

bool isPlainPopup(uint32_t s) { return (s & style::kPopup) && !(s & style::kChild); }

// Skips a menu or class field: 0x0000, 0xFFFF with an ordinal, or a string.
bool skipNameOrOrdinal(QELbase::Span& span) {
  uint16_t first = 0;
  if (span.read(first) < 0) return false;
  if (first == 0xFFFF) return span.skip(2) >= 0;
  // The first unit has already been read, so the loop starts from it: a 0x0000 field ends at once,
  // and a string runs through its terminator.
  for (uint16_t unit = first; unit != 0;) {
    if (span.read(unit) < 0) return false;
  }
  return true;
}

bool skipString(QELbase::Span& span) {
  for (uint16_t unit = 1; unit != 0;) {
    if (span.read(unit) < 0) return false;
  }
  return true;
}

template <class T>
void put(uint8_t* out, uint64_t at, T value) {
  // Copied bytewise because the offset need not be aligned for T.
  std::memcpy(out + at, &value, sizeof(T));
}

}  // namespace

uint32_t styleForMode(int32_t mode, uint32_t s, bool resizable) {
  switch (mode) {
    case kModeChild:
      if ((s & style::kChild) && !(s & style::kPopup)) return s;
      // Both top bits are cleared before WS_CHILD is set, so popup and child never stand together:
      // 0x80C800C0 becomes 0x40C800C0.
      return (s & 0x3FFFFFFF) | style::kChild;
    case kModeModeless:
    case kModeModelessOwnerDisabled:
      if (isPlainPopup(s)) return s;
      // A visible child 0x50000040 is masked to 0x10000000 and becomes 0x90CB00C0, or 0x90CF00C0
      // when resizable. A plain popup has already returned above, so the resizable flag does not
      // affect it.
      return (s & kModelessKeep) | kModelessBits | (resizable ? style::kThickFrame : 0);
    case kModeModal:
      if (isPlainPopup(s)) return s;
      return (s & kModalKeep) | kModalBits | (resizable ? style::kThickFrame : 0);
    default:
      return s;
  }
}

uint32_t styleWithScrollBars(uint32_t s, bool horizontal, bool vertical) {
  s = horizontal ? s | style::kHScroll : s & ~style::kHScroll;
  return vertical ? s | style::kVScroll : s & ~style::kVScroll;
}

bool readTemplateStyles(const uint8_t* bytes, uint64_t size, TemplateStyles* out) {
  if (!bytes || size < 18) return false;
  uint16_t signature = 0;
  // In a plain template these two bytes are the upper half of the style, so the form must be known
  // before either style is read.
  std::memcpy(&signature, bytes + 2, 2);
  out->extended = signature == 0xFFFF;
  if (out->extended && size < 26) return false;
  std::memcpy(&out->style, bytes + (out->extended ? 12 : 0), 4);
  std::memcpy(&out->exStyle, bytes + (out->extended ? 8 : 4), 4);
  return true;
}

void writeTemplateStyles(uint8_t* bytes, const TemplateStyles& styles) {
  put(bytes, styles.extended ? 12 : 0, styles.style);
  put(bytes, styles.extended ? 8 : 4, styles.exStyle);
}

TemplateBytes copyTemplateWithShellFont(const uint8_t* bytes, uint64_t size) {
  TemplateStyles styles;
  if (!readTemplateStyles(bytes, size, &styles)) return {};
  QELbase::Span span = QELbase::Span::ofMemory(bytes, size);
  if (!(styles.style & style::kSetFont)) return TemplateBytes(bytes, bytes + size);
  // Menu, class and title vary in length, so the font's offset can only be found by walking them
  // in this order; a field running past the end gives an empty result.
  if (span.skip(styles.extended ? 26 : 18) < 0 || !skipNameOrOrdinal(span) || !skipNameOrOrdinal(span) ||
      !skipString(span)) {
    return {};
  }
  // Point size; the extended form adds weight, italic and character set.
  if (span.skip(styles.extended ? 6 : 2) < 0) return {};
  const uint64_t fontAt = uint64_t(span.position());
  if (!skipString(span)) return {};
  const uint64_t itemsAt = alignUp4(uint64_t(span.position()));
  // With empty menu, class and title in the plain form, the typeface starts at 26 and its 26 bytes
  // end the header at 52. If the old face was "Tahoma", its items started at 40 and now move to
  // 52. Both offsets are multiples of 4, so the padding between the items stays right.
  const uint64_t headerSize = alignUp4(fontAt + kShellFontBytes);
  // A template without items may end before the boundary, say at 38 with itemsAt 40; the test
  // keeps the subtraction from wrapping.
  const uint64_t itemBytes = itemsAt < size ? size - itemsAt : 0;
  TemplateBytes copy(headerSize + itemBytes, 0);
  std::memcpy(copy.data(), bytes, fontAt);
  std::memcpy(copy.data() + fontAt, kShellFont, kShellFontBytes);
  if (itemBytes) std::memcpy(copy.data() + headerSize, bytes + itemsAt, itemBytes);
  return copy;
}

TemplateBytes makeBlankTemplate() {
  TemplateBytes t(52, 0);
  put<uint32_t>(t.data(), 0, style::kPopup | 0x00080000);  // WS_SYSMENU
  put<uint32_t>(t.data(), 4, 0x00010080);                  // WS_EX_CONTROLPARENT | WS_EX_TOOLWINDOW
  put<uint16_t>(t.data(), 14, 1);
  put<uint16_t>(t.data(), 16, 1);
  // Menu, class and title stay 0; a point size and face follow though no
  // DS_SETFONT asks for them, which the system ignores.
  put<uint16_t>(t.data(), 24, 8);
  std::memcpy(t.data() + 26, kShellFont, kShellFontBytes);
  return t;
}

void writeComposedHeader(uint8_t* out, uint16_t items, int32_t x, int32_t y, int32_t cx, int32_t cy) {
  // Clears the menu, class and title words and any padding, which are not written below. The
  // buffer must hold kComposedHeaderSize bytes.
  std::memset(out, 0, kComposedHeaderSize);
  put<uint32_t>(out, 0, style::kChild | style::kVisible | style::kSetFont);
  put<uint32_t>(out, 4, 0x00010000);  // WS_EX_CONTROLPARENT
  put<uint16_t>(out, 8, items);
  // Negative coordinates keep their low 16 bits: -5 is stored as 0xFFFB, which the template's
  // signed field reads as -5.
  put<uint16_t>(out, 10, uint16_t(x));
  put<uint16_t>(out, 12, uint16_t(y));
  put<uint16_t>(out, 14, uint16_t(cx));
  put<uint16_t>(out, 16, uint16_t(cy));
  put<uint16_t>(out, 24, 8);
  std::memcpy(out + 26, kShellFont, kShellFontBytes);
}

void writeTemplateItem(uint8_t* buffer, uint64_t size, uint64_t* position, const ItemFields& f,
                       const ItemClass& itemClass, const TLabel& text) {
  const uint64_t start = *position;
  // Looks at the position as it stands at each call, so a part that does not fit is left out while
  // the count goes on.
  auto fits = [&](uint64_t n) { return buffer && *position + n <= size; };
  if (fits(18)) {
    put(buffer, *position, f.style);
    put(buffer, *position + 4, f.exStyle);
    put(buffer, *position + 8, uint16_t(f.x));
    put(buffer, *position + 10, uint16_t(f.y));
    put(buffer, *position + 12, uint16_t(f.cx));
    put(buffer, *position + 14, uint16_t(f.cy));
    put(buffer, *position + 16, f.id);
  }
  *position += 18;
  if (!itemClass.name) {
    if (fits(4)) {
      put<uint16_t>(buffer, *position, 0xFFFF);
      put<uint16_t>(buffer, *position + 2, itemClass.atom);
    }
    *position += 4;
  } else {
    for (const char16_t* c = itemClass.name;; ++c) {
      if (fits(2)) put<uint16_t>(buffer, *position, *c);
      *position += 2;
      if (!*c) break;
    }
  }
  // The text in characters: copyWideTo counts past the end of the buffer.
  const uint64_t at = *position;
  const int32_t room = buffer && at < size ? int32_t((size - at) / 2) : 0;
  int32_t chars = 0;
  text.copyWideTo(room > 0 ? reinterpret_cast<char16_t*>(buffer + at) : nullptr, room, &chars);
  *position += uint64_t(chars) * 2;
  if (fits(2)) put<uint16_t>(buffer, *position, 0);  // no creation data
  *position += 2;
  // Padding is counted from the item's own start, so the first item must begin on a 4-byte
  // boundary for the later ones to do so. An item of 30 bytes gets two zero bytes.
  while ((*position - start) % 4) {
    if (fits(1)) buffer[*position] = 0;
    *position += 1;
  }
}

}  // namespace QELwin
