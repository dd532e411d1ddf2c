// One cell of the thumbnail browser: the content's preview picture inside a
// frame picture that marks the selection, and its name on a flat button
// underneath. A click selects the cell in its browser, the arrow keys
// (on key-up) move the selection, and a press on the picture that is held
// and dragged offers the content's file to other programs when the browser
// allows dragging.
//
// The picture is fetched on the browser's loader thread (loadBitmap) and
// given to the picture control on the window's thread (showLoadedBitmap):
// the loader writes only the pending bitmap and the loaded flag, which the
// window thread reads only after the loader's hand-off message for this cell.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "base/TLabel.h"
#include "qel/ID.h"
#include "win/ComposedWindow.h"
#include "win/ControlButton.h"
#include "win/ControlImage.h"

namespace QELdialogs {

class SelectionWindow2Thumbs;

class ThumbFrame2 : public QELwin::ComposedWindow, public QELwin::Callback {
 public:
  using ComposedWindow::operator new;
  using ComposedWindow::operator delete;

  static constexpr int32_t kWidth = 135;
  static constexpr int32_t kHeight = 133;
  static constexpr int32_t kFrameHeight = kHeight * 4 / 5;
  static constexpr int32_t kPictureWidth = 118;
  static constexpr int32_t kPictureHeight = 90;
  static constexpr int32_t kPictureX = (kWidth - kPictureWidth) / 2;
  static constexpr int32_t kPictureY = (kFrameHeight - kPictureHeight) / 2;
  // Longer names are cut to this many characters and "...".
  static constexpr int32_t kCaptionLength = 20;
  static constexpr UINT_PTR kHoldTimer = 1;
  // Drag state bits.
  static constexpr uint32_t kDragAllowed = 1;
  static constexpr uint32_t kDragPressed = 2;
  static constexpr uint32_t kDragHeld = 4;
  static_assert(kFrameHeight == 106 && kPictureX == 8 && kPictureY == 8);

  ThumbFrame2();
  ~ThumbFrame2() override;

  INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
  int32_t onEvent(QELwin::CallbackList* list, int32_t event, va_list args) override;

  // The path text is taken over from the path object when there is one;
  // the identifier is cloned.
  void setContent(SelectionWindow2Thumbs* browser, uint32_t a, QELapi::TString* path, uint32_t c, uint8_t d,
                  TLabelArg name, TLabelArg category, int32_t sourceKind, int32_t sourceIndex,
                  int32_t cellIndex, const QELapi::ID* id);
  void setDragOptions(bool allowed, HWND dropWindow);
  uint32_t getDragState() const { return m_dragState; }

  const TLabel& getName() const { return m_name; }
  const TLabel& getCategory() const { return m_category; }
  const TLabel& getPath() const { return m_path; }
  const QELapi::ID* getContentId() const { return m_id; }
  int32_t getSourceKind() const { return m_sourceKind; }
  int32_t getSourceIndex() const { return m_sourceIndex; }
  int32_t getCellIndex() const { return m_cellIndex; }
  bool isSelected() const { return m_selected; }

  // The browser's content-client root's thumbnail; null when there is none.
  HBITMAP fetchBitmap();
  // Loader thread: fetches the picture into the pending bitmap and marks the cell loaded.
  void loadBitmap();
  bool isLoaded() const { return m_loaded.load(std::memory_order_acquire); }
  // Window thread: the pending bitmap goes to the picture.
  void showLoadedBitmap();
  void setSelected(bool selected);
  void focusButton();
  void updateCaption();
  // The first n characters of the text followed by "...".
  static TLabel ellipsize(const TLabel& text, int32_t n);

  QELwin::ControlButton& button() { return m_button; }
  QELwin::ControlImage& picture() { return m_picture; }
  QELwin::ControlImage& framePicture() { return m_frame; }

 private:
  static LRESULT CALLBACK thumbButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void subclassButton();
  void endPress();
  void beginDrag(LPARAM position);
  bool ownsFocus() const;

  bool m_selected = false;
  TLabel m_name{u""};
  TLabel m_category{u""};
  int32_t m_sourceKind = 0;
  int32_t m_sourceIndex = 0;
  QELapi::ID* m_id = nullptr;
  SelectionWindow2Thumbs* m_browser = nullptr;
  uint32_t m_a = 0;
  TLabel m_path{u""};
  uint32_t m_c = 0;
  uint8_t m_d = 0;
  int32_t m_cellIndex = 0;
  QELwin::ControlButton m_button;
  QELwin::ControlImage m_picture;
  QELwin::ControlImage m_frame;
  HBITMAP m_pending = nullptr;
  std::atomic<bool> m_loaded{false};
  uint32_t m_dragState = 0;
  HWND m_dropWindow = nullptr;
};

}  // namespace QELdialogs
