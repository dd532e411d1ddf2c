// An item control's own changes to its native control come back as the
// native control's notices. The control posts kUp before and kDown after
// each such change (through its parent, so that the codes keep their order
// from any thread) and takes no selection notice while the count is above 0.
#pragma once

#include <cstdint>

namespace QELwin {

class SelectionEcho {
 public:
  static constexpr uint16_t kUp = 1;
  static constexpr uint16_t kDown = 2;

  // Counts an echo code; false for any other code.
  bool count(uint16_t code) {
    if (code == kUp) ++m_depth;
    if (code == kDown) --m_depth;
    return code == kUp || code == kDown;
  }
  bool isActive() const { return m_depth > 0; }

 private:
  int32_t m_depth = 0;
};

}  // namespace QELwin
