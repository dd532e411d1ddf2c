#include "base/ParamArray.h"

#include <algorithm>
#include <charconv>
#include <istream>
#include <limits>
#include <new>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/TLabel.h"
#include "base/TransientStream.h"
#include "base/Types.h"

namespace QELbase {
namespace {


const TLabel& className() {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("ParamArray"), 0, false);
  return name;
}

// Nesting of array reads on this thread; arrays inside arrays recurse
// through their elements' fromStream.
thread_local int32_t t_readDepth = 0;

class ReadLevel {
 public:
  ReadLevel() { ++t_readDepth; }
  ~ReadLevel() { --t_readDepth; }
  ReadLevel(const ReadLevel&) = delete;
  ReadLevel& operator=(const ReadLevel&) = delete;
  bool allowed() const { return t_readDepth <= ParamArray::kMaxReadDepth; }
};

void writeIndent(std::ostream& out, int32_t levels) {
  for (int32_t i = 0; i < levels; ++i) out << "   ";
}

}  // namespace

ParamArray::ParamArray(const ParamArray& other) : QELapi::Param(other), Allocated(other) { *this = other; }

ParamArray& ParamArray::operator=(const ParamArray& other) {
  if (this == &other) return *this;
  Slot* slots = other.m_count > 0 ? newSlots(other.m_count) : nullptr;
  for (int32_t i = 0; i < other.m_count; ++i) {
    const Slot& source = other.m_slots[i];
    if (!source.object) continue;
    if (source.owned) {
      slots[i] = Slot{source.object->clone(), 1};
      if (!slots[i].object) slots[i].owned = 0;
    } else {
      slots[i] = Slot{source.object, 0};
    }
  }
  freeSlots();
  m_slots = slots;
  m_count = other.m_count;
  m_defaultMode = other.m_defaultMode;
  return *this;
}

void ParamArray::destroy(uint32_t flags) { destroyObject(this, flags); }

const TLabel& ParamArray::typeName() const { return className(); }

QELapi::Param* ParamArray::clone() const { return QEL_COPY(*this); }

bool ParamArray::readText(QELapi::Creator&) { return false; }

int32_t ParamArray::fromStream(std::istream& stream, int32_t offset, uint32_t typeCode) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    freeSlots();
    // The elements outlive the read: none may stay bound to the stream.
    const TransientStream transient(&stream);
    const ReadLevel level;
    if (!level.allowed()) return kStreamInvalid;
    Span in;
    int32_t result = Span::ofStream(stream, offset, &in);
    if (result >= 0) result = typeCode == kOldTypeCode ? readOld(in) : readCurrent(in);
    if (result < 0) freeSlots();
    return result;
  });
}

// Every slot takes at least its 4-byte code, so the count is checked
// against the bytes left before the slots are allocated.
int32_t ParamArray::readCurrent(Span& in) {
  const int64_t offset = in.position();
  int32_t n = 0;
  int32_t result = in.read(n);
  if (result < 0) return result;
  n = std::max(n, 0);
  if (in.need(uint64_t(n), 4) < 0) return kStreamBeyondLimit;
  m_slots = n > 0 ? newSlots(n) : nullptr;
  m_count = n;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t code = 0;
    if ((result = in.read(code)) < 0) return result;
    if (code == 0) continue;
    uint32_t bodySize = 0;
    if ((result = in.read(bodySize)) < 0) return result;
    Span body;
    if (in.sub(bodySize, &body) < 0) return kStreamBeyondLimit;
    if (QELapi::Param* element = makeElement(code, i)) {
      m_slots[i] = Slot{element, 1};
      result = element->fromStream(*in.stream(), int32_t(body.position()), code);
      if (result < 0) return result;
      // The stored size bounds the body: a reader that went further read
      // bytes of the next slot.
      if (uint32_t(result) > bodySize) return kStreamInvalid;
    }
    // Slots of types without a class are skipped by their stored size.
  }
  return int32_t(in.position() - offset);
}

