/*
 * Offers one file to other programs through OLE drag and drop from a worker thread. startDrag
 * fills a DragSource on the window thread and starts it; work joins the input of the two threads,
 * and runDrag sets up OLE, registers a drop target on the dragging window and stays in DoDragDrop
 * until the drag ends. run then reports kDragEnded, on which a drag with an owner reference
 * deletes itself. The monitor is left during the drag so that cancel can get in and press Escape.
 */
#include "dialogs/DragSource.h"

#include <ole2.h>
#include <shlguid.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "dialogs/DragObjects.h"

namespace QELdialogs {
namespace {

// pFiles, pt, fNC, fWide of DROPFILES, then the list.
constexpr uint32_t kDropFilesHeader = 20;
// 20 bytes of header, 259 of path and 2 terminators make 281.
constexpr uint32_t kDropFilesBlock = 281;
// About 96 dots per inch: 3780 * 0.0254 is 96.01.
constexpr DWORD kPixelsPerMetre = 3780;

// The path in the ANSI code page, without a terminator.
QELbase::Vector<char> ansiPath(TLabelArg path) {
  TLabel wide;
  wide.assignWide(u"");
  wide.assign(path);
  const auto* text = reinterpret_cast<const wchar_t*>(wide.data());
  QELbase::Vector<char> bytes;
  if (!text || !*text) return bytes;
  // A length of -1 makes the count include the terminator: three one-byte characters give n = 4,
  // and dropping the last byte leaves 3. A count of 0 is a failure, 1 an empty text.
  const int n = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return bytes;
  bytes.resize(size_t(n));
  ::WideCharToMultiByte(CP_ACP, 0, text, -1, bytes.data(), n, nullptr, nullptr);
  bytes.pop_back();
  return bytes;
}

// The drag runs as if the left button were down and Escape up, whatever
// the attached thread's state said last.
void pressLeftButtonState() {
  BYTE keys[256] = {};
  if (!::GetKeyboardState(keys)) return;
  keys[VK_ESCAPE] = 0;
  keys[VK_LBUTTON] = 0x80;
  ::SetKeyboardState(keys);
}

IDragSourceHelper* dragImageFor(const DragSource& source, IDataObject* data) {
  if (!source.dragBitmap()) return nullptr;
  void* made = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDragSourceHelper, &made)))
    return nullptr;
  auto* helper = static_cast<IDragSourceHelper*>(made);
  SHDRAGIMAGE image{};
  image.sizeDragImage = source.imageSize();
  image.ptOffset = source.hotSpot();
  image.hbmpDragImage = source.dragBitmap();
  image.crColorKey = 0;
  helper->InitializeFromBitmap(&image, data);
  return helper;
}

}  // namespace

HGLOBAL makeDropFiles(TLabelArg path) {
  const QELbase::Vector<char> bytes = ansiPath(path);
  // The 2 extra bytes end the name and the list. A path of 100 bytes needs 122 and gets 281; one
  // of 300 bytes gets 322.
  const size_t size = std::max<size_t>(kDropFilesBlock, kDropFilesHeader + bytes.size() + 2);
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, size);
  if (!block) return nullptr;
  auto* at = static_cast<uint8_t*>(::GlobalLock(block));
  if (!at) {
    ::GlobalFree(block);
    return nullptr;
  }
  // The block is zeroed: pt, fNC and fWide stay 0, and so do both terminators.
  const uint32_t files = kDropFilesHeader;
  std::memcpy(at, &files, sizeof(files));
  if (!bytes.empty()) std::memcpy(at + kDropFilesHeader, bytes.data(), bytes.size());
  ::GlobalUnlock(block);
  return block;
}

bool makeDragBitmap(HBITMAP bitmap, HBITMAP* copy, int32_t* width, int32_t* height) {
  *copy = nullptr;
  BITMAP facts{};
  if (!bitmap || !::GetObjectW(bitmap, sizeof(facts), &facts)) return false;
  HDC screen = ::GetDC(nullptr);
  HDC from = screen ? ::CreateCompatibleDC(screen) : nullptr;
  HDC to = screen ? ::CreateCompatibleDC(screen) : nullptr;
  if (from && to) {
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER),
                                      facts.bmWidth,
                                      facts.bmHeight,
                                      1,
                                      24,
                                      BI_RGB,
                                      DWORD(facts.bmWidth) * DWORD(facts.bmHeight) * 3,
                                      kPixelsPerMetre,
                                      kPixelsPerMetre,
                                      0,
                                      0};
    void* bits = nullptr;
    HBITMAP section = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section) {
      // Both bitmaps are selected out again before the contexts go, since GDI does not delete a
      // bitmap that is still selected into one.
      HGDIOBJ oldFrom = ::SelectObject(from, bitmap);
      HGDIOBJ oldTo = ::SelectObject(to, section);
      ::BitBlt(to, 0, 0, facts.bmWidth, facts.bmHeight, from, 0, 0, SRCCOPY);
      ::SelectObject(from, oldFrom);
      ::SelectObject(to, oldTo);
      *copy = section;
      *width = facts.bmWidth;
      *height = facts.bmHeight;
    }
  }
  if (to) ::DeleteDC(to);
  if (from) ::DeleteDC(from);
  if (screen) ::ReleaseDC(nullptr, screen);
  return *copy != nullptr;
}

