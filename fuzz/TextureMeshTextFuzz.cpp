// Reads texture meshes from text through the creator, in both forms: the
// inline form, and the side-file form with the view-angle table and the
// side stream handed over on the creator's stack. Inputs whose first byte is
// odd become well-formed records first (counts and values from the bytes),
// compared in full with a model of what they describe; every other input is
// read as it stands, and what reads is written in the inline form and read
// back to the same records bit for bit, while what fails leaves the mesh as
// it was.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "api/APIObjectFactory.h"
#include "base/Creator.h"
#include "base/TokenStream.h"
#include "base/Types.h"
#include "paramtree/TextureMap.h"
#include "render/RenderTextureMesh.h"
#include "render/TextureMeshAccessor.h"

namespace {

using QELapi::TextureFace;
using QELapi::TextureVertex;
using Owned = QELbase::Owned<QELapi::Param>;

constexpr const char* kHead = "NUM_IMAGES 3 TEXTURES 10 130 250.5";
constexpr double kAngles[3] = {10, 130, 250.5};

void check(bool ok) {
  if (!ok) std::abort();
}

struct Records {
  std::vector<TextureVertex> verts;
  std::vector<TextureFace> faces;
};

bool sameRecords(const QELapi::TextureMesh& mesh, const Records& r) {
  const auto* verts = mesh.getVertArray();
  const auto* faces = mesh.getFaceArray();
  return mesh.getNumVerts() == int32_t(r.verts.size()) && mesh.getNumFaces() == int32_t(r.faces.size()) &&
         (r.verts.empty() || std::memcmp(verts, r.verts.data(), r.verts.size() * sizeof(TextureVertex)) == 0) &&
         (r.faces.empty() || std::memcmp(faces, r.faces.data(), r.faces.size() * sizeof(TextureFace)) == 0);
}

Records recordsOf(const QELapi::TextureMesh& mesh) {
  Records r;
  if (mesh.getVertArray()) r.verts.assign(mesh.getVertArray(), mesh.getVertArray() + mesh.getNumVerts());
  if (mesh.getFaceArray()) r.faces.assign(mesh.getFaceArray(), mesh.getFaceArray() + mesh.getNumFaces());
  return r;
}

// Reads "textureMesh" through the creator; with side, the table and a side
// stream over the text are handed over and the creator reads nothing.
Owned readMesh(const std::string& text, bool side) {
  std::ostringstream log;
  QELbase::Creator creator;
  creator.setLogStream(&log);
  QELbase::TokenStream head, records;
  ParamList::TextureMap map;
  head.setLogStream(&log);
  records.setLogStream(&log);
  records.setParent(&creator);
  if (side) {
    head.setInputText(kHead);
    check(map.read(head));
    records.setInputText(text.c_str());
    creator.pushObject(&map);
    creator.pushObject(&records);
  } else {
    creator.setInputText(text.c_str());
  }
  Owned mesh(creator.create("/", "textureMesh"));
  check(!mesh || mesh->typeCode() == TextureMeshAccessor::kTypeCode);
  return mesh;
}

std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, " %.17g", value);
  return text;
}

std::string inlineText(const Records& r) {
  std::string text = "<";
  for (const TextureVertex& v : r.verts) text += number(v.u) + number(v.v);
  text += " > <";
  for (const TextureFace& f : r.faces) {
    text += " " + std::to_string(f.vertA) + " " + std::to_string(f.vertB) + " " + std::to_string(f.vertC) +
            number(double(QELrender::textureIdOf(f)));
  }
  return text + " >";
}

TextureFace faceOf(int32_t a, int32_t b, int32_t c, double id) {
  TextureFace f{a, b, c, 0};
  QELrender::setTextureIdOf(f, id);
  return f;
}

template <class T>
void storeAt(std::vector<T>& records, size_t index, const T& record) {
  if (index >= records.size()) records.resize(index + 1);
  records[index] = record;
}

// Well-formed text of the form the bytes choose, and what it describes.
void checkModel(const uint8_t* data, size_t size) {
  size_t at = 1;
  const auto next = [&] { return at < size ? data[at++] : uint8_t(0); };
  const bool side = (data[0] & 2) != 0;
  const int32_t nv = next() % 16, nf = next() % 16;
  Records expected;
  std::string text;
  if (!side) {
    for (int32_t i = 0; i < nv; ++i) expected.verts.push_back({next() / 4.0, next() / -8.0});
    for (int32_t i = 0; i < nf; ++i) {
      expected.faces.push_back(faceOf(int8_t(next()), int8_t(next()), int8_t(next()), next() / 8.0));
    }
    text = inlineText(expected);
  } else {
    for (int32_t i = 0; i < nf; ++i) {
      const int32_t image = int8_t(next()) % 5, slot = next() % 12;
      const int32_t a = next() % 7, b = next() % 7, c = next() % 7;
      text += "TFACE " + std::to_string(image) + " " + std::to_string(slot) + " " + std::to_string(a) + " " +
              std::to_string(b) + " " + std::to_string(c) + "\n";
      const double angle = image >= 0 && image < 3 ? kAngles[image] : 0.0;
      storeAt(expected.faces, size_t(slot), faceOf(a - 1, b - 1, c - 1, angle));
    }
    text += "TOTAL_TVERTS " + std::to_string(next()) + "\n";
    for (int32_t i = 0; i < nv; ++i) {
      const int32_t n = next() % 10 + 1;
      const TextureVertex v{next() / 4.0, next() / 2.0};
      text += "TVERTS " + std::to_string(next()) + " " + std::to_string(n) + number(v.u) + number(v.v) + " 0\n";
      storeAt(expected.verts, size_t(n - 1), v);
    }
    text += "IMAGE_INDEX 2";
  }
  const Owned mesh = readMesh(text, side);
  check(mesh && sameRecords(static_cast<const QELapi::TextureMesh&>(*mesh), expected));
}

// Numbers of six digits or more would only make the arrays larger.
bool bounded(const std::string& text) {
  size_t run = 0;
  for (const char c : text) {
    run = std::isdigit(static_cast<unsigned char>(c)) ? run + 1 : 0;
    if (run >= 6) return false;
  }
  return true;
}

void checkRaw(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (text.find('\0') != std::string::npos || !bounded(text)) return;
  const bool side = (data[0] & 2) != 0;
  const Owned mesh = readMesh(text, side);
  if (!mesh) return;
  const Records read = recordsOf(static_cast<const QELapi::TextureMesh&>(*mesh));
  const Owned back = readMesh(inlineText(read), false);
  check(back && sameRecords(static_cast<const QELapi::TextureMesh&>(*back), read));
}

// A failed read keeps what the mesh held.
void checkUnchanged(const uint8_t* data, size_t size) {
  RenderTextureMesh mesh;
  mesh.buildBillboardTextureMesh(true, 4.0);
  const Records before = recordsOf(mesh);
  std::ostringstream log;
  QELbase::Creator creator;
  creator.setLogStream(&log);
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (text.find('\0') != std::string::npos || !bounded(text)) return;
  creator.setInputText(text.c_str());
  if (!mesh.readText(creator)) check(sameRecords(mesh, before));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (QELbase::Types::registerFactory(&createAPIObject, true), true);
  (void)registered;
  if (size < 1 || size > 4096) return 0;
  if (data[0] & 1) {
    checkModel(data, size);
  } else {
    checkRaw(data, size);
    checkUnchanged(data, size);
  }
  return 0;
}
