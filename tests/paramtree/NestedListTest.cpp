// Indexed lists held by something of another kind (a plain list, an array,
// packed bytes): they outlive the stream they were read from, pack and
// unpack to an equal parameter, and their links resolve against the root
// of the tree they lie in.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "base/ByteArray.h"
#include "base/ObjectBuffer.h"
#include "base/ParamArray.h"
#include "base/PrimParam.h"
#include "tests/paramtree/AccessorTestSupport.h"

namespace {

using namespace qeltest;

class NestedListTest : public Library {};

// The packed form of a parameter, as bytes.
Bytes packed(const QELapi::Param& param) {
  QELbase::ByteArray bytes;
  EXPECT_GE(bytes.packObject(param), 0);
  return Bytes(bytes.data(), bytes.data() + bytes.length());
}

const Bytes kList = indexed({intChild("a", 1), listChild("sub", {intChild("b", 2)}), linkChild("ln", "sub/b")});

TEST_F(NestedListTest, AnUnpackedListReadsAfterItsBytesAreGone) {
  std::stringstream file = memoryStream(contentFile(kList));
  ParamListAccessor root(&file, 8, 11, false);
  Owned<QELapi::Param> unpacked;
  {
    QELbase::ByteArray bytes;
    ASSERT_EQ(bytes.packObject(root), int32_t(kList.size()));
    QELapi::Param* made = nullptr;
    ASSERT_EQ(bytes.unpackObject(made), int32_t(kList.size()));
    unpacked.reset(made);
  }
  ASSERT_EQ(unpacked->typeCode(), ParamListAccessor::kTypeCode);
  const QELapi::ParamList& list = *ParamList::asList(unpacked.get());
  EXPECT_EQ(intAt(list, "a"), 1);
  EXPECT_EQ(intAt(list, "sub/b"), 2);
  EXPECT_EQ(intAt(list, "ln"), 2);
  // Packing again gives the same bytes: an equal parameter.
  EXPECT_EQ(packed(*unpacked), packed(root));
}

TEST_F(NestedListTest, ListsInsidePlainListsAndArraysOutliveTheirStream) {
  HashedParamList plain;
  QELbase::ParamArray array;
  array.resize(2, 0, false);
  {
    std::stringstream file = memoryStream(contentFile(kList));
    ParamListAccessor root(&file, 8, 11, false);
    HashedParamList source;
    ASSERT_TRUE(source.add("inner", &root, true));
    array.setCopy(&root, 0, 0);
    std::stringstream plainBytes = memoryStream(Bytes());
    ASSERT_GE(source.toStream(plainBytes, 0), 0);
    std::stringstream arrayBytes = memoryStream(Bytes());
    ASSERT_GE(array.toStream(arrayBytes, 0), 0);
    array.clear(true);
    ASSERT_GT(plain.fromStream(plainBytes, 0, 12), 0);
    ASSERT_GT(array.fromStream(arrayBytes, 0, QELbase::ParamArray::kTypeCode), 0);
  }
  // Both streams are gone.
  EXPECT_EQ(intAt(plain, "inner/sub/b"), 2);
  EXPECT_EQ(intAt(plain, "inner/ln"), 2);
  const QELapi::ParamList* element = ParamList::asList(array.get(0));
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(intAt(*element, "a"), 1);
  EXPECT_EQ(intAt(*element, "sub/b"), 2);
}

TEST_F(NestedListTest, EveryKindPacksAndUnpacksToAnEqualParameter) {
  std::stringstream file = memoryStream(contentFile(kList));
  ParamListAccessor root(&file, 8, 11, false);
  HashedParamList plain;
  ASSERT_TRUE(plain.add("inner", &root, true));
  PrimParam<int> seven(7);
  ASSERT_TRUE(plain.add("seven", &seven, true));
  for (const QELapi::Param* param : std::initializer_list<const QELapi::Param*>{&root, &plain, &seven}) {
    const Bytes before = packed(*param);
    QELbase::ByteArray bytes;
    ASSERT_GE(bytes.packObject(*param), 0);
    QELapi::Param* made = nullptr;
    ASSERT_GE(bytes.unpackObject(made), 0);
    const Owned<QELapi::Param> unpacked(made);
    bytes.release(true);
    EXPECT_EQ(unpacked->typeCode(), param->typeCode());
    EXPECT_EQ(packed(*unpacked), before) << param->typeCode();
  }
}

// "p" is a plain list holding the indexed list "inner", whose links name
// "/t" and "../../t": both resolve against the file's root.
TEST_F(NestedListTest, LinksInAnIndexedListInsideAPlainListResolveFromTheRoot) {
  const Bytes inner = indexed({linkChild("abs", "/t"), linkChild("par", "../../t"), linkChild("sib", "own"),
                               intChild("own", 3)});
  Bytes plain;
  put32(plain, 1);
  const Bytes name = str8("inner");
  plain.insert(plain.end(), name.begin(), name.end());
  put32(plain, 17);
  plain.insert(plain.end(), inner.begin(), inner.end());
  std::stringstream file =
      memoryStream(contentFile(indexed({intChild("t", 7), Child{str8("p"), 12, plain}})));
  ParamListAccessor root(&file, 8, 11, false);
  EXPECT_EQ(intAt(root, "p/inner/abs"), 7);
  EXPECT_EQ(intAt(root, "p/inner/par"), 7);
  EXPECT_EQ(intAt(root, "p/inner/sib"), 3);
}

}  // namespace
