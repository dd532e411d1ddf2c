/*
 * Checks that preview requests from three threads and path and file requests from the main thread
 * can share one API object. A single-threaded request first records the expected pixels, and the
 * threads then compare their own answers with them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "api/QELapiInternal.h"
#include "base/IdString.h"
#include "tests/TestSupport.h"
#include "tests/api/ApiTestSupport.h"

namespace {

constexpr const char* kWithPreview = "0x0102030405060708090A0B0C0D0E0F10";
constexpr const char* kWithout = "0x4E4F5052455649455700000000000001";

class ContentPreviewConcurrency : public apitest::ContentFolderTest {};

// A thumbnail loader asks for previews on threads of its own while the
// window's thread keeps using the same API object: every answer stays the
// one a single thread gets.
TEST_F(ContentPreviewConcurrency, PreviewsOnSeveralThreadsBesideOtherRequests) {
  apitest::ApiObject api;
  std::filesystem::copy_file(qeltest::fixture("content/preview.qel"), content / "preview.qel");
  apitest::writeContent(content / "plain.qel", 11, {{"contentName", "Plain"}}, kWithout);
  QELbase::IdString shown;
  shown.parse(kWithPreview);
  QELbase::IdString plain;
  plain.parse(kWithout);

  uint8_t* expected = nullptr;
  int32_t width = 0, height = 0;
  // The 12 bytes are 2 by 2 pixels of 3 bytes each.
  ASSERT_EQ(api->getContentPreview(&shown, &expected, true, &width, &height), 12);
  const std::vector<uint8_t> pixels(expected, expected + 12);
  QELbase::release(expected);

  // Threads count their mismatches here, and the test checks the total once after joining.
  std::atomic<int> failures{0};
  auto loader = [&] {
    for (int i = 0; i < 30; ++i) {
      uint8_t* got = nullptr;
      int32_t w = 0, h = 0;
      // The size checks come first, so the 12 bytes are read just when the call reported that
      // many.
      if (api->getContentPreview(&shown, &got, true, &w, &h) != 12 || w != 2 || h != 2 ||
          std::vector<uint8_t>(got, got + 12) != pixels)
        ++failures;
      QELbase::release(got);
      uint8_t* none = nullptr;
      // Content without a preview must give a negative result and leave the pointer null.
      if (api->getContentPreview(&plain, &none, true, &w, &h) >= 0 || none) ++failures;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) threads.emplace_back(loader);
  for (int i = 0; i < 30; ++i) {
    const QELbase::Owned<QELapi::TString> path(api->getContentPath(&plain));
    if (!path) {
      ++failures;
      continue;
    }
    const QELapi::TextRef file(*path);
    if (!QELbase::Owned<QELapi::ParamList>(api->readContentFile(&file))) ++failures;
  }
  // The loaders use this function's locals by reference, so they must end before it does.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
