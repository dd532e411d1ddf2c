// Window ports for tests of controls that talk to their dialog items.
//
// ItemPort: the item of an id is the dialog's handle plus the id, item
// texts and STM_SETIMAGE calls are recorded, STM_SETIMAGE hands back the
// bitmap the item held, and MapDialogRect doubles every number.
//
// TypingPort: the item of an id is the id itself; every item answers
// GetDlgItemText with the typed text and TBM_GETPOS with the position; item
// texts and every other message are recorded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/DialogItems.h"
#include "controls/WindowPort.h"

namespace qeltest {

class ItemPort final : public QELcontrols::WindowPort {
 public:
  static constexpr uint32_t kStmSetImage = 0x0172;
  static constexpr uint32_t kRegistered = 0xC001;

  ItemPort() { QELcontrols::setWindowPort(this); }
  ~ItemPort() { QELcontrols::setWindowPort(nullptr); }
  ItemPort(const ItemPort&) = delete;
  ItemPort& operator=(const ItemPort&) = delete;

  std::vector<std::string> calls;
  void* held = nullptr;

  // Every name gets the same number: tests send the one they mean.
  uint32_t registerMessage(const char*) override { return kRegistered; }
  QELcontrols::LResult sendMessage(QELcontrols::WindowHandle window, uint32_t message, QELcontrols::WParam,
                                   QELcontrols::LParam l) override {
    if (message != kStmSetImage) return 0;
    calls.push_back("set " + number(window) + " " + std::to_string(l));
    void* old = held;
    held = reinterpret_cast<void*>(l);
    return QELcontrols::LResult(reinterpret_cast<intptr_t>(old));
  }
  QELcontrols::WindowHandle parent(QELcontrols::WindowHandle) override { return nullptr; }
  QELcontrols::WindowHandle dialogItem(QELcontrols::WindowHandle dialog, int32_t id) override {
    if (!dialog) return nullptr;
    return reinterpret_cast<QELcontrols::WindowHandle>(reinterpret_cast<uintptr_t>(dialog) + uintptr_t(id));
  }
  int32_t windowId(QELcontrols::WindowHandle) override { return 0; }
  bool setText(QELcontrols::WindowHandle window, const char16_t* text) override {
    std::string line = "text " + number(window) + " ";
    for (; *text; ++text) line += char(*text);
    calls.push_back(line);
    return true;
  }
  int32_t getText(QELcontrols::WindowHandle, char16_t*, int32_t) override { return 0; }
  void* subclassEdit(QELcontrols::WindowHandle, void*) override { return nullptr; }
  void* loadBitmap(int32_t) override { return nullptr; }
  void freeBitmap(void* bitmap) override {
    if (bitmap) calls.push_back("free " + number(bitmap));
  }
  bool mapDialogRect(QELcontrols::WindowHandle, int32_t rect[4]) override {
    for (int i = 0; i < 4; ++i) rect[i] *= 2;
    return true;
  }
  void forEachChild(QELcontrols::WindowHandle, void (*)(void*, QELcontrols::WindowHandle), void*) override {}

 private:
  static std::string number(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }
};

// Lines "<item> text <text>" and "<item> <message> <wParam> <lParam>", a
// registered message by its name.
class TypingPort final : public QELcontrols::WindowPort {
 public:
  explicit TypingPort(std::vector<std::string>* log) : m_log(log) { QELcontrols::setWindowPort(this); }
  ~TypingPort() { QELcontrols::setWindowPort(nullptr); }
  TypingPort(const TypingPort&) = delete;
  TypingPort& operator=(const TypingPort&) = delete;

  std::u16string typed;
  int32_t position = 0;

  uint32_t registerMessage(const char* name) override {
    names.push_back(name);
    return kFirstMessage + uint32_t(names.size() - 1);
  }
  QELcontrols::LResult sendMessage(QELcontrols::WindowHandle w, uint32_t message, QELcontrols::WParam wp,
                                   QELcontrols::LParam lp) override {
    if (message == QELcontrols::kTbmGetPos) return position;
    const std::string what = message >= kFirstMessage ? names[message - kFirstMessage] : std::to_string(message);
    m_log->push_back(number(w) + " " + what + " " + std::to_string(int64_t(wp)) + " " + std::to_string(lp));
    return 0;
  }
  QELcontrols::WindowHandle parent(QELcontrols::WindowHandle) override { return nullptr; }
  QELcontrols::WindowHandle dialogItem(QELcontrols::WindowHandle, int32_t id) override {
    return reinterpret_cast<QELcontrols::WindowHandle>(uintptr_t(id));
  }
  int32_t windowId(QELcontrols::WindowHandle w) override { return int32_t(reinterpret_cast<uintptr_t>(w)); }
  bool setText(QELcontrols::WindowHandle w, const char16_t* text) override {
    std::string line = number(w) + " text ";
    for (; *text; ++text) line += char(*text);
    m_log->push_back(line);
    return true;
  }
  int32_t getText(QELcontrols::WindowHandle, char16_t* buffer, int32_t size) override {
    const auto n = int32_t(std::min<size_t>(typed.size(), size_t(size - 1)));
    std::copy(typed.begin(), typed.begin() + n, buffer);
    buffer[n] = 0;
    return n;
  }
  void* subclassEdit(QELcontrols::WindowHandle, void*) override { return nullptr; }
  void* loadBitmap(int32_t) override { return nullptr; }
  void freeBitmap(void*) override {}
  bool mapDialogRect(QELcontrols::WindowHandle, int32_t[4]) override { return false; }
  void forEachChild(QELcontrols::WindowHandle, void (*)(void*, QELcontrols::WindowHandle), void*) override {}

 private:
  static constexpr uint32_t kFirstMessage = 0xC000;
  static std::string number(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }

  std::vector<std::string>* m_log;
  std::vector<std::string> names;
};

}  // namespace qeltest
