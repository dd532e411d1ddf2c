// Vector: the three-component vector of the parameter tree (type code 45,
// keyword "vector").
//
// Binary body: x, y and z as little-endian IEEE 754 doubles, 24 bytes. Text:
// three real numbers, written separated by one blank with 6 significant
// digits each.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "qel/Vector.h"

class TLabel;

namespace QELbase {
class TokenStream;
}

// Hosts destroy values through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class Vector final : public QELapi::Vector, public QELbase::Allocated {
 public:
  static constexpr uint32_t kTypeCode = 45;

  Vector() = default;
  Vector(double x, double y, double z) : m_x(x), m_y(y), m_z(z) {}
  Vector(const Vector&) = default;
  // Copies the coordinates of any implementation of the interface, a host's too.
  explicit Vector(const QELapi::Vector& other);
  Vector& operator=(const Vector&) = default;
  Vector& operator=(const QELapi::Vector& other);
  ~Vector() = default;

  // Slots 0 to 8 (QELapi::Param).
  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // Only the library's own creator is read from; any other gives false.
  bool readText(QELapi::Creator& creator) override;
  // x, y, z one after the other; the first failing read's code is returned
  // and the coordinates read before it keep their new values.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override { return 24; }
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Slots 9 to 16 (QELapi::Vector).
  void get(double* x, double* y, double* z) const override;
  void set(double x, double y, double z) override;
  double getX() const override { return m_x; }
  void setX(double x) override { m_x = x; }
  double getY() const override { return m_y; }
  void setY(double y) override { m_y = y; }
  double getZ() const override { return m_z; }
  void setZ(double z) override { m_z = z; }

  // Three reals from a token stream, failures reported on it; the first
  // failure stops the read and the coordinates read before it are kept.
  bool readFrom(QELbase::TokenStream& text);

  // x, then y, then z decide: -1 when b's coordinate is greater, 1 when a's
  // is; a tie (a NaN included) passes to the next coordinate.
  static int32_t compare(const QELapi::Vector& a, const QELapi::Vector& b);

 private:
  double m_x = 0.0;
  double m_y = 0.0;
  double m_z = 0.0;
};

#pragma GCC diagnostic pop
