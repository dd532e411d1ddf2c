/*
 * Wraps Win32 and the C runtime in functions that take UTF-16 text as char16_t and report failure
 * through a plain result such as false, null, -1, an empty string or an empty optional. Callers
 * carry the handles between calls: openReadHandle supplies the one that readFileAt and
 * readHandleSize use until closeReadHandle, and loadLibrary the one that findSymbol uses until
 * freeLibrary. Tree removal runs through two helpers that call each other, and directory and
 * module names share one growing buffer loop. The Winsock module handle is kept between calls,
 * loaded by the first socket function that runs.
 */
#include <windows.h>
#include <winsock2.h>
// After windows.h, which it needs.
#include <ntsecapi.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "base/Platform.h"

namespace QELbase::platform {

namespace {

// The casts in wide and utf16 view the same 16-bit units under another type, so they work only
// while both types have one size.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
const char16_t* utf16(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }

// A null path counts as a failed query, so the checks built on this answer false for it.
bool statPath(const char16_t* path, struct _stat64& st) { return path && ::_wstat64(wide(path), &st) == 0; }

template <class Stream>
bool openStream(Stream& stream, const char16_t* path, std::ios_base::openmode mode) {
  if (!path) return false;
  // libstdc++ opens wide names with _wfopen, which shares the file with every
  // other reader and writer (_SH_DENYNO) as _wfsopen would.
  stream.open(wide(path), mode);
  return stream.is_open();
}

// Tells full paths from those that depend on a current drive or folder: two leading separators or
// C:\x pass, while C:x and \x do not. The tests run left to right and stop at the terminator, so a
// short string is not read past its end. The path itself must not be null.
bool isAbsolute(const char16_t* path) {
  auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
  return (separator(path[0]) && separator(path[1])) || (path[0] && path[1] == u':' && separator(path[2]));
}

// A system call that fills a wide buffer and gives the length it wrote, or
// the size it needs when the buffer is too small, or 0 on failure.
template <class Call>
std::optional<U16String> readSized(Call call) {
  U16String buffer(MAX_PATH, u'\0');
  for (;;) {
    DWORD got = call(reinterpret_cast<wchar_t*>(buffer.data()), DWORD(buffer.size()));
    if (got == 0) return std::nullopt;
    // A successful count leaves out the terminator, so it is below the buffer size; a count equal
    // to the size means the text did not fit.
    if (got < buffer.size()) {
      buffer.resize(got);
      return buffer;
    }
    // At least doubling guarantees progress even when the call merely answers the size it was
    // given. From 260 characters, answers of 300 and of 260 both lead to 520.
    buffer.resize(std::max<std::size_t>(got, buffer.size() * 2));
  }
}

// Reparse points (symbolic links, junctions, mount points) are removed as
// links: RemoveDirectoryW and DeleteFileW act on the link itself.
bool removeEntry(const U16String& path, DWORD attributes);

// Empties a folder but leaves the folder itself, calling back into removeEntry for each entry. It
// stops at the first failure, and what was deleted before that stays deleted.
bool removeContents(const U16String& folder) {
  U16String prefix = folder;
  if (prefix.empty() || (prefix.back() != u'\\' && prefix.back() != u'/')) prefix += u'\\';
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileExW(wide((prefix + u'*').c_str()), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  do {
    // These two names stand for the folder itself and its parent; following them would carry the
    // removal out of the tree or round in circles.
    if (std::wcscmp(data.cFileName, L".") == 0 || std::wcscmp(data.cFileName, L"..") == 0) continue;
    // The attributes come from the search record, which describes a link rather than its target,
    // so removeEntry can tell the two apart without another query.
    ok = removeEntry(prefix + utf16(data.cFileName), data.dwFileAttributes);
  } while (ok && ::FindNextFileW(find, &data));
  // With ok still true the loop can only have ended because FindNextFileW failed, so the last
  // error tells the normal end from a broken listing. It has to be read before FindClose, which
  // may overwrite it.
  if (ok && ::GetLastError() != ERROR_NO_MORE_FILES) ok = false;
  ::FindClose(find);
  return ok;
}

bool removeEntry(const U16String& path, DWORD attributes) {
  const wchar_t* name = wide(path.c_str());
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(name) : ::DeleteFileW(name);
  }
  // RemoveDirectoryW takes only an empty folder, so the contents go first, and a failure there
  // keeps the folder.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return removeContents(path) && ::RemoveDirectoryW(name);
  return ::DeleteFileW(name);
}

// Looks a function up in a module that is already loaded; GetModuleHandleW neither loads the
// module nor adds a reference, so there is nothing to release. The result is null when the module
// or the name is absent, and callers must test it before the call.
template <class Function>
Function systemFunction(const wchar_t* module, const char* name) {
  HMODULE handle = ::GetModuleHandleW(module);
  if (!handle) return nullptr;
  // Through the generic function type, which every function type converts to.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(handle, name)));
}

// Winsock is loaded on first use, so that the library links only to the
// system's core DLLs.
HMODULE socketsModule() {
  // A function-local static runs its initializer once, even when several threads arrive together.
  // A failed load is remembered too: later calls see the same null and do not try again.
  static HMODULE module = ::LoadLibraryW(L"ws2_32.dll");
  return module;
}

template <class Function>
Function socketsFunction(const char* name) {
  HMODULE module = socketsModule();
  if (!module) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

}  // namespace

U16String pathFromNarrow(const char* path) {
  if (!path) return {};
  // The code page that the 8-bit file functions use.
  UINT codePage = ::AreFileApisANSI() ? CP_ACP : CP_OEMCP;
  // A source length of -1 makes the count include the terminator, so an empty path gives 1, not 0.
  // The final resize drops that extra unit: "abc" gives 4 and ends with length 3.
  int size = ::MultiByteToWideChar(codePage, 0, path, -1, nullptr, 0);
  if (size <= 0) return {};
  U16String out(std::size_t(size), u'\0');
  ::MultiByteToWideChar(codePage, 0, path, -1, reinterpret_cast<wchar_t*>(out.data()), size);
  out.resize(std::size_t(size - 1));
  return out;
}

bool fileExists(const char16_t* path) {
  struct _stat64 st;
  return statPath(path, st);
}

bool isDirectory(const char16_t* path) {
  struct _stat64 st;
  return statPath(path, st) && (st.st_mode & _S_IFDIR);
}

bool isRegularFile(const char16_t* path) {
  struct _stat64 st;
  // The file type is a field of several bits, so it is masked out and compared whole.
  return statPath(path, st) && (st.st_mode & _S_IFMT) == _S_IFREG;
}

namespace {

// A FILETIME (100 ns since 1601) as nanoseconds since 1970, the POSIX scale;
// in 64 bits only from that nearer epoch.
int64_t unixNanoseconds(const FILETIME& time) {
  // The 1601 to 1970 distance in 100 ns ticks. It is subtracted before the multiplication because
  // present-day ticks since 1601, about 1.3e17, times 100 would exceed the signed 64-bit range. A
  // tick count of 116444736010000000 leaves 10000000, which becomes 1000000000 ns, one second
  // after the epoch.
  constexpr int64_t k1601To1970 = 116444736000000000;
  return (int64_t(uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime) - k1601To1970) * 100;
}

}  // namespace

// Takes size and write time from a single query, without opening the file. Folders and devices get
// no stamp. The time is on the same scale as fileTimeNow, so the two can be compared.
std::optional<FileStamp> fileStamp(const char16_t* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!path || !::GetFileAttributesExW(wide(path), GetFileExInfoStandard, &data)) return std::nullopt;
  if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return std::nullopt;
  const uint64_t size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  return FileStamp{size, unixNanoseconds(data.ftLastWriteTime)};
}

int64_t fileTimeNow() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return unixNanoseconds(now);
}

