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
#include "base/TextUnits.h"
#include "base/TokenGrammar.h"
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

// As TLabel::setCharAt stores each code, from the index on.
QEL_UNTRACED void putCodes(TLabel& text, int64_t index, const uint32_t* codes, int32_t n) {
  void* data = text.data();
  if (!text.ownsBuffer() || !data || index < 0) return;
  const int64_t end = std::min<int64_t>(index + n, text.capacity());
  if (text.encoding() == kNarrow) {
    auto* out = static_cast<char*>(data);
    for (int64_t i = index; i < end; ++i) out[i] = QELtext::narrowUnit(codes[i - index]);
  } else if (text.encoding() == QELapi::kWide) {
    auto* out = static_cast<char16_t*>(data);
    for (int64_t i = index; i < end; ++i) out[i] = QELtext::wideUnit(codes[i - index]);
  }
}

// As TLabel::charAt reads a code, from a text's data and encoding.
QEL_UNTRACED uint32_t codeAt(const void* data, uint8_t encoding, int32_t index) {
  if (!data) return 0;
  if (encoding == kNarrow) return static_cast<const unsigned char*>(data)[index];
  if (encoding == QELapi::kWide) return static_cast<const char16_t*>(data)[index];
  return 0;
}

QEL_UNTRACED int32_t lineEnds(const uint32_t* codes, int32_t n) {
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) count += codes[i] == '\n' ? 1 : 0;
  return count;
}

}  // namespace

// A report of one stream holds about six pieces; a chain of streams adds
// its own, and the list grows as any vector does.
constexpr size_t kUsualPieces = 8;

void ReportContext::put(Piece piece) {
  if (m_pieces.capacity() == 0) m_pieces.reserve(kUsualPieces);
  m_pieces.push_back(piece);
}

void ReportContext::prepend(TLabelArg piece) {
  TLabel copy(piece);
  prependOwned(std::move(copy));
}

void ReportContext::prependOwned(TLabel&& piece) {
  m_owned.push_back(std::move(piece));
  put(Piece{{}, int32_t(m_owned.size() - 1)});
}

void ReportContext::prependLiteral(const char* text) { put(Piece{{QELapi::kNarrow, text}, -1}); }

void ReportContext::prependView(TLabelArg text) { put(Piece{{text.encoding(), text.data()}, -1}); }

void ReportContext::clear() {
  m_pieces.clear();
  m_owned.clear();
}

// An owned text is found by its index when it is read, so the list of
// owned texts may move them as it grows.
QELapi::TextRef ReportContext::refOf(const Piece& piece) const {
  if (piece.owned < 0) return piece.view;
  const TLabel& text = m_owned[size_t(piece.owned)];
  return {text.encoding(), text.data()};
}

namespace {

// The length of a text as TLabel::length counts it.
QEL_UNTRACED int32_t lengthOf(QELapi::TextRef text) {
  if (!text.text) return 0;
  if (text.encoding == kNarrow) return QELtext::textLength(static_cast<const char*>(text.text));
  if (text.encoding == QELapi::kWide) return QELtext::textLength(static_cast<const char16_t*>(text.text));
  return 0;
}

}  // namespace

QEL_UNTRACED int32_t ReportContext::length() const {
  int64_t total = 0;
  for (size_t i = 0; i < m_pieces.size(); ++i) total += lengthOf(refOf(m_pieces.data()[i]));
  return int32_t(std::min<int64_t>(total, INT32_MAX - 1));
}

