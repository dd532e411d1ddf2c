/*
 * Holds the registered maker in an atomic pointer without owning it; storing a new one replaces
 * the last.
 */
#include "api/ClientInterfaceMaker.h"

#include <atomic>

namespace {

std::atomic<ClientInterfaceMaker*> registered{nullptr};

}  // namespace

void ClientInterfaceMaker::registerImplementation(ClientInterfaceMaker* maker) { registered.store(maker); }

ClientInterfaceMaker* ClientInterfaceMaker::implementation() { return registered.load(); }
