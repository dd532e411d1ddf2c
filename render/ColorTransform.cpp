/*
 * Recolours RGB pixels through a list of slots, each able to own a matrix and a mask; slots that
 * are not complete are skipped. apply runs the slots in index order: the matrix works on the
 * result so far, the mask on the original colours, and the weight blends the mapped colour with
 * the current one. Weights go through a per-thread cache that is invalidated for each pass, since
 * it does not record which mask filled it. Copying, appending and assigning duplicate the owned
 * halves, so the transforms involved share no matrix or mask.
 */
#include "render/ColorTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>

#include "render/AngleNames.h"
#include "render/PixelRoutines.h"

namespace {

constexpr double kIdentityTolerance = 1e-5;
constexpr double kMinWeight = 1e-5;
constexpr size_t kCacheEntries = 65536;

// One entry per (g, b); valid in the call whose generation it holds.
struct WeightCache {
  struct Entry {
    uint32_t generation;
    uint8_t r;
    double weight;
  };
  uint32_t generation = 0;
  Entry entries[kCacheEntries];
};

struct CacheFree {
  void operator()(WeightCache* cache) const noexcept { QELbase::release(cache); }
};

// The calling thread's cache, made once; null when it cannot be allocated
// (the weights are then computed per pixel). A new generation invalidates
// every entry without touching them.
WeightCache* threadCache() {
  thread_local std::unique_ptr<WeightCache, CacheFree> cache;
  if (!cache) {
    void* block = QELbase::tryAllocate(sizeof(WeightCache), __FILE_NAME__, __LINE__);
    if (!block) return nullptr;
    // Zeroed entries carry generation 0, and the increment below makes 1 the first generation in
    // use, so a new cache holds no valid weights.
    std::memset(block, 0, sizeof(WeightCache));
    cache.reset(static_cast<WeightCache*>(block));
  }
  // When the counter wraps round to 0 the entries are cleared too, or weights left from an old
  // generation with the same number would count as current.
  if (++cache->generation == 0) {
    for (auto& e : cache->entries) e.generation = 0;
    cache->generation = 1;
  }
  return cache.get();
}

// The fraction is dropped, so 99.9 gives 99; NaN and both infinities give 0, not 255.
uint8_t mapped(double q) {
  if (!std::isfinite(q) || q < 0) return 0;
  if (q > 255) return 255;
  return uint8_t(q);
}

uint8_t mixed(double value) {
  double whole = std::trunc(value);
  if (value - whole > 0.5) whole += 1;
  return uint8_t(std::clamp(whole, 0.0, 255.0));
}

}  // namespace

ColorTransform::ColorTransform(const ColorTransform& other) : QELapi::Param(other) { assign(other); }

ColorTransform::Slot ColorTransform::copySlot(const Slot& slot) {
  Slot copy;
  if (slot.matrix) copy.matrix.reset(QEL_NEW QELbase::TransformMatrix(*slot.matrix));
  if (slot.mask) copy.mask.reset(QEL_NEW ColorMask(*slot.mask));
  return copy;
}

void ColorTransform::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& ColorTransform::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("ColorTransform"), 0, false);
  return name;
}

QELapi::Param* ColorTransform::clone() const { return QEL_COPY(*this); }

bool ColorTransform::readText(QELapi::Creator&) { return true; }

void ColorTransform::writeText(std::ostream& out, int32_t, QELapi::PrintOptions*) const { out << typeName(); }

void ColorTransform::clear() { m_slots.clear(); }

// toStream writes this count into the header and then as many records, so both must use the same
// test, complete().
int32_t ColorTransform::completePairs() const {
  int32_t n = 0;
  for (const Slot& slot : m_slots) n += slot.complete() ? 1 : 0;
  return n;
}

int32_t ColorTransform::size() const {
  int64_t n = 12;
  for (const Slot& slot : m_slots) {
    if (slot.complete()) n += 4 + slot.mask->size() + QELbase::TransformMatrix::kStoredSize;
  }
  return int32_t(n);
}

