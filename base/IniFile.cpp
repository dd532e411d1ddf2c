#include "base/IniFile.h"

#include <algorithm>
#include <cstring>
#include <ios>
#include <istream>
#include <ostream>
#include <span>
#include <utility>

#include "base/Allocation.h"
#include "base/FileStream.h"
#include "base/HashTable.h"
#include "base/IniFileReader.h"
#include "base/Platform.h"
#include "base/TokenGrammar.h"
#include "base/TokenStreamFiles.h"

namespace QELbase {
namespace {

// How a key or value is written so that it reads back as itself.
enum class Form { kPlain, kQuoted, kRefused };

bool isBlank(uint32_t c) { return c == ' ' || c == '\t'; }

// A key is one word: blanks, tabs and "#" end it unless it is quoted. A
// value is the rest of its line: "#" ends it and leading blanks are skipped
// unless it is quoted. Line breaks and double quotes survive in neither
// form and would let the text start entries of its own, so they are refused.
Form formOf(const TLabel& text, bool key) {
  const int32_t length = text.length();
  if (length == 0) return key ? Form::kRefused : Form::kPlain;
  Form form = Form::kPlain;
  for (int32_t i = 0; i < length; ++i) {
    const uint32_t c = text.charAt(i);
    if (c == '\r' || c == '\n' || c == '"') return Form::kRefused;
    if (c == '#' || (isBlank(c) && (key || i == 0))) form = Form::kQuoted;
  }
  return form;
}

// The text's character codes, as a comparison of strings reads them.
Vector<uint32_t> codesOf(const TLabel& text) {
  Vector<uint32_t> codes(size_t(text.length()));
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = text.charAt(int32_t(i));
  return codes;
}

// A new array that the caller frees with IniFile::freeStrings; null for none.
TLabel* newStrings(Vector<TLabel>& from) {
  if (from.empty()) return nullptr;
  TLabel* strings = QEL_NEW TLabel[from.size()];
  for (size_t i = 0; i < from.size(); ++i) strings[i] = std::move(from[i]);
  return strings;
}

// Copies of the keys or values of entries in the same kind of array.
template <class Entries>
TLabel* newCopies(const Entries& from, const TLabel (Entries::*text)(size_t) const) {
  if (from.size() == 0) return nullptr;
  TLabel* strings = QEL_NEW TLabel[from.size()];
  for (size_t i = 0; i < from.size(); ++i) strings[i] = (from.*text)(i);
  return strings;
}

// The slots that request one key, in request order, and the next one to fill.
struct Requests {
  Vector<int32_t> slots;
  size_t next = 0;
};

// The index of one getValues call. Keys and request lists live outside it,
// so nothing is freed when the index goes.
class KeyIndex final : public Hashtable<const TLabel, Requests> {
 public:
  explicit KeyIndex(int32_t buckets) : Hashtable(buckets, &hashLabel<TLabel>, &equalLabels<TLabel>) {}
  ~KeyIndex() override { clear(false, false); }
};

// The smallest power of two not below n * n buckets, as the table rounds
// it, held to the size of the library's largest tables.
int32_t bucketRequest(int32_t n) { return int32_t(std::min<int64_t>(int64_t(n) * n, 65536)); }

// The bytes that the token stream writes for the text: 8-bit, or UTF-16
// little-endian after FF FE. FF FE and a zero unit would read as the UTF-32
// mark; zeros before the first token are skipped by every reader, so a wide
// text leaves them out.
Vector<uint8_t> fileBytesOf(const Vector<uint32_t>& text, bool wide) {
  Vector<uint8_t> bytes;
  if (!wide) {
    bytes.reserve(text.size());
    for (const uint32_t c : text) bytes.push_back(uint8_t(c > 255 ? '?' : c));
    return bytes;
  }
  const auto first = std::find_if(text.begin(), text.end(), [](uint32_t code) { return code != 0; });
  bytes.reserve(2 + size_t(text.end() - first) * 2);
  bytes.push_back(0xFF);
  bytes.push_back(0xFE);
  for (auto c = first; c != text.end(); ++c) {
    const uint32_t unit = *c > 65534 ? '?' : *c;
    bytes.push_back(uint8_t(unit & 0xFF));
    bytes.push_back(uint8_t(unit >> 8));
  }
  return bytes;
}

// A read handle that is closed however the function holding it ends.
class HeldReadHandle {
 public:
  explicit HeldReadHandle(const char16_t* path) : m_handle(platform::openReadHandle(path)) {}
  ~HeldReadHandle() { platform::closeReadHandle(m_handle); }
  HeldReadHandle(const HeldReadHandle&) = delete;
  HeldReadHandle& operator=(const HeldReadHandle&) = delete;
  platform::ReadHandle get() const { return m_handle; }

