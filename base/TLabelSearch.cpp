// Comparison, search and editing of TLabel.
//
// Edits work in the string's own encoding: a searched text in the wider
// encoding is narrowed exactly when every unit fits a byte, and cannot occur
// otherwise, so an edit never changes the string's encoding or escapes a
// character it did not touch.
#include <algorithm>
#include <climits>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>

#include "base/TLabel.h"

using QELapi::kNarrow;
using QELapi::kWide;
using QELapi::TextRef;

namespace {

template <class T>
using Units = std::basic_string<T, std::char_traits<T>, QELbase::HookAllocator<T>>;

// An empty string counts as text; null and unknown encodings do not. viewOf relies on this test
// having been made, because it reads the data without checking it.
bool hasText(const TLabel& s) { return s.data() && (s.encoding() == kNarrow || s.encoding() == kWide); }

// Folding covers the 26 ASCII letters only and ignores the locale: 65 becomes 97, while accented
// letters keep their value and differ by case even in comparisons that ignore case.
uint32_t lowerAscii(uint32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
uint32_t upperAscii(uint32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
bool isBlank(uint32_t c) { return c == ' ' || c == '\t'; }
bool isDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// Compares at most n units, or up to the terminator when n is negative, and returns exactly -1, 0
// or 1. Null sorts before any text, the empty one included. Units of different widths compare by
// value, so the byte 0xE9 equals the wide unit 0x00E9.
template <class A, class B>
int32_t compareKernel(const A* a, const B* b, bool ignoreCase, int32_t n) {
  // Must come before the null test: comparing zero units is a match even if one side is null.
  if (n == 0) return 0;
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  for (int32_t i = 0; n < 0 || i < n; ++i) {
    // Where plain char is signed, 0xE9 would otherwise widen to 0xFFFFFFE9, sort after every wide
    // unit and never equal its wide counterpart.
    uint32_t x = std::make_unsigned_t<A>(a[i]);
    uint32_t y = std::make_unsigned_t<B>(b[i]);
    if (ignoreCase) {
      x = lowerAscii(x);
      y = lowerAscii(y);
    }
    if (x != y) return x < y ? -1 : 1;
    // Both units are equal at this point, so a zero means that both texts ended together. If only
    // one had ended, the line above would have ranked it lower.
    if (x == 0) return 0;
  }
  return 0;
}

// The text of a string from a start index, which is kept inside the text so
// that no comparison reads past the terminator; null for a null string or
// one without an encoding.
const void* textFrom(const TLabel& s, int32_t start) {
  if (!hasText(s)) return nullptr;
  // A start of 5 in a text of 3 characters becomes 3, the terminator, so the comparison sees an
  // empty text.
  const int32_t offset = std::clamp(start, 0, s.length());
  return static_cast<const char*>(s.data()) + offset * s.bytesPerChar();
}

// T must match the string's encoding, and the view is good only while the string's buffer stays as
// it is.
template <class T>
std::basic_string_view<T> viewOf(const TLabel& s) {
  return std::basic_string_view<T>(static_cast<const T*>(s.data()), size_t(s.length()));
}

// The text of s as characters of T; nullopt when s is null or, for 8-bit T,
// holds a unit above 255 (such a text cannot occur in an 8-bit string).
template <class T>
std::optional<Units<T>> exactUnits(const TLabel& s) {
  if (!hasText(s)) return std::nullopt;
  Units<T> out;
  out.reserve(size_t(s.length()));
  for (int32_t i = 0, n = s.length(); i < n; ++i) {
    const uint32_t c = s.charAt(i);
    // For char the limit is 255, so a text holding the unit 0x20AC is refused as a whole instead
    // of being cut down to other characters.
    if (c > uint32_t(std::numeric_limits<std::make_unsigned_t<T>>::max())) return std::nullopt;
    out += T(c);
  }
  return out;
}

// The text of s for inserting into a string of T: exact where it fits, the
// \xhhhh\ form of the whole-string rule for units an 8-bit string cannot hold.
template <class T>
Units<T> insertableUnits(const TLabel& s) {
  Units<T> out;
  for (int32_t i = 0, n = hasText(s) ? s.length() : 0; i < n; ++i) {
    const uint32_t c = s.charAt(i);
    if (sizeof(T) == 1 && c > 255) {
      // Backslash, x, four digits and backslash make seven characters; they are appended by count,
      // so no terminator is needed.
      char escape[7];
      TLabel::escapeWideChar(char16_t(c), escape);
      out.append(escape, escape + 7);
    } else {
      out += T(c);
    }
  }
  return out;
}

// Cuts the text by writing into its buffer. Callers first ask for ownership and check m_owns,
// since a borrowed text must not be written to.
void terminateAt(void* text, uint8_t encoding, int32_t index) {
  if (encoding == kNarrow) static_cast<char*>(text)[index] = 0;
  if (encoding == kWide) static_cast<char16_t*>(text)[index] = 0;
}

// A view of the characters from index on; valid while s is unchanged.
TLabelArg viewAt(const TLabel& s, int32_t index) {
  return TLabelArg(TextRef(s.encoding(), static_cast<const char*>(s.data()) + index * s.bytesPerChar()));
}

// Positions of the separator, scanned backwards from the character before
// the last place it could start; stops after n + 1. Returns the (n + 1)-th
// position, or -1 with *found set to how many there are.
template <class T>
int32_t separatorFromEnd(std::basic_string_view<T> text, std::basic_string_view<T> separator, int32_t n,
                         int32_t* found) {
  *found = 0;
  // Signed 64-bit arithmetic lets the start position below go negative when the separator is as
  // long as the text or longer, and the loop is then skipped.
  const int64_t m = int64_t(separator.size());
  if (m == 0) return -1;
  for (int64_t p = int64_t(text.size()) - m - 1; p >= 0;) {
    if (text.substr(size_t(p), size_t(m)) == separator) {
      if (++*found == n + 1) return int32_t(p);
      // Steps back by a whole separator so that overlapping matches are not counted twice.
      p -= m;
    } else {
      --p;
    }
  }
  return -1;
}

// Expects digits only between from and to. The limit applies at every step, so the 64-bit product
// cannot overflow and 99999999999 gives 2147483647; different numbers beyond the limit therefore
// come out equal.
int32_t saturatedDecimal(const TLabel& s, int32_t from, int32_t to) {
  int64_t value = 0;
  for (int32_t i = from; i < to; ++i) value = std::min<int64_t>(value * 10 + (s.charAt(i) - '0'), INT32_MAX);
  return int32_t(value);
}

}  // namespace

// ---- Comparison ----

int32_t TLabel::compareNarrow(const char* a, const char* b, bool ignoreCase, int32_t n) {
  return compareKernel(a, b, ignoreCase, n);
}
int32_t TLabel::compareWide(const char16_t* a, const char16_t* b, bool ignoreCase, int32_t n) {
  return compareKernel(a, b, ignoreCase, n);
}
int32_t TLabel::compareNarrowWide(const char* a, const char16_t* b, bool ignoreCase, int32_t n) {
  return compareKernel(a, b, ignoreCase, n);
}
int32_t TLabel::compareWideNarrow(const char16_t* a, const char* b, bool ignoreCase, int32_t n) {
  // Swapping the sides and negating gives the right order because the result is only ever -1, 0 or
  // 1.
  return -compareNarrowWide(b, a, ignoreCase, n);
}

// An encoding that is neither 8-bit nor wide gives 0 whatever the texts are, so callers should
// replace it beforehand, as compareText does.
int32_t TLabel::compareTyped(const void* a, uint8_t encodingA, const void* b, uint8_t encodingB,
                             bool ignoreCase, int32_t n) {
  auto narrow = [](const void* t) { return static_cast<const char*>(t); };
  auto wide = [](const void* t) { return static_cast<const char16_t*>(t); };
  if (encodingA == kNarrow && encodingB == kNarrow) return compareNarrow(narrow(a), narrow(b), ignoreCase, n);
  if (encodingA == kWide && encodingB == kWide) return compareWide(wide(a), wide(b), ignoreCase, n);
  if (encodingA == kNarrow && encodingB == kWide) return compareNarrowWide(narrow(a), wide(b), ignoreCase, n);
  if (encodingA == kWide && encodingB == kNarrow) return compareWideNarrow(wide(a), narrow(b), ignoreCase, n);
  return 0;
}

int32_t TLabel::compareText(TLabelArg a, TLabelArg b, bool ignoreCase, int32_t n, int32_t startA,
                            int32_t startB) {
  // A string without an encoding has no readable text: it compares as null.
  auto encodingOf = [](const TLabel& s) { return hasText(s) ? s.encoding() : uint8_t(kWide); };
  // For a string without an encoding textFrom gives null and encodingOf gives kWide; together they
  // reach the kernel's null rule instead of the 0 that compareTyped returns for unknown encodings.
  return compareTyped(textFrom(a, startA), encodingOf(a), textFrom(b, startB), encodingOf(b), ignoreCase, n);
}

// The six operators share one compareText call, so they cannot disagree about the order of two
// strings.
bool TLabel::operator==(TLabelArg other) const { return compareText(*this, std::move(other)) == 0; }
bool TLabel::operator!=(TLabelArg other) const { return compareText(*this, std::move(other)) != 0; }
bool TLabel::operator<(TLabelArg other) const { return compareText(*this, std::move(other)) < 0; }
bool TLabel::operator<=(TLabelArg other) const { return compareText(*this, std::move(other)) <= 0; }
bool TLabel::operator>(TLabelArg other) const { return compareText(*this, std::move(other)) > 0; }
bool TLabel::operator>=(TLabelArg other) const { return compareText(*this, std::move(other)) >= 0; }

// A callback in the style of qsort for arrays that hold the labels themselves; arrays of pointers
// to labels need compareLabelPtrs, which follows one more level.
int32_t TLabel::compareLabels(const void* a, const void* b) {
  return compareText(*static_cast<const TLabel*>(a), *static_cast<const TLabel*>(b));
}
int32_t TLabel::compareLabelsNoCase(const void* a, const void* b) {
  return compareText(*static_cast<const TLabel*>(a), *static_cast<const TLabel*>(b), true);
}

namespace {
// A null element of a pointer array sorts as a null string.
TLabelArg pointee(const void* element) {
  const TLabel* label = *static_cast<const TLabel* const*>(element);
  return label ? TLabelArg(*label) : TLabelArg();
}
}  // namespace

int32_t TLabel::compareLabelPtrs(const void* a, const void* b) { return compareText(pointee(a), pointee(b)); }
int32_t TLabel::compareLabelPtrsNoCase(const void* a, const void* b) {
  return compareText(pointee(a), pointee(b), true);
}

// Orders by the text before the trailing digits, then by their value: file2 comes before file10,
// since both stems have length 4 and 2 is less than 10. A result of 0 does not mean identical
// texts, because file7 and file007 tie.
int32_t TLabel::naturalCompare(TLabelArg a, TLabelArg b, bool ignoreCase) {
  // A text without trailing digits is all stem, so that texts without numbers
  // still order by their characters.
  auto split = [](const TLabel& s, int32_t* stem) {
    const int32_t value = s.trailingNumber(stem);
    // trailingNumber leaves the stem unset when it fails. The value -1 is kept, so file sorts
    // before file1 although both stems have length 4.
    if (value < 0) *stem = s.length();
    return value;
  };
  int32_t stemA = 0, stemB = 0;
  const int32_t valueA = split(a, &stemA), valueB = split(b, &stemB);
  // Only the part that is stem in both texts is compared here, which keeps digits of the numbers
  // from deciding the order character by character.
  if (int32_t order = compareText(a, b, ignoreCase, std::min(stemA, stemB))) return order;
  if (stemA != stemB) return stemA < stemB ? -1 : 1;
  if (valueA != valueB) return valueA < valueB ? -1 : 1;
  return 0;
}

// Returns 0 for equal paths, with one closing separator ignored, and otherwise a negative value if
// a comes first. With descendants set, the size tells the relation: 1 for unrelated paths, 2 for a
// direct child, 3 for anything deeper. C:\a against C:\a\b gives -2, against C:\a\b\c it gives -3,
// and against C:\ab it gives -1.
int32_t TLabel::comparePaths(TLabelArg a, TLabelArg b, bool descendants, char16_t separator, bool backslash,
                             bool ignoreCase) {
  if (backslash) {
    // The backslash mode overrides both the separator and the case argument passed in.
    separator = u'\\';
    ignoreCase = true;
  }
  // Folds to upper case, whereas compareText folds to lower. The characters between Z and a, such
  // as the underscore, therefore sort after letters here and before them there, so a list sorted
  // by one must not be searched with the other.
  auto fold = [ignoreCase](uint32_t c) { return ignoreCase ? upperAscii(c) : c; };
  const int32_t lengthA = hasText(a) ? a.length() : 0, lengthB = hasText(b) ? b.length() : 0;
  int32_t i = 0;
  for (; i < lengthA && i < lengthB; ++i) {
    const uint32_t x = fold(a.charAt(i)), y = fold(b.charAt(i));
    if (x != y) return x > y ? 1 : -1;
  }
  if (lengthA == lengthB) return 0;
  const bool shortIsA = lengthA < lengthB;
  const TLabel& longer = shortIsA ? b : a;
  const TLabel& shorter = shortIsA ? a : b;
  const int32_t longLength = std::max(lengthA, lengthB);
  const int32_t sign = shortIsA ? -1 : 1;
  int32_t position = i;
  // If the shorter path is empty or already ends in a separator, the rest of the longer one is
  // below it. Otherwise the longer must continue with a separator; without this test C:\ab would
  // pass for a child of C:\a.
  if (i == 0 || shorter.charAt(i - 1) != separator) {
    if (longer.charAt(i) != separator) return sign;
    position = i + 1;
    if (position == longLength) return 0;
  }
  if (!descendants) return sign;
  for (int32_t j = position; j < longLength - 1; ++j) {
    if (longer.charAt(j) == separator) return 3 * sign;
  }
  return 2 * sign;
}

// ---- Search and tests ----

int32_t TLabel::find(int32_t start, TLabelArg text) const {
  if (!hasText(*this)) return -1;
  const int32_t n = length();
  // A start equal to the length is allowed: an empty text is found there, at the very end.
  if (start < 0 || start > n) return -1;
  if (!hasText(text)) return start;
  // Both views below must have the same unit type, so the searched text takes on this string's
  // encoding.
  text.convertTo(m_encoding);
  size_t at = m_encoding == kNarrow ? viewOf<char>(*this).find(viewOf<char>(text), size_t(start))
                                    : viewOf<char16_t>(*this).find(viewOf<char16_t>(text), size_t(start));
  return at == std::string_view::npos ? -1 : int32_t(at);
}

bool TLabel::startsWith(TLabelArg text, bool ignoreCase) const {
  if (!m_text) return false;
  // The length is read before text is moved into the comparison.
  const int32_t n = text.length();
  return n == 0 || (n <= length() && compareText(*this, std::move(text), ignoreCase, n) == 0);
}

bool TLabel::endsWith(TLabelArg text, bool ignoreCase) const {
  if (!m_text) return false;
  const int32_t n = text.length(), total = length();
  // The comparison starts n characters before the end: for report.txt and .txt it starts at 10 - 4
  // = 6.
  return n == 0 || (n <= total && compareText(*this, std::move(text), ignoreCase, n, total - n, 0) == 0);
}

// Returns the number made of the closing digits, or -1 if there is none. With a prefix the text
// must be the prefix, one space and digits up to the end: for the prefix Copy, Copy 12 gives 12,
// while Copy x2 gives -1. The prefix alone gives 1 and leaves *start unwritten.
int32_t TLabel::trailingNumber(int32_t* start, const TLabel* prefix, bool ignoreCase) const {
  const int32_t n = length();
  int32_t digitsAt = 0;
  if (prefix) {
    if (!startsWith(*prefix, ignoreCase)) return -1;
    const int32_t prefixLength = prefix->length();
    // The prefix alone counts as the first of a numbered series.
    if (prefixLength == n) return 1;
    if (charAt(prefixLength) != ' ') return -1;
    digitsAt = prefixLength + 1;
  }
  if (n < 1) return -1;
  int32_t i = n;
  while (i > 0 && isDigit(charAt(i - 1))) --i;
  // With a prefix the digits must begin right after the single space, which rejects a second space
  // or any other character in between.
  if (i == n || (prefix && i != digitsAt)) return -1;
  if (start) *start = i;
  return saturatedDecimal(*this, i, n);
}

// Cuts only the digits, so Item 12 returns 12 and leaves Item with its space. If the buffer cannot
// be owned, the value is still returned but the text stays whole.
int32_t TLabel::stripTrailingNumber() {
  int32_t start = 0;
  const int32_t value = trailingNumber(&start);
  if (value < 0) return -1;
  // start is an index and not a pointer, so it still holds if taking ownership moves the text to
  // another buffer.
  setOwnsBuffer(true);
  if (m_owns) terminateAt(m_text, m_encoding, start);
  return value;
}

// ---- Editing ----

namespace {

// Compacts text in place, dropping each marker and keeping one of a doubled
// pair; returns the new length.
template <class T>
int32_t removeMarkers(T* text, int32_t length, std::basic_string_view<T> marker) {
  const std::basic_string_view<T> all(text, size_t(length));
  auto markerAt = [&](size_t i) { return all.substr(i, marker.size()) == marker; };
  // out does not overtake in, so the compaction overwrites only units already read. With the
  // marker &, a&&b&c becomes a&bc and the length goes from 6 to 4.
  size_t in = 0, out = 0;
  while (in < all.size()) {
    if (markerAt(in)) {
      in += marker.size();
      if (in < all.size() && markerAt(in)) {
        for (T c : marker) text[out++] = c;
        in += marker.size();
      }
    } else {
      text[out++] = text[in++];
    }
  }
  text[out] = 0;
  return int32_t(out);
}

template <class T>
bool containsMarker(const TLabel& s, std::basic_string_view<T> marker) {
  return viewOf<T>(s).find(marker) != std::basic_string_view<T>::npos;
}

// kStart marks a unit that gets the insert before it, and kInside the rest of a match, so that no
// later match may begin within it.
enum Mark : uint8_t { kFree = 0, kStart = 1, kInside = 2 };

// The text with insert placed before every occurrence of the searched
// strings; the insert count comes from the final marks, so the result is
// always exactly as long as what it holds.
template <class T>
std::optional<Units<T>> escapedText(const TLabel& s, const TLabel* strings, int32_t first, int32_t count) {
  const std::basic_string_view<T> text = viewOf<T>(s);
  QELbase::Vector<uint8_t> marks(text.size(), kFree);
  for (int32_t k = first; k < count; ++k) {
    const std::optional<Units<T>> searched = exactUnits<T>(strings[k]);
    // An empty search text would match at every position and keep the loop below from advancing;
    // one that does not fit the encoding cannot occur.
    if (!searched || searched->empty()) continue;
    for (size_t at = text.find(*searched); at != text.npos;
         at = text.find(*searched, at + searched->size())) {
      // Earlier entries take precedence at a shared start. A later match that begins on a free
      // unit can still cover an earlier start and turn it into kInside, so the starts are counted
      // only once all marks are set.
      if (marks[at] != kFree) continue;
      marks[at] = kStart;
      std::fill_n(marks.begin() + ptrdiff_t(at) + 1, searched->size() - 1, kInside);
    }
  }
  const size_t starts = size_t(std::count(marks.begin(), marks.end(), kStart));
  if (starts == 0) return std::nullopt;
  const Units<T> insert = insertableUnits<T>(strings[0]);
  // Dividing avoids an overflowing product and keeps the result, with its terminator, within
  // INT32_MAX units. The size test guards the division when the insert is empty.
  if (insert.size() && starts > (size_t(INT32_MAX - 1) - text.size()) / insert.size()) throw std::bad_alloc();
  Units<T> out;
  out.reserve(text.size() + starts * insert.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (marks[i] == kStart) out += insert;
    out += text[i];
  }
  return out;
}

}  // namespace

// Drops single markers and reduces a doubled one to one, working on the string's own units. The
// marker is copied into separate units first, so it does not change while the text is compacted.
void TLabel::removeAll(TLabelArg marker) {
  if (!hasText(*this) || !hasText(marker)) return;
  // The tag's value is unused; its type tells the generic lambda which unit type to work with.
  auto run = [this](auto tag, const auto& units) {
    using T = decltype(tag);
    const std::basic_string_view<T> view(units);
    // Checked before ownership is requested, so a string without the marker is left as it is.
    if (view.empty() || !containsMarker<T>(*this, view)) return;
    setOwnsBuffer(true);
    if (m_owns) removeMarkers(static_cast<T*>(m_text), length(), view);
  };
  if (m_encoding == kNarrow) {
    if (auto units = exactUnits<char>(marker)) run(char(), *units);
  } else if (auto units = exactUnits<char16_t>(marker)) {
    run(char16_t(), *units);
  }
}

void TLabel::escapeWith(const TLabel* strings, int32_t count, bool skipFirst) {
  if (!hasText(*this) || !strings || count <= 0) return;
  auto install = [this](const auto& text) {
    using T = typename std::decay_t<decltype(text)>::value_type;
    const uint32_t needed = uint32_t(text.size() + 1);
    // The capacity is counted in units and includes the terminator. The new text is complete in
    // its own storage by now, so the old buffer can be replaced or overwritten.
    if (!m_owns || m_capacity < needed) {
      installOwned(m_encoding, QELbase::allocate(uint64_t(needed) * sizeof(T)), needed);
    }
    std::copy(text.begin(), text.end(), static_cast<T*>(m_text));
    static_cast<T*>(m_text)[text.size()] = 0;
  };
  // When the first entry is not skipped, the insert is itself searched for, so an escape character
  // already in the text gets escaped as well.
  const int32_t first = skipFirst ? 1 : 0;
  if (m_encoding == kNarrow) {
    if (auto text = escapedText<char>(*this, strings, first, count)) install(*text);
  } else if (auto text = escapedText<char16_t>(*this, strings, first, count)) {
    install(*text);
  }
}

void TLabel::toUpperAscii() {
  if (!hasText(*this)) return;
  setOwnsBuffer(true);
  if (!m_owns) return;
  const int32_t n = length();
  for (int32_t i = 0; i < n; ++i) {
    if (m_encoding == kNarrow) {
      char& c = static_cast<char*>(m_text)[i];
      c = char(upperAscii(uint8_t(c)));
    } else {
      char16_t& c = static_cast<char16_t*>(m_text)[i];
      c = char16_t(upperAscii(c));
    }
  }
}

// Stores the next word of text in this string and moves *index past the blanks after it. For ab cd
// the first call gives ab and index 3, the second cd and index 5, and the third returns false with
// an empty string. Only spaces and tabs separate words.
bool TLabel::nextWord(TLabelArg text, int32_t* index) {
  const int32_t n = hasText(text) ? text.length() : 0;
  // An index outside the text is brought to its nearest end, and a null index means starting at 0.
  int32_t i = std::clamp(index ? *index : 0, 0, n);
  while (i < n && isBlank(text.charAt(i))) ++i;
  const int32_t start = i;
  while (i < n && !isBlank(text.charAt(i))) ++i;
  const int32_t end = i;
  while (i < n && isBlank(text.charAt(i))) ++i;
  if (index) *index = i;
  if (start == end) {
    assignNarrow("");
    return false;
  }
  assignRange(std::move(text), start, end);
  return true;
}

// ---- Paths and segments ----

TLabelArg TLabel::suffix(int32_t index) const {
  // An index equal to the length gives a null view, not an empty one.
  if (!hasText(*this) || index < 0 || index >= length()) return TLabelArg();
  return viewAt(*this, index);
}

// Gives the part after the separator that has n others behind it, as a view into this string. For
// a\b\c, n 0 gives c, n 1 gives b\c and n 2 the whole text; a larger n gives null. A closing
// separator is not counted.
TLabelArg TLabel::tailSegments(TLabelArg separator, int32_t n, bool startAtSeparator) const {
  if (!hasText(*this) || n < 0) return TLabelArg();
  if (hasText(separator)) separator.convertTo(m_encoding);
  int32_t found = 0, at = -1;
  const int32_t separatorLength = hasText(separator) ? separator.length() : 0;
  if (separatorLength > 0) {
    at = m_encoding == kNarrow
             ? separatorFromEnd(viewOf<char>(*this), viewOf<char>(separator), n, &found)
             : separatorFromEnd(viewOf<char16_t>(*this), viewOf<char16_t>(separator), n, &found);
  }
  if (at >= 0) return viewAt(*this, startAtSeparator ? at : at + separatorLength);
  // With exactly n separators there is no further one to cut at, and the whole text is the answer.
  return n == found ? viewAt(*this, 0) : TLabelArg();
}

TLabelArg TLabel::afterSegments(TLabelArg separator, int32_t n, bool startAtSeparator) const {
  const int32_t total = hasText(*this) ? length() : 0;
  if (total == 0 || n < 0) return TLabelArg();
  if (hasText(separator)) separator.convertTo(m_encoding);
  const int32_t separatorLength = hasText(separator) ? separator.length() : 0;
  int32_t p = 0;
  for (int32_t k = 0; k < n; ++k) {
    // Position 0 stands for the start without being checked, and each search begins one character
    // later, so a leading separator is not counted: for \a\b, n 1 gives b.
    p = separatorLength == 0 ? -1 : find(p + 1, separator);
    if (p < 0) return TLabelArg();
  }
  const int32_t start = startAtSeparator ? p : p + separatorLength;
  return start <= total ? viewAt(*this, start) : TLabelArg();
}

void TLabel::removeLastSegments(TLabelArg separator, int32_t n, bool keepSeparator) {
  if (!hasText(*this) || n < 0) return;
  if (n == 0) {
    const int32_t separatorLength = separator.length();
    if (keepSeparator || separatorLength == 0 || !endsWith(separator)) return;
    setOwnsBuffer(true);
    if (m_owns) terminateAt(m_text, m_encoding, length() - separatorLength);
    return;
  }
  // Ownership must come before tailSegments, whose view points into m_text; a later change of
  // buffer would make the pointer difference below meaningless.
  setOwnsBuffer(true);
  if (!m_owns) return;
  const TLabelArg tail = tailSegments(std::move(separator), n - 1, !keepSeparator);
  // The byte distance is divided by the character size to give an index. A null tail means too few
  // segments, and offset 0 then empties the text.
  const ptrdiff_t offset =
      tail.data()
          ? (static_cast<const char*>(tail.data()) - static_cast<const char*>(m_text)) / bytesPerChar()
          : 0;
  terminateAt(m_text, m_encoding, int32_t(offset));
}

int32_t TLabel::appendSeparated(TLabelArg text, TLabelArg separator) {
  if (length() > 0 && !endsWith(separator)) append(std::move(separator));
  append(std::move(text));
  return length();
}
