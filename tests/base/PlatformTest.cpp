/*
 * Checks the platform layer by doing a job through it and then asking the standard library or the
 * operating system what really happened. Library paths are UTF-16 with backslashes: the fixture
 * tests build them with join under the folder held in root, and systemPath turns them into the
 * system's form when a test prepares or inspects the disk without the layer. The plain tests cover
 * threads, random bytes, modules, libraries, registry, locale and sockets. The working directory
 * and the environment belong to the whole process, so the tests that change them save the old
 * state and put it back.
 */
#include "base/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestSupport.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;
namespace platform = QELbase::platform;
using QELbase::U16String;

namespace {

// Library paths: the folder of the test's own temporary directory, written
// with backslashes as the library writes them.
U16String libraryPath(const fs::path& path) {
  std::u16string text = path.u16string();
  std::replace(text.begin(), text.end(), u'/', u'\\');
  return U16String(text.begin(), text.end());
}

// Puts one backslash between the parts and does not look for one already at the end of folder. The
// name may hold backslashes itself, which is how nested paths such as a\b\c are made.
U16String join(const U16String& folder, std::u16string_view name) { return folder + u'\\' + U16String(name); }

// The same path as the standard library sees it, to check the system's names
// independently of the layer under test.
fs::path systemPath(const U16String& path) {
  std::u16string text(path.begin(), path.end());
#ifndef _WIN32
  // On POSIX a backslash is an ordinary character in a name, so without this the whole path would
  // be taken as one long name. Windows accepts the backslash as a separator.
  std::replace(text.begin(), text.end(), u'\\', u'/');
#endif
  return fs::path(text);
}

// Reads raw bytes from the current position to the end, white space included. The stream is then
// used up, so a second call on it would give an empty string.
std::string readAll(std::ifstream& in) { return std::string(std::istreambuf_iterator<char>(in), {}); }

// The framework builds a new fixture for each test, so tests never see each other's files. The
// order of the members matters: root is computed from temp and must be declared after it.
class PlatformTest : public ::testing::Test {
 protected:
  qeltest::TempDir temp;
  U16String root = libraryPath(temp.path());
};

// Names from several scripts, one outside the basic plane (a surrogate pair).
constexpr std::u16string_view kNames[] = {u"Данные", u"資料フォルダ", u"café ñ", u"\U0001F600 smile"};

// Takes one file through its life for each name: make, write, rename, shrink, read, remove. Each
// step needs the state left by the one before, hence ASSERT where going on would make no sense.
TEST_F(PlatformTest, NonLatinNamesRoundTripThroughEveryFileCall) {
  for (std::u16string_view name : kNames) {
    SCOPED_TRACE(fs::path(std::u16string(name)).string());
    U16String folder = join(root, name);
    ASSERT_TRUE(platform::makeDirectory(folder.c_str()));
    EXPECT_TRUE(platform::isDirectory(folder.c_str()));
    EXPECT_TRUE(fs::is_directory(systemPath(folder)));

    U16String file = join(folder, U16String(name) + u".txt");
    std::ofstream out;
    ASSERT_TRUE(platform::openFile(out, file.c_str(), std::ios::out | std::ios::binary));
    out << "payload";
    // Closing flushes the stream's buffer. Before that the seven bytes of "payload" might not be
    // on disk, and the size check below would fail.
    out.close();
    EXPECT_TRUE(platform::fileExists(file.c_str()));
    EXPECT_FALSE(platform::isDirectory(file.c_str()));
    EXPECT_EQ(qeltest::readFileBytes(systemPath(file)).size(), 7u);

    // The arrow puts a further non-ASCII character in front, so the target of the rename is
    // converted as well as its source.
    U16String renamed = join(folder, u"→" + U16String(name));
    ASSERT_TRUE(platform::renameFile(file.c_str(), renamed.c_str()));
    EXPECT_FALSE(platform::fileExists(file.c_str()));
    // Cutting seven bytes to three must keep the start of the file, so "payload" becomes "pay".
    ASSERT_TRUE(platform::setFileSize(renamed.c_str(), 3));
    std::ifstream in;
    ASSERT_TRUE(platform::openFile(in, renamed.c_str(), std::ios::in | std::ios::binary));
    EXPECT_EQ(readAll(in), "pay");
    // Windows may refuse to delete an open file, or keep its name until the last handle closes, so
    // the reader is closed before the removal.
    in.close();

    EXPECT_TRUE(platform::removeFile(renamed.c_str()));
    EXPECT_FALSE(fs::exists(systemPath(renamed)));
    EXPECT_TRUE(platform::removeDirectoryTree(folder.c_str()));
    EXPECT_FALSE(fs::exists(systemPath(folder)));
  }
}

// Read handles name the same files as the standard library, whatever the
// script and on both sides of the length that the POSIX edge converts on
// its stack.
TEST_F(PlatformTest, ReadHandlesOpenThePathsTheSystemNames) {
  std::vector<U16String> folders{u"plain", u"two\\levels"};
  for (std::u16string_view name : kNames) folders.push_back(U16String(name));
#ifndef _WIN32
  // Made of one-byte characters, so 200 units stay within the 255-byte limit that common POSIX
  // file systems set for one name.
  const U16String longName(200, u'l');
  folders.push_back(longName);
  folders.push_back(longName + u"\\" + U16String(kNames[0]));
  // Whole paths of 255 and 256 units (the folder's name and the file's, two
  // separators and "data.bin"), plain and with a last unit of another script.
  for (const size_t units : {255u, 256u}) {
    // The 10 stands for two separators and the eight characters of "data.bin". With a root of 20
    // units and a target of 255, edge gets 225 characters: 20 + 1 + 225 + 1 + 8 = 255. The root
    // has to be shorter than units - 10, or the unsigned subtraction wraps round.
    const U16String edge(units - root.size() - 10, u'e');
    folders.push_back(edge);
    // Swapping one e for é keeps the length in UTF-16 units but adds a byte in UTF-8, so a path of
    // 255 units takes at least 256 bytes. This separates a limit counted in units from one counted
    // in bytes.
    folders.push_back(edge.substr(1) + u"é");
  }
#endif
  const std::vector<uint8_t> bytes{9, 8, 7, 6, 5};
  for (const U16String& folder : folders) {
    const U16String file = join(join(root, folder), u"data.bin");
    SCOPED_TRACE(systemPath(file).string());
    // Makes missing parents too, which the two-level names need, and accepts folders that an
    // earlier round has already made.
    fs::create_directories(systemPath(join(root, folder)));
    qeltest::writeFileBytes(systemPath(file), bytes);
    const platform::ReadHandle handle = platform::openReadHandle(file.c_str());
    ASSERT_NE(handle, platform::kNoReadHandle);
    uint8_t got[8] = {};
    // Offset 1 in a file of five bytes leaves four, so asking for eight gives a short count and
    // not an error. The bytes got are 8, 7, 6, 5, which is why got[0] is 8 and got[3] is 5.
    EXPECT_EQ(platform::readFileAt(handle, 1, got, sizeof got), 4);
    EXPECT_EQ(got[0], 8);
    EXPECT_EQ(got[3], 5);
    EXPECT_EQ(platform::readHandleSize(handle), 5);
    platform::closeReadHandle(handle);
    // The folder exists here and the file does not, so the refusal comes from the file name alone.
    EXPECT_EQ(platform::openReadHandle(join(join(root, folder), u"missing.bin").c_str()),
              platform::kNoReadHandle);
  }
  EXPECT_EQ(platform::openReadHandle(nullptr), platform::kNoReadHandle);
}

// Nothing named "missing" is ever made, so each call on it must say no. Removal counts too: a tree
// that was not there is a failure, not a success with nothing to do.
TEST_F(PlatformTest, FailuresAreReportedNotFaked) {
  U16String missing = join(root, u"missing");
  EXPECT_FALSE(platform::fileExists(missing.c_str()));
  EXPECT_FALSE(platform::isDirectory(missing.c_str()));
  EXPECT_FALSE(platform::changeDirectory(missing.c_str()));
  EXPECT_FALSE(platform::removeFile(missing.c_str()));
  EXPECT_FALSE(platform::removeDirectoryTree(missing.c_str()));
  EXPECT_FALSE(platform::renameFile(missing.c_str(), join(root, u"other").c_str()));
  // Setting the size of a missing file does not create it.
  EXPECT_FALSE(platform::setFileSize(missing.c_str(), 10));
  EXPECT_FALSE(fs::exists(systemPath(missing)));
  std::ifstream in;
  EXPECT_FALSE(platform::openFile(in, missing.c_str(), std::ios::in));
  // The parent does not exist. A call that quietly made the missing parents would return true
  // here.
  EXPECT_FALSE(platform::makeDirectory(join(missing, u"child").c_str()));

  // Null paths get the ordinary failure answer, so callers may pass them on without a check of
  // their own.
  EXPECT_FALSE(platform::fileExists(nullptr));
  EXPECT_FALSE(platform::makeDirectory(nullptr));
  EXPECT_FALSE(platform::removeDirectoryTree(nullptr));
  EXPECT_FALSE(platform::renameFile(nullptr, missing.c_str()));
  EXPECT_FALSE(platform::openFile(in, nullptr, std::ios::in));
  EXPECT_EQ(platform::loadLibrary(nullptr), nullptr);

  // A file is not a tree.
  U16String file = join(root, u"plain");
  qeltest::writeFileBytes(systemPath(file), {1});
  EXPECT_FALSE(platform::removeDirectoryTree(file.c_str()));
  EXPECT_TRUE(fs::exists(systemPath(file)));
}

// The POSIX rename call replaces an existing target without a word, so the layer has to prevent
// that itself. The two files differ in content and length, which shows whether b was touched, and
// a must still be there after the refusal.
TEST_F(PlatformTest, RenameNeverReplacesAnExistingFile) {
  U16String a = join(root, u"a"), b = join(root, u"b");
  qeltest::writeFileBytes(systemPath(a), {1});
  qeltest::writeFileBytes(systemPath(b), {2, 2});
  EXPECT_FALSE(platform::renameFile(a.c_str(), b.c_str()));
  EXPECT_EQ(qeltest::readFileBytes(systemPath(b)), (std::vector<uint8_t>{2, 2}));
  EXPECT_TRUE(platform::fileExists(a.c_str()));
}

TEST_F(PlatformTest, SetFileSizeGrowsWithZerosAndShrinks) {
  U16String file = join(root, u"sized");
  qeltest::writeFileBytes(systemPath(file), {7, 7});
  // Growing from two bytes to five keeps 7, 7 and adds three zero bytes.
  ASSERT_TRUE(platform::setFileSize(file.c_str(), 5));
  EXPECT_EQ(qeltest::readFileBytes(systemPath(file)), (std::vector<uint8_t>{7, 7, 0, 0, 0}));
  ASSERT_TRUE(platform::setFileSize(file.c_str(), 0));
  EXPECT_TRUE(qeltest::readFileBytes(systemPath(file)).empty());
}

// The four streams stay open together. On Windows each open states what it shares with others, so
// one stream that refused sharing would make a later open fail.
TEST_F(PlatformTest, OpenFilesShareWithOtherReadersAndWriters) {
  U16String file = join(root, u"shared.log");
  std::ofstream writer;
  ASSERT_TRUE(platform::openFile(writer, file.c_str(), std::ios::out | std::ios::binary));
  // Without the flush the text could stay in the writer's own buffer, where the other streams
  // cannot see it.
  writer << "first" << std::flush;

  std::ifstream reader;
  ASSERT_TRUE(platform::openFile(reader, file.c_str(), std::ios::in | std::ios::binary));
  EXPECT_EQ(readAll(reader), "first");

  std::ofstream appender;
  // The app flag matters: out alone would empty the file, while with it "+more" lands after
  // "first".
  ASSERT_TRUE(platform::openFile(appender, file.c_str(), std::ios::out | std::ios::app | std::ios::binary));
  appender << "+more" << std::flush;
  std::fstream both;
  // Opening with in and out together needs an existing file and does not truncate it, so the text
  // of both writers is read back.
  ASSERT_TRUE(platform::openFile(both, file.c_str(), std::ios::in | std::ios::out | std::ios::binary));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(both), {}), "first+more");
}