int32_t ColorTransform::toStream(std::ostream& out, int32_t offset) const {
  const uint32_t header[3] = {ColorMask::kTypeCode, QELbase::TransformMatrix::kTypeCode,
                              uint32_t(completePairs())};
  int32_t r = QELbase::writeBlock(out, offset, header, sizeof header, 4);
  if (r < 0) return r;
  int64_t at = offset + int64_t(sizeof header);
  for (size_t i = 0; i < m_slots.size(); ++i) {
    const Slot& slot = m_slots[i];
    if (!slot.complete()) continue;
    // The slot's index is stored with the pair so that gaps survive: complete slots 0 and 2 come
    // back at 0 and 2, with an empty slot 1 between them.
    const uint32_t index = uint32_t(i);
    r = QELbase::writeField(out, at, index);
    if (r >= 0) r = slot.mask->toStream(out, int32_t(at + 4));
    if (r < 0) return r;
    at += 4 + r;
    r = slot.matrix->toStream(out, int32_t(at));
    if (r < 0) return r;
    at += r;
  }
  return int32_t(at - offset);
}

int32_t ColorTransform::readFrom(QELbase::Span& span) {
  const int64_t start = span.position();
  uint32_t header[3];
  int32_t r = span.readBytes(header, sizeof header);
  if (r < 0) return r;
  const uint32_t pairs = header[2];
  r = span.need(pairs, kMinRecordSize);
  if (r < 0) return r;
  if (pairs > kMaxSlots) return kStreamInvalid;
  for (uint32_t p = 0; p < pairs; ++p) {
    uint32_t index = 0;
    r = span.read(index);
    if (r < 0) return r;
    // setPair grows the list up to the index, so this limit also bounds how many slots one record
    // can create.
    if (index >= kMaxSlots) return kStreamInvalid;
    ColorMask mask;
    r = mask.readFrom(span);
    if (r < 0) return r;
    double values[16];
    r = span.readBytes(values, sizeof values);
    if (r < 0) return r;
    QELbase::TransformMatrix matrix;
    // The 16 values are stored row by row: values[7] becomes row 1, column 3.
    for (int32_t i = 0; i < 16; ++i) matrix.set(i / 4, i % 4, values[i]);
    // A repeated index replaces the earlier pair, and pairs set before a later failure stay.
    setPair(int32_t(index), matrix, mask);
  }
  return int32_t(span.position() - start);
}

int32_t ColorTransform::fromStream(std::istream& in, int32_t offset, uint32_t) {
  return QELbase::noThrow<int32_t>(kStreamOther, [&] {
    clear();
    QELbase::Span span;
    const int32_t r = QELbase::Span::ofStream(in, offset, &span);
    return r < 0 ? r : readFrom(span);
  });
}

TLabel* ColorTransform::identityString(TLabel* out) const {
  for (const Slot& slot : m_slots) {
    if (!slot.complete()) continue;
    out->append("CTM==");
    for (int32_t i = 0; i < 16; ++i) {
      QELrender::numberToLabel(*out, out->length(), slot.matrix->get(i / 4, i % 4), 6);
      out->append("_");
    }
    slot.mask->identityString(out);
  }
  return out;
}

void ColorTransform::compose(const ColorTransform& other) {
  if (other.m_slots.empty()) return;
  if (other.m_slots.size() > m_slots.size()) m_slots.resize(other.m_slots.size());
  for (size_t i = 0; i < other.m_slots.size(); ++i) {
    const Slot& theirs = other.m_slots[i];
    if (!theirs.complete()) continue;
    Slot& mine = m_slots[i];
    // A mask already here is kept, so the combined matrix is weighted by this object's mask, not
    // by the other's.
    if (!mine.mask) mine.mask.reset(QEL_NEW ColorMask(*theirs.mask));
    if (mine.matrix) {
      *mine.matrix = theirs.matrix->product(*mine.matrix);
    } else {
      mine.matrix.reset(QEL_NEW QELbase::TransformMatrix(*theirs.matrix));
    }
  }
}

