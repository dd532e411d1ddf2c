#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

#include "base/Platform.h"

namespace QELbase::platform {

namespace {

// Bytes of a file name that are not UTF-8 travel as the low surrogates
// U+DC80 to U+DCFF, so that a name read from the system names the same file
// when it comes back.
constexpr char16_t kEscapedByteBase = 0xDC00;

// Writes c as UTF-8 at out and returns the end.
char* putUtf8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = char(c);
  } else if (c < 0x800) {
    *out++ = char(0xC0 | (c >> 6));
    *out++ = char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = char(0xE0 | (c >> 12));
    *out++ = char(0x80 | ((c >> 6) & 0x3F));
    *out++ = char(0x80 | (c & 0x3F));
  } else {
    *out++ = char(0xF0 | (c >> 18));
    *out++ = char(0x80 | ((c >> 12) & 0x3F));
    *out++ = char(0x80 | ((c >> 6) & 0x3F));
    *out++ = char(0x80 | (c & 0x3F));
  }
  return out;
}

// A unit gives at most three bytes, a surrogate pair four for its two.
constexpr std::size_t kMaxBytesPerUnit = 3;

// Writes the system's form of a library path (UTF-8, "/" for every
// backslash) at out, which has room for kMaxBytesPerUnit bytes a unit, and
// returns the end.
char* writeNative(const char16_t* path, char* out) {
  for (const char16_t* p = path; *p; ++p) {
    const char16_t u = *p;
    if (u < 0x80) {
      *out++ = u == u'\\' ? '/' : char(u);
    } else if (u >= 0xD800 && u < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      out = putUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (p[1] - 0xDC00));
      ++p;
    } else if (u >= kEscapedByteBase + 0x80 && u <= kEscapedByteBase + 0xFF) {
      *out++ = char(u - kEscapedByteBase);
    } else {
      out = putUtf8(out, u);
    }
  }
  return out;
}

String nativePath(const char16_t* path) {
  String out(std::char_traits<char16_t>::length(path) * kMaxBytesPerUnit, '\0');
  out.resize(std::size_t(writeNative(path, out.data()) - out.data()));
  return out;
}

// Length of the UTF-8 sequence at s (n bytes left) and its code point; 0 when
// the bytes are not well-formed UTF-8 (overlong forms and surrogates included).
std::size_t decodeUtf8(const unsigned char* s, std::size_t n, char32_t& c) {
  std::size_t len = s[0] >= 0xF0 ? 4 : s[0] >= 0xE0 ? 3 : s[0] >= 0xC0 ? 2 : 0;
  if (len == 0 || s[0] > 0xF4 || len > n) return 0;
  c = s[0] & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (s[i] & 0x3F);
  }
  constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMinimum[len] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
  return len;
}

U16String fromNative(std::string_view text, bool toBackslash) {
  U16String out;
  auto bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = bytes[i];
    std::size_t len = c < 0x80 ? 1 : decodeUtf8(bytes + i, text.size() - i, c);
    if (len == 0) {
      out += char16_t(kEscapedByteBase + bytes[i]);
      ++i;
      continue;
    }
    i += len;
    if (c >= 0x10000) {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += (toBackslash && c == '/') ? u'\\' : char16_t(c);
    }
  }
  return out;
}

bool statPath(const char16_t* path, struct stat& st) {
  return path && ::stat(nativePath(path).c_str(), &st) == 0;
}

template <class Stream>
bool openStream(Stream& stream, const char16_t* path, std::ios_base::openmode mode) {
  if (!path) return false;
  stream.open(nativePath(path).c_str(), mode);
  return stream.is_open();
}

bool removeTreeAt(int parent, const char* name);

// Removes every entry of the open directory; entries are examined without
// following links, and a directory is opened with O_NOFOLLOW, so a link that
// replaces one between the two steps is refused rather than entered.
bool removeContents(int dirFd) {
  DIR* dir = ::fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    return false;
  }
  bool ok = true;
  while (ok) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      ok = errno == 0;
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
    } else if (S_ISDIR(st.st_mode)) {
      ok = removeTreeAt(::dirfd(dir), name);
    } else {
      ok = ::unlinkat(::dirfd(dir), name, 0) == 0;
    }
  }
  ::closedir(dir);
  return ok;
}

