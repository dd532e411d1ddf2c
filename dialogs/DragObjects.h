// The OLE objects of a file drag: the drop source that ends the drag on the
// button's release or on Escape, the data object that offers its stored
// media, the enumerator of its formats, and the drop target that shows the
// drag image over the dragging window while taking no data.
//
// Each starts with no reference (its maker takes the first through AddRef
// or QueryInterface) and deletes itself when Release brings the count to 0;
// QueryInterface answers IUnknown and the object's own interface only.
// Everything they answer is checked on the calling thread; none locks.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <shobjidl.h>

#include <atomic>
#include <cstdint>

#include "base/Allocation.h"

namespace QELdialogs {

class DragSource;

// {format, no target device, DVASPECT_CONTENT, lindex -1, TYMED_HGLOBAL}.
FORMATETC hglobalFormat(CLIPFORMAT format);

// COM interfaces end through Release, never through their destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The reference count and QueryInterface of one COM interface.
template <class Interface>
class ComObject : public Interface, public QELbase::Allocated {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == __uuidof(Interface)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> m_references{0};
};

class CIDropSource final : public ComObject<IDropSource> {
 public:
  explicit CIDropSource(DragSource* source) : m_source(source) {}

  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;

  bool dropped() const { return m_dropped; }
  DragSource* source() const { return m_source; }

 private:
  DragSource* m_source;
  bool m_dropped = false;
};

class CIDataObject final : public ComObject<IDataObject> {
 public:
  static constexpr int32_t kMaxPairs = 5;

  explicit CIDataObject(CIDropSource* dropSource) : m_dropSource(dropSource) {}
  // Releases the media it holds.
  ~CIDataObject() override;

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

  // An HGLOBAL is duplicated, a stream shared; the release object is shared.
  // False, with nothing taken, when the HGLOBAL cannot be duplicated.
  static bool copyMedium(STGMEDIUM* to, const STGMEDIUM& from, CLIPFORMAT format);

 private:
  CIDropSource* m_dropSource;
  FORMATETC m_formats[kMaxPairs] = {};
  STGMEDIUM m_media[kMaxPairs] = {};
  int32_t m_count = 0;
};

class CEnumFormatEtc final : public ComObject<IEnumFORMATETC> {
 public:
  static constexpr int32_t kMaxFormats = CIDataObject::kMaxPairs;

  // Copies the first n formats (at most kMaxFormats).
  CEnumFormatEtc(const FORMATETC* formats, int32_t count);

  HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* out, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** out) override;

 private:
  FORMATETC m_formats[kMaxFormats] = {};
  int32_t m_count = 0;
  int32_t m_position = 0;
};

class CIDropTarget final : public ComObject<IDropTarget> {
 public:
  static constexpr int32_t kMaxFormats = 5;

  // Asks the shell for its drag-image helper; without one the drag image
  // calls are skipped.
  explicit CIDropTarget(HWND window);
  ~CIDropTarget() override;

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

  void addAcceptedFormat(const FORMATETC& format);
  // Whether the effect that the keys ask for (or the first allowed one)
  // can be had; *effect becomes it, or DROPEFFECT_NONE.
  bool chooseEffect(DWORD keyState, DWORD* effect) const;

  bool allowsDrop() const { return m_allowDrop; }
  int32_t foundFormat() const { return m_found; }

 private:
  HWND m_window;
  IDropTargetHelper* m_helper = nullptr;
  FORMATETC m_formats[kMaxFormats] = {};
  int32_t m_count = 0;
  bool m_allowDrop = false;
  // Index into m_formats, -1 for none.
  int32_t m_found = -1;
};

#pragma GCC diagnostic pop

}  // namespace QELdialogs
