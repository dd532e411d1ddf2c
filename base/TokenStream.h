// TokenStream: the one text reader of the library, and its text file writer.
//
// Every text format (parameter-list and control descriptions, transform
// files, print options, ini files, literals) is read through this grammar:
// encodings from the byte-order mark, line comments, nestable "#<" ... ">#"
// blocks, "#!" comment commands that switch the stream version and the quote
// level, quoted strings with escapes (version 2), and four token modes.
// Readers return true or false and state the cause through report(), which
// adds the file, the line, the owner's context and an excerpt and sends the
// text up the parent chain to a log, else to the user-message sink.
//
// Input is outside input: every loop is bounded by the bytes of the source,
// nothing recurses with the input's nesting, and a malformed text gives a
// report and false.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <iosfwd>
#include <span>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "qel/Object.h"

namespace QELbase {

// The ordered text pieces of a report being built; pieces are put in front,
// so the piece added last comes first. They are kept last first, so that
// putting one in front moves none.
class ReportContext {
 public:
  void prepend(TLabelArg piece);
  // Takes the text over without a copy.
  void prependOwned(TLabel&& piece);
  // A text that lives as long as the program, held without a copy.
  void prependLiteral(const char* text);
  // A text that outlives the report, held without a copy.
  void prependView(TLabelArg text);
  // Calls visit with each piece's text, first piece first.
  template <class Visit>
  void forEach(Visit visit) const {
    for (auto piece = m_pieces.rbegin(); piece != m_pieces.rend(); ++piece) {
      const QELapi::TextRef ref = refOf(*piece);
      const TLabel text(ref.encoding, const_cast<void*>(ref.text), 0, false);
      visit(text);
    }
  }
  // The characters of all pieces together.
  int32_t length() const;
  // Writes the pieces one after another from the start of a buffer of at
  // least length() + 1 units, each as TLabel::writeAt writes it, with a
  // terminator; gives the units written.
  int32_t writeInto(char16_t* buffer) const;
  // Drops the pieces and keeps the list's storage for the next report.
  void clear();

 private:
  // A view of a text, or the index of a text the context owns.
  struct Piece {
    QELapi::TextRef view;
    int32_t owned;
  };

  void put(Piece piece);
  QELapi::TextRef refOf(const Piece& piece) const;

  Vector<Piece> m_pieces;
  Vector<TLabel> m_owned;
};

class TokenStream : public Allocated {
 public:
  // Input and output encodings.
  enum Encoding : int32_t { k8Bit = 1, kUtf16LE = 2, kUtf16BE = 3, kUtf32LE = 4, kUtf32BE = 5 };
  // Token modes; 0 selects the stream's default mode.
  enum Mode : int32_t { kDefaultMode = 0, kWordMode = 1, kRestOfLineMode = 2, kBlankMode = 3, kLineMode = 4 };
  // Report kinds.
  enum Kind : int32_t { kWarning = 2, kError = 3 };

  static constexpr int32_t kWindowSize = 1024;
  static constexpr int32_t kNearLimit = 512;

  TokenStream();
  virtual ~TokenStream();
  TokenStream(const TokenStream&) = delete;
  TokenStream& operator=(const TokenStream&) = delete;

  // Attaches an output stream; a previously owned output is deleted and the
  // destination name and folder are cleared. Always true.
  virtual bool setOutput(std::ostream* stream, bool owns, int32_t encoding);
  // Called once per report on every stream of the chain; an owner puts its
  // context lines in front (the creator adds its object path). Adds nothing here.
  virtual void addReportContext(ReportContext& context);
  // Attaches an input stream (null detaches). Resets the window, line,
  // version, default mode and largest character and drops every mark; with a
  // stream also the quote level and the report counts, and a negative first
  // line becomes 1. Always true.
  virtual bool setInput(std::istream* stream, bool owns, int32_t firstLine, int32_t encoding);

  // Opens folder\name (the folder may be empty), takes the encoding from its
  // byte-order mark and attaches it. False, with "Unable to open source file
  // %Ts", when it does not open; false without a report for an empty name.
  bool openSource(TLabelArg name, TLabelArg folder);
  // Reads from a copy of the string's characters (8-bit or UTF-16 by its
  // encoding), first line 1. False for an empty string.
  bool setInputText(TLabelArg text);
  bool hasMoreInput();

