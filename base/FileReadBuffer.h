// The read buffer of an input file (InFile). The file is the system's own
// handle, read with positional reads: a seek only moves the position, and
// each block costs one read call. The block stays across seeks and serves
// any read that falls inside it from memory. A reader that jumps elsewhere
// mostly wants a field or a record header there, not a page: the first
// block after a jump is small, and each block that follows on from the one
// before is twice as large, up to kBlockSize, so that a reader going on
// sequentially soon reads in full blocks. The first read after opening
// runs to the end of its page, since a file's header and root index lie
// together and mostly fit in one: past a page boundary the system copies a
// whole page more, which costs an open more than a second read costs the
// rare file whose root index is longer. A read of a block or more goes
// straight to its destination.
//
// The block comes through the allocation hooks when the file opens and goes
// back when it closes. It is too large for the C library's per-thread
// cache, and files are opened and closed often (every content file open),
// so under the built-in hooks one block is kept for the next file to open;
// a host's own hooks see every block taken and given back.
//
// The file is read as the bytes lie (there is no text mode), and the block
// is not checked against the file again: the stream is for a file that
// nobody writes while it is open for reading.
#pragma once

#include <cstdint>
#include <ios>
#include <streambuf>

#include "base/Platform.h"

namespace QELbase {

class FileReadBuffer : public std::streambuf {
 public:
  static constexpr std::streamsize kBlockSize = 8192;
  static constexpr std::streamsize kFirstBlockSize = 512;
  static constexpr int64_t kPageSize = 4096;

  FileReadBuffer() = default;
  FileReadBuffer(const FileReadBuffer&) = delete;
  FileReadBuffer& operator=(const FileReadBuffer&) = delete;
  ~FileReadBuffer() override { close(); }

  // Fails when a file is open already, the path does not open or there is
  // no room for the block.
  bool open(const char16_t* path);
  bool isOpen() const { return m_file != platform::kNoReadHandle; }
  // False when no file was open.
  bool close();
  // Frees the block kept for the next file and the closed input file kept
  // for the next make (InFile), so that a library that shuts down holds
  // nothing of them.
  static void releaseSpareBlock();

 protected:
  // Up to count bytes of the file at at, as platform::readFileAt reads
  // them: the count read, fewer at the file's end, or -1 when the read
  // fails. Virtual so that a test can make reads fail or come short.
  virtual int64_t readFile(int64_t at, char* destination, int64_t count);

  int_type underflow() override;
  std::streamsize xsgetn(char* destination, std::streamsize count) override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  int64_t position() const { return m_base + (gptr() - eback()); }
  // An empty block at the offset: the next read starts there with a block
  // of nextSize bytes.
  void moveTo(int64_t at, std::streamsize nextSize);
  // A new block at the position of at least count bytes (up to kBlockSize)
  // where the file has them; false when it gives none.
  bool refill(std::streamsize count);
  static std::streamsize firstBlockAt(int64_t at);

  platform::ReadHandle m_file = platform::kNoReadHandle;
  // The file offset of the block's first byte.
  int64_t m_base = 0;
  std::streamsize m_nextSize = kBlockSize;
  // Nothing read since opening: a jump keeps the full first block.
  bool m_fresh = true;
  // kBlockSize bytes while a file is open, else null.
  char* m_block = nullptr;
};

}  // namespace QELbase
