/*
 * Parses the angle list into two arrays that work as a pair: the angles in ascending order, and
 * for each image the index of its angle in that order. No array in listing order is kept, so an
 * image's own angle is found through its position. read is the sole writer and replaces both
 * together, which keeps them equally long and lets one bound check serve for either.
 */
#include "paramtree/TextureMap.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/TokenStream.h"

void ParamList::TextureMap::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

int32_t ParamList::TextureMap::getCount() const { return int32_t(m_sortedAngles.size()); }

double ParamList::TextureMap::getImageAngle(int32_t image) const {
  if (image < 0 || image >= getCount()) return 0.0;
  return m_sortedAngles[m_sortedPositions[size_t(image)]];
}

double ParamList::TextureMap::getSortedAngle(int32_t j) const {
  if (j < 0 || j >= getCount()) return 0.0;
  return m_sortedAngles[size_t(j)];
}

uint32_t ParamList::TextureMap::getSortedPosition(int32_t image) const {
  if (image < 0 || image >= getCount()) return 0;
  return m_sortedPositions[size_t(image)];
}

double ParamList::TextureMap::normalizeAngle(double degrees) {
  // fmod is exact, so this ends for any magnitude; a tiny negative angle
  // can round up to 360 itself, which is 0.
  double angle = std::fmod(degrees, 360.0);
  if (angle < 0.0) angle += 360.0;
  return angle >= 360.0 ? 0.0 : angle;
}

bool ParamList::TextureMap::read(QELbase::TokenStream& stream) {
  m_sortedAngles = {};
  m_sortedPositions = {};
  int32_t count = 0;
  if (!stream.expect("NUM_IMAGES", true) || !stream.readInteger(count, true)) return false;
  if (count < 0) {
    stream.report(QELbase::TokenStream::kError, "Must have a non-negative number of angels");
    return false;
  }
  if (!stream.expect("TEXTURES", true)) return false;
  QELbase::Vector<double> angles;
  for (int32_t i = 0; i < count; ++i) {
    double angle = 0.0;
    if (!stream.readReal(angle, true)) return false;
    // Tested before normalizeAngle, since fmod of an infinity is NaN, and a NaN would break the
    // strict ordering that std::sort needs.
    if (!std::isfinite(angle)) {
      stream.report(QELbase::TokenStream::kError, "View angles must be finite");
      return false;
    }
    angles.push_back(normalizeAngle(angle));
  }
  QELbase::Vector<uint32_t> order(angles.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return angles[a] < angles[b]; });
  QELbase::Vector<double> sorted(angles.size());
  QELbase::Vector<uint32_t> positions(angles.size());
  // For the listed angles 350, 10, 90 order is 1, 2, 0, so sorted becomes 10, 90, 350 and
  // positions 2, 0, 1.
  for (size_t j = 0; j < order.size(); ++j) {
    sorted[j] = angles[order[j]];
    positions[order[j]] = uint32_t(j);
  }
  m_sortedAngles = std::move(sorted);
  m_sortedPositions = std::move(positions);
  return true;
}
