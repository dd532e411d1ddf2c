/*
 * Keeps in memory the bytes of an old content file that requests read repeatedly: the header
 * words, the text block and image tables of moderate size. take reads them as regions under the
 * stream's lock, and findLines cuts the text block into lines that point into its region. Later
 * requests are answered by copy, spanFrom, line and field, where false or null can simply mean
 * that the bytes are not held, so the caller turns to the stream. Lists of names are added later,
 * on demand, under a lock of their own.
 */
#include "content/OldQELSnapshot.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <new>
#include <string_view>

#include "content/OldQELList.h"
#include "paramtree/StreamPtr.h"

using QELold::Field;

namespace {

// The header words of every version lie below this offset.
constexpr int64_t kHeaderBytes = 120;
// Seven lines of at most 1200 bytes, the unused byte and the marker word.
constexpr int64_t kTextBytes = int64_t(QELold::kLineCount) * (QELold::kMaxLineLength + 1) + 8;
// Larger tables are read from the stream entry by entry, as before.
constexpr int64_t kMaxTableEntries = 8192;

}  // namespace

// Null means there is no snapshot: the version is not an old one, the node has no holder, the
// stream's size is unknown or memory ran out.
OldQELSnapshot* OldQELSnapshot::take(const OldQELList& list) {
  if (!QELold::isOldVersion(list.version())) return nullptr;
  const int64_t bytes = list.streamSize();
  StreamPtr* holder = const_cast<StreamPtr*>(list.streamPtr());
  if (!holder || bytes < 0) return nullptr;
  OldQELSnapshot* snapshot = nullptr;
  try {
    snapshot = QEL_NEW OldQELSnapshot();
    snapshot->m_holder = holder;
    snapshot->m_offset = list.offset();
    snapshot->m_streamBytes = bytes;
    {
      StreamReadGuard guard(holder);
      if (guard.stream()) {
        std::istream& in = *guard.stream();
        // A text block just past the header words comes in the same read, and
        // so does a whole stream no longer than the header and the block's
        // longest form.
        const int64_t text = int64_t(list.offset()) + QELold::fieldOffset(list.version(), Field::kTextBlock);
        // The limit is 120 + 8408 = 8528 bytes. A stream of 8000 bytes becomes region 0 as a
        // whole, and later table reads find their bytes there.
        if (bytes <= kHeaderBytes + kTextBytes) {
          if (snapshot->readRegion(in, 0, bytes)) snapshot->m_text = 0;
        } else if (text <= kHeaderBytes) {
          // At offset 0 this takes versions 3 and 4, whose text starts at 88 and 96; version 6
          // starts at 132 and needs the two reads below.
          if (snapshot->readRegion(in, 0, text + kTextBytes)) snapshot->m_text = 0;
        } else {
          snapshot->readRegion(in, 0, kHeaderBytes);
          // The index comes from m_used because the header read may have failed, in which case the
          // text is region 0 and not region 1.
          if (snapshot->readRegion(in, text, text + kTextBytes)) snapshot->m_text = snapshot->m_used - 1;
        }
        // The lines need m_text, and the fields below need the header region, so both come after
        // the reads above.
        snapshot->findLines(text);
        int32_t views = 0, frames = 1, rgb = 0, alpha = 0;
        if (snapshot->field(list, int32_t(Field::kViews), &views) &&
            (list.version() == 3 || snapshot->field(list, int32_t(Field::kFrames), &frames)) &&
            snapshot->field(list, int32_t(Field::kRgbTable), &rgb) &&
            snapshot->field(list, int32_t(Field::kAlphaTable), &alpha)) {
          // The product is taken in 64 bits, since two large header counts would overflow 32. With
          // 3 frames and 8 views there are 24 entries, or 192 bytes per table.
          const int64_t entries = int64_t(std::max(frames, 1)) * views;
          if (views > 0 && entries <= kMaxTableEntries) {
            const int64_t tableBytes = entries * QELold::kImageEntrySize;
            // The results are ignored: a table that is not kept is a later miss, not an error.
            snapshot->readRegion(in, rgb, rgb + tableBytes);
            snapshot->readRegion(in, alpha, alpha + tableBytes);
          }
        }
      }
    }
    return snapshot;
  } catch (const std::bad_alloc&) {
    delete snapshot;
    return nullptr;
  }
}

