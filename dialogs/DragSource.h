// A content file offered to other programs by OLE drag and drop, as a
// one-file CF_HDROP list of 8-bit text with an optional drag image. The
// drag runs on a thread of its own whose input is attached to the window
// thread, so that thread stays responsive; the dragging window is the drop
// target meanwhile, so the drag image shows over it too.
//
// The owner reference (the browser's current drag) is written when the
// drag starts and cleared when the DragSource goes. Deleting it, or
// cancelling, presses Escape while the drag runs and waits for its end.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/TLabel.h"
#include "base/ThreadAction.h"

namespace QELdialogs {

class DragSource final : public ThreadAction {
 public:
  // Delivered to the main thread when the drag has ended.
  static constexpr uint32_t kDragEnded = 1;

  DragSource() = default;
  ~DragSource() override;

  // A DragSource with an owner reference deletes itself on kDragEnded.
  int32_t handleMain(uint32_t code, Data* data) override;
  // The base run, then kDragEnded for the main thread.
  int32_t run(bool synchronous, ThreadPoolInterface* pool, ThreadPoolInterface::ThreadI* worker) override;
  // Presses Escape while the drag runs, then waits for its end.
  int32_t cancel() override;

  const TLabel& path() const { return m_path; }
  HWND dropWindow() const { return m_dropWindow; }
  HBITMAP dragBitmap() const { return m_bitmap; }
  SIZE imageSize() const { return m_size; }
  POINT hotSpot() const { return m_hotSpot; }

 protected:
  int32_t work() override;

 private:
  friend DragSource* startDrag(TLabelArg path, HBITMAP bitmap, int32_t hotX, int32_t hotY, HWND dropWindow,
                               DragSource** owner);
  void runDrag();

  TLabel m_path;
  HWND m_dropWindow = nullptr;
  DWORD m_windowThread = 0;
  HBITMAP m_bitmap = nullptr;
  POINT m_hotSpot{};
  SIZE m_size{};
  DragSource** m_owner = nullptr;
};

// On the window thread: makes the drag (a 24-bit copy of the bitmap when
// one is given), writes it into *owner when owner is not null, and starts
// its thread. Null when memory runs out.
DragSource* startDrag(TLabelArg path, HBITMAP bitmap, int32_t hotX, int32_t hotY, HWND dropWindow,
                      DragSource** owner);
// A 24-bit DIB section with the bitmap's pixels and size; false, and no
// copy, when a device context or the section cannot be had.
bool makeDragBitmap(HBITMAP bitmap, HBITMAP* copy, int32_t* width, int32_t* height);
// The DROPFILES block of the path in the ANSI code page: 281 bytes for a
// path of up to 259 bytes, longer ones get a block of their own size.
// Null when the allocation fails.
HGLOBAL makeDropFiles(TLabelArg path);

}  // namespace QELdialogs