int32_t ParamArray::readOld(Span& in) {
  int32_t n = 0;
  int32_t result = in.read(n);
  if (result < 0) return result;
  if (n <= 0) return 4;
  uint32_t common = 0;
  if ((result = in.read(common)) < 0) return result;
  if (common == kPerSlotCodes && in.need(uint64_t(n), 4) < 0) return kStreamBeyondLimit;
  // Slots of code 0 are all empty and take no bytes: nothing to read.
  if (common == 0) {
    if (n > kMaxSlotsWithoutBytes) return kStreamBeyondLimit;
    m_slots = newSlots(n);
    m_count = n;
    return 8;
  }
  result = readOldSlots(in, n, common);
  if (result < 0) return result;
  if (int64_t(result) + 8 > kMaxStreamOffset) return kStreamLengthOutOfRange;
  return result + 8;
}

// The n slots of the older form from the span's position on; the bytes they
// took. Slots of a common code may take no bytes at all (empty slots, empty
// bodies), so the slots grow with what was read, and those that took no
// bytes are bounded by a fixed number: memory follows the stream's bytes.
int32_t ParamArray::readOldSlots(Span& in, int32_t n, uint32_t common) {
  struct Read {
    Vector<Slot> slots;
    ~Read() {
      for (const Slot& slot : slots) {
        if (slot.owned) QELbase::destroy(slot.object);
      }
    }
  } read;
  const int64_t start = in.position();
  int64_t bodiless = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int64_t slotStart = in.position();
    uint32_t code = common;
    if (common == kPerSlotCodes) {
      const int32_t result = in.read(code);
      if (result < 0) return result;
    }
    read.slots.push_back(Slot{nullptr, 0});
    if (code != 0) {
      QELapi::Param* element = Types::create(int32_t(code));
      if (!element) return kStreamNoClass;
      read.slots.back() = Slot{element, 1};
      const int32_t result = element->fromStream(*in.stream(), int32_t(in.position()), code);
      if (result < 0) return result;
      if (in.skip(uint64_t(result)) < 0) return kStreamBeyondLimit;
    }
    if (in.position() == slotStart && ++bodiless > kMaxSlotsWithoutBytes) return kStreamBeyondLimit;
  }
  const int64_t position = in.position();
  m_slots = newSlots(n);
  m_count = n;
  std::copy(read.slots.begin(), read.slots.end(), m_slots);
  read.slots.clear();
  return int32_t(position - start);
}

void ParamArray::writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const {
  QELbase::noThrow([&] {
    char digits[12];
    const auto written = std::to_chars(digits, digits + sizeof digits, m_count);
    out << "< # ParamArray w/ ";
    out.write(digits, written.ptr - digits);
    out << " entries\r\n";
    for (int32_t i = 0; i < m_count; ++i) {
      writeIndent(out, indent + 1);
      if (const QELapi::Param* element = m_slots[i].object) {
        out << Types::typeName(int32_t(element->typeCode())) << ' ';
        element->writeText(out, indent + 1, options);
      } else {
        out << "NULL";
      }
      out << "\r\n";
    }
    writeIndent(out, indent);
    out << '>';
  });
}

// A slot whose element reports type code 0 is written as an empty slot, so
// it is counted as one.
int32_t ParamArray::size() const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    int64_t total = 4;
    for (int32_t i = 0; i < m_count; ++i) {
      total += 4;
      const QELapi::Param* element = m_slots[i].object;
      if (!element || element->typeCode() == 0) continue;
      const int32_t body = element->size();
      if (body < 0) return body;
      total += 4 + int64_t(body);
      if (total > kMaxStreamOffset) return kStreamLengthOutOfRange;
    }
    return int32_t(total);
  });
}

