// ByteArray: an owned buffer of bytes, a parameter of type code 21. It also
// backs in-memory streams, through which one parameter is packed into bytes
// and unpacked again.
//
// Binary form at an offset: a signed 32-bit little-endian length n, then the
// n bytes. A packed parameter is its unsigned 32-bit type code followed by
// its own body.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "qel/Object.h"

class TLabel;

namespace QELbase {

// Hosts destroy parameters through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ByteArray final : public QELapi::Param, public Allocated {
 public:
  static constexpr uint32_t kTypeCode = 21;

  ByteArray() = default;
  ByteArray(const ByteArray& other);
  ByteArray& operator=(const ByteArray& other);
  ~ByteArray() { release(true); }

  // Slots 0 to 8 (QELapi::Param).
  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // There is no text form: nothing is read, and the result is true.
  bool readText(QELapi::Creator& creator) override;
  // A failed read leaves the array empty. A stored length beyond the bytes
  // that the stream holds is refused with -10 before anything is allocated.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  // The type name.
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override { return m_length + 4; }
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  const uint8_t* data() const { return m_data; }
  int32_t length() const { return m_length; }

  // Becomes empty; with free the bytes are released, otherwise the caller
  // has taken them.
  void release(bool free);
  // Takes a buffer from the allocation hook as owned; the old bytes are freed.
  void adopt(uint8_t* buffer, int32_t length);
  // Stores a copy; null bytes or a length below 1 give an empty array.
  void setBytes(const void* bytes, int32_t length);

  // The whole stream becomes the bytes. Result as readBlock at offset 0;
  // -12 for an empty stream or one whose end cannot be found.
  int32_t loadFromStream(std::istream& in);
  // The bytes at offset 0, as writeBlock.
  int32_t writeTo(std::ostream& out) const;

  // A new in-memory input stream over a copy of the bytes, or null; the
  // caller closes it with closeReadStream.
  std::istream* openReadStream() const;
  static void closeReadStream(std::istream* stream);
  // Replaces the bytes by n zero bytes and returns a new in-memory output
  // stream preloaded with them; null (and an empty array) for n below 1.
  std::ostream* openWriteStream(int32_t n);
  // Copies the stream's first n bytes into the buffer (never more than the
  // buffer holds) and deletes the stream; the pointer becomes null.
  void closeWriteStream(std::ostream*& stream, int32_t n);

  // The bytes become the parameter's type code and body. Returns the body's
  // byte count, or the first negative stream code (the array is then empty).
  int32_t packObject(const QELapi::Param& parameter);
  // A new parameter made by the type registry from the packed type code,
  // read from the body, owned by the caller; null on failure. Returns the
  // body's result, -20 when no class has the code.
  int32_t unpackObject(QELapi::Param*& parameter) const;

 private:
  uint8_t* m_data = nullptr;
  int32_t m_length = 0;
};

#pragma GCC diagnostic pop

// A new empty byte array, owned by the caller; null when the allocation fails.
QELapi::Param* newByteArray();

}  // namespace QELbase
