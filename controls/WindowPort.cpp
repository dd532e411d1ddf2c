/*
 * Routes window calls to the installed port, or to the system port when none is set, and caches
 * the number a port gave each message name. Installing a port clears that cache, so a name is
 * registered anew on its next use.
 */
#include "controls/WindowPort.h"

#include <array>
#include <atomic>

namespace QELcontrols {
namespace {

constexpr int32_t kMessages = int32_t(RegisteredMessage::kCount);
// In the order of RegisteredMessage, whose values index both this table and g_numbers:
// kBeginKeyboardControl is 2, the third name.
constexpr std::array<const char*, kMessages> kNames = {
    "QELapi Update Control Display",
    "QELapi Notify Parameter Change",
    "QELapi Begin Keyboard Control",
    "QELapi End Keyboard Control",
};

std::atomic<WindowPort*> g_port{nullptr};
// 0 means not registered yet; the system never hands out 0 for a name.
std::array<std::atomic<uint32_t>, kMessages> g_numbers{};

}  // namespace

WindowPort& windowPort() {
  // Pairs with the release store in setWindowPort, so a thread that sees the pointer also sees the
  // port's finished setup.
  WindowPort* port = g_port.load(std::memory_order_acquire);
  return port ? *port : systemWindowPort();
}

void setWindowPort(WindowPort* port) {
  g_port.store(port, std::memory_order_release);
  for (auto& number : g_numbers) number.store(0, std::memory_order_relaxed);
}

const char* registeredMessageName(RegisteredMessage message) { return kNames[size_t(message)]; }

uint32_t registeredMessage(RegisteredMessage message) {
  std::atomic<uint32_t>& cached = g_numbers[size_t(message)];
  uint32_t number = cached.load(std::memory_order_relaxed);
  // A port that answers 0 leaves the slot at 0, so the next call asks it again.
  if (number == 0) {
    number = windowPort().registerMessage(kNames[size_t(message)]);
    cached.store(number, std::memory_order_relaxed);
  }
  return number;
}

}  // namespace QELcontrols
