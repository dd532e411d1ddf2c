/*
 * Converts parameter objects to text or bytes and back by letting each object read or write itself
 * through an in-memory stream. A stream works on its own copy of the caller's bytes, so output
 * reaches the caller only when copyOutAndDelete copies it back and deletes the stream. The byte
 * form can carry a length word and a type word before the body. objectFromBuffer takes the class
 * to create from the type word or from its argument; it reads no length word, so a buffer written
 * with one must be passed from behind it.
 */
#include "base/ObjectBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <sstream>

#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/TransientStream.h"
#include "base/Types.h"

namespace QELbase {

namespace {

using StringStream = std::basic_stringstream<char, std::char_traits<char>, HookAllocator<char>>;

class MemoryStream final : public StringStream, public Allocated {
 public:
  MemoryStream(const void* bytes, int64_t n)
      : StringStream(String(static_cast<const char*>(bytes), size_t(n)),
                     std::ios::in | std::ios::out | std::ios::binary) {}
};

MemoryStream* newMemoryStream(const void* bytes, int64_t n) {
  if (n < 0 || (n > 0 && !bytes)) return nullptr;
  try {
    // With n at 0 the pointer may be null, and the empty literal keeps it from the string
    // constructor.
    return QEL_NEW MemoryStream(n > 0 ? bytes : "", n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The words in front of the body, then the body; the first failure ends it.
int32_t writeObject(std::ostream& out, const QELapi::Param& object, uint32_t lengthValue, bool withTypeWord,
                    bool withLengthWord) {
  int32_t offset = 0;
  if (withLengthWord) {
    const int32_t written = writeField(out, offset, lengthValue);
    if (written < 0) return written;
    offset += written;
  }
  if (withTypeWord) {
    const int32_t written = writeField(out, offset, object.typeCode());
    if (written < 0) return written;
    offset += written;
  }
  // The body is told how many bytes precede it, 8 when both words are present, and the returned
  // total includes them.
  const int32_t body = object.toStream(out, offset);
  return body < 0 ? body : body + offset;
}

}  // namespace

std::istream* newInputStream(const void* bytes, int64_t n) { return newMemoryStream(bytes, n); }

std::ostream* newOutputStream(const void* bytes, int64_t n) { return newMemoryStream(bytes, n); }

// The virtual destructor of std::ios destroys the whole MemoryStream, whichever base pointer the
// caller held.
void deleteStream(std::ios* stream) { delete stream; }

void copyOutAndDelete(std::ostream*& stream, void* destination, int64_t n) {
  if (!stream) return;
  // Only streams of newOutputStream come here. The bytes are taken from the
  // buffer itself, so that a stream left failed by a write still gives them.
  auto* memory = static_cast<MemoryStream*>(static_cast<std::iostream*>(stream));
  const std::string_view bytes = memory->rdbuf()->view();
  // The view points into the stream's own storage, so the copy has to come before the deletion.
  if (n > 0 && destination)
    bytes.copy(static_cast<char*>(destination), size_t(std::min<int64_t>(n, bytes.size())));
  deleteStream(stream);
  stream = nullptr;
}

bool objectFromText(QELapi::Param* object, TLabelArg text) {
  TLabel narrow(text);
  narrow.convertTo(QELapi::kNarrow);
  const char* characters = narrow.data() ? static_cast<const char*>(narrow.data()) : "";
  // The terminating zero goes along: the token stream ends a token there.
  std::istream* in = newInputStream(characters, int64_t(narrow.length()) + 1);
  if (!in) return false;
  bool result;
  {
    // The inner scope ends the creator before the stream it was given is deleted.
    Creator creator;
    creator.setInput(in, false, -1, QELapi::kNarrow);
    result = object->readText(creator);
  }
  deleteStream(in);
  return result;
}

int32_t objectToText(const QELapi::Param* object, TLabel& string, int32_t offset) {
  if (offset < 0) return 0;
  constexpr int32_t kRoom = 256;
  if (!string.data() || string.encoding() != QELapi::kNarrow ||
      int64_t(string.capacity()) < int64_t(offset) + kRoom) {
    char* fresh = string.reserveNarrow(offset + kRoom, false);
    std::memset(fresh, ' ', size_t(offset));
    fresh[offset] = 0;
  }
  char* buffer = static_cast<char*>(string.data());
  const int32_t capacity = int32_t(string.capacity());
  std::ostream* out = newOutputStream(buffer, capacity);
  if (!out) return 0;
  // The stream was filled from the whole buffer, so the characters before offset survive the copy
  // back.
  out->seekp(offset);
  object->writeText(*out, 0, nullptr);
  const int64_t end = out->good() ? int64_t(out->tellp()) : int64_t(offset);
  // One place stays free for the terminator: with offset 10 and capacity 266 at most 255
  // characters count, and the zero lands at index 265. A failed write counts as 0 characters.
  const int32_t count = int32_t(std::clamp<int64_t>(end - offset, 0, capacity - 1 - offset));
  copyOutAndDelete(out, buffer, int64_t(offset) + count);
  buffer[offset + count] = 0;
  return count;
}

int32_t objectFromBuffer(QELapi::Param*& object, const void* bytes, int32_t length, uint32_t typeCode) {
  object = nullptr;
  std::istream* in = newInputStream(bytes, length);
  if (!in) return kStreamNoStream;
  int32_t bodyOffset = 0;
  if (typeCode == 0) {
    const int32_t read = readField(*in, 0, typeCode);
    if (read < 0) {
      deleteStream(in);
      return read;
    }
    // The type word's 4 bytes are added to the result at the end: a 20-byte body gives 24.
    bodyOffset = 4;
  }
  object = Types::create(int32_t(typeCode));
  if (!object) {
    deleteStream(in);
    return kStreamNoClass;
  }
  int32_t result = 0;
  {
    // The stream goes next; the object must not stay bound to it.
    const TransientStream transient(in);
    result = object->fromStream(*in, bodyOffset, typeCode);
  }
  deleteStream(in);
  if (result < 0) {
    destroy(object);
    object = nullptr;
    return result;
  }
  return result + bodyOffset;
}

int32_t objectToBuffer(const QELapi::Param* object, void*& buffer, int32_t capacity, bool withTypeWord,
                       bool withLengthWord) {
  const int32_t bodySize = object->size();
  if (bodySize < 0) return bodySize;
  // A 20-byte body with both words gives a length word of 24 and a total of 28. The sums use 64
  // bits, so a body near the 32-bit limit cannot wrap before the check.
  const int64_t lengthValue = int64_t(bodySize) + (withTypeWord ? 4 : 0);
  const int64_t total = lengthValue + (withLengthWord ? 4 : 0);
  if (total > std::numeric_limits<int32_t>::max()) return kStreamLengthOutOfRange;
  if (!buffer || capacity <= 0) {
    buffer = allocate(uint64_t(total), __FILE_NAME__, __LINE__);
    std::memset(buffer, 0, size_t(total));
  } else if (capacity < total) {
    return kStreamBeyondLimit;
  }
  std::ostream* out = newOutputStream(buffer, total);
  int32_t result = kStreamNoStream;
  if (out) {
    result = writeObject(*out, *object, uint32_t(lengthValue), withTypeWord, withLengthWord);
    // This also runs after a failed write, so a caller's own buffer may then hold part of an
    // object.
    copyOutAndDelete(out, buffer, total);
  }
  // A capacity of 0 or less means the buffer was allocated above, so memory passed in by the
  // caller is not released here.
  if (result < 0 && capacity <= 0) {
    release(buffer, __FILE_NAME__, __LINE__);
    buffer = nullptr;
  }
  return result;
}

}  // namespace QELbase
