// Texture meshes through the MSVC-ABI vtable: one that the API object
// makes by type code and the host fills, and one stored in a content file
// made here byte by byte, read and edited in place through the slots.
#include "Api.h"

namespace {

using host::TextureFace;
using host::TextureMesh;
using host::TextureVertex;

// The bit pattern of a single: exponent bits 129 - 127 = 2 and significand 1.875 give 1.875 * 4 =
// 7.5.
constexpr uint32_t kSevenPointFive = 0x40F00000u;  // 7.5f

const TextureVertex kVerts[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const TextureFace kFaces[2] = {{0, 1, 2, kSevenPointFive}, {2, 3, 0, kSevenPointFive}};

// Compares raw bytes, so records must match bit for bit, not just in value. A null pointer on
// either side gives false, which lets callers pass the result of a failed copy without testing it
// first.
template <class T>
bool sameRecords(const T* a, const T* b, int32_t n) {
  const auto* x = reinterpret_cast<const uint8_t*>(a);
  const auto* y = reinterpret_cast<const uint8_t*>(b);
  if (!x || !y) return false;
  for (int32_t i = 0; i < n * int32_t(sizeof(T)); ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

// The copies come through the host's allocation hook and go back through its free hook.
void checkCopies(TextureMesh* mesh, const TextureVertex* verts, const TextureFace* faces, host::FreeHook freeBlock,
                 const char* what) {
  // Both blocks belong to the caller. They are fetched before the checks and freed after them,
  // whatever the checks say, so a mismatch does not also leak.
  TextureVertex* vertCopy = mesh->getVerts();
  TextureFace* faceCopy = mesh->getFaces();
  host::check(mesh->getNumVerts() == 4 && mesh->getNumFaces() == 2, what);
  host::check(sameRecords(vertCopy, verts, 4) && sameRecords(faceCopy, faces, 2), what);
  if (vertCopy) freeBlock(vertCopy, "", 0);
  if (faceCopy) freeBlock(faceCopy, "", 0);
}

void testMadeMesh(host::Api* api, host::FreeHook freeBlock) {
  auto* mesh = static_cast<TextureMesh*>(api->newParam(27));
  host::check(mesh && mesh->typeCode() == 27, "newParam(27) makes a texture mesh");
  if (!mesh) return;
  host::check(mesh->getNumFaces() == 0 && mesh->getFaces() == nullptr && mesh->getFaceArray() == nullptr,
              "a new texture mesh is empty");
  host::check(mesh->setVerts(kVerts, 4) && mesh->setFaces(kFaces, 2), "setVerts and setFaces take the host's records");
  host::check(sameRecords(mesh->getVertArray(), kVerts, 4) && sameRecords(mesh->getFaceArray(), kFaces, 2),
              "the borrowed arrays hold them");
  host::check(!mesh->setFaces(kFaces, -1) && mesh->getNumFaces() == 2, "a negative count is refused");
  checkCopies(mesh, kVerts, kFaces, freeBlock, "getVerts and getFaces copy the records");
  // Two 4-byte counts, then four vertices and two faces of 16 bytes each: 8 + 96 = 104.
  host::check(mesh->size() == 8 + 16 * 6, "its stored size");
  auto* copy = static_cast<TextureMesh*>(mesh->clone());
  // The original goes before the clone is checked, so a clone that merely shared its arrays would
  // be caught.
  mesh->destroy(1);
  host::check(copy != nullptr, "clone");
  if (copy) {
    checkCopies(copy, kVerts, kFaces, freeBlock, "a clone keeps the records after the original goes");
    copy->destroy(1);
  }
}

// Writes integers low byte first whatever the machine's own order: 26 becomes 1A 00 00 00. It has
// no end to check against, so the buffer must be sized for everything that is written.
struct Writer {
  uint8_t* at;
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) *at++ = uint8_t(v >> (8 * i));
  }
  void bytes(const void* data, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) *at++ = static_cast<const uint8_t*>(data)[i];
  }
};

// Version 12; the root an indexed list of one entry "tm", a stored texture mesh.
constexpr uint32_t kMeshSize = 8 + 16 * 6;
// The entry count, then for the one entry its name's length, the two letters, a code and an
// offset: 4 + 14 = 18 bytes.
constexpr uint32_t kIndexSize = 4 + (4 + 2 + 8);
// The size field itself, the index, then the entry's name, type code and mesh: 4 + 18 + 114 = 136.
// With the 8 bytes in front the content is 144 bytes, and writeContent must fill exactly these.
constexpr uint32_t kListSize = 4 + kIndexSize + (4 + 2 + 4 + kMeshSize);
uint8_t gContent[8 + kListSize];

void writeContent() {
  Writer w{gContent};
  w.u32(12);
  w.u32(17);
  w.u32(kListSize);
  w.u32(1);
  w.u32(2);
  w.bytes("tm", 2);
  w.u32(6);
  // The entry's offset counts from the size field at byte 8, not from the start of the file: 4 +
  // 18 = 22 leads to byte 30, where the entry's name is repeated before its type code and body.
  w.u32(4 + kIndexSize);
  w.u32(2);
  w.bytes("tm", 2);
  w.u32(26);
  w.u32(4);
  w.u32(2);
  w.bytes(kVerts, sizeof(kVerts));
  w.bytes(kFaces, sizeof(kFaces));
}

// Gives an object that the caller must destroy, or null. Code 26 is the stored form; the mesh made
// through newParam reports 27.
TextureMesh* storedMesh(host::ParamList* root) {
  auto* mesh = static_cast<TextureMesh*>(root->getParam(host::TextRef{"/tm", 1}));
  host::check(mesh && mesh->typeCode() == 26, "getParam gives the stored texture mesh with its type code");
  return mesh;
}

void testStoredMesh(host::Api* api, host::FreeHook freeBlock) {
  writeContent();
  host::writeFile(L"abi-texture-mesh.qel", gContent, sizeof(gContent));
  const host::TextRef path{"abi-texture-mesh.qel", 1};
  host::ParamList* root = api->readContentFile(&path);
  host::check(root && root->count() == 1, "readContentFile opens the texture mesh's content file");
  if (!root) return;
  if (TextureMesh* mesh = storedMesh(root)) {
    host::check(mesh->size() == int32_t(kMeshSize), "the stored size");
    // Here a null array is the right answer, not a sign of an empty mesh: the records can be had
    // only as copies, which the next check fetches.
    host::check(mesh->getFaceArray() == nullptr && mesh->getVertArray() == nullptr,
                "a stored texture mesh lends no arrays");
    checkCopies(mesh, kVerts, kFaces, freeBlock, "the stored records through getVerts and getFaces");
    host::check(!mesh->setVerts(kVerts, 4), "a content file opened for reading takes no edit");
    mesh->destroy(1);
  }
  // The root goes before the file is deleted, because Windows refuses to delete a file that is
  // held open without delete sharing.
  root->destroy(1);
  DeleteFileW(L"abi-texture-mesh.qel");
}

}  // namespace

namespace host {

void testTextureMeshes(Api* api, FreeHook freeBlock) {
  testMadeMesh(api, freeBlock);
  testStoredMesh(api, freeBlock);
}

}  // namespace host