 private:
  platform::ReadHandle m_handle;
};

// False when not all the bytes reach the system.
bool writeBytes(OutFile& file, const Vector<uint8_t>& bytes) {
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return file.flush().good();
}

}  // namespace

// Builds the text of a rewrite while the old file's characters are read,
// so that a line that is not changed is copied exactly as it stands,
// quotes, escapes and comments included.
//
// What is copied are the characters that reading passed, as the stream
// echoes them: a character 0xFFFFFFFF ends a read and is never echoed, so
// positions here count the others.
class IniFile::Rewrite {
 public:
  // The file's characters must outlive the rewrite.
  Rewrite(const TLabel* keys, int32_t n, const TLabel* const* lists, const int32_t* counts,
          const IniFileReader::Decoded& file)
      : m_reader(file.codes, file.encoding == k8Bit ? QELapi::kNarrow : QELapi::kWide),
        m_encoding(file.encoding == k8Bit ? QELapi::kNarrow : QELapi::kWide),
        m_keys(keys),
        m_n(n),
        m_lists(lists),
        m_counts(counts),
        m_written(size_t(n)) {
    m_requests.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) m_requests.push_back(codesOf(keys[i]));
    echoOf(file.codes);
  }

  // Reads the old file when it opened. False when a new line cannot be
  // written where it must stand: the file must then stay as it is.
  bool compose(bool opened) {
    if (!opened) return appendUnwritten(Grammar{}, true);
    m_text.reserve(m_echo.size() + 64);
    return copyEntries();
  }

  const Vector<uint32_t>& text() const { return m_text; }

 private:
  // What comment commands set before a point of the file: a new line
  // standing there is read with them.
  struct Grammar {
    int32_t version = 1;
    int32_t quoteLevel = 0;
  };

  Grammar grammar() const { return Grammar{m_reader.streamVersion(), m_reader.quoteLevel()}; }

  enum class Comment { kLine, kBlock, kCommand };

  bool copyEntries() {
    Vector<uint32_t> key;
    Vector<uint32_t> value;
    bool stopped = false;
    while (skipToEntry(stopped)) {
      const int64_t start = position();
      const Grammar before = grammar();
      const IniFileReader::Mark entry = m_reader.mark();
      if (!m_reader.readEntry(key, value)) {
        m_reader.restore(entry);
        stopped = true;
        break;
      }
      const int32_t match = requested(key);
      if (match < 0) {
        m_openValue = !m_reader.hasMoreInput();
        continue;
      }
      const IniFileReader::Mark rest = m_reader.mark();
      int64_t commandAt = -1;
      const bool lineSkipped = skipRestOfLine(commandAt);
      if (!lineSkipped) m_reader.restore(rest);
      if (!replace(start, match, before, lineSkipped ? commandAt : -1)) return false;
      if (!lineSkipped) {
        stopped = true;
        break;
      }
    }
    if (!stopped) {
      keep(position());
      return appendUnwritten(grammar(), true);
    }
    // Readers stop where this read stopped, so new keys go at the start of
    // that line, and the rest of the file is kept as it stands.
    keep(m_lineStart);
    if (!appendUnwritten(m_lineGrammar, false)) return false;
    keep(int64_t(m_echo.size()));
    return true;
  }

  // The entry from start to the position gives way to the key's new lines;
  // a later line of the key goes with the blanks that lead it. A comment
  // command on the line (from keptFrom on) stays, behind the new lines, so
  // that the rest of the file reads as before.
  bool replace(int64_t start, int32_t match, const Grammar& before, int64_t keptFrom) {
    const bool first = !m_written[size_t(match)];
    keep(first && hasValues(match) ? start : dropStart(start));
    m_copied = keptFrom >= 0 ? keptFrom : position();
    m_lineStart = m_copied;
    m_lineGrammar = before;
    return !first || appendKey(match, before);
  }

