#include "base/FileReadBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <locale>
#include <memory>
#include <new>
#include <utility>

#include "base/Allocation.h"
#include "base/FileStream.h"

namespace QELbase {
namespace {

const std::streambuf::pos_type kFailed(std::streambuf::off_type(-1));

// The block kept for the next file to open. Only blocks of the built-in
// hooks are kept, and only handed out while they are the hooks, so that a
// block always goes back to the pair that allocated it (the hooks change
// only while no library object exists).
constinit std::atomic<char*> gSpareBlock{nullptr};

bool builtInHooks() { return allocationHook() == &defaultAllocate && freeHook() == &defaultFree; }

char* takeBlock() {
  if (builtInHooks()) {
    if (char* spare = gSpareBlock.exchange(nullptr, std::memory_order_acquire)) return spare;
  }
  return static_cast<char*>(tryAllocate(uint64_t(FileReadBuffer::kBlockSize), __FILE_NAME__, __LINE__));
}

void giveBack(char* block) {
  char* none = nullptr;
  if (builtInHooks() && gSpareBlock.compare_exchange_strong(none, block, std::memory_order_release)) return;
  release(block, __FILE_NAME__, __LINE__);
}

// The closed input file kept for the next make, under the block's rule.
constinit std::atomic<InFile*> gSpareFile{nullptr};

}  // namespace

// The spare came from the built-in pair whatever the hooks are now.
void FileReadBuffer::releaseSpareBlock() {
  if (char* spare = gSpareBlock.exchange(nullptr, std::memory_order_acquire)) {
    defaultFree(spare, __FILE_NAME__, __LINE__);
  }
  InFile::releaseSpare();
}

InFile* InFile::make() {
  if (builtInHooks()) {
    if (InFile* spare = gSpareFile.exchange(nullptr, std::memory_order_acquire)) {
      spare->takeGlobalLocale();
      return spare;
    }
  }
  void* block = allocate(sizeof(InFile), __FILE_NAME__, __LINE__);
  try {
    return new (block) InFile;
  } catch (...) {
    release(block, __FILE_NAME__, __LINE__);
    throw;
  }
}

void InFile::recycle(InFile* file) noexcept {
  if (!file) return;
  if (builtInHooks()) {
    file->resetToNew();
    InFile* none = nullptr;
    if (gSpareFile.compare_exchange_strong(none, file, std::memory_order_release)) return;
  }
  std::destroy_at(file);
  release(file, __FILE_NAME__, __LINE__);
}

void InFile::releaseSpare() {
  if (InFile* spare = gSpareFile.exchange(nullptr, std::memory_order_acquire)) {
    std::destroy_at(spare);
    defaultFree(spare, __FILE_NAME__, __LINE__);
  }
}

// The exception mask goes first, so that no later step can throw.
void InFile::resetToNew() {
  m_reader.close();
  exceptions(std::ios_base::goodbit);
  if (rdbuf() != &m_reader) rdbuf(&m_reader);
  tie(nullptr);
  flags(std::ios_base::skipws | std::ios_base::dec);
  precision(6);
  width(0);
  fill(widen(' '));
  clear();
  // An empty read sets the count of the last read to 0 and nothing else.
  ignore(0);
}

void InFile::takeGlobalLocale() {
  const std::locale global;
  if (getloc() != global || m_reader.getloc() != global) imbue(global);
}

bool FileReadBuffer::open(const char16_t* path) {
  if (isOpen()) return false;
  const platform::ReadHandle file = platform::openReadHandle(path);
  if (file == platform::kNoReadHandle) return false;
  m_block = takeBlock();
  if (!m_block) {
    platform::closeReadHandle(file);
    return false;
  }
  m_file = file;
  m_fresh = true;
  moveTo(0, kBlockSize);
  return true;
}

bool FileReadBuffer::close() {
  if (!isOpen()) return false;
  platform::closeReadHandle(m_file);
  m_file = platform::kNoReadHandle;
  giveBack(std::exchange(m_block, nullptr));
  moveTo(0, kBlockSize);
  return true;
}

int64_t FileReadBuffer::readFile(int64_t at, char* destination, int64_t count) {
  return platform::readFileAt(m_file, at, destination, uint64_t(count));
}

void FileReadBuffer::moveTo(int64_t at, std::streamsize nextSize) {
  m_base = at;
  m_nextSize = nextSize;
  setg(m_block, m_block, m_block);
}

// To the first page boundary, or the next one when the first is too near.
std::streamsize FileReadBuffer::firstBlockAt(int64_t at) {
  const std::streamsize rest = std::streamsize(kPageSize - at % kPageSize);
  return rest < kFirstBlockSize ? rest + std::streamsize(kPageSize) : rest;
}

bool FileReadBuffer::refill(std::streamsize count) {
  if (!isOpen()) return false;
  const int64_t at = position();
  const std::streamsize next = m_fresh ? firstBlockAt(at) : m_nextSize;
  const std::streamsize size = std::min(kBlockSize, std::max(count, next));
  const int64_t n = std::max<int64_t>(0, readFile(at, m_block, size));
  m_fresh = false;
  m_base = at;
  m_nextSize = std::min(kBlockSize, size * 2);
  setg(m_block, m_block, m_block + n);
  return n > 0;
}

FileReadBuffer::int_type FileReadBuffer::underflow() {
  if (gptr() < egptr() || refill(1)) return traits_type::to_int_type(*gptr());
  return traits_type::eof();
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
    if (count - done < kBlockSize) {
      if (!refill(count - done)) break;
      continue;
    }
    if (!isOpen()) break;
    const int64_t at = position();
    const int64_t n = readFile(at, destination + done, count - done);
    if (n <= 0) break;
    moveTo(at + n, kBlockSize);
    done += n;
  }
  return done;
}

FileReadBuffer::pos_type FileReadBuffer::seekoff(off_type offset, std::ios_base::seekdir from,
                                                 std::ios_base::openmode which) {
  if (!(which & std::ios_base::in) || !isOpen()) return kFailed;
  int64_t base = 0;
  if (from == std::ios_base::cur) {
    base = position();
  } else if (from == std::ios_base::end) {
    base = platform::readHandleSize(m_file);
    if (base < 0) return kFailed;
  }
  const int64_t at = base + int64_t(offset);
  if (at < 0) return kFailed;
  if (at >= m_base && at <= m_base + (egptr() - eback())) {
    setg(eback(), eback() + (at - m_base), egptr());
  } else {
    moveTo(at, m_fresh ? kBlockSize : kFirstBlockSize);
  }
  return pos_type(off_type(at));
}

FileReadBuffer::pos_type FileReadBuffer::seekpos(pos_type position, std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}

}  // namespace QELbase
