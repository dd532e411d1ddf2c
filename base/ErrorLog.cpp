#include "base/ErrorLog.h"

#include <atomic>

#include "base/Platform.h"

namespace QELbase {

ErrorLog* errorLog = nullptr;

namespace {

// A number per thread, never reused in the process, unlike the system's ids.
uint64_t threadSerial() {
  static std::atomic<uint64_t> last{0};
  thread_local uint64_t serial = 0;
  if (serial == 0) serial = last.fetch_add(1, std::memory_order_relaxed) + 1;
  return serial;
}

}  // namespace

ErrorLog::ErrorLog() : Synch(kLockOrder) {}

ErrorLog::~ErrorLog() { clear(); }

ErrorLog::ThreadEntry& ErrorLog::currentThreadEntry() {
  const uint32_t id = uint32_t(platform::currentThreadId());
  const uint64_t serial = threadSerial();
  for (ThreadEntry& entry : m_entries) {
    if (entry.threadId != id) continue;
    // The id's earlier thread has ended: its messages stay under the id,
    // its suppression ends with it.
    if (entry.threadSerial != serial) {
      entry.threadSerial = serial;
      entry.suppression = 0;
    }
    return entry;
  }
  return m_entries.emplace_back(ThreadEntry{id, serial, {}, 0});
}

void ErrorLog::add(TLabelArg format, ...) {
  va_list args;
  va_start(args, format);
  addV(format, args);
  va_end(args);
}

void ErrorLog::addV(TLabelArg format, va_list args) {
  SynchGuard guard(*this);
  ThreadEntry& entry = currentThreadEntry();
  if (entry.suppression > 0) return;
  entry.messages.emplace_back().vformat(format, args);
  m_cacheValid = false;
}

void ErrorLog::suppress(bool on) {
  SynchGuard guard(*this);
  ThreadEntry& entry = currentThreadEntry();
  entry.suppression += on ? 1 : -1;
  if (entry.suppression < 0) entry.suppression = 0;
}

void ErrorLog::clear() {
  SynchGuard guard(*this);
  m_entries.clear();
  m_text.clear();
  m_cacheValid = false;
}

const TLabel& ErrorLog::text() {
  SynchGuard guard(*this);
  if (m_cacheValid) return m_text;
  // Room for every header ("Thread ", 8 hex digits, "d:\n") and every
  // message line ("  --", the text, "\n"), so that the lines are written in
  // place without growing the buffer.
  int64_t capacity = 0;
  for (const ThreadEntry& entry : m_entries) {
    capacity += 20;
    for (const TLabel& message : entry.messages) capacity += message.length() + 8;
  }
  m_cacheValid = true;
  if (capacity == 0) {
    m_text.clear();
    return m_text;
  }
  m_text.reserve(int32_t(capacity), QELapi::kWide, false);
  int32_t position = 0;
  for (const ThreadEntry& entry : m_entries) {
    m_text.formatAt(&position, "Thread %xd:\n", entry.threadId);
    for (const TLabel& message : entry.messages) {
      m_text.formatAt(&position, "  --%Ts\n", static_cast<const QELapi::TString*>(&message));
    }
  }
  return m_text;
}

}  // namespace QELbase
