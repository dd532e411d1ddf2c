// Path and file helpers of TLabel over the platform layer.
//
// A UTF-16 path reaches the system in full (wide calls on Windows), so data
// folders with names outside any code page work; an 8-bit path is read as
// the system's own 8-bit file functions would read it.
#include <algorithm>
#include <fstream>
#include <optional>

#include "base/FileStream.h"
#include "base/Platform.h"
#include "base/TLabel.h"

using QELapi::kNarrow;
using QELapi::kWide;
using QELbase::U16String;
namespace platform = QELbase::platform;

namespace {

// Gives the path as UTF-16 units for the platform calls, or nullopt when the label holds null or
// its encoding is neither 8-bit nor wide. An empty text is still a path here; only a missing one
// is refused.
std::optional<U16String> systemPath(const TLabel& path) {
  if (!path.data()) return std::nullopt;
  if (path.encoding() == kWide) return U16String(static_cast<const char16_t*>(path.data()));
  if (path.encoding() == kNarrow) return platform::pathFromNarrow(static_cast<const char*>(path.data()));
  return std::nullopt;
}

template <class Call>
bool withPath(const TLabel& path, Call call) {
  // The converted string lives until this function returns, so call must not keep the pointer it
  // gets. Without a system path the call is skipped and the result is false.
  const std::optional<U16String> system = systemPath(path);
  return system && call(system->c_str());
}

bool isBackslash(const TLabel& path, int32_t index) { return path.charAt(index) == '\\'; }

bool isDriveRoot(const TLabel& path, int32_t length) {
  return length >= 3 && path.charAt(1) == ':' && isBackslash(path, 2);
}

bool isNetworkPath(const TLabel& path, int32_t length) {
  return length >= 2 && isBackslash(path, 0) && isBackslash(path, 1);
}

}  // namespace

TLabelPtrRet TLabel::currentDirectory() {
  TLabel result;
  if (const std::optional<U16String> folder = platform::currentDirectory()) {
    // The size counts the terminator: a folder of 600 characters reserves 601, while a short one
    // still gets 512.
    const int32_t size = std::max<int32_t>(512, int32_t(folder->size()) + 1);
    char16_t* buffer = result.reserveWide(size, false);
    std::copy(folder->begin(), folder->end(), buffer);
    buffer[folder->size()] = 0;
  }
  return TLabelPtrRet(result);
}

void TLabel::normalizeDirectoryPath(TLabel& path) {
  const int32_t n = path.length();
  if (!isNetworkPath(path, n)) {
    if (n == 3 && isDriveRoot(path, n)) return;
    if (n == 2 && path.charAt(1) == ':') {
      path.append("\\");
    } else {
      path.removeLastSegments("\\", 0, false);
    }
    return;
  }
  // Two backslashes, server, backslash, share: the share's root needs its
  // closing backslash, which the status query requires.
  int32_t backslashes = 2;
  for (int32_t i = 2; i < n; ++i) {
    // The count includes the two leading backslashes, so a fourth one in last place means
    // \\server\share\, which already has its final form.
    if (isBackslash(path, i) && ++backslashes == 4 && i == n - 1) return;
  }
  if (backslashes == 3 && !isBackslash(path, n - 1)) {
    path.append("\\");
  } else {
    path.removeLastSegments("\\", 0, false);
  }
}

// C:data and \data both fail this test, since they still depend on a current folder or drive; a
// forward slash does not count as a separator either.
bool TLabel::isAbsolutePath(TLabelArg path) {
  const int32_t n = path.length();
  return isNetworkPath(path, n) || isDriveRoot(path, n);
}

bool TLabel::fileExists(TLabelArg path) {
  normalizeDirectoryPath(path);
  return withPath(path, platform::fileExists);
}

bool TLabel::isDirectory(TLabelArg path) {
  normalizeDirectoryPath(path);
  return withPath(path, platform::isDirectory);
}

// Unlike the two queries above, this call and the next three pass the path on without normalizing
// its ending.
bool TLabel::changeDirectory(TLabelArg path) { return withPath(path, platform::changeDirectory); }
bool TLabel::makeDirectory(TLabelArg path) { return withPath(path, platform::makeDirectory); }
bool TLabel::removeFile(TLabelArg path) { return withPath(path, platform::removeFile); }
bool TLabel::removeDirectory(TLabelArg path) { return withPath(path, platform::removeDirectoryTree); }

bool TLabel::renameFile(TLabelArg oldPath, TLabelArg newPath) {
  if (!oldPath.data() || !newPath.data()) return false;
  // Mixed encodings go to the wide call; the 8-bit one is widened by the
  // string's own rule.
  if (oldPath.encoding() == kWide || newPath.encoding() == kWide) {
    oldPath.convertTo(kWide);
    newPath.convertTo(kWide);
  }
  const std::optional<U16String> from = systemPath(oldPath), to = systemPath(newPath);
  // Both conversions must succeed before the platform is called, so a label without a usable
  // encoding ends in false and renames nothing.
  return from && to && platform::renameFile(from->c_str(), to->c_str());
}

bool TLabel::setFileSize(TLabelArg path, uint32_t size) {
  return withPath(path, [size](const char16_t* p) { return platform::setFileSize(p, size); });
}

bool TLabel::openIn(std::ifstream& stream, TLabelArg path, std::ios_base::openmode mode) {
  return withPath(path, [&](const char16_t* p) { return platform::openFile(stream, p, mode); });
}

bool TLabel::openIn(QELbase::InFile& stream, TLabelArg path) {
  if (!withPath(path, [&](const char16_t* p) { return stream.open(p); })) {
    // A path without text does not reach open, so the fail bit is set here; a caller that tests
    // only the stream then sees that failure too.
    stream.setstate(std::ios_base::failbit);
    return false;
  }
  return true;
}

bool TLabel::openOut(std::ofstream& stream, TLabelArg path, std::ios_base::openmode mode) {
  return withPath(path, [&](const char16_t* p) { return platform::openFile(stream, p, mode); });
}

bool TLabel::openInOut(std::fstream& stream, TLabelArg path, std::ios_base::openmode mode) {
  return withPath(path, [&](const char16_t* p) { return platform::openFile(stream, p, mode); });
}
