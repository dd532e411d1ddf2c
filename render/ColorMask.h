// ColorMask: how strongly a colour transform applies to each pixel colour (a
// weight from 0 to 1), from two sets of entries, one compared in RGB and one
// in HSV, each entry a centre colour with a per-channel tolerance and
// falloff. A parameter of type code 61.
//
// Binary form (little-endian): six lists, RGB centres, tolerances, falloffs,
// then HSV centres, tolerances, falloffs; each a u32 count and count colours
// of 3 bytes (r, g, b). The three lists of a set have one length; counts are
// checked against the bytes left. The enable flags are not stored: a set is
// enabled when it has entries.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/TLabel.h"
#include "qel/Object.h"

// Hosts destroy parameters through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ColorMask final : public QELapi::Param, public QELbase::Allocated {
 public:
  static constexpr uint32_t kTypeCode = 61;

  struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const Color&) const = default;
    // Each channel from x, y, z: truncated, 1 added above a remainder of
    // 0.5, limited to 0..255.
    void setFromVector(double x, double y, double z);
  };
  static_assert(sizeof(Color) == 3);

  struct Entry {
    Color centre;
    Color tolerance;
    Color falloff;
  };

  ColorMask() = default;
  ColorMask(const ColorMask& other) = default;
  ColorMask& operator=(const ColorMask& other) = default;
  ~ColorMask() = default;

  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // There is no text form: reads nothing and succeeds.
  bool readText(QELapi::Creator& creator) override;
  // Bytes read or the first negative code; the sets read so far stay.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Append an entry and enable its set.
  void addRGB(Color centre, Color tolerance, Color falloff);
  void addHSV(Color centre, Color tolerance, Color falloff);
  // 1.0 when both sets are disabled; else the best entry's weight, the HSV
  // set asked only when the RGB one stayed below 1. Allocates nothing.
  double weight(uint8_t r, uint8_t g, uint8_t b) const;
  // "CM=(" the RGB entries, "hsv:" and the HSV entries when enabled, ")";
  // each entry "(c,c,c),(t,t,t),(f,f,f);". Appended to out, which is returned.
  TLabel* identityString(TLabel* out) const;

  // The body read from a span (fuzzing and nested forms read through this).
  int32_t readFrom(QELbase::Span& span);

  bool rgbEnabled() const { return m_rgbEnabled; }
  bool hsvEnabled() const { return m_hsvEnabled; }
  const QELbase::Vector<Entry>& rgbEntries() const { return m_rgb; }
  const QELbase::Vector<Entry>& hsvEntries() const { return m_hsv; }

 private:
  bool m_rgbEnabled = false;
  QELbase::Vector<Entry> m_rgb;
  bool m_hsvEnabled = false;
  QELbase::Vector<Entry> m_hsv;
};

#pragma GCC diagnostic pop

namespace QELrender {

// Hue, saturation and value, each on 0..255 (a hue of 255 lies next to 0).
void rgbToHsv(uint8_t r, uint8_t g, uint8_t b, uint8_t* h, uint8_t* s, uint8_t* v);
// The smallest channel weight of x against the entry; wrap makes channel 0 a hue.
double maskWeight(uint8_t x0, uint8_t x1, uint8_t x2, const ColorMask::Entry& entry, bool wrap);

}  // namespace QELrender