  // Skips what precedes an entry (skip mode 1). False at the end of the
  // input, and with stopped set at a comment where reading must stop.
  bool skipToEntry(bool& stopped) {
    for (;;) {
      uint32_t c = 0;
      if (!m_reader.readChar(c)) return false;
      if (c == '\n') markLineStart();
      if (c == 0 || isBlank(c) || c == '\r' || c == '\n') continue;
      if (c != '#') {
        m_reader.unread();
        return true;
      }
      Comment kind = Comment::kLine;
      if (!skipComment(kind)) {
        stopped = true;
        return false;
      }
      if (lineEnded()) markLineStart();
    }
  }

  // After a "#": skips its comment; false where reading must stop. A line
  // comment that the end of the input cuts short is complete. A command
  // that runs to the end may still wait for its word, which any text added
  // after it would become.
  bool skipComment(Comment& kind) {
    uint32_t next = 0;
    const bool any = m_reader.readChar(next);
    if (any) m_reader.unread();
    kind = !any          ? Comment::kLine
           : next == '<' ? Comment::kBlock
           : next == '!' ? Comment::kCommand
                         : Comment::kLine;
    const bool skipped = m_reader.skipComment();
    if (kind == Comment::kLine) return true;
    return skipped && (kind == Comment::kBlock || m_reader.hasMoreInput());
  }

  // The rest of a replaced line, through its line feed and any comment on
  // it; commandAt: where a comment command on it begins.
  bool skipRestOfLine(int64_t& commandAt) {
    for (;;) {
      const int64_t at = position();
      uint32_t c = 0;
      if (!m_reader.readChar(c) || c == '\n') return true;
      if (c != '#') continue;
      Comment kind = Comment::kLine;
      const bool skipped = skipComment(kind);
      if (kind == Comment::kCommand) commandAt = at;
      if (!skipped) return false;
      if (lineEnded()) return true;
    }
  }

  // A comment ends its line by taking the line feed; a block, and a command
  // whose word cannot be read, leave the rest of the line to be read.
  bool lineEnded() { return position() > 0 && echoed(position() - 1) == '\n'; }

  // Reading reached the start of a line between entries.
  void markLineStart() {
    m_lineStart = position();
    m_lineGrammar = grammar();
  }

  // The key is compared as the string that reading it gives: its codes as
  // the string stores them, up to the first zero.
  int32_t requested(const Vector<uint32_t>& key) const {
    size_t length = 0;
    while (length < key.size() && tokenGrammar::storedCode(key[length], m_encoding) != 0) ++length;
    for (int32_t i = 0; i < m_n; ++i) {
      if (sameText(m_requests[size_t(i)], key, length)) return i;
    }
    return -1;
  }

  bool sameText(const Vector<uint32_t>& request, const Vector<uint32_t>& key, size_t length) const {
    if (request.size() != length) return false;
    for (size_t j = 0; j < length; ++j) {
      if (request[j] != tokenGrammar::storedCode(key[j], m_encoding)) return false;
    }
    return true;
  }

  bool hasValues(int32_t index) const {
    for (int32_t j = 0; j < m_counts[index]; ++j) {
      if (m_lists[index][j].length() > 0) return true;
    }
    return false;
  }

  // The characters that reading echoes and, when some are passed over,
  // the echoed count before each position.
  QEL_UNTRACED void echoOf(const Vector<uint32_t>& codes) {
    m_echo = codes;
    if (std::find(codes.begin(), codes.end(), IniFileReader::kEndCode) == codes.end()) return;
    m_echoedBefore.reserve(codes.size() + 1);
    for (const uint32_t c : codes) {
      m_echoedBefore.push_back(m_kept.size());
      if (c != IniFileReader::kEndCode) m_kept.push_back(c);
    }
    m_echoedBefore.push_back(m_kept.size());
    m_echo = m_kept;
  }

  // Characters echoed so far.
  int64_t position() const {
    const size_t at = m_reader.position();
    return int64_t(m_echoedBefore.empty() ? at : m_echoedBefore[at]);
  }

  uint32_t echoed(int64_t index) const { return m_echo[size_t(index)]; }

  // Copies the echoed characters up to the position into the new text.
  void keep(int64_t end) {
    if (end > m_copied) m_text.insert(m_text.end(), m_echo.begin() + m_copied, m_echo.begin() + end);
    m_copied = std::max(m_copied, end);
  }

