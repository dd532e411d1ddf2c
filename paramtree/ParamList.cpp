#include "paramtree/ParamList.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <new>

#include "base/Exit.h"
#include "base/HashTable.h"

namespace {

constexpr char16_t kSeparator = u'/';
constexpr char16_t kEscape = u'\\';

// The library's own live lists, so that a list a host implemented is never
// called through the library's slots.
// The faces are stored, so that a host's object is only compared, never
// converted to the library's class before it was found.
//
// An open-addressed set of addresses, at most half full. Most processes
// hold few lists at a time (a file opened, read and closed), so the first
// slots lie inside the registry and a list costs no allocation; a larger
// population moves to slots from the hooks, which go again with the last
// list: they came from the hooks of that time, which a host may replace
// once no library object exists.
class LiveLists {
 public:
  using Face = const QELapi::ParamList*;

  void add(Face list) {
    std::lock_guard lock(m_mutex);
    if (m_slots[find(list)] == list) return;
    if (2 * (m_count + 1) > m_capacity) grow();
    m_slots[find(list)] = list;
    ++m_count;
  }
  void remove(Face list) {
    std::lock_guard lock(m_mutex);
    size_t hole = find(list);
    if (m_slots[hole] != list) return;
    // Later members of the probe run move up, so that no run has a gap.
    for (size_t next = (hole + 1) & mask(); m_slots[next]; next = (next + 1) & mask()) {
      const size_t home = homeOf(m_slots[next]);
      const bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
      if (movable) {
        m_slots[hole] = m_slots[next];
        hole = next;
      }
    }
    m_slots[hole] = nullptr;
    if (--m_count == 0 && m_slots != m_inline) useInline();
  }
  bool contains(Face list) {
    std::lock_guard lock(m_mutex);
    return m_slots[find(list)] == list;
  }

 private:
  static constexpr size_t kInlineSlots = 64;

  size_t mask() const { return m_capacity - 1; }
  size_t homeOf(Face list) const { return QELbase::hashPointer(list) & mask(); }
  // The list's slot, or the empty slot that ends its probe run.
  size_t find(Face list) const {
    size_t i = homeOf(list);
    while (m_slots[i] && m_slots[i] != list) i = (i + 1) & mask();
    return i;
  }

  void grow() {
    const size_t capacity = 2 * m_capacity;
    auto* slots = static_cast<Face*>(QELbase::allocate(capacity * sizeof(Face), __FILE_NAME__, __LINE__));
    std::fill_n(slots, capacity, nullptr);
    Face* old = m_slots;
    const size_t oldCapacity = m_capacity;
    m_slots = slots;
    m_capacity = capacity;
    for (size_t i = 0; i < oldCapacity; ++i) {
      if (old[i]) m_slots[find(old[i])] = old[i];
    }
    if (old != m_inline) QELbase::release(old, __FILE_NAME__, __LINE__);
  }

  void useInline() {
    QELbase::release(m_slots, __FILE_NAME__, __LINE__);
    m_slots = m_inline;
    m_capacity = kInlineSlots;
    std::fill_n(m_inline, kInlineSlots, nullptr);
  }

  std::mutex m_mutex;
  Face m_inline[kInlineSlots] = {};
  Face* m_slots = m_inline;
  size_t m_capacity = kInlineSlots;
  size_t m_count = 0;
};

// Never destroyed: lists in static storage may outlive any other static.
LiveLists& liveLists() {
  alignas(LiveLists) static unsigned char storage[sizeof(LiveLists)];
  static LiveLists* lists = new (storage) LiveLists();
  return *lists;
}

thread_local int32_t t_readDepth = 0;

bool isEmptyText(QELapi::TextRef text) {
  if (!text.text) return true;
  if (text.encoding == QELapi::kWide) return *static_cast<const char16_t*>(text.text) == 0;
  return *static_cast<const char*>(text.text) == 0;
}

// Index of the first "/" at or after start that is not escaped, or -1. A
// backslash escapes the character after it, so "/" after an even run of
// backslashes separates: a label ending in an escaped backslash ("dir\\")
// still ends before the "/" that childPath puts after it.
template <class C>
int32_t findSeparator(const C* text, int32_t start) {
  bool escaped = false;
  for (int32_t i = start; text[i]; ++i) {
    if (escaped) {
      escaped = false;
    } else if (text[i] == C(kEscape)) {
      escaped = true;
    } else if (text[i] == C(kSeparator)) {
      return i;
    }
  }
  return -1;
}

template <class C>
void view(TLabel& label, const C* text) {
  label.setBuffer(sizeof(C) == 1 ? QELapi::kNarrow : QELapi::kWide, const_cast<C*>(text), 0, false);
}

}  // namespace

ParamList::ParamList(Kind kind) : m_kind(kind) { liveLists().add(this); }

ParamList::ParamList(const ParamList& other)
    : QELapi::ParamList(other), QELbase::Allocated(), m_kind(other.m_kind) {
  liveLists().add(this);
}

ParamList::~ParamList() { liveLists().remove(this); }

int32_t ParamList::getNameCopies(TLabel*** names) const {
  return QELbase::noThrow(int32_t(0), [&]() -> int32_t {
    const TLabel** own = nullptr;
    const int32_t n = getNames(&own);
    // The array of getNames is reused: each slot is replaced by its copy.
    auto** copies = const_cast<TLabel**>(own);
    int32_t made = 0;
    try {
      for (; made < n; ++made) copies[made] = QEL_NEW TLabel(*own[made]);
    } catch (...) {
      for (int32_t i = 0; i < made; ++i) QELbase::destroy(copies[i]);
      QELbase::release(copies);
      throw;
    }
    *names = copies;
    return n;
  });
}

