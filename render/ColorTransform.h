// ColorTransform: an ordered list of slots, each a colour matrix and a
// colour mask; the matrix maps a colour (r, g, b, 1) through its upper three
// rows, and the mask says per pixel how much of the new colour replaces the
// old. Only complete pairs (both present) are applied, stored and shown. A
// parameter of type code 62.
//
// Binary form (little-endian): u32 61 | u32 31 | u32 pair count, then per
// complete pair a u32 slot index, the mask's form and 16 doubles row by row.
// A pair count is checked against the bytes left; a slot index above
// kMaxSlots is -11.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/TLabel.h"
#include "base/TransformMatrix.h"
#include "qel/Object.h"
#include "render/ColorMask.h"

// Hosts destroy parameters through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ColorTransform final : public QELapi::Param, public QELbase::Allocated {
 public:
  static constexpr uint32_t kTypeCode = 62;
  static constexpr uint32_t kMaxSlots = 4096;
  // Smallest stored pair: index, an empty mask, the matrix.
  static constexpr int32_t kMinRecordSize = 4 + 24 + QELbase::TransformMatrix::kStoredSize;

  ColorTransform() = default;
  ColorTransform(const ColorTransform& other);
  ColorTransform& operator=(const ColorTransform&) = delete;
  ~ColorTransform() = default;

  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  bool readText(QELapi::Creator& creator) override;
  // Bytes read or the first negative code; the pairs read so far stay.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  virtual void clear();
  // Empty without slots; else per complete pair "CTM==", the 16 elements
  // each followed by "_", and the mask's text. Appended to out.
  virtual TLabel* identityString(TLabel* out) const;
  virtual int32_t count() const { return int32_t(m_slots.size()); }
  // Slot by slot: the other's matrix acts after this one's; a slot without
  // a mask takes a copy of the other's.
  virtual void compose(const ColorTransform& other);
  // Copies of the two into the slot, growing the slots to index + 1.
  virtual void setPair(int32_t index, const QELbase::TransformMatrix& matrix, const ColorMask& mask);
  // Recolours the whole RGB pixels of the buffer in place.
  virtual void apply(uint8_t* buffer, int32_t length);

  void append(const ColorTransform& other);
  void assign(const ColorTransform& other);
  // n slots: the first pairs stay, new slots are empty; 0 or less leaves none.
  void resize(int32_t n);
  int32_t completePairs() const;
  const QELbase::TransformMatrix* matrixAt(int32_t i) const { return m_slots[size_t(i)].matrix.get(); }
  const ColorMask* maskAt(int32_t i) const { return m_slots[size_t(i)].mask.get(); }

  int32_t readFrom(QELbase::Span& span);

 private:
  struct Slot {
    QELbase::Owned<QELbase::TransformMatrix> matrix;
    QELbase::Owned<ColorMask> mask;
    bool complete() const { return matrix && mask; }
  };
  static Slot copySlot(const Slot& slot);

  QELbase::Vector<Slot> m_slots;
};

#pragma GCC diagnostic pop

namespace QELrender {

// Mixes the matrix's colour into every pixel of buffer by the mask's weight
// of the same pixel in source (which may be buffer itself). Weights are
// cached per thread for each distinct colour of one call.
void applyMaskedColorMatrix(const ColorMask& mask, uint8_t* buffer, int32_t length,
                            const QELbase::TransformMatrix& matrix, const uint8_t* source);

}  // namespace QELrender