DragSource* startDrag(TLabelArg path, HBITMAP bitmap, int32_t hotX, int32_t hotY, HWND dropWindow,
                      DragSource** owner) {
  return QELbase::noThrow<DragSource*>(nullptr, [&] {
    std::unique_ptr<DragSource> drag(QEL_NEW DragSource());
    if (bitmap) {
      int32_t width = 0, height = 0;
      // A failed copy leaves m_bitmap null, and the drag runs without an image.
      if (makeDragBitmap(bitmap, &drag->m_bitmap, &width, &height)) drag->m_size = SIZE{width, height};
    }
    drag->m_hotSpot = POINT{hotX, hotY};
    drag->m_dropWindow = dropWindow;
    drag->m_path.assign(path);
    drag->m_windowThread = ::GetCurrentThreadId();
    drag->m_owner = owner;
    // Written before the thread starts, because the destructor clears *owner: a later write could
    // leave a pointer to a drag that is already gone.
    if (owner) *owner = drag.get();
    drag->start(nullptr);
    return drag.release();
  });
}

DragSource::~DragSource() {
  // With m_owner null, handleMain no longer deletes, so a kDragEnded handled during the wait
  // cannot lead to a second delete. The bitmap goes last because a running drag still uses it.
  if (m_owner) *m_owner = nullptr;
  m_owner = nullptr;
  endAction();
  if (m_bitmap) ::DeleteObject(m_bitmap);
}

int32_t DragSource::handleMain(uint32_t code, Data*) {
  if (code == kDragEnded && m_owner) delete this;
  return 0;
}

int32_t DragSource::run(bool synchronous, ThreadPoolInterface* pool, ThreadPoolInterface::ThreadI* worker) {
  ThreadAction::run(synchronous, pool, worker);
  // The drag may delete itself here: nothing of it is touched afterwards.
  if (synchronous) return handleMain(kDragEnded, nullptr);
  return postToMain(kDragEnded, nullptr, false, pool);
}

int32_t DragSource::cancel() {
  MonitorGuard guard(monitor());
  // Only for a running drag: at other times the key press would go to whatever window has the
  // focus.
  if (isBusy()) {
    INPUT escape{};
    escape.type = INPUT_KEYBOARD;
    escape.ki.wVk = VK_ESCAPE;
    ::SendInput(1, &escape, sizeof(escape));
  }
  return ThreadAction::cancel();
}

int32_t DragSource::work() {
  // Released for the drag, so that a cancel can press Escape and wait.
  const int32_t levels = monitor().leave(-1);
  const DWORD self = ::GetCurrentThreadId();
  // A thread cannot be attached to itself, and only an attach that succeeded is undone after the
  // drag.
  const bool attached = self != m_windowThread && ::AttachThreadInput(m_windowThread, self, TRUE);
  runDrag();
  if (attached) ::AttachThreadInput(m_windowThread, self, FALSE);
  monitor().enter(levels);
  return 0;
}

void DragSource::runDrag() {
  // Comes before DoDragDrop, because a left button seen as up would look like a drop at once.
  pressLeftButtonState();
  ::CoInitialize(nullptr);
  ::OleInitialize(nullptr);
  auto* target = QEL_NEW_NOTHROW CIDropTarget(m_dropWindow);
  if (!target) {
    ::OleUninitialize();
    ::CoUninitialize();
    return;
  }
  target->AddRef();
  if (FAILED(::RegisterDragDrop(m_dropWindow, target))) {
    target->Release();
    ::OleUninitialize();
    ::CoUninitialize();
    return;
  }
  // RegisterDragDrop holds a reference of its own, so the target stays valid for the calls below
  // until RevokeDragDrop.
  target->Release();
  target->addAcceptedFormat(hglobalFormat(CF_TEXT));
  target->addAcceptedFormat(hglobalFormat(CF_HDROP));

  IDropSource* dropSource = nullptr;
  IDragSourceHelper* dragImage = nullptr;
  if (auto* made = QEL_NEW_NOTHROW CIDropSource(this))
    made->QueryInterface(IID_IDropSource, reinterpret_cast<void**>(&dropSource));
  STGMEDIUM medium{};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = makeDropFiles(m_path);
  IDataObject* data = nullptr;
  if (dropSource) {
    if (auto* made = QEL_NEW_NOTHROW CIDataObject(static_cast<CIDropSource*>(dropSource)))
      made->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data));
  }
  if (data) {
    dragImage = dragImageFor(*this, data);
    FORMATETC format = hglobalFormat(CF_HDROP);
    // TRUE hands the memory block to the data object; the branch without a data object has to free
    // it itself.
    data->SetData(&format, &medium, TRUE);
    DWORD effect = DROPEFFECT_NONE;
    ::DoDragDrop(data, dropSource, DROPEFFECT_COPY, &effect);
    data->Release();
  } else if (medium.hGlobal) {
    ::GlobalFree(medium.hGlobal);
  }
  if (dropSource) dropSource->Release();
  if (dragImage) dragImage->Release();
  ::RevokeDragDrop(m_dropWindow);
  ::OleUninitialize();
  ::CoUninitialize();
}

}  // namespace QELdialogs
