/*
 * Reads and sets the cursor through Win32; m_previous carries the replaced cursor from constructor
 * to destructor, so nested waits unwind correctly.
 */
#include <windows.h>

#include "api/ConnectionPlatform.h"

namespace connectionPlatform {

Point cursorPosition() {
  POINT point{};
  if (!::GetCursorPos(&point)) return {};
  return {int32_t(point.x), int32_t(point.y)};
}

WaitCursor::WaitCursor() : m_previous(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT))) {}

WaitCursor::~WaitCursor() { ::SetCursor(static_cast<HCURSOR>(m_previous)); }

}  // namespace connectionPlatform
