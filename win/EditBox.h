// An edit field of a resource dialog that tells its callback when editing
// ends, and whether the text was changed since the last report.
#pragma once

#include <windows.h>

#include "base/TLabel.h"

namespace QELwin {

class EditBox {
 public:
  class Callback {
   public:
    virtual ~Callback() = default;
    virtual int32_t editDone(EditBox* box, uint32_t changed, const TLabel& text) = 0;
  };

  EditBox() = default;
  EditBox(HWND window, Callback* callback) { attach(window, callback); }
  EditBox(const EditBox&) = delete;
  EditBox& operator=(const EditBox&) = delete;
  virtual ~EditBox();

  void attach(HWND window, Callback* callback);
  HWND window() const { return m_window; }
  uint32_t changed() const { return m_changed; }

 private:
  static LRESULT CALLBACK procedure(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self);
  void report();

  HWND m_window = nullptr;
  uint32_t m_changed = 0;
  Callback* m_callback = nullptr;
};

}  // namespace QELwin
