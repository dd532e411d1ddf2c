/*
 * Weighs a colour against lists of masked colours and gives a strength from 0 to 1. A weight is
 * built from the inside out: a ramp per channel, the smallest channel for an entry, the largest
 * entry for a set, and the larger of the two sets. The HSV set sees the same pixel after rgbToHsv
 * and compares its hue on a circle. The binary form keeps a set as three parallel lists while
 * memory holds whole entries, so readSet and writeSet convert between the two.
 */
#include "render/ColorMask.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>

namespace {

uint8_t roundChannel(double value) {
  if (!(value > 0)) return 0;
  double whole = std::trunc(value);
  if (value - whole > 0.5) whole += 1;
  return uint8_t(std::min(whole, 255.0));
}

// Between tolerance and tolerance + falloff the weight falls in a straight line: with 10 and 20,
// distance 15 gives 1 - 5/20 = 0.75 and distance 30 gives 0. A falloff of 0 cannot reach the
// division, since one of the two returns has then been taken.
double channelWeight(int32_t distance, uint8_t tolerance, uint8_t falloff) {
  if (distance <= tolerance) return 1.0;
  if (distance > tolerance + falloff) return 0.0;
  return 1.0 - double(distance - tolerance) / falloff;
}

double bestWeight(const QELbase::Vector<ColorMask::Entry>& entries, uint8_t x0, uint8_t x1, uint8_t x2,
                  bool wrap, double w) {
  // Starting from w lets the caller carry in the result of another set; an empty list returns w
  // unchanged.
  for (const ColorMask::Entry& e : entries) w = std::max(w, QELrender::maskWeight(x0, x1, x2, e, wrap));
  return w;
}

// One list: a u32 count, then count colours of 3 bytes.
int32_t readColors(QELbase::Span& span, QELbase::Vector<ColorMask::Color>& out) {
  uint32_t count = 0;
  int32_t r = span.read(count);
  if (r < 0) return r;
  // Checked before the resize, so a count larger than the remaining bytes allocates nothing.
  r = span.need(count, sizeof(ColorMask::Color));
  if (r < 0) return r;
  out.resize(count);
  return span.readBytes(out.data(), uint64_t(count) * sizeof(ColorMask::Color));
}

int32_t readSet(QELbase::Span& span, QELbase::Vector<ColorMask::Entry>& entries) {
  QELbase::Vector<ColorMask::Color> lists[3];
  for (auto& list : lists) {
    const int32_t r = readColors(span, list);
    if (r < 0) return r;
  }
  // entries is replaced once the three lists are read and agree in length; an earlier return
  // leaves it as it was.
  if (lists[1].size() != lists[0].size() || lists[2].size() != lists[0].size()) return kStreamInvalid;
  entries.clear();
  for (size_t i = 0; i < lists[0].size(); ++i) entries.push_back({lists[0][i], lists[1][i], lists[2][i]});
  return 0;
}

int32_t writeSet(std::ostream& out, int64_t& at, const QELbase::Vector<ColorMask::Entry>& entries) {
  for (int list = 0; list < 3; ++list) {
    const uint32_t count = uint32_t(entries.size());
    int32_t r = QELbase::writeField(out, at, count);
    if (r < 0) return r;
    at += 4;
    for (const ColorMask::Entry& e : entries) {
      const ColorMask::Color& c = list == 0 ? e.centre : list == 1 ? e.tolerance : e.falloff;
      r = QELbase::writeBlock(out, at, &c, sizeof c, 1);
      if (r < 0) return r;
      at += sizeof c;
    }
  }
  return 0;
}

void appendEntries(TLabel* out, const QELbase::Vector<ColorMask::Entry>& entries) {
  for (const ColorMask::Entry& e : entries) {
    out->appendFormat("(%d,%d,%d),(%d,%d,%d),(%d,%d,%d);", e.centre.r, e.centre.g, e.centre.b, e.tolerance.r,
                      e.tolerance.g, e.tolerance.b, e.falloff.r, e.falloff.g, e.falloff.b);
  }
}

}  // namespace

void ColorMask::Color::setFromVector(double x, double y, double z) {
  r = roundChannel(x);
  g = roundChannel(y);
  b = roundChannel(z);
}

void ColorMask::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& ColorMask::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("ColorMask"), 0, false);
  return name;
}

QELapi::Param* ColorMask::clone() const { return QEL_COPY(*this); }

bool ColorMask::readText(QELapi::Creator&) { return true; }

void ColorMask::writeText(std::ostream& out, int32_t, QELapi::PrintOptions*) const { out << typeName(); }

// Six counts of 4 bytes, plus three colours of 3 bytes per entry: two entries in all make 24 + 18
// = 42.
int32_t ColorMask::size() const { return int32_t(24 + 9 * (m_rgb.size() + m_hsv.size())); }

