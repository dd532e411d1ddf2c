/*
 * Implements the COM objects of an OLE file drag. The source side stores format and medium pairs
 * through SetData, then answers queries, copies and enumerations from them, while the drop source
 * decides when the drag ends. On the target side DragEnter looks for an accepted format, and its
 * result governs DragOver and Drop until the drag leaves or ends.
 */
#include "dialogs/DragObjects.h"

#include <shlguid.h>

#include <algorithm>

namespace QELdialogs {

FORMATETC hglobalFormat(CLIPFORMAT format) { return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// Escape is tested first, so it cancels even when the button is released at the same time.
// m_dropped records only that the release ended the drag, not that a target took the data.
HRESULT CIDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  if (escapePressed) return DRAGDROP_S_CANCEL;
  if (!(keyState & MK_LBUTTON)) {
    m_dropped = true;
    return DRAGDROP_S_DROP;
  }
  return S_OK;
}

// Leaves the choice of cursor to OLE.
HRESULT CIDropSource::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

CIDataObject::~CIDataObject() {
  for (int32_t i = 0; i < m_count; ++i) ::ReleaseStgMedium(&m_media[i]);
}

bool CIDataObject::copyMedium(STGMEDIUM* to, const STGMEDIUM& from, CLIPFORMAT format) {
  switch (from.tymed) {
    case TYMED_HGLOBAL:
      to->hGlobal = HGLOBAL(::OleDuplicateData(from.hGlobal, format, 0));
      // Left before the release object gains a reference, so a failed copy has nothing to undo.
      if (!to->hGlobal) return false;
      break;
    case TYMED_ISTREAM:
      to->pstm = from.pstm;
      if (to->pstm) to->pstm->AddRef();
      break;
    default:
      break;
  }
  to->tymed = from.tymed;
  to->pUnkForRelease = from.pUnkForRelease;
  // Each copy is later freed by ReleaseStgMedium, which releases this object once, so each copy
  // needs a reference of its own.
  if (to->pUnkForRelease) to->pUnkForRelease->AddRef();
  return true;
}

HRESULT CIDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_INVALIDARG;
  // A request that fails must not leave the caller an old handle that looks like data.
  medium->hGlobal = nullptr;
  for (int32_t i = 0; i < m_count; ++i) {
    const FORMATETC& stored = m_formats[i];
    // The medium types need only overlap, while aspect and format must be equal. A stored
    // TYMED_HGLOBAL (1) meets a request for HGLOBAL or ISTREAM (1 | 4 = 5), since 1 & 5 is not 0.
    if ((stored.tymed & format->tymed) && stored.dwAspect == format->dwAspect && stored.cfFormat == format->cfFormat) {
      // A copy that cannot be made is no data, never a success with none.
      return copyMedium(medium, m_media[i], stored.cfFormat) ? S_OK : E_OUTOFMEMORY;
    }
  }
  return DV_E_FORMATETC;
}

HRESULT CIDataObject::QueryGetData(FORMATETC* format) {
  if (!format) return E_INVALIDARG;
  if (!(format->dwAspect & DVASPECT_CONTENT)) return DV_E_DVASPECT;
  // The error describes the last pair looked at. If the first pair shares the medium type but not
  // the format, and the second shares neither, the answer is DV_E_TYMED. An empty object gives the
  // same.
  HRESULT answer = DV_E_TYMED;
  for (int32_t i = 0; i < m_count; ++i) {
    const bool tymedShared = m_formats[i].tymed & format->tymed;
    if (tymedShared && m_formats[i].cfFormat == format->cfFormat) return S_OK;
    answer = tymedShared ? DV_E_CLIPFORMAT : DV_E_TYMED;
  }
  return answer;
}

HRESULT CIDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  return out ? DATA_S_SAMEFORMATETC : E_INVALIDARG;
}

HRESULT CIDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  if (!format || !medium) return E_INVALIDARG;
  if (m_count == kMaxPairs) return E_OUTOFMEMORY;
  // With release set, the object takes over the caller's medium and frees it in its destructor.
  // Otherwise it stores a copy and the caller keeps the original. A format set twice is stored
  // twice, and GetData finds the first.
  if (release)
    m_media[m_count] = *medium;
  else if (!copyMedium(&m_media[m_count], *medium, format->cfFormat))
    return E_OUTOFMEMORY;
  m_formats[m_count] = *format;
  // Raised last, so a failed copy leaves the slot outside what the destructor releases.
  ++m_count;
  return S_OK;
}

HRESULT CIDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (direction != DATADIR_GET) return E_NOTIMPL;
  // The enumerator copies the formats, so a later SetData does not change a running enumeration.
  // It starts with no references; the AddRef below is the caller's.
  auto* formats = QEL_NEW_NOTHROW CEnumFormatEtc(m_formats, m_count);
  if (!formats) return E_OUTOFMEMORY;
  formats->AddRef();
  *out = formats;
  return S_OK;
}

CEnumFormatEtc::CEnumFormatEtc(const FORMATETC* formats, int32_t count)
    : m_count(std::clamp(count, 0, kMaxFormats)) {
  std::copy_n(formats, m_count, m_formats);
}

