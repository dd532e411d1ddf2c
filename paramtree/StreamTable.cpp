#include "paramtree/StreamTable.h"

#include <atomic>
#include <mutex>

#include "paramtree/StreamPtr.h"

namespace {

bool sameStream(std::ios* const* probe, std::ios* const* stored) { return *probe == *stored; }

// Guards making and deleting the table; lookups go through its monitor.
std::mutex gTableGuard;
std::atomic<StreamTable*> gTable{nullptr};

}  // namespace

StreamTable::StreamTable() : m_entries(kBuckets, hash, sameStream) {}

uint32_t StreamTable::hash(std::ios* const* key) { return QELbase::hashPointer(*key); }

void StreamTable::init(bool create) {
  std::lock_guard guard(gTableGuard);
  StreamTable* table = gTable.load(std::memory_order_acquire);
  if (create) {
    if (!table) gTable.store(QEL_NEW StreamTable, std::memory_order_release);
    return;
  }
  if (!table) return;
  gTable.store(nullptr, std::memory_order_release);
  s_generation.fetch_add(1, std::memory_order_acq_rel);
  delete table;
}

StreamTable& StreamTable::instance() {
  StreamTable* table = gTable.load(std::memory_order_acquire);
  if (table) return *table;
  init(true);
  return *gTable.load(std::memory_order_acquire);
}

std::atomic<uint64_t> StreamTable::s_generation{0};

int32_t StreamTable::entryCount() {
  StreamTable* table = gTable.load(std::memory_order_acquire);
  if (!table) return 0;
  MonitorGuard guard(table->m_monitor);
  return table->m_entries.count();
}

StreamPtr* StreamTable::findOrInsert(std::ios* stream, bool owns) {
  if (StreamPtr* present = m_entries.get(&stream)) {
    if (owns) present->makeOwning();
    return present;
  }
  StreamPtr* made = nullptr;
  try {
    made = QEL_NEW StreamPtr(stream, owns);
  } catch (...) {
    // An owned stream is handed over whatever happens, as insertEntry's
    // failure releases it too: the caller never knows which step failed.
    if (owns) StreamPtr::deleteStream(stream);
    throw;
  }
  insertEntry(made);
  return made;
}

void StreamTable::insertEntry(StreamPtr* holder) {
  try {
    m_entries.insert(holder->streamKey(), holder);
  } catch (...) {
    // Out of memory: the holder goes with what it owns, as its last reference would.
    delete holder;
    throw;
  }
}

StreamPtr* StreamTable::acquire(std::ios* stream, bool owns) {
  QELbase::SynchGuard order(StreamPtr::kLockOrder);
  StreamTable& table = instance();
  StreamPtr* shared = nullptr;
  {
    MonitorGuard guard(table.m_monitor);
    shared = table.findOrInsert(stream, owns);
  }
  shared->addRef();
  return shared;
}

StreamPtr* StreamTable::acquire(StreamPtr* fresh) {
  QELbase::SynchGuard order(StreamPtr::kLockOrder);
  StreamTable& table = instance();
  {
    MonitorGuard guard(table.m_monitor);
    table.insertEntry(fresh);
  }
  fresh->addRef();
  return fresh;
}

void StreamTable::drop(StreamPtr* shared) {
  {
    QELbase::SynchGuard order(*shared);
    if (shared->release() > 0) return;
    std::ios* stream = shared->stream();
    StreamTable* table = gTable.load(std::memory_order_acquire);
    if (stream && table) {
      MonitorGuard guard(table->m_monitor);
      table->m_entries.erase(&stream, false, false);
    }
  }
  // Unreachable now: nobody can find it, so it goes outside the locks.
  delete shared;
}