bool removeTreeAt(int parent, const char* name) {
  int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  return removeContents(fd) && ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

String localeNameOf(const char* value) {
  if (!value) return {};
  std::string_view name(value);
  name = name.substr(0, name.find_first_of(".@"));
  if (name == "C" || name == "POSIX") return {};
  return String(name);
}

}  // namespace

U16String pathFromNarrow(const char* path) { return path ? fromNative(path, false) : U16String(); }

bool fileExists(const char16_t* path) {
  struct stat st;
  return statPath(path, st);
}

bool isDirectory(const char16_t* path) {
  struct stat st;
  return statPath(path, st) && S_ISDIR(st.st_mode);
}

bool isRegularFile(const char16_t* path) {
  struct stat st;
  return statPath(path, st) && S_ISREG(st.st_mode);
}

std::optional<FileStamp> fileStamp(const char16_t* path) {
  struct stat st;
  if (!statPath(path, st) || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{uint64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

int64_t fileTimeNow() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::optional<U16String> currentDirectory() {
  String buffer(256, '\0');
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  return fromNative(buffer.c_str(), true);
}

bool changeDirectory(const char16_t* path) { return path && ::chdir(nativePath(path).c_str()) == 0; }

bool makeDirectory(const char16_t* path) { return path && ::mkdir(nativePath(path).c_str(), 0777) == 0; }

bool removeFile(const char16_t* path) { return path && ::unlink(nativePath(path).c_str()) == 0; }

bool removeDirectoryTree(const char16_t* path) {
  if (!path) return false;
  String native = nativePath(path);
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return ::unlink(native.c_str()) == 0;
  return S_ISDIR(st.st_mode) && removeTreeAt(AT_FDCWD, native.c_str());
}

bool listFolder(const char16_t* path, Vector<U16String>* files, Vector<U16String>* folders) {
  if (!path) return false;
  DIR* folder = ::opendir(nativePath(path).c_str());
  if (!folder) return false;
  const int fd = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat st;
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    Vector<U16String>* into = S_ISREG(st.st_mode) ? files : S_ISDIR(st.st_mode) ? folders : nullptr;
    if (into) into->push_back(fromNative(entry->d_name, true));
  }
  ::closedir(folder);
  return true;
}

bool renameFile(const char16_t* from, const char16_t* to) {
  if (!from || !to) return false;
  String source = nativePath(from), target = nativePath(to);
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: the same refusal, not atomic.
  struct stat st;
  return ::lstat(target.c_str(), &st) != 0 && errno == ENOENT &&
         ::rename(source.c_str(), target.c_str()) == 0;
}

bool replaceFile(const char16_t* from, const char16_t* to) {
  return from && to && ::rename(nativePath(from).c_str(), nativePath(to).c_str()) == 0;
}

bool setFileSize(const char16_t* path, uint64_t size) {
  if (!path || size > uint64_t(INT64_MAX)) return false;
  int fd = ::open(nativePath(path).c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, off_t(size)) == 0;
  ::close(fd);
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

// Content files are opened often: a path of ordinary length is converted
// on the stack.
ReadHandle openReadHandle(const char16_t* path) {
  if (!path) return kNoReadHandle;
  constexpr std::size_t kShortPath = 256;
  char native[kShortPath * kMaxBytesPerUnit + 1];
  // Most paths are short and ASCII: those are written in the one pass that
  // finds their end, as writeNative writes them.
  std::size_t n = 0;
  for (; n < kShortPath; ++n) {
    const char16_t unit = path[n];
    // One compare stops at the end and at the first unit that is not ASCII.
    if (char16_t(unit - 1) >= 0x7F) break;
    native[n] = unit == u'\\' ? '/' : char(unit);
  }
  int fd = -1;
  if (n < kShortPath && path[n] == 0) {
    native[n] = '\0';
    fd = ::open(native, O_RDONLY | O_CLOEXEC);
  } else if (std::char_traits<char16_t>::length(path) < kShortPath) {
    *writeNative(path, native) = '\0';
    fd = ::open(native, O_RDONLY | O_CLOEXEC);
  } else {
    fd = ::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  }
  return fd < 0 ? kNoReadHandle : ReadHandle(fd);
}

int64_t readFileAt(ReadHandle file, int64_t offset, void* destination, uint64_t count) {
  if (offset < 0) return -1;
  uint64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(int(file), static_cast<char*>(destination) + done, size_t(count - done),
                              off_t(offset + int64_t(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += uint64_t(n);
  }
  return int64_t(done);
}

// Every read is positional, so moving the handle's own position costs
// nothing, and the seek is a cheaper call than a status query.
int64_t readHandleSize(ReadHandle file) {
  const off_t end = ::lseek(int(file), 0, SEEK_END);
  return end < 0 ? -1 : int64_t(end);
}

void closeReadHandle(ReadHandle file) {
  if (file != kNoReadHandle) ::close(int(file));
}

std::FILE* openReadFile(const char16_t* path) {
  return path ? std::fopen(nativePath(path).c_str(), "rb") : nullptr;
}

// Asked on every ordered lock; a thread's id never changes, so one system
// call per thread serves.
uint64_t currentThreadId() {
  static thread_local const uint64_t id = uint64_t(::gettid());
  return id;
}

U16String moduleFile() {
  static const char anchor = 0;
  Dl_info info{};
  // The main program is named by argv[0], which may be relative to a
  // working directory that has changed since: ask the kernel instead.
  const char* file = "/proc/self/exe";
  if (::dladdr(&anchor, &info) && info.dli_fname && *info.dli_fname &&
      std::strcmp(info.dli_fname, program_invocation_name) != 0) {
    file = info.dli_fname;
  }
  const std::unique_ptr<char, void (*)(void*)> real(::realpath(file, nullptr), &std::free);
  if (!real) return {};
  return fromNative(real.get(), true);
}

U16String moduleFolder() {
  U16String file = moduleFile();
  std::size_t slash = file.rfind(u'\\');
  if (slash == U16String::npos) return {};
  return file.substr(0, slash == 0 ? 1 : slash);
}

void* loadLibrary(const char16_t* path) {
  return path ? ::dlopen(nativePath(path).c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
}

void* findSymbol(void* library, const char* name) {
  return library && name ? ::dlsym(library, name) : nullptr;
}

void freeLibrary(void* library) {
  if (library) ::dlclose(library);
}

std::optional<U16String> machineRegistryString(const char16_t*, const char16_t*) { return std::nullopt; }

RegistryText machineRegistryText(const char16_t*, const char16_t*, uint32_t, U16String*) {
  return RegistryText::kNoKey;
}

uint16_t userInterfaceLanguageId() { return 0; }

uint32_t userDefaultLocaleId() { return 0; }

U16String defaultLocaleLanguageText() { return {}; }

String userLocaleName() {
  String name = localeNameOf(std::setlocale(LC_MESSAGES, nullptr));
  if (!name.empty()) return name;
  // The process never chose a locale: take the one that it would get.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return localeNameOf(value);
  }
  return {};
}

SystemVersion systemVersion() {
  SystemVersion version;
  struct utsname names;
  if (::uname(&names) != 0) return version;
  const char* p = names.release;
  const char* end = p + std::strlen(p);
  for (uint32_t* field : {&version.major, &version.minor, &version.build}) {
    auto [next, ec] = std::from_chars(p, end, *field);
    if (ec != std::errc() || next == end || *next != '.') break;
    p = next + 1;
  }
  return version;
}

int32_t socketsStartup() { return 0; }

void socketsCleanup() {}

bool fillRandom(void* buffer, std::size_t size) {
  auto bytes = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    ssize_t got = ::getrandom(bytes, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += got;
    size -= std::size_t(got);
  }
  return true;
}

}  // namespace QELbase::platform
