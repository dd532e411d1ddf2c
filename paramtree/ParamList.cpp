#include "paramtree/ParamList.h"

#include <algorithm>
#include <limits>
#include <new>

#include "base/Exit.h"
#include "base/HashTable.h"
#include "base/LiveAddresses.h"

namespace {

constexpr char16_t kSeparator = u'/';
constexpr char16_t kEscape = u'\\';

// Never destroyed: lists in static storage may outlive any other static.
// The library's own live lists, so that a list a host implemented is never
// called through the library's slots: their faces are kept.
QELbase::LiveAddresses& liveLists() {
  alignas(QELbase::LiveAddresses) static unsigned char storage[sizeof(QELbase::LiveAddresses)];
  static QELbase::LiveAddresses* lists = new (storage) QELbase::LiveAddresses();
  return *lists;
}

const QELapi::ParamList* faceOf(const ParamList* list) { return list; }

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

ParamList::ParamList(Kind kind) : m_kind(kind) { liveLists().add(faceOf(this)); }

ParamList::ParamList(const ParamList& other)
    : QELapi::ParamList(other), QELbase::Allocated(), m_kind(other.m_kind) {
  liveLists().add(faceOf(this));
}

ParamList::~ParamList() { liveLists().remove(faceOf(this)); }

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
