// Input side of the token stream: attaching a source, the read window, line
// counting, the comment grammar and the token scanner.
#include <algorithm>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#include <memory>
#include <utility>

#include "base/FileStream.h"
#include "base/Platform.h"
#include "base/TokenStream.h"
#include "base/TokenStreamFiles.h"

using QELapi::kNarrow;

namespace QELbase {

namespace {

// A copy of a text's bytes, read through the ordinary stream interface.
class MemoryInput final : public std::basic_istringstream<char, std::char_traits<char>, HookAllocator<char>>,
                          public Allocated {
 public:
  explicit MemoryInput(const String& bytes)
      : std::basic_istringstream<char, std::char_traits<char>, HookAllocator<char>>(
            bytes, std::ios_base::in | std::ios_base::binary) {}
};

class FileInput final : public InFile, public Allocated {};

// Escape values are kept below this, so no code collides with a sign bit.
constexpr uint32_t kMaxEscapeValue = 0x7FFFFFFF;

uint32_t addDigit(uint32_t value, uint32_t base, uint32_t digit) {
  const uint64_t next = uint64_t(value) * base + digit;
  return next > kMaxEscapeValue ? kMaxEscapeValue : uint32_t(next);
}

int32_t hexDigit(uint32_t c) {
  if (c >= '0' && c <= '9') return int32_t(c - '0');
  if (c >= 'a' && c <= 'f') return int32_t(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int32_t(c - 'A' + 10);
  return -1;
}

uint32_t simpleEscape(uint32_t c) {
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

// The leading decimal number of the word from the index on, as the C
// library's string-to-integer reads it; no digits give 0, and values beyond
// the 32-bit range stop at its ends.
int32_t leadingNumber(const TLabel& word, int32_t index) {
  const int32_t length = word.length();
  while (index < length &&
         (word.charAt(index) == ' ' || (word.charAt(index) >= 9 && word.charAt(index) <= 13))) {
    ++index;
  }
  bool negative = false;
  if (index < length && (word.charAt(index) == '+' || word.charAt(index) == '-')) {
    negative = word.charAt(index) == '-';
    ++index;
  }
  int64_t value = 0;
  for (; index < length && word.charAt(index) >= '0' && word.charAt(index) <= '9'; ++index) {
    value = std::min<int64_t>(value * 10 + (word.charAt(index) - '0'), int64_t(INT32_MAX) + 1);
  }
  if (negative) value = -value;
  return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

bool startsWith(const TLabel& word, const char* prefix) {
  int32_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= word.length() || word.charAt(i) != uint32_t(uint8_t(prefix[i]))) return false;
  }
  return true;
}

}  // namespace

// A report of one stream holds about six pieces; a chain of streams adds
// its own, and the list grows as any vector does.
constexpr size_t kUsualPieces = 8;

ReportContext::Piece& ReportContext::front() {
  if (m_pieces.empty()) m_pieces.reserve(kUsualPieces);
  return m_pieces.emplace_back();
}

void ReportContext::prepend(TLabelArg piece) {
  TLabel copy(piece);
  front().text = std::move(copy);
}

void ReportContext::prependOwned(TLabel&& piece) { front().text = std::move(piece); }

void ReportContext::prependLiteral(const char* text) { front().text.viewNarrow(text); }

void ReportContext::prependView(TLabelArg text) { front().text.viewString(text); }

TokenStream::TokenStream() = default;

TokenStream::~TokenStream() {
  closeOutput();
  closeInput();
  closeLog();
  delete m_spareFile;
}

// A source file that openSource made is closed and kept for the next one:
// it opens afresh, with an empty block, and holds nothing of this file.
void TokenStream::closeInput() {
  if (m_ownsInput && m_input == m_sourceFile) {
    m_sourceFile->close();
    delete m_spareFile;
    m_spareFile = m_sourceFile;
  } else if (m_ownsInput) {
    delete m_input;
  }
  m_sourceFile = nullptr;
  m_input = nullptr;
  m_ownsInput = false;
}

bool TokenStream::setInput(std::istream* stream, bool owns, int32_t firstLine, int32_t encoding) {
  m_marks.clear();
  if (stream != m_input) closeInput();
  m_sourceName.clear();
  m_sourceFolder.clear();
  m_position = 0;
  m_loadedBlock = -1;
  m_windowFill = 0;
  m_input = stream;
  m_ownsInput = stream && owns;
  setInputEncoding(encoding);
  m_version = 1;
  m_largestChar = 0;
  m_defaultMode = kWordMode;
  m_line = firstLine;
  if (stream) {
    m_quoteLevel = 0;
    m_errors = 0;
    m_warnings = 0;
    if (m_line < 0) m_line = 1;
  }
  return true;
}

bool TokenStream::openSource(TLabelArg name, TLabelArg folder) {
  TLabel path;
  files::joinPath(path, name, folder);
  if (path.length() == 0) return false;
  m_warnings = 0;
  m_errors = 0;
  m_quoteLevel = 0;
  // Converted before the stream exists: the conversion may fail for want of memory.
  const char16_t* widePath = path.toWide();
  std::unique_ptr<InFile> owned(m_spareFile ? std::exchange(m_spareFile, nullptr) : QEL_NEW FileInput);
  InFile* file = owned.get();
  if (!platform::isRegularFile(widePath) ||
      !file->open(widePath)) {
    m_spareFile = owned.release();
    report(kError, "Unable to open source file %Ts", static_cast<const QELapi::TString*>(&path));
    setInput(nullptr, false, -1, k8Bit);
    return false;
  }
  setInput(owned.release(), true, 1, k8Bit);
  m_sourceFile = file;
  m_sourceName = path;
  files::folderOf(m_sourceFolder, m_sourceName);

  std::array<uint32_t, 4> mark{};
  if (loadBlock(0)) {
    for (int64_t i = 0; i < 4 && i < m_windowFill; ++i) mark[size_t(i)] = m_window[size_t(i)];
  }
  if (mark[0] == 0xFF && mark[1] == 0xFE && mark[2] == 0 && mark[3] == 0) {
    setInputEncoding(kUtf32LE);
    m_position = 4;
  } else if (mark[0] == 0xFF && mark[1] == 0xFE) {
    setInputEncoding(kUtf16LE);
    m_position = 2;
  } else if (mark[0] == 0xFE && mark[1] == 0xFF) {
    setInputEncoding(kUtf16BE);
    m_position = 2;
  } else if (mark[0] == 0 && mark[1] == 0 && mark[2] == 0xFE && mark[3] == 0xFF) {
    setInputEncoding(kUtf32BE);
    m_position = 4;
  }
  return true;
}

bool TokenStream::setInputText(TLabelArg text) {
  const int32_t length = text.length();
  if (length == 0) return false;
  String bytes;
  int32_t encoding = k8Bit;
  if (text.encoding() == kNarrow) {
    bytes.assign(static_cast<const char*>(text.data()), size_t(length));
  } else {
    encoding = kUtf16LE;
    bytes.reserve(size_t(length) * 2);
    for (int32_t i = 0; i < length; ++i) {
      const uint32_t unit = text.charAt(i);
      bytes.push_back(char(unit & 0xFF));
      bytes.push_back(char(unit >> 8));
    }
  }
  return setInput(QEL_NEW MemoryInput(bytes), true, 1, encoding);
}

// Looks at the block that holds the position, so the answer does not depend
// on which block an excerpt or a mark loaded last; a partial unit at the end
// is no character and so no more input.
bool TokenStream::hasMoreInput() {
  uint32_t code = 0;
  return decodeAt(m_position, code);
}

void TokenStream::setInputEncoding(int32_t encoding) {
  m_inputEncoding = encoding;
  switch (encoding) {
    case kUtf16LE:
    case kUtf16BE:
      m_inputWidth = 2;
      return;
    case kUtf32LE:
    case kUtf32BE:
      m_inputWidth = 4;
      return;
    default:
      m_inputWidth = 1;
  }
}

bool TokenStream::loadBlock(int64_t block) {
  if (block == m_loadedBlock) return true;
  m_loadedBlock = block;
  m_windowFill = 0;
  if (!m_input) return false;
  m_windowFill = readBlock(block, m_window.data());
  return true;
}

int64_t TokenStream::readBlock(int64_t block, uint8_t* destination) {
  m_input->clear();
  m_input->seekg(std::streamoff(block));
  m_input->read(reinterpret_cast<char*>(destination), kWindowSize);
  const bool failed = m_input->bad() || (m_input->fail() && !m_input->eof());
  return failed ? 0 : int64_t(m_input->gcount());
}

namespace {

template <int32_t kEncoding>
uint32_t unitOf(const uint8_t* b) {
  if constexpr (kEncoding == TokenStream::k8Bit) {
    return b[0];
  } else if constexpr (kEncoding == TokenStream::kUtf16LE) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8;
  } else if constexpr (kEncoding == TokenStream::kUtf16BE) {
    return uint32_t(b[0]) << 8 | uint32_t(b[1]);
  } else if constexpr (kEncoding == TokenStream::kUtf32LE) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  } else {
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
  }
}

template <int32_t kEncoding, int32_t kWidth>
void unitsOf(const uint8_t* bytes, int32_t count, uint32_t* codes) {
  for (int32_t i = 0; i < count; ++i) codes[i] = unitOf<kEncoding>(bytes + int64_t(i) * kWidth);
}

}  // namespace