void ColorTransform::setPair(int32_t index, const QELbase::TransformMatrix& matrix, const ColorMask& mask) {
  if (index < 0) return;
  // Both copies are made before the list changes, so a failed allocation leaves the slots as they
  // were.
  Slot slot;
  slot.matrix.reset(QEL_NEW QELbase::TransformMatrix(matrix));
  slot.mask.reset(QEL_NEW ColorMask(mask));
  if (size_t(index) >= m_slots.size()) m_slots.resize(size_t(index) + 1);
  m_slots[size_t(index)] = std::move(slot);
}

void ColorTransform::append(const ColorTransform& other) {
  // Copying first keeps the loop off a list that is growing, which matters when a transform is
  // appended to itself.
  QELbase::Vector<Slot> copies;
  for (const Slot& slot : other.m_slots) copies.push_back(copySlot(slot));
  for (Slot& slot : copies) m_slots.push_back(std::move(slot));
}

void ColorTransform::assign(const ColorTransform& other) {
  if (&other == this) return;
  QELbase::Vector<Slot> copies;
  for (const Slot& slot : other.m_slots) copies.push_back(copySlot(slot));
  m_slots = std::move(copies);
}

void ColorTransform::resize(int32_t n) { m_slots.resize(size_t(std::max(n, 0))); }

void ColorTransform::apply(uint8_t* buffer, int32_t length) {
  QELbase::noThrow(0, [&] {
    if (!buffer || length < 3) return 0;
    // Bytes after the last whole pixel are left alone: a length of 8 covers 6.
    length -= length % 3;
    // With two or more slots every mask weighs the colours as they were
    // before any pair changed them.
    QELrender::PixelBlock copy;
    if (m_slots.size() >= 2) {
      copy = QELrender::newPixelBlock(uint64_t(length));
      std::memcpy(copy.get(), buffer, size_t(length));
    }
    // A single slot can weigh from the buffer itself, because applyMaskedColorMatrix reads a
    // pixel's colour before it writes that pixel.
    const uint8_t* source = copy ? copy.get() : buffer;
    for (const Slot& slot : m_slots) {
      if (slot.complete() && !slot.matrix->isIdentity(kIdentityTolerance)) {
        QELrender::applyMaskedColorMatrix(*slot.mask, buffer, length, *slot.matrix, source);
      }
    }
    return 0;
  });
}

void QELrender::applyMaskedColorMatrix(const ColorMask& mask, uint8_t* buffer, int32_t length,
                                       const QELbase::TransformMatrix& matrix, const uint8_t* source) {
  WeightCache* cache = threadCache();
  double rows[3][4];
  // The fourth row of the matrix is not used; the fourth column is an offset on the 0 to 255
  // scale, since in[3] is 1.
  for (int32_t k = 0; k < 3; ++k) {
    for (int32_t j = 0; j < 4; ++j) rows[k][j] = matrix.get(k, j);
  }
  for (int32_t i = 0; i + 3 <= length; i += 3) {
    const uint8_t r = source[i], g = source[i + 1], b = source[i + 2];
    double w;
    if (cache) {
      WeightCache::Entry& e = cache->entries[size_t(g) * 256 + b];
      // Colours that differ only in red share an entry and replace each other, so r is compared as
      // well: (10, 2, 3) and (20, 2, 3) both land on index 515.
      if (e.generation != cache->generation || e.r != r) e = {cache->generation, r, mask.weight(r, g, b)};
      w = e.weight;
    } else {
      w = mask.weight(r, g, b);
    }
    if (w <= kMinWeight) continue;
    uint8_t* p = buffer + i;
    const double in[4] = {double(p[0]), double(p[1]), double(p[2]), 1.0};
    uint8_t q[3];
    for (int32_t k = 0; k < 3; ++k) {
      q[k] = mapped(rows[k][0] * in[0] + rows[k][1] * in[1] + rows[k][2] * in[2] + rows[k][3] * in[3]);
    }
    // Blends the mapped value with the current one: 100 mapped to 200 at weight 0.25 gives 75 + 50
    // = 125.
    for (int32_t k = 0; k < 3; ++k) p[k] = mixed(in[k] * (1 - w) + q[k] * w);
  }
}
