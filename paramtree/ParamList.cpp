#include "paramtree/ParamList.h"

#include <mutex>
#include <new>
#include <unordered_set>

#include "base/Exit.h"

namespace {

constexpr char16_t kSeparator = u'/';
constexpr char16_t kEscape = u'\\';

// The library's own live lists, so that a list a host implemented is never
// called through the library's slots.
class LiveLists {
 public:
  void add(const ParamList* list) {
    std::lock_guard lock(m_mutex);
    m_lists.insert(list);
  }
  void remove(const ParamList* list) {
    std::lock_guard lock(m_mutex);
    m_lists.erase(list);
  }
  bool contains(const ParamList* list) {
    std::lock_guard lock(m_mutex);
    return m_lists.count(list) != 0;
  }

 private:
  std::mutex m_mutex;
  std::unordered_set<const ParamList*, std::hash<const ParamList*>, std::equal_to<const ParamList*>,
                     QELbase::HookAllocator<const ParamList*>>
      m_lists;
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

// Index of the first "/" at or after start that no backslash directly
// precedes, or -1.
template <class C>
int32_t findSeparator(const C* text, int32_t start) {
  for (int32_t i = start; text[i]; ++i) {
    if (text[i] == C(kSeparator) && (i == 0 || text[i - 1] != C(kEscape))) return i;
  }
  return -1;
}

template <class C>
TLabel viewAt(const C* text, int32_t index) {
  return TLabel(sizeof(C) == 1 ? QELapi::kNarrow : QELapi::kWide, const_cast<C*>(text + index), 0, false);
}

}  // namespace

ParamList::ParamList(Kind kind) : m_kind(kind) { liveLists().add(this); }

ParamList::ParamList(const ParamList& other) : QELapi::ParamList(other), m_kind(other.m_kind) {
  liveLists().add(this);
}

ParamList::~ParamList() { liveLists().remove(this); }

bool ParamList::readText(QELapi::Creator&) { return false; }

void ParamList::writeText(std::ostream&, int32_t, QELapi::PrintOptions*) const {}

int32_t ParamList::getNameCopies(TLabel*** names) const {
  const TLabel** own = nullptr;
  const int32_t n = getNames(&own);
  *names = reinterpret_cast<TLabel**>(own);
  // Each slot is overwritten in place; a copy that throws leaves the copies
  // made so far with the caller's array freed.
  try {
    for (int32_t i = 0; i < n; ++i) (*names)[i] = QEL_NEW TLabel(*own[i]);
  } catch (...) {
    QELbase::release(own);
    *names = nullptr;
    throw;
  }
  return n;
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
  if (!list) return nullptr;
  // Only a pointer that the registry holds is ever converted, so a host's
  // object is compared but never reinterpreted.
  const auto* candidate = static_cast<const ParamList*>(list);
  return liveLists().contains(candidate) ? const_cast<ParamList*>(candidate) : nullptr;
}

TLabelPtrRet ParamList::childPath(const TLabel& parentPath, const TLabel& name) {
  const bool narrow = parentPath.encoding() != QELapi::kWide && name.encoding() != QELapi::kWide;
  TLabel path(narrow ? QELapi::kNarrow : QELapi::kWide, nullptr, 0, true);
  path.format("%Ts%Ts%s", static_cast<const QELapi::TString*>(&parentPath),
              static_cast<const QELapi::TString*>(&name), "/");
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
    m_first = viewAt(text, start);
    return;
  }
  m_split = true;
  m_rest = viewAt(text, separator + 1);
  const int32_t length = separator - start;
  if (length > kInlineKey) {
    m_first.setBuffer(m_rest.encoding(), nullptr, 0, true);
    m_first.assignRange(viewAt(text, 0), start, separator);
    return;
  }
  C* key = reinterpret_cast<C*>(m_key);
  for (int32_t i = 0; i < length; ++i) key[i] = text[start + i];
  key[length] = 0;
  m_first = viewAt(key, 0);
}

ParamList::ReadLevel::ReadLevel() { ++t_readDepth; }

ParamList::ReadLevel::~ReadLevel() { --t_readDepth; }

bool ParamList::ReadLevel::allowed() const { return t_readDepth <= kMaxReadDepth; }
