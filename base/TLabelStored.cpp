// The stored forms of a string: the binary record, the quoted text form, the
// unquoted stream output and the hash.
//
// Record: 4 bytes L (little-endian), then L bytes: nothing (null), the 8-bit
// characters, or the marked form 0xFF, w, characters of w bytes each.
#include <istream>
#include <ostream>
#include <utility>

#include "base/BinaryIO.h"
#include "base/TextArena.h"
#include "base/TLabel.h"
#include "base/TextUnits.h"
#include "qel/Creator.h"

using QELapi::kNarrow;
using QELapi::kWide;

namespace {

constexpr uint8_t kMarker = 0xFF;

// A text of n characters and its terminator, carved from the arena or
// allocated; an allocated text is freed unless released.
template <class C>
class TextBuffer {
 public:
  TextBuffer(int64_t n, QELbase::TextArena* arena)
      : m_text(static_cast<C*>(arena ? arena->allocate(uint64_t(n + 1) * sizeof(C))
                                     : QELbase::allocate(uint64_t(n + 1) * sizeof(C)))),
        m_owned(!arena) {
    m_text[n] = 0;
  }
  ~TextBuffer() {
    if (m_owned && m_text) QELbase::release(m_text);
  }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  C* get() const { return m_text; }
  C* release() { return std::exchange(m_text, nullptr); }

 private:
  C* m_text;
  bool m_owned;
};

struct RecordShape {
  int64_t length;  // L
  bool marked;     // the marked form with w = 2
};

// The reader takes a first byte 0xFF for the marker and reads the bytes 0xFE
// and 0xFF of the 8-bit form as "?", so a text holding either is written in
// the marked form with w = 2, which the reader gives back unchanged.
RecordShape shapeOf(const TLabel& text) {
  if (!text.data() || (text.encoding() != kNarrow && text.encoding() != kWide)) return {0, false};
  const int64_t n = text.length();
  bool marked = text.charWidth() > 1;
  for (int64_t i = 0; i < n && !marked; ++i) marked = text.charAt(int32_t(i)) >= 0xFE;
  return {marked ? 2 * n + 2 : n, marked};
}

template <class C>
void putText(QELbase::String& out, const C* text, bool quoted) {
  for (; *text; ++text) {
    const uint32_t c = std::make_unsigned_t<C>(*text);
    if (quoted && c >= 7 && c <= 13) {
      out += '\\';
      out += "abtnvfr"[c - 7];
    } else if (quoted && (c == '"' || c == '\\')) {
      out += '\\';
      out += char(c);
    } else if (sizeof(C) > 1 && c >= 255) {
      char escape[7];
      QELtext::escapeUnit(char16_t(c), escape);
      out.append(escape, 7);
    } else {
      out += char(c);
    }
  }
}

void putLabel(QELbase::String& out, const QELapi::TString& text, bool quoted) {
  if (text.encoding() == kNarrow) putText(out, static_cast<const char*>(text.data()), quoted);
  if (text.encoding() == kWide) putText(out, static_cast<const char16_t*>(text.data()), quoted);
}

}  // namespace

bool TLabel::readText(QELapi::Creator& creator) {
  return QELbase::noThrow(false, [&]() -> bool { return creator.readString(*this); });
}

int32_t TLabel::size() const {
  const int64_t length = shapeOf(*this).length;
  return length > QELbase::kMaxStoredStringLength ? kStreamLengthOutOfRange : int32_t(4 + length);
}

int32_t TLabel::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&] { return writeRecord(out, offset); });
}

int32_t TLabel::writeRecord(std::ostream& out, int32_t offset) const {
  const RecordShape shape = shapeOf(*this);
  // A longer record could not be read back.
  if (shape.length > QELbase::kMaxStoredStringLength) return kStreamLengthOutOfRange;
  QELbase::Vector<uint8_t> record;
  record.reserve(size_t(4 + shape.length));
  for (int i = 0; i < 4; ++i) record.push_back(uint8_t(shape.length >> (8 * i)));
  if (shape.marked) {
    record.push_back(kMarker);
    record.push_back(2);
  }
  const int32_t n = length();
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t c = charAt(i);
    record.push_back(uint8_t(c));
    if (shape.marked) record.push_back(uint8_t(c >> 8));
  }
  return QELbase::writeBlock(out, offset, record.data(), record.size(), 1);
}

