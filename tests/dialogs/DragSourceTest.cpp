/*
 * Exercises the OLE drag-and-drop pieces through their COM interfaces and reads the results back
 * with Win32, down to the bytes of the file list block. Offer joins a drop source, a data object
 * and a block from makeDropFiles, and several tests work on what it holds. Several tests end by
 * comparing a returned reference count with zero, so an extra or lost reference shows as a
 * failure. The last test starts a whole drag and follows it until its owner deletes it.
 */
#include "dialogs/DragSource.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/DragObjects.h"
#include "tests/TestSupport.h"
#include "tests/win/WindowTestSupport.h"

namespace {

using namespace QELdialogs;

// The shell's own reading of a CF_HDROP block: the count and the first name.
std::pair<UINT, std::string> shellRead(HGLOBAL block) {
  auto drop = HDROP(block);
  const UINT count = ::DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  char name[1024] = {};
  if (count > 0) ::DragQueryFileA(drop, 0, name, sizeof(name));
  return {count, name};
}

// Copies the whole allocation as GlobalSize reports it, so the vector's size is the block's and
// not just that of the text in it.
std::vector<uint8_t> bytesOf(HGLOBAL block) {
  const auto* at = static_cast<const uint8_t*>(::GlobalLock(block));
  std::vector<uint8_t> bytes(at, at + ::GlobalSize(block));
  ::GlobalUnlock(block);
  return bytes;
}

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// The block holds a 20-byte header, the name and two zero bytes, but is no smaller than 281 bytes:
// the first path has 19 characters, needs 20 + 19 + 2 = 41 and still gets 281. A longer name makes
// it grow, 20 + 300 + 2 = 322 in the last case.
TEST(DropFiles, OneEightBitPathInABlockOfItsOwn) {
  struct Case {
    std::string path;
    size_t blockSize;
  };
  const std::string longest = "C:\\" + std::string(256, 'a');
  const std::string longer = "C:\\" + std::string(297, 'b');
  const Case cases[] = {
      {"C:\\content\\lamp.qel", 281},
      {longest, 281},  // 20 + 259 + 2: the block holds it exactly
      {longer, 322},
  };
  for (const Case& c : cases) {
    HGLOBAL block = makeDropFiles(TLabelArg(c.path.c_str()));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(::GlobalFlags(block) & GMEM_DISCARDABLE, 0u);
    const std::vector<uint8_t> bytes = bytesOf(block);
    // Fatal on a mismatch, since the reads below index by the path's length.
    ASSERT_EQ(bytes.size(), c.blockSize) << c.path.size();
    EXPECT_EQ(u32At(bytes, 0), 20u);
    EXPECT_EQ(u32At(bytes, 4) | u32At(bytes, 8) | u32At(bytes, 12), 0u) << "pt and fNC";
    EXPECT_EQ(u32At(bytes, 16), 0u) << "8-bit names";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 20)), c.path);
    EXPECT_EQ(bytes[20 + c.path.size()], 0);
    // For the 19-character path the name ends at byte 39 and the list at byte 40; without this
    // second zero a reader would look for another name.
    EXPECT_EQ(bytes[21 + c.path.size()], 0) << "the list ends after one name";
    EXPECT_EQ(shellRead(block), std::make_pair(1u, c.path));
    ::GlobalFree(block);
  }
}

// Escape takes precedence over the buttons, so it cancels even when the left button is already up.
// Otherwise the left button decides: the drag goes on while it is down, and its release is a drop
// even with the right button held.
TEST(DropSource, EscapeCancelsAndReleasingTheButtonDrops) {
  struct Case {
    BOOL escape;
    DWORD keys;
    HRESULT answer;
    bool dropped;
  };
  const Case cases[] = {
      {FALSE, MK_LBUTTON, S_OK, false},
      {FALSE, MK_LBUTTON | MK_SHIFT, S_OK, false},
      {TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL, false},
      {TRUE, 0, DRAGDROP_S_CANCEL, false},
      {FALSE, 0, DRAGDROP_S_DROP, true},
      {FALSE, MK_RBUTTON, DRAGDROP_S_DROP, true},
  };
  for (const Case& c : cases) {
    auto* source = new CIDropSource(nullptr);
    // A new source starts with a count of zero: this one reference is balanced by the Release
    // below, which must return 0.
    source->AddRef();
    EXPECT_EQ(source->QueryContinueDrag(c.escape, c.keys), c.answer) << c.escape << " " << c.keys;
    EXPECT_EQ(source->dropped(), c.dropped);
    EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    // A start value other than null shows that a refused query clears the caller's pointer.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(source->QueryInterface(IID_IDataObject, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(source->Release(), 0u);
  }
}

