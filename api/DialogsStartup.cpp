/*
 * Holds one borrowed dialogs pointer in an atomic, so registering and reading need no lock.
 */
#include "api/DialogsStartup.h"

#include <atomic>

namespace {

std::atomic<DialogsStartup*> registered{nullptr};

}  // namespace

void DialogsStartup::registerImplementation(DialogsStartup* dialogs) { registered.store(dialogs); }

DialogsStartup* DialogsStartup::implementation() { return registered.load(); }
