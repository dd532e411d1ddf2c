/*
 * Checks links stored as text: how a link and the path of its base combine into an absolute path,
 * which links count as sibling names, and how a link is cloned, written and read back. The path
 * cases go through one helper and compare plain text. An empty result stands for a link that leads
 * to no entry.
 */
#include "paramtree/StreamSymLink.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/Allocation.h"
#include "tests/TestSupport.h"

namespace {

using qeltest::text;

std::string resolved(const char* link, const char* base) {
  const StreamSymLink symlink{TLabelArg(link)};
  // The label starts with a text of its own, so a resolve that fails without writing its result
  // shows up as "unchanged" instead of passing for an empty path.
  TLabel out("unchanged");
  EXPECT_EQ(symlink.resolve(&out, base), &out);
  return text(out);
}

struct ResolveCase {
  const char* link;
  const char* base;
  const char* expected;
};

class ResolveTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTest, GivesTheAbsolutePathOfTheEntry) {
  EXPECT_EQ(resolved(GetParam().link, GetParam().base), GetParam().expected)
      << GetParam().link << " from " << GetParam().base;
}

// Each leading ".." takes one name off the base: "../../z" from "/a/b/" drops b and a and gives
// "/z", while a third step has nothing left to drop and gives an empty path. A base with or
// without its final slash gives the same result. Links such as ".../w" and "..x" start with two
// dots without being a step, and resolve to nothing.
INSTANTIATE_TEST_SUITE_P(
    Links, ResolveTest,
    ::testing::Values(ResolveCase{"/c/d", "/a/b/", "/c/d"}, ResolveCase{"x", "/a/b/", "/a/b/x"},
                      ResolveCase{"x/y", "/a/b/", "/a/b/x/y"}, ResolveCase{"x", "/a/b", "/a/b/x"},
                      ResolveCase{"x", "", "x"}, ResolveCase{"x", "/", "/x"},
                      ResolveCase{"../y", "/a/b/", "/a/y"}, ResolveCase{"../../z", "/a/b/", "/z"},
                      ResolveCase{"../../../q", "/a/b/", ""}, ResolveCase{"..", "/a/b/", "/a"},
                      ResolveCase{"../..", "/a/b/", ""}, ResolveCase{"../", "/a/b/", "/a/"},
                      ResolveCase{".../w", "/a/b/", ""}, ResolveCase{"..x", "/a/b/", ""},
                      // ".." is a step only at the start.
                      ResolveCase{"../x/../y", "/a/b/", "/a/x/../y"}, ResolveCase{"../y", "/a/b", "/a/y"},
                      ResolveCase{"..", "/", ""}, ResolveCase{"", "/a/b/", ""}));

TEST(StreamSymLink, TellsSiblingNamesFromOtherPaths) {
  struct Case {
    const char* link;
    bool sibling;
  };
  // The start of the link decides: a slash or two dots rule it out, while a single dot or a slash
  // further on does not. The empty link counts as a sibling name although it resolves to nothing.
  const Case cases[] = {{"", true},      {"name", true}, {"a/b", true},   {".hidden", true},
                        {"/abs", false}, {"..", false},  {"../x", false}, {"...", false}};
  for (const Case& c : cases)
    EXPECT_EQ(StreamSymLink{TLabelArg(c.link)}.isSiblingName(), c.sibling) << c.link;
}

TEST(StreamSymLink, ResolvesWideTextsInTheWideForm) {
  // Only the link is wide, the base is narrow; the result must take the wide form to keep the Ω.
  const StreamSymLink link{TLabelArg(u"../\u03a9")};
  TLabel out;
  link.resolve(&out, "/a/b/");
  EXPECT_EQ(out.encoding(), QELapi::kWide);
  EXPECT_EQ(out, TLabelArg(u"/a/\u03a9"));
}

TEST(StreamSymLink, IsAStringOfCode50) {
  const StreamSymLink link{TLabelArg("../target")};
  EXPECT_EQ(link.typeCode(), 50u);
  EXPECT_EQ(text(link.typeName()), "StreamSymLink");
  const QELbase::Owned<QELapi::Param> copy(link.clone());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->typeCode(), 50u);
  EXPECT_EQ(text(static_cast<const TLabel&>(*copy)), "../target");

  // The stored form is the string record, read back as code 50.
  std::stringstream stream(std::string(3, 'x'), std::ios::in | std::ios::out | std::ios::binary);
  // The result is the number of bytes written, 13 for the nine characters and the four bytes
  // besides them, and does not include the offset of 3.
  ASSERT_EQ(link.toStream(stream, 3), 4 + 9);
  const QELbase::Owned<QELapi::Param> read(QELparam::createStreamSymLink(50));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->fromStream(stream, 3, 50), 13);
  EXPECT_EQ(text(static_cast<const TLabel&>(*read)), "../target");
  EXPECT_EQ(QELparam::createStreamSymLink(11), nullptr);
}

}  // namespace