std::optional<U16String> currentDirectory() {
  // GetCurrentDirectoryW takes the size before the buffer, the reverse of what readSized passes.
  return readSized([](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); });
}

// Appends bare names, without the folder, to whichever lists are given; a null list means that
// kind is skipped. The lists are not cleared first, and the order is the one the file system
// reports.
bool listFolder(const char16_t* path, Vector<U16String>* files, Vector<U16String>* folders) {
  if (!path) return false;
  U16String prefix = path;
  if (prefix.empty() || (prefix.back() != u'\\' && prefix.back() != u'/')) prefix += u'\\';
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileExW(wide((prefix + u'*').c_str()), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    if (std::wcscmp(data.cFileName, L".") == 0 || std::wcscmp(data.cFileName, L"..") == 0) continue;
    // Links and junctions go in neither list, so a caller that walks down the folders cannot be
    // led out of the tree or into a loop by one.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    Vector<U16String>* into = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? folders : files;
    if (into) into->push_back(utf16(data.cFileName));
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return true;
}

// The current directory belongs to the whole process, so a change here affects relative paths in
// other threads as well.
bool changeDirectory(const char16_t* path) { return path && ::_wchdir(wide(path)) == 0; }

bool makeDirectory(const char16_t* path) { return path && ::_wmkdir(wide(path)) == 0; }

bool removeFile(const char16_t* path) { return path && ::_wremove(wide(path)) == 0; }

bool removeDirectoryTree(const char16_t* path) {
  if (!path) return false;
  // The attributes are those of the path itself, so a link to a folder passes the directory test
  // and removeEntry then removes just the link. A plain file is refused.
  DWORD attributes = ::GetFileAttributesW(wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  return removeEntry(U16String(path), attributes);
}

// Unlike replaceFile, this fails when the target already exists.
bool renameFile(const char16_t* from, const char16_t* to) {
  return from && to && ::_wrename(wide(from), wide(to)) == 0;
}

// Overwrites an existing target and returns only after the move has reached the disk. Copying is
// not allowed as a fallback, so both names must be on the same volume.
bool replaceFile(const char16_t* from, const char16_t* to) {
  return from && to &&
         ::MoveFileExW(wide(from), wide(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool setFileSize(const char16_t* path, uint64_t size) {
  // _chsize_s takes a signed 64-bit length, so a larger size would turn negative in the cast.
  if (!path || size > uint64_t(INT64_MAX)) return false;
  // Opened without a create flag, so a missing file is a failure and not a new empty file. Growing
  // the file fills the added part with zeros.
  int fd = ::_wopen(wide(path), _O_WRONLY | _O_BINARY);
  if (fd < 0) return false;
  bool ok = ::_chsize_s(fd, int64_t(size)) == 0;
  ::_close(fd);
  return ok;
}

bool openFile(std::ifstream& stream, const char16_t* path, std::ios_base::openmode mode) {
  return openStream(stream, path, mode);
}
bool openFile(std::ofstream& stream, const char16_t* path, std::ios_base::openmode mode) {
  return openStream(stream, path, mode);
}
bool openFile(std::fstream& stream, const char16_t* path, std::ios_base::openmode mode) {
  return openStream(stream, path, mode);
}

// Maps the system's invalid handle to kNoReadHandle, the one value callers test and
// closeReadHandle ignores. Delete sharing is not granted, so others cannot delete or rename the
// file while the handle is open.
ReadHandle openReadHandle(const char16_t* path) {
  if (!path) return kNoReadHandle;
  // Shared as _wfopen shares it (_SH_DENYNO): others may read and write.
  const HANDLE file = ::CreateFileW(wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? kNoReadHandle : reinterpret_cast<ReadHandle>(file);
}

// Reads at an explicit offset, so callers need not seek first. Returns the bytes read, which is
// less than count when the file ends early and 0 at or past its end; an error gives -1 even if
// earlier pieces succeeded.
int64_t readFileAt(ReadHandle file, int64_t offset, void* destination, uint64_t count) {
  if (offset < 0) return -1;
  uint64_t done = 0;
  while (done < count) {
    const auto at = uint64_t(offset) + done;
    // The 64-bit position is split into halves: 5 GiB becomes OffsetHigh 1 and Offset 1 GiB.
    OVERLAPPED where{};
    where.Offset = DWORD(at);
    where.OffsetHigh = DWORD(at >> 32);
    // ReadFile counts in 32 bits, so large requests go in pieces of at most 1 GiB; 2.5 GiB takes
    // pieces of 1, 1 and 0.5.
    const auto ask = DWORD(std::min<uint64_t>(count - done, 1u << 30));
    DWORD got = 0;
    char* into = static_cast<char*>(destination) + done;
    if (!::ReadFile(reinterpret_cast<HANDLE>(file), into, ask, &got, &where)) {
      // With an explicit offset, reading at the end of the file is reported as this error, not as
      // a success of zero bytes.
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return int64_t(done);
}

int64_t readHandleSize(ReadHandle file) {
  LARGE_INTEGER size{};
  return ::GetFileSizeEx(reinterpret_cast<HANDLE>(file), &size) ? int64_t(size.QuadPart) : -1;
}

void closeReadHandle(ReadHandle file) {
  if (file != kNoReadHandle) ::CloseHandle(reinterpret_cast<HANDLE>(file));
}

std::FILE* openReadFile(const char16_t* path) { return path ? ::_wfopen(wide(path), L"rb") : nullptr; }

uint64_t currentThreadId() { return ::GetCurrentThreadId(); }

U16String moduleFile() {
  // Its address lies inside the module that contains this code, so the lookup finds that library
  // even when another program has loaded it. The reference count is left unchanged, so the handle
  // must not be freed.
  static const char anchor = 0;
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&anchor), &module)) {
    return {};
  }
  // GetModuleFileNameW fills the whole buffer, cut, when the name is longer.
  auto file = readSized([module](wchar_t* buffer, DWORD size) {
    DWORD got = ::GetModuleFileNameW(module, buffer, size);
    return got == size ? size : got;
  });
  return file ? *file : U16String();
}

// The folder comes without its trailing separator, and is empty when the module name is unknown or
// has no separator.
U16String moduleFolder() {
  U16String file = moduleFile();
  std::size_t slash = file.find_last_of(u"\\/");
  if (slash == U16String::npos) return {};
  return file.substr(0, slash);
}

void* loadLibrary(const char16_t* path) {
  if (!path) return nullptr;
  // With a full path, the library's own folder is searched for what it needs.
  DWORD flags = isAbsolute(path) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
  return ::LoadLibraryExW(wide(path), nullptr, flags);
}

void* findSymbol(void* library, const char* name) {
  if (!library || !name) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void freeLibrary(void* library) {
  if (library) ::FreeLibrary(static_cast<HMODULE>(library));
}

// Reads a REG_SZ value in two steps, first its size and then its text. A null valueName means the
// key's default value. Other value types and a missing key or value give an empty optional.
std::optional<U16String> machineRegistryString(const char16_t* key, const char16_t* valueName) {
  if (!key) return std::nullopt;
  for (;;) {
    DWORD bytes = 0;
    const wchar_t* value = valueName ? wide(valueName) : nullptr;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, wide(key), value, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    // One character more than the reported size: 10 bytes give 6 characters, or 12 bytes on offer.
    U16String text(bytes / sizeof(char16_t) + 1, u'\0');
    DWORD size = DWORD(text.size() * sizeof(char16_t));
    LSTATUS status =
        ::RegGetValueW(HKEY_LOCAL_MACHINE, wide(key), value, RRF_RT_REG_SZ, nullptr, text.data(), &size);
    // The value may have grown between the two reads: ask again.
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return std::nullopt;
    // Cuts the spare characters, and whatever follows the first terminator.
    text.resize(std::wcslen(reinterpret_cast<const wchar_t*>(text.c_str())));
    return text;
  }
}

// A stricter read than machineRegistryString: the data must fit in maxBytes and contain its own
// terminator. A missing key has its own result, while a missing value, another type or oversized
// data is kUnusable. The output text is written only for kRead.
RegistryText machineRegistryText(const char16_t* key, const char16_t* valueName, uint32_t maxBytes,
                                 U16String* text) {
  if (!key || !text) return RegistryText::kUnusable;
  HKEY handle = nullptr;
  const LSTATUS opened = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(key), 0, KEY_QUERY_VALUE, &handle);
  if (opened == ERROR_FILE_NOT_FOUND) return RegistryText::kNoKey;
  if (opened != ERROR_SUCCESS) return RegistryText::kUnusable;
  const wchar_t* name = valueName ? wide(valueName) : nullptr;
  // The stored size first: the read may add a terminator that the data lacks.
  DWORD type = REG_NONE;
  DWORD stored = 0;
  LSTATUS read = ::RegQueryValueExW(handle, name, nullptr, &type, nullptr, &stored);
  Vector<char16_t> buffer(maxBytes / sizeof(char16_t), u'\0');
  DWORD size = DWORD(buffer.size() * sizeof(char16_t));
  if (read == ERROR_SUCCESS && type == REG_SZ && stored <= size)
    read = ::RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
  ::RegCloseKey(handle);
  if (read != ERROR_SUCCESS || type != REG_SZ || stored > size) return RegistryText::kUnusable;
  // Data stored without its terminator is no text.
  const auto end = buffer.begin() + std::ptrdiff_t(std::min(size, stored) / sizeof(char16_t));
  const auto terminator = std::find(buffer.begin(), end, u'\0');
  if (terminator == end) return RegistryText::kUnusable;
  text->assign(buffer.begin(), terminator);
  return RegistryText::kRead;
}

uint16_t userInterfaceLanguageId() {
  using Function = LANGID(WINAPI*)();
  auto function = systemFunction<Function>(L"kernel32.dll", "GetUserDefaultUILanguage");
  return function ? function() : 0;
}

uint32_t userDefaultLocaleId() { return ::GetUserDefaultLCID(); }

U16String defaultLocaleLanguageText() {
  for (LCTYPE type : {LOCALE_ILANGUAGE, LOCALE_IDEFAULTLANGUAGE}) {
    wchar_t buffer[16];
    int got = ::GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, int(std::size(buffer)));
    // The count includes the terminator, so 1 means an empty text and the next type is tried; 5
    // gives a text of 4 characters.
    if (got > 1) return U16String(utf16(buffer), std::size_t(got - 1));
  }
  return {};
}

String userLocaleName() {
  wchar_t buffer[LOCALE_NAME_MAX_LENGTH];
  // A failure gives 0, which skips the loop and leaves the name empty.
  int got = ::GetUserDefaultLocaleName(buffer, LOCALE_NAME_MAX_LENGTH);
  String name;
  // Locale names are ASCII.
  for (int i = 0; i + 1 < got; ++i) name += buffer[i] < 0x80 ? char(buffer[i]) : '?';
  return name;
}

SystemVersion systemVersion() {
  using Function = LONG(WINAPI*)(OSVERSIONINFOW*);
  auto rtlGetVersion = systemFunction<Function>(L"ntdll.dll", "RtlGetVersion");
  OSVERSIONINFOW info{};
  // The call reads this field to learn which structure it was handed, so it must be set first.
  info.dwOSVersionInfoSize = sizeof(info);
  if (!rtlGetVersion || rtlGetVersion(&info) != 0) return {};
  return {info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
}

// Returns Winsock's own error code, 0 for success. Each successful startup needs its own
// socketsCleanup, because Winsock counts them.
int32_t socketsStartup() {
  using Function = int(WSAAPI*)(WORD, WSADATA*);
  auto startup = socketsFunction<Function>("WSAStartup");
  if (!startup) return WSASYSNOTREADY;
  WSADATA data;
  return startup(MAKEWORD(2, 2), &data);
}

void socketsCleanup() {
  using Function = int(WSAAPI*)();
  if (auto cleanup = socketsFunction<Function>("WSACleanup")) cleanup();
}

bool fillRandom(void* buffer, std::size_t size) {
  auto bytes = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    // The generator takes a 32-bit length, so larger buffers are filled in pieces of up to 1 GiB.
    // A failure may leave earlier pieces filled, and a size of 0 succeeds without touching the
    // buffer.
    ULONG chunk = ULONG(std::min<std::size_t>(size, 1u << 30));
    if (!RtlGenRandom(bytes, chunk)) return false;
    bytes += chunk;
    size -= chunk;
  }
  return true;
}

}  // namespace QELbase::platform
