/*
 * Holds a text of 8-bit or 16-bit units behind one untyped pointer, with its capacity in units,
 * its encoding and a flag that says whether the string owns the buffer or only views it.
 * Assignments print the text into the string, while the adopting and taking functions move a
 * buffer and settle which side frees it. Conversions build the new buffer first and replace the
 * old one last, so a failed allocation leaves the text as it was. The argument and return variants
 * at the end carry a view or an owned buffer through a call, and takeOver or takeFrom picks it up
 * on the other side.
 */
#include "base/TLabel.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <istream>
#include <new>
#include <type_traits>

#include "base/TextUnits.h"

using QELapi::kNarrow;
using QELapi::kWide;
using QELapi::TextRef;
using QELtext::textLength;

namespace {

const char kEmptyNarrow[1] = {0};
const char16_t kEmptyWide[1] = {0};

template <class C>
constexpr uint8_t kEncodingOf = std::is_same_v<C, char> ? kNarrow : kWide;

// Allocates at least one unit even for n of 0 or less, so a caller can write a terminator at index
// 0. The byte count is computed in 64 bits.
template <class C>
C* allocateChars(int64_t n) {
  return static_cast<C*>(QELbase::allocate(uint64_t(std::max<int64_t>(n, 1)) * sizeof(C)));
}

// Heap copy converted by the whole-string rules, sized by a counting pass;
// *size is raised to the copy's own size. Null text: an empty buffer of
// *size, or null without a size.
template <class S, class D>
D* newConverted(const S* text, int32_t* size) {
  int32_t wanted = size ? *size : 0;
  if (!text && !size) return nullptr;
  // A null text still needs its terminator, hence 1.
  int32_t needed = 1;
  // With no destination and no room convertInto only counts, and the count includes the
  // terminator.
  if (text) QELtext::convertInto<S, D>(text, nullptr, 0, &needed);
  // The larger wish wins: a text that needs 6 units gets 10 when *size is 10, and 6 when *size is
  // 3.
  const int32_t n = std::max({needed, wanted, 1});
  D* copy = allocateChars<D>(n);
  int32_t count = 0;
  if (text) {
    QELtext::convertInto<S, D>(text, copy, n, &count);
  } else {
    copy[0] = 0;
  }
  if (size) *size = n;
  return copy;
}

// Returns the units written with the terminator. For n of 4 both "abc" and "abcd" store "abc" and
// give 4, so a result of n does not tell an exact fit from a cut. A null source stores an empty
// text and gives 1; without a destination or room nothing is written and the result is 0.
template <class C>
int32_t copyBounded(C* destination, int32_t n, const C* source) {
  if (!destination || n <= 0) return 0;
  int32_t i = 0;
  for (; source && source[i] && i < n - 1; ++i) destination[i] = source[i];
  destination[i] = 0;
  const bool cut = source && source[i] != 0;
  return cut ? n : i + 1;
}

// A fixed ASCII set, tab to carriage return and the blank, so that parsing does not depend on the
// locale.
bool isSpace(uint32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The ASCII characters of a text from an index, for the number parsers;
// other characters end the window (no number uses them).
struct NumberWindow {
  // There is no terminator: size bounds the characters, and the parsers see at most 400 of them
  // from their start index.
  char chars[400];
  int32_t size = 0;
};

NumberWindow numberWindow(const TLabel& text, int32_t from) {
  NumberWindow w;
  const int32_t n = text.length();
  for (int32_t i = from; i < n && w.size < int32_t(sizeof(w.chars)); ++i) {
    const uint32_t c = text.charAt(i);
    if (c == 0 || c > 127) break;
    w.chars[w.size++] = char(c);
  }
  return w;
}

// A start past the end becomes the length, which gives an empty window and so no number; a
// negative one becomes 0.
int32_t startIndex(const TLabel& text, const int32_t* start) {
  return start ? std::clamp(*start, 0, text.length()) : 0;
}

// 99 lies above the largest base, 36, so a test of the form digitValue(c) < base also stops at
// characters that are no digits. 'f' gives 15 and 'z' gives 35.
int32_t digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

// ---- Construction and assignment ----

TLabel::TLabel(const char* text) { setNarrow(text); }
TLabel::TLabel(const char16_t* text) { setWide(text); }
TLabel::TLabel(const QELapi::TString& other) : QELapi::TString(), QELbase::Allocated() { setString(other); }
TLabel::TLabel(const TLabel& other) : QELapi::TString(), QELbase::Allocated() { setLabel(other); }
TLabel::TLabel(TextRef text) { setRef(text); }
TLabel::TLabel(TLabelArg&& arg) { takeOver(arg); }
TLabel::TLabel(TLabelPtrArg&& arg) { takeOver(arg); }
TLabel::TLabel(TLabelPtrRet&& ret) { takeOver(ret); }

// Ownership moves as it is, so a moved view stays a view, unlike takeOver, which copies a view.
// The source ends with null text and the owning flag, the same state that clear leaves.
TLabel::TLabel(TLabel&& other) noexcept
    : QELapi::TString(),
      QELbase::Allocated(),
      m_text(other.m_text),
      m_capacity(other.m_capacity),
      m_encoding(other.m_encoding),
      m_owns(other.m_owns) {
  other.m_text = nullptr;
  other.m_capacity = 0;
  other.m_owns = 1;
}

TLabel& TLabel::operator=(const char* text) {
  setNarrow(text);
  return *this;
}
TLabel& TLabel::operator=(const char16_t* text) {
  setWide(text);
  return *this;
}
TLabel& TLabel::operator=(const TLabel& other) {
  setLabel(other);
  return *this;
}
// The self check is needed because clear would free the very buffer that is about to be taken.
TLabel& TLabel::operator=(TLabel&& other) noexcept {
  if (this != &other) {
    clear();
    m_text = other.m_text;
    m_capacity = other.m_capacity;
    m_encoding = other.m_encoding;
    m_owns = other.m_owns;
    other.m_text = nullptr;
    other.m_capacity = 0;
    other.m_owns = 1;
  }
  return *this;
}
TLabel& TLabel::operator=(TLabelArg&& arg) {
  takeOver(arg);
  return *this;
}
TLabel& TLabel::operator=(TLabelPtrArg&& arg) {
  takeOver(arg);
  return *this;
}
TLabel& TLabel::operator=(TLabelPtrRet&& ret) {
  takeOver(ret);
  return *this;
}

void TLabel::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

// The name views the literal with the owning flag off, so releaseBuffer leaves the literal alone.
const TLabel& TLabel::typeName() const {
  static const TLabel name(kNarrow, const_cast<char*>("TLabel"), 0, false);
  return name;
}

QELapi::Param* TLabel::clone() const { return QEL_COPY(*this); }

// printAt takes the encoding of the result first and that of the text third, so this makes the
// string narrow whatever it was before. Null drops the text but keeps m_encoding.
void TLabel::setNarrow(const char* text) {
  if (!text) return clear();
  printAt(kNarrow, nullptr, kNarrow, text, 0, -1, false, nullptr);
}

void TLabel::setWide(const char16_t* text) {
  if (!text) return clear();
  printAt(kWide, nullptr, kWide, text, 0, -1, false, nullptr);
}

void TLabel::setString(const QELapi::TString& other) { setRef(TextRef(other)); }
void TLabel::setLabel(const TLabel& other) { setRef(TextRef(other.m_encoding, other.m_text)); }

// A text whose encoding is neither narrow nor wide leaves the string unchanged.
void TLabel::setRef(TextRef text) {
  if (!text.text) return clear();
  if (text.encoding == kNarrow) setNarrow(static_cast<const char*>(text.text));
  if (text.encoding == kWide) setWide(static_cast<const char16_t*>(text.text));
}

// Unlike setNarrow and setWide this keeps the string's own encoding and converts the text to it.
// Null counts as the empty text; the second call has a text that is not null, so the recursion
// ends there.
void TLabel::assign(TLabelArg text) {
  if (!text.m_text) return assign(TLabelArg(kEmptyNarrow));
  printAt(m_encoding, nullptr, text.m_encoding, text.m_text, 0, -1, false, nullptr);
}

void TLabel::assignTyped(TextRef text) {
  if (!text.text) text = TextRef(kEmptyNarrow);
  // The comparison with the capacity below is strict to leave room for the terminator: 7 units fit
  // a capacity of 8, but 8 do not. A buffer adopted with capacity 0 is therefore not reused in
  // place.
  const size_t units = text.encoding == kWide ? std::char_traits<char16_t>::length(static_cast<const char16_t*>(text.text))
                                              : std::strlen(static_cast<const char*>(text.text));
  // In place when the text fits the owned buffer (one unit per unit in either
  // encoding); else into a new string first, so that a failed allocation
  // leaves this one as it was.
  const bool inPlace = m_owns && m_text && units < m_capacity;
  QELbase::noThrow([&] {
    if (inPlace) return printAt(m_encoding, nullptr, text.encoding, text.text, 0, -1, false, nullptr);
    TLabel assigned;
    assigned.m_encoding = m_encoding;
    assigned.printAt(m_encoding, nullptr, text.encoding, text.text, 0, -1, false, nullptr);
    // The old buffer is released only here, after the new text is complete, so the text may also
    // point into the old buffer. The temporary stays behind as a view and frees nothing.
    takeOverLabel(assigned);
  });
}

void TLabel::assignNarrow(const char* text) { assignTyped(TextRef(kNarrow, text)); }
void TLabel::assignWide(const char16_t* text) { assignTyped(TextRef(kWide, text)); }
void TLabel::assignWideUnits(const uint16_t* units) {
  assignTyped(TextRef(kWide, static_cast<const void*>(units)));
}
void TLabel::assignTchar(const char16_t* text) { assignWide(text); }

// A negative start counts as 0, while end goes on unchanged; 0 and -1 are the pair by which the
// whole-text assignments ask for everything. A null text empties the string.
void TLabel::assignRange(TLabelArg text, int32_t start, int32_t end) {
  if (!text.m_text) return assignNarrow(kEmptyNarrow);
  printAt(m_encoding, nullptr, text.m_encoding, text.m_text, std::max(start, 0), end, false, nullptr);
}

void TLabel::takeOver(TLabelArg& source) { takeOverLabel(source); }
void TLabel::takeOver(TLabelPtrArg& source) { takeOverLabel(source); }
void TLabel::takeOver(TLabelPtrRet& source) { takeOverLabel(source); }

// The source keeps pointing at the text as a view until it is destroyed.
void TLabel::takeOverLabel(TLabel& source) {
  if (&source == this) return;
  // A view has no buffer to give away, so its text is copied.
  if (!source.m_owns) return setLabel(source);
  // Both strings can already point at the same buffer, for example when this one viewed the
  // source; clearing then could free the text that is being taken.
  if (m_text != source.m_text) clear();
  m_text = source.m_text;
  m_capacity = source.m_capacity;
  m_encoding = source.m_encoding;
  m_owns = 1;
  // Exactly one of the two may free the buffer. The source can still be read, but only until this
  // string changes or releases its text.
  source.m_owns = 0;
}

// ---- Views and buffer management ----

void TLabel::viewNarrow(const char* text) { viewRef(TextRef(kNarrow, text)); }
void TLabel::viewWide(const char16_t* text) { viewRef(TextRef(kWide, text)); }
void TLabel::view(const QELapi::TString& other) { viewRef(TextRef(other)); }
void TLabel::viewLabel(const TLabel& other) { viewRef(TextRef(other.m_encoding, other.m_text)); }

void TLabel::viewRef(TextRef text) {
  const auto* at = static_cast<const char*>(text.text);
  const auto* own = static_cast<const char*>(m_text);
  // A view into this string's own buffer would dangle once the buffer is
  // freed; such a text is copied into place instead.
  if (m_owns && own && at >= own && at < own + byteSize()) {
    return printAt(text.encoding, nullptr, text.encoding, text.text, 0, -1, false, nullptr);
  }
  // An owned buffer is released here before the pointer to it is overwritten.
  if (at != own) clear();
  m_text = const_cast<void*>(text.text);
  m_capacity = 0;
  m_encoding = text.encoding;
  m_owns = 0;
}

void TLabel::viewFrom(TLabelArg text, int32_t start) {
  // The string takes the argument's encoding even when there is no text.
  if (!text.m_text) return viewRef(TextRef(text.m_encoding, nullptr));
  const int32_t from = std::clamp(start, 0, text.length());
  // The pointer advances in bytes, so the character index is scaled by the width of a unit.
  const TextRef tail(text.m_encoding, static_cast<const char*>(text.m_text) + from * text.bytesPerChar());
  // The argument's own buffer goes with it; then only a copy lasts.
  if (text.m_owns) return setRef(tail);
  viewRef(tail);
}

// Installs the pointer without copying. Passing the current pointer again changes only its
// description, such as its capacity or owner, and does not free it.
void TLabel::setBuffer(uint8_t encoding, void* text, uint32_t capacity, bool owns) {
  if (text != m_text) clear();
  m_text = text;
  m_capacity = capacity;
  m_encoding = encoding;
  m_owns = owns ? 1 : 0;
}

// Leaves m_text pointing at freed memory, so a caller must overwrite it at once, as clear and
// installOwned do.
void TLabel::releaseBuffer() noexcept {
  if (m_owns && m_text) QELbase::release(m_text);
}

// Null text with the owning flag set is the resting state. m_encoding survives, so a later assign
// still produces the encoding the string had.
void TLabel::clear() {
  releaseBuffer();
  m_text = nullptr;
  m_capacity = 0;
  m_owns = 1;
}

void TLabel::forget() {
  // With the pointer already null, clear finds nothing to release: the buffer lives on and is
  // someone else's to free.
  m_text = nullptr;
  clear();
}

// From here on this string frees the buffer through QELbase::release, so it must come from the
// matching allocator. The same pointer may be passed again, for example with another capacity, and
// is then not released first.
void TLabel::installOwned(uint8_t encoding, void* text, uint32_t capacity) {
  if (text != m_text) releaseBuffer();
  m_text = text;
  m_capacity = capacity;
  m_encoding = encoding;
  m_owns = 1;
}

void* TLabel::detach() {
  if (!m_text) return nullptr;
  // Turns a view into an owned copy, so that the caller gets a buffer it may free. If the string
  // still does not own its text afterwards, the result is null.
  setOwnsBuffer(true);
  void* buffer = m_owns ? m_text : nullptr;
  m_text = nullptr;
  clear();
  // Only a string that had text goes back to wide; with null text the early return leaves the
  // encoding alone.
  m_encoding = kWide;
  return buffer;
}

// Giving up ownership only drops the flag, and the buffer must then be freed elsewhere. Gaining it
// means copying: the viewed text is assigned to the string itself. A view of an unknown encoding
// stays a view.
void TLabel::setOwnsBuffer(bool owns) {
  if (owns == ownsBuffer()) return;
  if (!owns) {
    m_owns = 0;
  } else if (!m_text) {
    m_owns = 1;
  } else if (m_encoding == kNarrow) {
    setNarrow(static_cast<const char*>(m_text));
  } else if (m_encoding == kWide) {
    setWide(static_cast<const char16_t*>(m_text));
  }
}

void TLabel::adoptArg(TLabelPtrArg& arg, uint32_t capacity) {
  TLabel& source = arg;
  if (!source.m_owns) {
    setLabel(source);
    source.clear();
    return;
  }
  void* buffer = source.m_text;
  // kArgCapacity stands for the capacity that the argument itself records.
  const uint32_t size = capacity == kArgCapacity ? source.m_capacity : capacity;
  // The argument must lose the pointer, or its destructor would free the buffer that this string
  // now owns.
  source.m_text = nullptr;
  source.m_capacity = 0;
  installOwned(source.m_encoding, buffer, size);
}

// The caller gives no size, so the capacity is recorded as 0 and the next assignTyped allocates a
// new buffer instead of writing into this one.
void TLabel::adoptNarrow(char* buffer) { installOwned(kNarrow, buffer, 0); }
void TLabel::adoptWide(char16_t* buffer) { installOwned(kWide, buffer, 0); }

void TLabel::adopt(QELapi::TString& other) {
  if (!other.ownsBuffer()) return setString(other);
  // The encoding has to be read before detach, since TLabel's detach resets it to wide.
  const uint8_t encoding = other.encoding();
  installOwned(encoding, other.detach(), 0);
}

// Moves the buffer like takeOverLabel, but the source ends with null text instead of a view, so it
// can live on without depending on this string.
void TLabel::takeFrom(TLabel& source) {
  if (&source == this) return;
  if (!source.m_owns) return setLabel(source);
  installOwned(source.m_encoding, source.m_text, source.m_capacity);
  source.m_text = nullptr;
  source.m_capacity = 0;
}

// Encoding 0 means the current one; any other value besides narrow and wide gives null and changes
// nothing.
void* TLabel::reserve(int32_t n, uint8_t encoding, bool keep) {
  if (encoding == 0) encoding = m_encoding;
  if (encoding == kNarrow) return reserveNarrow(n, keep);
  if (encoding == kWide) return reserveWide(n, keep);
  return nullptr;
}

namespace {

template <class O>
O* reserveIn(TLabel& label, int32_t n, bool keep) {
  O* buffer = allocateChars<O>(n);
  // Makes the buffer a valid empty text even when the old one is not kept.
  buffer[0] = 0;
  if (keep && label.data()) {
    if (label.encoding() == kNarrow) {
      // The label still holds its old buffer at this point; reserveAs replaces it only after this
      // copy is made.
      TLabel::printInto(buffer, n, static_cast<const char*>(label.data()), -1, false, nullptr);
    } else if (label.encoding() == kWide) {
      TLabel::printInto(buffer, n, static_cast<const char16_t*>(label.data()), -1, false, nullptr);
    }
  }
  return buffer;
}

}  // namespace

template <class C>
C* TLabel::reserveAs(int32_t n, bool keep) {
  // Asking for no room drops the text but still switches the encoding, so later assignments follow
  // it.
  if (n <= 0) {
    clear();
    m_encoding = kEncodingOf<C>;
    return nullptr;
  }
  // The new buffer must be complete before installOwned, which releases the text that it was
  // copied from.
  C* buffer = reserveIn<C>(*this, n, keep);
  installOwned(kEncodingOf<C>, buffer, uint32_t(n));
  return buffer;
}

char* TLabel::reserveNarrow(int32_t n, bool keep) { return reserveAs<char>(n, keep); }

char16_t* TLabel::reserveWide(int32_t n, bool keep) { return reserveAs<char16_t>(n, keep); }

// ---- Access and conversion ----

QEL_UNTRACED int32_t TLabel::length() const {
  // No field stores the length, so each call measures the text again; loops should fetch it once,
  // as numberWindow does.
  if (!m_text) return 0;
  if (m_encoding == kNarrow) return textLength(static_cast<const char*>(m_text));
  if (m_encoding == kWide) return textLength(static_cast<const char16_t*>(m_text));
  return 0;
}

// Counts the terminator: "abc" takes 4 bytes narrow and 8 wide, and an empty text still takes one
// unit. Only null text gives 0.
int32_t TLabel::byteSize() const { return m_text ? (length() + 1) * bytesPerChar() : 0; }

// The width that the characters need, not the one they are stored in: a wide text with every unit
// below 256 gives 1.
int32_t TLabel::charWidth() const {
  if (m_encoding != kWide || !m_text) return 1;
  for (const char16_t* p = static_cast<const char16_t*>(m_text); *p; ++p) {
    if (*p >= 256) return 2;
  }
  return 1;
}

bool TLabel::charEquals(int32_t index, uint32_t code) const {
  // The index is not compared with the length, so the caller must keep it within the text and its
  // terminator.
  if (!m_text) return false;
  // 8-bit characters compare as signed bytes, so 128 to 255 never match.
  if (m_encoding == kNarrow) return int64_t(static_cast<const signed char*>(m_text)[index]) == int64_t(code);
  if (m_encoding == kWide) return static_cast<const char16_t*>(m_text)[index] == code;
  return false;
}

// With emptyForNull a null string yields the shared empty text and is itself left unchanged.
// Otherwise the string is converted in place, so pointers to its earlier text may no longer hold.
char* TLabel::narrowText(bool emptyForNull) {
  if (emptyForNull && !m_text) return const_cast<char*>(kEmptyNarrow);
  return toNarrow();
}

char16_t* TLabel::wideText(bool emptyForNull) {
  if (emptyForNull && !m_text) return const_cast<char16_t*>(kEmptyWide);
  return toWide();
}

char* TLabel::toNarrow() {
  convertTo(kNarrow);
  // After a failed conversion the encoding is still the old one; the result is then null instead
  // of a pointer of the wrong type.
  return m_encoding == kNarrow ? static_cast<char*>(m_text) : nullptr;
}

char16_t* TLabel::toWide() {
  convertTo(kWide);
  return m_encoding == kWide ? static_cast<char16_t*>(m_text) : nullptr;
}

void TLabel::convertTo(uint8_t encoding) {
  const bool narrowing = encoding == kNarrow && m_encoding == kWide;
  const bool widening = encoding == kWide && m_encoding == kNarrow;
  if (!narrowing && !widening) return;
  // Without text there is nothing to convert, and changing the encoding is enough.
  if (!m_text) {
    m_encoding = encoding;
    return;
  }
  QELbase::noThrow([&] {
    // The old capacity goes in as the least size, so a buffer of 64 units keeps 64 after
    // conversion even if the text needs 6.
    int32_t size = int32_t(std::min<uint32_t>(m_capacity, INT32_MAX));
    void* converted = narrowing
                          ? static_cast<void*>(newNarrowOfWide(static_cast<const char16_t*>(m_text), &size))
                          : static_cast<void*>(newWideOfNarrow(static_cast<const char*>(m_text), &size));
    // The string owns the converted text even when it only viewed the original, which stays
    // untouched.
    installOwned(encoding, converted, uint32_t(size));
  });
}

// A copy that fails leaves the string as it was and gives null.
template <class C>
C* TLabel::releaseAs() {
  return QELbase::noThrow<C*>(nullptr, [&] {
    C* out = nullptr;
    // Only an owned buffer already in the wanted encoding can leave as it is. A view or the other
    // encoding gives a new buffer, so in each case the caller owns the result.
    if (m_text && m_encoding == kEncodingOf<C> && m_owns) {
      out = static_cast<C*>(m_text);
      // Keeps the clear below from freeing the buffer that is being handed out.
      m_text = nullptr;
    } else if (m_text && m_encoding == kNarrow) {
      out = newConverted<char, C>(static_cast<const char*>(m_text), nullptr);
    } else if (m_text && m_encoding == kWide) {
      out = newConverted<char16_t, C>(static_cast<const char16_t*>(m_text), nullptr);
    }
    clear();
    return out;
  });
}

char* TLabel::releaseNarrow() { return releaseAs<char>(); }

char16_t* TLabel::releaseWide() { return releaseAs<char16_t>(); }

namespace {

// Writes the text at *position and moves *position past its terminator. With a size of 10 and a
// position of 4, "abc" has room for 6, counts 4 and leaves 8. Null text is written as an empty
// one.
template <class D>
bool copyLabelTo(const TLabel& label, D* buffer, int32_t size, int32_t* position) {
  int32_t at = position ? std::max(*position, 0) : 0;
  const int32_t room = buffer ? std::max(size - at, 0) : 0;
  // Without room convertInto gets no destination and only counts; the position still advances,
  // which is how newCopyOf learns the size.
  D* out = room > 0 ? buffer + at : nullptr;
  int32_t count = 1;
  bool fitted = true;
  if (label.data() && label.encoding() == kNarrow) {
    fitted = QELtext::convertInto<char, D>(static_cast<const char*>(label.data()), out, room, &count);
  } else if (label.data() && label.encoding() == kWide) {
    fitted = QELtext::convertInto<char16_t, D>(static_cast<const char16_t*>(label.data()), out, room, &count);
  } else {
    fitted = QELtext::convertInto<char, D>(kEmptyNarrow, out, room, &count);
  }
  if (position) *position = at + count;
  return fitted && at + count <= size;
}

// The first pass only measures and the second writes. A null string gives an empty copy, unlike
// releaseAs, which gives null for it; here null means that the allocation failed.
template <class C>
C* newCopyOf(const TLabel& label) {
  return QELbase::noThrow<C*>(nullptr, [&] {
    int32_t size = 0;
    copyLabelTo(label, static_cast<C*>(nullptr), 0, &size);
    C* copy = allocateChars<C>(size);
    int32_t position = 0;
    copyLabelTo(label, copy, size, &position);
    return copy;
  });
}

}  // namespace

char* TLabel::newNarrowCopy() const { return newCopyOf<char>(*this); }

char16_t* TLabel::newWideCopy() const { return newCopyOf<char16_t>(*this); }

bool TLabel::copyNarrowTo(char* buffer, int32_t size, int32_t* position) const {
  return copyLabelTo(*this, buffer, size, position);
}

bool TLabel::copyWideTo(char16_t* buffer, int32_t size, int32_t* position) const {
  return copyLabelTo(*this, buffer, size, position);
}

char16_t* TLabel::releaseTchar() { return releaseWide(); }
char16_t* TLabel::tcharText(bool emptyForNull) { return wideText(emptyForNull); }
char16_t* TLabel::toTchar() { return toWide(); }
// Unlike the neighbouring functions this one does not convert: the pointer may be to narrow text,
// so the encoding has to be checked.
void* TLabel::tcharData() const { return data(); }
char16_t* TLabel::newTcharCopy() const { return newWideCopy(); }

double TLabel::toDouble(int32_t* start) const {
  // *start becomes -1 only for null text. When no number is found the result is 0.0 and *start
  // keeps its value, which tells that case from a real zero.
  if (!m_text) {
    if (start) *start = -1;
    return 0.0;
  }
  const int32_t from = startIndex(*this, start);
  const NumberWindow w = numberWindow(*this, from);
  int32_t i = 0;
  while (i < w.size && isSpace(uint8_t(w.chars[i]))) ++i;
  bool negative = false;
  // The sign is consumed here because from_chars accepts no leading plus.
  if (i < w.size && (w.chars[i] == '+' || w.chars[i] == '-')) negative = w.chars[i++] == '-';
  const char* begin = w.chars + i;
  const char* end = w.chars + w.size;
  auto form = std::chars_format::general;
  if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X') &&
      digitValue(begin[2]) < 16) {
    // from_chars does not know the 0x prefix, so it is skipped. Without a hexadecimal digit after
    // it, "0x" reads as the decimal 0 and parsing stops at the x.
    begin += 2;
    form = std::chars_format::hex;
  }
  double value = 0.0;
  // from_chars would accept a minus after the sign already consumed, so "+-5" has to be refused
  // here.
  if (begin < end && (*begin == '+' || *begin == '-')) return 0.0;
  const auto [ptr, ec] = std::from_chars(begin, end, value, form);
  if (ptr == begin) return 0.0;
  if (ec == std::errc::result_out_of_range) {
    // Too large gives infinity, too small zero, as the C library does.
    const char* e =
        std::find_if(begin, ptr, [](char c) { return c == 'e' || c == 'E' || c == 'p' || c == 'P'; });
    value = (e + 1 < ptr && e[1] == '-') ? 0.0 : HUGE_VAL;
  }
  // Blanks and sign count too: "  -12.5kg" read from 0 gives -12.5 and leaves *start at 7, the
  // index of the k.
  if (start) *start = from + int32_t(ptr - w.chars);
  return negative ? -value : value;
}

int32_t TLabel::toLong(int32_t base, int32_t* start) const {
  if (!m_text) {
    if (start) *start = -1;
    return 0;
  }
  // An unusable base gives 0 and leaves *start alone, like a text without digits.
  if (base < 0 || base == 1 || base > 36) return 0;
  const int32_t from = startIndex(*this, start);
  const NumberWindow w = numberWindow(*this, from);
  int32_t i = 0;
  while (i < w.size && isSpace(uint8_t(w.chars[i]))) ++i;
  bool negative = false;
  if (i < w.size && (w.chars[i] == '+' || w.chars[i] == '-')) negative = w.chars[i++] == '-';
  // The prefix counts only with a hexadecimal digit behind it; otherwise the 0 is parsed as a
  // number of its own.
  const bool hexPrefix = i + 2 < w.size && w.chars[i] == '0' &&
                         (w.chars[i + 1] == 'x' || w.chars[i + 1] == 'X') && digitValue(w.chars[i + 2]) < 16;
  if ((base == 0 || base == 16) && hexPrefix) {
    i += 2;
    base = 16;
  } else if (base == 0) {
    // The leading 0 is not skipped, so it counts as a digit: "0" is a valid zero, and "010" gives
    // 8.
    base = i < w.size && w.chars[i] == '0' ? 8 : 10;
  }
  const int32_t first = i;
  int64_t value = 0;
  for (; i < w.size && digitValue(w.chars[i]) < base; ++i) {
    // Stopping at 2147483648, one above INT32_MAX, keeps long digit runs from overflowing 64 bits,
    // yet leaves enough to clamp either sign: "-2147483648" gives INT32_MIN and "2147483648" gives
    // INT32_MAX.
    value = std::min<int64_t>(value * base + digitValue(w.chars[i]), int64_t(INT32_MAX) + 1);
  }
  if (i == first) return 0;
  if (start) *start = from + i;
  // The range of the 32-bit long of the C library that stored files were made with.
  if (negative) return value > int64_t(INT32_MAX) ? INT32_MIN : int32_t(-value);
  return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

void TLabel::setTime(int64_t seconds, uint8_t encoding) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (encoding != kNarrow && encoding != kWide) return;
  // Civil date of a day count (days from 1970-01-01), proleptic Gregorian.
  const int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  // The day count rounds down, so this stays within 0 to 86399 before 1970 as well: -1 second is
  // day -1, second 86399, or 23:59:59 on 31 December 1969.
  const int64_t secondOfDay = seconds - days * 86400;
  // Shifts the count to start on 1 March of year 0. With years that begin in March the leap day
  // comes last and does not disturb the month arithmetic.
  const int64_t z = days + 719468;
  // An era is 400 years or 146097 days; the adjustment for negative z makes the division round
  // down.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Year within the era, 0 to 399, with the leap days taken out. For 1970-01-01 doe is 135080,
  // which gives yoe 369, and then doy 306 and mp 10.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March as 0, so 10 is January and 11 February.
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, hence the added 1: 369 + 1600 + 1
  // = 1970.
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  // Drops the old text and sets the encoding before the date is formatted, for example as "01 Jan
  // 1970 00:00:00".
  reserve(128, encoding, false);
  format("%02d %s %d %02d:%02d:%02d", int32_t(day), kMonths[month - 1], int32_t(year),
         int32_t(secondOfDay / 3600), int32_t(secondOfDay / 60 % 60), int32_t(secondOfDay % 60));
}

std::istream& operator>>(std::istream& in, TLabel& text) {
  char word[1024];
  if (in >> word) text.setNarrow(word);
  return in;
}

// ---- Static functions on C strings ----

char* TLabel::dupNarrow(const char* text, int32_t* size) { return newConverted<char, char>(text, size); }
char16_t* TLabel::dupWide(const char16_t* text, int32_t* size) {
  return newConverted<char16_t, char16_t>(text, size);
}
char* TLabel::newNarrowOfWide(const char16_t* text, int32_t* size) {
  return newConverted<char16_t, char>(text, size);
}
char16_t* TLabel::newWideOfNarrow(const char* text, int32_t* size) {
  return newConverted<char, char16_t>(text, size);
}

int32_t TLabel::copyNarrowBounded(char* destination, int32_t n, const char* source) {
  return copyBounded(destination, n, source);
}
int32_t TLabel::copyWideBounded(char16_t* destination, int32_t n, const char16_t* source) {
  return copyBounded(destination, n, source);
}

// A null source converts as the empty text, as in narrowInto.
bool TLabel::widenInto(const char* source, char16_t* destination, int32_t n, int32_t* count) {
  return QELtext::convertInto<char, char16_t>(source ? source : kEmptyNarrow, destination, n, count);
}
bool TLabel::narrowInto(const char16_t* source, char* destination, int32_t n, int32_t* count) {
  return QELtext::convertInto<char16_t, char>(source ? source : kEmptyWide, destination, n, count);
}

int32_t TLabel::narrowIntoBounded(char* destination, int32_t n, const char16_t* source) {
  int32_t count = 0;
  narrowInto(source, destination, n, &count);
  // The count can exceed n, so it is capped; a cut text then reports n, as in copyBounded.
  return std::min(n, count);
}
int32_t TLabel::widenIntoBounded(char16_t* destination, int32_t n, const char* source) {
  int32_t count = 0;
  widenInto(source, destination, n, &count);
  return std::min(n, count);
}

int32_t TLabel::copyTypedBounded(void* destination, uint8_t destinationEncoding, int32_t n,
                                 const void* source, uint8_t sourceEncoding) {
  // This function does not convert: with different encodings it leaves the destination untouched
  // and returns 0. convertTyped handles mixed pairs.
  if (destinationEncoding != sourceEncoding) return 0;
  if (sourceEncoding == kNarrow) {
    return copyNarrowBounded(static_cast<char*>(destination), n, static_cast<const char*>(source));
  }
  if (sourceEncoding == kWide) {
    return copyWideBounded(static_cast<char16_t*>(destination), n, static_cast<const char16_t*>(source));
  }
  return 0;
}

bool TLabel::convertTyped(const void* source, uint8_t sourceEncoding, void* destination,
                          uint8_t destinationEncoding, int32_t n, int32_t* count) {
  // Each pointer is prepared in both types, and only the pair that matches the encodings is used.
  // An unknown encoding gives false and leaves *count alone.
  auto* narrowOut = static_cast<char*>(destination);
  auto* wideOut = static_cast<char16_t*>(destination);
  const auto* narrowIn = source ? static_cast<const char*>(source) : kEmptyNarrow;
  const auto* wideIn = source ? static_cast<const char16_t*>(source) : kEmptyWide;
  if (sourceEncoding == kNarrow && destinationEncoding == kNarrow) {
    return QELtext::convertInto<char, char>(narrowIn, narrowOut, n, count);
  }
  if (sourceEncoding == kNarrow && destinationEncoding == kWide) {
    return QELtext::convertInto<char, char16_t>(narrowIn, wideOut, n, count);
  }
  if (sourceEncoding == kWide && destinationEncoding == kNarrow) {
    return QELtext::convertInto<char16_t, char>(wideIn, narrowOut, n, count);
  }
  if (sourceEncoding == kWide && destinationEncoding == kWide) {
    return QELtext::convertInto<char16_t, char16_t>(wideIn, wideOut, n, count);
  }
  return false;
}

void TLabel::escapeWideChar(char16_t unit, char* out) { QELtext::escapeUnit(unit, out); }

// ---- Variants ----

TLabelArg::TLabelArg(const char* text) : TLabel(kNarrow, const_cast<char*>(text), 0, false) {}
// An argument built from a text only views it, so the text must outlive the argument. The
// const_cast is there for the constructor's untyped pointer.
TLabelArg::TLabelArg(const char16_t* text) : TLabel(kWide, const_cast<char16_t*>(text), 0, false) {}
TLabelArg::TLabelArg(const QELapi::TString& other) : TLabel(other.encoding(), other.data(), 0, false) {}
TLabelArg::TLabelArg(TextRef text) : TLabel(text.encoding, const_cast<void*>(text.text), 0, false) {}
// A copy views the same text even when the other argument owns it, so it must not outlive that
// owner.
TLabelArg::TLabelArg(const TLabelArg& other) : TLabel(other.encoding(), other.data(), 0, false) {}
TLabelArg::TLabelArg(TLabelArg&& other) noexcept
    : TLabel(other.encoding(), other.data(), other.capacity(), false) {
  // Ownership passes to the new argument, and the other stays behind as a view of the same text.
  m_owns = other.m_owns;
  other.m_owns = 0;
}
// Here the argument can own its buffer, the case in which viewFrom must copy instead of view.
TLabelArg::TLabelArg(TLabelPtrRet&& ret) { takeOver(ret); }
// Repeated in each variant so that destroyObject gets a pointer of the variant's own type.
void TLabelArg::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

TLabelPtrArg::TLabelPtrArg(uint8_t encoding, void* buffer, uint32_t capacity)
    : TLabel(encoding, buffer, capacity, true) {}
// Empties the given string when it owns its text; the text of a view is copied and the view stays.
TLabelPtrArg::TLabelPtrArg(TLabel& from) { takeFrom(from); }
// Picks the TLabel constructor for TLabelPtrArg, which goes through takeOver and leaves the other
// as a view.
TLabelPtrArg::TLabelPtrArg(TLabelPtrArg&& other) noexcept : TLabel(std::move(other)) {}
void TLabelPtrArg::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

// An owned buffer leaves the local string without a copy. A view is copied, since the viewed text
// may end with the function that returns.
TLabelPtrRet::TLabelPtrRet(TLabel& local) { takeFrom(local); }
TLabelPtrRet::TLabelPtrRet(TLabel&& local) { takeFrom(local); }
// The cast selects TLabel's plain move constructor instead of the one for TLabelPtrRet, so the
// source ends with null text and nothing is copied.
TLabelPtrRet::TLabelPtrRet(TLabelPtrRet&& other) noexcept : TLabel(std::move(static_cast<TLabel&>(other))) {}
void TLabelPtrRet::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

int32_t TLabel::compare(TextRef other, bool ignoreCase, int32_t count, int32_t startThis,
                        int32_t startOther) const {
  return compareText(*this, other, ignoreCase, count, startThis, startOther);
}
