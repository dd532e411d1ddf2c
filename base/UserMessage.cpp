/*
 * Forwards messages to the registered sink, the variadic form by way of the va_list form.
 */
#include "base/UserMessage.h"

namespace QELbase {

std::atomic<UserMessageCallback*> userMessageCallback{nullptr};

int64_t userMessage(uint32_t kind, bool flag, QELapi::TextRef caption, QELapi::TextRef format, ...) {
  va_list args;
  va_start(args, format);
  const int64_t answer = userMessageV(kind, flag, caption, format, args);
  va_end(args);
  return answer;
}

int64_t userMessageV(uint32_t kind, bool flag, QELapi::TextRef caption, QELapi::TextRef format,
                     va_list args) {
  // One load serves both the null test and the call, so a sink cleared in between cannot cause a
  // null call.
  UserMessageCallback* callback = userMessageCallback.load(std::memory_order_acquire);
  if (!callback) return 0;
  return callback->messageV(kind, flag, &caption, &format, args);
}

}  // namespace QELbase