// Until it succeeds the string keeps its old value.
int32_t TLabel::fromStream(std::istream& in, int32_t offset, uint32_t) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    QELbase::Span span;
    const int32_t r = QELbase::Span::ofStream(in, offset, &span);
    return r < 0 ? r : readRecord(span);
  });
}

// A text from an arena is viewed: the arena frees it.
void TLabel::installText(uint8_t encoding, void* text, uint32_t capacity, QELbase::TextArena* arena) {
  if (arena) {
    setBuffer(encoding, text, 0, false);
  } else {
    installOwned(encoding, text, capacity);
  }
}

// The span stays where it was unless the whole record reads.
int32_t TLabel::readRecord(QELbase::Span& in, QELbase::TextArena* arena) {
  const int64_t start = in.position();
  const int32_t r = readRecordOn(in, arena);
  if (r < 0) in.seek(start);
  return r;
}

// The character bytes are checked against the span before anything is
// allocated, and the 8-bit form is read straight into the new text.
int32_t TLabel::readRecordOn(QELbase::Span& in, QELbase::TextArena* arena) {
  uint32_t length = 0;
  int32_t r = in.read(length);
  if (r < 0) return r;
  if (length == 0) {
    clear();
    return 4;
  }
  if (length > QELbase::kMaxStoredStringLength) return kStreamLengthOutOfRange;
  uint8_t first = 0;
  if ((r = in.peek(first)) < 0) return r;
  uint32_t width = 1;
  int64_t count = length;
  if (first == kMarker) {
    if (length < 2) return kStreamInvalid;
    uint8_t w = 0;
    if ((r = in.skip(1)) < 0 || (r = in.read(w)) < 0) return r;
    width = w;
    count -= 2;
  }
  if (width == 0 || width > 8) return kStreamInvalid;
  if ((r = in.need(uint64_t(count))) < 0) return r;

  const int64_t n = count / width;
  if (width == 1) {
    TextBuffer<char> text(n, arena);
    if ((r = in.readBytes(text.get(), uint64_t(n))) < 0) return r;
    for (int64_t i = 0; i < n; ++i) {
      text.get()[i] = QELtext::narrowUnit(uint8_t(text.get()[i]));
    }
    installText(kNarrow, text.release(), uint32_t(n + 1), arena);
  } else {
    QELbase::Vector<uint8_t> bytes(static_cast<size_t>(count));
    if ((r = in.readBytes(bytes.data(), uint64_t(count))) < 0) return r;
    TextBuffer<char16_t> text(n, arena);
    for (int64_t i = 0; i < n; ++i) {
      uint64_t c = 0;
      for (uint32_t k = 0; k < width; ++k) c |= uint64_t(bytes[size_t(i * width + k)]) << (8 * k);
      text.get()[i] = char16_t(c > 0xFFFF ? '?' : c);
    }
    installText(kWide, text.release(), uint32_t(n + 1), arena);
  }
  return int32_t(4 + length);
}

void TLabel::writeText(std::ostream& out, int32_t, QELapi::PrintOptions*) const {
  if (m_encoding != kNarrow && m_encoding != kWide) return;
  QELbase::noThrow([&] {
    QELbase::String text = "\"";
    if (m_text) putLabel(text, *this, true);
    text += '"';
    out.write(text.data(), std::streamsize(text.size()));
  });
}

std::ostream& operator<<(std::ostream& out, const QELapi::TString& text) {
  if (!text.data()) return out;
  QELbase::String bytes;
  putLabel(bytes, text, false);
  return out.write(bytes.data(), std::streamsize(bytes.size()));
}

uint32_t TLabel::hash() const {
  uint32_t h = 0;
  const int32_t n = length();
  if (m_encoding == kNarrow) {
    const auto* text = static_cast<const unsigned char*>(m_text);
    for (int32_t i = 0; i < n; ++i) h ^= uint32_t(text[i]) << (8 * (i % 4));
  } else if (m_encoding == kWide) {
    const auto* text = static_cast<const char16_t*>(m_text);
    for (int32_t i = 0; i < n; ++i) {
      h ^= uint32_t(text[i] & 0xFF) << (8 * (i % 4));
      h ^= uint32_t(text[i] >> 8) << (8 * ((i + 1) % 4));
    }
  }
  return h;
}