// A folder can be removed only when it is empty, so the contents must go first. The tree mixes
// files at three depths with an empty folder, and the parent of the tree must survive.
TEST_F(PlatformTest, TreeRemovalTakesNestedFoldersDeepestFirst) {
  U16String tree = join(root, u"tree");
  fs::create_directories(systemPath(join(tree, u"a\\b\\c")));
  fs::create_directories(systemPath(join(tree, u"empty")));
  qeltest::writeFileBytes(systemPath(join(tree, u"top.bin")), {1});
  qeltest::writeFileBytes(systemPath(join(tree, u"a\\b\\c\\deep.bin")), {2});
  qeltest::writeFileBytes(systemPath(join(tree, u"a\\mid.bin")), {3});
  EXPECT_TRUE(platform::removeDirectoryTree(tree.c_str()));
  EXPECT_FALSE(fs::exists(systemPath(tree)));
  EXPECT_TRUE(fs::exists(temp.path()));
}

// A link inside the tree to a folder outside it, and a tree reached through a
// link. Made by the system's own calls; false when this system cannot.
bool makeDirectoryLink(const fs::path& link, const fs::path& target) {
#ifdef _WIN32
  // Wine 8 answers success without making the link, so check what exists.
  ::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  DWORD attributes = ::GetFileAttributesW(link.c_str());
  // The first test is needed because INVALID_FILE_ATTRIBUTES has all bits set: for a missing path
  // the reparse bit would look set as well.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
  std::error_code ec;
  fs::create_directory_symlink(target, link, ec);
  return !ec;
#endif
}

