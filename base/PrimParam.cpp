/*
 * Implements a parameter holding one bool, integer or floating-point value, with its text form,
 * its binary stream form and its creation from a numeric type code. Text goes from readText
 * through readFrom to a reader picked at compile time by the value type, and the member changes
 * only when that read succeeds. The binary form is one field of the type's size, with bool as one
 * byte. The factories index two parallel tables by type code - 1, one for default objects and one
 * for objects built straight from stored bytes.
 */
#include "base/PrimParam.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "base/BinaryIO.h"
#include "base/TLabel.h"
#include "base/TokenStream.h"
#include "base/ValueText.h"

namespace {

using QELbase::TokenStream;

const QELapi::TString* arg(const TLabel& text) { return &text; }

// The words of the bool text form, in the order they are tried.
struct BoolWord {
  const char* word;
  bool value;
};
constexpr BoolWord kBoolWords[] = {{"true", true},   {"on", true},   {"1", true},
                                   {"false", false}, {"off", false}, {"0", false}};

bool readBool(TokenStream& text, bool& value) {
  TLabel word;
  // At the end of the text the placeholder matches no row, so the error below is still reported
  // and has a word to show.
  if (!text.readToken(word)) word = "EOF";
  for (const BoolWord& row : kBoolWords) {
    if (word.compare(QELapi::TextRef(row.word), true, -1, 0, 0) == 0) {
      value = row.value;
      return true;
    }
  }
  text.report(TokenStream::kError, "Expected [true | on | 1 | false | off | 0], but got:  %Ts", arg(word));
  return false;
}

// A token of decimal digits alone whose number lies above the signed 32-bit
// range but inside the unsigned one: the numbers that the signed integer read
// would clamp.
bool parseHighUnsigned(const TLabel& token, uint32_t& value) {
  char digits[16];
  const int32_t length = token.length();
  if (length == 0 || length >= int32_t(sizeof digits)) return false;
  for (int32_t i = 0; i < length; ++i) {
    const uint32_t c = token.charAt(i);
    if (c < '0' || c > '9') return false;
    digits[i] = char(c);
  }
  uint32_t parsed = 0;
  const auto result = std::from_chars(digits, digits + length, parsed);
  if (result.ec != std::errc() || result.ptr != digits + length) return false;
  if (parsed <= uint32_t(std::numeric_limits<int32_t>::max())) return false;
  value = parsed;
  return true;
}

// Tries the token as a high unsigned number first and otherwise goes back and reads it as a signed
// integer. A negative number wraps in the cast, so -1 becomes 4294967295.
bool readUnsigned(TokenStream& text, unsigned int& value) {
  // Blanks and comment commands first: a mark taken before them would apply
  // a command again when the integer read goes back to it.
  if (!text.skipBlanks(0)) return false;
  text.pushMark();
  // The trial read must stay silent, since the integer read reports on the same token if it is
  // bad. The previous setting is put back before either path continues.
  const bool outer = text.setReporting(false);
  TLabel token;
  uint32_t high = 0;
  const bool isHigh = text.readToken(token) && parseHighUnsigned(token, high);
  text.setReporting(outer);
  if (isHigh) {
    // The token is accepted, so the mark is dropped without moving back; the other path returns to
    // it. Each path must use up the mark exactly once.
    text.popMark();
    value = high;
    return true;
  }
  text.restoreMark();
  int32_t number = 0;
  if (!text.readInteger(number, true)) return false;
  value = static_cast<unsigned int>(number);
  return true;
}

template <class T>
bool readNumber(TokenStream& text, T& value) {
  if constexpr (std::is_floating_point_v<T>) {
    double number = 0.0;
    if (!text.readReal(number, true)) return false;
    // A value beyond the type's range becomes its infinity, as a conversion
    // of the text itself would round it; the plain cast is undefined there.
    const T largest = std::numeric_limits<T>::max();
    // For float, 1e39 becomes infinity and -1e39 negative infinity. Infinities and NaN from the
    // text skip this branch and convert directly. For double the condition cannot hold.
    if (std::isfinite(number) && std::fabs(number) > double(largest)) {
      value = std::copysign(std::numeric_limits<T>::infinity(), T(number > 0 ? 1 : -1));
    } else {
      value = static_cast<T>(number);
    }
  } else {
    // Types narrower than int wrap in the cast below: 300 read for an unsigned char is stored as
    // 44.
    int32_t number = 0;
    if (!text.readInteger(number, true)) return false;
    // Narrow types keep the low bits of the number, without a range check.
    value = static_cast<T>(number);
  }
  return true;
}

}  // namespace

template <class T>
void PrimParam<T>::destroy(uint32_t flags) {
  QELbase::destroyObject(this, flags);
}

template <class T>
const TLabel& PrimParam<T>::typeName() const {
  // One label per value type, built on the first call and then shared, so the returned reference
  // stays valid between calls.
  static const TLabel name(QELapi::kNarrow, const_cast<char*>(PrimTraits<T>::kClassName), 0, false);
  return name;
}

template <class T>
QELapi::Param* PrimParam<T>::clone() const {
  return QEL_NEW_NOTHROW PrimParam(*this);
}

template <class T>
bool PrimParam<T>::readText(QELapi::Creator& creator) {
  return QELbase::noThrow(false, [&]() -> bool {
    TokenStream* text = QELparam::creatorText(creator);
    return text && readFrom(*text);
  });
}

