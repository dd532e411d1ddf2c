// The per-thread error log: failure messages of the library, grouped by the
// thread on which they happened, until the host reads and clears them.
// Writers use one line form, "Class::operation:  message"; the log stores
// whatever the formatted message is.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "base/Allocation.h"
#include "base/Synch.h"
#include "base/TLabel.h"

namespace QELbase {

class ErrorLog : public Synch, public Allocated {
 public:
  static constexpr int32_t kLockOrder = 10;

  ErrorLog();
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;
  ~ErrorLog() override;

  // Appends one formatted message ("%Ts" for a string object) to the calling
  // thread's entry, unless that thread suppresses its messages.
  void add(TLabelArg format, ...);
  void addV(TLabelArg format, va_list args);
  // Suppression nests per thread: true raises the count, false lowers it (not below 0).
  void suppress(bool on);
  void clear();
  // All entries as one text: "Thread <id in hex>d:" and a line per message
  // "  --<message>", threads in the order of their first activity; null
  // when the log is empty. Valid until the next change of the log.
  const TLabel& text();

 private:
  struct ThreadEntry {
    uint32_t threadId;
    // Tells apart a thread that got the id of an ended thread.
    uint64_t threadSerial;
    Vector<TLabel> messages;
    int32_t suppression = 0;
  };

  // Caller holds the lock.
  ThreadEntry& currentThreadEntry();

  Deque<ThreadEntry> m_entries;
  TLabel m_text;
  bool m_cacheValid = false;
};

// The process's error log, from library start-up to shut-down.
extern ErrorLog* errorLog;

}  // namespace QELbase
