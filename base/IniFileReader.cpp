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
template <int32_t kEncoding>
QEL_UNTRACED void decodeUnits(const uint8_t* b, size_t size, Vector<uint32_t>& codes) {
  constexpr size_t kWidth = size_t(tokenGrammar::unitWidth(kEncoding));
  codes.resize(size / kWidth);
  for (size_t i = 0; i < codes.size(); ++i, b += kWidth) codes[i] = tokenGrammar::unitOf<kEncoding>(b);
}

}  // namespace

// The mark counts only the bytes there are: a lone "FF FE" names UTF-32
// and leaves no characters.
IniFileReader::Decoded IniFileReader::decode(const Vector<uint8_t>& bytes) {
  const tokenGrammar::MarkedEncoding marked = tokenGrammar::encodingOfMark(bytes.data(), bytes.size());
  const size_t mark = std::min(size_t(marked.markBytes), bytes.size());
  Decoded decoded{{}, marked.encoding};
  const uint8_t* const units = bytes.data() + mark;
  const size_t size = bytes.size() - mark;
  tokenGrammar::byEncoding(
      marked.encoding,
      [&](auto encoding) QEL_UNTRACED { decodeUnits<encoding.value>(units, size, decoded.codes); },
      [] {});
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

// The reader as the grammar's skips walk it: each character is read on
// its own, so a run passes nothing.
struct IniFileReader::GrammarInput {
  IniFileReader& reader;

  bool readChar(uint32_t& code) { return reader.readChar(code); }
  void unread() { reader.unread(); }
  bool inCommand() const { return reader.m_inCommand; }
  bool readCommentCommand() { return reader.readCommentCommand(); }
  void passRun(tokenGrammar::Run) {}
};

bool IniFileReader::skip(int32_t mode) {
  GrammarInput input{*this};
  return tokenGrammar::skipBlanks(input, mode);
}

bool IniFileReader::skipComment() {
  GrammarInput input{*this};
  return tokenGrammar::skipComment(input);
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
  GrammarInput input{*this};
  tokenGrammar::skipLine(input);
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
    word[i] = tokenGrammar::storedCode(word[i], m_encoding);
    if (word[i] == 0) return {word.data(), i};
  }
  return {word.data(), word.size()};
}

bool IniFileReader::runCommand(std::span<const uint32_t> word) {
  const tokenGrammar::Command command =
      tokenGrammar::commandOf([&](int64_t i) { return word[size_t(i)]; }, int64_t(word.size()));
  return tokenGrammar::applyCommand(command, m_version, m_quoteLevel);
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
