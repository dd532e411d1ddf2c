// IniFile: a small settings file of one key and one value per line, read
// through the token stream's grammar (comments, encodings, quoting).
//
// An entry is a key (one word, or a quoted string), blanks or tabs, and a
// value: the rest of the line up to its end or a "#", trailing blanks
// included, or a quoted string. Lines this class writes are the key, a tab,
// the value, CR and LF; a key or value that the grammar would read back
// differently as plain text (blanks in a key, a "#", a leading blank) is
// written as a quoted string, and one that no form can carry (a line break
// or a double quote) is refused, so that a value can never add entries.
//
// A rewrite keeps every line it does not change character for character
// (a comment command on a replaced line stays too, so that later lines read
// as before), writes new lines in the grammar that holds where they stand
// (backslashes doubled after a stream version 2 command), writes the whole
// new file under the name with ".tmp" appended and renames it over the old
// one, so that a reader sees the old file or the new one.
// The new file is 8-bit unless a character needs UTF-16 (little-endian,
// mark FF FE): any from 254 up, since an 8-bit file reads 254 and 255 as "?".
//
// Every operation holds lock order 6 (shared with instances, shared streams
// and translation tables) for its whole run and opens and closes the file
// within it; the lock does not exclude other processes.
//
// A rewrite reads the whole old file into memory and works on its
// characters. A file up to kHeldBytes is read in one piece, its entries are
// read from memory by IniFileReader (the stream's grammar over decoded
// characters) and kept with its bytes: a later read whose bytes are the
// same takes the kept entries instead of reading them again, and a rewrite
// keeps the entries it read back from the new bytes. Any change of the
// bytes, by anyone, reads afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/Allocation.h"
#include "base/Synch.h"
#include "base/TLabel.h"
#include "base/TokenStream.h"

namespace QELbase {

class IniFile : public Synch, private TokenStream {
 public:
  static constexpr int32_t kLockOrder = 6;
  // Larger files are read through the stream's window and nothing is kept.
  static constexpr int64_t kHeldBytes = int64_t(1) << 20;

  using TokenStream::operator new;
  using TokenStream::operator delete;

  // The file is folder\name, or name alone for an empty folder. Nothing is opened.
  IniFile(TLabelArg name, TLabelArg folder);
  ~IniFile() override;
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // The value of the first entry with the key (exact, case-sensitive); an
  // empty string when there is none, the key is empty or the file does not
  // open. The first failure to open is reported by the token stream; after
  // the first open attempt this object reports nothing any more.
  TLabelPtrRet get(TLabelArg key);
  // Every value of the key in file order, in a new array that the caller
  // frees with freeStrings; null and a count of 0 when there is none.
  TLabel* getAll(TLabelArg key, int32_t* count);
  // Every entry in file order as two new arrays of equal length (freed with
  // freeStrings). False, with null arrays and count 0, when the file does
  // not open; true with count 0 and null arrays for a file without entries.
  bool list(TLabel** keys, TLabel** values, int32_t* count);
  // One reading of the file for n requested keys: the k-th line of a key
  // fills the k-th slot that requests it; other slots stay empty.
  void getValues(const TLabel* keys, TLabel* values, int32_t n);

  // The key gets the k values, one line each (empty values are left out, so
  // k empty values remove the key).
  bool set(TLabelArg key, const TLabel* values, int32_t k);
  // Each of the n keys gets the value beside it.
  bool setValues(const TLabel* keys, const TLabel* values, int32_t n);
  // Key i gets the counts[i] values of lists[i]: its first line in the file
  // is replaced by them, its later lines disappear, and a key not in the
  // file is added after the last line, or, when reading stops early at text
  // that cannot be read, at the start of that line. False, with the file left
  // as it was, when a key is empty, a key or value cannot be written, the
  // old file cannot be read to its end, the new file does not read back
  // every key with exactly its new values (a comment command before the
  // place of a new line may take it as its word), or the new file cannot be
  // written or put in place. n below 1 does nothing and gives true.
  bool write(const TLabel* keys, int32_t n, const TLabel* const* lists, const int32_t* counts);

  // Reads one entry at the current position: the key (skip mode 1, token
  // mode 1), the blanks after it into the capture when one is given, the
  // value (skip mode 3, token mode 2). False when no key or no value can be
  // read (also when the input ends right after the key).
  bool readEntry(TLabel& key, TLabel& value, TLabel* capture);

  TLabelArg fileName() const { return TLabelArg(m_fileName); }

  // Frees an array that getAll or list returned; null is ignored.
  static void freeStrings(TLabel* strings);

 private:
  class Rewrite;

  // Every entry that readEntry gives from the start, in file order. The
  // texts lie one after another in one block, each ended by a zero unit, so
  // that a reading makes no allocation per entry.
  class Entries {
   public:
    size_t size() const { return m_keys.size(); }
    // Views into the block, valid until the next add or clear. They are
    // const so that an assignment copies the text instead of taking the view.
    const TLabel key(size_t i) const { return viewOf(m_keys[i]); }
    const TLabel value(size_t i) const { return viewOf(m_values[i]); }
    // Whether the key or value is exactly the codes (none of them zero).
    bool keyIs(size_t i, std::span<const uint32_t> codes) const { return holds(m_keys[i], codes); }
    bool valueIs(size_t i, std::span<const uint32_t> codes) const { return holds(m_values[i], codes); }
    void add(const TLabel& key, const TLabel& value);
    // Codes as a token stores them in a string of the encoding.
    void add(std::span<const uint32_t> key, std::span<const uint32_t> value, uint8_t encoding);
    // Room for the texts of a file of that many characters.
    void reserve(size_t characters, uint8_t encoding);
    void clear();

   private:
    struct Text {
      size_t at;
      uint8_t encoding;
    };
    TLabel viewOf(const Text& text) const;
    bool holds(const Text& text, std::span<const uint32_t> codes) const;
    Text append(const TLabel& text);
    Text append(std::span<const uint32_t> codes, uint8_t encoding);

    Vector<uint8_t> m_block;
    Vector<Text> m_keys;
    Vector<Text> m_values;
  };

  static bool writable(const TLabel* keys, int32_t n, const TLabel* const* lists, const int32_t* counts);
  bool openForReading();
  void closeFile();
  // The file's entries as it stands now, in m_entries; false when it does
  // not open (reported as openSource reports it).
  bool readFile();
  // The whole file when it is an ordinary file of at most kHeldBytes.
  bool readBytes(Vector<uint8_t>& bytes);
  // The old file's bytes for a rewrite; opened tells whether it opened.
  bool readOld(Vector<uint8_t>& bytes, bool& opened);
  // The whole file that openSource attached, mark included.
  bool readInput(Vector<uint8_t>& bytes);
  // The entries of bytes laid out as a file, read as openSource reads that
  // file, through IniFileReader.
  void parse(const Vector<uint8_t>& bytes, Entries& entries);
  void readAll(Entries& entries);
  // The temporary file is put in place only when the keys read back from its bytes.
  bool replaceWith(const Vector<uint32_t>& text, const TLabel* keys, int32_t n, const TLabel* const* lists,
                   const int32_t* counts);
  static bool readsBack(const Entries& entries, const TLabel* keys, int32_t n, const TLabel* const* lists,
                        const int32_t* counts);

  TLabel m_fileName;
  // The entries of the latest read; m_bytes are the bytes they came from
  // while m_held is set.
  Entries m_entries;
  Vector<uint8_t> m_bytes;
  bool m_held = false;
};

}  // namespace QELbase
