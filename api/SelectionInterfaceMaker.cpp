/*
 * Holds the one registered maker in an atomic pointer, so registering and asking need no lock.
 */
#include "api/SelectionInterfaceMaker.h"

#include <atomic>

namespace {

std::atomic<SelectionInterfaceMaker*> registered{nullptr};

}  // namespace

void SelectionInterfaceMaker::registerImplementation(SelectionInterfaceMaker* maker) { registered.store(maker); }

SelectionInterfaceMaker* SelectionInterfaceMaker::implementation() { return registered.load(); }