  // Position and grammar services for the typed reads and for readers that
  // look ahead. skipBlanks skips what precedes a token in the mode (blanks,
  // line ends, comments) and collects the skipped characters in the capture
  // string when one is given; false when the input ends first.
  bool skipBlanks(int32_t mode, TLabel* capture = nullptr);
  // Scans one token into the target, storing at most its capacity. True with
  // count = characters + 1; when the token was complete but did not fit,
  // false with count = the size needed; otherwise false with count 0. With
  // an expected text, every character must match it at the same index.
  bool scanToken(int32_t mode, TLabel& target, int32_t& count, bool quotedOnly, const TLabel* expected);
  // Skips the comment that begins with the "#" just read; false when the
  // input ends inside it or a comment command fails.
  bool skipComment();
  // Reads one character code; false at the end of the input.
  bool readChar(uint32_t& code);
  // Steps back n characters (negative: forward).
  void unread(int32_t n);
  bool isSeparator(uint32_t code, int32_t mode) const;

  void pushMark();
  // Goes back to the newest mark and drops it; nothing without a mark. The
  // quote level, the capture and the largest character stay as they are.
  void restoreMark();
  void popMark();

  // Typed reads. Skip mode and token mode 0 mean the default token mode.
  // Without report they read silently, for lookahead.
  bool readToken(TLabel& token, int32_t skipMode = 0, int32_t tokenMode = 0);
  // Failure leaves the position before the offending token and the string empty.
  bool readQuoted(TLabel& text, bool report, int32_t skipMode = 0, int32_t tokenMode = 0);
  // Failure sets the value to 0; a reported failure consumes the token, a
  // silent one leaves it to be read again.
  bool readReal(double& value, bool report, int32_t skipMode = 0, int32_t tokenMode = 0);
  bool readInteger(int32_t& value, bool report, int32_t skipMode = 0, int32_t tokenMode = 0);
  // Consumes the next token only when it is exactly the keyword (quoted or not).
  bool expect(TLabelArg keyword, bool report, int32_t skipMode = 0, int32_t tokenMode = 0);

  // Reports: kind 2 a warning, 3 an error; the format is the library's
  // formatting ("%Ts" takes a const QELapi::TString*). Outside text must go
  // in as an argument, never as the format.
  void report(int32_t kind, QELapi::TextRef format, ...);
  void reportV(int32_t kind, QELapi::TextRef format, va_list args);
  void reportWithContext(int32_t kind, ReportContext& context, QELapi::TextRef format, va_list args);
  uint32_t reportCount(int32_t kind) const;
  bool setReporting(bool on);
  bool reporting() const { return m_reporting; }
  // Later reports go to the parent, which puts its own lines in front.
  void setParent(TokenStream* parent) { m_parent = parent; }
  // Reports go to this stream (not owned); the parent is detached.
  void setLogStream(std::ostream* stream);
  // Every later report is appended to this file (opened per report).
  void setLogFile(TLabelArg name);
  // The excerpt of the text around the position, as reports show it.
  void nearText(TLabel& excerpt, int32_t limit = kNearLimit);

  // Output. Opens folder\name for writing (emptied) in the encoding (0: UTF-16
  // little-endian), writing FF FE or FE FF first for UTF-16. False, with
  // "Unable to open destination file %Ts", when it does not open.
  bool openDestination(TLabelArg name, TLabelArg folder, int32_t encoding);
  // Characters in the output encoding; no line-end translation.
  bool writeChar(uint32_t code);
  bool writeText(TLabelArg text);
  // Carriage return and line feed.
  bool writeLineEnd();
  // A number as standard stream formatting writes it (6 significant digits),
  // independent of any locale.
  bool writeReal(double value);
  bool writeInteger(int64_t value);
  bool echo() const { return m_echo; }
  void setEcho(bool on) { m_echo = on; }

