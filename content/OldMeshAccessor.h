// OldMeshAccessor: the mesh embedded in an old content file (type code 80),
// read in place at the mesh offset A. Layout, little-endian:
//
//   A        u32 N, the vertex records: one more than the mesh's vertices
//   A + 4    u32 F, the faces
//   A + 8    f64 max Z, the divisor of the vertex scaling
//   A + 16   N records of three f64; the last is no vertex (its x carries
//            the content's pivot)
//   A + 16 + 24 N   F faces in the layout of MeshAccessor's faces
//
// The block takes 16 + 24 (N + F) bytes, which must lie inside the stream.
// Vertices are scaled by height ÷ max Z and turned 180 degrees about Z;
// faces are read unchanged. The width is kept for copies only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/MeshAccessor.h"

// Hosts destroy meshes through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class OldMeshAccessor final : public MeshAccessor {
 public:
  static constexpr uint32_t kTypeCode = 80;
  static constexpr int32_t kHeaderSize = 16;

  // The block's size for N vertex records and F faces, in 64 bits.
  static constexpr int64_t blockSize(int64_t records, int64_t faces) {
    return kHeaderSize + int64_t(kRecordSize) * (records + faces);
  }

  OldMeshAccessor() = default;
  OldMeshAccessor(const OldMeshAccessor& other);
  OldMeshAccessor& operator=(const OldMeshAccessor&) = delete;
  ~OldMeshAccessor() = default;

  // The stored-mesh part, then width and height.
  void copyFrom(const OldMeshAccessor& other);
  // Binds as fromStream does, to the holder of the node that holds it bound
  // now: no table lookup.
  int32_t bindTo(StreamPtr* holder, int32_t offset) { return bindShared(holder, offset); }

  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // 16 + 24 (N + F), or a negative code: a failed read, or a block that runs
  // past the stream's end.
  int32_t size() const override;
  uint32_t typeCode() const override { return kTypeCode; }

  // N - 1, or a negative code (a failed read, or N of 0 or above 2^31 - 1).
  int32_t getNumVerts() const override;
  // The scaled vertices; null when they cannot be read or max Z cannot be
  // read or gives no finite scale (0 among them).
  QELapi::MeshVertex* getVerts() const override;
  // The faces as MeshAccessor reads them after the vertex records.
  QELapi::MeshFace* getFaces() const override;

  int64_t getFacesOffset() const override;
  int64_t getNumFacesOffset() const override { return int64_t(offset()) + 4; }
  int64_t getNumVertsOffset() const override { return offset(); }
  int64_t getVertsOffset() const override { return int64_t(offset()) + kHeaderSize; }

  void resetSize();
  // -1.0 when it cannot be read.
  double getMaxZ() const;
  void setHeight(double height) { m_height = height; }
  void setWidth(double width) { m_width = width; }
  double height() const { return m_height; }
  double width() const { return m_width; }

 private:
  // The block's header as stored.
  struct Header {
    uint32_t records;
    uint32_t faces;
    double maxZ;
  };
  static_assert(sizeof(Header) == kHeaderSize);
  // The two counts alone, all that the size and the faces need.
  static constexpr uint64_t kCountsSize = offsetof(Header, maxZ);

  // A sound mesh is served by one read of its header (count bytes of it);
  // false sends the caller to the reads that report each failure.
  bool readSoundHeader(Header* header, uint64_t count) const;
  QELapi::MeshVertex* checkedVerts() const;
  // The vertices scaled by s and turned; null (and released) on failure.
  static QELapi::MeshVertex* moved(QELapi::MeshVertex* vertices, int32_t n, double s);
  int32_t readMaxZ(double* maxZ) const;

  double m_width = 1.0;
  double m_height = 1.0;
};

static_assert(OldMeshAccessor::blockSize(3, 1) == 112);

#pragma GCC diagnostic pop
