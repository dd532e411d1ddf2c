// The stored forms of a string: the binary record, the quoted text form, the
// unquoted stream output and the hash.
//
// Record: 4 bytes L (little-endian), then L bytes: nothing (null), the 8-bit
// characters, or the marked form 0xFF, w, characters of w bytes each.
#include <istream>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/TLabel.h"
#include "base/TextUnits.h"
#include "qel/Creator.h"

using QELapi::kNarrow;
using QELapi::kWide;

namespace {

constexpr uint32_t kMaxStoredLength = QELbase::kMaxStoredStringLength;
constexpr uint8_t kMarker = 0xFF;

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
  return length > kMaxStoredLength ? kStreamLengthOutOfRange : int32_t(4 + length);
}

int32_t TLabel::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&] { return writeRecord(out, offset); });
}

int32_t TLabel::writeRecord(std::ostream& out, int32_t offset) const {
  const RecordShape shape = shapeOf(*this);
  // A longer record could not be read back.
  if (shape.length > kMaxStoredLength) return kStreamLengthOutOfRange;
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

int32_t TLabel::fromStream(std::istream& in, int32_t offset, uint32_t) {
  return QELbase::noThrow(int32_t(kStreamOther), [&] { return readRecord(in, offset); });
}

// Until it succeeds the string keeps its old value. The character bytes are
// checked against the bytes left in the stream before anything is allocated.
int32_t TLabel::readRecord(std::istream& in, int32_t offset) {
  uint8_t field[4];
  int32_t r = QELbase::readBlock(in, offset, field, 4, 1);
  if (r < 0) return r;
  const uint32_t length = field[0] | field[1] << 8 | field[2] << 16 | uint32_t(field[3]) << 24;
  if (length == 0) {
    clear();
    return 4;
  }
  if (length > kMaxStoredLength) return kStreamLengthOutOfRange;
  uint8_t first = 0;
  if ((r = QELbase::readBlock(in, int64_t(offset) + 4, &first, 1, 1)) < 0) return r;
  uint32_t width = 1;
  int64_t at = int64_t(offset) + 4;
  int64_t count = length;
  if (first == kMarker) {
    if (length < 2) return kStreamInvalid;
    uint8_t w = 0;
    if ((r = QELbase::readBlock(in, int64_t(offset) + 5, &w, 1, 1)) < 0) return r;
    width = w;
    at += 2;
    count -= 2;
  }
  if (width == 0 || width > 8) return kStreamInvalid;
  const int64_t left = QELbase::bytesAfter(in, at);
  if (left < 0) return kStreamReadFailed;
  if (left < count) return kStreamBeyondLimit;
  QELbase::Vector<uint8_t> bytes(static_cast<size_t>(count));
  if ((r = QELbase::readBlock(in, at, bytes.data(), uint64_t(count), 1)) < 0) return r;

  const int64_t n = count / width;
  if (width == 1) {
    char* text = static_cast<char*>(QELbase::allocate(uint64_t(n + 1)));
    for (int64_t i = 0; i < n; ++i) text[i] = char(bytes[i] >= 254 ? '?' : bytes[i]);
    text[n] = 0;
    installOwned(kNarrow, text, uint32_t(n + 1));
  } else {
    auto* text = static_cast<char16_t*>(QELbase::allocate(uint64_t(n + 1) * 2));
    for (int64_t i = 0; i < n; ++i) {
      uint64_t c = 0;
      for (uint32_t k = 0; k < width; ++k) c |= uint64_t(bytes[i * width + k]) << (8 * k);
      text[i] = char16_t(c > 0xFFFF ? '?' : c);
    }
    text[n] = 0;
    installOwned(kWide, text, uint32_t(n + 1));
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
