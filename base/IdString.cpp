/*
 * Holds an identifier as one heap buffer of bytes with its length, and converts it to and from
 * text, binary streams and pairs of 32-bit words. Text input runs through a cursor over the code
 * units into a growing byte sink, which hands its buffer to the identifier; output builds a
 * literal string first and then writes or copies it. The methods here put a buffer in place
 * through install, directly or by way of adopt, which keeps a null buffer and a length of 0
 * together. Since install frees nothing, the old buffer has to be freed or handed on before it is
 * called.
 */
#include "base/IdString.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <istream>
#include <limits>
#include <new>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/Platform.h"
#include "base/TLabel.h"
#include "base/TokenStream.h"

namespace QELbase {
namespace {

// The 32 symbols of the grouped literal: the digits and the upper-case
// letters without I, O, Y and Z, in four runs. Stored identifiers in text
// descriptions depend on this table; it never changes.
constexpr int32_t kRunStart[4] = {0, 10, 18, 23};
constexpr char kRunSymbol[4] = {'0', 'A', 'J', 'P'};
constexpr char kRunLastSymbol[4] = {'9', 'H', 'N', 'X'};

// Searches the runs from the last one down, and the start of 0 in the first run ends the loop. The
// value must be below 32: 22 lies in the run from 18 and gives 'N', 23 gives 'P' and 31 gives 'X'.
char symbolOf(uint32_t value) {
  int run = 3;
  while (int32_t(value) < kRunStart[run]) --run;
  return char(kRunSymbol[run] + (int32_t(value) - kRunStart[run]));
}

// The 5-bit value of an upper-case symbol, -1 for any other character.
int32_t valueOfSymbol(uint32_t c) {
  for (int run = 0; run < 4; ++run) {
    if (c >= uint32_t(kRunSymbol[run]) && c <= uint32_t(kRunLastSymbol[run])) {
      return kRunStart[run] + int32_t(c - uint32_t(kRunSymbol[run]));
    }
  }
  return -1;
}

// One object for the whole program: from() recognises this class by the address of this name, not
// by its text.
const TLabel& className() {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("IdString"), 0, false);
  return name;
}

bool isDigit(uint32_t c) { return c >= '0' && c <= '9'; }
bool isLower(uint32_t c) { return c >= 'a' && c <= 'z'; }

int32_t hexValue(uint32_t c) {
  if (isDigit(c)) return int32_t(c - '0');
  if (c >= 'a' && c <= 'f') return int32_t(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int32_t(c - 'A' + 10);
  return -1;
}

uint8_t* newBuffer(int32_t count) {
  return static_cast<uint8_t*>(allocate(uint64_t(count), __FILE_NAME__, __LINE__));
}

// Gives null for a null source or a count of 0 or less, which install then turns into an empty
// identifier.
uint8_t* copyOf(const void* bytes, int32_t count) {
  if (!bytes || count <= 0) return nullptr;
  uint8_t* buffer = newBuffer(count);
  std::memcpy(buffer, bytes, size_t(count));
  return buffer;
}

// Code units of a text of either encoding, up to its terminator.
class UnitCursor {
 public:
  explicit UnitCursor(QELapi::TextRef text) : m_text(text) {
    // A text of any other encoding is read as an empty one.
    if (text.encoding != QELapi::kNarrow && text.encoding != QELapi::kWide) m_text.text = nullptr;
  }
  uint32_t peek(int32_t ahead = 0) const {
    if (!m_text.text) return 0;
    // Each unit on the way is tested, so that looking ahead from the last character or from the
    // terminator never reads past the end.
    for (int32_t i = 0; i < ahead; ++i) {
      if (unit(m_index + i) == 0) return 0;
    }
    return unit(m_index + ahead);
  }
  // Does not look for the terminator; callers step only over a unit that peek has shown to be
  // non-zero.
  void advance() { ++m_index; }

 private:
  uint32_t unit(int64_t i) const {
    if (m_text.encoding == QELapi::kWide) return static_cast<const char16_t*>(m_text.text)[i];
    // Read as unsigned, so that a byte above 127 stays in the range 128 to 255 instead of turning
    // into a huge 32-bit value.
    return static_cast<const unsigned char*>(m_text.text)[i];
  }
  QELapi::TextRef m_text;
  int32_t m_index = 0;
};

// Bytes gathered by a parse. The gathered length is bounded by the text, so
// a huge count in a literal allocates nothing beyond what the text spells.
class ByteSink {
 public:
  ~ByteSink() { release(m_bytes); }
  void push(uint8_t byte) {
    if (m_count == m_capacity) grow();
    m_bytes[m_count++] = byte;
  }
  int32_t count() const { return m_count; }
  // Passes the buffer on to the identifier. The fields are reset afterwards, so that the
  // destructor does not free what the identifier now owns.
  void handTo(IdString& id) {
    if (m_count > 0) {
      id.adopt(m_bytes, m_count);
    } else {
      id.clear();
      release(m_bytes);
    }
    m_bytes = nullptr;
    m_count = m_capacity = 0;
  }

 private:
  void grow() {
    const int32_t capacity = m_capacity ? m_capacity * 2 : 32;
    // Allocated before the old buffer is given up: if this throws, the sink still owns its bytes
    // and its destructor frees them.
    uint8_t* bytes = newBuffer(capacity);
    if (m_count) std::memcpy(bytes, m_bytes, size_t(m_count));
    release(m_bytes);
    m_bytes = bytes;
    m_capacity = capacity;
  }
  uint8_t* m_bytes = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
};

// Stops at the first character that is not a hex digit. An odd last digit becomes the high half of
// a final byte, so the digits ABC give the bytes AB C0.
void parseHex(UnitCursor& text, ByteSink& out) {
  int32_t high = -1;
  for (int32_t digit; (digit = hexValue(text.peek())) >= 0; text.advance()) {
    if (high < 0) {
      high = digit;
    } else {
      out.push(uint8_t(high << 4 | digit));
      high = -1;
    }
  }
  if (high >= 0) out.push(uint8_t(high << 4));
}

// Reads a decimal byte count and then 5-bit symbols, highest bit first, until that many bytes are
// gathered or a character is no symbol. In "2-28S0" the symbols are 2, 8, 26 and 0; their bits
// 00010 01000 11010 00000 give the bytes 12 34 in hex, and the last four bits are padding.
void parseGrouped(UnitCursor& text, ByteSink& out) {
  int64_t count = 0;
  for (; isDigit(text.peek()); text.advance()) {
    // The count sticks at the largest int32_t, so a long run of digits cannot overflow it.
    count = std::min<int64_t>(count * 10 + (text.peek() - '0'), std::numeric_limits<int32_t>::max());
  }
  // A lower-case letter right after the count is not a symbol.
  if (isLower(text.peek())) return;
  uint32_t bits = 0;
  int32_t bitCount = 0;
  while (out.count() < count) {
    uint32_t c = text.peek();
    if (c == '-') {
      text.advance();
      continue;
    }
    if (isLower(c)) c -= 'a' - 'A';
    const int32_t value = valueOfSymbol(c);
    if (value < 0) break;
    text.advance();
    // At most 7 bits wait from before and 5 are added, so 12 bits are ever needed; the mask drops
    // those already written.
    bits = (bits << 5 | uint32_t(value)) & 0x1FFF;
    bitCount += 5;
    if (bitCount >= 8) {
      bitCount -= 8;
      out.push(uint8_t(bits >> bitCount));
    }
  }
  // The symbols ended before the count was reached: the waiting bits become one last byte, filled
  // up with zeros. "2-2" gives the single byte 10 in hex, so the result can be shorter than the
  // count says.
  if (out.count() < count && bitCount > 0) out.push(uint8_t(bits << (8 - bitCount)));
}

// The inverse of parseGrouped: the count in decimal, then a dash before every group of four
// symbols. The bytes 12 34 in hex become "2-28S0", and no bytes give "0".
String groupedLiteral(const uint8_t* bytes, int32_t count) {
  char digits[12];
  String out(digits, std::to_chars(digits, digits + sizeof digits, count).ptr);
  const int64_t bitTotal = int64_t(count) * 8;
  for (int64_t bit = 0, symbol = 0; bit < bitTotal; bit += 5, ++symbol) {
    uint32_t value = 0;
    for (int64_t b = bit; b < bit + 5; ++b) {
      // Bits past the last byte count as 0, which fills up the final symbol.
      const uint32_t one = b < bitTotal ? (bytes[b / 8] >> (7 - b % 8)) & 1 : 0;
      value = value << 1 | one;
    }
    if (symbol % 4 == 0) out.push_back('-');
    out.push_back(symbolOf(value));
  }
  return out;
}

String hexLiteral(const uint8_t* bytes, int32_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  String out = "0x";
  for (int32_t i = 0; i < count; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

}  // namespace

IdString::IdString(const void* bytes, int32_t count) { install(copyOf(bytes, count), count); }

IdString::IdString(const QELapi::ID& other) {
  install(copyOf(other.bytes(), other.length()), other.length());
}

// The length is taken from m_bytes after the copy, so m_bytes must be declared before m_count.
IdString::IdString(const IdString& other)
    : QELapiEx::IDex(other),
      Allocated(other),
      m_bytes(copyOf(other.m_bytes, other.m_count)),
      m_count(m_bytes ? other.m_count : 0) {}

IdString::IdString(uint32_t a, uint32_t b) { setFromWords(a, b); }

IdString& IdString::operator=(const IdString& other) {
  set(other.m_bytes, other.m_count);
  return *this;
}

IdString& IdString::operator=(const QELapi::ID& other) {
  set(other.bytes(), other.length());
  return *this;
}

IdString::~IdString() { freeBytes(); }

void IdString::destroy(uint32_t flags) { destroyObject(this, flags); }

const TLabel& IdString::typeName() const { return className(); }

QELapi::Param* IdString::clone() const { return QEL_COPY(*this); }

bool IdString::readText(QELapi::Creator& creator) {
  return QELbase::noThrow(false, [&]() -> bool {
    Creator* own = Creator::fromApi(creator);
    return own && readFrom(*own);
  });
}

// Reads a 4-byte count and then that many bytes, and returns the bytes consumed or a negative
// code: 24 for an identifier of 20 bytes. The old value is freed first, so a failed read leaves
// the identifier empty.
int32_t IdString::fromStream(std::istream& stream, int32_t offset, uint32_t) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    freeBytes();
    Span in;
    int32_t r = Span::ofStream(stream, offset, &in);
    if (r < 0) return r;
    int32_t count = 0;
    if ((r = in.read(count)) < 0) return r;
    if (count == 0) return 4;
    // The upper bound keeps the returned 4 + count within int32_t.
    if (count < 0 || count > std::numeric_limits<int32_t>::max() - 4) return kStreamLengthOutOfRange;
    // Tested before the allocation, so that a count the span refuses never asks for memory.
    if (in.need(uint64_t(count)) < 0) return kStreamBeyondLimit;
    uint8_t* buffer = newBuffer(count);
    if ((r = in.readBytes(buffer, uint64_t(count))) < 0) {
      // The buffer belongs to the identifier only after install, so a failed read must free it
      // here.
      QELbase::release(buffer, __FILE_NAME__, __LINE__);
      return r;
    }
    install(buffer, count);
    return 4 + count;
  });
}