QEL_UNTRACED int32_t ReportContext::writeInto(char16_t* buffer) const {
  int32_t end = 0;
  for (size_t i = m_pieces.size(); i-- > 0;) {
    const QELapi::TextRef text = refOf(m_pieces.data()[i]);
    const int32_t n = lengthOf(text);
    if (text.encoding == kNarrow) {
      const auto* narrow = static_cast<const unsigned char*>(text.text);
      for (int32_t k = 0; k < n; ++k) buffer[end + k] = char16_t(narrow[k]);
    } else if (text.encoding == QELapi::kWide) {
      const auto* wide = static_cast<const char16_t*>(text.text);
      for (int32_t k = 0; k < n; ++k) buffer[end + k] = wide[k];
    } else {
      continue;
    }
    end += n;
  }
  buffer[end] = 0;
  return end;
}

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

  loadBlock(0);
  const tokenGrammar::MarkedEncoding marked =
      tokenGrammar::encodingOfMark(m_window.data(), size_t(m_windowFill));
  setInputEncoding(marked.encoding);
  m_position = marked.markBytes;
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
  m_inputWidth = tokenGrammar::unitWidth(encoding);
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

QEL_UNTRACED uint32_t TokenStream::decodeUnit(const uint8_t* b) const {
  return tokenGrammar::byEncoding(
      m_inputEncoding, [&](auto encoding) QEL_UNTRACED { return tokenGrammar::unitOf<encoding.value>(b); },
      [] { return uint32_t(' '); });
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
  if (m_capture) appendCapture(&code, 1);
  if (m_echo && m_output) writeChar(code);
  return true;
}

void TokenStream::appendCapture(const uint32_t* codes, int32_t n) {
  const int64_t capacity = m_capture->ownsBuffer() ? m_capture->capacity() : 0;
  const int64_t end = int64_t(m_capturePosition) + n;
  if (end >= capacity) {
    const int64_t grown = std::max<int64_t>({2 * capacity, end + 1, 2});
    m_capture->reserve(int32_t(std::min<int64_t>(grown, INT32_MAX)), 0, true);
  }
  putCodes(*m_capture, m_capturePosition, codes, n);
  m_capturePosition += n;
  m_capture->setCharAt(m_capturePosition, 0);
}

namespace {

// The codes of the first units of the bytes, up to the first that stops:
// those below 128 by the bits of low and high, the others when others is
// set, and the code that ends the input. Gives their count.
template <int32_t kEncoding>
QEL_UNTRACED int32_t runOf(const uint8_t* bytes, int64_t size, uint64_t low, uint64_t high, bool others,
                           uint32_t* codes) {
  constexpr int32_t kWidth = tokenGrammar::unitWidth(kEncoding);
  int32_t n = 0;
  for (int64_t at = 0; at + kWidth <= size; at += kWidth) {
    const uint32_t code = tokenGrammar::unitOf<kEncoding>(bytes + at);
    const bool stop = code < 64    ? (low >> code & 1) != 0
                      : code < 128 ? (high >> (code - 64) & 1) != 0
                                   : others || code == 0xFFFFFFFF;
    if (stop) break;
    codes[n++] = code;
  }
  return n;
}

}  // namespace

// The run ends at the window's end too: the next unit is read as readChar
// reads it, which loads its block.
QEL_UNTRACED int32_t TokenStream::scanRun(const RunStops& stops) {
  const int64_t at = m_position - m_loadedBlock;
  if (m_loadedBlock < 0 || at < 0 || at >= m_windowFill) return 0;
  const uint8_t* bytes = m_window.data() + at;
  const int64_t size = m_windowFill - at;
  uint32_t* codes = m_run.data();
  return tokenGrammar::byEncoding(
      m_inputEncoding,
      [&](auto encoding) QEL_UNTRACED {
        return runOf<encoding.value>(bytes, size, stops.low, stops.high, stops.others, codes);
      },
      [] { return 0; });
}

void TokenStream::takeRun(int32_t n) {
  if (n <= 0) return;
  m_position += int64_t(n) * m_inputWidth;
  m_line += lineEnds(m_run.data(), n);
  if (m_capture) appendCapture(m_run.data(), n);
  if (m_echo && m_output) writeCodes(m_run.data(), n);
}

