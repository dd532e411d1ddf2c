// Cross-thread messages: packing a payload, posting a ticket for it, and
// carrying it out on the window's own thread.
#include "win/BaseWindow.h"

#include <commctrl.h>

#include "base/ErrorLog.h"

namespace QELwin {
namespace {

// The structures as the system's headers for Windows Vista and later declare them.
static_assert(sizeof(LVITEMW) == 88);
static_assert(sizeof(LVCOLUMNW) == 56);
static_assert(sizeof(TVINSERTSTRUCTW) == 96);
static_assert(sizeof(TVITEMW) == 56);
static_assert(sizeof(TCITEMW) == 40);

constexpr const char* kSourceName = "BaseWindow.cpp";

OutstandingMessages& table() { return OutstandingMessages::instance(); }
uint64_t keyOf(HWND window) { return uint64_t(reinterpret_cast<uintptr_t>(window)); }

wchar_t* copyText(const wchar_t* text) {
  return reinterpret_cast<wchar_t*>(TLabel::dupTchar(reinterpret_cast<const char16_t*>(text)));
}

void freeText(wchar_t* text) { QELbase::release(text, kSourceName, 0); }

template <class T>
T* copyStruct(LPARAM lParam) {
  T* copy = static_cast<T*>(QELbase::allocate(sizeof(T), kSourceName, __LINE__));
  *copy = *reinterpret_cast<const T*>(lParam);
  return copy;
}

// The text member of each structure, and whether its mask says it is set.
template <class T>
wchar_t** textOf(T* s, bool* used);
template <>
wchar_t** textOf(LVITEMW* s, bool* used) {
  *used = s->mask & LVIF_TEXT;
  return &s->pszText;
}
template <>
wchar_t** textOf(LVCOLUMNW* s, bool* used) {
  *used = s->mask & LVCF_TEXT;
  return &s->pszText;
}
template <>
wchar_t** textOf(TVINSERTSTRUCTW* s, bool* used) {
  *used = s->itemex.mask & TVIF_TEXT;
  return &s->itemex.pszText;
}
template <>
wchar_t** textOf(TVITEMW* s, bool* used) {
  *used = s->mask & TVIF_TEXT;
  return &s->pszText;
}
template <>
wchar_t** textOf(TCITEMW* s, bool* used) {
  *used = s->mask & TCIF_TEXT;
  return &s->pszText;
}

// The copy is complete before it replaces lParam, so a failed allocation
// leaves the message with the caller's pointer and nothing to free.
template <class T>
LPARAM copyWithText(LPARAM lParam) {
  T* copy = copyStruct<T>(lParam);
  bool used = false;
  wchar_t** text = textOf(copy, &used);
  if (used && *text) {
    try {
      *text = copyText(*text);
    } catch (...) {
      QELbase::release(copy, kSourceName, 0);
      throw;
    }
  }
  return reinterpret_cast<LPARAM>(copy);
}

template <class T>
void freeWithText(LPARAM lParam) {
  T* copy = reinterpret_cast<T*>(lParam);
  bool used = false;
  wchar_t** text = textOf(copy, &used);
  if (used && *text) freeText(*text);
  QELbase::release(copy, kSourceName, 0);
}

}  // namespace

BaseWindow::AsyncMsg::AsyncMsg(HWND postTarget, HWND target, uint32_t id, UINT msg, WPARAM w, LPARAM l, uint32_t type)
    : PendingMessage(keyOf(postTarget)), window(target), controlId(id), message(msg), wParam(w), lParam(l),
      payloadType(type) {}

void BaseWindow::AsyncMsg::copyPayload() {
  if (m_copied || !lParam) return;
  switch (payloadType) {
    case kPayloadText:
      lParam = reinterpret_cast<LPARAM>(copyText(reinterpret_cast<const wchar_t*>(lParam)));
      break;
    case kPayloadListItem: lParam = copyWithText<LVITEMW>(lParam); break;
    case kPayloadListColumn: lParam = copyWithText<LVCOLUMNW>(lParam); break;
    case kPayloadTreeInsert: lParam = copyWithText<TVINSERTSTRUCTW>(lParam); break;
    case kPayloadTreeItem: lParam = copyWithText<TVITEMW>(lParam); break;
    case kPayloadTabItem: lParam = copyWithText<TCITEMW>(lParam); break;
    case kPayloadObject:
      lParam = reinterpret_cast<LPARAM>(reinterpret_cast<const CallbackObj*>(lParam)->clone());
      break;
    default: return;  // a plain value
  }
  m_copied = true;
}

BaseWindow::AsyncMsg::~AsyncMsg() {
  if (m_copied && lParam) {
    switch (payloadType) {
      case kPayloadText: freeText(reinterpret_cast<wchar_t*>(lParam)); break;
      case kPayloadListItem: freeWithText<LVITEMW>(lParam); break;
      case kPayloadListColumn: freeWithText<LVCOLUMNW>(lParam); break;
      case kPayloadTreeInsert: freeWithText<TVINSERTSTRUCTW>(lParam); break;
      case kPayloadTreeItem: freeWithText<TVITEMW>(lParam); break;
      case kPayloadTabItem: freeWithText<TCITEMW>(lParam); break;
      case kPayloadObject: delete reinterpret_cast<CallbackObj*>(lParam); break;
      default: break;
    }
  }
  if (m_waiter) ::ReleaseSemaphore(m_waiter, 1, nullptr);
}

LRESULT BaseWindow::sendAsync(HWND window, UINT message, WPARAM wParam, LPARAM lParam, uint32_t payloadType,
                              HWND postTarget, uint32_t controlId) {
  if (!AsyncMsg::knownPayload(payloadType)) {
    if (QELbase::errorLog) {
      QELbase::errorLog->add("BaseWindow::sendAsync:  unhandled payload type %d", int32_t(payloadType));
    }
    return 0;
  }
  if (::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId()) {
    return ::SendMessageW(window, message, wParam, lParam);
  }
  HWND target = postTarget ? postTarget : window;
  auto* m = QEL_NEW_NOTHROW AsyncMsg(target, window, controlId, message, wParam, lParam, payloadType);
  if (!m) return 0;
  if (!QELbase::noThrow(false, [&] {
        m->copyPayload();
        return true;
      })) {
    delete m;
    return 0;
  }
  uint64_t ticket = 0;
  return post(target, m, &ticket);
}

BOOL BaseWindow::post(HWND target, AsyncMsg* message, uint64_t* ticket) {
  const uint64_t t = table().add(message);
  if (!t) return FALSE;
  if (::PostMessageW(target, asyncMessage(), 0, LPARAM(t))) {
    *ticket = t;
    return TRUE;
  }
  delete table().take(t, keyOf(target));
  return FALSE;
}

void BaseWindow::carryOut(HWND hwnd, BaseWindow* object, LPARAM ticket) {
  // Only a ticket of this table for this window is carried out: anything
  // else was forged, or was dropped with its window.
  auto* m = static_cast<AsyncMsg*>(table().take(uint64_t(ticket), keyOf(hwnd)));
  if (!m) return;
  if (m->isCloseRequest()) {
    if (object && m->window == hwnd) object->closeOnOwnThread(INT_PTR(m->wParam));
  } else if (m->message != WM_DESTROY) {
    ::SendMessageW(m->window, m->message, m->wParam, m->lParam);
  }
  delete m;  // releases a close request's waiter
}

void BaseWindow::drainAsyncMessages(HWND window) {
  MSG msg;
  while (::PeekMessageW(&msg, window, asyncMessage(), asyncMessage(), PM_REMOVE | PM_NOYIELD)) {
  }
  table().dropFor(keyOf(window));
}

void BaseWindow::closeFromOtherThread(INT_PTR result) {
  HWND window = m_window;
  HANDLE done = ::CreateSemaphoreW(nullptr, 0, 65535, nullptr);
  if (!done) return;
  auto* m = QEL_NEW_NOTHROW AsyncMsg(window, window, 0xFFFFFFFF, WM_DESTROY, WPARAM(result), 0, kPayloadValue);
  if (!m) {
    ::CloseHandle(done);
    return;
  }
  m->setWaiter(done);
  uint64_t ticket = 0;
  if (post(window, m, &ticket)) {
    // A window that goes without reading its queue leaves the request in the
    // table: then it is this thread's to delete, which releases the wait.
    while (::WaitForSingleObject(done, 200) == WAIT_TIMEOUT) {
      if (::IsWindow(window)) continue;
      delete table().take(ticket, keyOf(window));
    }
  }
  ::CloseHandle(done);
}

}  // namespace QELwin