QEL_UNTRACED uint32_t TokenStream::decodeUnit(const uint8_t* b) const {
  switch (m_inputEncoding) {
    case k8Bit:
      return unitOf<k8Bit>(b);
    case kUtf16LE:
      return unitOf<kUtf16LE>(b);
    case kUtf16BE:
      return unitOf<kUtf16BE>(b);
    case kUtf32LE:
      return unitOf<kUtf32LE>(b);
    case kUtf32BE:
      return unitOf<kUtf32BE>(b);
    default:
      return ' ';
  }
}

QEL_UNTRACED void TokenStream::decodeUnits(const uint8_t* bytes, int32_t count, uint32_t* codes) const {
  switch (m_inputEncoding) {
    case k8Bit:
      std::copy_n(bytes, count, codes);
      return;
    case kUtf16LE:
      return unitsOf<kUtf16LE, 2>(bytes, count, codes);
    case kUtf16BE:
      return unitsOf<kUtf16BE, 2>(bytes, count, codes);
    case kUtf32LE:
      return unitsOf<kUtf32LE, 4>(bytes, count, codes);
    case kUtf32BE:
      return unitsOf<kUtf32BE, 4>(bytes, count, codes);
    default:
      std::fill_n(codes, count, uint32_t(' '));
  }
}

