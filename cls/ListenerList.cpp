/*
 * Keeps listeners by position while they are told, so one that leaves empties its place instead of
 * moving the others.
 */
#include "cls/ListenerList.h"

#include <algorithm>

void ListenerList::set(QELcls::Callback* listener, bool add) {
  if (!listener) return;
  auto held = std::find(m_listeners.begin(), m_listeners.end(), listener);
  if (add) {
    if (held == m_listeners.end()) m_listeners.push_back(listener);
  } else if (held != m_listeners.end()) {
    // While the listeners are told, their places stay where they are.
    if (m_depth > 0) {
      *held = nullptr;
    } else {
      m_listeners.erase(held);
    }
  }
}

void ListenerList::notify(void* source, int32_t code, void* data) noexcept {
  ++m_depth;
  const size_t count = m_listeners.size();
  for (size_t i = 0; i < count && i < m_listeners.size(); ++i) {
    if (QELcls::Callback* listener = m_listeners[i]) listener->notify(source, code, data);
  }
  // A listener may raise another event, so only the outermost call, back at depth 0, drops the
  // emptied places.
  if (--m_depth == 0) std::erase(m_listeners, nullptr);
}
