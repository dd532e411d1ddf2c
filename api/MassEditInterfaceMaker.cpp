/*
 * Keeps one borrowed maker pointer in an atomic, so registration and lookup need no lock.
 */
#include "api/MassEditInterfaceMaker.h"

#include <atomic>

namespace {

std::atomic<MassEditInterfaceMaker*> registered{nullptr};

}  // namespace

void MassEditInterfaceMaker::registerImplementation(MassEditInterfaceMaker* maker) { registered.store(maker); }

MassEditInterfaceMaker* MassEditInterfaceMaker::implementation() { return registered.load(); }
