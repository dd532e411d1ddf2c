// File streams whose memory all comes through the allocation hooks. A plain
// file stream takes its buffer from the global operator new when it opens,
// which a host that counts its memory through the hooks would not see. The
// output streams keep their buffer inside the object; the input file takes
// its block through the hooks while a file is open (see FileReadBuffer).
#pragma once

#include <fstream>
#include <ios>
#include <istream>

#include "base/FileReadBuffer.h"

namespace QELbase {

template <class S>
class BufferedFile : public S {
 public:
  static constexpr std::streamsize kBufferSize = 8192;

  // The buffer must be in place before the stream opens.
  BufferedFile() { this->rdbuf()->pubsetbuf(m_buffer, kBufferSize); }
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;
  // Flushes while the buffer still lives.
  ~BufferedFile() override { this->close(); }

 private:
  char m_buffer[kBufferSize];
};

// An input file on the system's own file handle, read through a block
// with positional reads (see FileReadBuffer): a seek is only a change of
// position. It opens for binary reading, shared with other readers and
// writers as the standard streams are here.
//
// Making a standard stream copies the locale and looks up three of its
// facets, which costs more than the rest of opening a content file above
// the system calls. So, as with the block, one closed file is kept for the
// next make while the built-in hooks are in place, set back to what a new
// stream shows: state, format flags, precision, width, fill, exception
// mask, tie, buffer, count of the last read and the global locale. The
// words and callbacks of ios_base cannot be set back; the library uses
// none on its input files, and no host can reach a library stream.
class InFile : public std::istream {
 public:
  InFile() : std::istream(&m_reader) {}
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;
  ~InFile() override = default;

  // A closed file through the allocation hooks: the kept one when there is
  // one, else a new one. Throws as QELbase::allocate does.
  static InFile* make();
  // Closes and destroys a file from make, or keeps it for the next make.
  static void recycle(InFile* file) noexcept;
  // Frees the kept file; see FileReadBuffer::releaseSpareBlock.
  static void releaseSpare();

  // As a standard file stream opens: the state is cleared when the file
  // opens and set failed when it does not (or a file is open already).
  bool open(const char16_t* path) {
    if (!m_reader.open(path)) {
      setstate(std::ios_base::failbit);
      return false;
    }
    clear();
    return true;
  }
  bool isOpen() const { return m_reader.isOpen(); }
  void close() {
    if (!m_reader.close()) setstate(std::ios_base::failbit);
  }

 private:
  // Closed and set back as a new stream is, but for the locale, which the
  // next make compares with the global one of its time.
  void resetToNew();
  void takeGlobalLocale();

  FileReadBuffer m_reader;
};

using OutFile = BufferedFile<std::ofstream>;
using InOutFile = BufferedFile<std::fstream>;

}  // namespace QELbase
