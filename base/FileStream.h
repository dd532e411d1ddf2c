// File streams whose buffer lies inside the stream object. A plain file
// stream takes its buffer from the global operator new when it opens, which
// a host that counts its memory through the allocation hooks would not see;
// these allocate nothing beside themselves, so a stream made through the
// hooks is all of its memory.
#pragma once

#include <fstream>
#include <ios>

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

using InFile = BufferedFile<std::ifstream>;
using OutFile = BufferedFile<std::ofstream>;
using InOutFile = BufferedFile<std::fstream>;

}  // namespace QELbase
