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
#include "controls/CompositeItems.h"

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

// WithRandomButton<Base>: a control of one item that shows a random button
// left of it on request (the check box, combo box, text edit and file
// chooser): the button takes the id after the control's, goes at the
// control's position with the control's item moved right and 7 units
// narrower, and its template comes first.
template <class Base>
class WithRandomButton : public Base {
 public:
  using WindowHandle = QELcontrols::WindowHandle;
  static constexpr uint16_t kWidth = 84;
  static constexpr uint16_t kNarrowWidth = 77;

  uint32_t attachWindow(WindowHandle window, uint32_t id) override {
    if (m_random.attach(window, id)) return id;
    return Control::attachWindow(window, id);
  }
  uint32_t setId(uint32_t id) override { return m_random.setId(*this, Control::setId(id)); }
  uint16_t getWidth() const override {
    if (!this->isShown()) return 0;
    return m_random.exists() ? kNarrowWidth : kWidth;
  }
  void setPosition(uint16_t x, uint16_t y) override { Control::setPosition(m_random.place(x, y), y); }
  int32_t getItemCount() const override { return this->isShown() ? itemParts().count() : 0; }
  uint8_t* dialogItemTemplates(int32_t* byteSize) const override {
    *byteSize = 0;
    if (!this->isShown()) return nullptr;
    m_random.follow(*this);
    return itemParts().join(byteSize);
  }
  void setRandomButton(bool on) override { m_random.set(on); }
  const RandomButton& randomButton() const { return m_random; }

 protected:
  WithRandomButton() = default;
  // A copy has no random button of its own until asked for one.
  WithRandomButton(const WithRandomButton& other) : Base(other) {}
  ~WithRandomButton() = default;
  RandomButton& random() { return m_random; }
  const RandomButton& random() const { return m_random; }

 private:
  CompositeItems itemParts() const {
    CompositeItems parts;
    parts.part(m_random.button()).own(this);
    return parts;
  }

  RandomButton m_random;
};