QEL_UNTRACED int32_t TokenStream::storeRun(int32_t n, TLabel& target, int32_t& count, int32_t capacity,
                                           const Expected& expected, bool& mismatch) {
  void* data = capacity > 0 ? target.data() : nullptr;
  const uint8_t encoding = data ? target.encoding() : 0;
  const void* wanted = expected.text ? expected.text->data() : nullptr;
  const uint8_t wantedEncoding = expected.text ? expected.text->encoding() : 0;
  uint32_t largest = m_largestChar;
  int32_t taken = 0;
  while (taken < n && !mismatch) {
    const uint32_t code = m_run[size_t(taken++)];
    if (count < capacity) {
      if (encoding == kNarrow) static_cast<char*>(data)[count] = QELtext::narrowUnit(code);
      if (encoding == QELapi::kWide) static_cast<char16_t*>(data)[count] = QELtext::wideUnit(code);
    }
    if (code > largest) largest = code;
    if (expected.text && (count >= expected.length || codeAt(wanted, wantedEncoding, count) != code)) {
      mismatch = true;
    }
    if (count < INT32_MAX - 1) ++count;
  }
  m_largestChar = largest;
  return taken;
}

TokenStream::RunStops TokenStream::plainStops(int32_t mode, bool escapes) const {
  RunStops stops;
  for (const char c : {'\0', ' ', '\t', '\n', '\r', '#'}) {
    if (isSeparator(uint32_t(c), mode)) stops.add(uint32_t(c));
  }
  stops.add('"');
  if (escapes) stops.add('\\');
  return stops;
}

TokenStream::RunStops TokenStream::quotedStops(bool escapes) {
  RunStops stops;
  stops.add('"');
  stops.add('\r');
  if (escapes) stops.add('\\');
  return stops;
}

// Everything but what skipCore passes over without a second look.
TokenStream::RunStops TokenStream::blankStops(int32_t mode) {
  RunStops stops{~uint64_t(0), ~uint64_t(0), true};
  stops.low &= ~uint64_t(1);
  if (mode == kWordMode || mode == kBlankMode) stops.low &= ~(uint64_t(1) << ' ' | uint64_t(1) << '\t');
  if (mode != kBlankMode) stops.low &= ~(uint64_t(1) << '\r');
  if (mode != kBlankMode && mode != kLineMode) stops.low &= ~(uint64_t(1) << '\n');
  return stops;
}

TokenStream::RunStops TokenStream::commentStops() {
  RunStops stops;
  stops.add('#');
  stops.add('>');
  return stops;
}

