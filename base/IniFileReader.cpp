// The settings file reader: the grammar of the token stream over a held
// file's characters (see IniFileReader.h).
#include "base/IniFileReader.h"

#include <algorithm>
#include <span>

#include "base/TLabel.h"
#include "base/TokenGrammar.h"
#include "base/TokenStream.h"

namespace QELbase {
namespace {

// The characters of the bytes in the encoding; a unit cut short at the end
// is no character.
template <int32_t kEncoding, size_t kWidth>
QEL_UNTRACED void decodeUnits(const uint8_t* b, size_t size, Vector<uint32_t>& codes) {
  codes.resize(size / kWidth);
  for (size_t i = 0; i < codes.size(); ++i, b += kWidth) {
    if constexpr (kEncoding == TokenStream::k8Bit) {
      codes[i] = b[0];
    } else if constexpr (kEncoding == TokenStream::kUtf16LE) {
      codes[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8;
    } else if constexpr (kEncoding == TokenStream::kUtf16BE) {
      codes[i] = uint32_t(b[0]) << 8 | uint32_t(b[1]);
    } else if constexpr (kEncoding == TokenStream::kUtf32LE) {
      codes[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    } else {
      codes[i] = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
    }
  }
}

void decodeAs(const uint8_t* bytes, size_t size, int32_t encoding, Vector<uint32_t>& codes) {
  switch (encoding) {
    case TokenStream::kUtf16LE:
      return decodeUnits<TokenStream::kUtf16LE, 2>(bytes, size, codes);
    case TokenStream::kUtf16BE:
      return decodeUnits<TokenStream::kUtf16BE, 2>(bytes, size, codes);
    case TokenStream::kUtf32LE:
      return decodeUnits<TokenStream::kUtf32LE, 4>(bytes, size, codes);
    case TokenStream::kUtf32BE:
      return decodeUnits<TokenStream::kUtf32BE, 4>(bytes, size, codes);
    default:
      return decodeUnits<TokenStream::k8Bit, 1>(bytes, size, codes);
  }
}

int32_t leadingNumber(std::span<const uint32_t> word, size_t index) {
  return tokenGrammar::leadingNumber([&](int64_t i) { return word[size_t(i)]; }, int64_t(word.size()), int64_t(index));
}

bool startsWith(std::span<const uint32_t> word, const char* prefix) {
  return tokenGrammar::startsWith([&](int64_t i) { return word[size_t(i)]; }, int64_t(word.size()), prefix);
}

}  // namespace

uint32_t IniFileReader::storedCode(uint32_t code, uint8_t encoding) {
  if (encoding == QELapi::kNarrow) return code >= 254 ? '?' : code;
  return code >= 65534 ? '?' : code;
}

IniFileReader::Decoded IniFileReader::decode(const Vector<uint8_t>& bytes) {
  uint8_t m[4] = {};
  std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), 4), m);
  int32_t encoding = TokenStream::k8Bit;
  size_t mark = 0;
  if (m[0] == 0xFF && m[1] == 0xFE && m[2] == 0 && m[3] == 0) {
    encoding = TokenStream::kUtf32LE;
    mark = 4;
  } else if (m[0] == 0xFF && m[1] == 0xFE) {
    encoding = TokenStream::kUtf16LE;
    mark = 2;
  } else if (m[0] == 0xFE && m[1] == 0xFF) {
    encoding = TokenStream::kUtf16BE;
    mark = 2;
  } else if (m[0] == 0 && m[1] == 0 && m[2] == 0xFE && m[3] == 0xFF) {
    encoding = TokenStream::kUtf32BE;
    mark = 4;
  }
  mark = std::min(mark, bytes.size());
  Decoded decoded{{}, encoding};
  decodeAs(bytes.data() + mark, bytes.size() - mark, encoding, decoded.codes);
  return decoded;
}

IniFileReader::IniFileReader(std::span<const uint32_t> codes, uint8_t textEncoding)
    : m_begin(codes.data()), m_end(codes.data() + codes.size()), m_at(m_begin), m_encoding(textEncoding) {}

bool IniFileReader::readEntry(Vector<uint32_t>& key, Vector<uint32_t>& value) {
  return skip(TokenStream::kWordMode) && scan(TokenStream::kWordMode, key) && skip(TokenStream::kBlankMode) &&
         scan(TokenStream::kRestOfLineMode, value);
}

bool IniFileReader::isSeparator(uint32_t code, int32_t mode) const {
  return tokenGrammar::isSeparator(code, mode, m_inCommand);
}

// What precedes a token in the mode (word or blank); false when the input
// ends first or a comment fails.
bool IniFileReader::skip(int32_t mode) {
  const bool blankMode = mode == TokenStream::kBlankMode;
  uint32_t c = 0;
  for (;;) {
    if (!readChar(c)) return false;
    if (c == 0 || c == ' ' || c == '\t') continue;
    if ((c == '\n' || c == '\r') && !blankMode) continue;
    if (c == '#' && !m_inCommand && !blankMode) {
      if (!skipComment()) return false;
      continue;
    }
    unread();
    return true;
  }
}