int32_t ColorMask::readFrom(QELbase::Span& span) {
  const int64_t start = span.position();
  int32_t r = readSet(span, m_rgb);
  if (r >= 0) r = readSet(span, m_hsv);
  m_rgbEnabled = !m_rgb.empty();
  m_hsvEnabled = !m_hsv.empty();
  return r < 0 ? r : int32_t(span.position() - start);
}

int32_t ColorMask::fromStream(std::istream& in, int32_t offset, uint32_t) {
  return QELbase::noThrow<int32_t>(kStreamOther, [&] {
    m_rgb.clear();
    m_hsv.clear();
    m_rgbEnabled = m_hsvEnabled = false;
    QELbase::Span span;
    const int32_t r = QELbase::Span::ofStream(in, offset, &span);
    return r < 0 ? r : readFrom(span);
  });
}

int32_t ColorMask::toStream(std::ostream& out, int32_t offset) const {
  int64_t at = offset;
  int32_t r = writeSet(out, at, m_rgb);
  if (r >= 0) r = writeSet(out, at, m_hsv);
  return r < 0 ? r : int32_t(at - offset);
}

void ColorMask::addRGB(Color centre, Color tolerance, Color falloff) {
  m_rgb.push_back({centre, tolerance, falloff});
  m_rgbEnabled = true;
}

void ColorMask::addHSV(Color centre, Color tolerance, Color falloff) {
  m_hsv.push_back({centre, tolerance, falloff});
  m_hsvEnabled = true;
}

double ColorMask::weight(uint8_t r, uint8_t g, uint8_t b) const {
  if (!m_rgbEnabled && !m_hsvEnabled) return 1.0;
  double w = m_rgbEnabled ? bestWeight(m_rgb, r, g, b, false, 0.0) : 0.0;
  // At 1 the HSV set cannot add anything, so the conversion is skipped; below it, w is handed on
  // and can only rise.
  if (!m_hsvEnabled || w >= 1.0) return w;
  uint8_t h, s, v;
  QELrender::rgbToHsv(r, g, b, &h, &s, &v);
  return bestWeight(m_hsv, h, s, v, true, w);
}

TLabel* ColorMask::identityString(TLabel* out) const {
  out->append("CM=(");
  if (m_rgbEnabled) appendEntries(out, m_rgb);
  if (m_hsvEnabled) {
    // The HSV set is marked apart: an RGB and an HSV mask of the same
    // numbers recolour differently and must not share a cache key.
    out->append("hsv:");
    appendEntries(out, m_hsv);
  }
  out->append(")");
  return out;
}

namespace QELrender {

void rgbToHsv(uint8_t r, uint8_t g, uint8_t b, uint8_t* h, uint8_t* s, uint8_t* v) {
  const double R = r / 255.0, G = g / 255.0, B = b / 255.0;
  const double max = std::max({R, G, B}), min = std::min({R, G, B});
  double hue = 0, saturation = 0;
  // Greys, black included, skip this block with hue and saturation 0, which keeps both divisions
  // away from zero.
  if (max != min) {
    const double d = max - min;
    saturation = d / max;
    if (R == max) {
      hue = (G - B) / d;
    } else if (G == max) {
      hue = (B - R) / d + 2;
    } else {
      hue = (R - G) / d + 4;
    }
    hue *= 60;
    // With red largest and blue above green the hue comes out negative: (255, 0, 128) gives about
    // -30.1, turned into 329.9 degrees and stored as 234.
    if (hue < 0) hue += 360;
    hue /= 360;
  }
  *h = roundChannel(hue * 255);
  *s = roundChannel(saturation * 255);
  *v = roundChannel(max * 255);
}

double maskWeight(uint8_t x0, uint8_t x1, uint8_t x2, const ColorMask::Entry& entry, bool wrap) {
  int32_t d0 = std::abs(int32_t(x0) - entry.centre.r);
  // The hue scale is a circle of 255 steps, so the shorter way round counts: 250 against a centre
  // of 3 is 247 apart directly but 8 through the end.
  if (wrap)
    d0 = std::min(
        {d0, std::abs(int32_t(x0) - entry.centre.r + 255), std::abs(int32_t(x0) - entry.centre.r - 255)});
  const int32_t d1 = std::abs(int32_t(x1) - entry.centre.g), d2 = std::abs(int32_t(x2) - entry.centre.b);
  return std::min({channelWeight(d0, entry.tolerance.r, entry.falloff.r),
                   channelWeight(d1, entry.tolerance.g, entry.falloff.g),
                   channelWeight(d2, entry.tolerance.b, entry.falloff.b)});
}

}  // namespace QELrender
