// Path helpers of the token stream's source, destination and log files.
#pragma once

#include <cstdint>

#include "base/TLabel.h"

namespace QELbase::files {

inline bool isSeparator(uint32_t c) { return c == '\\' || c == '/'; }

// folder, a backslash (unless the folder ends with a separator) and name;
// just the name for an empty folder.
inline void joinPath(TLabel& path, TLabelArg name, TLabelArg folder) {
  path.convertTo(name.encoding() == QELapi::kWide || folder.encoding() == QELapi::kWide ? QELapi::kWide
                                                                                        : QELapi::kNarrow);
  path.assign(folder);
  const int32_t length = folder.length();
  if (length > 0 && !isSeparator(folder.charAt(length - 1))) path.append("\\");
  path.append(name);
}

// The path without its last segment. Both separators count: Windows takes
// "/" as well, and no file name can hold one.
inline void folderOf(TLabel& folder, const TLabel& path) {
  int32_t end = path.length();
  while (end > 0 && !isSeparator(path.charAt(end - 1))) --end;
  folder.convertTo(path.encoding());
  folder.assignRange(path, 0, end > 0 ? end - 1 : 0);
}

}  // namespace QELbase::files
