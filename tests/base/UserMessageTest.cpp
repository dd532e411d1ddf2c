/*
 * Sends formatted messages through a global callback pointer and checks what arrives and what
 * comes back. With no callback set the result is 0; otherwise the callback gets the kind, flag,
 * caption, format and arguments, and its answer is returned to the sender.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/UserMessage.h"
#include "tests/TestSupport.h"

namespace {

struct Received {
  uint32_t kind = 0;
  bool flag = false;
  std::string caption;
  std::string format;
  int value = 0;
  std::string text;
};

// Reads the values of the two formats that the test sends.
class RecordingCallback final : public qeltest::ForwardingCallback {
 public:
  int64_t messageV(uint32_t kind, bool flag, const QELapi::TextRef* caption, const QELapi::TextRef* format,
                   va_list args) override {
    last = Received{};
    last.kind = kind;
    last.flag = flag;
    last.caption = static_cast<const char*>(caption->text);
    last.format = static_cast<const char*>(format->text);
    if (last.format == "%d %s") {
      // The arguments must be taken in the order and with the types the format names; with another
      // format they are left unread.
      last.value = va_arg(args, int);
      last.text = va_arg(args, const char*);
    }
    return answer;
  }
  Received last;
  int64_t answer = 0;
};

TEST(UserMessage, WithoutACallbackNothingIsShown) {
  QELbase::userMessageCallback = nullptr;
  EXPECT_EQ(QELbase::userMessage(7, true, "QELbase", "%d %s", 5, "x"), 0);
}

TEST(UserMessage, TheRegisteredCallbackGetsTheMessageAndAnswers) {
  RecordingCallback callback;
  // This answer does not fit in 32 bits, so it also shows that the result is not cut short.
  callback.answer = -1234567890123;
  QELbase::userMessageCallback = &callback;
  EXPECT_EQ(QELbase::userMessage(2, true, "QEL API", "%d %s", 42, "file.qel"), -1234567890123);
  // The callback is a local object, so the global pointer is cleared before it goes away.
  QELbase::userMessageCallback = nullptr;

  EXPECT_EQ(callback.last.kind, 2u);
  EXPECT_TRUE(callback.last.flag);
  EXPECT_EQ(callback.last.caption, "QEL API");
  EXPECT_EQ(callback.last.format, "%d %s");
  EXPECT_EQ(callback.last.value, 42);
  EXPECT_EQ(callback.last.text, "file.qel");
}

}  // namespace
