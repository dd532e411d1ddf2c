/*
 * Turns a link's text into an absolute path by string work alone; nothing here checks that an
 * entry exists at the result. resolve copies the link and, when needed, the base into UTF-16
 * buffers, picks the absolute, parent or relative form from the first characters, and hands the
 * finished path to store, which chooses the encoding. An empty path is the failure value, so climb
 * returns one instead of raising an error.
 */
#include "paramtree/StreamSymLink.h"

#include <new>

#include "base/Allocation.h"

namespace {

constexpr char16_t kSeparator = u'/';
constexpr char16_t kDot = u'.';

using Units = QELbase::U16String;

Units unitsOf(const TLabel& text) {
  Units out;
  const int32_t n = text.length();
  out.reserve(size_t(n > 0 ? n : 0));
  for (int32_t i = 0; i < n; ++i) out.push_back(char16_t(text.charAt(i)));
  return out;
}

bool climbsAt(const Units& link, size_t i) {
  return i + 1 < link.size() && link[i] == kDot && link[i + 1] == kDot;
}

bool endsWithSeparator(const Units& text) { return !text.empty() && text.back() == kSeparator; }

// Cuts the last component and the separator after it: /a/b/ becomes /a/,
// /a/ becomes / and / becomes empty.
void dropLastComponent(Units& path) {
  size_t end = path.size();
  if (endsWithSeparator(path)) --end;
  // For the path "/" end is 0 here, and end - 1 would wrap to npos: rfind would find the root
  // separator again and a climb could never run out.
  const size_t cut = end == 0 ? Units::npos : path.rfind(kSeparator, end - 1);
  if (cut == Units::npos) {
    path.clear();
  } else {
    path.resize(cut + 1);
  }
}

void appendPath(Units& path, const Units& link, size_t from) {
  if (!path.empty() && !endsWithSeparator(path)) path.push_back(kSeparator);
  path.append(link, from, Units::npos);
}

// A parent path: each leading ".." step climbs one list from base.
Units climb(const Units& base, const Units& link) {
  // From base "/a/b/", the link "../y" first drops to "/a/" and then gives "/a/y", while a bare
  // ".." gives "/a" without the separator.
  Units path = base;
  size_t i = 0;
  while (climbsAt(link, i)) {
    i += 2;
    dropLastComponent(path);
    if (path.empty()) return {};
    if (i == link.size()) {
      if (endsWithSeparator(path)) path.pop_back();
      return path;
    }
    // A step has to end at a separator, so "..x" gives an empty path and is not taken as a name.
    if (link[i] != kSeparator) return {};
    ++i;
  }
  appendPath(path, link, i);
  return path;
}

// 8-bit when both inputs are and every unit fits, else UTF-16.
void store(TLabel* out, const Units& units, bool narrow) {
  for (const char16_t c : units) narrow = narrow && c < 256;
  if (!narrow) {
    out->setWide(units.c_str());
    return;
  }
  QELbase::String text;
  text.reserve(units.size());
  for (const char16_t c : units) text.push_back(char(c));
  out->setNarrow(text.c_str());
}

}  // namespace

void StreamSymLink::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& StreamSymLink::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("StreamSymLink"), 0, false);
  return name;
}

QELapi::Param* StreamSymLink::clone() const { return QEL_COPY(*this); }

bool StreamSymLink::isSiblingName() const {
  const int32_t n = length();
  if (n <= 0) return true;
  if (charAt(0) == kSeparator) return false;
  // The length test keeps a lone "." a sibling name. "..x" is not one, although resolve gives
  // nothing for it.
  return !(n >= 2 && charAt(0) == kDot && charAt(1) == kDot);
}

TLabel* StreamSymLink::resolve(TLabel* out, TLabelArg base) const {
  const Units link = unitsOf(*this);
  const bool narrow = encoding() != QELapi::kWide && base.encoding() != QELapi::kWide;
  Units path;
  if (link.empty()) {
    path.clear();
  } else if (link[0] == kSeparator) {
    path = link;
  } else if (climbsAt(link, 0)) {
    path = climb(unitsOf(base), link);
  } else {
    path = unitsOf(base);
    appendPath(path, link, 0);
  }
  store(out, path, narrow);
  return out;
}

namespace QELparam {

QELapi::Param* createStreamSymLink(int32_t typeCode) {
  if (typeCode != int32_t(StreamSymLink::kTypeCode)) return nullptr;
  try {
    return QEL_NEW StreamSymLink();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace QELparam