// The link sits inside the tree and leads to a folder beside it. A removal that walked through it
// would delete precious.bin, so that file is read back after each removal.
TEST_F(PlatformTest, TreeRemovalNeverFollowsALinkOutOfTheTree) {
  U16String outside = join(root, u"outside");
  U16String tree = join(root, u"tree");
  fs::create_directories(systemPath(join(outside, u"keep")));
  qeltest::writeFileBytes(systemPath(join(outside, u"keep\\precious.bin")), {9});
  fs::create_directories(systemPath(join(tree, u"sub")));
  if (!makeDirectoryLink(systemPath(join(tree, u"sub\\link")), systemPath(outside))) {
    GTEST_SKIP() << "this system cannot make directory links (Wine 8 has no reparse points)";
  }
  qeltest::writeFileBytes(systemPath(join(tree, u"sub\\file.bin")), {1});

  EXPECT_TRUE(platform::removeDirectoryTree(tree.c_str()));
  EXPECT_FALSE(fs::exists(systemPath(tree)));
  EXPECT_EQ(qeltest::readFileBytes(systemPath(join(outside, u"keep\\precious.bin"))),
            (std::vector<uint8_t>{9}));

  // A path that is itself a link: the link goes, its target stays.
  U16String link = join(root, u"link");
  ASSERT_TRUE(makeDirectoryLink(systemPath(link), systemPath(outside)));
  EXPECT_TRUE(platform::removeDirectoryTree(link.c_str()));
  // symlink_status looks at the link itself. Plain fs::exists follows links, so a leftover link
  // whose target had been deleted would pass as gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(systemPath(link))));
  EXPECT_TRUE(fs::exists(systemPath(join(outside, u"keep\\precious.bin"))));
}