// A data object holding the drag's offer, as the drag thread builds it.
struct Offer {
  // The body takes two references: one on the source by AddRef, and one on the data object by
  // QueryInterface, held in face.
  Offer() {
    dropSource->AddRef();
    data->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&face));
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = makeDropFiles("C:\\content\\lamp.qel");
    FORMATETC format = hglobalFormat(CF_HDROP);
    // TRUE hands the block over to the data object, so it is not freed here. The result is kept
    // for the test to assert.
    set = face->SetData(&format, &medium, TRUE);
  }
  ~Offer() {
    face->Release();
    dropSource->Release();
  }
  Offer(const Offer&) = delete;
  Offer& operator=(const Offer&) = delete;

  // Must stay declared before data, whose initializer uses it: members are initialized in order of
  // declaration.
  CIDropSource* dropSource = new CIDropSource(nullptr);
  CIDataObject* data = new CIDataObject(dropSource);
  IDataObject* face = nullptr;
  HRESULT set = E_FAIL;
};

// QueryGetData tells which field does not match, while GetData answers each of these mismatches
// with DV_E_FORMATETC. Medium types are compared as bits: HGLOBAL | ISTREAM is accepted because
// one bit matches, ISTREAM alone is not.
TEST(DataObject, AnswersOnlyForItsHGlobalFileList) {
  Offer offer;
  ASSERT_EQ(offer.set, S_OK);
  struct Case {
    CLIPFORMAT format;
    DWORD aspect;
    DWORD tymed;
    HRESULT query;
    HRESULT get;
  };
  const Case cases[] = {
      {CF_HDROP, DVASPECT_CONTENT, TYMED_HGLOBAL, S_OK, S_OK},
      {CF_HDROP, DVASPECT_CONTENT, TYMED_HGLOBAL | TYMED_ISTREAM, S_OK, S_OK},
      {CF_TEXT, DVASPECT_CONTENT, TYMED_HGLOBAL, DV_E_CLIPFORMAT, DV_E_FORMATETC},
      {CF_HDROP, DVASPECT_CONTENT, TYMED_ISTREAM, DV_E_TYMED, DV_E_FORMATETC},
      {CF_HDROP, DVASPECT_ICON, TYMED_HGLOBAL, DV_E_DVASPECT, DV_E_FORMATETC},
  };
  for (const Case& c : cases) {
    FORMATETC format{c.format, nullptr, c.aspect, -1, c.tymed};
    EXPECT_EQ(offer.face->QueryGetData(&format), c.query) << c.format << " " << c.aspect << " " << c.tymed;
    STGMEDIUM medium{};
    // Not null beforehand, so the check below proves that a failed GetData clears the handle.
    medium.hGlobal = HGLOBAL(1);
    EXPECT_EQ(offer.face->GetData(&format, &medium), c.get);
    if (c.get != S_OK) {
      EXPECT_EQ(medium.hGlobal, nullptr);
      continue;
    }
    EXPECT_EQ(medium.tymed, DWORD(TYMED_HGLOBAL));
    EXPECT_EQ(shellRead(medium.hGlobal), std::make_pair(1u, std::string("C:\\content\\lamp.qel")));
    // A copy for the caller: releasing it leaves the offer intact.
    ::ReleaseStgMedium(&medium);
  }
  STGMEDIUM medium{};
  EXPECT_EQ(offer.face->QueryGetData(nullptr), E_INVALIDARG);
  EXPECT_EQ(offer.face->GetData(nullptr, &medium), E_INVALIDARG);
  FORMATETC format = hglobalFormat(CF_HDROP);
  EXPECT_EQ(offer.face->GetData(&format, nullptr), E_INVALIDARG);
  EXPECT_EQ(offer.face->GetDataHere(&format, &medium), E_NOTIMPL);
  FORMATETC canonical{};
  EXPECT_EQ(offer.face->GetCanonicalFormatEtc(&format, &canonical), DATA_S_SAMEFORMATETC);
  EXPECT_EQ(offer.face->GetCanonicalFormatEtc(&format, nullptr), E_INVALIDARG);
  EXPECT_EQ(offer.face->DAdvise(&format, 0, nullptr, nullptr), OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(offer.face->EnumDAdvise(nullptr), OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(offer.face->DUnadvise(0), E_NOTIMPL);
}

// There is room for five pairs: the calls with i from 0 to 4 succeed and i = 5 gets E_OUTOFMEMORY.
// A format that is already stored is not replaced but takes another place.
TEST(DataObject, AnEmptyObjectOffersNothingAndAFullOneTakesNoSixth) {
  CIDataObject* data = new CIDataObject(nullptr);
  data->AddRef();
  FORMATETC format = hglobalFormat(CF_HDROP);
  EXPECT_EQ(data->QueryGetData(&format), DV_E_TYMED);
  STGMEDIUM medium{};
  EXPECT_EQ(data->GetData(&format, &medium), DV_E_FORMATETC);
  for (int i = 0; i < 6; ++i) {
    // Copies of the caller's medium: the caller keeps its own.
    STGMEDIUM own{};
    own.tymed = TYMED_HGLOBAL;
    own.hGlobal = makeDropFiles("C:\\a.qel");
    EXPECT_EQ(data->SetData(&format, &own, FALSE), i < 5 ? S_OK : E_OUTOFMEMORY) << i;
    ::ReleaseStgMedium(&own);
  }
  EXPECT_EQ(data->SetData(nullptr, &medium, TRUE), E_INVALIDARG);
  EXPECT_EQ(data->GetData(&format, &medium), S_OK);
  EXPECT_EQ(shellRead(medium.hGlobal).second, "C:\\a.qel");
  ::ReleaseStgMedium(&medium);
  EXPECT_EQ(data->Release(), 0u);
}

// What happens to a null handle depends on who is to own the medium. With FALSE it must be
// duplicated at once, which fails; with TRUE it is taken over as it is, and the failure comes when
// GetData tries to copy it for the caller.
TEST(DataObject, AMediumThatCannotBeCopiedIsRefusedNotGivenEmpty) {
  CIDataObject* data = new CIDataObject(nullptr);
  data->AddRef();
  FORMATETC format = hglobalFormat(CF_HDROP);
  STGMEDIUM none{};
  none.tymed = TYMED_HGLOBAL;
  EXPECT_EQ(data->SetData(&format, &none, FALSE), E_OUTOFMEMORY) << "nothing to duplicate";
  EXPECT_EQ(data->QueryGetData(&format), DV_E_TYMED) << "the refused pair is not kept";
  ASSERT_EQ(data->SetData(&format, &none, TRUE), S_OK);
  STGMEDIUM medium{};
  EXPECT_EQ(data->GetData(&format, &medium), E_OUTOFMEMORY);
  EXPECT_EQ(medium.hGlobal, nullptr);
  EXPECT_EQ(data->Release(), 0u);
}

// The formats come in the order they were set, CF_HDROP at position 0 and CF_TEXT at 1. Each call
// starts where the one before left the position, so their order matters.
TEST(FormatEnumerator, WalksSkipsResetsAndClonesAtItsPosition) {
  Offer offer;
  FORMATETC second = hglobalFormat(CF_TEXT);
  STGMEDIUM text{};
  text.tymed = TYMED_HGLOBAL;
  text.hGlobal = ::GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_EQ(offer.face->SetData(&second, &text, TRUE), S_OK);

  IEnumFORMATETC* formats = nullptr;
  EXPECT_EQ(offer.face->EnumFormatEtc(DATADIR_SET, &formats), E_NOTIMPL);
  EXPECT_EQ(offer.face->EnumFormatEtc(DATADIR_GET, nullptr), E_POINTER);
  ASSERT_EQ(offer.face->EnumFormatEtc(DATADIR_GET, &formats), S_OK);

  FORMATETC out[3] = {};
  ULONG fetched = 9;
  EXPECT_EQ(formats->Next(0, out, &fetched), S_FALSE);
  EXPECT_EQ(formats->Next(2, out, nullptr), S_FALSE) << "more than one needs a count";
  EXPECT_EQ(formats->Next(1, out, nullptr), S_OK);
  EXPECT_EQ(out[0].cfFormat, CF_HDROP);
  // From position 1 a skip of 1 would land on 2, the end, so the position stays. After the Reset
  // below the same skip goes from 0 to 1 and succeeds.
  EXPECT_EQ(formats->Skip(1), S_FALSE) << "reaching the end is refused";
  EXPECT_EQ(formats->Next(3, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u) << "the position stayed before the second format";
  EXPECT_EQ(out[0].cfFormat, CF_TEXT);
  EXPECT_EQ(formats->Next(1, out, &fetched), S_FALSE) << "at the end";

  EXPECT_EQ(formats->Reset(), S_OK);
  EXPECT_EQ(formats->Skip(1), S_OK);
  IEnumFORMATETC* copy = nullptr;
  EXPECT_EQ(formats->Clone(nullptr), E_POINTER);
  ASSERT_EQ(formats->Clone(&copy), S_OK);
  EXPECT_EQ(copy->Next(2, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(out[0].cfFormat, CF_TEXT);
  EXPECT_EQ(copy->Release(), 0u);
  EXPECT_EQ(formats->Release(), 0u);
}

// The destructor keeps the two OLE calls paired even when a failed ASSERT leaves the test body
// early.
struct Ole : ::testing::Test {
  Ole() { ::OleInitialize(nullptr); }
  ~Ole() override { ::OleUninitialize(); }
};

// The effect goes in as what the source allows and comes out as what the target chose. DragEnter
// matches the offer against the accepted formats, DragOver chooses by the keys, and Drop or
// DragLeave ends the permission to drop.
TEST_F(Ole, TheDropTargetChoosesAnEffectFromTheKeysAndWhatIsAllowed) {
  auto* target = new CIDropTarget(nullptr);
  target->AddRef();
  DWORD effect = DROPEFFECT_COPY;
  EXPECT_FALSE(target->chooseEffect(0, &effect)) << "nothing allowed before an enter";
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));

  // Found formats are reported by their index in order of adding, so the file list is 1.
  target->addAcceptedFormat(hglobalFormat(CF_TEXT));
  target->addAcceptedFormat(hglobalFormat(CF_HDROP));
  Offer offer;
  effect = DROPEFFECT_COPY;
  EXPECT_EQ(target->DragEnter(offer.face, MK_LBUTTON, POINTL{5, 5}, &effect), S_OK);
  EXPECT_TRUE(target->allowsDrop());
  EXPECT_EQ(target->foundFormat(), 1) << "the file list, text is not offered";
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));

  struct Case {
    DWORD keys;
    DWORD offered;
    DWORD chosen;
  };
  // Without keys a move is preferred to a link. Control asks for a copy, Shift for a move and both
  // for a link; if the source does not allow that one, the result is none and no other effect
  // takes its place.
  const Case cases[] = {
      {0, DROPEFFECT_COPY, DROPEFFECT_COPY},
      {0, DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_MOVE},
      {0, DROPEFFECT_LINK, DROPEFFECT_LINK},
      {0, DROPEFFECT_NONE, DROPEFFECT_NONE},
      {MK_CONTROL, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY},
      {MK_SHIFT, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_MOVE},
      {MK_SHIFT, DROPEFFECT_COPY, DROPEFFECT_NONE},
      {MK_CONTROL | MK_SHIFT, DROPEFFECT_COPY | DROPEFFECT_LINK, DROPEFFECT_LINK},
      {MK_CONTROL | MK_SHIFT, DROPEFFECT_COPY, DROPEFFECT_NONE},
  };
  for (const Case& c : cases) {
    effect = c.offered;
    EXPECT_EQ(target->DragOver(c.keys, POINTL{6, 6}, &effect), S_OK);
    EXPECT_EQ(effect, c.chosen) << c.keys << " " << c.offered;
  }

  effect = DROPEFFECT_COPY;
  EXPECT_EQ(target->Drop(offer.face, 0, POINTL{6, 6}, &effect), S_OK);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE)) << "the dragging window takes no data";
  EXPECT_FALSE(target->allowsDrop());
  EXPECT_EQ(target->foundFormat(), -1);
  EXPECT_EQ(target->Drop(nullptr, 0, POINTL{}, &effect), E_INVALIDARG);
  EXPECT_EQ(target->DragEnter(nullptr, 0, POINTL{}, &effect), E_INVALIDARG);

  effect = DROPEFFECT_COPY;
  target->DragEnter(offer.face, 0, POINTL{}, &effect);
  EXPECT_EQ(target->DragLeave(), S_OK);
  EXPECT_FALSE(target->allowsDrop());
  EXPECT_EQ(target->Release(), 0u);
}