bool ParamList::splitPath(TLabelArg path, TLabel* first, TLabel* rest) {
  if (!path.data()) {
    QELbase::exit(QELbase::kFatalExitCode, "ERROR:  ParamList::splitPath:  path was a NULL string");
  }
  const PathParts parts(path);
  if (!parts.split()) {
    first->clear();
    rest->setLabel(parts.first());
    return false;
  }
  first->setLabel(parts.first());
  rest->setLabel(parts.rest());
  return true;
}

bool ParamList::isListCode(uint32_t typeCode) {
  switch (typeCode) {
    case 12:
    case 17:
    case 22:
    case 59:
    case 70:
      return true;
    default:
      return false;
  }
}

QELapi::ParamList* ParamList::asList(QELapi::Param* param) {
  return param && isListCode(param->typeCode()) ? static_cast<QELapi::ParamList*>(param) : nullptr;
}

const QELapi::ParamList* ParamList::asList(const QELapi::Param* param) {
  return param && isListCode(param->typeCode()) ? static_cast<const QELapi::ParamList*>(param) : nullptr;
}

ParamList* ParamList::fromApi(const QELapi::Param* param) {
  const QELapi::ParamList* list = asList(param);
  if (!list || !liveLists().contains(list)) return nullptr;
  return const_cast<ParamList*>(static_cast<const ParamList*>(list));
}

namespace {

// Appends the length units of text at out when they are units of type C
// (or there are none); false for another encoding.
template <class C>
bool appendUnits(C*& out, const TLabel& text, int32_t length) {
  if (length == 0) return true;
  if (text.encoding() != (sizeof(C) == 1 ? QELapi::kNarrow : QELapi::kWide)) return false;
  std::copy_n(static_cast<const C*>(text.data()), length, out);
  out += length;
  return true;
}

// "<parent><name>/" into a buffer of its size, when parent and name both
// have the buffer's units.
template <class C>
bool joinUnits(void* buffer, const TLabel& parentPath, int32_t parentLength, const TLabel& name,
               int32_t nameLength) {
  C* out = static_cast<C*>(buffer);
  if (!appendUnits(out, parentPath, parentLength) || !appendUnits(out, name, nameLength)) return false;
  out[0] = C('/');
  out[1] = 0;
  return true;
}

}  // namespace

TLabelPtrRet ParamList::childPath(const TLabel& parentPath, const TLabel& name) {
  const bool narrow = parentPath.encoding() != QELapi::kWide && name.encoding() != QELapi::kWide;
  TLabel path(narrow ? QELapi::kNarrow : QELapi::kWide, nullptr, 0, true);
  // Every list read builds a path per child: one buffer of the final size,
  // filled by plain copies, unit by unit when no conversion is needed.
  const int32_t parentLength = parentPath.length();
  const int32_t nameLength = name.length();
  void* buffer = path.reserve(parentLength + nameLength + 2, path.encoding(), false);
  const bool joined = narrow ? joinUnits<char>(buffer, parentPath, parentLength, name, nameLength)
                             : joinUnits<char16_t>(buffer, parentPath, parentLength, name, nameLength);
  if (!joined) {
    int32_t position = 0;
    path.writeAt(&position, TLabelArg(parentPath));
    path.writeAt(&position, TLabelArg(name));
    path.writeAt(&position, TLabelArg("/"));
  }
  return TLabelPtrRet(path);
}

ParamList::QueryPath::QueryPath(QELapi::TextRef format, va_list args) {
  if (isEmptyText(format)) {
    const auto* path = va_arg(args, const QELapi::TString*);
    if (path) m_text.setBuffer(path->encoding(), path->data(), 0, false);
    return;
  }
  m_text.setBuffer(format.encoding, nullptr, 0, true);
  m_text.vformat(TLabelArg(format), args);
}

ParamList::PathParts::PathParts(const TLabel& path) {
  if (path.encoding() == QELapi::kNarrow && path.data()) splitText(static_cast<const char*>(path.data()));
  if (path.encoding() == QELapi::kWide && path.data()) splitText(static_cast<const char16_t*>(path.data()));
}

template <class C>
void ParamList::PathParts::splitText(const C* text) {
  m_valid = true;
  const int32_t start = text[0] == C(kSeparator) ? 1 : 0;
  const int32_t separator = findSeparator(text, start);
  if (separator < 0) {
    view(m_first, text + start);
    return;
  }
  m_split = true;
  view(m_rest, text + separator + 1);
  const int32_t length = separator - start;
  if (length > kInlineKey) {
    m_first.setBuffer(m_rest.encoding(), nullptr, 0, true);
    TLabel whole;
    view(whole, text);
    m_first.assignRange(whole, start, separator);
    return;
  }
  C* key = reinterpret_cast<C*>(m_key);
  for (int32_t i = 0; i < length; ++i) key[i] = text[start + i];
  key[length] = 0;
  view(m_first, key);
}

ParamList::ReadLevel::ReadLevel() { ++t_readDepth; }

ParamList::ReadLevel::~ReadLevel() { --t_readDepth; }

bool ParamList::ReadLevel::allowed() const { return t_readDepth <= kMaxReadDepth; }

// Codes that no writer stores: the creation codes of text keywords (the
// lists 59 and 70, the builders and texts from 100000 up), the node of old
// content files (22), and codes beyond the signed range, which the registry
// would take for keywords it does not know.
bool ParamList::storedCodeAllowed(uint32_t code) {
  if (code > uint32_t(std::numeric_limits<int32_t>::max())) return false;
  return code != 22 && code != 59 && code != 70 && code < 100000;
}