  // Where a dropped entry's line begins when only blanks lead it there.
  int64_t dropStart(int64_t start) const {
    int64_t from = start;
    while (from > m_copied && isBlank(echoed(from - 1))) --from;
    return from == 0 || echoed(from - 1) == '\n' ? from : start;
  }

  // A new line must not continue the text before it.
  void startLine() {
    for (auto c = m_text.rbegin(); c != m_text.rend() && *c != '\n'; ++c) {
      if (!isBlank(*c)) {
        m_text.push_back('\r');
        m_text.push_back('\n');
        return;
      }
    }
  }

  // In stream version 2 a backslash starts an escape, so each one is doubled.
  // A quote level above 0 keeps a quoted text open: such a text cannot stand there.
  bool appendText(const TLabel& text, Form form, const Grammar& grammar) {
    if (form == Form::kQuoted && grammar.quoteLevel > 0) return false;
    if (form == Form::kQuoted) m_text.push_back('"');
    const int32_t length = text.length();
    for (int32_t i = 0; i < length; ++i) {
      const uint32_t c = text.charAt(i);
      if (c == '\\' && grammar.version == 2) m_text.push_back('\\');
      m_text.push_back(c);
    }
    if (form == Form::kQuoted) m_text.push_back('"');
    return true;
  }

  bool appendKey(int32_t index, const Grammar& grammar) {
    m_written[size_t(index)] = 1;
    const TLabel& key = m_keys[index];
    for (int32_t j = 0; j < m_counts[index]; ++j) {
      const TLabel& value = m_lists[index][j];
      if (value.length() == 0) continue;
      startLine();
      if (!appendText(key, formOf(key, true), grammar)) return false;
      m_text.push_back('\t');
      if (!appendText(value, formOf(value, false), grammar)) return false;
      m_text.push_back('\r');
      m_text.push_back('\n');
    }
    return true;
  }

  // Keys not yet in the text, in request order. At the end of the file the
  // text first gets a line end when it has none, or when the last value
  // ran to the end (its last line feed may have been escaped).
  bool appendUnwritten(const Grammar& grammar, bool atEnd) {
    if (atEnd && !m_text.empty() && (m_text.back() != '\n' || m_openValue)) {
      m_text.push_back('\r');
      m_text.push_back('\n');
    }
    for (int32_t i = 0; i < m_n; ++i) {
      if (!m_written[size_t(i)] && !appendKey(i, grammar)) return false;
    }
    return true;
  }

  IniFileReader m_reader;
  uint8_t m_encoding;
  const TLabel* m_keys;
  int32_t m_n;
  // The codes of each requested key.
  Vector<Vector<uint32_t>> m_requests;
  const TLabel* const* m_lists;
  const int32_t* m_counts;
  Vector<uint8_t> m_written;
  // The file's codes, or those of them that are echoed, kept here.
  std::span<const uint32_t> m_echo;
  Vector<uint32_t> m_kept;
  Vector<size_t> m_echoedBefore;
  int64_t m_copied = 0;
  // Where the last line began that reading reached between entries (line
  // feeds inside quoted values and block comments do not count), and the
  // grammar there.
  int64_t m_lineStart = 0;
  Grammar m_lineGrammar;
  // The last entry kept ended at the end of the input.
  bool m_openValue = false;
  Vector<uint32_t> m_text;
};

// The name is kept as UTF-16, widened the way the token stream opens it, so
// that reading, writing, renaming and removing all name the same file.
IniFile::IniFile(TLabelArg name, TLabelArg folder) : Synch(kLockOrder) {
  files::joinPath(m_fileName, name, folder);
  m_fileName.convertTo(QELapi::kWide);
}

IniFile::~IniFile() = default;

TLabelPtrRet IniFile::get(TLabelArg key) {
  const SynchGuard guard(*this);
  TLabel result;
  result.assign("");
  if (readFile() && key.length() > 0) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
      if (m_entries.key(i) == key) {
        result = m_entries.value(i);
        break;
      }
    }
  }
  return TLabelPtrRet(result);
}

