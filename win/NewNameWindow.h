// A small window that asks for a name: one text field with OK and Cancel,
// centred on the mouse cursor and kept on the desktop. Modal, it answers
// whether a name was accepted and the name; modeless (given a listener), it
// disables its owner and tells the listener with event 35 as it closes,
// while it can still be asked, then deletes itself.
#pragma once

#include "win/ComposedWindow.h"
#include "win/ControlButton.h"
#include "win/ControlEdit.h"

namespace QELwin {

class NewNameWindow : public ComposedWindow, public Callback {
 public:
  static constexpr int32_t kWidth = 190;
  static constexpr int32_t kHeight = 100;

  NewNameWindow();
  ~NewNameWindow() override;

  // name gives the first text and, modally, receives the accepted name.
  // With a callback the window runs modeless and the answer is false.
  static bool ask(HWND parent, TLabelArg title, TLabel& name, TranslatorPort* api, TLabelArg translationsId,
                  TLabelArg dialogName, Callback* callback);
  // Where the window goes for a cursor position on a desktop of that size
  // (0 x 0: no desktop).
  static POINT placeAt(POINT cursor, SIZE desktop);

  bool isAccepted() const { return m_accepted; }
  const TLabel& getName() const { return m_field.getValue(); }

  void onFirstInit() override { m_accepted = false; }
  int32_t onEvent(CallbackList* list, int32_t event, va_list args) override;

 private:
  ControlEditText m_field;
  ControlButton* m_ok;
  ControlButton* m_cancel;
  bool m_accepted = false;
};

}  // namespace QELwin
