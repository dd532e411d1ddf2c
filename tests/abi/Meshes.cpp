// Meshes through the MSVC-ABI vtable: a stored mesh read from a content file
// made here and an in-memory mesh from newParam(25). The 24-byte records
// are read field by field and copies go back through the host's free hook.
#include "Api.h"

namespace {

using Vertex = host::MeshVertex;
using Face = host::MeshFace;
using host::Mesh;

// Each value has an exact double form, so the comparisons can use == without a tolerance.
const Vertex kVertices[] = {{1.5, -2, 3}, {0, 0.25, 0}, {-7, 8, 1e6}};
// Corners 0, 2, 1 and edges 1, 0, 1 are deliberately out of plain order, so swapping B with C, or
// the middle edge with a neighbour, is noticed.
const Face kFace = {0, 2, 1, 1, 0, 1};

bool sameVertices(const Vertex* v, int32_t n) {
  if (!v || n != 3) return false;
  for (int32_t i = 0; i < 3; ++i) {
    if (v[i].x != kVertices[i].x || v[i].y != kVertices[i].y || v[i].z != kVertices[i].z) return false;
  }
  return true;
}

bool sameFace(const Face* f) {
  return f && f->vertA == 0 && f->vertB == 2 && f->vertC == 1 && f->edgeAB == 1 && f->edgeBC == 0 &&
         f->edgeCA == 1;
}

// A moving write position with no bounds check: the buffer must hold everything written, which
// kFileSize guarantees for writeContent.
struct Writer {
  uint8_t* at;
  void u32(uint32_t v) {
    // Lowest byte first, whatever the machine's order: 12 becomes 12, 0, 0, 0.
    for (int32_t i = 0; i < 4; ++i) *at++ = uint8_t(v >> (8 * i));
  }
  void raw(const void* data, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) *at++ = static_cast<const uint8_t*>(data)[i];
  }
};

// Two counts of 4 bytes, then three vertices and one face of 24 bytes each: 8 + 96 = 104. Both
// kinds of mesh must report this as size().
constexpr uint32_t kMeshSize = 8 + 24 * 4;
// Version 12, the root an indexed list of one entry "mesh" of type 13.
constexpr uint32_t kIndexSize = 4 + 4 + 4 + 8;
// With an index of 20 bytes this is 4 + 20 + 12 + 104 = 140, its own size field included, and the
// file is 148 bytes. These sums must follow any change in writeContent.
constexpr uint32_t kListSize = 4 + kIndexSize + 4 + 4 + 4 + kMeshSize;
constexpr uint32_t kFileSize = 8 + kListSize;

void writeContent(uint8_t* file) {
  Writer w{file};
  w.u32(12);
  w.u32(17);
  w.u32(kListSize);
  w.u32(1);
  w.u32(4);
  w.raw("mesh", 4);
  w.u32(6);
  // Offset of the entry from the start of the list: the 4-byte size field and the 20-byte index
  // come before it, giving 24.
  w.u32(4 + kIndexSize);
  w.u32(4);
  w.raw("mesh", 4);
  w.u32(13);
  w.u32(3);
  w.u32(1);
  for (const Vertex& v : kVertices) w.raw(&v, 24);
  const int32_t fields[] = {kFace.vertA, kFace.vertB, kFace.vertC, kFace.edgeAB, kFace.edgeBC, kFace.edgeCA};
  for (const int32_t f : fields) w.u32(uint32_t(f));
}

// Takes the two messages as arguments so that stored and in-memory meshes can share it. getVerts
// and getFaces return fresh blocks, which go back through the hook after the comparison.
void checkCopies(const Mesh* mesh, host::FreeHook freeBlock, const char* vertices, const char* faces) {
  Vertex* v = mesh->getVerts();
  host::check(sameVertices(v, mesh->getNumVerts()), vertices);
  freeBlock(v, "", 0);
  Face* f = mesh->getFaces();
  host::check(mesh->getNumFaces() == 1 && sameFace(f), faces);
  freeBlock(f, "", 0);
}

void testStored(host::Api* api, host::FreeHook freeBlock) {
  uint8_t file[kFileSize];
  writeContent(file);
  host::writeFile(L"abi-mesh.qel", file, kFileSize);
  const host::TextRef path{"abi-mesh.qel", 1};
  host::ParamList* root = api->readContentFile(&path);
  host::check(root && root->count() == 1, "readContentFile opens the mesh's content file");
  if (root) {
    auto* mesh = static_cast<Mesh*>(root->getParam(host::TextRef{"/mesh", 1}));
    host::check(mesh && mesh->typeCode() == 13, "getParam gives the stored mesh with type code 13");
    if (mesh) {
      host::check(mesh->size() == int32_t(kMeshSize), "the stored mesh's size");
      // Its data can only be had as copies, so callers must expect null from the array getters.
      host::check(!mesh->getVertArray() && !mesh->getFaceArray(), "a stored mesh lends no arrays");
      checkCopies(mesh, freeBlock, "the stored vertices, field by field", "the stored face, field by field");
      host::check(mesh->getSmoothingAngle() == -1.0, "a stored mesh starts with the smoothing angle -1");
      mesh->setSmoothingAngle(42.5);
      host::check(mesh->getSmoothingAngle() == 42.5, "the smoothing angle comes back as a double");
      // Refusal shows as false with the vertex count unchanged at 3, although setVerts was offered
      // 2.
      host::check(!mesh->setVerts(kVertices, 2) && !mesh->setFaces(&kFace, 1) && mesh->getNumVerts() == 3,
                  "a stored mesh of a file opened for reading refuses in-place edits");
      // The mesh from getParam is released by the caller, before the root it came from.
      mesh->destroy(1);
    }
    root->destroy(1);
  }
  DeleteFileW(L"abi-mesh.qel");
}

void testInMemory(host::Api* api, host::FreeHook freeBlock) {
  auto* mesh = static_cast<Mesh*>(api->newParam(25));
  host::check(mesh && mesh->typeCode() == 25 && mesh->getNumVerts() == 0, "newParam(25) gives an empty mesh");
  if (!mesh) return;
  host::check(mesh->setVerts(kVertices, 3) && mesh->setFaces(&kFace, 1), "setVerts and setFaces");
  // These arrays remain the mesh's property and are not freed, unlike the copies checked next.
  host::check(sameVertices(mesh->getVertArray(), mesh->getNumVerts()) && sameFace(mesh->getFaceArray()),
              "the borrowed arrays hold what was set");
  checkCopies(mesh, freeBlock, "copies of the vertices", "a copy of the face");
  host::check(mesh->size() == int32_t(kMeshSize), "the in-memory mesh's size");
  // A refused call must leave the earlier three vertices in place.
  host::check(!mesh->setVerts(kVertices, -1) && mesh->getNumVerts() == 3, "a negative count is refused");
  auto* copy = static_cast<Mesh*>(mesh->clone());
  host::check(copy && sameVertices(copy->getVertArray(), copy->getNumVerts()), "a clone holds the same vertices");
  if (copy) copy->destroy(1);
  mesh->destroy(1);
}

}  // namespace

namespace host {

void testMeshes(Api* api, FreeHook freeBlock) {
  testStored(api, freeBlock);
  testInMemory(api, freeBlock);
}

}  // namespace host
