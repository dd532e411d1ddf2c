// PrimParam<T>: the primitive values of the parameter tree, one class per C
// type (bool, char, unsigned char, short, unsigned short, int, unsigned int,
// float, double; type codes 1 to 9, in this order).
//
// Binary body: the value alone, little-endian (bool one byte, any non-zero
// byte reads as true); the type code before it belongs to the enclosing list.
// Text: a decimal integer (the low bits kept for the narrow types), a real
// number (6 significant digits written), or for bool one of the words true,
// on, 1, false, off, 0 in any case (written 1 or 0).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "qel/PrimP.h"

class TLabel;

namespace QELbase {
class TokenStream;
}

// Hosts destroy values through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The type code and class name of each member of the family.
template <class T>
struct PrimTraits;
#define QEL_PRIM_TRAITS(T, code)                                   \
  template <>                                                      \
  struct PrimTraits<T> {                                           \
    static constexpr uint32_t kTypeCode = code;                    \
    static constexpr const char* kClassName = "PrimParam<" #T ">"; \
  };
QEL_PRIM_TRAITS(bool, 1)
QEL_PRIM_TRAITS(char, 2)
QEL_PRIM_TRAITS(unsigned char, 3)
QEL_PRIM_TRAITS(short, 4)
QEL_PRIM_TRAITS(unsigned short, 5)
QEL_PRIM_TRAITS(int, 6)
QEL_PRIM_TRAITS(unsigned int, 7)
QEL_PRIM_TRAITS(float, 8)
QEL_PRIM_TRAITS(double, 9)
#undef QEL_PRIM_TRAITS

template <class T>
class PrimParam final : public QELapi::PrimP<T>, public QELbase::Allocated {
 public:
  static constexpr uint32_t kTypeCode = PrimTraits<T>::kTypeCode;

  PrimParam() = default;
  explicit PrimParam(T value) : m_value(value) {}
  PrimParam(const PrimParam&) = default;
  PrimParam& operator=(const PrimParam&) = default;
  ~PrimParam() = default;

  // Slots 0 to 8 (QELapi::Param).
  void destroy(uint32_t flags) override;
  // "PrimParam<bool>", "PrimParam<unsigned char>", ...: one string per class.
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // Only the library's own creator is read from; any other gives false.
  bool readText(QELapi::Creator& creator) override;
  // The type code argument is not looked at.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  // The value alone, no line end; indent and options are not used.
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override { return int32_t(sizeof(T)); }
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Slots 9 to 11 (QELapi::PrimP<T>).
  T get() const override { return m_value; }
  T value() const override { return m_value; }
  void setValue(T value) override { m_value = value; }

  // The text form from a token stream, failures reported on it. An integer
  // is read as a signed 32-bit number; unsigned int also takes the numbers
  // above 2147483647 that it writes. Failure leaves the value unchanged.
  bool readFrom(QELbase::TokenStream& text);

 private:
  T m_value{};
};

#pragma GCC diagnostic pop

extern template class PrimParam<bool>;
extern template class PrimParam<char>;
extern template class PrimParam<unsigned char>;
extern template class PrimParam<short>;
extern template class PrimParam<unsigned short>;
extern template class PrimParam<int>;
extern template class PrimParam<unsigned int>;
extern template class PrimParam<float>;
extern template class PrimParam<double>;

namespace QELparam {

// A new PrimParam holding zero for the codes 1 to 9, owned by the caller;
// null for any other code and when the allocation fails.
QELapi::Param* createPrimParam(int32_t typeCode);
// The size of the binary body of the codes 1 to 9, else 0.
int32_t primBodySize(int32_t typeCode);
// A new PrimParam for the codes 1 to 9 holding the value that fromStream
// reads from the body's primBodySize bytes, owned by the caller; null for
// any other code and when the allocation fails.
QELapi::Param* createPrimParam(int32_t typeCode, const uint8_t* body);

}  // namespace QELparam
