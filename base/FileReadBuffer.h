// The read buffer of an input file stream. A file buffer drops its block on
// every seek, so a reader that seeks before each small field pays a system
// call and a block refill per field; this one keeps its block across seeks
// and serves any read that falls inside it from memory. The bytes come from
// the stream's own file buffer, set unbuffered, so that opening and closing
// stay the file stream's. A read of a block or more goes straight to its
// destination.
//
// Each block is one positional read of the file where the file buffer has
// a descriptor (one read call, no seek), so the file is read as the bytes
// lie: streams on it are opened binary, as every reader of ours opens them.
// The block is not checked against the file again: the stream is for a
// file that nobody writes while it is open for reading.
#pragma once

#include <cstdint>
#include <fstream>
#include <ios>
#include <streambuf>

namespace QELbase {

class FileReadBuffer final : public std::streambuf {
 public:
  static constexpr std::streamsize kBlockSize = 8192;

  explicit FileReadBuffer(std::filebuf& file);
  FileReadBuffer(const FileReadBuffer&) = delete;
  FileReadBuffer& operator=(const FileReadBuffer&) = delete;

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char* destination, std::streamsize count) override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  int64_t position() const { return m_base + (gptr() - eback()); }
  // An empty block at the offset: the next read starts there.
  void moveTo(int64_t at);
  // Bytes from the file at at, straight into destination: the count read.
  std::streamsize readFile(int64_t at, char* destination, std::streamsize count);

  std::filebuf& m_file;
  // The file offset of the block's first byte.
  int64_t m_base = 0;
  char m_block[kBlockSize];
};

}  // namespace QELbase
