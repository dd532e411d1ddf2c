// IniFileReader: a settings file's entries read from its decoded characters.
//
// It follows the token stream's grammar as IniFile::readEntry meets it with
// reporting off: skip mode 1 before the key, word mode for the key, skip
// mode 3 for the blanks after it, rest-of-line mode for the value, with
// comments, comment commands, quoting and escapes as the stream reads them:
// the skips, the scanner and the commands are the stream's own, from
// TokenGrammar.h, walked over the characters here. A file held in memory
// is read through it instead of the general stream, so that an entry costs
// no read call, mark or string of the stream; a file too large to hold
// still goes through the stream, and the tests compare the two over many
// texts.
//
// Positions count characters from the first one after the byte-order mark.
// A character 0xFFFFFFFF ends a read where it stands and is passed over, as
// in the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/Allocation.h"
#include "base/TokenGrammar.h"

namespace QELbase {

class IniFileReader {
 public:
  // The characters of a file's bytes: the encoding from the byte-order mark
  // (a token stream encoding), the mark left out, a unit cut short at the
  // end dropped.
  struct Decoded {
    Vector<uint32_t> codes;
    int32_t encoding;
  };
  static Decoded decode(const Vector<uint8_t>& bytes);

  // textEncoding is the encoding of the strings the stream would read (it
  // decides how a comment command's word is seen).
  IniFileReader(std::span<const uint32_t> codes, uint8_t textEncoding);

  // One entry from the position on, as raw codes; false when no key or no
  // value can be read (the position is then unspecified).
  bool readEntry(Vector<uint32_t>& key, Vector<uint32_t>& value);
  // A character of this value ends a read where it stands, and is passed over.
  static constexpr uint32_t kEndCode = 0xFFFFFFFF;

  // Reads one character; false at the end and at kEndCode. Inline: every
  // character of a reading goes through it.
  bool readChar(uint32_t& code) {
    if (m_at == m_end) return false;
    code = *m_at++;
    return code != kEndCode;
  }
  // One step back after a character was read.
  void unread() { --m_at; }
  // Skips the comment that begins with the "#" just read; false when the
  // input ends inside it or a comment command fails.
  bool skipComment();
  bool hasMoreInput() const { return m_at != m_end; }

  size_t position() const { return size_t(m_at - m_begin); }
  int32_t streamVersion() const { return m_version; }
  int32_t quoteLevel() const { return m_quoteLevel; }

  // A saved place: going back restores the position and the stream version,
  // not the quote level, as the stream's marks do.
  struct Mark {
    size_t at;
    int32_t version;
  };
  Mark mark() const { return {position(), m_version}; }
  void restore(const Mark& mark) {
    m_at = m_begin + mark.at;
    m_version = mark.version;
  }

  // What the skips and the scanner of the token grammar (TokenGrammar.h)
  // call: the reader is their input itself, so that no adapter stands
  // between them and its position. Every character is read on its own, so
  // a run passes nothing.
  bool inCommand() const { return m_inCommand; }
  bool isSeparator(uint32_t code, int32_t mode) const {
    return tokenGrammar::isSeparator(code, mode, m_inCommand);
  }
  bool readCommentCommand();
  void passRun(tokenGrammar::Run) {}

 private:
  // What precedes a token in the mode (word or blank); false when the
  // input ends first or a comment fails.
  bool skip(int32_t mode);
  bool scanWord(Vector<uint32_t>& word);
  std::span<const uint32_t> storedText(Vector<uint32_t>& word) const;
  bool runCommand(std::span<const uint32_t> word);
  // One token in the mode, as the stream's scanner reads it.
  bool scan(int32_t mode, Vector<uint32_t>& token);

  // The position is kept as a pointer: the reader steps and compares it
  // once or twice a character.
  const uint32_t* m_begin;
  const uint32_t* m_end;
  const uint32_t* m_at;
  uint8_t m_encoding;
  int32_t m_version = 1;
  int32_t m_quoteLevel = 0;
  // While a comment command's word is read, "#" is an ordinary character.
  bool m_inCommand = false;
  Vector<uint32_t> m_word;
};

}  // namespace QELbase
