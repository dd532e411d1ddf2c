// ParamList::TextureMap: the view-angle table at the head of an image set's
// side file.
//
//   NUM_IMAGES n
//   TEXTURES a0 a1 ... a(n-1)
//
// The angles are in degrees and are kept in [0, 360). Images are numbered
// in listing order; the table also knows each image's position among the
// angles sorted ascending (equal angles in any order). The side file is
// outside input: the arrays grow as angles are read, never from n, and an
// angle that is not finite fails the read.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "paramtree/ParamList.h"

namespace QELbase {
class TokenStream;
}

// Released through slot 0 like every object of the library; a virtual
// destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ParamList::TextureMap final : public QELbase::Allocated {
 public:
  TextureMap() = default;
  ~TextureMap() = default;
  TextureMap(const TextureMap&) = delete;
  TextureMap& operator=(const TextureMap&) = delete;

  // Slot 0 releases the table; then the queries and the reader in this
  // order. Indices outside [0, count) give 0.
  virtual void destroy(uint32_t flags);
  virtual int32_t getCount() const;
  virtual double getImageAngle(int32_t image) const;
  virtual double getSortedAngle(int32_t j) const;
  virtual uint32_t getSortedPosition(int32_t image) const;
  // Reads the head from the stream, reporting failures on it; the table is
  // empty after a failure.
  virtual bool read(QELbase::TokenStream& stream);

  // An angle in degrees brought into [0, 360) by one exact remainder.
  static double normalizeAngle(double degrees);

 private:
  QELbase::Vector<double> m_sortedAngles;
  QELbase::Vector<uint32_t> m_sortedPositions;
};

#pragma GCC diagnostic pop
