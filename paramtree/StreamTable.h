// The process-wide table from a stream to its StreamPtr, so that every
// object of one file shares one holder and one open stream.
//
// Taking a reference and dropping the last one both run under lock order 6
// (the order of every StreamPtr), and the table's own monitor is taken
// inside it: a lookup can never hand out a holder whose last reference is
// being dropped, and the monitor is never held while an ordered lock is
// taken. A holder that is held already takes one more reference without a
// lookup (StreamAccessor::shareHolder): it cannot meet a last drop.
#pragma once

#include <atomic>
#include <cstdint>
#include <ios>

#include "base/Allocation.h"
#include "base/HashTable.h"
#include "base/Monitor.h"

class StreamPtr;

class StreamTable : public QELbase::Allocated {
 public:
  static constexpr int32_t kBuckets = 1024;

  // True makes the table when none exists; false deletes it with every
  // holder still in it (closing the streams they own). Binding before the
  // start makes the table on first use.
  static void init(bool create);

  // One more reference to the stream's holder, made (owning as asked) when
  // the stream is not in the table; an owning request makes a present
  // holder owning.
  static StreamPtr* acquire(std::ios* stream, bool owns);
  // Enters a new holder that has a stream and takes its first reference;
  // the table then owns the holder.
  static StreamPtr* acquire(StreamPtr* fresh);
  // Drops one reference; the last one removes the holder from the table and deletes it.
  static void drop(StreamPtr* shared);

  // Counts the table's deletions: a holder bound in an earlier generation is
  // gone. Asked on every use of a bound accessor, so it is inline.
  static uint64_t generation() { return s_generation.load(std::memory_order_acquire); }
  // The number of streams in the table (0 when there is none).
  static int32_t entryCount();
  // Mixes every bit of the stream's address.
  static uint32_t hash(std::ios* const* key);

  StreamTable(const StreamTable&) = delete;
  StreamTable& operator=(const StreamTable&) = delete;

 private:
  StreamTable();
  ~StreamTable() = default;

  static std::atomic<uint64_t> s_generation;

  static StreamTable& instance();
  // Both run under the monitor.
  StreamPtr* findOrInsert(std::ios* stream, bool owns);
  void insertEntry(StreamPtr* holder);

  // A key is the stream field of its own holder, so it costs no cell and
  // is never freed; the holders are deleted only when the table itself goes.
  struct KeptKey {
    static void free(std::ios* const*) noexcept {}
  };
  QELbase::Hashtable<std::ios* const, StreamPtr, KeptKey> m_entries;
  Monitor m_monitor;
};
