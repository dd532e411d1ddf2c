// The two text forms of a texture mesh.
#include <utility>

#include "base/Creator.h"
#include "base/TokenStream.h"
#include "paramtree/TextureMap.h"
#include "render/RenderTextureMesh.h"

namespace {

using QELapi::TextureFace;
using QELapi::TextureVertex;
using QELbase::TokenStream;

constexpr int32_t kMaxIndex = RenderTextureMesh::kMaxTextIndex;

// Records stored at their index: the array grows zero-filled to hold it,
// and a later record replaces an earlier one of the same index.
template <class T>
void storeAt(QELbase::Vector<T>& records, int32_t index, const T& record) {
  if (size_t(index) >= records.size()) records.resize(size_t(index) + 1);
  records[size_t(index)] = record;
}

bool withinCap(TokenStream& stream, int32_t index, int32_t lowest, const char* what) {
  if (index >= lowest && index - lowest < kMaxIndex) return true;
  stream.report(TokenStream::kError, "%s %d is outside %d to %d", what, index, lowest, lowest + kMaxIndex - 1);
  return false;
}

bool readCorners(TokenStream& stream, TextureFace& face) {
  return stream.readInteger(face.vertA, true) && stream.readInteger(face.vertB, true) &&
         stream.readInteger(face.vertC, true);
}

// "TFACE image slot a b c": a, b, c are 1-based.
bool readSideFaces(TokenStream& side, const ParamList::TextureMap& map, QELbase::Vector<TextureFace>& faces) {
  while (side.expect("TFACE", false)) {
    int32_t image = 0, slot = 0;
    TextureFace face;
    if (!side.readInteger(image, true) || !side.readInteger(slot, true) || !readCorners(side, face) ||
        !withinCap(side, slot, 0, "TFACE slot")) {
      return false;
    }
    face.vertA = int32_t(int64_t(face.vertA) - 1);
    face.vertB = int32_t(int64_t(face.vertB) - 1);
    face.vertC = int32_t(int64_t(face.vertC) - 1);
    // The table keeps its angles in [0, 360): a negative one is a broken table.
    const double angle = map.getImageAngle(image);
    if (angle < 0) {
      side.report(TokenStream::kError, "%s%s%s%d", "RenderTextureMesh::fromCreator:  ",
                  "did not have a valid texture angle for ", "texutre index ", image);
      return false;
    }
    QELrender::setTextureIdOf(face, angle);
    storeAt(faces, slot, face);
  }
  return true;
}

// "TVERTS x number u v w": number is 1-based; x and w are not used.
bool readSideVerts(TokenStream& side, QELbase::Vector<TextureVertex>& verts) {
  while (side.expect("TVERTS", false)) {
    int32_t unused = 0, number = 0;
    TextureVertex vertex;
    double w = 0;
    if (!side.readInteger(unused, true) || !side.readInteger(number, true) || !side.readReal(vertex.u, true) ||
        !side.readReal(vertex.v, true) || !side.readReal(w, true) || !withinCap(side, number, 1, "TVERTS number")) {
      return false;
    }
    storeAt(verts, number - 1, vertex);
  }
  return true;
}

// Records until ">", which is tried before each; read appends one record.
template <class Read>
bool readInlineRecords(TokenStream& stream, const char* what, Read&& read) {
  for (int32_t count = 0; !stream.expect(">", false); ++count) {
    if (count >= kMaxIndex) {
      stream.report(TokenStream::kError, "more than %d %s", kMaxIndex, what);
      return false;
    }
    if (!read()) return false;
  }
  return true;
}

// A read that failed without a report ran out of text inside a record.
bool reportEnd(TokenStream& stream, uint32_t errorsBefore, bool read) {
  if (!read && stream.reportCount(TokenStream::kError) == errorsBefore) {
    stream.report(TokenStream::kError, "The texture mesh ends inside a record");
  }
  return read;
}

}  // namespace

bool RenderTextureMesh::readText(QELapi::Creator& face) {
  return QELbase::noThrow(false, [&] {
    QELbase::Creator* creator = QELbase::Creator::fromApi(face);
    if (!creator) return false;
    return creator->expect("<", false) ? readInline(*creator) : readSideFile(*creator);
  });
}

bool RenderTextureMesh::readInline(QELbase::Creator& creator) {
  QELbase::Vector<TextureVertex> verts;
  QELbase::Vector<TextureFace> faces;
  const uint32_t errors = creator.reportCount(TokenStream::kError);
  const bool read =
      readInlineRecords(creator, "texture vertices",
                        [&] {
                          TextureVertex vertex;
                          if (!creator.readReal(vertex.u, true) || !creator.readReal(vertex.v, true)) return false;
                          verts.push_back(vertex);
                          return true;
                        }) &&
      creator.expect("<", true) && readInlineRecords(creator, "texture faces", [&] {
        TextureFace record;
        double id = 0;
        if (!readCorners(creator, record) || !creator.readReal(id, true)) return false;
        QELrender::setTextureIdOf(record, id);
        faces.push_back(record);
        return true;
      });
  if (!reportEnd(creator, errors, read)) return false;
  m_verts.swap(verts);
  m_faces.swap(faces);
  return true;
}

// The list reader pushed the view-angle table, then the side stream; both
// stay its own.
bool RenderTextureMesh::readSideFile(QELbase::Creator& creator) {
  auto* side = static_cast<TokenStream*>(creator.popObject());
  const auto* map = static_cast<const ParamList::TextureMap*>(creator.popObject());
  if (!side || !map) {
    creator.report(TokenStream::kError, "Expected '<' or a texture-mesh side file");
    return false;
  }
  QELbase::Vector<TextureFace> faces;
  QELbase::Vector<TextureVertex> verts;
  int32_t total = 0;
  const uint32_t errors = side->reportCount(TokenStream::kError);
  const bool read = readSideFaces(*side, *map, faces) && side->expect("TOTAL_TVERTS", true) &&
                    side->readInteger(total, true) && readSideVerts(*side, verts);
  if (!reportEnd(*side, errors, read)) return false;
  m_verts.swap(verts);
  m_faces.swap(faces);
  return true;
}