TLabel* IniFile::getAll(TLabelArg key, int32_t* count) {
  *count = 0;
  const SynchGuard guard(*this);
  if (!readFile()) return nullptr;
  Vector<TLabel> found;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries.key(i) == key) found.push_back(m_entries.value(i));
  }
  *count = int32_t(found.size());
  return newStrings(found);
}

bool IniFile::list(TLabel** keys, TLabel** values, int32_t* count) {
  *keys = nullptr;
  *values = nullptr;
  *count = 0;
  const SynchGuard guard(*this);
  if (!readFile()) return false;
  TLabel* keyArray = newCopies(m_entries, &Entries::key);
  try {
    *values = newCopies(m_entries, &Entries::value);
  } catch (...) {
    freeStrings(keyArray);
    throw;
  }
  *keys = keyArray;
  *count = int32_t(m_entries.size());
  return true;
}

void IniFile::getValues(const TLabel* keys, TLabel* values, int32_t n) {
  if (n < 1) return;
  const SynchGuard guard(*this);
  for (int32_t i = 0; i < n; ++i) values[i].assign("");
  if (!readFile()) return;
  Vector<Requests> requests;
  requests.reserve(size_t(n));
  KeyIndex index(bucketRequest(n));
  for (int32_t i = 0; i < n; ++i) {
    if (Requests* known = index.get(&keys[i])) {
      known->slots.push_back(i);
      continue;
    }
    requests.emplace_back();
    requests.back().slots.push_back(i);
    index.insert(&keys[i], &requests.back());
  }
  for (size_t e = 0; e < m_entries.size(); ++e) {
    const TLabel key = m_entries.key(e);
    Requests* wanted = index.get(&key);
    if (wanted && wanted->next < wanted->slots.size()) {
      values[wanted->slots[wanted->next++]] = m_entries.value(e);
    }
  }
}

bool IniFile::set(TLabelArg key, const TLabel* values, int32_t k) {
  const TLabel* lists[] = {values};
  const int32_t counts[] = {std::max(k, 0)};
  return write(&key, 1, lists, counts);
}

bool IniFile::setValues(const TLabel* keys, const TLabel* values, int32_t n) {
  if (n < 1) return true;
  Vector<const TLabel*> lists(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) lists[size_t(i)] = &values[i];
  const Vector<int32_t> counts(static_cast<size_t>(n), 1);
  return write(keys, n, lists.data(), counts.data());
}

bool IniFile::write(const TLabel* keys, int32_t n, const TLabel* const* lists, const int32_t* counts) {
  if (n < 1) return true;
  if (!writable(keys, n, lists, counts)) return false;
  const SynchGuard guard(*this);
  Vector<uint8_t> bytes;
  bool opened = false;
  const bool read = readOld(bytes, opened);
  setReporting(false);
  // A file that exists but does not open is not empty: rewriting it would lose it.
  if (!opened && TLabel::fileExists(m_fileName)) return false;
  if (!read) return false;
  const IniFileReader::Decoded old = IniFileReader::decode(bytes);
  Rewrite rewrite(keys, n, lists, counts, old);
  return rewrite.compose(opened) && replaceWith(rewrite.text(), keys, n, lists, counts);
}

bool IniFile::writable(const TLabel* keys, int32_t n, const TLabel* const* lists, const int32_t* counts) {
  for (int32_t i = 0; i < n; ++i) {
    if (formOf(keys[i], true) == Form::kRefused) return false;
    for (int32_t j = 0; j < counts[i]; ++j) {
      if (formOf(lists[i][j], false) == Form::kRefused) return false;
    }
  }
  return true;
}

// The old file is replaced only by a temporary file that was written whole
// and that the reader finds every new value in. The bytes are checked as
// the reader will read them from the file before the temporary file is
// made, so that no allocation fails while it stands.
bool IniFile::replaceWith(const Vector<uint32_t>& text, const TLabel* keys, int32_t n,
                          const TLabel* const* lists, const int32_t* counts) {
  // An 8-bit file reads bytes 254 and 255 as "?", so those need UTF-16 as well.
  const bool wide = std::any_of(text.begin(), text.end(), [](uint32_t c) { return c > 253; });
  Vector<uint8_t> bytes = fileBytesOf(text, wide);
  Entries entries;
  parse(bytes, entries);
  const bool readBack = readsBack(entries, keys, n, lists, counts);
  TLabel temporary(m_fileName);
  temporary.append(".tmp");
  TLabel target(m_fileName);
  bool written = false;
  {
    OutFile file;
    if (!platform::openFile(file, temporary.toWide(),
                            std::ios_base::out | std::ios_base::trunc | std::ios_base::binary)) {
      return false;
    }
    written = readBack && writeBytes(file, bytes);
  }
  if (written && platform::replaceFile(temporary.toWide(), target.toWide())) {
    m_held = false;
    m_entries = std::move(entries);
    m_bytes = std::move(bytes);
    m_held = int64_t(m_bytes.size()) <= kHeldBytes;
    return true;
  }
  TLabel::removeFile(temporary);
  return false;
}