void OldQELSnapshot::release() {
  // The thread that drops the last reference deletes the object; acquire-release ordering makes
  // the other threads' earlier work on it visible first.
  if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

const OldQELSnapshot::Region* OldQELSnapshot::regionFor(int64_t position, uint64_t count) const {
  for (int32_t i = 0; i < m_used; ++i) {
    const Region& region = m_regions[i];
    const auto size = uint64_t(region.bytes.size());
    // Comparing differences avoids the overflow that position + count could cause. In a region of
    // 20 bytes from 100, position 110 allows a count of 10 but not 11. A request across two
    // regions is a miss, even if they touch.
    if (position >= region.start && uint64_t(position - region.start) <= size &&
        count <= size - uint64_t(position - region.start)) {
      return &region;
    }
  }
  return nullptr;
}

bool OldQELSnapshot::copy(int64_t position, void* destination, uint64_t count) const {
  const Region* region = regionFor(position, count);
  if (!region || count == 0) return false;
  std::memcpy(destination, region->bytes.data() + (position - region->start), count);
  return true;
}

bool OldQELSnapshot::spanFrom(int64_t start, QELbase::Span* out) const {
  if (m_text < 0) return false;
  const Region& region = m_regions[m_text];
  // A start equal to the region's end is accepted and leaves an empty span.
  if (start < region.start || start - region.start > int64_t(region.bytes.size())) return false;
  *out = QELbase::Span::ofMemory(region.bytes.data(), region.bytes.size(), region.start);
  return out->seek(start) >= 0;
}

bool OldQELSnapshot::readRegion(std::istream& in, int64_t start, int64_t end) {
  // False does not always mean a failed read: it also covers a full region array and, just below,
  // bytes that are already held.
  if (m_used == kRegionCount || start < 0 || end <= start) return false;
  // What a region holds already, up to the stream's end, is not read again.
  if (regionFor(start, uint64_t(std::min(end, m_streamBytes) - std::min(start, m_streamBytes)))) return false;
  QELbase::Span span;
  if (QELbase::Span::ofStream(in, start, &span) < 0) return false;
  // A region may be shorter than asked for, because the text block is requested at its longest
  // form and the stream can end sooner.
  const int64_t count = std::min(end - start, span.remaining());
  if (count <= 0) return false;
  Region& region = m_regions[m_used];
  region.start = start;
  region.bytes.resize(size_t(count));
  if (span.readBytes(region.bytes.data(), uint64_t(count)) < 0) {
    region.bytes.clear();
    return false;
  }
  // The slot counts only once its bytes are complete, so after a failed read the next call uses it
  // again.
  ++m_used;
  return true;
}

std::span<const TLabel> OldQELSnapshot::countedNames(Counted kind, int32_t count, MakeNames make) const {
  std::lock_guard lock(m_namesLock);
  NameSlot& slot = m_names[int32_t(kind)];
  // A slot is filled once and then kept, because spans already handed out point into its names. A
  // request with another count gets an empty span instead of a rebuilt list.
  if (slot.count < 0) {
    try {
      make(count, &slot.names);
      slot.count = count;
    } catch (const std::bad_alloc&) {
      // The count stays negative, so a later request tries again.
      slot.names.clear();
      return {};
    }
  }
  if (slot.count != count) return {};
  return slot.names;
}

bool OldQELSnapshot::keeps(std::span<const TLabel> names) const {
  if (!names.data()) return false;
  std::lock_guard lock(m_namesLock);
  // Lists are recognised by their address, not their text: an equal list stored elsewhere is not
  // kept here.
  return names.data() == &m_internalName ||
         std::ranges::any_of(m_names, [&](const NameSlot& slot) { return slot.names.data() == names.data(); });
}

// As a line's reader scans: each line and its "\n" within 1200 bytes, the
// next one just past it; the first failure holds for every later line.
void OldQELSnapshot::findLines(int64_t start) {
  static_assert(kLines == QELold::kLineCount);
  QELbase::Span span;
  if (!spanFrom(start, &span)) return;
  int32_t code = 0;
  for (Line& line : m_lines) {
    if (code >= 0) {
      const auto want = uint64_t(std::min<int64_t>(span.remaining(), QELold::kMaxLineLength + 1));
      const auto* bytes = want ? reinterpret_cast<const char*>(span.held(want)) : nullptr;
      const void* end = bytes ? std::memchr(bytes, '\n', want) : nullptr;
      if (!end) {
        code = kStreamBeyondLimit;
      } else {
        // The text is not copied, so the region's bytes must stay in place as long as the lines
        // are used.
        line.text = bytes;
        line.length = int32_t(static_cast<const char*>(end) - bytes);
        // A line of 5 characters at 88 has its "\n" at 93, so the next one starts at 94.
        line.next = span.position() + line.length + 1;
        if (const int32_t r = span.seek(line.next); r < 0) code = r;
      }
    }
    line.code = code;
  }
  // Set even if some lines failed, so that their codes are answered from memory as well.
  m_linesStart = start;
  const Line& name = m_lines[QELold::kInternalNameLine];
  if (name.code < 0) return;
  // Its text ends at the first zero byte.
  const std::string_view text(name.text, strnlen(name.text, size_t(name.length)));
  // Removing "/" can only shorten the text, so its length plus the zero byte is room enough: "a/b"
  // reserves 4 and uses 3.
  char* kept = m_internalName.reserveNarrow(int32_t(text.size()) + 1, false);
  *std::remove_copy(text.begin(), text.end(), kept, '/') = 0;
}

const OldQELSnapshot::Line* OldQELSnapshot::line(int64_t start, int32_t index) const {
  // The lines belong to one start position; for another start the answer is null, which differs
  // from a line that carries a negative code.
  if (start != m_linesStart || index < 0 || index >= kLines) return nullptr;
  return &m_lines[index];
}

template <class T>
bool OldQELSnapshot::field(const OldQELList& list, int32_t field, T* value) const {
  const int32_t at = QELold::fieldOffset(list.version(), Field(field));
  // A field the version lacks has offset -1 and answers false without a look at the regions.
  return at >= 0 && copy(at, value, sizeof(T));
}