  // Accessors.
  int32_t lineNumber() const { return m_input ? m_line : 0; }
  int32_t defaultMode() const { return m_defaultMode; }
  void setDefaultMode(int32_t mode);
  int32_t streamVersion() const { return m_version; }
  void setStreamVersion(int32_t version);
  int32_t inputEncoding() const { return m_inputEncoding; }
  int32_t outputEncoding() const { return m_outputEncoding; }
  // 1 for 8-bit input, 2 otherwise: the encoding of the strings read.
  uint8_t textEncoding() const { return m_inputEncoding == k8Bit ? QELapi::kNarrow : QELapi::kWide; }
  // Bytes needed by the largest character stored into a token: 0 to 4.
  int32_t maxCharBytes() const;
  uint32_t largestChar() const { return m_largestChar; }
  int32_t quoteLevel() const { return m_quoteLevel; }
  const TLabel& sourceName() const { return m_sourceName; }
  const TLabel& sourceFolder() const { return m_sourceFolder; }
  const TLabel& destinationName() const { return m_destinationName; }
  const TLabel& destinationFolder() const { return m_destinationFolder; }
  std::istream* input() const { return m_input; }
  std::ostream* output() const { return m_output; }

 private:
  struct Mark {
    int64_t outputPosition;
    int32_t line;
    int32_t version;
    int64_t position;
  };

  int32_t resolveMode(int32_t mode) const { return mode == kDefaultMode ? m_defaultMode : mode; }
  int32_t inputWidth() const { return m_inputWidth; }
  void setInputEncoding(int32_t encoding);
  int32_t outputWidth() const;
  bool loadBlock(int64_t block);
  // The bytes of the block at that offset, as many as were read.
  int64_t readBlock(int64_t block, uint8_t* destination);
  uint32_t decodeUnit(const uint8_t* bytes) const;
  bool decodeAt(int64_t position, uint32_t& code);
  // The unit at the position when the loaded window holds all its bytes;
  // false otherwise, with nothing loaded.
  bool windowUnit(int64_t position, uint32_t& code) const;
  int32_t excerptBefore(int32_t count, int32_t& lineEnds);
  int32_t excerptAfter(int32_t first, int32_t count, int32_t lineEnds);
  std::span<const uint8_t> excerptBlock(int64_t block);
  int64_t copyBlock(int64_t block, uint8_t* destination);
  // Appends the codes to the capture, growing it as one character at a time would.
  void appendCapture(const uint32_t* codes, int32_t n);
  // The stream as the skips and the scanner of the token grammar walk it,
  // and a token's target as the scanner stores into it.
  struct GrammarInput;
  struct TokenSink;
  bool skipCore(int32_t mode);
  bool readCommentCommand();
  bool runCommand(const TLabel& word);
  // The text a scanned token must match, with its length taken once.
  struct Expected {
    const TLabel* text;
    int32_t length;
  };
  void store(TLabel& target, int32_t& count, int32_t capacity, uint32_t code, const Expected& expected,
             bool& mismatch);
  // Echo and capture see every character read, and one step back undoes theirs.
  bool readsEachChar() const;
  // The codes that end a run of units taken from the window at once: those
  // below 128 by their bits, the others all or none; the code that ends the
  // input always does.
  struct RunStops {
    uint64_t low = 0;
    uint64_t high = 0;
    bool others = false;
    void add(uint32_t code) { (code < 64 ? low : high) |= uint64_t(1) << (code % 64); }
  };
  // What ends a run of the unquoted and the quoted state, of what skipBlanks
  // passes over, of a block comment's text and of a line.
  RunStops plainStops(int32_t mode, bool escapes) const;
  static RunStops quotedStops(bool escapes);
  static RunStops blankStops(int32_t mode);
  static RunStops commentStops();
  static RunStops lineStops();
  // Decodes into m_run the units that the loaded window holds from the
  // position on, up to the first that stops the run; gives their count.
  int32_t scanRun(const RunStops& stops);
  // Takes the run's first n units as readChar takes each one: the position,
  // the line, the capture and the echo.
  void takeRun(int32_t n);
  // Stores the run's first n codes as store stores each, up to and with the
  // first that does not match; gives how many it stored.
  int32_t storeRun(int32_t n, TLabel& target, int32_t& count, int32_t capacity, const Expected& expected,
                   bool& mismatch);
  // The code's bytes in the output encoding; none for an unknown encoding.
  int32_t outputBytes(uint32_t code, char* bytes) const;
  // Writes the codes to the output as writeChar writes each.
  void writeCodes(const uint32_t* codes, int32_t n);
  // The codes' bytes in the output encoding, as outputBytes gives each.
  int64_t encodeCodes(const uint32_t* codes, int32_t n, char* bytes) const;
  bool storePlainRun(TLabel& target, int32_t& count, int32_t capacity, int32_t mode, bool escapes,
                     const Expected& expected, bool& mismatch);
  bool storeQuotedRun(TLabel& target, int32_t& count, int32_t capacity, bool escapes,
                      const Expected& expected, bool& mismatch);
  bool scanInto(TLabel& target, int32_t mode, bool quotedOnly);
  bool readNumberToken(TLabel& scratch, int32_t tokenMode);
  // One number token parsed by parse; on failure value is 0, the token is
  // reported with message, and without report the position is restored.
  template <class T>
  bool readNumber(T& value, bool report, int32_t skipMode, int32_t tokenMode,
                  bool (*parse)(const TLabel&, T&), const char* message);
  void reportOffending(TLabel& token, int32_t skipMode, int32_t tokenMode, QELapi::TextRef format,
                       const TLabel* keyword);
  // Whether the root of the parent chain has a log or a user-message sink.
  bool reportIsRead() const;
  // This stream's lines of a report: file, line, the owner's context, the excerpt.
  void addContext(ReportContext& context);
  void deliver(const ReportContext& context, QELapi::TextRef format, va_list args);
  bool inputFailed() const;
  void seekOutput(int64_t position);
  void closeInput();
  void closeOutput();
  void closeLog();

