#include "base/IniFile.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <sstream>
#include <string_view>
#include <utility>

#include "base/Allocation.h"
#include "base/HashTable.h"
#include "base/Platform.h"
#include "base/TokenStreamFiles.h"

namespace QELbase {
namespace {

using EchoStream = std::basic_stringstream<char, std::char_traits<char>, HookAllocator<char>>;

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

// A new array that the caller frees with IniFile::freeStrings; null for none.
TLabel* newStrings(Vector<TLabel>& from) {
  if (from.empty()) return nullptr;
  TLabel* strings = QEL_NEW TLabel[from.size()];
  for (size_t i = 0; i < from.size(); ++i) strings[i] = std::move(from[i]);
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

}  // namespace

// Builds the text of a rewrite while the old file is read. Every character
// read is echoed into a memory stream, so that a line that is not changed
// is copied exactly as it stands, quotes, escapes and comments included.
class IniFile::Rewrite {
 public:
  Rewrite(IniFile& file, const TLabel* keys, int32_t n, const TLabel* const* lists, const int32_t* counts)
      : m_file(file),
        m_stream(file),
        m_keys(keys),
        m_n(n),
        m_lists(lists),
        m_counts(counts),
        m_written(size_t(n)) {}

  // Reads the old file when it opened. False when it could not be read to
  // its end, or a new line cannot be written where it must stand: the file
  // must then stay as it is.
  bool compose(bool opened) {
    if (!opened) return appendUnwritten(Grammar{}, true);
    m_stream.setOutput(&m_echo, false, kUtf32LE);
    m_stream.setEcho(true);
    const bool copied = copyEntries();
    m_stream.setEcho(false);
    m_stream.setOutput(nullptr, false, k8Bit);
    const std::istream* in = m_stream.input();
    return copied && !(in && in->bad());
  }

  const Vector<uint32_t>& text() const { return m_text; }

 private:
  // What comment commands set before a point of the file: a new line
  // standing there is read with them.
  struct Grammar {
    int32_t version = 1;
    int32_t quoteLevel = 0;
  };

  Grammar grammar() const { return Grammar{m_stream.streamVersion(), m_stream.quoteLevel()}; }

  enum class Comment { kLine, kBlock, kCommand };

