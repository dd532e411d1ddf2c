// MeshAccessor: a mesh stored in a content stream (type code 13), read and
// edited in place; it holds no arrays, every count and array is read from
// the stream when asked for. Layout at the mesh's offset:
//
//   offset 0          vertex count nv, signed 32-bit
//   offset 4          face count nf, signed 32-bit
//   offset 8          nv MeshVertex records, 24 bytes each
//   offset 8 + 24 nv  nf MeshFace records, 24 bytes each
//
// A count with the top bit set is a failed read (-11). Arrays must lie
// inside the stream: their counts are checked against the bytes left
// before anything is allocated. In-place writes (setVerts first, then
// setFaces, to replace a whole mesh) never end beyond the payload the mesh
// had when it was bound: nothing behind it moves, so a longer write would
// overwrite the entries that follow. Failures are logged as
// "MeshAccessor::<operation>:  <stream message>".
//
// MeshAccessor::Creator is the in-memory mesh that the keyword "mesh"
// builds (creation code 100002): a RenderMesh that stores itself under
// type code 13 in the same layout.
#pragma once

#include <cstdint>
#include <ios>
#include <iosfwd>

#include "paramtree/StreamAccessor.h"
#include "render/MeshBase.h"
#include "render/RenderMesh.h"

// Hosts destroy meshes through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class MeshAccessor : public MeshBase, public StreamAccessor {
 public:
  static constexpr uint32_t kTypeCode = 13;
  static constexpr int32_t kRecordSize = 24;
  class Creator;

  MeshAccessor() = default;
  // Bound to the other's stream and offset, with its smoothing angle.
  MeshAccessor(const MeshAccessor& other);
  MeshAccessor& operator=(const MeshAccessor&) = delete;
  ~MeshAccessor() = default;

  void copyFrom(const MeshAccessor& other);

  // Slots 0 to 8 (QELapi::Param).
  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // Binds at the offset without owning the stream; the size or a negative code.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  // 8 + 24 (nv + nf); -10 when the arrays run past the stream's end.
  int32_t size() const override;
  // The stored bytes, copied unchanged.
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  using StreamAccessor::toStream;
  uint32_t typeCode() const override { return kTypeCode; }

  // Slots 13 to 18 (QELapi::Mesh).
  QELapi::MeshFace* getFaces() const override;
  int32_t getNumFaces() const override;
  int32_t getNumVerts() const override;
  QELapi::MeshVertex* getVerts() const override;
  bool setFaces(const QELapi::MeshFace* faces, int32_t count) override;
  bool setVerts(const QELapi::MeshVertex* vertices, int32_t count) override;

  // Where the fields lie; an old file's mesh places them elsewhere. The
  // face array follows the vertex count stored now (a negative count is
  // passed through).
  virtual int64_t getFacesOffset() const;
  virtual int64_t getNumFacesOffset() const { return int64_t(offset()) + 4; }
  virtual int64_t getNumVertsOffset() const { return offset(); }
  virtual int64_t getVertsOffset() const { return int64_t(offset()) + 8; }

  const TLabel& className() const override { return typeName(); }
  void setStream(std::ios* stream, int32_t offset, bool owns) override;

 protected:
  // fromStream's binding to a holder that another accessor holds bound now
  // (see StreamAccessor::shareHolder): the size or a negative code.
  int32_t bindShared(StreamPtr* holder, int32_t offset);
  // count records at the position, or null (logged under the operation).
  void* readRecords(int32_t count, int64_t at, const char* operation) const;

 private:
  int32_t readCount(int64_t at, const char* operation) const;
  bool writeRecords(const void* records, int32_t count, int64_t countAt, int64_t recordsAt,
                    const char* operation);

  // The bytes the mesh occupied when it was bound; -1 until known.
  mutable int64_t m_payload = -1;
};

class MeshAccessor::Creator final : public RenderMesh {
 public:
  Creator() = default;
  // Copies of the counts, arrays and smoothing angle of any mesh.
  explicit Creator(const QELapi::Mesh& mesh) : RenderMesh(mesh) {}
  Creator(const Creator& other) : RenderMesh(other) {}
  Creator& operator=(const Creator&) = delete;
  ~Creator() = default;

  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  uint32_t typeCode() const override { return MeshAccessor::kTypeCode; }
};

#pragma GCC diagnostic pop
