// User messages: the one registered sink of the process, through which the
// library shows messages to the user and asks questions. The API object
// implements the sink and registers itself; without a sink every message is
// dropped with the answer 0.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "qel/Object.h"

namespace QELbase {

// Kinds that the base library sends.
inline constexpr uint32_t kMessageLockError = 4;
inline constexpr uint32_t kMessageReport = 7;

class UserMessageCallback {
 public:
  // The format is in the library's formatting ("%Ts" takes a string object).
  // The text references are only read during the call.
  virtual int64_t message(uint32_t kind, bool flag, const QELapi::TextRef* caption,
                          const QELapi::TextRef* format, ...) = 0;
  virtual int64_t messageV(uint32_t kind, bool flag, const QELapi::TextRef* caption,
                           const QELapi::TextRef* format, va_list args) = 0;

 protected:
  UserMessageCallback() = default;
  UserMessageCallback(const UserMessageCallback&) = default;
  UserMessageCallback& operator=(const UserMessageCallback&) = default;
  ~UserMessageCallback() = default;
};

// The registered sink; the API object changes it only while it is created
// or destroyed, and any thread may read it.
extern std::atomic<UserMessageCallback*> userMessageCallback;

// Hands the message to the registered sink on the calling thread and returns
// its answer; 0 without a sink.
int64_t userMessage(uint32_t kind, bool flag, QELapi::TextRef caption, QELapi::TextRef format, ...);
int64_t userMessageV(uint32_t kind, bool flag, QELapi::TextRef caption, QELapi::TextRef format, va_list args);

}  // namespace QELbase
