// Helpers shared by the fuzz harnesses. They link no test support code, so
// everything here is inline.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "base/BinaryIO.h"

namespace qelfuzz {

// The harness's bytes as a binary input stream.
inline std::istringstream inputOf(const uint8_t* data, size_t size) {
  return std::istringstream(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
}

// A folder of the harness's own, made once: in RAM-backed storage where the
// machine has it, so that a file written per input costs no disk, else in
// the temporary folder. It goes, with what it holds, when the process ends.
inline const std::string& workFolder(const char* name) {
  // A plain array, so that it outlives the exit handler that removes it.
  static char path[256];
  static const std::string folder = [name] {
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::snprintf(path, sizeof path, "%s/qel-%s-XXXXXX", base, name);
    if (!mkdtemp(path)) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    });
    return std::string(path);
  }();
  return folder;
}

// Replaces the file's contents with the bytes through the system's own
// calls, so that a harness writing a file per input allocates nothing for it.
inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += size_t(n);
  }
  ::close(fd);
}

// Whether anything stands at the path.
inline bool pathExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The codes a list read gives for input it refuses.
inline bool isListReadError(int32_t code) {
  return code == kStreamBeyondLimit || code == kStreamInvalid || code == kStreamLengthOutOfRange ||
         code == kStreamNoClass;
}

// Reads a List of its own code from the stream. A refused read gives one of
// the reader's codes and leaves a list that still writes; a read never
// claims more than the size bytes, and its written form reads back and
// writes the same bytes again. written(list) gives a list's written form.
template <class List, class Write>
void checkListRoundTrip(std::istream& in, size_t size, Write written) {
  List list;
  const int32_t read = list.fromStream(in, 0, List::kTypeCode);
  if (read < 0) {
    if (!isListReadError(read)) std::abort();
    written(list);
    return;
  }
  if (size_t(read) > size) std::abort();
  const std::string first = written(list);
  std::istringstream again(first, std::ios::binary);
  List back;
  if (back.fromStream(again, 0, List::kTypeCode) != int32_t(first.size())) std::abort();
  if (written(back) != first) std::abort();
}

}  // namespace qelfuzz
