/*
 * Keeps the registered dialogs as an unowned atomic pointer, null until one is stored.
 */
#include "api/ApiDialogs.h"

#include <atomic>

namespace {

std::atomic<ApiDialogs*> registered{nullptr};

}  // namespace

void ApiDialogs::registerImplementation(ApiDialogs* dialogs) { registered.store(dialogs); }

ApiDialogs* ApiDialogs::implementation() { return registered.load(); }
