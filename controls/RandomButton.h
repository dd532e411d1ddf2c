// RandomButton: the small bitmap button (7 by 11 units, bitmap resource 185)
// that a control shows left of its own item on request. The owner numbers
// it with the id after its own items' ids it chooses, indexes that id to
// itself in its container (so the click reaches the owner), places it at its
// own position and moves its own item right by the button's width + 2, and
// puts the button's template where its class orders it. A copy of a control
// never takes the button over.
#pragma once

#include <cstdint>

#include "controls/ButtonControl.h"

class RandomButton {
 public:
  using WindowHandle = QELcontrols::WindowHandle;
  static constexpr uint16_t kWidth = 7;
  static constexpr uint16_t kHeight = 11;
  static constexpr uint16_t kGap = 2;

  RandomButton() = default;
  RandomButton(const RandomButton&) = delete;
  RandomButton& operator=(const RandomButton&) = delete;
  ~RandomButton() { set(false); }

  // On makes the button once; off deletes it.
  void set(bool on);
  bool exists() const { return m_button != nullptr; }
  BitmapButtonControl* button() const { return m_button; }
  // The button takes id, indexed to owner in the owner's container; the
  // next free id (id itself without a button).
  uint32_t setId(Control& owner, uint32_t id);
  bool isButton(uint32_t id) const { return m_button && id == m_button->getId(); }
  // Places the button at (x, y); the x where the owner's item goes.
  uint16_t place(uint16_t x, uint16_t y);
  // The button's window when id is its id; false for other ids.
  bool attach(WindowHandle window, uint32_t id);
  // The button shown like the owner (enabled or not).
  void follow(const Control& owner) const;
  // Dialog start and end: the bitmap is loaded and released.
  void showBitmap() const;
  void releaseBitmap() const;

 private:
  BitmapButtonControl* m_button = nullptr;
};
