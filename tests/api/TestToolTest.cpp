// The test tool's usage text and its "--jpegsize" option.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/api/ApiTestSupport.h"

namespace {

using apitest::ApiObject;
using apitest::testFace;

// A file that cannot be opened gives an empty string, so a missing result fails the comparison
// instead of stopping the test.
std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Standard output while the tool runs.
class CapturedOutput {
 public:
  // Swapping the buffer returns the old one, which is kept for the destructor. m_text has to be
  // declared before m_previous, because its buffer is handed over while m_previous is initialized.
  CapturedOutput() : m_previous(std::cout.rdbuf(m_text.rdbuf())) {}
  // Gives the old buffer back before m_text is destroyed; otherwise std::cout would write into a
  // dead buffer.
  ~CapturedOutput() { std::cout.rdbuf(m_previous); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
  std::string text() const { return m_text.str(); }

 private:
  std::ostringstream m_text;
  std::streambuf* m_previous;
};

// Eleven lines for nine options, as -inj and -inj2 each continue on a second line.
const char* const kUsage =
    "\t--jpegsize [jpeg]\n"
    "\t-extract image alpha == prefixes for raw extracted texture files\n"
    "\t-suppEmpty == suppress empty lists\n"
    "\t-suppNonExtracted == suppress non extracted images\n"
    "\t-idxor [string] == XOR ID w/ this ID\n"
    "\t-inj [parent] [sibling] [key] [type] [value] == \n"
    "\t\tinject [key] [type] [value] after sibling in parent\n"
    "\t-inj2 [parent] [sibling] [key] [type] [prevalue] [postvalue] ==\n"
    "\t\tjust like inj, but value is prevalue + QEL_File_Name + postvalue\n"
    "\t-lockTexture [name] == add list of locked texture angles\n"
    "\t-af [arg_file] == use addition arguments in arg_file\n";

TEST(TestTool, PrintUsageWritesTheElevenOptionLines) {
  ApiObject api;
  std::ostringstream out;
  EXPECT_EQ(testFace(api.api)->printUsage(&out), &out);
  EXPECT_EQ(out.str(), kUsage);
  // The stream passed in is the result, so a null stream comes back as null and nothing is
  // written.
  EXPECT_EQ(testFace(api.api)->printUsage(nullptr), nullptr);
}

class JPegSize : public ::testing::Test {
 protected:
  std::string copy(const std::string& fixture, const std::string& name) {
    // The tool writes its result beside the image, so it works on a copy and the fixture folder
    // stays unchanged.
    std::filesystem::copy_file(qeltest::fixture(fixture), dir / name);
    return (dir / name).string();
  }
  std::string run(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv;
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    CapturedOutput output;
    testFace(api.api)->runTestTool(int32_t(argv.size()), argv.data());
    // The text is copied out before the capture ends with this scope.
    return output.text();
  }

  ApiObject api;
  qeltest::TempDir dir;
};

TEST_F(JPegSize, EachPairWritesTheSizeBesideItsJPeg) {
  const std::string colour = copy("images/baseline.jpg", "a.jpg");
  const std::string grey = copy("images/grey.jpg", "b.jpg");
  // An older result must be replaced, not appended to.
  std::ofstream(dir / "b.jpg.txt") << "stale";
  EXPECT_EQ(run({"--jpegsize", colour, "--jpegsize", grey}), "");
  EXPECT_EQ(fileText(colour + ".txt"), "61 45\n");
  EXPECT_EQ(fileText(grey + ".txt"), "61 45\n");
}

TEST_F(JPegSize, AnyOtherArgumentPrintsTheUsageAndProcessesNothing) {
  const std::string colour = copy("images/baseline.jpg", "a.jpg");
  // The first case starts with a valid pair and still leaves no text file, so all arguments are
  // checked before the first image is handled. Option names match by exact case, and the file must
  // follow its option.
  const std::vector<std::vector<std::string>> cases = {
      {"--jpegsize", colour, "-x"}, {"--jpegsize"}, {"--JPEGSIZE", colour}, {colour, "--jpegsize"}};
  for (const auto& arguments : cases) {
    EXPECT_EQ(run(arguments), std::string("USE:\n") + kUsage);
    EXPECT_FALSE(std::filesystem::exists(colour + ".txt"));
  }
  // No arguments at all is not an error: not even the usage is printed.
  EXPECT_EQ(run({}), "");
}

TEST_F(JPegSize, FilesThatAreNoJPegGetAMessageAndNoText) {
  const std::string notJPeg = (dir / "text.jpg").string();
  std::ofstream(notJPeg) << "plain text";
  const std::string missing = (dir / "absent.jpg").string();
  // A missing file, a file of plain text and a folder. None of them puts anything on standard
  // output, which is all that run() returns.
  EXPECT_EQ(run({"--jpegsize", missing, "--jpegsize", notJPeg, "--jpegsize", dir.path().string()}), "");
  EXPECT_FALSE(std::filesystem::exists(missing + ".txt"));
  EXPECT_FALSE(std::filesystem::exists(notJPeg + ".txt"));
}

}  // namespace
