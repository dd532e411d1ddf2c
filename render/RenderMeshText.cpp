// The two text forms of a render mesh (see RenderMesh.h). Records are
// gathered first and the arrays built at the end, so a failing text leaves
// the mesh as it was.
#include <memory>
#include <utility>

#include "base/Creator.h"
#include "base/TLabel.h"
#include "base/TokenStream.h"
#include "paramtree/ParamList.h"
#include "render/MeshArrays.h"
#include "render/RenderMesh.h"

namespace {

using QELapi::MeshFace;
using QELapi::MeshVertex;
using QELbase::Creator;
using QELbase::TokenStream;

constexpr int32_t kMax = RenderMesh::kMaxTextEntries;

// Records at their indices in reading order; a later record of an index
// replaces an earlier one.
struct TextMesh {
  QELbase::Vector<std::pair<int32_t, MeshVertex>> vertices;
  QELbase::Vector<std::pair<int32_t, MeshFace>> faces;
  int32_t numVerts = 0;
  int32_t numFaces = 0;

  void addVertex(int32_t index, const MeshVertex& v) {
    vertices.emplace_back(index, v);
    if (index >= numVerts) numVerts = index + 1;
  }
  void addFace(int32_t index, const MeshFace& f) {
    faces.emplace_back(index, f);
    if (index >= numFaces) numFaces = index + 1;
  }
};

bool readVertex(TokenStream& in, MeshVertex& v) {
  return in.readReal(v.x, true) && in.readReal(v.y, true) && in.readReal(v.z, true);
}

bool readIntegers(TokenStream& in, int32_t* values, int32_t count, bool report) {
  for (int32_t i = 0; i < count; ++i) {
    if (!in.readInteger(values[i], report)) return false;
  }
  return true;
}

bool withinCap(TokenStream& in, int64_t index, int64_t lowest, const char* what) {
  if (index >= lowest && index < lowest + kMax) return true;
  in.report(TokenStream::kError, "%s %d outside %d to %d", what, int32_t(index), int32_t(lowest),
            int32_t(lowest + kMax - 1));
  return false;
}

// After the first "<": the vertex block, "<" and the face block.
bool readInline(Creator& in, TextMesh& mesh) {
  while (!in.expect(">", false)) {
    MeshVertex v{};
    if (!withinCap(in, mesh.numVerts, 0, "vertex") || !readVertex(in, v)) return false;
    mesh.addVertex(mesh.numVerts, v);
  }
  if (!in.expect("<", true)) return false;
  while (!in.expect(">", false)) {
    int32_t f[6];
    if (!withinCap(in, mesh.numFaces, 0, "face") || !readIntegers(in, f, 6, true)) return false;
    mesh.addFace(mesh.numFaces, MeshFace{f[0], f[1], f[2], f[3], f[4], f[5]});
  }
  return true;
}

// Leaves the stream before the first word "VERTEX"; false when the text ends first.
bool skipToVertices(TokenStream& in) {
  TLabel token;
  for (;;) {
    in.pushMark();
    if (!in.readToken(token)) {
      in.popMark();
      return false;
    }
    if (TLabel::compareText(token, "VERTEX") == 0) {
      in.restoreMark();
      return true;
    }
    in.popMark();
  }
}

// 1-based vertex numbers become 0-based indices; the wrap of the lowest
// number gives an index outside every array, which users of meshes refuse.
int32_t fromVertexNumber(int32_t number) { return int32_t(uint32_t(number) - 1u); }

bool readMtvRecords(TokenStream& in, TextMesh& mesh) {
  if (!skipToVertices(in)) {
    in.report(TokenStream::kError, "Expected VERTEX");
    return false;
  }
  while (in.expect("VERTEX", false)) {
    int32_t number = 0;
    MeshVertex v{};
    if (!in.readInteger(number, true) || !withinCap(in, number, 1, "VERTEX") || !readVertex(in, v)) return false;
    mesh.addVertex(number - 1, v);
  }
  while (in.expect("FACE", false)) {
    int32_t f[4];
    if (!readIntegers(in, f, 4, true) || !withinCap(in, f[0], 0, "FACE")) return false;
    int32_t flags[3] = {1, 1, 1};
    in.pushMark();
    if (readIntegers(in, flags, 3, false)) {
      in.popMark();
    } else {
      in.restoreMark();
      flags[0] = flags[1] = flags[2] = 1;
    }
    mesh.addFace(f[0], MeshFace{fromVertexNumber(f[1]), fromVertexNumber(f[2]), fromVertexNumber(f[3]), flags[0],
                                flags[1], flags[2]});
  }
  return true;
}

bool readMtv(Creator& creator, TextMesh& mesh) {
  TLabel file;
  TLabel component;
  TLabel path;
  if (!creator.readQuoted(file, true) || !creator.readQuoted(component, true) ||
      !ParamList::readMTVFileName(creator, file, component, &path)) {
    return false;
  }
  const std::unique_ptr<TokenStream> side(QEL_NEW TokenStream());
  side->setParent(&creator);
  return side->openSource(path, "") && readMtvRecords(*side, mesh);
}

template <class T, class Records>
QELrender::Block<T> place(const Records& records, int32_t count) {
  QELrender::Block<T> array = QELrender::newEntries<T>(count);
  for (const auto& [index, value] : records) array.get()[index] = value;
  return array;
}

}  // namespace

bool RenderMesh::readText(QELapi::Creator& face) {
  return QELbase::noThrow(false, [&] {
    Creator* creator = Creator::fromApi(face);
    if (!creator) return false;
    const bool flip = creator->expect("flipFaces", false);
    TextMesh mesh;
    if (!(creator->expect("<", false) ? readInline(*creator, mesh) : readMtv(*creator, mesh))) return false;
    if (flip) {
      for (auto& record : mesh.faces) std::swap(record.second.vertA, record.second.vertC);
    }
    auto vertices = place<MeshVertex>(mesh.vertices, mesh.numVerts);
    auto faces = place<MeshFace>(mesh.faces, mesh.numFaces);
    adopt(vertices.release(), mesh.numVerts, faces.release(), mesh.numFaces);
    return true;
  });
}
