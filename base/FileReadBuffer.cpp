#include "base/FileReadBuffer.h"

#include <algorithm>
#include <cstring>

namespace QELbase {
namespace {

const std::streambuf::pos_type kFailed(std::streambuf::off_type(-1));

}  // namespace

FileReadBuffer::FileReadBuffer(std::filebuf& file) : m_file(file) { moveTo(0); }

void FileReadBuffer::moveTo(int64_t at) {
  m_base = at;
  setg(m_block, m_block, m_block);
}

std::streamsize FileReadBuffer::readFile(int64_t at, char* destination, std::streamsize count) {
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
