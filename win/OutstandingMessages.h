// The process's table of cross-thread window messages that have been posted
// and not yet carried out. The posted message carries only a ticket number:
// any process may post a registered message with any value, so the
// receiving window carries out only what it can take from this table, and
// never follows a pointer it was handed.
#pragma once

#include <cstdint>
#include <mutex>

#include "base/Allocation.h"

namespace QELwin {

// One outstanding message; the table owns it until it is taken.
class PendingMessage : public QELbase::Allocated {
 public:
  explicit PendingMessage(uint64_t target) : m_target(target) {}
  PendingMessage(const PendingMessage&) = delete;
  PendingMessage& operator=(const PendingMessage&) = delete;
  virtual ~PendingMessage() = default;
  // The window whose queue holds the message, as a number.
  uint64_t target() const { return m_target; }

 private:
  uint64_t m_target;
};

class OutstandingMessages {
 public:
  OutstandingMessages() = default;
  OutstandingMessages(const OutstandingMessages&) = delete;
  OutstandingMessages& operator=(const OutstandingMessages&) = delete;
  ~OutstandingMessages();

  // The process's table.
  static OutstandingMessages& instance();

  // Takes the message over and returns its ticket (never 0). When the table
  // cannot grow the message is deleted and 0 returned.
  uint64_t add(PendingMessage* message) noexcept;
  // Removes the message of the ticket and hands it to the caller; null for a
  // ticket that is unknown, already taken, or meant for another target.
  PendingMessage* take(uint64_t ticket, uint64_t target) noexcept;
  // Deletes every message still outstanding for the target; returns how many.
  int32_t dropFor(uint64_t target) noexcept;
  int32_t count() const;

 private:
  mutable std::mutex m_lock;
  QELbase::Map<uint64_t, PendingMessage*> m_messages;
  uint64_t m_nextTicket = 1;
};

}  // namespace QELwin