TokenStream::RunStops TokenStream::lineStops() {
  RunStops stops;
  stops.add('\n');
  return stops;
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
  return tokenGrammar::isSeparator(code, mode, m_inCommand);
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

// The stream as the grammar's skips walk it; a run is taken from the
// window at once, up to the first character the skip's loop looks at.
// Inlined, so that the walk calls the stream's members straight.
struct TokenStream::GrammarInput {
  TokenStream& stream;
  RunStops blanks;

  [[gnu::always_inline]] bool readChar(uint32_t& code) { return stream.readChar(code); }
  [[gnu::always_inline]] void unread() { stream.unread(1); }
  [[gnu::always_inline]] bool inCommand() const { return stream.m_inCommand; }
  [[gnu::always_inline]] bool readCommentCommand() { return stream.readCommentCommand(); }
  [[gnu::always_inline]] bool skipComment() { return stream.skipComment(); }
  [[gnu::always_inline]] bool isSeparator(uint32_t code, int32_t mode) const {
    return stream.isSeparator(code, mode);
  }
  [[gnu::always_inline]] int32_t streamVersion() const { return stream.m_version; }
  [[gnu::always_inline]] int32_t quoteLevel() const { return stream.m_quoteLevel; }
  [[gnu::always_inline]] void passRun(tokenGrammar::Run run) {
    switch (run) {
      case tokenGrammar::Run::kBlanks:
        return stream.takeRun(stream.scanRun(blanks));
      case tokenGrammar::Run::kBlockComment:
        return stream.takeRun(stream.scanRun(commentStops()));
      case tokenGrammar::Run::kLine:
        return stream.takeRun(stream.scanRun(lineStops()));
    }
  }
};

bool TokenStream::skipCore(int32_t mode) {
  GrammarInput input{*this, blankStops(mode)};
  return tokenGrammar::skipBlanks(input, mode);
}

bool TokenStream::skipComment() {
  GrammarInput input{*this, {}};
  return tokenGrammar::skipComment(input);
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
  GrammarInput input{*this, {}};
  tokenGrammar::skipLine(input);
  return true;
}

bool TokenStream::runCommand(const TLabel& word) {
  const tokenGrammar::Command command =
      tokenGrammar::commandOf([&](int64_t i) { return word.charAt(int32_t(i)); }, word.length());
  if (!tokenGrammar::applyCommand(command, m_version, m_quoteLevel)) {
    report(kError, "Unrecognized stream version %d", command.version);
    return false;
  }
  if (command.kind == tokenGrammar::CommandKind::kUnrecognized) {
    const QELapi::TString* text = &word;
    report(kWarning, "WARNING:  Unrecognized comment command:  %Ts", text);
  }
  return true;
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
// the token where it stands, as reading it and stepping back would; not
// while echoing or capturing, where that read leaves its trace in the output.
bool TokenStream::storePlainRun(TLabel& target, int32_t& count, int32_t capacity, int32_t mode, bool escapes,
                                const Expected& expected, bool& mismatch) {
  if (mismatch) return false;
  takeRun(storeRun(scanRun(plainStops(mode, escapes)), target, count, capacity, expected, mismatch));
  uint32_t c = 0;
  return !mismatch && !readsEachChar() && windowUnit(m_position, c) && (c == '"' || isSeparator(c, mode));
}

// As storePlainRun, for the quoted state: it stops before a carriage
// return, an escape and a double quote, and takes a closing quote (true).
bool TokenStream::storeQuotedRun(TLabel& target, int32_t& count, int32_t capacity, bool escapes,
                                 const Expected& expected, bool& mismatch) {
  if (mismatch) return false;
  takeRun(storeRun(scanRun(quotedStops(escapes)), target, count, capacity, expected, mismatch));
  uint32_t c = 0;
  if (mismatch || !windowUnit(m_position, c) || c != '"' || m_quoteLevel > 0) return false;
  return readChar(c);
}

// The target of a scan as the grammar's scanner stores into it; runs come
// straight from the stream's window.
struct TokenStream::TokenSink {
  TokenStream& stream;
  TLabel& target;
  int32_t& count;
  int32_t capacity;
  const Expected& expected;
  bool mismatch = false;

  [[gnu::always_inline]] void store(uint32_t code) {
    stream.store(target, count, capacity, code, expected, mismatch);
  }
  [[gnu::always_inline]] bool plainRun(int32_t mode, bool escapes) {
    return stream.storePlainRun(target, count, capacity, mode, escapes, expected, mismatch);
  }
  [[gnu::always_inline]] bool quotedRun(bool escapes) {
    return stream.storeQuotedRun(target, count, capacity, escapes, expected, mismatch);
  }
  [[gnu::always_inline]] bool stopped() const { return mismatch; }
};

bool TokenStream::scanToken(int32_t mode, TLabel& target, int32_t& count, bool quotedOnly,
                            const TLabel* expectedText) {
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
  if (!m_input) return fail();
  GrammarInput input{*this, {}};
  TokenSink sink{*this, target, count, capacity, expected};
  switch (tokenGrammar::scanToken(input, sink, mode, quotedOnly)) {
    case tokenGrammar::ScanEnd::kToken:
      break;
    case tokenGrammar::ScanEnd::kUnterminated:
      report(kError, "Unterminated string literal");
      return fail();
    case tokenGrammar::ScanEnd::kBadOctal:
      report(kError, "Illegal octal character code (should be of the form \\012...78\\");
      return fail();
    case tokenGrammar::ScanEnd::kBadHex:
      report(kError, "Illegal hexadecimal character code (should be of the form \\x012...Ef\\");
      return fail();
    case tokenGrammar::ScanEnd::kFailed:
      return fail();
  }
  const bool mismatch = sink.mismatch;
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