  bool copyEntries() {
    TLabel key;
    TLabel value;
    bool stopped = false;
    while (skipToEntry(stopped)) {
      const int64_t start = position();
      const Grammar before = grammar();
      m_stream.pushMark();
      if (!m_file.readEntry(key, value, nullptr)) {
        m_stream.restoreMark();
        stopped = true;
        break;
      }
      m_stream.popMark();
      const int32_t match = requested(key);
      if (match < 0) {
        m_openValue = !m_stream.hasMoreInput();
        continue;
      }
      m_stream.pushMark();
      int64_t commandAt = -1;
      const bool lineSkipped = skipRestOfLine(commandAt);
      if (lineSkipped) {
        m_stream.popMark();
      } else {
        m_stream.restoreMark();
      }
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
    while (m_stream.hasMoreInput()) {
      uint32_t c = 0;
      m_stream.readChar(c);
    }
    keep(position());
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
      if (!m_stream.readChar(c)) return false;
      if (c == '\n') markLineStart();
      if (c == 0 || isBlank(c) || c == '\r' || c == '\n') continue;
      if (c != '#') {
        m_stream.unread(1);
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
    const bool any = m_stream.readChar(next);
    if (any) m_stream.unread(1);
    kind = !any          ? Comment::kLine
           : next == '<' ? Comment::kBlock
           : next == '!' ? Comment::kCommand
                         : Comment::kLine;
    const bool skipped = m_stream.skipComment();
    if (kind == Comment::kLine) return true;
    return skipped && (kind == Comment::kBlock || m_stream.hasMoreInput());
  }

  // The rest of a replaced line, through its line feed and any comment on
  // it; commandAt: where a comment command on it begins.
  bool skipRestOfLine(int64_t& commandAt) {
    for (;;) {
      const int64_t at = position();
      uint32_t c = 0;
      if (!m_stream.readChar(c) || c == '\n') return true;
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

  int32_t requested(const TLabel& key) const {
    for (int32_t i = 0; i < m_n; ++i) {
      if (m_keys[i] == key) return i;
    }
    return -1;
  }

  bool hasValues(int32_t index) const {
    for (int32_t j = 0; j < m_counts[index]; ++j) {
      if (m_lists[index][j].length() > 0) return true;
    }
    return false;
  }

  // Characters read so far; the echo holds four bytes per character.
  int64_t position() { return int64_t(m_echo.tellp()) / 4; }

  uint32_t echoed(int64_t index) const {
    const std::string_view bytes = m_echo.rdbuf()->view();
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data()) + index * 4;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }

  // Copies the echoed characters up to the position into the new text.
  void keep(int64_t end) {
    for (int64_t i = m_copied; i < end; ++i) m_text.push_back(echoed(i));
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

  IniFile& m_file;
  TokenStream& m_stream;
  const TLabel* m_keys;
  int32_t m_n;
  const TLabel* const* m_lists;
  const int32_t* m_counts;
  Vector<uint8_t> m_written;
  EchoStream m_echo{std::ios::in | std::ios::out | std::ios::binary};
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
  if (openForReading()) {
    TLabel entryKey;
    TLabel value;
    while (key.length() > 0 && readEntry(entryKey, value, nullptr)) {
      if (entryKey == key) {
        result = std::move(value);
        break;
      }
    }
    closeFile();
  }
  return TLabelPtrRet(result);
}

TLabel* IniFile::getAll(TLabelArg key, int32_t* count) {
  *count = 0;
  const SynchGuard guard(*this);
  if (!openForReading()) return nullptr;
  Vector<TLabel> found;
  TLabel entryKey;
  TLabel value;
  while (readEntry(entryKey, value, nullptr)) {
    if (entryKey == key) found.push_back(value);
  }
  closeFile();
  *count = int32_t(found.size());
  return newStrings(found);
}

bool IniFile::list(TLabel** keys, TLabel** values, int32_t* count) {
  *keys = nullptr;
  *values = nullptr;
  *count = 0;
  const SynchGuard guard(*this);
  if (!openForReading()) return false;
  Vector<TLabel> foundKeys;
  Vector<TLabel> foundValues;
  TLabel key;
  TLabel value;
  while (readEntry(key, value, nullptr)) {
    foundKeys.push_back(key);
    foundValues.push_back(value);
  }
  closeFile();
  TLabel* keyArray = newStrings(foundKeys);
  try {
    *values = newStrings(foundValues);
  } catch (...) {
    freeStrings(keyArray);
    throw;
  }
  *keys = keyArray;
  *count = int32_t(foundValues.size());
  return true;
}

void IniFile::getValues(const TLabel* keys, TLabel* values, int32_t n) {
  if (n < 1) return;
  const SynchGuard guard(*this);
  for (int32_t i = 0; i < n; ++i) values[i].assign("");
  if (!openForReading()) return;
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
  TLabel key;
  TLabel value;
  while (readEntry(key, value, nullptr)) {
    Requests* wanted = index.get(&key);
    if (wanted && wanted->next < wanted->slots.size()) values[wanted->slots[wanted->next++]] = value;
  }
  closeFile();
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
  const bool opened = openSource(m_fileName, TLabelArg());
  setReporting(false);
  // A file that exists but does not open is not empty: rewriting it would lose it.
  if (!opened && TLabel::fileExists(m_fileName)) return false;
  Rewrite rewrite(*this, keys, n, lists, counts);
  const bool composed = rewrite.compose(opened);
  closeFile();
  return composed && replaceWith(rewrite.text(), keys, n, lists, counts);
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
// and that the reader finds every new value in.
bool IniFile::replaceWith(const Vector<uint32_t>& text, const TLabel* keys, int32_t n,
                          const TLabel* const* lists, const int32_t* counts) {
  // An 8-bit file reads bytes 254 and 255 as "?", so those need UTF-16 as well.
  const bool wide = std::any_of(text.begin(), text.end(), [](uint32_t c) { return c > 253; });
  TLabel temporary;
  temporary.format("%Ts%s", static_cast<const QELapi::TString*>(&m_fileName), ".tmp");
  if (!openDestination(temporary, TLabelArg(), wide ? kUtf16LE : k8Bit)) return false;
  // FF FE and a zero unit would read as the UTF-32 mark. Zeros before the
  // first token are skipped by every reader, so they are left out.
  auto c = text.begin();
  if (wide) c = std::find_if(c, text.end(), [](uint32_t code) { return code != 0; });
  bool written = true;
  for (; written && c != text.end(); ++c) written = writeChar(*c);
  written = written && output()->flush().good();
  setOutput(nullptr, false, k8Bit);
  TLabel target(m_fileName);
  written = written && readsBack(temporary, keys, n, lists, counts);
  if (written && platform::replaceFile(temporary.toWide(), target.toWide())) return true;
  TLabel::removeFile(temporary);
  return false;
}

// Every requested key reads back, in file order, as exactly the non-empty
// values of its requests: what get, getAll and getValues will answer from
// the new file.
bool IniFile::readsBack(const TLabel& file, const TLabel* keys, int32_t n, const TLabel* const* lists,
                        const int32_t* counts) {
  const auto firstRequest = [&](const TLabel& key) {
    for (int32_t i = 0; i < n; ++i) {
      if (keys[i] == key) return i;
    }
    return -1;
  };
  Vector<Vector<const TLabel*>> expected(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < counts[i]; ++j) {
      if (lists[i][j].length() > 0) expected[size_t(firstRequest(keys[i]))].push_back(&lists[i][j]);
    }
  }
  if (!openSource(file, TLabelArg())) return false;
  Vector<size_t> found(static_cast<size_t>(n), 0);
  bool same = true;
  TLabel key;
  TLabel value;
  while (same && readEntry(key, value, nullptr)) {
    const int32_t i = firstRequest(key);
    if (i < 0) continue;
    size_t& k = found[size_t(i)];
    same = k < expected[size_t(i)].size() && *expected[size_t(i)][k] == value;
    ++k;
  }
  closeFile();
  for (int32_t i = 0; same && i < n; ++i) same = found[size_t(i)] == expected[size_t(i)].size();
  return same;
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

}  // namespace QELbase
