/*
 * Runs an Open or Save dialog and keeps the chosen path for the owner. show gathers all arguments
 * into the box before launch starts it, and work then uses only members. m_file holds the
 * suggested file name until the dialog returns, then the result.
 */
#include "win/AsyncFileBox.h"

#include "win/FileDialogs.h"

namespace QELwin {

int32_t AsyncFileBox::show(AsyncDlgCallback* owner, bool cancelWithOwner, HWND parent, ThreadPoolInterface* pool,
                           bool open, TLabelArg title, TLabelArg initialFolder, TLabelArg initialFile, int count, ...) {
  auto* box = QEL_NEW AsyncFileBox(parent, open, std::move(title), std::move(initialFolder), std::move(initialFile));
  va_list args;
  va_start(args, count);
  try {
    // Read here because the variable arguments end with this call, while a worker may open the
    // dialog later.
    box->m_types = readFileTypes(count, args);
  } catch (...) {
    va_end(args);
    delete box;
    throw;
  }
  va_end(args);
  return box->launch(owner, cancelWithOwner, pool);
}

AsyncFileBox::AsyncFileBox(HWND parent, bool open, TLabelArg title, TLabelArg initialFolder, TLabelArg initialFile)
    : AsyncSystemDialog(parent),
      m_open(open),
      m_title(std::move(title)),
      m_initialFolder(std::move(initialFolder)),
      m_file(std::move(initialFile)) {}

// Called while the members that work reads, such as m_types, are still alive.
AsyncFileBox::~AsyncFileBox() { endAction(); }

int32_t AsyncFileBox::work() {
  TLabel path = showWatched([&] {
    return runFileDialog(m_open, getParent(), m_title, m_initialFolder, m_file, m_types.filter.c_str(),
                         m_types.defaultExtension);
  });
  if (path.length() > 0) {
    m_file.takeFrom(path);
    m_result = 1;
  } else {
    m_file.assignNull();
    m_result = 2;
  }
  return m_result;
}

}  // namespace QELwin