// Every requested key reads back, in file order, as exactly the non-empty
// values of its requests: what get, getAll and getValues will answer from
// the new file.
bool IniFile::readsBack(const Entries& entries, const TLabel* keys, int32_t n, const TLabel* const* lists,
                        const int32_t* counts) {
  Vector<Vector<uint32_t>> requests(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) requests[size_t(i)] = codesOf(keys[i]);
  const auto firstRequest = [&](const auto& same) {
    for (int32_t i = 0; i < n; ++i) {
      if (same(requests[size_t(i)])) return i;
    }
    return -1;
  };
  Vector<Vector<Vector<uint32_t>>> expected(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t first = firstRequest([&](const Vector<uint32_t>& codes) { return codes == requests[size_t(i)]; });
    for (int32_t j = 0; j < counts[i]; ++j) {
      if (lists[i][j].length() > 0) expected[size_t(first)].push_back(codesOf(lists[i][j]));
    }
  }
  Vector<size_t> found(static_cast<size_t>(n), 0);
  for (size_t e = 0; e < entries.size(); ++e) {
    const int32_t i = firstRequest([&](const Vector<uint32_t>& codes) { return entries.keyIs(e, codes); });
    if (i < 0) continue;
    size_t& k = found[size_t(i)];
    if (k >= expected[size_t(i)].size() || !entries.valueIs(e, expected[size_t(i)][k])) return false;
    ++k;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (found[size_t(i)] != expected[size_t(i)].size()) return false;
  }
  return true;
}

bool IniFile::readEntry(TLabel& key, TLabel& value, TLabel* capture) {
  if (!readToken(key, kWordMode, kWordMode)) return false;
  if (capture) skipBlanks(kBlankMode, capture);
  return readToken(value, kBlankMode, kRestOfLineMode);
}

void IniFile::freeStrings(TLabel* strings) { delete[] strings; }

// Reporting goes off after the first successful open and stays off.
bool IniFile::openForReading() {
  if (!openSource(m_fileName, TLabelArg())) return false;
  setReporting(false);
  return true;
}

void IniFile::closeFile() { setInput(nullptr, false, -1, k8Bit); }

// A file that cannot be held, or read in one piece, is read through the
// stream, which also reports a file that does not open.
bool IniFile::readFile() {
  Vector<uint8_t> bytes;
  if (!readBytes(bytes)) {
    m_held = false;
    if (!openForReading()) return false;
    readAll(m_entries);
    closeFile();
    return true;
  }
  setReporting(false);
  if (m_held && bytes == m_bytes) return true;
  m_held = false;
  parse(bytes, m_entries);
  m_bytes = std::move(bytes);
  m_held = true;
  return true;
}

bool IniFile::readBytes(Vector<uint8_t>& bytes) {
  const char16_t* path = m_fileName.toWide();
  if (!platform::isRegularFile(path)) return false;
  const HeldReadHandle file(path);
  if (file.get() == platform::kNoReadHandle) return false;
  const int64_t size = platform::readHandleSize(file.get());
  if (size < 0 || size > kHeldBytes) return false;
  bytes.resize(size_t(size));
  const int64_t read = platform::readFileAt(file.get(), 0, bytes.data(), uint64_t(size));
  if (read < 0) return false;
  bytes.resize(size_t(read));
  return true;
}

// A file of the held size in one read; any other through the stream, which
// also reports a file that does not open. False when an open file cannot
// be read.
bool IniFile::readOld(Vector<uint8_t>& bytes, bool& opened) {
  opened = readBytes(bytes);
  if (opened) return true;
  opened = openSource(m_fileName, TLabelArg());
  const bool read = !opened || readInput(bytes);
  closeFile();
  return read;
}

