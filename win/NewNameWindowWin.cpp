/*
 * Builds the name prompt, places it around the mouse cursor and runs it in one of two ways. A
 * button click arrives in onEvent, which records acceptance and closes with 1 or 0. The modal path
 * turns that number into its answer and copies the name out, while the modeless path returns at
 * once and leaves the result to be read from the window by the listener.
 */
#include "win/NewNameWindow.h"

#include <memory>

namespace QELwin {

namespace {

ControlButton* makeButton(const char* text, int32_t x) {
  auto* button = QEL_NEW ControlButton;
  button->setName(text);
  button->setText(text);
  button->setRect(x, 40, 75, 22);
  return button;
}

// At 190 wide on a 1024 desktop, position 929 would end at 1119 and becomes 834; -95 becomes 0. A
// desktop size of 0 skips the far-edge limit.
int32_t keptOnDesktop(int32_t position, int32_t size, int32_t desktop) {
  if (position < 0) return 0;
  if (desktop > 0 && desktop < position + size) return desktop - size;
  return position;
}

}  // namespace

NewNameWindow::NewNameWindow() : m_ok(makeButton("OK", 11)), m_cancel(makeButton("Cancel", 96)) {
  setWidth(kWidth);
  setHeight(kHeight);
  m_field.setRect(11, 11, 161, 22);
  addControl(&m_field, false);
  addControl(m_ok, true);
  addControl(m_cancel, true);
  m_ok->setListener(this, true, kEventClicked, kEndOfEvents);
  m_cancel->setListener(this, true, kEventClicked, kEndOfEvents);
}

// The embedded field leaves the window while it still exists.
NewNameWindow::~NewNameWindow() {
  endWindow();
  removeControl(&m_field, false);
}

int32_t NewNameWindow::onEvent(CallbackList* list, int32_t event, va_list) {
  if (event != kEventClicked) return 0;
  if (list == m_ok) {
    // OK by keyboard or message leaves the field's text uncommitted.
    m_field.readWindow();
    // Set before closing, so a listener told of the close already reads the final answer.
    m_accepted = true;
    close(1);
  } else if (list == m_cancel) {
    close(0);
  }
  return 0;
}

// Half the size is taken off to centre the window: cursor 500, 300 gives 405, 250.
POINT NewNameWindow::placeAt(POINT cursor, SIZE desktop) {
  return POINT{keptOnDesktop(cursor.x - kWidth / 2, kWidth, desktop.cx),
               keptOnDesktop(cursor.y - kHeight / 2, kHeight, desktop.cy)};
}

bool NewNameWindow::ask(HWND parent, TLabelArg title, TLabel& name, TranslatorPort* api, TLabelArg translationsId,
                        TLabelArg dialogName, Callback* callback) {
  std::unique_ptr<NewNameWindow> window(QEL_NEW NewNameWindow);
  POINT cursor{};
  ::GetCursorPos(&cursor);
  RECT desktop{};
  if (HWND screen = ::GetDesktopWindow()) ::GetClientRect(screen, &desktop);
  const POINT place = placeAt(cursor, SIZE{desktop.right, desktop.bottom});
  window->setX(place.x);
  window->setY(place.y);
  window->setTitle(title);
  window->setTranslator(api, translationsId, dialogName);
  window->m_field.setValue(name);
  if (callback) {
    window->setDeleteOnDestroy(true);
    window->setListener(callback, true, kEventWindowDestroyed, kEndOfEvents);
    // From here the window deletes itself as it is destroyed.
    window.release()->createModelessDisablingOwner(parent, true, nullptr);
    return false;
  }
  const bool accepted = window->runModal(parent, nullptr) == 1;
  // After Cancel the caller's text stays untouched.
  if (accepted) name = window->getName();
  return accepted;
}

}  // namespace QELwin
