// ListenerList: the listeners of one of this library's objects. Telling
// them allocates nothing, so an event never fails after the change it
// reports; a listener that leaves while they are told is skipped from then
// on, and one that joins is told from the next event on.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "qel/Cls.h"

class ListenerList {
 public:
  // Adding throws only std::bad_alloc; a listener is held once.
  void set(QELcls::Callback* listener, bool add);
  void notify(void* source, int32_t code, void* data) noexcept;

 private:
  QELbase::Vector<QELcls::Callback*> m_listeners;
  int32_t m_depth = 0;
};