// A unit whose bytes are not all present (odd byte counts in UTF-16, a cut
// UTF-32 unit) counts as the end of the input, never as a read past the window.
QEL_UNTRACED bool TokenStream::decodeAt(int64_t position, uint32_t& code) {
  if (windowUnit(position, code)) return true;
  if (position < 0 || !m_input) return false;
  const int64_t block = position - position % kWindowSize;
  loadBlock(block);
  const int64_t at = position - block;
  const int32_t width = inputWidth();
  if (at + width > m_windowFill) return false;
  code = decodeUnit(m_window.data() + at);
  return true;
}

// The window holds input bytes only while an input is attached: attaching
// empties it, and a block loaded without an input is empty.
QEL_UNTRACED bool TokenStream::windowUnit(int64_t position, uint32_t& code) const {
  const int64_t at = position - m_loadedBlock;
  if (m_loadedBlock < 0 || at < 0 || at + m_inputWidth > m_windowFill) return false;
  code = decodeUnit(m_window.data() + at);
  return true;
}

// The line is always the line of the position: stepping back over a line
// end takes it back, so a line end read again is still counted once.
bool TokenStream::readChar(uint32_t& code) {
  if (!decodeAt(m_position, code)) return false;
  m_position += inputWidth();
  if (code == 0xFFFFFFFF) return false;
  if (code == '\n') ++m_line;
  if (m_capture) appendCapture(code);
  if (m_echo && m_output) writeChar(code);
  return true;
}

void TokenStream::appendCapture(uint32_t code) {
  const int64_t capacity = m_capture->ownsBuffer() ? m_capture->capacity() : 0;
  if (m_capturePosition + 1 >= capacity) {
    const int64_t grown = std::max<int64_t>({2 * capacity, m_capturePosition + 2, 2});
    m_capture->reserve(int32_t(std::min<int64_t>(grown, INT32_MAX)), 0, true);
  }
  m_capture->setCharAt(m_capturePosition, code);
  m_capture->setCharAt(m_capturePosition + 1, 0);
  ++m_capturePosition;
}

