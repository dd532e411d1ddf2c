/*
 * Does the file and stream work of the tests: scratch folders, whole-file bytes, a parameter's
 * stored form and fixture paths.
 */
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>

namespace qeltest {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  for (;;) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("qeltest-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    // False means the folder already exists, so another name is tried; other failures throw and
    // end the loop.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> readFileBytes(const std::filesystem::path& file) {
  // A file that cannot be opened gives an empty vector, not an error.
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> written(const QELapi::Param& param) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  // A size mismatch fails the test, yet the bytes are still returned.
  EXPECT_EQ(param.toStream(out, 0), param.size());
  return bytesOf(out);
}

std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(QEL_SOURCE_DIR) / "tests" / "fixtures" / name;
}

}  // namespace qeltest
