/*
 * Supplies do-nothing versions, so callers need no platform check themselves.
 */
#include "api/ConnectionPlatform.h"

namespace connectionPlatform {

Point cursorPosition() { return {}; }

WaitCursor::WaitCursor() = default;

WaitCursor::~WaitCursor() = default;

}  // namespace connectionPlatform
