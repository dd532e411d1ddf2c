// The pieces of the token grammar that the token stream and the settings
// file reader both apply: encodings and their units, separators, what a
// skip passes over, comments, escapes and comment commands. Each reader
// walks its own input; these rules are one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/TLabel.h"
#include "base/TextUnits.h"
#include "base/TokenStream.h"

namespace QELbase::tokenGrammar {

// Bytes per stored unit of an input encoding; an unknown one reads bytes.
constexpr int32_t unitWidth(int32_t encoding) {
  switch (encoding) {
    case TokenStream::kUtf16LE:
    case TokenStream::kUtf16BE:
      return 2;
    case TokenStream::kUtf32LE:
    case TokenStream::kUtf32BE:
      return 4;
    default:
      return 1;
  }
}

// The code of the stored unit at the bytes.
template <int32_t kEncoding>
QEL_UNTRACED inline uint32_t unitOf(const uint8_t* b) {
  if constexpr (kEncoding == TokenStream::k8Bit) {
    return b[0];
  } else if constexpr (kEncoding == TokenStream::kUtf16LE) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8;
  } else if constexpr (kEncoding == TokenStream::kUtf16BE) {
    return uint32_t(b[0]) << 8 | uint32_t(b[1]);
  } else if constexpr (kEncoding == TokenStream::kUtf32LE) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  } else {
    static_assert(kEncoding == TokenStream::kUtf32BE);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
  }
}

template <int32_t kEncoding>
using EncodingTag = std::integral_constant<int32_t, kEncoding>;

// visit(EncodingTag<encoding>{}) for a known input encoding, unknown()
// otherwise: the loops over units are then written once per encoding,
// with the unit's decoding and width known at compile time.
template <class Visit, class Unknown>
QEL_UNTRACED inline auto byEncoding(int32_t encoding, Visit visit, Unknown unknown) {
  switch (encoding) {
    case TokenStream::k8Bit:
      return visit(EncodingTag<TokenStream::k8Bit>{});
    case TokenStream::kUtf16LE:
      return visit(EncodingTag<TokenStream::kUtf16LE>{});
    case TokenStream::kUtf16BE:
      return visit(EncodingTag<TokenStream::kUtf16BE>{});
    case TokenStream::kUtf32LE:
      return visit(EncodingTag<TokenStream::kUtf32LE>{});
    case TokenStream::kUtf32BE:
      return visit(EncodingTag<TokenStream::kUtf32BE>{});
    default:
      return unknown();
  }
}

// The encoding that a file's byte-order mark names and the mark's length
// in bytes; 8-bit and no mark without one. Bytes past the end read as 0,
// so a UTF-16 little-endian mark alone names UTF-32 little-endian.
struct MarkedEncoding {
  int32_t encoding;
  int32_t markBytes;
};
inline MarkedEncoding encodingOfMark(const uint8_t* bytes, size_t size) {
  uint8_t m[4] = {};
  std::copy_n(bytes, std::min<size_t>(size, 4), m);
  if (m[0] == 0xFF && m[1] == 0xFE && m[2] == 0 && m[3] == 0) return {TokenStream::kUtf32LE, 4};
  if (m[0] == 0xFF && m[1] == 0xFE) return {TokenStream::kUtf16LE, 2};
  if (m[0] == 0xFE && m[1] == 0xFF) return {TokenStream::kUtf16BE, 2};
  if (m[0] == 0 && m[1] == 0 && m[2] == 0xFE && m[3] == 0xFF) return {TokenStream::kUtf32BE, 4};
  return {TokenStream::k8Bit, 0};
}

// The code as a string of the encoding (narrow or wide) stores it.
inline uint32_t storedCode(uint32_t code, uint8_t encoding) {
  return encoding == QELapi::kNarrow ? uint8_t(QELtext::narrowUnit(code)) : QELtext::wideUnit(code);
}

