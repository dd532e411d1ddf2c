// Stored texture meshes: read and edited in place in a shared stream, the
// creator that writes them, and hostile stored forms.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render/TextureMeshAccessor.h"
#include "tests/paramtree/StreamTestSupport.h"
#include "tests/render/TextureMeshTestSupport.h"

namespace {

using meshtest::Bytes;
using meshtest::face;
using meshtest::facesOf;
using meshtest::meshOf;
using meshtest::vertsOf;
using QELapi::TextureFace;
using QELapi::TextureVertex;

const std::vector<TextureVertex> kVerts = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const std::vector<TextureFace> kFaces = {face(0, 1, 3, 2.5f), face(2, 3, 1, 2.5f)};

class TextureMeshAccessorTest : public qeltest::StreamLibrary {
 protected:
  // The layout behind a few bytes of something else, and a word after it.
  static Bytes stored(const Bytes& payload) { return qeltest::cat({Bytes{9, 9, 9}, payload, Bytes{7, 7, 7, 7}}); }
  // Matches a fragment anywhere in a message, so a test can name just the operation's prefix.
  bool logged(const std::string& text) const {
    for (const std::string& line : loggedMessages()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(TextureMeshAccessorTest, ReadsTheStoredLayoutInPlace) {
  std::stringstream stream = qeltest::streamOf(stored(meshtest::layout(kVerts, kFaces)));
  TextureMeshAccessor mesh;
  EXPECT_EQ(mesh.fromStream(stream, 3, 26), 104);
  EXPECT_EQ(mesh.getNumVerts(), 4);
  EXPECT_EQ(mesh.getNumFaces(), 2);
  EXPECT_EQ(mesh.getVertsOffset(), 3 + 8);
  // Offsets are absolute in the stream. The faces begin after the counts and four vertices, 8 + 64
  // = 72 bytes into the layout.
  EXPECT_EQ(mesh.getFacesOffset(), 3 + 72);
  EXPECT_TRUE(meshtest::same(vertsOf(mesh), kVerts));
  EXPECT_TRUE(meshtest::same(facesOf(mesh), kFaces));
  // The records live in the stream, so there is no array to point into; getFaces and getVerts hand
  // out copies instead.
  EXPECT_EQ(mesh.getFaceArray(), nullptr);
  EXPECT_EQ(mesh.getVertArray(), nullptr);

  // A copy shares the stream; toStream copies the stored bytes unchanged.
  QELbase::Owned<QELapi::Param> copy(mesh.clone());
  ASSERT_TRUE(copy);
  EXPECT_EQ(qeltest::written(*copy), meshtest::layout(kVerts, kFaces));
  std::ostringstream print;
  copy->writeText(print, 0, nullptr);
  EXPECT_EQ(print.str(), "# 4 vertices  2 faces");
}

TEST_F(TextureMeshAccessorTest, WhatTheCreatorWritesReadsBackBitForBit) {
  // Texture fields of both forms, a NaN id among them, and an empty mesh.
  TextureFace nan = face(1, 2, 3);
  // The field is set as bits because a NaN never equals itself: only a comparison of bits can show
  // that it came back, and the low bit tells it from a plain 0x7FC00000.
  nan.texture = 0x7FC00001u;
  const std::vector<std::vector<TextureFace>> faceSets = {kFaces, {nan, meshtest::indexed(3, 2, 1, -7)}, {}};
  for (const auto& faces : faceSets) {
    const TextureMeshAccessor::Creator creator(meshOf(faces.empty() ? std::vector<TextureVertex>{} : kVerts, faces));
    EXPECT_EQ(creator.typeCode(), 26u);
    EXPECT_EQ(qeltest::text(creator.typeName()), "TextureMeshAccessor::Creator");
    const Bytes bytes = qeltest::written(creator);
    EXPECT_EQ(bytes, meshtest::layout(vertsOf(creator), faces));
    std::stringstream stream = qeltest::streamOf(bytes);
    TextureMeshAccessor back;
    ASSERT_EQ(back.fromStream(stream, 0, 26), creator.size());
    EXPECT_TRUE(meshtest::same(vertsOf(back), vertsOf(creator)));
    EXPECT_TRUE(meshtest::same(facesOf(back), faces));
    const TextureMeshAccessor::Creator again(back);
    EXPECT_EQ(qeltest::written(again), bytes);
  }
}

TEST_F(TextureMeshAccessorTest, InPlaceEditsReplaceTheMeshWithinItsPayload) {
  std::stringstream stream = qeltest::streamOf(stored(meshtest::layout(kVerts, kFaces)));
  TextureMeshAccessor mesh;
  ASSERT_EQ(mesh.fromStream(stream, 3, 26), 104);
  // Verts first, faces second: 2 texture vertices and 4 faces fill the same 104 bytes.
  const std::vector<TextureVertex> verts = {{0.5, 0.5}, {0.25, 0.75}};
  const std::vector<TextureFace> faces = {face(0, 1, 0), face(1, 0, 1), face(0, 0, 1), face(1, 1, 0, 9.0f)};
  // The order matters. Four faces beside the old four vertices would take 8 + 64 + 64 = 136 bytes
  // and exceed the payload, and where the faces start depends on the vertex count. With two
  // vertices the total is 8 + 32 + 64 = 104 again.
  ASSERT_TRUE(mesh.setVerts(verts.data(), 2));
  EXPECT_EQ(mesh.getFacesOffset(), 3 + 8 + 32) << "the faces follow the new vertex count";
  ASSERT_TRUE(mesh.setFaces(faces.data(), 4));
  EXPECT_EQ(qeltest::bytesOf(stream), stored(meshtest::layout(verts, faces)));
  EXPECT_EQ(mesh.size(), 104);

  // Growing past the payload it was bound over would overwrite what follows.
  const Bytes before = qeltest::bytesOf(stream);
  // Beside two vertices, five faces take 8 + 32 + 80 = 120 bytes, 16 more than the payload has.
  const std::vector<TextureFace> five(5, face(0, 0, 0));
  EXPECT_FALSE(mesh.setFaces(five.data(), 5));
  const std::vector<TextureVertex> seven(7);
  EXPECT_FALSE(mesh.setVerts(seven.data(), 7));
  EXPECT_FALSE(mesh.setVerts(nullptr, 1));
  EXPECT_FALSE(mesh.setFaces(faces.data(), -1));
  EXPECT_EQ(qeltest::bytesOf(stream), before);
  EXPECT_TRUE(logged("TextureMeshAccessor::setFaces:"));
  EXPECT_TRUE(logged("TextureMeshAccessor::setVerts:"));
}

TEST_F(TextureMeshAccessorTest, FailuresAreLoggedUnderTheOperationsWord) {
  TextureMeshAccessor unbound;
  // The counts and the size return the error code itself, so a caller has to check them before
  // using them as lengths.
  EXPECT_EQ(unbound.getNumFaces(), kStreamNoStream);
  EXPECT_EQ(unbound.getNumVerts(), kStreamNoStream);
  EXPECT_EQ(unbound.size(), kStreamNoStream);
  EXPECT_EQ(unbound.getFaces(), nullptr);
  EXPECT_FALSE(unbound.setVerts(kVerts.data(), 4));

  // An input-only stream is not open for writing.
  std::istringstream readOnly(std::string(reinterpret_cast<const char*>(meshtest::layout(kVerts, kFaces).data()), 104),
                              std::ios::binary);
  TextureMeshAccessor mesh;
  ASSERT_EQ(mesh.fromStream(readOnly, 0, 26), 104);
  // These faces fit the payload exactly, so the stream's missing write mode is the only ground for
  // refusal.
  EXPECT_FALSE(mesh.setFaces(kFaces.data(), 2));
  EXPECT_TRUE(logged("TextureMeshAccessor::setFaces:  stream being accessed is not open for writing."));

  // Counts that claim more faces than the stream holds.
  Bytes shortFaces = meshtest::layout(4, 3, kVerts, kFaces);
  std::stringstream stream = qeltest::streamOf(shortFaces);
  TextureMeshAccessor truncated;
  // Three faces need 8 + 64 + 48 = 120 bytes and 104 are there. The mesh stays attached to the
  // stream after this code, which is why its vertices can still be read below.
  EXPECT_EQ(truncated.fromStream(stream, 0, 26), kStreamBeyondLimit);
  EXPECT_EQ(truncated.getFaces(), nullptr);
  EXPECT_TRUE(logged("TextureMeshAccessor::getFaces:"));
  EXPECT_TRUE(meshtest::same(vertsOf(truncated), kVerts)) << "the vertices are all there";
}

// A stream whose reads fail from a position on, as a failing disk does.
class FailingBuf final : public std::stringbuf {
 public:
  FailingBuf(const Bytes& bytes, int64_t failFrom)
      : std::stringbuf(std::string(bytes.begin(), bytes.end()), std::ios::in | std::ios::binary),
        m_failFrom(failFrom) {}

 protected:
  // Adds the requested length to the current position and throws before a byte is copied if the
  // sum passes the limit. The istream making the call catches the exception and sets its badbit,
  // unless its exception mask asks for a rethrow.
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    if (gptr() - eback() + n > m_failFrom) throw std::ios_base::failure("read failed");
    return std::stringbuf::xsgetn(s, n);
  }

 private:
  int64_t m_failFrom;
};

TEST_F(TextureMeshAccessorTest, AStreamFailingInsideTheFacesGivesNoCopy) {
  // The limit of 80 lies 8 bytes into the first face: the vertices end at byte 72 and pass, while
  // the faces run from 72 to 104 and fail.
  FailingBuf buffer(meshtest::layout(kVerts, kFaces), 80);
  std::istream stream(&buffer);
  TextureMeshAccessor mesh(&stream, 0);
  EXPECT_EQ(mesh.getNumFaces(), 2);
  EXPECT_TRUE(meshtest::same(vertsOf(mesh), kVerts));
  EXPECT_EQ(mesh.getFaces(), nullptr);
  EXPECT_TRUE(logged("TextureMeshAccessor::getFaces:"));
  // The failed read sets badbit on the stream, and that has to be cleared before this count can be
  // read.
  EXPECT_EQ(mesh.getNumVerts(), 4) << "the next read is not failed by this one";
}

TEST_F(TextureMeshAccessorTest, HostileStoredFormsGiveTheirCodes) {
  struct Case {
    const char* name;
    Bytes bytes;
    // The three results are independent: a count is reported as stored, or as a code if it is
    // negative or cut off, even when the size fails. In the half count, the 4 is complete and the
    // second number has two of its four bytes.
    int32_t size;
    int32_t verts;
    int32_t faces;
  };
  const Case cases[] = {
      {"negative vertex count", meshtest::layout(-4, 0, {}, {}), kStreamInvalid, kStreamInvalid, 0},
      {"negative face count", meshtest::layout(0, -1, {}, {}), kStreamInvalid, 0, kStreamInvalid},
      {"counts that overflow 32 bits", meshtest::layout(INT32_MAX, INT32_MAX, kVerts, kFaces), kStreamBeyondLimit,
       INT32_MAX, INT32_MAX},
      {"a vertex short", meshtest::layout(5, 0, kVerts, {}), kStreamBeyondLimit, 5, 0},
      {"half a count", Bytes{4, 0, 0, 0, 2, 0}, kStreamBeyondLimit, 4, kStreamBeyondLimit},
  };
  for (const Case& c : cases) {
    std::stringstream stream = qeltest::streamOf(c.bytes);
    TextureMeshAccessor mesh;
    EXPECT_EQ(mesh.fromStream(stream, 0, 26), c.size) << c.name;
    EXPECT_EQ(mesh.getNumVerts(), c.verts) << c.name;
    EXPECT_EQ(mesh.getNumFaces(), c.faces) << c.name;
    EXPECT_EQ(mesh.getFaces(), nullptr) << c.name;
    // Writing may give at most as many bytes as the stream holds, even with counts near 2^31.
    EXPECT_LT(qeltest::written(mesh).size(), c.bytes.size() + 1) << c.name;
    // Zero vertices take no room, yet the write is refused, because the failed bind left no
    // payload length to stay within.
    EXPECT_FALSE(mesh.setVerts(kVerts.data(), 0)) << c.name << ": no payload to write in";
    EXPECT_EQ(qeltest::bytesOf(stream), c.bytes) << c.name;
  }
  const Bytes good = meshtest::layout(kVerts, kFaces);
  // Prefixes of 0 to 103 bytes. From 72 on the vertices are complete, and still no partial set of
  // faces is given out.
  for (size_t n = 0; n < good.size(); ++n) {
    std::stringstream stream = qeltest::streamOf(Bytes(good.begin(), good.begin() + long(n)));
    TextureMeshAccessor mesh;
    EXPECT_EQ(mesh.fromStream(stream, 0, 26), kStreamBeyondLimit) << n << " bytes";
    EXPECT_EQ(mesh.getFaces(), nullptr) << n << " bytes";
  }
}

}  // namespace
