// The few services that the library takes from the operating system. One
// implementation per system (PlatformWin.cpp, PlatformPosix.cpp), so that
// the rest of the base library calls no operating-system function itself.
//
// Paths are null-terminated UTF-16 in the library's own form, with backslash
// separators. On POSIX the edge turns them into UTF-8 and maps each backslash
// to "/"; paths handed back use backslashes again, so that the library's path
// helpers work the same in both builds. A null path fails every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>

#include "base/Allocation.h"

namespace QELbase::platform {

// The UTF-16 form of an 8-bit path, read as the system reads 8-bit file
// names: the ANSI (or OEM) code page on Windows, the bytes of a UTF-8 name on
// POSIX (bytes that are not UTF-8 are kept, so the POSIX edge gives them back).
U16String pathFromNarrow(const char* path);

bool fileExists(const char16_t* path);
bool isDirectory(const char16_t* path);
// True for an ordinary file: not a folder, device, pipe or socket, which a
// reader named by outside text could block on or read without end.
bool isRegularFile(const char16_t* path);
// The size and last modification time of an ordinary file, the time in
// nanoseconds (kept by the system to 1 ns on POSIX, 100 ns on Windows, and
// moving in steps of its clock); nullopt for anything else.
struct FileStamp {
  uint64_t size = 0;
  int64_t modified = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> fileStamp(const char16_t* path);
// The present time on the clock and scale of FileStamp::modified.
int64_t fileTimeNow();
// The working directory; nullopt on failure.
std::optional<U16String> currentDirectory();
bool changeDirectory(const char16_t* path);
bool makeDirectory(const char16_t* path);
bool removeFile(const char16_t* path);
// Removes the directory and everything in it, deepest entries first; stops at
// the first entry that cannot be removed. A symbolic link or junction inside
// the tree is removed as a link, never entered; a path that is itself a link
// removes only the link.
bool removeDirectoryTree(const char16_t* path);
// The names of the ordinary files and of the folders directly inside the
// folder, in no particular order. Links (symbolic links, junctions) are
// left out, so a walk over the tree never loops. False when the folder
// cannot be read.
bool listFolder(const char16_t* path, Vector<U16String>* files, Vector<U16String>* folders);
// Fails when the new name exists already, in both builds.
bool renameFile(const char16_t* from, const char16_t* to);
// Renames over an existing file in one step, so a reader sees either the
// old file or the new one.
bool replaceFile(const char16_t* from, const char16_t* to);
// Sets the size of an existing file, which is opened for writing.
bool setFileSize(const char16_t* path, uint64_t size);

// Opens a standard file stream on the full Unicode path; other processes may
// still read and write the file. True when the stream is open.
bool openFile(std::ifstream& stream, const char16_t* path, std::ios_base::openmode mode);
bool openFile(std::ofstream& stream, const char16_t* path, std::ios_base::openmode mode);
bool openFile(std::fstream& stream, const char16_t* path, std::ios_base::openmode mode);

// A file opened for positional reading on the full Unicode path, shared
// with other readers and writers as openFile shares it: the system's own
// handle (a descriptor on POSIX, a HANDLE on Windows). kNoReadHandle when
// it cannot be opened.
using ReadHandle = intptr_t;
inline constexpr ReadHandle kNoReadHandle = -1;
ReadHandle openReadHandle(const char16_t* path);
// Up to count bytes of the file at the offset, looped until the count or the
// file's end, without a seek: the bytes as they lie. The count read, or -1
// when the read fails.
int64_t readFileAt(ReadHandle file, int64_t offset, void* destination, uint64_t count);
// The file's present size, or -1.
int64_t readHandleSize(ReadHandle file);
void closeReadHandle(ReadHandle file);

// A C stream on the full Unicode path for binary reading ("rb"), for the
// decoders that take a FILE*; null when it cannot be opened. The caller closes it.
std::FILE* openReadFile(const char16_t* path);

// The operating system's id of the calling thread.
uint64_t currentThreadId();

// The file of the module that holds this code (QELapi.dll, the .so, or a
// program linked statically with the library), and its folder without a
// trailing separator. Empty when the system cannot tell.
U16String moduleFile();
U16String moduleFolder();

// Dynamic libraries; null on failure. freeLibrary ignores null.
void* loadLibrary(const char16_t* path);
void* findSymbol(void* library, const char* name);
void freeLibrary(void* library);

// A string value under HKEY_LOCAL_MACHINE; nullopt when the key or value is
// missing or is not a string (always so on POSIX).
std::optional<U16String> machineRegistryString(const char16_t* key, const char16_t* valueName);
// A string value under HKEY_LOCAL_MACHINE read into maxBytes bytes: taken
// only as a plain string (REG_SZ) whose data holds its terminator within
// them. kNoKey when the key does not exist (always so on POSIX); kUnusable
// when it exists but the value is missing, longer, of another type or
// unterminated.
enum class RegistryText : uint8_t { kRead, kNoKey, kUnusable };
RegistryText machineRegistryText(const char16_t* key, const char16_t* valueName, uint32_t maxBytes,
                                 U16String* text);

// The user's interface language (LANGID) when the system offers
// GetUserDefaultUILanguage, else 0. POSIX: 0.
uint16_t userInterfaceLanguageId();
// The user's default locale (LCID). POSIX: 0.
uint32_t userDefaultLocaleId();
// The language of the user's default locale as the system's hexadecimal text
// (LOCALE_ILANGUAGE, else LOCALE_IDEFAULTLANGUAGE); empty when neither answers.
// POSIX: empty.
U16String defaultLocaleLanguageText();
// The user's locale as a name, without encoding or modifier: "en-US" on
// Windows, "en_US" on POSIX (from the process's message locale, else LC_ALL,
// LC_MESSAGES, LANG); empty when none is set or it is "C" or "POSIX".
String userLocaleName();

struct SystemVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
};
// The real version of the running system (Windows: not the compatibility
// version that GetVersionEx reports; POSIX: the kernel release).
SystemVersion systemVersion();

// Windows Sockets start-up (version 2.2) and clean-up, paired. The start-up
// gives WSAStartup's result, 0 on success; POSIX needs neither and gives 0.
int32_t socketsStartup();
void socketsCleanup();

// Fills the buffer from the operating system's random source.
bool fillRandom(void* buffer, std::size_t size);

}  // namespace QELbase::platform
