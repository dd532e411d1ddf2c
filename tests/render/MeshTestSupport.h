// Helpers of the mesh tests: stored meshes written byte by byte from the
// layout's table (no library writer involved), field-wise comparisons of
// the 24-byte records, and a creator that reads the text forms with the
// API's factory registered and its reports kept.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "api/APIObjectFactory.h"
#include "base/Creator.h"
#include "base/Types.h"
#include "qel/Mesh.h"
#include "tests/TestSupport.h"

namespace meshtest {

using qeltest::Bytes;
using QELapi::MeshFace;
using QELapi::MeshVertex;

inline void putDouble(Bytes& b, double v) {
  uint8_t raw[8];
  std::memcpy(raw, &v, 8);
  b.insert(b.end(), raw, raw + 8);
}

// Counts as given (any 32-bit word), then the records.
inline Bytes storedMesh(uint32_t nv, uint32_t nf, const std::vector<MeshVertex>& vertices,
                        const std::vector<MeshFace>& faces) {
  Bytes b;
  qeltest::put32(b, nv);
  qeltest::put32(b, nf);
  for (const MeshVertex& v : vertices) {
    putDouble(b, v.x);
    putDouble(b, v.y);
    putDouble(b, v.z);
  }
  for (const MeshFace& f : faces) {
    for (const int32_t field : {f.vertA, f.vertB, f.vertC, f.edgeAB, f.edgeBC, f.edgeCA}) {
      qeltest::put32(b, uint32_t(field));
    }
  }
  return b;
}

inline Bytes storedMesh(const std::vector<MeshVertex>& vertices, const std::vector<MeshFace>& faces) {
  return storedMesh(uint32_t(vertices.size()), uint32_t(faces.size()), vertices, faces);
}

// A triangle whose normal is +z (hit by lines running towards +z) and a
// second one above it.
inline const std::vector<MeshVertex> kTwoTriangles = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                                      {0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
inline const std::vector<MeshFace> kTwoFaces = {{0, 1, 2, 1, 1, 0}, {3, 4, 5, 0, 1, 1}};

inline std::vector<MeshVertex> vertexList(const MeshVertex* v, int32_t n) {
  return v && n > 0 ? std::vector<MeshVertex>(v, v + n) : std::vector<MeshVertex>{};
}
inline std::vector<MeshFace> faceList(const MeshFace* f, int32_t n) {
  return f && n > 0 ? std::vector<MeshFace>(f, f + n) : std::vector<MeshFace>{};
}

// The copies of a mesh, freed through the free hook.
inline std::vector<MeshVertex> verticesOf(const QELapi::Mesh& mesh) {
  MeshVertex* copy = mesh.getVerts();
  std::vector<MeshVertex> out = vertexList(copy, mesh.getNumVerts());
  QELbase::release(copy);
  return out;
}
inline std::vector<MeshFace> facesOf(const QELapi::Mesh& mesh) {
  MeshFace* copy = mesh.getFaces();
  std::vector<MeshFace> out = faceList(copy, mesh.getNumFaces());
  QELbase::release(copy);
  return out;
}

inline std::string show(const MeshVertex& v) {
  std::ostringstream out;
  out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
  return out.str();
}
inline std::string show(const MeshFace& f) {
  std::ostringstream out;
  out << "(" << f.vertA << " " << f.vertB << " " << f.vertC << " | " << f.edgeAB << " " << f.edgeBC << " "
      << f.edgeCA << ")";
  return out.str();
}

inline void expectVertices(const std::vector<MeshVertex>& got, const std::vector<MeshVertex>& want,
                           double tolerance = 0.0) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, tolerance) << i << ": " << show(got[i]) << " want " << show(want[i]);
    EXPECT_NEAR(got[i].y, want[i].y, tolerance) << i << ": " << show(got[i]) << " want " << show(want[i]);
    EXPECT_NEAR(got[i].z, want[i].z, tolerance) << i << ": " << show(got[i]) << " want " << show(want[i]);
  }
}

inline void expectFaces(const std::vector<MeshFace>& got, const std::vector<MeshFace>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(MeshFace)), 0) << i << ": " << show(got[i]) << " want "
                                                                   << show(want[i]);
  }
}

// A creator over a text, reading objects by keyword through the API's factory.
class MeshText {
 public:
  explicit MeshText(const std::string& text) {
    QELbase::Types::registerFactory(&createAPIObject, true);
    m_creator.setInputText(text.c_str());
    m_creator.setLogStream(&m_log);
  }
  ~MeshText() { QELbase::Types::registerFactory(&createAPIObject, false); }
  MeshText(const MeshText&) = delete;
  MeshText& operator=(const MeshText&) = delete;

  QELbase::Creator& creator() { return m_creator; }
  std::string log() const { return m_log.str(); }
  QELbase::Owned<QELapi::Param> read(const char* keyword = "mesh") {
    return QELbase::Owned<QELapi::Param>(m_creator.create("m", keyword));
  }

 private:
  QELbase::Creator m_creator;
  std::ostringstream m_log;
};

}  // namespace meshtest
