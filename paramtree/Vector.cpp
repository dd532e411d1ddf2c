/*
 * Moves three doubles between memory, a binary stream and text, one coordinate at a time. The
 * binary methods return the bytes moved or the first negative code, so a caller can add a good
 * result to its offset to reach the next value. readText and writeText run inside noThrow, while
 * the binary methods call the field helpers directly.
 */
#include "paramtree/Vector.h"

#include <initializer_list>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/TLabel.h"
#include "base/TokenStream.h"
#include "base/ValueText.h"

namespace {

// With a NaN on either side both tests are false, so NaN ties with every number and the result is
// no strict ordering for data that may hold one.
int32_t order(double a, double b) {
  if (b > a) return -1;
  return a > b ? 1 : 0;
}

}  // namespace

Vector::Vector(const QELapi::Vector& other) { other.get(&m_x, &m_y, &m_z); }

Vector& Vector::operator=(const QELapi::Vector& other) {
  // Through locals, so that assigning a vector to itself is harmless.
  double x = 0.0, y = 0.0, z = 0.0;
  other.get(&x, &y, &z);
  set(x, y, z);
  return *this;
}

void Vector::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& Vector::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("Vector"), 0, false);
  return name;
}

QELapi::Param* Vector::clone() const { return QEL_NEW_NOTHROW Vector(*this); }

bool Vector::readText(QELapi::Creator& creator) {
  return QELbase::noThrow(false, [&]() -> bool {
    QELbase::TokenStream* text = QELparam::creatorText(creator);
    return text && readFrom(*text);
  });
}

bool Vector::readFrom(QELbase::TokenStream& text) {
  for (double* coordinate : {&m_x, &m_y, &m_z}) {
    // Read into a local first, so a failed read leaves this coordinate at its old value.
    double value = 0.0;
    if (!text.readReal(value, true)) return false;
    *coordinate = value;
  }
  return true;
}

int32_t Vector::fromStream(std::istream& in, int32_t offset, uint32_t) {
  // 64 bits wide, so that an offset near the int32_t maximum does not overflow as the reads
  // advance it.
  int64_t position = offset;
  for (double* coordinate : {&m_x, &m_y, &m_z}) {
    double value = 0.0;
    const int32_t read = QELbase::readField(in, position, value);
    if (read < 0) return read;
    *coordinate = value;
    position += read;
  }
  return int32_t(position - offset);
}

void Vector::writeText(std::ostream& out, int32_t, QELapi::PrintOptions*) const {
  QELbase::noThrow([&] {
    QELparam::writeNumber(out, m_x);
    out << ' ';
    QELparam::writeNumber(out, m_y);
    out << ' ';
    QELparam::writeNumber(out, m_z);
  });
}

int32_t Vector::toStream(std::ostream& out, int32_t offset) const {
  int64_t position = offset;
  for (const double coordinate : {m_x, m_y, m_z}) {
    const int32_t written = QELbase::writeField(out, position, coordinate);
    if (written < 0) return written;
    position += written;
  }
  return int32_t(position - offset);
}

void Vector::get(double* x, double* y, double* z) const {
  *x = m_x;
  *y = m_y;
  *z = m_z;
}

void Vector::set(double x, double y, double z) {
  m_x = x;
  m_y = y;
  m_z = z;
}

int32_t Vector::compare(const QELapi::Vector& a, const QELapi::Vector& b) {
  // Comparing (1, 2, 3) with (1, 5, 0) ties on x and returns -1 on y; z is not asked for.
  if (const int32_t x = order(a.getX(), b.getX())) return x;
  if (const int32_t y = order(a.getY(), b.getY())) return y;
  return order(a.getZ(), b.getZ());
}