void IdString::writeText(std::ostream& out, int32_t, QELapi::PrintOptions*) const {
  QELbase::noThrow([&] {
    writeLiteral(out, true);
  });
}

int32_t IdString::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    const int32_t written = writeValue(out, offset, &m_count, sizeof m_count);
    if (written < 0) return written;
    if (m_count > 0) {
      // The offset is widened before the 4 bytes of the count are added, so the sum cannot
      // overflow.
      const int32_t body = writeBlock(out, int64_t(offset) + 4, m_bytes, uint64_t(m_count), 1);
      if (body < 0) return body;
    }
    return 4 + m_count;
  });
}

// Orders by length first and by unsigned bytes only between equal lengths: the single byte FF
// comes before the two bytes 00 00. Two empty identifiers are equal, and their null buffers never
// reach memcmp.
int32_t IdString::compare(const QELapi::ID& other) const {
  const int32_t otherLength = other.length();
  if (m_count != otherLength) return m_count < otherLength ? -1 : 1;
  if (m_count < 1) return 0;
  const int result = std::memcmp(m_bytes, other.bytes(), size_t(m_count));
  return result < 0 ? -1 : result > 0 ? 1 : 0;
}

void IdString::set(const void* bytes, int32_t count) {
  QELbase::noThrow([&] {
    // Copy first: the source may be this identifier's own buffer.
    uint8_t* buffer = copyOf(bytes, count);
    // Nothing has been given up until here, so a copy that throws leaves the old value in place.
    freeBytes();
    install(buffer, count);
  });
}

