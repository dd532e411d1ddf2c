/*
 * Checks a parameter that carries no data: it has a type code and a name, but its size is 0, and
 * reading or writing it leaves binary streams untouched.
 */
#include "paramtree/NullParam.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/TLabel.h"
#include "qel/Creator.h"
#include "tests/TestSupport.h"

namespace {

using qeltest::HostCreator;
TEST(NullParam, IdentityAndClone) {
  NullParam value;
  EXPECT_EQ(value.typeCode(), 30u);
  EXPECT_EQ(value.size(), 0);
  EXPECT_STREQ(static_cast<const char*>(value.typeName().data()), "NullParam");
  QELbase::Owned<QELapi::Param> copy(value.clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->typeCode(), 30u);
  // Compares addresses, not text: the clone and the original must hand out the very same name
  // object.
  EXPECT_EQ(&copy->typeName(), &value.typeName());
}

TEST(NullParam, BinaryFormsTouchNoStreamAtAnyOffset) {
  // Offset 5 lies inside "abcdef", so a seek there would move the position away from 2.
  for (const int32_t offset : {0, 5, -1, 1 << 30}) {
    std::stringstream in("abcdef");
    in.seekg(2);
    NullParam value;
    EXPECT_EQ(value.fromStream(in, offset, 30), 0);
    EXPECT_EQ(in.tellg(), 2);
    EXPECT_TRUE(in.good());

    std::stringstream out;
    EXPECT_EQ(value.toStream(out, offset), 0);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(out.good());
  }
}

TEST(NullParam, TextIsACommentNamingTheClassAndReadsNothing) {
  std::ostringstream out;
  NullParam().writeText(out, 4, nullptr);
  EXPECT_EQ(out.str(), "# NullParam");
  HostCreator creator(false);
  NullParam value;
  EXPECT_TRUE(value.readText(creator));
}

}  // namespace
