/*
 * Checks the path rules and file calls of TLabel, first on plain strings and then on real files.
 * The string tests run their cases in both encodings, since the same rules must hold for 8-bit and
 * UTF-16 text. The file tests build backslash paths under a temporary folder with join, pass them
 * to TLabel, and look at the disk through std::filesystem by way of systemPath, so that the class
 * under test does not have to vouch for itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/TLabel.h"
#include "tests/TestSupport.h"

using QELapi::kNarrow;
using QELapi::kWide;

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kEncodings[] = {kNarrow, kWide};

TLabel inEncoding(const char* ascii, uint8_t encoding) {
  TLabel s(ascii);
  s.convertTo(encoding);
  return s;
}

// Converts a copy, so the caller's label keeps its encoding. A null label becomes an empty string,
// because a std::u16string must not be built from a null pointer.
std::u16string wideOf(const TLabel& s) {
  TLabel copy(s);
  return copy.data() ? std::u16string(copy.toWide()) : std::u16string();
}

// The library's form of a folder: UTF-16 with backslashes.
TLabel libraryPath(const fs::path& path) {
  std::u16string text = path.u16string();
  std::replace(text.begin(), text.end(), u'/', u'\\');
  return TLabel(text.c_str());
}

// An empty name leaves just the separator at the end, which is how the tests get a folder path
// with a trailing backslash.
TLabel join(const TLabel& folder, const char16_t* name) {
  TLabel path(folder);
  path.appendSeparated(name, "\\");
  return path;
}

// Outside Windows a backslash is an ordinary file name character, so the separators have to be
// turned back before the path is used.
fs::path systemPath(const TLabel& path) {
  std::u16string text = wideOf(path);
#ifndef _WIN32
  std::replace(text.begin(), text.end(), u'\\', u'/');
#endif
  return fs::path(text);
}

struct NormalizeCase {
  const char* path;
  const char* expected;
};

const NormalizeCase kNormalizeCases[] = {
    {"c:", "c:\\"},
    {"c:\\", "c:\\"},
    {"c:\\dir\\", "c:\\dir"},
    {"c:\\dir", "c:\\dir"},
    {"dir\\", "dir"},
    {"dir\\\\", "dir\\"},
    {"", ""},
    {"\\\\server\\share", "\\\\server\\share\\"},
    {"\\\\server\\share\\", "\\\\server\\share\\"},
    {"\\\\server\\share\\dir\\", "\\\\server\\share\\dir"},
    {"\\\\server\\share\\dir", "\\\\server\\share\\dir"},
    {"\\\\server\\", "\\\\server"},
    {"\\\\server", "\\\\server"},
};

TEST(TLabelPath, NormalizeShapesPathsForTheStatusQuery) {
  for (const NormalizeCase& c : kNormalizeCases) {
    for (uint8_t encoding : kEncodings) {
      TLabel path = inEncoding(c.path, encoding);
      TLabel::normalizeDirectoryPath(path);
      EXPECT_TRUE(path == c.expected) << c.path << " gave " << std::string(path.narrowText(true));
      EXPECT_EQ(path.encoding(), encoding);
    }
  }
  TLabel null;
  TLabel::normalizeDirectoryPath(null);
  EXPECT_EQ(null.data(), nullptr);
}

// A drive letter counts only with a backslash after the colon, as c:dir depends on that drive's
// current folder and \dir on the current drive.
TEST(TLabelPath, AbsolutePathsAreSharesAndDriveRoots) {
  const std::pair<const char*, bool> cases[] = {
      {"\\\\server\\share", true},
      {"\\\\", true},
      {"c:\\", true},
      {"c:\\dir", true},
      {"c:", false},
      {"c:dir", false},
      {"\\dir", false},
      {"dir\\f", false},
      {"", false},
  };
  for (const auto& [path, absolute] : cases) {
    for (uint8_t encoding : kEncodings)
      EXPECT_EQ(TLabel::isAbsolutePath(inEncoding(path, encoding)), absolute) << path;
  }
  EXPECT_FALSE(TLabel::isAbsolutePath(TLabel()));
}

// The member order matters: temp has to exist before the initializer of root asks it for its path.
class TLabelFiles : public ::testing::Test {
 protected:
  qeltest::TempDir temp;
  TLabel root = libraryPath(temp.path());
};

TEST_F(TLabelFiles, UnicodePathsReachTheSystemInFull) {
  TLabel folder = join(root, u"Данные 資料");
  ASSERT_TRUE(TLabel::makeDirectory(folder));
  EXPECT_TRUE(fs::is_directory(systemPath(folder)));
  // A directory written with a trailing backslash still exists.
  TLabel withSlash = join(folder, u"");
  EXPECT_TRUE(TLabel::fileExists(withSlash));
  EXPECT_TRUE(TLabel::isDirectory(withSlash));

  TLabel file = join(folder, u"\u263A.qel");
  std::ofstream out;
  ASSERT_TRUE(TLabel::openOut(out, file, std::ios::out | std::ios::binary));
  out << "content";
  out.close();
  EXPECT_EQ(qeltest::readFileBytes(systemPath(file)).size(), 7u);
  EXPECT_TRUE(TLabel::fileExists(file));
  EXPECT_FALSE(TLabel::isDirectory(file));

  // Cuts the seven bytes of "content" to four, so the later reads expect "cont".
  ASSERT_TRUE(TLabel::setFileSize(file, 4));
  std::fstream both;
  ASSERT_TRUE(TLabel::openInOut(both, file, std::ios::in | std::ios::out | std::ios::binary));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(both), {}), "cont");
  both.close();

  TLabel renamed = join(folder, u"\u00E9t\u00E9 \u263A.qel");
  ASSERT_TRUE(TLabel::renameFile(file, renamed));
  EXPECT_FALSE(TLabel::fileExists(file));
  std::ifstream in;
  ASSERT_TRUE(TLabel::openIn(in, renamed, std::ios::in | std::ios::binary));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "cont");
  in.close();
  EXPECT_TRUE(TLabel::removeFile(renamed));
  EXPECT_FALSE(fs::exists(systemPath(renamed)));
}

// The new name has no 8-bit form, so narrowing it to match the old path would lose it.
TEST_F(TLabelFiles, RenameWithAnEightBitOldPathAndAWideNewPath) {
  qeltest::writeFileBytes(temp.path() / "old.txt", {1, 2});
  TLabel oldPath = join(root, u"old.txt");
  oldPath.convertTo(kNarrow);
  TLabel newPath = join(root, u"\u65B0.txt");
  ASSERT_TRUE(TLabel::renameFile(oldPath, newPath));
  EXPECT_EQ(qeltest::readFileBytes(systemPath(newPath)), (std::vector<uint8_t>{1, 2}));
  // The target exists now: a rename never replaces it.
  qeltest::writeFileBytes(temp.path() / "other.txt", {3});
  EXPECT_FALSE(TLabel::renameFile(join(root, u"other.txt"), newPath));
  EXPECT_EQ(qeltest::readFileBytes(systemPath(newPath)), (std::vector<uint8_t>{1, 2}));
}

TEST_F(TLabelFiles, OpenInSharesAFileThatIsOpenForWriting) {
  TLabel log = join(root, u"exit.log");
  std::ofstream writer;
  ASSERT_TRUE(TLabel::openOut(writer, log, std::ios::out | std::ios::app | std::ios::binary));
  // The flush is needed because the reader sees just what has left the writer's own buffer; binary
  // mode keeps the line ending as written.
  writer << "record\r\n" << std::flush;
  std::ifstream reader;
  ASSERT_TRUE(TLabel::openIn(reader, log, std::ios::in | std::ios::binary));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "record\r\n");
  std::ofstream second;
  EXPECT_TRUE(TLabel::openOut(second, log, std::ios::out | std::ios::app | std::ios::binary));
}

TEST_F(TLabelFiles, RemoveDirectoryTakesTheWholeTree) {
  TLabel tree = join(root, u"tree");
  fs::create_directories(systemPath(join(tree, u"a\\b")));
  qeltest::writeFileBytes(systemPath(join(tree, u"a\\b\\deep.bin")), {1});
  qeltest::writeFileBytes(systemPath(join(tree, u"top.bin")), {2});
  // The call meant for files refuses a folder, and the second removeDirectory below fails because
  // nothing is left to remove.
  EXPECT_FALSE(TLabel::removeFile(tree));
  EXPECT_TRUE(TLabel::removeDirectory(tree));
  EXPECT_FALSE(fs::exists(systemPath(tree)));
  EXPECT_FALSE(TLabel::removeDirectory(tree));
}

TEST_F(TLabelFiles, WorkingDirectoryRoundTrip) {
  TLabel saved(TLabel::currentDirectory());
  ASSERT_NE(saved.data(), nullptr);
  EXPECT_EQ(saved.encoding(), kWide);
  EXPECT_GE(saved.capacity(), 512u);
  TLabel folder = join(root, u"\u0440\u0430\u0431\u043E\u0442\u0430");
  ASSERT_TRUE(TLabel::makeDirectory(folder));
  ASSERT_TRUE(TLabel::changeDirectory(folder));
  TLabel now(TLabel::currentDirectory());
  // The working directory belongs to the whole process, so it is put back before the comparison.
  // That one uses equivalent because links can give one folder two spellings.
  ASSERT_TRUE(TLabel::changeDirectory(saved));
  EXPECT_TRUE(fs::equivalent(systemPath(now), systemPath(folder)));
}

TEST_F(TLabelFiles, NullPathsAndPathsWithoutEncodingFail) {
  const TLabel null;
  // Has a character pointer but encoding 0, so a null check alone would not reject it.
  const TLabel noEncoding(0, const_cast<char*>("x"), 0, false);
  for (const TLabel* path : {&null, &noEncoding}) {
    EXPECT_FALSE(TLabel::fileExists(*path));
    EXPECT_FALSE(TLabel::isDirectory(*path));
    EXPECT_FALSE(TLabel::changeDirectory(*path));
    EXPECT_FALSE(TLabel::makeDirectory(*path));
    EXPECT_FALSE(TLabel::removeFile(*path));
    EXPECT_FALSE(TLabel::removeDirectory(*path));
    EXPECT_FALSE(TLabel::renameFile(*path, join(root, u"x")));
    EXPECT_FALSE(TLabel::renameFile(join(root, u"x"), *path));
    EXPECT_FALSE(TLabel::setFileSize(*path, 1));
    std::ifstream in;
    EXPECT_FALSE(TLabel::openIn(in, *path, std::ios::in));
  }
  EXPECT_FALSE(TLabel::fileExists(""));
  // Resizing must not create a missing file, which the next check confirms.
  EXPECT_FALSE(TLabel::setFileSize(join(root, u"missing"), 1));
  EXPECT_FALSE(fs::exists(temp.path() / "missing"));
}

TEST_F(TLabelFiles, NormalisingNeverChangesTheCallersString) {
  TLabel folder = join(root, u"kept");
  ASSERT_TRUE(TLabel::makeDirectory(folder));
  std::u16string text = wideOf(folder) + u"\\";
  // Borrows the buffer of text, so a trailing backslash removed in place rather than on a copy
  // would show up there.
  const TLabel view(kWide, text.data(), 0, false);
  EXPECT_TRUE(TLabel::isDirectory(view));
  EXPECT_EQ(text, wideOf(folder) + u"\\");
  EXPECT_EQ(view.data(), text.data());
}

#ifdef _WIN32
// To Windows, C: alone means the current folder of that drive, so it has to become the root path
// before the query.
TEST(TLabelPathWindows, DriveLettersTestTheDriveRoot) {
  EXPECT_TRUE(TLabel::fileExists("C:"));
  EXPECT_TRUE(TLabel::isDirectory(u"C:"));
  EXPECT_TRUE(TLabel::isDirectory("c:\\"));
}
#else
TEST_F(TLabelFiles, EightBitPathsAreTheSystemsOwnBytes) {
  // On POSIX an 8-bit path holds the bytes of the file name: here UTF-8.
  qeltest::writeFileBytes(temp.path() / "caf\xC3\xA9", {5});
  // C3 A9 is the UTF-8 form of U+00E9. Widening the bytes one by one would name another file, so
  // they must reach the system unchanged, and the UTF-16 path must encode to the same two bytes.
  TLabel narrow = join(root, u"");
  narrow.convertTo(kNarrow);
  narrow.append("caf\xC3\xA9");
  EXPECT_TRUE(TLabel::fileExists(narrow));
  EXPECT_TRUE(TLabel::fileExists(join(root, u"caf\u00E9")));
}
#endif

}  // namespace
