// IdString: the library's content identifier, a parameter of type code 18
// (keyword "id").
//
// Binary form at an offset: a signed 32-bit little-endian count n, then the
// n bytes. Text forms: the hexadecimal literal "0x01AB" (two upper-case
// digits per byte) and the grouped literal: the count in decimal, then the
// bits five at a time as symbols of a 32-symbol alphabet, each run of four
// symbols led by "-" (a 16-byte identifier reads "16-XXXX-...-XX").
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "qel/ID.h"

class TLabel;

namespace QELbase {

class TokenStream;

// Hosts destroy identifiers through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class IdString final : public QELapiEx::IDex, public Allocated {
 public:
  static constexpr uint32_t kTypeCode = 18;
  // Length of a generated identifier.
  static constexpr int32_t kGeneratedLength = 16;

  IdString() = default;
  // A copy of count bytes; a null pointer gives an empty identifier.
  IdString(const void* bytes, int32_t count);
  explicit IdString(const QELapi::ID& other);
  IdString(const IdString& other);
  // The identifier of an old content file: a, then b, each least significant byte first.
  IdString(uint32_t a, uint32_t b);
  IdString& operator=(const IdString& other);
  IdString& operator=(const QELapi::ID& other);
  ~IdString();

  // Slots 0 to 8 (QELapi::Param).
  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // A literal, "gen" (a new identifier), or "set" followed by either.
  bool readText(QELapi::Creator& creator) override;
  // A failed read leaves the identifier empty. A stored count of 0 reads as
  // empty; a negative count, or one beyond the bytes the stream holds, is a
  // stream error, found before anything is allocated.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  // The grouped literal, no line end.
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override { return 4 + m_count; }
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Slots 9 to 12 (QELapi::ID).
  const uint8_t* bytes() const override { return m_bytes; }
  int32_t compare(const QELapi::ID& other) const override;
  int32_t length() const override { return m_count; }
  void set(const void* bytes, int32_t count) override;

  // Slots 13 and 14 (QELapiEx::IDex).
  void parse(QELapi::TextRef text) override;
  QELapi::TString* newText() const override;

  // The grouped literal (grouped true) or the hexadecimal literal.
  void writeLiteral(std::ostream& out, bool grouped) const;
  // Writes the grouped literal into the string, which is first made an 8-bit
  // string with room for 128 unless it owns such a buffer already; the text
  // is cut to fit. Returns the characters kept.
  int32_t toText(TLabel& text) const;

  // The text form from a token stream: a word that starts with a decimal
  // digit is a literal, "gen" generates, and "set" may stand before either.
  // Any other word is reported.
  bool readFrom(TokenStream& stream);
  // Sixteen bytes from the operating system's random source; false (and
  // empty) when it fails.
  bool generate();

  // Hands the buffer to the caller, who frees it with QELbase::release; the
  // identifier becomes empty.
  uint8_t* detach();
  // Forgets the buffer without freeing it (the caller has taken it over).
  void release();
  // Takes ownership of a buffer from the allocation hook.
  void adopt(uint8_t* buffer, int32_t count);
  // Takes over another IdString's buffer and leaves it empty; from any other
  // kind of identifier it just becomes empty.
  void takeFrom(QELapi::ID& other);
  void clear() { set(nullptr, 0); }
  void setFromWords(uint32_t a, uint32_t b);

  // With extend, a shorter identifier first grows to the other's length with
  // zero bytes; then the common length is XOR-ed.
  void xorWith(const IdString& other, bool extend);
  // Cuts n bytes (at most half the length; negative means half) off the end
  // and XORs them into the first n bytes.
  void fold(int32_t n);
  // Byte k of the hash is the XOR of bytes k, k + 4, k + 8, ...
  uint32_t hash() const;

  // Copy n bytes into or out of the identifier at a position, cut at its end;
  // getBytes zero-fills the part of the destination beyond the end.
  void putBytes(const void* source, int32_t n, int32_t position);
  void getBytes(void* destination, int32_t n, int32_t position) const;

  // The IdString behind an identifier interface, or null when it is another kind.
  static IdString* from(QELapi::ID& id);

 private:
  void freeBytes() noexcept;
  void install(uint8_t* buffer, int32_t count) noexcept;

  uint8_t* m_bytes = nullptr;
  int32_t m_count = 0;
};

#pragma GCC diagnostic pop

}  // namespace QELbase
