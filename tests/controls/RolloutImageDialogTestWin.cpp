// A dialog made by the system from a rollout holding an image control: the
// group box and the bitmap item exist, the picture reaches the item when the
// dialog opens, and the item's last bitmap is deleted with the dialog.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "api/APIObjectFactory.h"
#include "controls/ControlContainer.h"
#include "controls/ControlDialogHost.h"
#include "controls/ImageControl.h"
#include "controls/ImageServices.h"
#include "controls/RolloutControl.h"
#include "paramtree/HashedParamList.h"
#include "tests/controls/ControlTestSupport.h"

namespace {

// Handles in the order makeBitmap creates them. They stay listed after the bitmaps are deleted, so
// the test can ask GetObjectType which ones are still alive. Nothing empties the list, and the
// size checks count from an empty start.
std::vector<HBITMAP> g_bitmaps;

// Every picture is a box-sized bitmap made by the system.
class SystemPicture final : public QELcontrols::Picture {
 public:
  // The picture frees itself, so it has to come from new, as in openImageFile, and must not be
  // touched after release.
  void release() override { delete this; }
  int32_t readRgb(uint8_t**, bool, int32_t*, int32_t*) override { return -17; }
  // The height comes before the width here, while CreateBitmap takes the width first. The pixels
  // are left unset, as the test looks at handles alone.
  void* makeBitmap(int32_t boxHeight, int32_t boxWidth, int32_t, int32_t,
                   const QELcontrols::ColorTransform*) override {
    HBITMAP bitmap = CreateBitmap(boxWidth, boxHeight, 1, 32, nullptr);
    g_bitmaps.push_back(bitmap);
    return bitmap;
  }
};

class SystemImages final : public QELcontrols::ImageServices {
 public:
  // The object registers itself for its own lifetime. The test declares it first, so it is
  // destroyed last, after the host and the container.
  SystemImages() { QELcontrols::setImageServices(this); }
  ~SystemImages() { QELcontrols::setImageServices(nullptr); }
  SystemImages(const SystemImages&) = delete;
  SystemImages& operator=(const SystemImages&) = delete;
  QELcontrols::Picture* openImageFile(TLabelArg) override { return new SystemPicture(); }
  // The entry is destroyed although no picture comes back, so a caller must not use it again.
  QELcontrols::Picture* pictureOf(QELapi::Param* entry) override {
    QELbase::destroy(entry);
    return nullptr;
  }
  QELcontrols::ColorTransform* newColorTransform() override { return nullptr; }
  QELcontrols::ContentInstance* instanceOf(QELcontrols::ControlOwner*) override { return nullptr; }
};

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The host pointer is stored before it is read back, so WM_INITDIALOG itself already reaches the
  // host. Messages sent earlier, such as WM_SETFONT, find zero and return FALSE.
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
  auto* host = reinterpret_cast<QELcontrols::ControlDialogHost*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  return host ? INT_PTR(host->handleMessage(dialog, message, wParam, lParam)) : FALSE;
}

TEST(RolloutImageDialogTestWin, GroupBoxAndPictureItemShowAndTheLastBitmapGoesWithTheDialog) {
  SystemImages images;
  wchar_t file[MAX_PATH] = {};
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  // With 0 as the unique number the call also creates the file, which is why the test deletes it
  // at the end.
  GetTempFileNameW(folder, L"qel", 0, file);  // an ordinary local file

  auto* rollout = QEL_NEW RolloutControl();
  rollout->setKey("G");
  rollout->setCaption("Group");
  auto* image = QEL_NEW ImageControl();
  image->setKey("img");
  image->setSize(4, 3);
  TLabel path(reinterpret_cast<const char16_t*>(file));
  image->setValue(&path, false);
  rollout->addChild(image);
  rollout->addChild(qeltest::newProbe("box", "Box"));
  ControlContainer container;
  HashedParamList list;
  list.add("G", rollout, false);
  container.addFromParamList(list, true);

  QELcontrols::ControlDialogHost host;
  host.bind(&container);
  int32_t size = 0;
  uint8_t* bytes = host.buildTemplate(&size);
  ASSERT_NE(bytes, nullptr);
  const HINSTANCE module = GetModuleHandleW(nullptr);
  // The dialog is a child window: it needs a parent.
  HWND parent = CreateWindowExW(0, L"STATIC", L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr,
                                nullptr, module, nullptr);
  ASSERT_NE(parent, nullptr);
  HWND dialog = CreateDialogIndirectParamW(module, reinterpret_cast<const DLGTEMPLATE*>(bytes), parent,
                                           &dialogProc, reinterpret_cast<LPARAM>(&host));
  // The system needs the template only during creation, so it is released before the assertion
  // that may leave the test.
  QELbase::release(bytes);
  ASSERT_NE(dialog, nullptr);

  // Ids run on from 1150 in child order: group box 1150, image 1151, probe 1152.
  HWND group = GetDlgItem(dialog, 1150);
  HWND picture = GetDlgItem(dialog, 1151);
  ASSERT_NE(group, nullptr);
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(GetDlgItem(dialog, 1152), nullptr);
  wchar_t text[32] = {};
  GetWindowTextW(group, text, 32);
  EXPECT_EQ(std::wstring(text), L"Group");
  // The button type is a value in the low four bits, not a flag, so it is masked out and compared
  // whole.
  EXPECT_EQ(GetWindowLongPtrW(group, GWL_STYLE) & 0x0F, BS_GROUPBOX);
  wchar_t className[32] = {};
  GetClassNameW(picture, className, 32);
  EXPECT_EQ(_wcsicmp(className, L"Static"), 0);

  ASSERT_EQ(g_bitmaps.size(), 1u);
  EXPECT_EQ(HBITMAP(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0)), g_bitmaps[0]);
  // An update replaces the picture and deletes the one the item held.
  const UINT update = RegisterWindowMessageA("QELapi Update Control Display");
  SendMessageW(dialog, update, 1151, LPARAM(picture));
  ASSERT_EQ(g_bitmaps.size(), 2u);
  // GetObjectType answers 0 for a handle that is no longer valid, which here proves the deletion.
  EXPECT_EQ(GetObjectType(g_bitmaps[0]), 0u);
  EXPECT_EQ(GetObjectType(g_bitmaps[1]), DWORD(OBJ_BITMAP));

  DestroyWindow(dialog);
  // A static item does not delete a bitmap it was given, so the zero shows that the dialog's own
  // code did.
  EXPECT_EQ(GetObjectType(g_bitmaps[1]), 0u);
  DestroyWindow(parent);
  DeleteFileW(file);
}

}  // namespace