// Escape values are kept below this, so no code collides with a sign bit.
constexpr uint32_t kMaxEscapeValue = 0x7FFFFFFF;

inline uint32_t addDigit(uint32_t value, uint32_t base, uint32_t digit) {
  const uint64_t next = uint64_t(value) * base + digit;
  return next > kMaxEscapeValue ? kMaxEscapeValue : uint32_t(next);
}

inline int32_t hexDigit(uint32_t c) {
  if (c >= '0' && c <= '9') return int32_t(c - '0');
  if (c >= 'a' && c <= 'f') return int32_t(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int32_t(c - 'A' + 10);
  return -1;
}

inline uint32_t simpleEscape(uint32_t c) {
  switch (c) {
    case 'a':
      return 7;
    case 'b':
      return 8;
    case 'f':
      return 12;
    case 'n':
      return 10;
    case 'r':
      return 13;
    case 't':
      return 9;
    case 'v':
      return 11;
    default:
      return c;
  }
}

// Whether the code ends a token of the mode; "#" is a plain character
// inside a comment command's word.
inline bool isSeparator(uint32_t code, int32_t mode, bool inCommand) {
  switch (code) {
    case 0:
      return true;
    case ' ':
    case '\t':
      return mode == TokenStream::kWordMode || mode == TokenStream::kBlankMode;
    case '\n':
    case '\r':
      return mode != TokenStream::kBlankMode;
    case '#':
      return !inCommand && mode != TokenStream::kBlankMode;
    default:
      return false;
  }
}

// The leading decimal number of a word of length codes from the index on,
// as the C library's string-to-integer reads it; no digits give 0, and
// values beyond the 32-bit range stop at its ends. codeAt(i) gives code i.
template <class CodeAt>
int32_t leadingNumber(CodeAt codeAt, int64_t length, int64_t index) {
  while (index < length && (codeAt(index) == ' ' || (codeAt(index) >= 9 && codeAt(index) <= 13))) ++index;
  bool negative = false;
  if (index < length && (codeAt(index) == '+' || codeAt(index) == '-')) {
    negative = codeAt(index) == '-';
    ++index;
  }
  int64_t value = 0;
  for (; index < length && codeAt(index) >= '0' && codeAt(index) <= '9'; ++index) {
    value = std::min<int64_t>(value * 10 + (codeAt(index) - '0'), int64_t(INT32_MAX) + 1);
  }
  if (negative) value = -value;
  return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

template <class CodeAt>
bool startsWith(CodeAt codeAt, int64_t length, const char* prefix) {
  for (int64_t i = 0; prefix[i]; ++i) {
    if (i >= length || codeAt(i) != uint32_t(uint8_t(prefix[i]))) return false;
  }
  return true;
}


// What a comment command's word asks for; the version is the number a
// version command names, valid or not.
enum class CommandKind { kVersion, kQuoteUp, kQuoteDown, kIgnored, kUnrecognized };
struct Command {
  CommandKind kind;
  int32_t version;
};

// The command of a word of length codes; codeAt(i) gives code i. A word
// that begins with "#" is left alone without a warning.
template <class CodeAt>
Command commandOf(CodeAt codeAt, int64_t length) {
  switch (length > 0 ? codeAt(0) : 0) {
    case 'v':
      return {CommandKind::kVersion, leadingNumber(codeAt, length, 1)};
    case 'q':
      if (startsWith(codeAt, length, "quote+")) return {CommandKind::kQuoteUp, 0};
      if (startsWith(codeAt, length, "quote-")) return {CommandKind::kQuoteDown, 0};
      return {CommandKind::kUnrecognized, 0};
    case '#':
      return {CommandKind::kIgnored, 0};
    default:
      return {CommandKind::kUnrecognized, 0};
  }
}

// Sets what the command changes; false for a version other than 1 or 2,
// which stops reading. The quote level stops at the ends of its range.
inline bool applyCommand(const Command& command, int32_t& version, int32_t& quoteLevel) {
  switch (command.kind) {
    case CommandKind::kVersion:
      if (command.version != 1 && command.version != 2) return false;
      version = command.version;
      return true;
    case CommandKind::kQuoteUp:
      if (quoteLevel < INT32_MAX) ++quoteLevel;
      return true;
    case CommandKind::kQuoteDown:
      if (quoteLevel > INT32_MIN) --quoteLevel;
      return true;
    default:
      return true;
  }
}

// What a skip before a token of the mode does with a character: passes it,
// ends the skip after it (a line end in line mode), reads the comment it
// begins, or steps back before it, where the token begins.
enum class BlankStep { kPass, kLineEnd, kComment, kToken };
inline BlankStep blankStep(uint32_t c, int32_t mode, bool inCommand) {
  // Most characters lie above all that a skip treats.
  if (c > '#') return BlankStep::kToken;
  const bool blank = c == ' ' || c == '\t';
  if (c == 0 || (blank && (mode == TokenStream::kWordMode || mode == TokenStream::kBlankMode))) {
    return BlankStep::kPass;
  }
  if (c == '\n' && mode == TokenStream::kLineMode) return BlankStep::kLineEnd;
  if ((c == '\n' || c == '\r') && mode != TokenStream::kBlankMode) return BlankStep::kPass;
  if (c == '#' && !inCommand && mode != TokenStream::kBlankMode) return BlankStep::kComment;
  return BlankStep::kToken;
}

// The skips below walk a reader that offers:
//   bool readChar(uint32_t& code): the next character, false at the end;
//   void unread(): one step back after a character was read;
//   bool inCommand() const: whether a comment command's word is being read;
//   bool readCommentCommand(): the command after "#!", false when it stops
//     reading;
//   void passRun(Run run): may pass over characters as the run's loop
//     would pass them one at a time (none, or up to the first it looks
//     at); a reader that skips blanks knows their mode.
enum class Run { kBlanks, kBlockComment, kLine };

// Through the next line feed; the end of the input ends it but fails.
template <class Reader>
bool skipLine(Reader& reader) {
  uint32_t c = 0;
  for (;;) {
    reader.passRun(Run::kLine);
    if (!reader.readChar(c)) return false;
    if (c == '\n') return true;
  }
}

// Nesting is a counter, not recursion, so deep nesting costs no stack.
template <class Reader>
bool skipBlockComment(Reader& reader) {
  uint64_t depth = 1;
  uint32_t c = 0;
  uint32_t next = 0;
  while (depth > 0) {
    reader.passRun(Run::kBlockComment);
    if (!reader.readChar(c)) return false;
    if (c == '#') {
      if (!reader.readChar(next)) return false;
      if (next == '<') ++depth;
    } else if (c == '>') {
      if (!reader.readChar(next)) return false;
      if (next == '#') --depth;
    }
  }
  return true;
}

// The comment that begins with the "#" just read; false when the input
// ends inside it or a comment command stops reading.
template <class Reader>
bool skipComment(Reader& reader) {
  uint32_t c = 0;
  if (!reader.readChar(c)) return false;
  if (c == '<') return skipBlockComment(reader);
  if (c == '!') return reader.readCommentCommand();
  if (c == '\n') return true;
  return skipLine(reader);
}

// What precedes a token in the mode; false when the input ends first or a
// comment fails.
template <class Reader>
bool skipBlanks(Reader& reader, int32_t mode) {
  uint32_t c = 0;
  for (;;) {
    reader.passRun(Run::kBlanks);
    if (!reader.readChar(c)) return false;
    switch (blankStep(c, mode, reader.inCommand())) {
      case BlankStep::kPass:
        break;
      case BlankStep::kLineEnd:
        return true;
      case BlankStep::kComment:
        if (!skipComment(reader)) return false;
        break;
      case BlankStep::kToken:
        reader.unread();
        return true;
    }
  }
}

}  // namespace QELbase::tokenGrammar
