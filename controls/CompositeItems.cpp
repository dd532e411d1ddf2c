/*
 * Builds one block of dialog item templates from several parts, each either a whole control or
 * just an owner's own item. Parts are laid out in the order they were added, and count() gives the
 * number of items for the same list.
 */
#include "controls/CompositeItems.h"

#include <algorithm>

#include "base/BinaryIO.h"

CompositeItems& CompositeItems::part(const Control* control) {
  // A null control, or one past kMaxParts, adds nothing.
  if (control && m_count < kMaxParts) m_parts[size_t(m_count++)] = Part{control, false, nullptr};
  return *this;
}

CompositeItems& CompositeItems::own(const Control* owner, const TLabel* text) {
  if (owner && m_count < kMaxParts) m_parts[size_t(m_count++)] = Part{owner, true, text};
  return *this;
}

int32_t CompositeItems::count() const {
  int32_t items = 0;
  for (int32_t i = 0; i < m_count; ++i) {
    const Part& p = m_parts[size_t(i)];
    items += p.own ? (p.control->isShown() ? 1 : 0) : p.control->getItemCount();
  }
  return items;
}

uint8_t* CompositeItems::join(int32_t* byteSize) const {
  *byteSize = 0;
  std::array<uint8_t*, kMaxParts> blocks{};
  std::array<int32_t, kMaxParts> sizes{};
  int64_t total = 0;
  bool ok = true;
  for (int32_t i = 0; i < m_count; ++i) {
    const Part& p = m_parts[size_t(i)];
    const auto n = size_t(i);
    // The qualified call bypasses virtual dispatch, so Control's own version runs even if the
    // owner overrides it.
    blocks[n] = p.own ? p.control->Control::ownItemTemplate(&sizes[n], p.text ? *p.text : *p.control->getCaption())
                      : p.control->dialogItemTemplates(&sizes[n]);
    // A positive size without a block marks a failed template, and the whole join then yields null
    // and size 0.
    if (sizes[n] > 0 && !blocks[n]) ok = false;
    total += sizes[n];
  }
  uint8_t* buffer = nullptr;
  if (ok && total > 0 && total <= QELbase::kMaxStreamOffset)
    buffer = static_cast<uint8_t*>(QELbase::tryAllocate(uint64_t(total), __FILE_NAME__, __LINE__));
  if (buffer) {
    int64_t at = 0;
    for (int32_t i = 0; i < m_count; ++i) {
      const auto n = size_t(i);
      if (blocks[n]) std::copy(blocks[n], blocks[n] + sizes[n], buffer + at);
      at += sizes[n];
    }
    *byteSize = int32_t(total);
  }
  // The part blocks were only copied from, so they are released whether or not the join succeeded.
  for (uint8_t* block : blocks) QELbase::release(block);
  return buffer;
}