template <class T>
bool PrimParam<T>::readFrom(TokenStream& text) {
  // Read into a local so that a failed read leaves the old value in place.
  T value{};
  bool ok = false;
  if constexpr (std::is_same_v<T, bool>) {
    ok = readBool(text, value);
  } else if constexpr (std::is_same_v<T, unsigned int>) {
    ok = readUnsigned(text, value);
  } else {
    ok = readNumber(text, value);
  }
  if (ok) m_value = value;
  return ok;
}

// A negative result from readField means failure and leaves the member as it was; other results
// are passed on to the caller.
template <class T>
int32_t PrimParam<T>::fromStream(std::istream& in, int32_t offset, uint32_t) {
  if constexpr (std::is_same_v<T, bool>) {
    // Read as a byte because a bool may hold only 0 or 1, while the stream can supply other
    // values; each nonzero byte counts as true.
    uint8_t byte = 0;
    const int32_t read = QELbase::readField(in, offset, byte);
    if (read >= 0) m_value = byte != 0;
    return read;
  } else {
    T value{};
    const int32_t read = QELbase::readField(in, offset, value);
    if (read >= 0) m_value = value;
    return read;
  }
}

// Widening to double or int64_t lets two kinds of writeNumber call serve every type. It also makes
// character types print as numbers: 'A' goes out as 65.
template <class T>
void PrimParam<T>::writeText(std::ostream& out, int32_t, QELapi::PrintOptions*) const {
  QELbase::noThrow([&] {
    if constexpr (std::is_floating_point_v<T>) {
      QELparam::writeNumber(out, double(m_value));
    } else {
      QELparam::writeNumber(out, int64_t(m_value));
    }
  });
}

// Mirrors fromStream: the bool is narrowed to a byte of 0 or 1, and other types are written in
// their own size. A change to one must be made in the other.
template <class T>
int32_t PrimParam<T>::toStream(std::ostream& out, int32_t offset) const {
  if constexpr (std::is_same_v<T, bool>) {
    const uint8_t byte = m_value ? 1 : 0;
    return QELbase::writeField(out, offset, byte);
  } else {
    return QELbase::writeField(out, offset, m_value);
  }
}

// The member templates are defined in this source file, so other sources can link only to the
// types instantiated here. A new value type needs a line here and a row in both tables below.
template class PrimParam<bool>;
template class PrimParam<char>;
template class PrimParam<unsigned char>;
template class PrimParam<short>;
template class PrimParam<unsigned short>;
template class PrimParam<int>;
template class PrimParam<unsigned int>;
template class PrimParam<float>;
template class PrimParam<double>;

namespace QELparam {
namespace {

template <class T>
QELapi::Param* makePrim() {
  return QEL_NEW_NOTHROW PrimParam<T>();
}

using Maker = QELapi::Param* (*)();
// Indexed by type code - 1.
constexpr Maker kPrimMakers[] = {&makePrim<bool>,         &makePrim<char>,           &makePrim<unsigned char>,
                                 &makePrim<short>,        &makePrim<unsigned short>, &makePrim<int>,
                                 &makePrim<unsigned int>, &makePrim<float>,          &makePrim<double>};

// The value as fromStream reads it from the same bytes.
template <class T>
QELapi::Param* makeStoredPrim(const uint8_t* body) {
  auto* made = QEL_NEW_NOTHROW PrimParam<T>();
  if (!made) return nullptr;
  if constexpr (std::is_same_v<T, bool>) {
    made->setValue(body[0] != 0);
  } else {
    T value{};
    // Copied bytewise because the body may lie at an address that is not aligned for the type.
    std::memcpy(&value, body, sizeof value);
    made->setValue(value);
  }
  return made;
}

// The size is the number of body bytes that make consumes, so it has to equal the size of the
// row's type.
struct StoredPrim {
  int32_t size;
  QELapi::Param* (*make)(const uint8_t* body);
};
// Indexed by type code - 1.
constexpr StoredPrim kStoredPrims[] = {
    {1, &makeStoredPrim<bool>},         {1, &makeStoredPrim<char>},           {1, &makeStoredPrim<unsigned char>},
    {2, &makeStoredPrim<short>},        {2, &makeStoredPrim<unsigned short>}, {4, &makeStoredPrim<int>},
    {4, &makeStoredPrim<unsigned int>}, {4, &makeStoredPrim<float>},          {8, &makeStoredPrim<double>}};
// Checks the number of rows only; their order must be kept equal by hand, since one code indexes
// both tables.
static_assert(std::size(kStoredPrims) == std::size(kPrimMakers));

// Guards each table lookup: codes 1 to 9 are valid, so 0 and negative codes never become an index.
bool isPrimCode(int32_t typeCode) { return typeCode >= 1 && typeCode <= int32_t(std::size(kPrimMakers)); }

}  // namespace

QELapi::Param* createPrimParam(int32_t typeCode) { return isPrimCode(typeCode) ? kPrimMakers[typeCode - 1]() : nullptr; }

// A size of 0 marks an unknown type code, since each known type takes at least one byte.
int32_t primBodySize(int32_t typeCode) { return isPrimCode(typeCode) ? kStoredPrims[typeCode - 1].size : 0; }

QELapi::Param* createPrimParam(int32_t typeCode, const uint8_t* body) {
  return isPrimCode(typeCode) ? kStoredPrims[typeCode - 1].make(body) : nullptr;
}

}  // namespace QELparam
