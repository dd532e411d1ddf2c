/*
 * Settles which module supplies the toolkit's resources and builds one activation context from
 * that module's manifest, which scope objects then switch on and off. The stored handle has to be
 * set first: the context reads it once, on first use, so a handle stored later no longer changes
 * the manifest. Control registration goes through the same scope, once per process.
 */
#include "win/Module.h"

#include <commctrl.h>

#include <atomic>
#include <mutex>

namespace QELwin {
namespace {

std::atomic<HINSTANCE> g_module{nullptr};

// Its own address identifies the module, so the answer is right in a DLL and in an executable
// alike. The reference count stays unchanged, so there is nothing to free.
HINSTANCE moduleOfThisCode() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&moduleOfThisCode), &module);
  return module;
}

// The context is made once and kept for the life of the process.
HANDLE manifestContext() {
  static const HANDLE context = [] {
    wchar_t path[MAX_PATH] = {};
    HINSTANCE module = moduleHandle();
    // A failure is kept like a success: the static then holds INVALID_HANDLE_VALUE and later
    // scopes stay inactive.
    if (!::GetModuleFileNameW(module, path, MAX_PATH)) return INVALID_HANDLE_VALUE;
    ACTCTXW request = {};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.hModule = module;
    request.lpSource = path;
    request.lpResourceName = MAKEINTRESOURCEW(2);
    return ::CreateActCtxW(&request);
  }();
  return context;
}

void initControlsOfLoadedLibrary() {
  HMODULE comctl = ::LoadLibraryW(L"comctl32.dll");
  if (!comctl) return;
  using Init = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  if (auto init = reinterpret_cast<Init>(reinterpret_cast<void*>(::GetProcAddress(comctl, "InitCommonControlsEx")))) {
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
    init(&classes);
  }
  // The library stays loaded: its classes must outlive every window.
}

}  // namespace

HINSTANCE moduleHandle() {
  HINSTANCE module = g_module.load();
  return module ? module : moduleOfThisCode();
}

void setModuleHandle(HINSTANCE module) { g_module.store(module); }

void initCommonControls() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Runs before the scope exists, so the library name resolves by the process default.
    initControlsOfLoadedLibrary();
    ActivationScope scope;
    // Inside the context the name resolves to the version 6 library.
    if (scope.active()) initControlsOfLoadedLibrary();
  });
}

ActivationScope::ActivationScope() {
  HANDLE context = manifestContext();
  if (context != INVALID_HANDLE_VALUE) m_active = ::ActivateActCtx(context, &m_cookie) != FALSE;
}

ActivationScope::~ActivationScope() {
  // Contexts stack per thread, so a scope must end on the thread that made it, innermost first.
  if (m_active) ::DeactivateActCtx(0, m_cookie);
}

}  // namespace QELwin
