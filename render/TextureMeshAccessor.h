// TextureMeshAccessor: a texture mesh stored in a content file (type code
// 26), read and written in place in the shared stream in the layout of
// TextureMeshBase.h, holding no arrays. Its Creator is the in-memory
// texture mesh that text descriptions build for the keyword "textureMesh"
// (creation code 100003) and that writes that layout under code 26.
//
// Stored bytes are outside input: counts are checked against the bytes the
// stream holds before anything is allocated, a negative count is invalid
// data, and an in-place write must end within the payload the accessor was
// bound over (nothing behind it moves, no enclosing size changes), so a
// whole texture mesh is replaced by setVerts first and setFaces second.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/BinaryIO.h"
#include "paramtree/StreamAccessor.h"
#include "render/RenderTextureMesh.h"
#include "render/TextureMeshBase.h"

// Hosts destroy texture meshes through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class TextureMeshAccessor final : public TextureMeshBase, public StreamAccessor {
 public:
  static constexpr uint32_t kTypeCode = 26;
  static constexpr int32_t kCreatorCode = 100003;

  class Creator;

  TextureMeshAccessor() = default;
  TextureMeshAccessor(std::ios* stream, int32_t offset) { setStream(stream, offset, false); }
  // Bound to the same stream and offset.
  TextureMeshAccessor(const TextureMeshAccessor& other);
  TextureMeshAccessor& operator=(const TextureMeshAccessor&) = delete;
  ~TextureMeshAccessor() = default;

  // QELapi::Param.
  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // Binds at the offset without owning the stream; the size or a negative code.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  // 8 + 16 × (nt + nf), -10 when the stream holds fewer bytes.
  int32_t size() const override;
  // The stored bytes, copied unchanged.
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  using StreamAccessor::toStream;
  uint32_t typeCode() const override { return kTypeCode; }

  // QELapi::TextureMesh: every call reads or writes the stream.
  QELapi::TextureFace* getFaces() const override;
  int32_t getNumFaces() const override;
  int32_t getNumVerts() const override;
  QELapi::TextureVertex* getVerts() const override;
  bool setFaces(const QELapi::TextureFace* faces, int32_t count) override;
  bool setVerts(const QELapi::TextureVertex* vertices, int32_t count) override;

  // Absolute stream offsets of the fields; the faces follow the texture
  // vertices, so their place is a negative code when the count is unreadable.
  virtual int64_t getFacesOffset() const;
  virtual int64_t getNumFacesOffset() const { return int64_t(offset()) + 4; }
  virtual int64_t getNumVertsOffset() const { return offset(); }
  virtual int64_t getVertsOffset() const { return int64_t(offset()) + QELrender::kTextureMeshHeader; }

  // StreamAccessor.
  const TLabel& className() const override { return typeName(); }
  // Notes the bound payload's extent, which in-place writes keep within.
  void commit() override;

 private:
  // Runs body(span) over the bound stream from the own offset to its end,
  // under the stream's lock; a failure is logged under the operation word.
  template <class Body>
  int32_t readSpan(const char* operation, Body&& body) const;
  // Writes the count and the records at their places under the stream's lock.
  bool writeRecords(const char* operation, int64_t countAt, int32_t count, int64_t recordsAt, const void* records,
                    uint32_t elementSize);
  template <class T>
  T* readRecords(const char* operation, bool faces) const;

  int64_t m_extent = 0;
};

class TextureMeshAccessor::Creator final : public RenderTextureMesh {
 public:
  Creator() = default;
  Creator(const Creator& other) = default;
  explicit Creator(const QELapi::TextureMesh& other) : RenderTextureMesh(other) {}
  Creator& operator=(const Creator&) = delete;
  ~Creator() = default;

  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // The stored code: what it writes reads back as a TextureMeshAccessor.
  uint32_t typeCode() const override { return TextureMeshAccessor::kTypeCode; }
};

#pragma GCC diagnostic pop