int32_t ParamArray::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    int32_t result = writeField(out, offset, m_count);
    if (result < 0) return result;
    int64_t position = int64_t(offset) + 4;
    for (int32_t i = 0; i < m_count; ++i) {
      const QELapi::Param* element = m_slots[i].object;
      const uint32_t code = element ? element->typeCode() : 0;
      if (position + 8 > kMaxStreamOffset) return kStreamLengthOutOfRange;
      result = writeField(out, position, code);
      if (result < 0) return result;
      if (code == 0) {
        position += 4;
        continue;
      }
      // The size goes in front of the body once the body is written; a
      // placeholder first, since memory streams cannot seek past their end.
      result = writeField(out, position + 4, uint32_t(0));
      if (result < 0) return result;
      const int32_t body = element->toStream(out, int32_t(position + 8));
      if (body < 0) return body;
      result = writeField(out, position + 4, uint32_t(body));
      if (result < 0) return result;
      position += 8 + int64_t(body);
    }
    if (position - offset > kMaxStreamOffset) return kStreamLengthOutOfRange;
    return int32_t(position - offset);
  });
}

QELapi::Param* ParamArray::get(int32_t index) const {
  return inRange(index) ? m_slots[index].object : nullptr;
}

QELapi::Param* ParamArray::getOwned(int32_t index) const {
  return inRange(index) && m_slots[index].owned ? m_slots[index].object : nullptr;
}

QELapi::Param* ParamArray::take(int32_t index) {
  if (!inRange(index)) return nullptr;
  Slot& slot = m_slots[index];
  QELapi::Param* taken = slot.owned ? slot.object : nullptr;
  slot = Slot{nullptr, 0};
  return taken;
}

void ParamArray::setCopy(const QELapi::Param* object, int32_t index, int32_t mode) {
  if (!inRange(index)) return;
  const uint32_t resolved = resolveMode(mode);
  if (object && resolved == kOwned) {
    QELapi::Param* copy = object->clone();
    store(index, copy, copy != nullptr);
  } else if (object && resolved == kReferenced) {
    store(index, const_cast<QELapi::Param*>(object), false);
  } else {
    store(index, nullptr, false);
  }
}

void ParamArray::setAdopt(QELapi::Param* object, int32_t index, int32_t mode) {
  if (!inRange(index)) return;
  const uint32_t resolved = resolveMode(mode);
  if (object && (resolved == kOwned || resolved == kReferenced)) {
    store(index, object, resolved == kOwned);
  } else {
    store(index, nullptr, false);
  }
}

void ParamArray::resize(int32_t n, uint32_t defaultMode, bool keep) {
  n = std::max(n, 0);
  Slot* slots = n > 0 ? newSlots(n) : nullptr;
  if (keep) {
    const int32_t kept = std::min(n, m_count);
    std::copy_n(m_slots, kept, slots);
    for (int32_t i = kept; i < m_count; ++i) {
      if (m_slots[i].owned) QELbase::destroy(m_slots[i].object);
    }
    QELbase::release(m_slots, __FILE_NAME__, __LINE__);
    m_slots = nullptr;
    m_count = 0;
  } else {
    freeSlots();
  }
  m_slots = slots;
  m_count = n;
  m_defaultMode = defaultMode;
}

void ParamArray::clear(bool deleteOwned) {
  if (deleteOwned) {
    for (int32_t i = 0; i < m_count; ++i) {
      if (m_slots[i].owned) QELbase::destroy(m_slots[i].object);
    }
  }
  QELbase::release(m_slots, __FILE_NAME__, __LINE__);
  m_slots = nullptr;
  m_count = 0;
}

ParamArray::Slot* ParamArray::newSlots(int32_t n) {
  auto* slots = static_cast<Slot*>(allocate(uint64_t(n) * sizeof(Slot), __FILE_NAME__, __LINE__));
  std::fill_n(slots, n, Slot{nullptr, 0});
  return slots;
}

void ParamArray::freeSlots() { clear(true); }

// An owned previous element is deleted, unless it is the object stored now.
void ParamArray::store(int32_t index, QELapi::Param* object, bool owned) {
  const Slot previous = m_slots[index];
  m_slots[index] = Slot{object, uint8_t(owned && object ? 1 : 0)};
  if (previous.owned && previous.object != object) QELbase::destroy(previous.object);
}

QELapi::Param* ParamArray::makeElement(uint32_t typeCode, int32_t index) {
  return m_factory ? m_factory->makeElement(typeCode, index) : Types::create(int32_t(typeCode));
}

QELapi::Param* newParamArray() { return QEL_NEW_NOTHROW ParamArray(); }

}  // namespace QELbase
