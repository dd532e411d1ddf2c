/*
 * Runs the folder chooser and turns the returned path into answer 1 or 2. show completes the box,
 * with its check window if there is a check text, before launch, since the box may be gone
 * afterwards. m_path goes in as the initial folder and comes out as the choice.
 */
#include "win/AsyncDirectoryBox.h"

#include "win/FileDialogs.h"

namespace QELwin {

AsyncDirectoryBox::CheckWin::CheckWin() : m_check(QEL_NEW ControlCheckBox) {
  setWidth(kWidth);
  setHeight(kHeight);
  m_check->setRect(0, 0, kWidth, kHeight);
  m_check->setTextLeft(true);
  m_check->setState(1);
  addControl(m_check, true);
}

int32_t AsyncDirectoryBox::show(AsyncDlgCallback* owner, bool cancelWithOwner, HWND parent, ThreadPoolInterface* pool,
                                TLabelArg title, TLabelArg initialFolder, TLabelArg checkText, bool checked) {
  auto* box = QEL_NEW AsyncDirectoryBox(parent, std::move(title), std::move(initialFolder));
  if (checkText.length() > 0) {
    try {
      box->m_checkWin = QEL_NEW CheckWin;
      box->m_checkWin->checkBox().setText(checkText);
      box->m_checkWin->checkBox().setState(checked ? 1 : 0);
    } catch (...) {
      // Nothing is attached or started yet, so no owner hears of this; the destructor also frees a
      // check window already stored in the box.
      delete box;
      throw;
    }
  }
  return box->launch(owner, cancelWithOwner, pool);
}

AsyncDirectoryBox::AsyncDirectoryBox(HWND parent, TLabelArg title, TLabelArg initialFolder)
    : AsyncSystemDialog(parent), m_title(std::move(title)), m_path(std::move(initialFolder)) {}

AsyncDirectoryBox::~AsyncDirectoryBox() {
  // Stands in the final class's destructor, where the work override and m_checkWin still exist.
  endAction();
  delete m_checkWin;
}

bool AsyncDirectoryBox::isChecked() const { return m_checkWin && m_checkWin->checkBox().getState() == 1; }

int32_t AsyncDirectoryBox::work() {
  m_path = showWatched([&] { return runDirectoryDialog(getParent(), m_title, m_path, m_checkWin); });
  m_result = m_path.length() > 0 ? 1 : 2;
  return m_result;
}

}  // namespace QELwin
