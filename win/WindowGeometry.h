// Window arithmetic without the window system: placing, fitting to a
// monitor's work area, scroll codes and wheel steps. The window code reads
// the rectangles and positions and hands them in.
#pragma once

#include <cstdint>

namespace QELwin {

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// Fits r into the area: a side longer than the area's is cut, then the
// rectangle shifts left, right, up, down as needed. True when r changed.
bool fitRectToArea(Rect* r, const Rect& area);

// A coordinate of this value, or a size of 0, means keep the window's own.
inline constexpr int32_t kKeepCoordinate = 0x7FFFFFFF;

namespace swp {
inline constexpr uint32_t kNoSize = 0x0001;
inline constexpr uint32_t kNoMove = 0x0002;
inline constexpr uint32_t kNoZOrder = 0x0004;
inline constexpr uint32_t kNoRedraw = 0x0008;
inline constexpr uint32_t kNoActivate = 0x0010;
inline constexpr uint32_t kNoSendChanging = 0x0400;
}  // namespace swp

struct Placement {
  int32_t x, y, cx, cy;
  uint32_t flags;
};
// What to hand SetWindowPos for a move and size of a window now at current
// (screen rectangle), with kept coordinates and sizes filled in.
Placement placementFor(int32_t x, int32_t y, int32_t cx, int32_t cy, bool zOrder, const Rect& current);

// The scroll bar codes of WM_HSCROLL and WM_VSCROLL.
enum ScrollCode : uint32_t {
  kScrollLineUp = 0,
  kScrollLineDown = 1,
  kScrollPageUp = 2,
  kScrollPageDown = 3,
  kScrollThumbPosition = 4,
  kScrollThumbTrack = 5,
  kScrollTop = 6,
  kScrollBottom = 7,
  kScrollEnd = 8,
};
inline constexpr int32_t kScrollLine = 10;

struct ScrollState {
  int32_t minimum, maximum, page, position, trackPosition;
};
// The position a scroll code asks for (the system clamps it afterwards).
int32_t scrollTarget(uint32_t code, const ScrollState& bar);

// Wheel deltas are collected in *remainder; a pixel is 4 units (a notch of
// 120 is 30 pixels) and what does not make a whole pixel carries over.
// Returns the pixels to scroll towards the top (negative: down).
int32_t wheelSteps(int32_t* remainder, int16_t delta);

// The tick of a range's midpoint, in 64-bit arithmetic so that wide
// ranges do not overflow.
int32_t rangeMidpoint(int32_t minimum, int32_t maximum);

}  // namespace QELwin