// The whole attached input from its first byte; false when it cannot be read.
bool IniFile::readInput(Vector<uint8_t>& bytes) {
  std::istream& in = *input();
  in.clear();
  in.seekg(0, std::ios_base::end);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  if (size < 0 || !in) return false;
  bytes.resize(size_t(size));
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
  bytes.resize(size_t(in.gcount()));
  return !in.bad();
}

void IniFile::parse(const Vector<uint8_t>& bytes, Entries& entries) {
  const IniFileReader::Decoded file = IniFileReader::decode(bytes);
  const uint8_t encoding = file.encoding == k8Bit ? QELapi::kNarrow : QELapi::kWide;
  IniFileReader reader(file.codes, encoding);
  entries.clear();
  entries.reserve(file.codes.size(), encoding);
  Vector<uint32_t> key;
  Vector<uint32_t> value;
  while (reader.readEntry(key, value)) entries.add(key, value, encoding);
}

void IniFile::readAll(Entries& entries) {
  entries.clear();
  TLabel key;
  TLabel value;
  while (readEntry(key, value, nullptr)) entries.add(key, value);
}

void IniFile::Entries::add(const TLabel& key, const TLabel& value) {
  m_keys.push_back(append(key));
  m_values.push_back(append(value));
}

void IniFile::Entries::add(std::span<const uint32_t> key, std::span<const uint32_t> value, uint8_t encoding) {
  m_keys.push_back(append(key, encoding));
  m_values.push_back(append(value, encoding));
}

// The texts and their ends take about as many units as the file has
// characters, so that the block seldom grows during a reading.
void IniFile::Entries::reserve(size_t characters, uint8_t encoding) {
  m_block.reserve((2 * characters + 4) * (encoding == QELapi::kWide ? 2 : 1));
}

void IniFile::Entries::clear() {
  m_block.clear();
  m_keys.clear();
  m_values.clear();
}

// A wide text starts at an even offset, so that its units are aligned.
IniFile::Entries::Text IniFile::Entries::append(const TLabel& text) {
  const bool wide = text.encoding() == QELapi::kWide;
  if (wide && m_block.size() % 2 != 0) m_block.push_back(0);
  const Text placed{m_block.size(), text.encoding()};
  const auto* units = static_cast<const uint8_t*>(text.data());
  if (units) m_block.insert(m_block.end(), units, units + size_t(text.length()) * (wide ? 2 : 1));
  m_block.insert(m_block.end(), wide ? 2 : 1, uint8_t(0));
  return placed;
}

// A string's text ends at its first zero unit, so a stored zero ends it here too.
IniFile::Entries::Text IniFile::Entries::append(std::span<const uint32_t> codes, uint8_t encoding) {
  const bool wide = encoding == QELapi::kWide;
  if (wide && m_block.size() % 2 != 0) m_block.push_back(0);
  const Text placed{m_block.size(), encoding};
  for (const uint32_t code : codes) {
    const uint32_t stored = tokenGrammar::storedCode(code, encoding);
    if (stored == 0) break;
    if (wide) {
      const char16_t unit = char16_t(stored);
      const auto* unitBytes = reinterpret_cast<const uint8_t*>(&unit);
      m_block.insert(m_block.end(), unitBytes, unitBytes + 2);
    } else {
      m_block.push_back(uint8_t(stored));
    }
  }
  m_block.insert(m_block.end(), wide ? 2 : 1, uint8_t(0));
  return placed;
}

bool IniFile::Entries::holds(const Text& text, std::span<const uint32_t> codes) const {
  const uint8_t* at = m_block.data() + text.at;
  const size_t width = text.encoding == QELapi::kWide ? 2 : 1;
  const auto unitAt = [&](size_t i) -> uint32_t {
    if (width == 1) return at[i];
    char16_t unit = 0;
    std::memcpy(&unit, at + 2 * i, 2);
    return unit;
  };
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] == 0 || unitAt(i) != codes[i]) return false;
  }
  return unitAt(codes.size()) == 0;
}

TLabel IniFile::Entries::viewOf(const Text& text) const {
  TLabel view;
  view.viewRef(QELapi::TextRef(text.encoding, m_block.data() + text.at));
  return view;
}

}  // namespace QELbase
