// File streams whose buffer lies inside the stream object. A plain file
// stream takes its buffer from the global operator new when it opens, which
// a host that counts its memory through the allocation hooks would not see;
// these allocate nothing beside themselves, so a stream made through the
// hooks is all of its memory.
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

// An input file reads through a block that outlives seeks: the file buffer
// itself is unbuffered and the stream reads through the block. Opened once.
template <>
class BufferedFile<std::ifstream> : public std::ifstream {
 public:
  static constexpr std::streamsize kBufferSize = FileReadBuffer::kBlockSize;

  BufferedFile() : m_reader(*rdbuf()) {
    rdbuf()->pubsetbuf(nullptr, 0);
    std::istream::rdbuf(&m_reader);
  }
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;
  ~BufferedFile() override { this->close(); }

 private:
  FileReadBuffer m_reader;
};

using InFile = BufferedFile<std::ifstream>;
using OutFile = BufferedFile<std::ofstream>;
using InOutFile = BufferedFile<std::fstream>;

}  // namespace QELbase
