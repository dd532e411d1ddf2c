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
// with the unit's decoding and width known at compile time. Always inlined:
// a unit's decoding goes through it for every character read.
template <class Visit, class Unknown>
[[gnu::always_inline]] QEL_UNTRACED inline auto byEncoding(int32_t encoding, Visit visit, Unknown unknown) {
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
//   bool skipComment(): the reader's own call of skipComment below (a skip
//     calls it for each comment, out of its loop);
//   void passRun(Run run): may pass over characters as the run's loop
//     would pass them one at a time (none, or up to the first it looks
//     at); a reader that skips blanks knows their mode.
// Each is inlined into the reader's own member that calls it, so that a
// reader's small adapter costs nothing at run time: no object on the stack
// (which the sanitizers' builds guard on every call), no calls per character.
enum class Run { kBlanks, kBlockComment, kLine };

// Through the next line feed; the end of the input ends it but fails.
template <class Reader>
[[gnu::always_inline]] inline bool skipLine(Reader& reader) {
  uint32_t c = 0;
  for (;;) {
    reader.passRun(Run::kLine);
    if (!reader.readChar(c)) return false;
    if (c == '\n') return true;
  }
}

// Nesting is a counter, not recursion, so deep nesting costs no stack.
template <class Reader>
[[gnu::always_inline]] inline bool skipBlockComment(Reader& reader) {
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
[[gnu::always_inline]] inline bool skipComment(Reader& reader) {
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
[[gnu::always_inline]] inline bool skipBlanks(Reader& reader, int32_t mode) {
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
        if (!reader.skipComment()) return false;
        break;
      case BlankStep::kToken:
        reader.unread();
        return true;
    }
  }
}

// How a token's scan ended: with the token, or failing at the start of a
// quoted text (the input ends after its quote), in a bad octal or
// hexadecimal code, or otherwise (the input ended inside a quoted text, a
// comment in it failed, the text was not quoted where it had to be, or the
// input stopped the scan).
enum class ScanEnd { kToken, kUnterminated, kBadOctal, kBadHex, kFailed };

// One token in the mode. The scanner walks an input that offers readChar,
// unread, inCommand and skipComment as above and
//   bool isSeparator(uint32_t code, int32_t mode) const;
//   int32_t streamVersion() const; int32_t quoteLevel() const;
// and stores into a sink that offers
//   void store(uint32_t code): appends a code to the token;
//   bool plainRun(int32_t mode, bool escapes), bool quotedRun(bool escapes):
//     may store more of the token's characters at once as the unquoted or
//     quoted state would store each; true when the token ends there;
//   bool stopped() const: whether the scan is to end and fail.
template <class Input, class Sink>
[[gnu::always_inline]] inline ScanEnd scanToken(Input& in, Sink& sink, int32_t mode, bool quotedOnly) {
  enum class State { kUnquoted, kQuoted, kEscape, kOctal, kHex };
  uint32_t c = 0;
  if (!in.readChar(c)) return ScanEnd::kFailed;
  State state = State::kUnquoted;
  if (c == '"') {
    state = State::kQuoted;
  } else if (c == 'e' || c == 'n') {
    uint32_t next = 0;
    if (in.readChar(next)) {
      if (next == '"') {
        state = State::kQuoted;
      } else {
        in.unread();
      }
    }
  }
  if (state == State::kQuoted) {
    if (!in.readChar(c)) return ScanEnd::kUnterminated;
  } else if (quotedOnly) {
    return ScanEnd::kFailed;
  }
  // The version at the start holds for the whole token.
  const bool escapes = in.streamVersion() == 2;
  State back = state;
  uint32_t value = 0;
  for (bool pending = true; !sink.stopped(); pending = false) {
    if (!pending && !in.readChar(c)) {
      if (state == State::kUnquoted) return ScanEnd::kToken;
      if (state == State::kOctal) return ScanEnd::kBadOctal;
      return state == State::kHex ? ScanEnd::kBadHex : ScanEnd::kFailed;
    }
    switch (state) {
      case State::kUnquoted:
        if (c == '"' || in.isSeparator(c, mode)) {
          in.unread();
          return ScanEnd::kToken;
        }
        if (c == '\\' && escapes) {
          back = State::kUnquoted;
          state = State::kEscape;
        } else {
          sink.store(c);
          if (sink.plainRun(mode, escapes)) return ScanEnd::kToken;
        }
        break;
      case State::kQuoted:
        if (c == '\r') break;
        if (c == '"' && in.quoteLevel() <= 0) return ScanEnd::kToken;
        if (c == '\\' && escapes) {
          back = State::kQuoted;
          state = State::kEscape;
        } else {
          sink.store(c);
          if (sink.quotedRun(escapes)) return ScanEnd::kToken;
        }
        break;
      case State::kEscape:
        if (c == '\r') break;
        if (c == '#' && back == State::kQuoted && !in.inCommand()) {
          if (!in.skipComment()) return ScanEnd::kFailed;
          state = State::kQuoted;
        } else if (c >= '0' && c <= '9') {
          value = 0;
          state = State::kOctal;
        } else if (c == 'x') {
          value = 0;
          state = State::kHex;
        } else {
          sink.store(simpleEscape(c));
          state = back;
        }
        break;
      case State::kOctal:
      case State::kHex: {
        // An octal code takes 8 and 9 as digits too.
        const bool octal = state == State::kOctal;
        const int32_t digit = !octal ? hexDigit(c) : c >= '0' && c <= '9' ? int32_t(c - '0') : -1;
        if (digit >= 0) {
          value = addDigit(value, octal ? 8 : 16, uint32_t(digit));
        } else if (c == '\\') {
          sink.store(value);
          state = back;
        } else {
          return octal ? ScanEnd::kBadOctal : ScanEnd::kBadHex;
        }
        break;
      }
    }
  }
  return ScanEnd::kFailed;
}

}  // namespace QELbase::tokenGrammar