  std::istream* m_input = nullptr;
  bool m_ownsInput = false;
  // The input when it is a file that openSource opened, and a closed one
  // kept for the next openSource.
  InFile* m_sourceFile = nullptr;
  InFile* m_spareFile = nullptr;
  int32_t m_inputEncoding = k8Bit;
  // Bytes per unit of the input encoding.
  int32_t m_inputWidth = 1;
  uint32_t m_largestChar = 0;
  TLabel m_sourceName;
  TLabel m_sourceFolder;
  int32_t m_line = -1;
  int32_t m_version = 1;
  int32_t m_defaultMode = kWordMode;
  std::array<uint8_t, kWindowSize> m_window{};
  // The codes of the latest run that scanRun decoded; written before they
  // are read, so left unset.
  std::array<uint32_t, kWindowSize> m_run;
  // Absolute byte offset of the next character; negative reads as the end.
  int64_t m_position = 0;
  int64_t m_loadedBlock = -1;
  int64_t m_windowFill = 0;
  uint32_t m_errors = 0;
  uint32_t m_warnings = 0;
  bool m_echo = false;
  std::ostream* m_output = nullptr;
  bool m_ownsOutput = false;
  int32_t m_outputEncoding = k8Bit;
  TLabel m_destinationName;
  TLabel m_destinationFolder;
  TLabel* m_capture = nullptr;
  int32_t m_capturePosition = 0;
  int32_t m_quoteLevel = 0;
  TokenStream* m_parent = nullptr;
  std::ostream* m_logStream = nullptr;
  TLabel m_logFileName;
  bool m_ownsLog = false;
  bool m_reporting = true;
  // While a comment command's word is read, "#" is an ordinary character.
  bool m_inCommand = false;
  Vector<Mark> m_marks;
  // Blocks copied for the latest excerpt from m_excerptFirst on, one per
  // fill (the bytes may hold more, left from earlier excerpts); kept so that
  // a report reuses their storage.
  Vector<uint8_t> m_excerptBytes;
  Vector<int64_t> m_excerptFills;
  int64_t m_excerptFirst = 0;
  // The latest excerpt's codes; only grows.
  Vector<uint32_t> m_excerptCodes;
  // The buffers of the latest report's context, excerpt, line number and
  // text, written anew by each report.
  ReportContext m_context;
  TLabel m_excerptText;
  TLabel m_lineText;
  TLabel m_reportText;
  // The token of a number read and the keyword's scratch of expect, kept
  // from read to read so that a read needs no buffer of its own.
  TLabel m_numberText;
  TLabel m_keywordText;
};

}  // namespace QELbase
