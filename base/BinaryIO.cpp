#include "base/BinaryIO.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <ostream>

namespace QELbase {
namespace {

bool validRequest(int64_t offset, uint64_t count) {
  return offset >= 0 && count <= uint64_t(std::numeric_limits<int32_t>::max());
}

}  // namespace

int32_t readBlock(std::istream& in, int64_t offset, void* destination, uint64_t count, uint32_t) {
  if (!validRequest(offset, count)) return kStreamInvalid;
  if (in.fail()) return kStreamReadFailed;
  in.seekg(std::streamoff(offset), std::ios::beg);
  // A seek that a string buffer refuses lies past the end.
  if (in.fail()) return kStreamBeyondLimit;
  in.read(static_cast<char*>(destination), std::streamsize(count));
  if (!in.fail()) return int32_t(count);
  return in.eof() ? kStreamBeyondLimit : kStreamReadFailed;
}

int32_t writeBlock(std::ostream& out, int64_t offset, const void* source, uint64_t count, uint32_t) {
  if (!validRequest(offset, count)) return kStreamInvalid;
  out.seekp(std::streamoff(offset), std::ios::beg);
  out.write(static_cast<const char*>(source), std::streamsize(count));
  out.flush();
  if (!out.fail()) return int32_t(count);
  return out.eof() ? kStreamBeyondLimit : kStreamWriteFailed;
}

int64_t streamSize(std::istream& in) {
  if (in.fail()) return kStreamReadFailed;
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  return in.fail() || end < 0 ? int64_t(kStreamReadFailed) : int64_t(end);
}

int64_t bytesAfter(std::istream& in, int64_t position) {
  const int64_t size = streamSize(in);
  return size < 0 ? size : std::max<int64_t>(0, size - position);
}

int32_t readValue(std::istream& in, int64_t offset, void* destination, uint64_t count, uint32_t elementSize) {
  return readBlock(in, offset, destination, count, elementSize ? elementSize : uint32_t(count));
}

int32_t writeValue(std::ostream& out, int64_t offset, const void* source, uint64_t count,
                   uint32_t elementSize) {
  return writeBlock(out, offset, source, count, elementSize ? elementSize : uint32_t(count));
}

}  // namespace QELbase