void TokenStream::unread(int32_t n) {
  const int32_t width = inputWidth();
  // One step back inside the window, as the loop below takes it.
  uint32_t last = 0;
  if (n == 1 && !readsEachChar() && windowUnit(m_position - width, last)) {
    if (last == '\n') --m_line;
    m_position -= width;
    return;
  }
  const int64_t target = m_position - int64_t(n) * width;
  uint32_t c = 0;
  for (int64_t at = std::max<int64_t>(std::min(m_position, target), 0); at < std::max(m_position, target);
       at += width) {
    if (decodeAt(at, c) && c == '\n') m_line += n > 0 ? -1 : 1;
  }
  m_position = target;
  if (m_capture) {
    m_capturePosition = std::max(0, m_capturePosition - n);
    m_capture->setCharAt(m_capturePosition, 0);
  }
  if (m_echo && m_output) m_output->seekp(-std::streamoff(int64_t(n) * outputWidth()), std::ios_base::cur);
}

bool TokenStream::isSeparator(uint32_t code, int32_t mode) const {
  switch (code) {
    case 0:
      return true;
    case ' ':
    case '\t':
      return mode == kWordMode || mode == kBlankMode;
    case '\n':
    case '\r':
      return mode != kBlankMode;
    case '#':
      return !m_inCommand && mode != kBlankMode;
    default:
      return false;
  }
}

void TokenStream::pushMark() {
  const int64_t output = m_output ? int64_t(m_output->tellp()) : -1;
  m_marks.push_back(Mark{output, m_line, m_version, m_position});
}

void TokenStream::restoreMark() {
  if (m_marks.empty()) return;
  const Mark mark = m_marks.back();
  m_marks.pop_back();
  m_line = mark.line;
  m_version = mark.version;
  m_position = mark.position;
  if (m_output && mark.outputPosition >= 0) seekOutput(mark.outputPosition);
}

void TokenStream::popMark() {
  if (!m_marks.empty()) m_marks.pop_back();
}

bool TokenStream::skipBlanks(int32_t mode, TLabel* capture) {
  if (!capture) return skipCore(resolveMode(mode));
  TLabel* const outer = m_capture;
  const int32_t outerPosition = m_capturePosition;
  capture->convertTo(textEncoding());
  capture->reserve(std::max<int32_t>(int32_t(capture->ownsBuffer() ? capture->capacity() : 0), 2),
                   textEncoding(), false);
  m_capture = capture;
  m_capturePosition = 0;
  const bool result = skipCore(resolveMode(mode));
  m_capture = outer;
  m_capturePosition = outerPosition;
  if (outer) outer->writeAt(&m_capturePosition, *capture);
  return result;
}

bool TokenStream::skipCore(int32_t mode) {
  uint32_t c = 0;
  while (readChar(c)) {
    const bool blank = c == ' ' || c == '\t';
    if (c == 0 || (blank && (mode == kWordMode || mode == kBlankMode))) continue;
    if (c == '\n' && mode == kLineMode) return true;
    if ((c == '\n' || c == '\r') && mode != kBlankMode) continue;
    if (c == '#' && !m_inCommand && mode != kBlankMode) {
      if (!skipComment()) return false;
      continue;
    }
    unread(1);
    return true;
  }
  return false;
}

bool TokenStream::skipComment() {
  uint32_t c = 0;
  if (!readChar(c)) return false;
  if (c == '<') return skipBlockComment();
  if (c == '!') return readCommentCommand();
  if (c == '\n') return true;
  return skipLine();
}

