// CompositeItems: the dialog items of a control made of several parts (its
// own item, a random button, a spin button, a caption label, ...), listed
// once in template order. The item count and the joined templates both come
// from that one list, so a control always reports as many items as the
// templates it emits; the dialog's header counts items from the first and
// reads the second.
#pragma once

#include <array>
#include <cstdint>

#include "controls/Control.h"

class CompositeItems {
 public:
  static constexpr int32_t kMaxParts = 4;

  // A part's own templates (all its items).
  CompositeItems& part(const Control* control);
  // The owner's own single item, carrying text in place of its caption.
  CompositeItems& own(const Control* owner, const TLabel* text = nullptr);

  // The items the parts emit.
  int32_t count() const;
  // The parts' templates in order in one new buffer (QELbase::release);
  // null and 0 when nothing is shown or memory is short.
  uint8_t* join(int32_t* byteSize) const;

 private:
  struct Part {
    const Control* control;
    bool own;
    const TLabel* text;
  };
  std::array<Part, kMaxParts> m_parts{};
  int32_t m_count = 0;
};
