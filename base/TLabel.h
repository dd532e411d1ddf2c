// TLabel: the string of the library and of its host interfaces.
//
// One class holds 8-bit or UTF-16 text in a buffer that it owns or only
// borrows. Strings travel as TLabelArg views (by value, destroyed when the
// callee returns), TLabelPtrArg (an owned buffer handed to a callee) and
// TLabelPtrRet (a returned string whose buffer the receiver takes over).
// A string writes only into a buffer that it owns, of the wanted encoding and
// of a known, large enough capacity; otherwise it first makes a new one.
// Buffers go through the allocation hooks with "NO_FILE" and line 0.
#pragma once

#include <concepts>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "base/TextUnits.h"
#include "qel/Object.h"

// Marks a function whose work per character the fuzzers' comparison tracing
// leaves out: plain copies and scans of text, unit decoding and report
// excerpts run for nearly every character read or reported, and tracing
// them costs more than the work they do, while telling a fuzzer nothing
// about the input. What they give still reaches every check.
#if defined(__clang__)
#define QEL_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define QEL_UNTRACED
#endif

class TLabelArg;
class TLabelPtrArg;
namespace QELbase {
class InFile;
class Span;
class TextArena;
}
class TLabelPtrRet;

// Hosts destroy strings through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class TLabel : public QELapi::TString, public QELbase::Allocated {
 public:
  static constexpr uint32_t kTypeCode = 11;
  // adoptArg: keep the argument's own capacity.
  static constexpr uint32_t kArgCapacity = 0xFFFFFFFF;

  // Construction; every form starts from the default string (null, UTF-16, owns).
  TLabel() = default;
  TLabel(uint8_t encoding, void* text, uint32_t capacity, bool owns)
      : m_text(text), m_capacity(capacity), m_encoding(encoding), m_owns(owns ? 1 : 0) {}
  TLabel(const char* text);
  TLabel(const char16_t* text);
  explicit TLabel(const QELapi::TString& other);
  TLabel(const TLabel& other);
  explicit TLabel(QELapi::TextRef text);
  TLabel(TLabelArg&& arg);
  TLabel(TLabelPtrArg&& arg);
  TLabel(TLabelPtrRet&& ret);
  // Steals the buffer; the source is left a default string.
  TLabel(TLabel&& other) noexcept;
  // Views, as most arguments are, free nothing.
  ~TLabel() {
    if (m_owns && m_text) releaseBuffer();
  }

  TLabel& operator=(const char* text);
  TLabel& operator=(const char16_t* text);
  TLabel& operator=(const TLabel& other);
  TLabel& operator=(TLabel&& other) noexcept;
  TLabel& operator=(TLabelArg&& arg);
  TLabel& operator=(TLabelPtrArg&& arg);
  TLabel& operator=(TLabelPtrRet&& ret);

  // Slots 0 to 8 (QELapi::Param).
  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  bool readText(QELapi::Creator& creator) override;
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }
  // The string record at the span's position, as fromStream reads it; the
  // span moves past it only when it reads. With an arena the text is placed
  // there and viewed, not owned.
  int32_t readRecord(QELbase::Span& in, QELbase::TextArena* arena = nullptr);

  // Slots 9 to 31 (QELapi::TString).
  int32_t compare(QELapi::TextRef other, bool ignoreCase, int32_t count, int32_t startThis,
                  int32_t startOther) const override;
  void* detach() override;
  char* releaseNarrow() override;
  char16_t* releaseWide() override;
  void* data() const override { return m_text; }
  char* narrowText(bool emptyForNull) override;
  char16_t* wideText(bool emptyForNull) override;
  char* toNarrow() override;
  char16_t* toWide() override;
  char* newNarrowCopy() const override;
  char16_t* newWideCopy() const override;
  int32_t length() const override;
  bool ownsBuffer() const override { return m_owns != 0; }
  void setOwnsBuffer(bool owns) override;
  void assignTyped(QELapi::TextRef text) override;
  void adopt(QELapi::TString& other) override;
  void view(const QELapi::TString& other) override;
  void assignNarrow(const char* text) override;
  void adoptNarrow(char* buffer) override;
  void assignWide(const char16_t* text) override;
  void adoptWide(char16_t* buffer) override;
  void convertTo(uint8_t encoding) override;
  uint8_t encoding() const override { return m_encoding; }

  // Slots 32 to 40, in this order. The build character width is UTF-16.
  virtual char16_t* releaseTchar();
  virtual char16_t* tcharText(bool emptyForNull);
  virtual char16_t* toTchar();
  virtual void* tcharData() const;
  virtual char16_t* newTcharCopy() const;
  // Frees an owned buffer; text null, capacity 0, owns 1; the encoding stays.
  virtual void clear();
  // assignWide for UTF-16 held as 16-bit numbers.
  virtual void assignWideUnits(const uint16_t* units);
  // assignWide at the build character width.
  virtual void assignTchar(const char16_t* text);
  // A new owned buffer of n characters in the encoding (0: the current one);
  // with keep the text is copied and cut to n - 1 characters. Returns the text.
  virtual void* reserve(int32_t n, uint8_t encoding, bool keep);

  // Assignment that takes the source's encoding; a null source clears.
  void setNarrow(const char* text);
  void setWide(const char16_t* text);
  void setString(const QELapi::TString& other);
  void setLabel(const TLabel& other);
  void setRef(QELapi::TextRef text);
  // Assignment that keeps this string's encoding; a null source gives "".
  void assign(TLabelArg text);
  void assignRange(TLabelArg text, int32_t start, int32_t end);
  void assignNull() { clear(); }
  // Moves an owned buffer without a copy; copies a borrowed one.
  void takeOver(TLabelArg& source);
  void takeOver(TLabelPtrArg& source);
  void takeOver(TLabelPtrRet& source);

  // Views: borrow the text (capacity 0, owns 0); an owned old buffer is freed.
  void viewNarrow(const char* text);
  void viewWide(const char16_t* text);
  void viewString(const QELapi::TString& other) { view(other); }
  void viewRef(QELapi::TextRef text);
  void viewLabel(const TLabel& other);
  void viewFrom(TLabelArg text, int32_t start);

  // Buffer management.
  void setBuffer(uint8_t encoding, void* text, uint32_t capacity, bool owns);
  // Drops the pointer without freeing it (its new owner frees it), then clears.
  void forget();
  uint32_t capacity() const { return m_capacity; }
  void adoptArg(TLabelPtrArg& arg, uint32_t capacity = kArgCapacity);
  void adoptFrom(QELapi::TString& other) { adopt(other); }
  void takeFrom(TLabel& source);
  char* reserveNarrow(int32_t n, bool keep);
  char16_t* reserveWide(int32_t n, bool keep);
  char16_t* reserveTchar(int32_t n, bool keep) { return reserveWide(n, keep); }

  // Access and conversion.
  int32_t byteSize() const;
  int32_t bytesPerChar() const { return m_encoding == QELapi::kWide ? 2 : 1; }
  int32_t charWidth() const;
  // Inline: the token stream reads and stores every character through these.
  uint32_t charAt(int32_t index) const {
    if (!m_text) return 0;
    if (m_encoding == QELapi::kNarrow) return static_cast<const unsigned char*>(m_text)[index];
    if (m_encoding == QELapi::kWide) return static_cast<const char16_t*>(m_text)[index];
    return 0;
  }
  bool charEquals(int32_t index, uint32_t code) const;
  // Only inside an owned buffer; a code an encoding cannot hold becomes "?".
  void setCharAt(int32_t index, uint32_t code) {
    if (!m_owns || !m_text || index < 0 || uint32_t(index) >= m_capacity) return;
    if (m_encoding == QELapi::kNarrow) static_cast<char*>(m_text)[index] = QELtext::narrowUnit(code);
    if (m_encoding == QELapi::kWide) {
      static_cast<char16_t*>(m_text)[index] = QELtext::wideUnit(code);
    }
  }
  // Write the converted text at *position of a buffer of size characters;
  // every character advances the position, only those inside are written.
  bool copyNarrowTo(char* buffer, int32_t size, int32_t* position) const;
  bool copyWideTo(char16_t* buffer, int32_t size, int32_t* position) const;
  // Locale-independent decimal real and integer conversions from *start,
  // which is advanced past the number; a null string gives 0 and index -1.
  double toDouble(int32_t* start = nullptr) const;
  int32_t toLong(int32_t base, int32_t* start = nullptr) const;
  // The UTC text "%d %b %Y %H:%M:%S" of the time, in a new buffer of 128.
  void setTime(int64_t seconds, uint8_t encoding);

  // Heap copies of C strings. *size (characters, terminator included) is
  // raised to at least the copy's own size; a null text with a size gives an
  // empty buffer of that size, without a size null.
  static char* dupNarrow(const char* text, int32_t* size = nullptr);
  static char16_t* dupWide(const char16_t* text, int32_t* size = nullptr);
  static char16_t* dupTchar(const char16_t* text, int32_t* size = nullptr) { return dupWide(text, size); }
  static char* newNarrowOfWide(const char16_t* text, int32_t* size = nullptr);
  static char16_t* newWideOfNarrow(const char* text, int32_t* size = nullptr);
  // Copy and always terminate: characters written with the terminator, or n when cut.
  static int32_t copyNarrowBounded(char* destination, int32_t n, const char* source);
  static int32_t copyWideBounded(char16_t* destination, int32_t n, const char16_t* source);
  // Convert into n characters, counting every character and the terminator
  // in *count; true when everything fitted.
  static bool widenInto(const char* source, char16_t* destination, int32_t n, int32_t* count);
  static bool narrowInto(const char16_t* source, char* destination, int32_t n, int32_t* count);
  static int32_t narrowIntoBounded(char* destination, int32_t n, const char16_t* source);
  static int32_t widenIntoBounded(char16_t* destination, int32_t n, const char* source);
  static int32_t copyTypedBounded(void* destination, uint8_t destinationEncoding, int32_t n,
                                  const void* source, uint8_t sourceEncoding);
  static bool convertTyped(const void* source, uint8_t sourceEncoding, void* destination,
                           uint8_t destinationEncoding, int32_t n, int32_t* count);
  // The seven characters \xhhhh\ of a unit (no terminator).
  static void escapeWideChar(char16_t unit, char* out);

  // Formatting. The engine copies (formatting off) or formats (on) a source
  // of either width into an output of either width; F and O are char or
  // char16_t. Result: characters + 1 when the output fitted, else
  // -(characters needed + 1), the output cut and terminated. args may be
  // null when the source holds no directive that takes a value.
  template <class F, class O>
  static int32_t printInto(O* output, int32_t size, const F* source, int32_t sourceLength, bool formatting,
                           va_list* args);
  // The core of every copy, append and format: writes source characters
  // [start, end) (end -1: to the terminator) at *position (null: 0), growing
  // the buffer; *position becomes the index of the new terminator. The
  // source may lie in this string's buffer; a value argument may not.
  void printAt(uint8_t targetEncoding, int32_t* position, uint8_t sourceEncoding, const void* source,
               int32_t start, int32_t end, bool formatting, va_list* args);
  void writeAt(int32_t* position, TLabelArg text);
  void writeRangeAt(int32_t* position, TLabelArg text, int32_t start, int32_t end);
  void vformatAt(int32_t* position, TLabelArg format, va_list args);
  void formatAt(int32_t* position, TLabelArg format, ...);
  void vformat(TLabelArg format, va_list args);
  void format(TLabelArg format, ...);
  int32_t append(TLabelArg text);
  int32_t vappendFormat(TLabelArg format, va_list args);
  int32_t appendFormat(TLabelArg format, ...);
  void prepend(TLabelArg text);
  void vprependFormat(TLabelArg format, va_list args);
  void prependFormat(TLabelArg format, ...);

  // Stored forms.
  // Hash of the text; equal for 8-bit and UTF-16 texts of characters below 256.
  uint32_t hash() const;

  // Comparison, search and editing.
  // Results order like strcmp. A null text orders before every other text,
  // n = 0 compares nothing, n < 0 whole texts; starts below 0 count as 0 and
  // starts beyond a text's end as its end. Ignoring case folds only "A" to "Z".
  static int32_t compareText(TLabelArg a, TLabelArg b, bool ignoreCase = false, int32_t n = -1,
                             int32_t startA = 0, int32_t startB = 0);
  // Whole texts, case-sensitive, across encodings. The friend form takes two
  // labels exactly, so a == b never weighs the reversed member call.
  bool operator==(TLabelArg other) const;
  template <class L>
    requires std::same_as<L, TLabel>
  friend bool operator==(const L& a, const L& b) {
    return compareText(a, b) == 0;
  }
  bool operator!=(TLabelArg other) const;
  bool operator<(TLabelArg other) const;
  bool operator<=(TLabelArg other) const;
  bool operator>(TLabelArg other) const;
  bool operator>=(TLabelArg other) const;
  // Sort callbacks over arrays of TLabel and of TLabel pointers.
  static int32_t compareLabels(const void* a, const void* b);
  static int32_t compareLabelsNoCase(const void* a, const void* b);
  static int32_t compareLabelPtrs(const void* a, const void* b);
  static int32_t compareLabelPtrsNoCase(const void* a, const void* b);
  // The kernels; 8-bit characters are unsigned bytes compared with UTF-16 units.
  static int32_t compareNarrow(const char* a, const char* b, bool ignoreCase, int32_t n);
  static int32_t compareWide(const char16_t* a, const char16_t* b, bool ignoreCase, int32_t n);
  static int32_t compareNarrowWide(const char* a, const char16_t* b, bool ignoreCase, int32_t n);
  static int32_t compareWideNarrow(const char16_t* a, const char* b, bool ignoreCase, int32_t n);
  // 0 unless both encodings are 1 or 2.
  static int32_t compareTyped(const void* a, uint8_t encodingA, const void* b, uint8_t encodingB,
                              bool ignoreCase, int32_t n);
  // Orders texts by what precedes their trailing numbers, then by the numbers:
  // "Tree" < "Tree 2" < "Tree 10".
  static int32_t naturalCompare(TLabelArg a, TLabelArg b, bool ignoreCase);
  // 0 for the same path (a trailing separator ignored); +-1 for unrelated
  // paths; with descendants, +-2 when the longer is a direct child of the
  // shorter and +-3 for a deeper descendant (negative when a is the shorter).
  // The backslash flag means separator "\\" and case ignored.
  static int32_t comparePaths(TLabelArg a, TLabelArg b, bool descendants, char16_t separator, bool backslash,
                              bool ignoreCase);

  // Index of the text at or after start (converted to this string's
  // encoding), or -1; -1 too for a null string or a start outside [0, length].
  int32_t find(int32_t start, TLabelArg text) const;
  // False for a null string; an empty or null text begins and ends every other.
  bool startsWith(TLabelArg text, bool ignoreCase = false) const;
  bool endsWith(TLabelArg text, bool ignoreCase = false) const;
  // The decimal number that ends the string (saturated at INT32_MAX), or -1;
  // *start receives the index of its first digit. With a prefix the string
  // must be the prefix alone (number 1, start untouched) or the prefix, one
  // blank and the digits.
  int32_t trailingNumber(int32_t* start, const TLabel* prefix = nullptr, bool ignoreCase = false) const;
  // The trailing number, cut off the string; -1 and no change without one.
  int32_t stripTrailingNumber();

  // Removes every occurrence of the marker; a doubled marker leaves one.
  void removeAll(TLabelArg marker);
  // Inserts strings[0] before every occurrence of strings[k] ... strings[count
  // - 1] (k = 1 with skipFirst, else 0); an occurrence that starts inside an
  // earlier one is left alone.
  void escapeWith(const TLabel* strings, int32_t count, bool skipFirst);
  void toUpperAscii();
  // This string becomes the next word of text at *index (after blanks and
  // tabs; ended by a blank, a tab or the end); *index moves past it and the
  // blanks and tabs that follow. False, and an empty string, when none is left.
  bool nextWord(TLabelArg text, int32_t* index);

  // Views into this string's buffer, valid while it is unchanged; a null view
  // where nothing fits.
  TLabelArg suffix(int32_t index) const;
  // The last n + 1 segments (a separator that ends the text does not count);
  // with startAtSeparator the view begins at the separator before them.
  TLabelArg tailSegments(TLabelArg separator, int32_t n, bool startAtSeparator) const;
  // What follows the first n segments; position 0 counts as a separator, so
  // "/a/b" with n 0 gives "a/b".
  TLabelArg afterSegments(TLabelArg separator, int32_t n, bool startAtSeparator) const;
  // Cuts the last n segments off (n 0: one trailing separator, unless kept).
  void removeLastSegments(TLabelArg separator, int32_t n, bool keepSeparator);
  // Appends the separator unless the string is empty or ends with it, then
  // the text. Returns the new length.
  int32_t appendSeparated(TLabelArg text, TLabelArg separator);

  // Paths and files.
  // Paths use backslashes; 8-bit paths are read as the system's 8-bit file
  // functions read them, UTF-16 paths in full. A null path fails every call,
  // and nothing is logged.
  static TLabelPtrRet currentDirectory();
  static bool fileExists(TLabelArg path);
  static bool isDirectory(TLabelArg path);
  static bool changeDirectory(TLabelArg path);
  static bool makeDirectory(TLabelArg path);
  static bool removeFile(TLabelArg path);
  // Removes the directory and everything in it; a symbolic link or junction
  // inside is removed as a link, never followed.
  static bool removeDirectory(TLabelArg path);
  // Fails when the new path exists.
  static bool renameFile(TLabelArg oldPath, TLabelArg newPath);
  static bool setFileSize(TLabelArg path, uint32_t size);
  static bool isAbsolutePath(TLabelArg path);
  // Shapes a path for the status query: a drive gets its root backslash, a
  // share root its closing backslash, any other path loses one trailing one.
  static void normalizeDirectoryPath(TLabel& path);
  // Open the stream sharing the file with other readers and writers.
  static bool openIn(std::ifstream& stream, TLabelArg path, std::ios_base::openmode mode);
  // Binary reading on the system's own handle.
  static bool openIn(QELbase::InFile& stream, TLabelArg path);
  static bool openOut(std::ofstream& stream, TLabelArg path, std::ios_base::openmode mode);
  static bool openInOut(std::fstream& stream, TLabelArg path, std::ios_base::openmode mode);

 protected:
  // Frees an owned buffer without touching the other fields.
  void releaseBuffer() noexcept;
  void takeOverLabel(TLabel& source);
  void installOwned(uint8_t encoding, void* text, uint32_t capacity);
  void installText(uint8_t encoding, void* text, uint32_t capacity, QELbase::TextArena* arena);
  int32_t readRecordOn(QELbase::Span& in, QELbase::TextArena* arena);

 private:
  // The stored record; these throw std::bad_alloc, the slots give -1.
  int32_t writeRecord(std::ostream& out, int32_t offset) const;
  // The text as C characters for the caller to free: the owned buffer itself
  // where it already holds them, else a new copy; the string is then empty.
  template <class C>
  C* releaseAs();
  // A buffer of n C characters (the text kept in it when keep) that the
  // string then holds; n below 1 empties the string.
  template <class C>
  C* reserveAs(int32_t n, bool keep);

 protected:
  void* m_text = nullptr;
  uint32_t m_capacity = 0;
  uint8_t m_encoding = QELapi::kWide;
  uint8_t m_owns = 1;
};

