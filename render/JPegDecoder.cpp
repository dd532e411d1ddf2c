/*
 * Keeps the decode entry in one atomic pointer; whoever loads an entry also sees the writes made
 * before its registration.
 */
#include "render/JPegDecoder.h"

#include <atomic>

namespace {

std::atomic<QELJPegLoadFunction> gEntry{nullptr};

}  // namespace

void QELrender::setJPegDecoder(QELJPegLoadFunction entry) { gEntry.store(entry, std::memory_order_release); }

QELJPegLoadFunction QELrender::jpegDecoder() { return gEntry.load(std::memory_order_acquire); }
