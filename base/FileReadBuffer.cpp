#include "base/FileReadBuffer.h"

#include <algorithm>
#include <cstring>

#include "base/Platform.h"

namespace QELbase {
namespace {

const std::streambuf::pos_type kFailed(std::streambuf::off_type(-1));

#if defined(__GLIBCXX__)
// libstdc++ keeps a file buffer's file in a protected member, reached here
// through a pointer to member named by a derived class.
struct FileOf : std::filebuf {
  static int descriptor(std::filebuf& file) { return (file.*&FileOf::_M_file).fd(); }
};
#endif

// The open file's descriptor, for positional reads; -1 for none.
int descriptorOf(std::filebuf& file) {
#if defined(__GLIBCXX__)
  return file.is_open() ? FileOf::descriptor(file) : -1;
#else
  return -1;
#endif
}

}  // namespace

FileReadBuffer::FileReadBuffer(std::filebuf& file) : m_file(file) { moveTo(0); }

void FileReadBuffer::moveTo(int64_t at) {
  m_base = at;
  setg(m_block, m_block, m_block);
}

// One positional read where the file has a descriptor, else a seek and a read.
std::streamsize FileReadBuffer::readFile(int64_t at, char* destination, std::streamsize count) {
  if (const int descriptor = descriptorOf(m_file); descriptor >= 0) {
    const int64_t n = platform::readFileAt(descriptor, at, destination, uint64_t(count));
    return std::streamsize(std::max<int64_t>(0, n));
  }
  if (m_file.pubseekpos(pos_type(off_type(at)), std::ios_base::in) == kFailed) return 0;
  return std::max<std::streamsize>(0, m_file.sgetn(destination, count));
}

FileReadBuffer::int_type FileReadBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const int64_t at = position();
  const std::streamsize n = readFile(at, m_block, kBlockSize);
  m_base = at;
  setg(m_block, m_block, m_block + n);
  return n > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

std::streamsize FileReadBuffer::xsgetn(char* destination, std::streamsize count) {
  std::streamsize done = 0;
  while (done < count) {
    const std::streamsize held = std::min<std::streamsize>(egptr() - gptr(), count - done);
    if (held > 0) {
      std::memcpy(destination + done, gptr(), size_t(held));
      gbump(int(held));
      done += held;
      continue;
    }
    if (count - done >= kBlockSize) {
      const int64_t at = position();
      const std::streamsize n = readFile(at, destination + done, count - done);
      moveTo(at + n);
      return done + n;
    }
    if (traits_type::eq_int_type(underflow(), traits_type::eof())) break;
  }
  return done;
}

FileReadBuffer::pos_type FileReadBuffer::seekoff(off_type offset, std::ios_base::seekdir from,
                                                 std::ios_base::openmode which) {
  if (!(which & std::ios_base::in) || !m_file.is_open()) return kFailed;
  int64_t base = 0;
  if (from == std::ios_base::cur) {
    base = position();
  } else if (from == std::ios_base::end) {
    const pos_type end = m_file.pubseekoff(0, std::ios_base::end, std::ios_base::in);
    if (end == kFailed) return kFailed;
    base = int64_t(off_type(end));
  }
  const int64_t at = base + int64_t(offset);
  if (at < 0) return kFailed;
  if (at >= m_base && at <= m_base + (egptr() - eback())) {
    setg(eback(), eback() + (at - m_base), egptr());
  } else {
    moveTo(at);
  }
  return pos_type(off_type(at));
}

FileReadBuffer::pos_type FileReadBuffer::seekpos(pos_type position, std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}

}  // namespace QELbase
