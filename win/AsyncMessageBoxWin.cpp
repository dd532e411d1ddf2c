/*
 * Shows a message box and keeps its answer in m_result, from where the base class reports it. show
 * only builds and launches; work picks the style and makes the call under showWatched, so that a
 * cancel can find the box.
 */
#include "win/AsyncMessageBox.h"

namespace QELwin {

int32_t AsyncMessageBox::show(AsyncDlgCallback* owner, bool cancelWithOwner, HWND parent, ThreadPoolInterface* pool,
                              uint32_t kind, bool yesNo, TLabelArg caption, TLabelArg text) {
  auto* box = QEL_NEW AsyncMessageBox(parent, kind, yesNo, std::move(caption), std::move(text));
  return box->launch(owner, cancelWithOwner, pool);
}

AsyncMessageBox::AsyncMessageBox(HWND parent, uint32_t kind, bool yesNo, TLabelArg caption, TLabelArg text)
    : AsyncSystemDialog(parent), m_kind(kind), m_yesNo(yesNo), m_caption(std::move(caption)), m_text(std::move(text)) {}

AsyncMessageBox::~AsyncMessageBox() { endAction(); }

// Kind 3 with yesNo gives MB_ICONERROR | MB_YESNO | MB_DEFBUTTON2; kind 2 without it gives
// MB_ICONWARNING alone, which means a single OK button.
UINT AsyncMessageBox::styleOf(uint32_t kind, bool yesNo) {
  UINT style;
  if (kind == 1) {
    style = yesNo ? MB_ICONQUESTION : MB_ICONINFORMATION;
  } else if (kind == 3 || kind == 4) {
    style = MB_ICONERROR;
  } else {
    style = MB_ICONWARNING;
  }
  return yesNo ? style | MB_YESNO | MB_DEFBUTTON2 : style;
}

int32_t AsyncMessageBox::work() {
  // m_result keeps its initial 0, and the owner still gets its report.
  if (m_kind == 0) return 0;
  const auto* text = reinterpret_cast<const wchar_t*>(m_text.tcharText(true));
  const auto* caption = reinterpret_cast<const wchar_t*>(m_caption.tcharText(true));
  const UINT style = styleOf(m_kind, m_yesNo);
  // MessageBoxW also returns 0 when it fails, so 0 does not prove a cancel.
  m_result = showWatched([&] { return ::MessageBoxW(getParent(), text, caption, style); });
  return m_result;
}

}  // namespace QELwin