TEST_F(PlatformTest, WorkingDirectoryFollowsChangesIntoNonLatinFolders) {
  std::optional<U16String> saved = platform::currentDirectory();
  ASSERT_TRUE(saved);
  EXPECT_TRUE(platform::isDirectory(saved->c_str()));
  U16String folder = join(root, u"рабочая");
  ASSERT_TRUE(platform::makeDirectory(folder.c_str()));
  ASSERT_TRUE(platform::changeDirectory(folder.c_str()));
  std::optional<U16String> now = platform::currentDirectory();
  // Goes back before the checks on now, because a failed ASSERT leaves the test at once and later
  // tests would run in a folder that the fixture deletes.
  ASSERT_TRUE(platform::changeDirectory(saved->c_str()));
  ASSERT_TRUE(now);
  // Compares the folders on disk and not their spelling, since the system may report another path
  // to the same place, for example when the temporary folder is reached through a link.
  EXPECT_TRUE(fs::equivalent(systemPath(*now), systemPath(folder)));
  EXPECT_EQ(now->find(u'/'), U16String::npos) << "paths come back with backslashes";
}

TEST(Platform, EightBitPathsNameWhatTheSystemsEightBitCallsWould) {
  EXPECT_EQ(platform::pathFromNarrow("dir\\file.txt"), u"dir\\file.txt");
  EXPECT_EQ(platform::pathFromNarrow(""), u"");
  // Null gives the same empty path as an empty string.
  EXPECT_EQ(platform::pathFromNarrow(nullptr), u"");
#ifndef _WIN32
  // UTF-8 names decode; a byte that is no UTF-8 survives the trip back.
  EXPECT_EQ(platform::pathFromNarrow("caf\xC3\xA9"), u"café");
  qeltest::TempDir temp;
  // A lone E9 starts a UTF-8 sequence that never continues, so it cannot be decoded. The wide path
  // has to carry the byte in such a way that openFile can restore it, and the check below looks
  // for that exact byte in the name on disk.
  U16String file = libraryPath(temp.path()) + u'\\' + platform::pathFromNarrow("caf\xE9");
  std::ofstream out;
  ASSERT_TRUE(platform::openFile(out, file.c_str(), std::ios::out));
  out.close();
  EXPECT_TRUE(fs::exists(temp.path() / "caf\xE9"));
#endif
}