HRESULT CEnumFormatEtc::Next(ULONG count, FORMATETC* out, ULONG* fetched) {
  // The caller may omit fetched only when asking for one format, as it could not otherwise learn
  // how many came.
  if (count == 0 || !out || m_position >= m_count || (!fetched && count != 1)) return S_FALSE;
  ULONG copied = 0;
  while (copied < count && m_position < m_count) out[copied++] = m_formats[m_position++];
  if (fetched) *fetched = copied;
  // With three formats and the position at 1, a request for five copies two and answers S_FALSE.
  return copied == count ? S_OK : S_FALSE;
}

HRESULT CEnumFormatEtc::Skip(ULONG count) {
  if (uint64_t(m_position) + count >= uint64_t(m_count)) return S_FALSE;
  m_position += int32_t(count);
  return S_OK;
}

HRESULT CEnumFormatEtc::Reset() {
  m_position = 0;
  return S_OK;
}

HRESULT CEnumFormatEtc::Clone(IEnumFORMATETC** out) {
  if (!out) return E_POINTER;
  auto* copy = QEL_NEW_NOTHROW CEnumFormatEtc(m_formats, m_count);
  *out = copy;
  if (!copy) return E_OUTOFMEMORY;
  // The copy continues from the same place, not from the start.
  copy->m_position = m_position;
  copy->AddRef();
  return S_OK;
}

CIDropTarget::CIDropTarget(HWND window) : m_window(window) {
  void* helper = nullptr;
  // The helper is optional: if it cannot be created, m_helper stays null and each use tests it.
  if (SUCCEEDED(::CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper,
                                   &helper)))
    m_helper = static_cast<IDropTargetHelper*>(helper);
}

CIDropTarget::~CIDropTarget() {
  if (m_helper) m_helper->Release();
}

void CIDropTarget::addAcceptedFormat(const FORMATETC& format) {
  // Formats past the fifth are dropped silently. The order of adding is the order of preference in
  // DragEnter.
  if (m_count < kMaxFormats) m_formats[m_count++] = format;
}

// On entry *effect holds the effects the source allows, on return the one chosen. Control and
// Shift together ask for a link, Control for a copy, Shift for a move.
bool CIDropTarget::chooseEffect(DWORD keyState, DWORD* effect) const {
  if (!m_allowDrop) {
    *effect = DROPEFFECT_NONE;
    return false;
  }
  const bool control = keyState & MK_CONTROL;
  const bool shift = keyState & MK_SHIFT;
  DWORD wanted = DROPEFFECT_NONE;
  if (control && shift)
    wanted = DROPEFFECT_LINK;
  else if (control)
    wanted = DROPEFFECT_COPY;
  else if (shift)
    wanted = DROPEFFECT_MOVE;
  if (wanted != DROPEFFECT_NONE && !(*effect & wanted)) wanted = DROPEFFECT_NONE;
  // Only without those keys is there a fallback, in the order copy, move, link: if move and link
  // are allowed (2 | 4 = 6), it chooses move. Control with only move allowed gives DROPEFFECT_NONE
  // and false.
  if (wanted == DROPEFFECT_NONE && !control && !shift) {
    for (DWORD allowed : {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK}) {
      if (*effect & allowed) {
        wanted = allowed;
        break;
      }
    }
  }
  *effect = wanted;
  return wanted != DROPEFFECT_NONE;
}

HRESULT CIDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
  if (!data) return E_INVALIDARG;
  if (m_helper) {
    POINT at{point.x, point.y};
    m_helper->DragEnter(m_window, data, &at, *effect);
  }
  // Clears what an earlier drag left; the loop then stops at the first format the data offers.
  m_allowDrop = false;
  m_found = -1;
  for (int32_t i = 0; i < m_count && !m_allowDrop; ++i) {
    m_allowDrop = data->QueryGetData(&m_formats[i]) == S_OK;
    if (m_allowDrop) m_found = i;
  }
  chooseEffect(keyState, effect);
  return S_OK;
}

HRESULT CIDropTarget::DragOver(DWORD keyState, POINTL point, DWORD* effect) {
  if (m_helper) {
    POINT at{point.x, point.y};
    m_helper->DragOver(&at, *effect);
  }
  // DragOver receives no data object, so it relies on the m_allowDrop that DragEnter set. The keys
  // are read anew, since they may change during the drag.
  chooseEffect(keyState, effect);
  return S_OK;
}

HRESULT CIDropTarget::DragLeave() {
  if (m_helper) m_helper->DragLeave();
  m_allowDrop = false;
  m_found = -1;
  return S_OK;
}

HRESULT CIDropTarget::Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
  if (!data) return E_INVALIDARG;
  if (m_helper) {
    POINT at{point.x, point.y};
    m_helper->Drop(data, &at, *effect);
  }
  // The target is there for the drag image: what it is given is released unread.
  if (chooseEffect(keyState, effect) && m_found >= 0) {
    STGMEDIUM medium{};
    if (data->GetData(&m_formats[m_found], &medium) == S_OK) ::ReleaseStgMedium(&medium);
  }
  // The drag is over, so its state is cleared. Reporting DROPEFFECT_NONE tells the source that
  // nothing was taken, so it has no completed move to follow with a deletion.
  m_allowDrop = false;
  *effect = DROPEFFECT_NONE;
  m_found = -1;
  return S_OK;
}

}  // namespace QELdialogs
