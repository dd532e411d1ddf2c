// Texture meshes in content lists: a description builds them through the
// keyword "textureMesh", a content file stores them under code 26, and the
// lazy reader hands them out bound to the file, editable in place.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "api/APIObjectFactory.h"
#include "base/Creator.h"
#include "base/Types.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/ParamListCache.h"
#include "render/TextureMeshAccessor.h"
#include "tests/paramtree/StreamTestSupport.h"
#include "tests/render/TextureMeshTestSupport.h"

namespace {

using meshtest::face;
using meshtest::facesOf;
using meshtest::vertsOf;
using Owned = QELbase::Owned<QELapi::Param>;

class TextureMeshContent : public qeltest::StreamLibrary {
 protected:
  void SetUp() override {
    QELbase::Types::registerFactory(&createAPIObject, true);
    StreamLibrary::SetUp();
  }
  void TearDown() override {
    StreamLibrary::TearDown();
    QELbase::Types::registerFactory(&createAPIObject, false);
  }

  // The description's list, written in the indexed form.
  static std::string contentOf(const char* description) {
    QELbase::Creator creator;
    std::ostringstream log;
    creator.setInputText(description);
    creator.setLogStream(&log);
    const Owned root(creator.create("/", "list"));
    EXPECT_TRUE(root) << log.str();
    if (!root) return {};
    std::stringstream bytes(std::ios::in | std::ios::out | std::ios::binary);
    EXPECT_EQ(root->toStream(bytes, 0), root->size());
    return bytes.str();
  }
};

TEST_F(TextureMeshContent, ADescribedTextureMeshIsStoredAndReadInPlace) {
  const std::string content = contentOf(
      "< \"card\" textureMesh < 0 0 1 0 1 1 0 1 > < 0 1 2 7.5 2 3 0 7.5 >\n"
      "  \"none\" textureMesh < > < > >");
  ASSERT_FALSE(content.empty());
  std::stringstream file(content, std::ios::in | std::ios::out | std::ios::binary);
  ParamListAccessor root;
  ASSERT_GT(root.fromStream(file, 0, ParamListAccessor::kTypeCode), 0);

  const Owned card(root.getParam("card"));
  ASSERT_TRUE(card);
  ASSERT_EQ(card->typeCode(), TextureMeshAccessor::kTypeCode);
  const auto& mesh = static_cast<const QELapi::TextureMesh&>(*card);
  EXPECT_TRUE(meshtest::same(vertsOf(mesh), {{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_TRUE(meshtest::same(facesOf(mesh), {face(0, 1, 2, 7.5f), face(2, 3, 0, 7.5f)}));
  const Owned none(root.getParam("none"));
  ASSERT_TRUE(none);
  EXPECT_EQ(static_cast<const QELapi::TextureMesh&>(*none).getNumFaces(), 0);

  // The entry handed out is bound to the file: an edit in place reaches
  // every later reader.
  const QELapi::TextureVertex moved[] = {{0.5, 0.5}, {0.25, 0.25}, {1, 0.5}, {0, 0}};
  ASSERT_TRUE(static_cast<QELapi::TextureMesh&>(*card).setVerts(moved, 4));
  ParamListAccessor again;
  ASSERT_GT(again.fromStream(file, 0, ParamListAccessor::kTypeCode), 0);
  const Owned reread(again.getParam("card"));
  ASSERT_TRUE(reread);
  EXPECT_TRUE(meshtest::same(vertsOf(static_cast<const QELapi::TextureMesh&>(*reread)),
                             {{0.5, 0.5}, {0.25, 0.25}, {1, 0.5}, {0, 0}}));
  EXPECT_TRUE(meshtest::same(facesOf(static_cast<const QELapi::TextureMesh&>(*reread)),
                             {face(0, 1, 2, 7.5f), face(2, 3, 0, 7.5f)}));

  // An in-memory copy of the tree makes the stored entry again.
  ParamListCache copy;
  std::stringstream bytes(content, std::ios::in | std::ios::binary);
  ASSERT_GT(copy.fromStream(bytes, 0, ParamListCache::kTypeCode), 0);
  const Owned cached(copy.getParam("card"));
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->typeCode(), TextureMeshAccessor::kTypeCode);
}

// A stored texture mesh whose counts claim bytes past its list is not
// handed out, so nothing can be read or written there through it.
TEST_F(TextureMeshContent, ATextureMeshReachingPastItsListIsRefused) {
  std::string content = contentOf("< \"first\" textureMesh < 1 1 > < > \"last\" textureMesh < 0 0 > < > >");
  ASSERT_FALSE(content.empty());
  const size_t at = content.rfind(meshtest::layoutString(1, 0));
  ASSERT_NE(at, std::string::npos);
  content[at] = 3;  // three texture vertices: 32 bytes past the list's end
  content += std::string(64, '\0');
  std::stringstream file(content, std::ios::in | std::ios::out | std::ios::binary);
  ParamListAccessor root;
  ASSERT_GT(root.fromStream(file, 0, ParamListAccessor::kTypeCode), 0);
  EXPECT_EQ(Owned(root.getParam("last")), nullptr);
  const Owned first(root.getParam("first"));
  ASSERT_TRUE(first);
  EXPECT_TRUE(meshtest::same(vertsOf(static_cast<const QELapi::TextureMesh&>(*first)), {{1, 1}}));
}

}  // namespace
