/*
 * Writes content files into the content folder and asks the API object for their previews by
 * identifier. A stored image must come back with its size and pixel bytes. A file without a
 * preview, one whose preview entry is an integer, and an identifier that none of the files was
 * given must each return their own negative code and a null pixel pointer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "api/QELapiInternal.h"
#include "base/IdString.h"
#include "base/PrimParam.h"
#include "paramtree/ParamListCache.h"
#include "tests/TestSupport.h"
#include "tests/api/ApiTestSupport.h"

namespace {

constexpr const char* kWithPreview = "0x0102030405060708090A0B0C0D0E0F10";
constexpr const char* kWithout = "0x4E4F5052455649455700000000000001";
constexpr const char* kNotAnImage = "0x4E4F54494D4147450000000000000001";

QELbase::IdString idOf(const char* text) {
  QELbase::IdString id;
  id.parse(text);
  return id;
}

class ContentPreview : public apitest::ContentFolderTest {};

// preview.qel holds a 2 x 2 BMP preview under the identifier kWithPreview
// (tests/fixtures/content/make_golden.py writes it from the format's tables).
TEST_F(ContentPreview, LocatedContentGivesItsPreviewPixels) {
  apitest::ApiObject api;
  std::filesystem::copy_file(qeltest::fixture("content/preview.qel"), content / "preview.qel");
  apitest::writeContent(content / "plain.qel", 11, {{"contentName", "Plain"}}, kWithout);
  {
    ParamListCache root;
    auto* meta = QEL_NEW ParamListCache();
    auto* id = QEL_NEW QELbase::IdString();
    id->parse(kNotAnImage);
    meta->add("id", id, false);
    // The entry exists but holds an integer, so the lookup gets as far as its type and gives -20
    // instead of the -11 of a file without the entry.
    meta->add("preview", QEL_NEW PrimParam<int32_t>(3), false);
    root.add("metadata", meta, false);
    // The stream closes at the end of this block, so its buffered bytes are in the file before the
    // preview is asked for.
    std::fstream out(content / "odd.qel", std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    ASSERT_GT(root.writeContentFile(out, 11), 0);
  }
  const QELbase::IdString shown = idOf(kWithPreview);
  uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  // The result is the byte count: 2 x 2 pixels of 3 bytes make 12.
  ASSERT_EQ(api->getContentPreview(&shown, &pixels, true, &width, &height), 12);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 2);
  // Top row first, R G B: the BMP stores rows bottom-up in B G R.
  EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 12),
            (std::vector<uint8_t>{90, 80, 70, 120, 110, 100, 30, 20, 10, 60, 50, 40}));
  QELbase::release(pixels);

  struct Case {
    const char* id;
    int32_t result;
  };
  for (const Case& c : {Case{kWithout, -11}, Case{kNotAnImage, -20}, Case{"0x77", -17}}) {
    const QELbase::IdString id = idOf(c.id);
    // A pointer that is not null, so that the null check below proves the call resets it on
    // failure.
    pixels = reinterpret_cast<uint8_t*>(&width);
    EXPECT_EQ(api->getContentPreview(&id, &pixels, true, &width, &height), c.result) << c.id;
    EXPECT_EQ(pixels, nullptr);
  }
}

}  // namespace
