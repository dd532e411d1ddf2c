// Replacing a settings file in one step: MoveFileExW renames over an
// existing file, so a reader sees either the old file or the new one.
#include <windows.h>

#include "base/IniFile.h"

namespace QELbase {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

bool IniFile::replaceFile(const TLabel& from, const TLabel& to) {
  TLabel source(from);
  TLabel target(to);
  const auto* sourcePath = reinterpret_cast<const wchar_t*>(source.wideText(false));
  const auto* targetPath = reinterpret_cast<const wchar_t*>(target.wideText(false));
  return sourcePath && targetPath &&
         ::MoveFileExW(sourcePath, targetPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace QELbase
