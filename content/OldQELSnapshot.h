// OldQELSnapshot: the bytes of an old content file that every request reads
// again (the header words, the text block and both image tables), read once
// when a root is bound and shared by the nodes made from it. A read that it
// does not cover, or one by a node bound elsewhere since, goes to the stream,
// so failures are read and reported as before. The nodes that share it are
// bound to the root's holder themselves. Private to OldQELList.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/TLabel.h"

class OldQELList;
class StreamPtr;

class OldQELSnapshot : public QELbase::Allocated {
 public:
  // The list's bytes as its stream holds them now; null when nothing could
  // be read or an allocation failed.
  static OldQELSnapshot* take(const OldQELList& list);

  void addRef() { m_count.fetch_add(1, std::memory_order_relaxed); }
  void release();

  // True while a list bound through the holder at the offset is bound as
  // the root was when the bytes were read.
  bool matches(const StreamPtr* holder, int32_t offset) const {
    return m_holder && holder == m_holder && offset == m_offset;
  }
  int64_t streamBytes() const { return m_streamBytes; }
  // Copies [position, position + count) when one region holds it all.
  bool copy(int64_t position, void* destination, uint64_t count) const;
  // A memory span at start over the region read for the text block, ending
  // where the stream or the block's longest form ends; false when the block
  // was not read.
  bool spanFrom(int64_t start, QELbase::Span* out) const;

  // The names of a counted level (frame numbers, shot angles), made by make
  // on the first request of a count and kept unchanged while the snapshot
  // lives: every node of a file lists the same ones. Empty when the slot
  // already holds another count or making them failed; the caller makes
  // its own then.
  enum class Counted : int32_t { kFrames, kShots };
  using MakeNames = void (*)(int32_t count, QELbase::Vector<TLabel>* out);
  std::span<const TLabel> countedNames(Counted kind, int32_t count, MakeNames make) const;
  // Whether the names are viewed from here.
  bool keeps(std::span<const TLabel> names) const;

  // A text line as a scan of the block from start finds it: code 0, the
  // line's bytes up to its "\n" and the offset just past that, or the stream
  // code at which the scan stops. Null when the block was not read from there.
  struct Line {
    int32_t code = 0;
    const char* text = nullptr;
    int32_t length = 0;
    int64_t next = 0;
  };
  const Line* line(int64_t start, int32_t index) const;
  // The internal name as the node's reader gives it (its line without any
  // "/"), made once from the line found above; null when that line failed.
  const TLabel* internalName() const { return m_internalName.data() ? &m_internalName : nullptr; }

 private:
  struct Region {
    int64_t start = 0;
    QELbase::Vector<uint8_t> bytes;
  };
  static constexpr int32_t kRegionCount = 4;

  OldQELSnapshot() = default;
  const Region* regionFor(int64_t position, uint64_t count) const;
  // Reads [start, end) clipped to the stream into the next free region;
  // false when nothing was read.
  bool readRegion(std::istream& in, int64_t start, int64_t end);
  template <class T>
  bool field(const OldQELList& list, int32_t field, T* value) const;
  // Every request of a line scans the lines before it: the scan is made once.
  void findLines(int64_t start);

  struct NameSlot {
    int32_t count = -1;
    QELbase::Vector<TLabel> names;
  };

  // Nodes of one root ask from any thread; a filled slot is never changed.
  mutable std::mutex m_namesLock;
  mutable NameSlot m_names[2];
  Region m_regions[kRegionCount];
  int32_t m_used = 0;
  int32_t m_text = -1;
  static constexpr int32_t kLines = 7;
  Line m_lines[kLines];
  int64_t m_linesStart = -1;
  TLabel m_internalName;
  const StreamPtr* m_holder = nullptr;
  int32_t m_offset = 0;
  int64_t m_streamBytes = 0;
  std::atomic<int32_t> m_count{1};
};
