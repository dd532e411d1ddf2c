// The token stream's typed reads, its reports and its output side.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <span>
#include <system_error>
#include <utility>

#include "base/FileStream.h"
#include "base/Platform.h"
#include "base/TextUnits.h"
#include "base/TokenStream.h"
#include "base/TokenStreamFiles.h"
#include "base/UserMessage.h"

using QELapi::TString;

namespace QELbase {

namespace {

class FileOutput final : public OutFile, public Allocated {};

// Room for what a report's values add to its format, and its closing line ends.
constexpr int32_t kMessageRoom = 256;
// Number tokens are at most this long, terminator included.
constexpr int32_t kNumberCapacity = 64;
// First buffer of a token read into a string without one.
constexpr int32_t kTokenCapacity = 64;
// The report buffer kept for the next report holds at most this many characters.
constexpr int32_t kKeptReportRoom = 4096;

const TString* arg(const TLabel& label) { return &label; }

// Whether the string owns a buffer of the encoding with room for n characters.
bool fits(const TLabel& text, int32_t n, uint8_t encoding) {
  return text.ownsBuffer() && text.data() && text.encoding() == encoding && text.capacity() >= uint32_t(n);
}

// Room for a line number, its line feed and the terminator.
constexpr int32_t kLineTextRoom = 16;

// The line number and a line feed, as "%d\n" formats them, written into the
// text's own buffer.
void writeLineText(TLabel& text, int32_t line) {
  if (!fits(text, kLineTextRoom, QELapi::kNarrow)) text.reserve(kLineTextRoom, QELapi::kNarrow, false);
  auto* digits = static_cast<char*>(text.data());
  const auto written = std::to_chars(digits, digits + kLineTextRoom - 2, line);
  written.ptr[0] = '\n';
  written.ptr[1] = 0;
}

bool isCSpace(uint32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A leading "+" or "-" of the text from p on, passed over.
bool readSign(const char*& p, const char* end) { return p < end && (*p == '+' || *p == '-') && *p++ == '-'; }

// The text of a number token: from p (past the sign) to end.
struct NumberText {
  const char* p;
  const char* end;
  bool negative;
};

// The token as ASCII in the buffer with the C library's leading white space
// skipped and the sign read; false when a character cannot belong to a number.
bool numberText(const TLabel& token, char (&text)[kNumberCapacity], NumberText& number) {
  const int32_t n = token.length();
  int32_t i = 0;
  while (i < n && isCSpace(token.charAt(i))) ++i;
  int32_t length = 0;
  for (; i < n; ++i) {
    const uint32_t c = token.charAt(i);
    if (c == 0 || c > 127 || length >= kNumberCapacity - 1) return false;
    text[length++] = char(c);
  }
  text[length] = 0;
  number.p = text;
  number.end = text + length;
  number.negative = readSign(number.p, number.end);
  return true;
}

// A decimal integer that fills the whole token, as string-to-long reads it
// in base 10; values beyond the 32-bit range give its largest or smallest.
bool parseInteger(const TLabel& token, int32_t& value) {
  char text[kNumberCapacity];
  NumberText number{};
  if (!numberText(token, text, number)) return false;
  auto [p, end, negative] = number;
  if (p == end || *p < '0' || *p > '9') return false;
  int64_t magnitude = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p)
    magnitude = std::min<int64_t>(magnitude * 10 + (*p - '0'), 1LL << 32);
  if (p != end) return false;
  const int64_t signedValue = negative ? -magnitude : magnitude;
  value = int32_t(std::clamp<int64_t>(signedValue, INT32_MIN, INT32_MAX));
  return true;
}

// True when the decimal text (no sign) names a magnitude of at least 1, so
// that a range error is an overflow rather than an underflow.
bool atLeastOne(const char* p, const char* end) {
  int64_t exponent = 0;
  int64_t digitsBeforePoint = 0;
  bool seenPoint = false;
  bool seenNonZero = false;
  int64_t leadingZerosAfterPoint = 0;
  for (; p < end && ((*p >= '0' && *p <= '9') || *p == '.'); ++p) {
    if (*p == '.') {
      seenPoint = true;
    } else if (!seenPoint) {
      if (seenNonZero || *p != '0') ++digitsBeforePoint;
      seenNonZero = seenNonZero || *p != '0';
    } else if (!seenNonZero) {
      if (*p == '0') {
        ++leadingZerosAfterPoint;
      } else {
        seenNonZero = true;
      }
    }
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative = readSign(p, end);
    for (; p < end; ++p) exponent = std::min<int64_t>(exponent * 10 + (*p - '0'), 1LL << 40);
    if (negative) exponent = -exponent;
  }
  const int64_t scale = digitsBeforePoint > 0 ? digitsBeforePoint : -leadingZerosAfterPoint;
  return scale + exponent > 0;
}

// A real number that fills the whole token, as string-to-double reads it
// (sign, digits, decimal point, exponent, inf and nan), in no locale.
bool parseReal(const TLabel& token, double& value) {
  char text[kNumberCapacity];
  NumberText number{};
  if (!numberText(token, text, number)) return false;
  const auto [p, end, negative] = number;
  if (p == end || *p == '+' || *p == '-') return false;
  double magnitude = 0.0;
  const auto [stop, error] = std::from_chars(p, end, magnitude, std::chars_format::general);
  if (stop != end) return false;
  if (error == std::errc::result_out_of_range) {
    magnitude = atLeastOne(p, end) ? HUGE_VAL : 0.0;
  } else if (error != std::errc()) {
    return false;
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

bool TokenStream::scanInto(TLabel& target, int32_t mode, bool quotedOnly) {
  const uint8_t encoding = textEncoding();
  target.convertTo(encoding);
  if (!target.ownsBuffer() || target.capacity() < 2 || target.encoding() != encoding) {
    target.reserve(kTokenCapacity, encoding, false);
  }
  pushMark();
  const int32_t quoteLevel = m_quoteLevel;
  int32_t count = 0;
  bool ok = scanToken(mode, target, count, quotedOnly, nullptr);
  if (!ok && count > 0) {
    // The second scan reads the same characters, so it must start from the
    // same quote level, and its reports were made by the first one already.
    restoreMark();
    pushMark();
    m_quoteLevel = quoteLevel;
    target.reserve(count + 1, encoding, false);
    const bool outer = setReporting(false);
    ok = scanToken(mode, target, count, quotedOnly, nullptr);
    setReporting(outer);
  }
  if (ok) {
    popMark();
  } else {
    restoreMark();
  }
  return ok;
}

bool TokenStream::readToken(TLabel& token, int32_t skipMode, int32_t tokenMode) {
  if (!skipBlanks(skipMode)) return false;
  return scanInto(token, tokenMode, false);
}

// Reads the token that a failed read met, only for the message, reports it
// and goes back before it. Reading it again reports nothing of its own.
void TokenStream::reportOffending(TLabel& token, int32_t skipMode, int32_t tokenMode, QELapi::TextRef format,
                                  const TLabel* keyword) {
  pushMark();
  const bool outer = setReporting(false);
  if (!readToken(token, skipMode, tokenMode)) token = "EOF";
  setReporting(outer);
  if (keyword) {
    report(kError, format, arg(*keyword), arg(token));
  } else {
    report(kError, format, arg(token));
  }
  restoreMark();
}

bool TokenStream::readQuoted(TLabel& text, bool report, int32_t skipMode, int32_t tokenMode) {
  if (!skipBlanks(skipMode)) return false;
  const bool outer = report ? m_reporting : setReporting(false);
  const bool ok = scanInto(text, tokenMode, true);
  setReporting(outer);
  if (ok) return true;
  if (report) reportOffending(text, skipMode, tokenMode, "Expected quoted string, but got:  %Ts", nullptr);
  text.reserve(kTokenCapacity, textEncoding(), false);
  return false;
}

// One token of any form into a scratch string of 64 characters, without
// the retry of readToken: a longer token fails and empties the scratch.
bool TokenStream::readNumberToken(TLabel& scratch, int32_t tokenMode) {
  // The scanner stores up to the capacity, so it must be exactly 64.
  if (fits(scratch, kNumberCapacity, textEncoding()) && scratch.capacity() == uint32_t(kNumberCapacity)) {
    scratch.setCharAt(0, 0);
  } else {
    scratch.reserve(kNumberCapacity, textEncoding(), false);
  }
  int32_t count = 0;
  return scanToken(tokenMode, scratch, count, false, nullptr);
}

template <class T>
bool TokenStream::readNumber(T& value, bool report, int32_t skipMode, int32_t tokenMode,
                             bool (*parse)(const TLabel&, T&), const char* message) {
  if (!skipBlanks(skipMode)) return false;
  bool outer = m_reporting;
  if (!report) {
    pushMark();
    outer = setReporting(false);
  }
  TLabel& scratch = m_numberText;
  T parsed{};
  const bool ok = readNumberToken(scratch, tokenMode) && parse(scratch, parsed);
  value = ok ? parsed : T{};
  if (!ok) {
    if (scratch.length() == 0) scratch = "EOF";
    this->report(kError, message, arg(scratch));
  }
  if (!report) {
    setReporting(outer);
    ok ? popMark() : restoreMark();
  }
  return ok;
}

bool TokenStream::readReal(double& value, bool report, int32_t skipMode, int32_t tokenMode) {
  return readNumber(value, report, skipMode, tokenMode, &parseReal, "Expected a real number, but got:  %Ts");
}

bool TokenStream::readInteger(int32_t& value, bool report, int32_t skipMode, int32_t tokenMode) {
  return readNumber(value, report, skipMode, tokenMode, &parseInteger, "Expected an integer, but got:  %Ts");
}

bool TokenStream::expect(TLabelArg keyword, bool report, int32_t skipMode, int32_t tokenMode) {
  const int32_t length = keyword.length();
  if (length == 0) return false;
  if (!skipBlanks(skipMode)) return false;
  const bool outer = report ? m_reporting : setReporting(false);
  pushMark();
  TLabel& scratch = m_keywordText;
  if (!fits(scratch, length + 1, textEncoding())) scratch.reserve(length + 1, textEncoding(), false);
  int32_t count = 0;
  const bool ok = scanToken(tokenMode, scratch, count, false, &keyword) && count == length + 1;
  ok ? popMark() : restoreMark();
  setReporting(outer);
  if (!ok && report) reportOffending(scratch, skipMode, tokenMode, "Expected %Ts, but got:  %Ts", &keyword);
  return ok;
}

void TokenStream::report(int32_t kind, QELapi::TextRef format, ...) {
  va_list args;
  va_start(args, format);
  reportV(kind, format, args);
  va_end(args);
}

// The context is the stream's own: the report is delivered before this
// stream makes another.
void TokenStream::reportV(int32_t kind, QELapi::TextRef format, va_list args) {
  m_context.clear();
  reportWithContext(kind, m_context, format, args);
  m_context.clear();
}

void TokenStream::addReportContext(ReportContext&) {}

void TokenStream::reportWithContext(int32_t kind, ReportContext& context, QELapi::TextRef format,
                                    va_list args) {
  if (!m_reporting) return;
  if (kind == kWarning) ++m_warnings;
  if (kind == kError) ++m_errors;
  // The counts above are all that a report changes when nobody reads it.
  if (reportIsRead()) addContext(context);
  if (m_parent) {
    m_parent->reportWithContext(kind, context, format, args);
    return;
  }
  if (!reportIsRead()) return;
  deliver(context, format, args);
}

bool TokenStream::reportIsRead() const {
  const TokenStream* root = this;
  while (root->m_parent) root = root->m_parent;
  return root->m_logStream || root->m_logFileName.length() > 0 ||
         userMessageCallback.load(std::memory_order_acquire) != nullptr;
}

// The excerpt is held in the stream's own buffer: the report is delivered
// before this stream makes another.
void TokenStream::addContext(ReportContext& context) {
  nearText(m_excerptText);
  if (m_excerptText.length() > 0) {
    context.prependView(m_excerptText);
    context.prependLiteral("Near:\n");
  }
  addReportContext(context);
  const bool hasLine = m_line >= 0;
  if (hasLine) {
    writeLineText(m_lineText, m_line);
    context.prependView(m_lineText);
  }
  if (m_sourceName.length() > 0) {
    context.prependLiteral(hasLine ? ":  " : "\n");
    context.prepend(m_sourceName);
    context.prependLiteral("File:  ");
  } else if (hasLine) {
    context.prependLiteral("Line:  ");
  }
}

void TokenStream::deliver(const ReportContext& context, QELapi::TextRef format, va_list args) {
  bool openedHere = false;
  if (!m_logStream && m_logFileName.length() > 0) {
    TLabel path(m_logFileName);
    auto* file = QEL_NEW FileOutput;
    if (platform::openFile(*file, path.toWide(),
                           std::ios_base::out | std::ios_base::app | std::ios_base::binary)) {
      m_logStream = file;
      m_ownsLog = true;
      openedHere = true;
    } else {
      delete file;
    }
  }
  const TLabelArg formatText(format);
  TLabel& text = m_reportText;
  if (m_logStream) {
    // The message alone, formatted in one pass where it fits the buffer.
    if (!fits(text, formatText.length() + kMessageRoom, QELapi::kWide)) {
      text.reserve(formatText.length() + kMessageRoom, QELapi::kWide, false);
    }
    text.vformat(formatText, args);
    *m_logStream << '\n';
    context.forEach([&](const TLabel& piece) { *m_logStream << piece; });
    *m_logStream << text << "\n\n";
    m_logStream->flush();
    if (openedHere) closeLog();
    if (text.capacity() > uint32_t(kKeptReportRoom)) text.clear();
    return;
  }
  // One buffer, each piece written where the last ended and the message
  // formatted in place behind them.
  const int32_t length = formatText.length() + kMessageRoom + context.length();
  if (!fits(text, length, QELapi::kWide)) text.reserve(length, QELapi::kWide, false);
  int32_t end = context.writeInto(static_cast<char16_t*>(text.data()));
  text.vformatAt(&end, formatText, args);
  text.writeAt(&end, "\n\n");
  userMessage(kMessageReport, false, "QELbase", "%Ts", arg(text));
  // A report with a long value leaves no long buffer behind.
  if (text.capacity() > uint32_t(kKeptReportRoom)) text.clear();
}

uint32_t TokenStream::reportCount(int32_t kind) const {
  if (kind == kWarning) return m_warnings;
  if (kind == kError) return m_errors;
  return 0;
}

bool TokenStream::setReporting(bool on) {
  const bool previous = m_reporting;
  m_reporting = on;
  return previous;
}

void TokenStream::closeLog() {
  if (m_ownsLog) delete m_logStream;
  m_logStream = nullptr;
  m_ownsLog = false;
}

void TokenStream::setLogStream(std::ostream* stream) {
  closeLog();
  m_logStream = stream;
  m_parent = nullptr;
}

void TokenStream::setLogFile(TLabelArg name) {
  setLogStream(nullptr);
  m_logFileName = name;
}

// The excerpt starts, as a rule, at the start of the line before the
// position and runs to the end of the line after it. It is read without
// moving the position or the reader's window, counting lines, echoing or
// capturing, and written straight into the text's buffer. Units are decoded
// from the blocks as they are searched, and a block is read only when the
// units before it did not end the excerpt.
QEL_UNTRACED void TokenStream::nearText(TLabel& excerpt, int32_t limit) {
  const uint8_t encoding = textEncoding();
  if (fits(excerpt, std::max(limit, 2), encoding)) {
    excerpt.setCharAt(0, 0);
  } else {
    excerpt.reserve(std::max(limit, 2), encoding, false);
  }
  if (!m_input || limit < 2 || !excerpt.ownsBuffer() || excerpt.capacity() < uint32_t(limit)) return;
  m_excerptFills.clear();
  if (m_excerptCodes.size() < size_t(limit)) m_excerptCodes.resize(size_t(limit));
  m_excerptFirst = m_position < 0 ? 0 : m_position - m_position % kWindowSize;
  int32_t lineEnds = 0;
  const int32_t before = excerptBefore((limit - 1) / 2, lineEnds);
  const int32_t count = before + excerptAfter(before, limit - 1 - before, lineEnds);
  const uint32_t* units = m_excerptCodes.data();
  // As TLabel::setCharAt stores a code.
  if (encoding == QELapi::kNarrow) {
    auto* narrow = static_cast<char*>(excerpt.data());
    for (int32_t i = 0; i < count; ++i) narrow[i] = QELtext::narrowUnit(units[i]);
    if (count > 0 && units[count - 1] != '\n') narrow[count - 1] = '\n';
    narrow[count] = 0;
  } else {
    auto* wide = static_cast<char16_t*>(excerpt.data());
    for (int32_t i = 0; i < count; ++i) wide[i] = QELtext::wideUnit(units[i]);
    if (count > 0 && units[count - 1] != '\n') wide[count - 1] = u'\n';
    wide[count] = 0;
  }
}

// The codes of at most count present units before the position, back to
// the second line end and never past a unit that ends the input, from the
// excerpt's start on; gives their number and counts their line ends.
QEL_UNTRACED int32_t TokenStream::excerptBefore(int32_t count, int32_t& lineEnds) {
  const int32_t width = inputWidth();
  uint32_t* codes = m_excerptCodes.data();
  int32_t n = 0;
  // Read backwards into the front of the codes, then turned around.
  for (int64_t unit = m_position - width; n < count && unit >= 0;) {
    const int64_t block = unit - unit % kWindowSize;
    const std::span<const uint8_t> bytes = excerptBlock(block);
    if (unit - block + width > int64_t(bytes.size())) break;
    bool ended = false;
    for (; n < count && unit >= block; unit -= width) {
      const uint32_t code = decodeUnit(bytes.data() + (unit - block));
      ended = code == 0xFFFFFFFF || (code == '\n' && lineEnds == 1);
      if (ended) break;
      if (code == '\n') ++lineEnds;
      codes[n++] = code;
    }
    if (ended) break;
  }
  for (int32_t i = 0, j = n - 1; i < j; ++i, --j) {
    const uint32_t code = codes[i];
    codes[i] = codes[j];
    codes[j] = code;
  }
  return n;
}

// The codes of present units from the position on, stored from index
// first, through the third line end counted from the excerpt's start, at
// most count of them, and up to a unit that ends the input; gives their number.
QEL_UNTRACED int32_t TokenStream::excerptAfter(int32_t first, int32_t count, int32_t lineEnds) {
  const int32_t width = inputWidth();
  uint32_t* codes = m_excerptCodes.data() + first;
  int32_t n = 0;
  for (int64_t unit = m_position; n < count && lineEnds < 3;) {
    const int64_t block = unit - unit % kWindowSize;
    const std::span<const uint8_t> bytes = excerptBlock(block);
    if (unit - block + width > int64_t(bytes.size())) return n;
    for (; n < count && unit - block + width <= int64_t(bytes.size()); unit += width) {
      const uint32_t code = decodeUnit(bytes.data() + (unit - block));
      if (code == 0xFFFFFFFF) return n;
      codes[n++] = code;
      if (code == '\n' && ++lineEnds == 3) return n;
    }
  }
  return n;
}

// The block's bytes as far as they were read, from the window or from a
// copy: each other block is read once per excerpt, and a block before the
// first copied one is put in front.
std::span<const uint8_t> TokenStream::excerptBlock(int64_t block) {
  // A stream that has read nothing yet (a parent in a chain, as a rule)
  // reads the block into its window: reading would load it there anyway.
  if (m_loadedBlock < 0) loadBlock(block);
  if (block == m_loadedBlock) return {m_window.data(), size_t(m_windowFill)};
  while (block < m_excerptFirst) {
    m_excerptFirst -= kWindowSize;
    m_excerptBytes.insert(m_excerptBytes.begin(), size_t(kWindowSize), uint8_t(0));
    m_excerptFills.insert(m_excerptFills.begin(), copyBlock(m_excerptFirst, m_excerptBytes.data()));
  }
  const size_t index = size_t((block - m_excerptFirst) / kWindowSize);
  while (m_excerptFills.size() <= index) {
    const size_t next = m_excerptFills.size();
    // Storage from earlier excerpts is reused as it stands: copyBlock fills it.
    if (m_excerptBytes.size() < (next + 1) * kWindowSize) m_excerptBytes.resize((next + 1) * kWindowSize);
    m_excerptFills.push_back(
        copyBlock(m_excerptFirst + int64_t(next) * kWindowSize, m_excerptBytes.data() + next * kWindowSize));
  }
  return {m_excerptBytes.data() + index * kWindowSize, size_t(m_excerptFills[index])};
}

int64_t TokenStream::copyBlock(int64_t block, uint8_t* destination) {
  if (block != m_loadedBlock) return readBlock(block, destination);
  std::memcpy(destination, m_window.data(), size_t(m_windowFill));
  return m_windowFill;
}

int32_t TokenStream::outputWidth() const {
  switch (m_outputEncoding) {
    case k8Bit:
      return 1;
    case kUtf16LE:
    case kUtf16BE:
      return 2;
    case kUtf32LE:
    case kUtf32BE:
      return 4;
    default:
      return 0;
  }
}

void TokenStream::closeOutput() {
  if (m_ownsOutput) delete m_output;
  m_output = nullptr;
  m_ownsOutput = false;
}

bool TokenStream::setOutput(std::ostream* stream, bool owns, int32_t encoding) {
  if (stream != m_output) closeOutput();
  m_destinationName.clear();
  m_destinationFolder.clear();
  m_output = stream;
  m_ownsOutput = stream && owns;
  m_outputEncoding = encoding;
  return true;
}

void TokenStream::seekOutput(int64_t position) {
  m_output->clear();
  m_output->seekp(std::streamoff(position));
}

bool TokenStream::openDestination(TLabelArg name, TLabelArg folder, int32_t encoding) {
  if (encoding == 0) encoding = kUtf16LE;
  TLabel path;
  files::joinPath(path, name, folder);
  if (path.length() == 0) return false;
  auto* file = QEL_NEW FileOutput;
  if (!platform::openFile(*file, path.toWide(),
                          std::ios_base::out | std::ios_base::trunc | std::ios_base::binary)) {
    delete file;
    report(kError, "Unable to open destination file %Ts", arg(path));
    setOutput(nullptr, false, k8Bit);
    return false;
  }
  if (encoding == kUtf16LE) file->write("\xFF\xFE", 2);
  if (encoding == kUtf16BE) file->write("\xFE\xFF", 2);
  setOutput(file, true, encoding);
  m_destinationName = path;
  files::folderOf(m_destinationFolder, m_destinationName);
  return true;
}

QEL_UNTRACED int32_t TokenStream::outputBytes(uint32_t code, char* bytes) const {
  switch (m_outputEncoding) {
    case k8Bit:
      bytes[0] = char(code > 255 ? '?' : code);
      return 1;
    case kUtf16LE:
    case kUtf16BE: {
      const uint32_t unit = code > 65534 ? '?' : code;
      const bool little = m_outputEncoding == kUtf16LE;
      bytes[0] = char(little ? unit & 0xFF : unit >> 8);
      bytes[1] = char(little ? unit >> 8 : unit & 0xFF);
      return 2;
    }
    case kUtf32LE:
      for (int32_t i = 0; i < 4; ++i) bytes[i] = char(code >> (8 * i));
      return 4;
    case kUtf32BE:
      for (int32_t i = 0; i < 4; ++i) bytes[i] = char(code >> (8 * (3 - i)));
      return 4;
    default:
      return 0;
  }
}

bool TokenStream::writeChar(uint32_t code) {
  if (!m_output) return false;
  char bytes[4];
  const int32_t n = outputBytes(code, bytes);
  if (n == 0) return true;
  m_output->write(bytes, n);
  return m_output->good();
}

namespace {

// Codes encoded per write of a run.
constexpr int32_t kCodesPerWrite = 256;

}  // namespace

QEL_UNTRACED int64_t TokenStream::encodeCodes(const uint32_t* codes, int32_t n, char* bytes) const {
  int64_t size = 0;
  for (int32_t i = 0; i < n; ++i) size += outputBytes(codes[i], bytes + size);
  return size;
}

void TokenStream::writeCodes(const uint32_t* codes, int32_t n) {
  char bytes[4 * kCodesPerWrite];
  for (int32_t done = 0; done < n; done += kCodesPerWrite) {
    const int64_t size = encodeCodes(codes + done, std::min(n - done, kCodesPerWrite), bytes);
    if (size > 0) m_output->write(bytes, size);
  }
}

bool TokenStream::writeText(TLabelArg text) {
  const int32_t length = text.length();
  for (int32_t i = 0; i < length; ++i) {
    if (!writeChar(text.charAt(i))) return false;
  }
  return m_output != nullptr;
}

bool TokenStream::writeLineEnd() { return writeChar('\r') && writeChar('\n'); }

bool TokenStream::writeReal(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  *result.ptr = 0;
  return writeText(text);
}

bool TokenStream::writeInteger(int64_t value) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text - 1, value);
  *result.ptr = 0;
  return writeText(text);
}

}  // namespace QELbase