// Skips everything before the first digit. "0x" there starts a hex literal, and any other digits
// are the count of a grouped one. A text without a digit leaves the identifier empty.
void IdString::parse(QELapi::TextRef text) {
  QELbase::noThrow([&] {
    clear();
    UnitCursor cursor(text);
    while (cursor.peek() != 0 && !isDigit(cursor.peek())) cursor.advance();
    if (cursor.peek() == 0) return;
    ByteSink bytes;
    if (cursor.peek() == '0' && (cursor.peek(1) == 'x' || cursor.peek(1) == 'X')) {
      cursor.advance();
      cursor.advance();
      parseHex(cursor, bytes);
    } else {
      parseGrouped(cursor, bytes);
    }
    bytes.handTo(*this);
  });
}

// The caller takes over the returned text; running out of memory gives null.
QELapi::TString* IdString::newText() const {
  try {
    Owned<TLabel> text(QEL_NEW TLabel);
    toText(*text);
    return text.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void IdString::writeLiteral(std::ostream& out, bool grouped) const {
  const String text = grouped ? groupedLiteral(m_bytes, m_count) : hexLiteral(m_bytes, m_count);
  out.write(text.data(), std::streamsize(text.size()));
}

// Returns the characters written without the terminator, cutting the literal to the capacity less
// one. At a capacity of 128, 62 bytes just fit: 2 digits, 100 symbols and 25 dashes make 127
// characters.
int32_t IdString::toText(TLabel& text) const {
  if (text.encoding() != QELapi::kNarrow || !text.ownsBuffer() || text.capacity() < 128 || !text.data()) {
    text.reserveNarrow(128, false);
  }
  const String literal = groupedLiteral(m_bytes, m_count);
  const int32_t kept = std::min<int32_t>(int32_t(literal.size()), int32_t(text.capacity()) - 1);
  char* out = static_cast<char*>(text.data());
  std::memcpy(out, literal.data(), size_t(kept));
  out[kept] = '\0';
  return kept;
}

// Accepts an optional "set", then either a literal that starts with a digit or "gen" for a random
// identifier. When the tokens run out it gives false without a report of its own.
bool IdString::readFrom(TokenStream& stream) {
  TLabel word;
  if (!stream.readToken(word)) return false;
  if (word == "set" && !stream.readToken(word)) return false;
  if (isDigit(word.charAt(0))) {
    parse(QELapi::TextRef(word));
    return true;
  }
  if (word != "gen") {
    stream.report(TokenStream::kError, "Expected ID literal or gen");
    return false;
  }
  if (generate()) return true;
  stream.report(TokenStream::kError, "Unable to generate ID");
  return false;
}

// When no random bytes can be had, the identifier is left empty rather than with its former value.
bool IdString::generate() {
  uint8_t* buffer = newBuffer(kGeneratedLength);
  if (!platform::fillRandom(buffer, size_t(kGeneratedLength))) {
    QELbase::release(buffer, __FILE_NAME__, __LINE__);
    clear();
    return false;
  }
  adopt(buffer, kGeneratedLength);
  return true;
}

// The caller becomes the owner of the buffer and must read the length beforehand, since it is 0
// afterwards.
uint8_t* IdString::detach() {
  uint8_t* bytes = m_bytes;
  install(nullptr, 0);
  return bytes;
}

// Forgets the buffer without freeing it, for when another owner has it; freeBytes is the one that
// frees. This name hides the free function inside the class, so members must write
// QELbase::release to free memory.
void IdString::release() { install(nullptr, 0); }

// Takes over a buffer that came from allocate. The identifier's own buffer may be passed too: it
// is then kept, or freed just once when the count is 0 or less.
void IdString::adopt(uint8_t* buffer, int32_t count) {
  if (buffer != m_bytes) QELbase::release(m_bytes, __FILE_NAME__, __LINE__);
  if (count <= 0) {
    QELbase::release(buffer, __FILE_NAME__, __LINE__);
    buffer = nullptr;
  }
  install(buffer, count);
}

void IdString::takeFrom(QELapi::ID& other) {
  // Without this test the release at the end would drop the identifier's own buffer unfreed.
  if (&other == static_cast<QELapi::ID*>(this)) return;
  IdString* source = from(other);
  // Only another IdString has a buffer that can be taken; an identifier of a different class
  // empties this one and stays as it is.
  if (!source) {
    clear();
    return;
  }
  adopt(source->m_bytes, source->m_count);
  source->release();
}

// Stores each word lowest byte first whatever the machine's byte order: 0x11223344 becomes 44 33
// 22 11.
void IdString::setFromWords(uint32_t a, uint32_t b) {
  uint8_t* buffer = newBuffer(8);
  for (int i = 0; i < 4; ++i) {
    buffer[i] = uint8_t(a >> (8 * i));
    buffer[4 + i] = uint8_t(b >> (8 * i));
  }
  freeBytes();
  install(buffer, 8);
}

// With extend, a shorter identifier is first filled up with zeros, so its new tail equals the
// other's. Otherwise the other's surplus bytes are ignored. A longer identifier keeps its own tail
// unchanged.
void IdString::xorWith(const IdString& other, bool extend) {
  if (extend && other.m_count > m_count) {
    uint8_t* grown = newBuffer(other.m_count);
    std::memset(grown, 0, size_t(other.m_count));
    if (m_count > 0) std::memcpy(grown, m_bytes, size_t(m_count));
    adopt(grown, other.m_count);
  }
  const int32_t common = std::min(m_count, other.m_count);
  for (int32_t i = 0; i < common; ++i) m_bytes[i] ^= other.m_bytes[i];
}

// Shortens the identifier by n bytes and XORs the removed tail into its front: with 20 bytes and n
// of 4, bytes 16 to 19 go into bytes 0 to 3. An n that is negative or above half the length means
// half, so the tail never exceeds what is kept.
void IdString::fold(int32_t n) {
  if (m_count <= 1 || !m_bytes) return;
  const int32_t half = m_count / 2;
  if (n > half || n < 0) n = half;
  const int32_t kept = m_count - n;
  uint8_t* folded = newBuffer(kept);
  std::memcpy(folded, m_bytes, size_t(kept));
  for (int32_t i = 0; i < n; ++i) folded[i] ^= m_bytes[kept + i];
  adopt(folded, kept);
}

// XORs byte i into byte i % 4 of the result, so an identifier made from the words a and b hashes
// to a ^ b, and an empty one to 0.
uint32_t IdString::hash() const {
  uint32_t h = 0;
  for (int32_t i = 0; i < m_count; ++i) h ^= uint32_t(m_bytes[i]) << (8 * (i % 4));
  return h;
}

// Overwrites bytes within the present length only: the part that would run past the end is
// dropped, and a position outside does nothing.
void IdString::putBytes(const void* source, int32_t n, int32_t position) {
  if (n <= 0 || position < 0 || position >= m_count) return;
  std::memcpy(m_bytes + position, source, size_t(std::min(n, m_count - position)));
}

// Fills all n bytes of the destination, with zeros where the identifier has none: from 4 bytes, n
// of 8 at position 2 gives 2 bytes and 6 zeros.
void IdString::getBytes(void* destination, int32_t n, int32_t position) const {
  if (n <= 0) return;
  auto out = static_cast<uint8_t*>(destination);
  const int32_t copied = (position < 0 || position >= m_count) ? 0 : std::min(n, m_count - position);
  if (copied > 0) std::memcpy(out, m_bytes + position, size_t(copied));
  std::memset(out + copied, 0, size_t(n - copied));
}

IdString* IdString::from(QELapi::ID& id) {
  // Only this class answers with this very name object, so the test needs no
  // run-time type information (a host's own identifier classes have none of ours).
  return &id.typeName() == &className() ? static_cast<IdString*>(&id) : nullptr;
}

void IdString::freeBytes() noexcept {
  QELbase::release(m_bytes, __FILE_NAME__, __LINE__);
  install(nullptr, 0);
}

// Does not free the buffer it replaces. A null buffer forces the length to 0, so a positive length
// means that there are bytes to read.
void IdString::install(uint8_t* buffer, int32_t count) noexcept {
  m_bytes = buffer;
  m_count = buffer ? count : 0;
}

}  // namespace QELbase