bool IniFileReader::skipComment() {
  uint32_t c = 0;
  if (!readChar(c)) return false;
  if (c == '<') return skipBlockComment();
  if (c == '!') return readCommentCommand();
  if (c == '\n') return true;
  return skipLine();
}

// Nesting is a counter: deep nesting costs no stack.
bool IniFileReader::skipBlockComment() {
  uint64_t depth = 1;
  uint32_t c = 0;
  uint32_t next = 0;
  while (depth > 0) {
    if (!readChar(c)) return false;
    if (c == '#') {
      if (!readChar(next)) return false;
      if (next == '<') ++depth;
    } else if (c == '>') {
      if (!readChar(next)) return false;
      if (next == '#') --depth;
    }
  }
  return true;
}

bool IniFileReader::skipLine() {
  uint32_t c = 0;
  for (;;) {
    if (!readChar(c)) return false;
    if (c == '\n') return true;
  }
}

// A word that cannot be read is passed over (the stream warns); a bad
// stream version stops reading.
bool IniFileReader::readCommentCommand() {
  const bool outer = m_inCommand;
  m_inCommand = true;
  const bool read = skip(TokenStream::kWordMode) && scanWord(m_word);
  m_inCommand = outer;
  if (!read) return true;
  if (!runCommand(storedText(m_word))) return false;
  skipLine();
  return true;
}

// A failed word leaves the position where the word began.
bool IniFileReader::scanWord(Vector<uint32_t>& word) {
  const uint32_t* const start = m_at;
  if (scan(TokenStream::kWordMode, word)) return true;
  m_at = start;
  return false;
}

// The word as its string holds it: up to the first zero unit, which ends a
// string's text.
std::span<const uint32_t> IniFileReader::storedText(Vector<uint32_t>& word) const {
  for (size_t i = 0; i < word.size(); ++i) {
    word[i] = storedCode(word[i], m_encoding);
    if (word[i] == 0) return {word.data(), i};
  }
  return {word.data(), word.size()};
}

bool IniFileReader::runCommand(std::span<const uint32_t> word) {
  switch (word.empty() ? 0 : word[0]) {
    case 'v': {
      const int32_t version = leadingNumber(word, 1);
      if (version != 1 && version != 2) return false;
      m_version = version;
      return true;
    }
    case 'q':
      if (startsWith(word, "quote+")) {
        if (m_quoteLevel < INT32_MAX) ++m_quoteLevel;
      } else if (startsWith(word, "quote-")) {
        if (m_quoteLevel > INT32_MIN) --m_quoteLevel;
      }
      return true;
    default:
      return true;
  }
}

// One token in the mode, as the stream's scanner reads it.
bool IniFileReader::scan(int32_t mode, Vector<uint32_t>& token) {
  token.clear();
  uint32_t c = 0;
  if (!readChar(c)) return false;
  State state = State::kUnquoted;
  if (c == '"') {
    state = State::kQuoted;
  } else if (c == 'e' || c == 'n') {
    uint32_t next = 0;
    if (readChar(next)) {
      if (next == '"') {
        state = State::kQuoted;
      } else {
        unread();
      }
    }
  }
  if (state == State::kQuoted && !readChar(c)) return false;
  // The version at the start holds for the whole token.
  const bool escapes = m_version == 2;
  State back = state;
  uint32_t value = 0;
  bool pending = true;
  for (;;) {
    if (!pending && !readChar(c)) return state == State::kUnquoted;
    pending = false;
    switch (state) {
      case State::kUnquoted:
        if (c == '"' || isSeparator(c, mode)) {
          unread();
          return true;
        }
        if (c == '\\' && escapes) {
          back = State::kUnquoted;
          state = State::kEscape;
        } else {
          token.push_back(c);
        }
        break;
      case State::kQuoted:
        if (c == '\r') break;
        if (c == '"' && m_quoteLevel <= 0) return true;
        if (c == '\\' && escapes) {
          back = State::kQuoted;
          state = State::kEscape;
        } else {
          token.push_back(c);
        }
        break;
      case State::kEscape:
        if (c == '\r') break;
        if (c == '#' && back == State::kQuoted && !m_inCommand) {
          if (!skipComment()) return false;
          state = State::kQuoted;
        } else if (c >= '0' && c <= '9') {
          value = 0;
          state = State::kOctal;
        } else if (c == 'x') {
          value = 0;
          state = State::kHex;
        } else {
          token.push_back(tokenGrammar::simpleEscape(c));
          state = back;
        }
        break;
      case State::kOctal:
        if (c == '\\') {
          token.push_back(value);
          state = back;
        } else if (c >= '0' && c <= '9') {
          value = tokenGrammar::addDigit(value, 8, c - '0');
        } else {
          return false;
        }
        break;
      case State::kHex:
        if (c == '\\') {
          token.push_back(value);
          state = back;
        } else if (tokenGrammar::hexDigit(c) >= 0) {
          value = tokenGrammar::addDigit(value, 16, uint32_t(tokenGrammar::hexDigit(c)));
        } else {
          return false;
        }
        break;
    }
  }
}

}  // namespace QELbase