TEST(Platform, ThreadIdsAreStablePerThreadAndDistinct) {
  uint64_t mine = platform::currentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(platform::currentThreadId(), mine);
  uint64_t other = 0;
  // Joining first makes it sound to read other without a lock. The calling thread is still alive
  // meanwhile, so the system cannot give its id to the new one.
  std::thread([&] { other = platform::currentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
}

TEST(Platform, RandomBytesDifferBetweenCalls) {
  uint8_t a[32] = {}, b[32] = {};
  ASSERT_TRUE(platform::fillRandom(a, sizeof(a)));
  ASSERT_TRUE(platform::fillRandom(b, sizeof(b)));
  EXPECT_NE(std::memcmp(a, b, sizeof(a)), 0);
  // Catches a first call that reports success but leaves the buffer at its initial zeros: the
  // comparison above would still pass if the second call filled b.
  EXPECT_TRUE(std::any_of(std::begin(a), std::end(a), [](uint8_t v) { return v != 0; }));
  EXPECT_TRUE(platform::fillRandom(nullptr, 0));
}

TEST(Platform, ModuleFileIsTheProgramHoldingTheLibraryCode) {
  U16String file = platform::moduleFile();
  U16String folder = platform::moduleFolder();
  ASSERT_FALSE(file.empty());
  EXPECT_TRUE(platform::fileExists(file.c_str()));
  EXPECT_TRUE(platform::isDirectory(folder.c_str()));
  // Compares one character more than the folder's length, so the folder must be an exact prefix of
  // the file and come without a backslash at its end.
  EXPECT_EQ(file.compare(0, folder.size() + 1, folder + u'\\'), 0);
  // Statically linked into this test program.
  EXPECT_NE(systemPath(file).filename().string().find("PlatformTest"), std::string::npos);
}

TEST(Platform, LibrariesLoadAndResolveSymbols) {
#ifdef _WIN32
  const char16_t* name = u"kernel32.dll";
  const char* symbol = "GetCurrentThreadId";
#else
  const char16_t* name = u"libc.so.6";
  const char* symbol = "gettid";
#endif
  void* library = platform::loadLibrary(name);
  ASSERT_NE(library, nullptr);
  void* address = platform::findSymbol(library, symbol);
  ASSERT_NE(address, nullptr);
  auto function = reinterpret_cast<unsigned (*)()>(reinterpret_cast<void (*)()>(address));
  // Calling the symbol shows that the address is the right function, not just a non-null pointer:
  // it must return the same thread id as the layer.
  EXPECT_EQ(uint64_t(function()), platform::currentThreadId());
  EXPECT_EQ(platform::findSymbol(library, "noSuchSymbolAnywhere"), nullptr);
  platform::freeLibrary(library);
  // Freeing null must simply return.
  platform::freeLibrary(nullptr);
  EXPECT_EQ(platform::loadLibrary(u"no-such-library-qel.dll"), nullptr);
}

TEST(Platform, RegistryAnswersOnlyOnWindows) {
  const char16_t* key = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  // A missing value, a missing key and a null key each give an empty optional, and this holds on
  // both kinds of system.
  EXPECT_FALSE(platform::machineRegistryString(key, u"NoSuchValueQel"));
  EXPECT_FALSE(platform::machineRegistryString(u"SOFTWARE\\NoSuchKeyQel", u"x"));
  EXPECT_FALSE(platform::machineRegistryString(nullptr, u"x"));
#ifdef _WIN32
  std::optional<U16String> root = platform::machineRegistryString(key, u"SystemRoot");
  ASSERT_TRUE(root);
  EXPECT_TRUE(platform::isDirectory(root->c_str()));
  // A value that is not a string.
  EXPECT_FALSE(platform::machineRegistryString(
      u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management", u"ClearPageFileAtShutdown"));
#endif
}

TEST(Platform, LocaleAndVersionAnswerFromTheSystem) {
  platform::SystemVersion version = platform::systemVersion();
  EXPECT_GT(version.major, 0u);
#ifdef _WIN32
  EXPECT_NE(platform::userInterfaceLanguageId(), 0);
  EXPECT_NE(platform::userDefaultLocaleId(), 0u);
  U16String language = platform::defaultLocaleLanguageText();
  ASSERT_EQ(language.size(), 4u);
  EXPECT_TRUE(std::all_of(language.begin(), language.end(), [](char16_t c) { return std::isxdigit(c); }));
  // The four characters are hexadecimal digits of the low 16 bits of the locale id, with leading
  // zeros kept: an id of 0x0409 reads "0409".
  EXPECT_EQ(std::stoul(std::string(language.begin(), language.end()), nullptr, 16),
            platform::userDefaultLocaleId() & 0xFFFF);
#else
  EXPECT_EQ(platform::userInterfaceLanguageId(), 0);
  EXPECT_TRUE(platform::defaultLocaleLanguageText().empty());
#endif
}

#ifndef _WIN32
// The program never calls setlocale, so the name comes from the environment.
TEST(Platform, PosixLocaleNameComesFromTheEnvironmentInOrder) {
  // One setting of the three variables, with null for unset. The first one that is neither unset
  // nor empty decides, in the order all, messages, lang, and its name is cut at the dot or at
  // sign. "C" and "POSIX" give an empty name and still end the search: in the fifth case fr_FR is
  // not used.
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    const char* expected;
  } cases[] = {
      {"de_DE.UTF-8", "fr_FR", "it_IT", "de_DE"},
      {nullptr, "fr_FR@euro", "it_IT", "fr_FR"},
      {nullptr, nullptr, "en_US.ISO-8859-1", "en_US"},
      {"", "", "pt_BR", "pt_BR"},
      {"C", "fr_FR", "it_IT", ""},
      {nullptr, nullptr, "POSIX", ""},
      {nullptr, nullptr, nullptr, ""},
  };
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // An empty optional means the variable was unset, which differs from set to an empty string. The
  // values are copied because a later setenv may invalidate the pointer from getenv.
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i) {
    if (const char* value = std::getenv(names[i])) saved[i] = value;
  }
  auto set = [](const char* name, const char* value) { value ? ::setenv(name, value, 1) : ::unsetenv(name); };
  for (const Case& c : cases) {
    set("LC_ALL", c.all);
    set("LC_MESSAGES", c.messages);
    set("LANG", c.lang);
    EXPECT_EQ(platform::userLocaleName(), c.expected) << (c.lang ? c.lang : "(no LANG)");
  }
  // The loop above uses EXPECT, so a wrong answer does not skip this restore.
  for (int i = 0; i < 3; ++i) set(names[i], saved[i] ? saved[i]->c_str() : nullptr);
}
#endif

// A second start while the first is active must succeed too, and each start is matched by one
// cleanup.
TEST(Platform, SocketsStartAndStopInPairs) {
  ASSERT_EQ(platform::socketsStartup(), 0);
  ASSERT_EQ(platform::socketsStartup(), 0);
  platform::socketsCleanup();
  platform::socketsCleanup();
}

}  // namespace