static_assert(sizeof(TLabel) == 24);

// A borrowed view passed by value; frees only a buffer that it came to own.
class TLabelArg final : public TLabel {
 public:
  TLabelArg() = default;
  TLabelArg(std::nullptr_t) {}
  TLabelArg(const char* text);
  TLabelArg(const char16_t* text);
  TLabelArg(const TLabel& other) : TLabel(other.encoding(), other.data(), 0, false) {}
  TLabelArg(const QELapi::TString& other);
  TLabelArg(QELapi::TextRef text);
  TLabelArg(const TLabelArg& other);
  // Takes over an owned buffer, else views.
  TLabelArg(TLabelArg&& other) noexcept;
  TLabelArg(TLabelPtrRet&& ret);
  TLabelArg& operator=(const TLabelArg&) = delete;
  ~TLabelArg() = default;

  void destroy(uint32_t flags) override;
};

// An owned buffer handed to a callee, which adopts it; freed if not adopted.
class TLabelPtrArg final : public TLabel {
 public:
  TLabelPtrArg() = default;
  // Around a heap buffer from the allocation hook; the argument owns it.
  TLabelPtrArg(uint8_t encoding, void* buffer, uint32_t capacity);
  // Takes the label's owned buffer, or copies a borrowed one.
  explicit TLabelPtrArg(TLabel& from);
  TLabelPtrArg(TLabelPtrArg&& other) noexcept;
  TLabelPtrArg& operator=(const TLabelPtrArg&) = delete;
  ~TLabelPtrArg() = default;

  void destroy(uint32_t flags) override;
};

// A returned string: build it from a local label (`return TLabelPtrRet(local);`)
// and receive it by constructing or assigning a TLabel, which takes the buffer
// over without a copy. It is not usable as a TLabel itself.
class TLabelPtrRet final : private TLabel {
 public:
  TLabelPtrRet() = default;
  explicit TLabelPtrRet(TLabel& local);
  explicit TLabelPtrRet(TLabel&& local);
  TLabelPtrRet(TLabelPtrRet&& other) noexcept;
  TLabelPtrRet& operator=(const TLabelPtrRet&) = delete;
  ~TLabelPtrRet() = default;

  void destroy(uint32_t flags) override;

 private:
  friend class TLabel;
  friend class TLabelArg;
};

#pragma GCC diagnostic pop

// Unquoted output: 8-bit bytes as they are, UTF-16 units of 255 and more as \xhhhh\.
std::ostream& operator<<(std::ostream& out, const QELapi::TString& text);
// One whitespace-delimited word of at most 1023 characters, as 8-bit text.
std::istream& operator>>(std::istream& in, TLabel& text);
