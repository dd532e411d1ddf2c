#include "api/LibraryPlatform.h"

#include <atomic>

#include "base/Platform.h"

namespace libraryPlatform {
namespace {

std::atomic<CommonControlsInit> commonControlsInit{nullptr};

}  // namespace

void registerCommonControlsInit(CommonControlsInit init) { commonControlsInit.store(init); }

void initCommonControls() {
  if (const CommonControlsInit init = commonControlsInit.load()) init();
}

TLabelPtrRet companionPath(const char16_t* name) {
  // The module path is read into a buffer that grows until the whole path
  // fits: a cut path would name another folder.
  const QELbase::U16String folder = QELbase::platform::moduleFolder();
  TLabel path(u"");
  if (folder.empty()) return TLabelPtrRet(path);
  path.assign(folder.c_str());
  if (!path.endsWith("\\")) path.append("\\");
  path.append(name);
  return TLabelPtrRet(path);
}

}  // namespace libraryPlatform