TEST(DragBitmap, IsA24BitCopyOfThePicture) {
  HDC screen = ::GetDC(nullptr);
  HBITMAP picture = ::CreateCompatibleBitmap(screen, 12, 7);
  HDC dc = ::CreateCompatibleDC(screen);
  // The old bitmap goes back into dc before the copy is made, because GDI lets a bitmap be
  // selected into only one device context at a time.
  HGDIOBJ old = ::SelectObject(dc, picture);
  RECT all{0, 0, 12, 7}, corner{0, 0, 3, 2};
  HBRUSH blue = ::CreateSolidBrush(RGB(0, 0, 255)), red = ::CreateSolidBrush(RGB(255, 0, 0));
  ::FillRect(dc, &all, blue);
  ::FillRect(dc, &corner, red);
  ::SelectObject(dc, old);

  HBITMAP copy = nullptr;
  int32_t width = 0, height = 0;
  ASSERT_TRUE(makeDragBitmap(picture, &copy, &width, &height));
  EXPECT_EQ(width, 12);
  EXPECT_EQ(height, 7);
  DIBSECTION facts{};
  // GetObject fills a whole DIBSECTION only for a DIB section, so the returned size proves that
  // the copy is one.
  ASSERT_EQ(::GetObjectW(copy, sizeof(facts), &facts), int(sizeof(facts)));
  EXPECT_EQ(facts.dsBmih.biBitCount, 24);
  EXPECT_EQ(facts.dsBmih.biCompression, DWORD(BI_RGB));
  EXPECT_EQ(facts.dsBmih.biXPelsPerMeter, 3780);
  // Bottom-up rows of blue, green, red bytes: the top-left pixel is the last row's first.
  const auto* bits = static_cast<const uint8_t*>(facts.dsBm.bmBits);
  // A row of 12 pixels at 3 bytes takes 36 bytes, already a multiple of four, so the last of the 7
  // rows starts at 6 * 36 = 216.
  const int stride = facts.dsBm.bmWidthBytes;
  const uint8_t* topLeft = bits + 6 * stride;
  EXPECT_EQ((std::vector<int>{topLeft[0], topLeft[1], topLeft[2]}), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ((std::vector<int>{bits[0], bits[1], bits[2]}), (std::vector<int>{255, 0, 0}));

  // The failing call sets copy to null, so the handle is kept here to be deleted.
  HBITMAP first = copy;
  EXPECT_FALSE(makeDragBitmap(nullptr, &copy, &width, &height));
  EXPECT_EQ(copy, nullptr);
  ::DeleteObject(first);
  ::DeleteObject(blue);
  ::DeleteObject(red);
  ::DeleteDC(dc);
  ::DeleteObject(picture);
  ::ReleaseDC(nullptr, screen);
}

// The owner's pointer is passed by address: startDrag sets it and deleting the drag sets it back
// to null, so current must outlive the drag.
TEST(Drag, WithoutARegistrableWindowTheThreadEndsOnItsOwnAndTheOwnerForgetsIt) {
  HDC screen = ::GetDC(nullptr);
  HBITMAP picture = ::CreateCompatibleBitmap(screen, 8, 8);
  ::ReleaseDC(nullptr, screen);
  DragSource* current = nullptr;
  DragSource* drag = startDrag("C:\\content\\lamp.qel", picture, 3, 4, nullptr, &current);
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(current, drag);
  EXPECT_NE(drag->dragBitmap(), nullptr);
  EXPECT_NE(drag->dragBitmap(), picture) << "a copy of its own";
  EXPECT_EQ(drag->imageSize().cx, 8);
  EXPECT_EQ(drag->hotSpot().y, 4);
  EXPECT_EQ(qeltest::text(drag->path()), "C:\\content\\lamp.qel");
  EXPECT_TRUE(qeltest::pumpUntil([&] { return !drag->isBusy(); }));
  // Without a thread pool the end is not delivered: the owner deletes it.
  EXPECT_EQ(current, drag);
  delete drag;
  EXPECT_EQ(current, nullptr);
  ::DeleteObject(picture);
}

}  // namespace
