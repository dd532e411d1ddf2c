/*
 * Keeps posted messages in a map from ticket to owned pointer, guarded by one mutex. A message
 * leaves either through take, which passes ownership to the caller, or through dropFor, which
 * deletes what a window still had waiting.
 */
#include "win/OutstandingMessages.h"

namespace QELwin {

OutstandingMessages::~OutstandingMessages() {
  for (auto& [ticket, message] : m_messages) delete message;
}

OutstandingMessages& OutstandingMessages::instance() {
  static OutstandingMessages table;
  return table;
}

uint64_t OutstandingMessages::add(PendingMessage* message) noexcept {
  if (!message) return 0;
  try {
    std::lock_guard guard(m_lock);
    const uint64_t ticket = m_nextTicket;
    m_messages.emplace(ticket, message);
    // Advanced after the insertion succeeded, so a failed add uses up no ticket.
    ++m_nextTicket;
    return ticket;
  } catch (const std::bad_alloc&) {
    delete message;
    return 0;
  }
}

PendingMessage* OutstandingMessages::take(uint64_t ticket, uint64_t target) noexcept {
  std::lock_guard guard(m_lock);
  auto it = m_messages.find(ticket);
  // On a wrong target the entry stays, so its own window can still take it.
  if (it == m_messages.end() || it->second->target() != target) return nullptr;
  PendingMessage* message = it->second;
  m_messages.erase(it);
  return message;
}

int32_t OutstandingMessages::dropFor(uint64_t target) noexcept {
  QELbase::Vector<PendingMessage*> dropped;
  int32_t count = 0;
  {
    std::lock_guard guard(m_lock);
    for (auto it = m_messages.begin(); it != m_messages.end();) {
      if (it->second->target() != target) {
        ++it;
        continue;
      }
      // Counted before the push, so a message deleted in the handler below is included.
      ++count;
      try {
        dropped.push_back(it->second);
      } catch (const std::bad_alloc&) {
        delete it->second;  // under the lock: rare, and the destructor takes no lock of this table
      }
      it = m_messages.erase(it);
    }
  }
  // Destructors may release waiting threads: run them outside the lock.
  for (PendingMessage* message : dropped) delete message;
  return count;
}

int32_t OutstandingMessages::count() const {
  std::lock_guard guard(m_lock);
  return int32_t(m_messages.size());
}

}  // namespace QELwin
