/*
 * Computes window rectangles, placement flags and scroll positions from plain numbers; the
 * functions share no state, and wheelSteps keeps its carry in the caller's variable.
 */
#include "win/WindowGeometry.h"

namespace QELwin {

bool fitRectToArea(Rect* r, const Rect& area) {
  const Rect before = *r;
  // Sides are cut first so that the shifts can bring both edges inside. In an area of 0..100, a
  // span 80..200 becomes 80..180, then 0..100.
  if (r->width() > area.width()) r->right = r->left + area.width();
  if (r->height() > area.height()) r->bottom = r->top + area.height();
  auto shift = [](int32_t* a, int32_t* b, int32_t by) {
    *a += by;
    *b += by;
  };
  if (r->right > area.right) shift(&r->left, &r->right, area.right - r->right);
  if (r->left < area.left) shift(&r->left, &r->right, area.left - r->left);
  if (r->bottom > area.bottom) shift(&r->top, &r->bottom, area.bottom - r->bottom);
  if (r->top < area.top) shift(&r->top, &r->bottom, area.top - r->top);
  return !(*r == before);
}

Placement placementFor(int32_t x, int32_t y, int32_t cx, int32_t cy, bool zOrder, const Rect& current) {
  Placement p{x, y, cx, cy, swp::kNoSendChanging | swp::kNoActivate | swp::kNoRedraw};
  // kNoMove needs both coordinates kept; with only one kept the window still moves, so that one is
  // filled in from current.
  if (x == kKeepCoordinate && y == kKeepCoordinate) p.flags |= swp::kNoMove;
  if (x == kKeepCoordinate) p.x = current.left;
  if (y == kKeepCoordinate) p.y = current.top;
  if (cx == 0 && cy == 0) p.flags |= swp::kNoSize;
  if (cx == 0) p.cx = current.width();
  if (cy == 0) p.cy = current.height();
  if (!zOrder) p.flags |= swp::kNoZOrder;
  return p;
}

int32_t scrollTarget(uint32_t code, const ScrollState& bar) {
  switch (code) {
    case kScrollLineUp: return bar.position - kScrollLine;
    case kScrollLineDown: return bar.position + kScrollLine;
    case kScrollPageUp: return bar.position - bar.page;
    case kScrollPageDown: return bar.position + bar.page;
    case kScrollThumbTrack: return bar.trackPosition;
    case kScrollTop: return bar.minimum;
    case kScrollBottom: return bar.maximum;
    // kScrollThumbPosition and kScrollEnd land here and leave the position as it is.
    default: return bar.position;
  }
}

int32_t wheelSteps(int32_t* remainder, int16_t delta) {
  *remainder += delta;
  // A remainder of 3 and a delta of -10 make -7: the step is -1 and -3 carries over.
  const int32_t steps = *remainder / 4;  // truncates toward zero
  *remainder -= 4 * steps;
  return steps;
}

int32_t rangeMidpoint(int32_t minimum, int32_t maximum) {
  // Odd sums truncate toward zero: 0 and 5 give 2, -5 and 0 give -2.
  return int32_t((int64_t(minimum) + int64_t(maximum)) / 2);
}

}  // namespace QELwin
