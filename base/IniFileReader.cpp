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

// A token's codes, stored one at a time.
struct TokenCodes {
  Vector<uint32_t>& codes;

  void store(uint32_t code) { codes.push_back(code); }
  static bool plainRun(int32_t, bool) { return false; }
  static bool quotedRun(bool) { return false; }
  static bool stopped() { return false; }
};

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
      [&](auto encoding) QEL_UNTRACED { decodeUnits<encoding.value>(units, size, decoded.codes); }, [] {});
  return decoded;
}

IniFileReader::IniFileReader(std::span<const uint32_t> codes, uint8_t textEncoding)
    : m_begin(codes.data()), m_end(codes.data() + codes.size()), m_at(m_begin), m_encoding(textEncoding) {}

bool IniFileReader::readEntry(Vector<uint32_t>& key, Vector<uint32_t>& value) {
  return skip(TokenStream::kWordMode) && scan(TokenStream::kWordMode, key) && skip(TokenStream::kBlankMode) &&
         scan(TokenStream::kRestOfLineMode, value);
}

bool IniFileReader::skip(int32_t mode) { return tokenGrammar::skipBlanks(*this, mode); }

bool IniFileReader::skipComment() { return tokenGrammar::skipComment(*this); }

// A word that cannot be read is passed over (the stream warns); a bad
// stream version stops reading.
bool IniFileReader::readCommentCommand() {
  const bool outer = m_inCommand;
  m_inCommand = true;
  const bool read = skip(TokenStream::kWordMode) && scanWord(m_word);
  m_inCommand = outer;
  if (!read) return true;
  if (!runCommand(storedText(m_word))) return false;
  tokenGrammar::skipLine(*this);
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

bool IniFileReader::scan(int32_t mode, Vector<uint32_t>& token) {
  token.clear();
  TokenCodes sink{token};
  return tokenGrammar::scanToken(*this, sink, mode, false) == tokenGrammar::ScanEnd::kToken;
}

}  // namespace QELbase