// Depth is a counter, not recursion, so deep nesting costs no stack.
bool TokenStream::skipBlockComment() {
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

// Through the next line feed; the end of the input ends it but fails. The
// line's characters in the window are passed over without reading each.
bool TokenStream::skipLine() {
  uint32_t c = 0;
  while (!readsEachChar() && windowUnit(m_position, c) && c != '\n' && c != 0xFFFFFFFF) {
    m_position += m_inputWidth;
  }
  while (readChar(c)) {
    if (c == '\n') return true;
  }
  return false;
}

bool TokenStream::readCommentCommand() {
  TLabel word;
  const bool outer = m_inCommand;
  m_inCommand = true;
  const bool read = readToken(word, 0, 0);
  m_inCommand = outer;
  if (!read) {
    report(kWarning, "WARNING:  Unable to read comment command");
    return true;
  }
  if (!runCommand(word)) return false;
  skipLine();
  return true;
}

bool TokenStream::runCommand(const TLabel& word) {
  const QELapi::TString* text = &word;
  switch (word.charAt(0)) {
    case 'v': {
      const int32_t version = leadingNumber(word, 1);
      if (version != 1 && version != 2) {
        report(kError, "Unrecognized stream version %d", version);
        return false;
      }
      m_version = version;
      return true;
    }
    case 'q':
      if (startsWith(word, "quote+")) {
        if (m_quoteLevel < INT32_MAX) ++m_quoteLevel;
      } else if (startsWith(word, "quote-")) {
        if (m_quoteLevel > INT32_MIN) --m_quoteLevel;
      } else {
        report(kWarning, "WARNING:  Unrecognized comment command:  %Ts", text);
      }
      return true;
    case '#':
      return true;
    default:
      report(kWarning, "WARNING:  Unrecognized comment command:  %Ts", text);
      return true;
  }
}

void TokenStream::store(TLabel& target, int32_t& count, int32_t capacity, uint32_t code,
                        const Expected& expected, bool& mismatch) {
  if (count < capacity) target.setCharAt(count, code);
  m_largestChar = std::max(m_largestChar, code);
  if (expected.text && (count >= expected.length || expected.text->charAt(count) != code)) mismatch = true;
  if (count < INT32_MAX - 1) ++count;
}

bool TokenStream::readsEachChar() const { return m_capture || (m_echo && m_output); }

// Takes what the unquoted state would store one character at a time
// straight from the window: it stops before a character that state treats
// otherwise or that ends the input, at the window's end and at a mismatch.
// True when it stopped before a double quote or a separator, which ends
// the token where it stands, as reading it and stepping back would.
bool TokenStream::storePlainRun(TLabel& target, int32_t& count, int32_t capacity, int32_t mode, bool escapes,
                                const Expected& expected, bool& mismatch) {
  if (readsEachChar()) return false;
  uint32_t c = 0;
  while (!mismatch && windowUnit(m_position, c)) {
    if (c == '"' || isSeparator(c, mode)) return true;
    if (c == 0xFFFFFFFF || (c == '\\' && escapes)) return false;
    m_position += m_inputWidth;
    if (c == '\n') ++m_line;
    store(target, count, capacity, c, expected, mismatch);
  }
  return false;
}

// As storePlainRun, for the quoted state: it stops before a carriage
// return, an escape and a double quote, and takes a closing quote (true).
bool TokenStream::storeQuotedRun(TLabel& target, int32_t& count, int32_t capacity, bool escapes,
                                 const Expected& expected, bool& mismatch) {
  if (readsEachChar()) return false;
  uint32_t c = 0;
  while (!mismatch && windowUnit(m_position, c)) {
    if (c == '"' && m_quoteLevel <= 0) {
      m_position += m_inputWidth;
      return true;
    }
    if (c == 0xFFFFFFFF || c == '"' || c == '\r' || (c == '\\' && escapes)) return false;
    m_position += m_inputWidth;
    if (c == '\n') ++m_line;
    store(target, count, capacity, c, expected, mismatch);
  }
  return false;
}

bool TokenStream::scanToken(int32_t mode, TLabel& target, int32_t& count, bool quotedOnly,
                            const TLabel* expectedText) {
  enum class State { kUnquoted, kQuoted, kEscape, kOctal, kHex };
  mode = resolveMode(mode);
  const Expected expected{expectedText, expectedText ? expectedText->length() : 0};
  count = 0;
  const int32_t capacity =
      target.ownsBuffer() ? int32_t(std::min<uint32_t>(target.capacity(), INT32_MAX)) : 0;
  const auto fail = [&] {
    count = 0;
    if (capacity > 0) target.setCharAt(0, 0);
    return false;
  };
  uint32_t c = 0;
  if (!m_input || !readChar(c)) return fail();

  State state = State::kUnquoted;
  if (c == '"') {
    state = State::kQuoted;
  } else if (c == 'e' || c == 'n') {
    uint32_t next = 0;
    if (readChar(next)) {
      if (next == '"') {
        state = State::kQuoted;
      } else {
        unread(1);
      }
    }
  }
  bool pending = state == State::kUnquoted;
  if (state == State::kQuoted) {
    if (!readChar(c)) {
      report(kError, "Unterminated string literal");
      return fail();
    }
    pending = true;
  } else if (quotedOnly) {
    return fail();
  }

  const bool escapes = m_version == 2;
  State back = state;
  uint32_t value = 0;
  bool mismatch = false;
  bool complete = false;
  while (!complete && !mismatch) {
    if (!pending && !readChar(c)) {
      if (state == State::kUnquoted) break;
      if (state == State::kOctal) {
        report(kError, "Illegal octal character code (should be of the form \\012...78\\");
      } else if (state == State::kHex) {
        report(kError, "Illegal hexadecimal character code (should be of the form \\x012...Ef\\");
      }
      return fail();
    }
    pending = false;
    switch (state) {
      case State::kUnquoted:
        if (c == '"' || isSeparator(c, mode)) {
          unread(1);
          complete = true;
        } else if (c == '\\' && escapes) {
          back = State::kUnquoted;
          state = State::kEscape;
        } else {
          store(target, count, capacity, c, expected, mismatch);
          complete = storePlainRun(target, count, capacity, mode, escapes, expected, mismatch);
        }
        break;
      case State::kQuoted:
        if (c == '\r') break;
        if (c == '"' && m_quoteLevel <= 0) {
          complete = true;
        } else if (c == '\\' && escapes) {
          back = State::kQuoted;
          state = State::kEscape;
        } else {
          store(target, count, capacity, c, expected, mismatch);
          complete = storeQuotedRun(target, count, capacity, escapes, expected, mismatch);
        }
        break;
      case State::kEscape:
        if (c == '\r') break;
        if (c == '#' && back == State::kQuoted && !m_inCommand) {
          if (!skipComment()) return fail();
          state = State::kQuoted;
        } else if (c >= '0' && c <= '9') {
          value = 0;
          state = State::kOctal;
        } else if (c == 'x') {
          value = 0;
          state = State::kHex;
        } else {
          store(target, count, capacity, simpleEscape(c), expected, mismatch);
          state = back;
        }
        break;
      case State::kOctal:
        if (c >= '0' && c <= '9') {
          value = addDigit(value, 8, c - '0');
        } else if (c == '\\') {
          store(target, count, capacity, value, expected, mismatch);
          state = back;
        } else {
          report(kError, "Illegal octal character code (should be of the form \\012...78\\");
          return fail();
        }
        break;
      case State::kHex:
        if (hexDigit(c) >= 0) {
          value = addDigit(value, 16, uint32_t(hexDigit(c)));
        } else if (c == '\\') {
          store(target, count, capacity, value, expected, mismatch);
          state = back;
        } else {
          report(kError, "Illegal hexadecimal character code (should be of the form \\x012...Ef\\");
          return fail();
        }
        break;
    }
  }
  if (mismatch || inputFailed()) return fail();
  if (count < capacity) {
    target.setCharAt(count, 0);
    ++count;
    return true;
  }
  const int32_t needed = count + 1;
  fail();
  count = needed;
  return false;
}

bool TokenStream::inputFailed() const {
  return m_input && (m_input->bad() || (m_input->fail() && !m_input->eof()));
}

void TokenStream::setDefaultMode(int32_t mode) {
  if (mode >= kWordMode && mode <= kLineMode) m_defaultMode = mode;
}

void TokenStream::setStreamVersion(int32_t version) {
  if (version == 1 || version == 2) m_version = version;
}

int32_t TokenStream::maxCharBytes() const {
  if (m_largestChar == 0) return 0;
  if (m_largestChar < 0x100) return 1;
  if (m_largestChar < 0x10000) return 2;
  if (m_largestChar < 0x1000000) return 3;
  return 4;
}

}  // namespace QELbase
