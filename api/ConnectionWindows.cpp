/*
 * Publishes the registered windows through an atomic pointer that is not owned, so registration
 * and reading need no lock.
 */
#include "api/ConnectionWindows.h"

#include <atomic>

namespace {

std::atomic<ConnectionWindows*> registered{nullptr};

}  // namespace

void ConnectionWindows::registerImplementation(ConnectionWindows* windows) { registered.store(windows); }

ConnectionWindows* ConnectionWindows::implementation() { return registered.load(); }
