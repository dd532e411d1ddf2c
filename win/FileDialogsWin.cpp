/*
 * Fills an OPENFILENAMEW, runs the system dialog and turns the result into a text. The file
 * variants differ only in how they supply the filter, and all end in runFileDialog. The folder
 * chooser bends the Open dialog to its purpose: a hook receives its notifications, and a replaced
 * window procedure sees OK before the dialog does. Both work on one FolderContext on the stack of
 * runDirectoryDialog, whose chosen path is the answer once the dialog ends with IDOK.
 */
#include "win/FileDialogs.h"

#include <commdlg.h>
#include <dlgs.h>

#include <cwchar>

#include "win/FileFilter.h"
#include "win/Module.h"

namespace QELwin {

namespace {

// The size of the structure in a 64-bit build; the requests pass it as lStructSize, by which the
// system recognises the layout.
static_assert(sizeof(OPENFILENAMEW) == 152);

constexpr DWORD kOpenFlags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
constexpr DWORD kSaveFlags = OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
// The hook gets the CDN_ notifications only together with OFN_EXPLORER; without that flag the
// system would expect an old-style hook.
constexpr DWORD kFolderFlags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
// An embedded window narrower than this sits with its right edge here, in
// the row of the hidden file-type box.
constexpr int kEmbedRight = 314;
constexpr int kEmbedRowHeight = 30;
// Posted to the hook dialog: the name field shows the chosen folder again.
constexpr UINT kShowChosenMessage = WM_APP + 1;

const wchar_t* wideOf(TLabelArg& text) { return reinterpret_cast<const wchar_t*>(text.tcharText(true)); }

// The dialogs move the process's current directory while the user browses.
class CurrentDirectoryKept {
 public:
  CurrentDirectoryKept() : m_directory(TLabel::currentDirectory()) {}
  ~CurrentDirectoryKept() { TLabel::changeDirectory(m_directory); }
  CurrentDirectoryKept(const CurrentDirectoryKept&) = delete;
  CurrentDirectoryKept& operator=(const CurrentDirectoryKept&) = delete;

 private:
  TLabel m_directory;
};

BOOL runSystemDialog(bool open, OPENFILENAMEW& request) {
  // Declared first and so destroyed last: the directory is restored after the dialog has closed
  // and its result has been taken, whether the user chose or cancelled.
  const CurrentDirectoryKept kept;
  const ActivationScope scope;
  return open ? ::GetOpenFileNameW(&request) : ::GetSaveFileNameW(&request);
}

struct FolderContext {
  // The folder last accepted, which is also the result; scratch receives the folder the dialog
  // shows at the moment, to compare with it.
  wchar_t chosen[MAX_PATH] = {};
  wchar_t scratch[MAX_PATH] = {};
  BaseWindow* embedded = nullptr;
  // The explorer dialog's own procedure, replaced for the time of the call.
  WNDPROC dialogProcedure = nullptr;
  // Set while the dialog carries out an OK: only then does a change to the
  // folder already chosen return it (the dialog also reports the folder it
  // shows more than once on its own).
  bool okPressed = false;
};

// The explorer dialog's name field: a combo box where it has one, else the edit.
int nameFieldOf(HWND dialog) { return ::GetDlgItem(dialog, cmb13) ? cmb13 : edt1; }

// The dialog belongs to the system, so its context hangs on a window property; the hook dialog
// keeps the same pointer in its user data.
constexpr wchar_t kContextProperty[] = L"QEL folder chooser";

void readFolderShown(HWND dialog, FolderContext& context);

// OK on the folder shown, with that folder in the name field: "Use Path".
bool usePathPressed(HWND dialog, FolderContext& context) {
  wchar_t field[MAX_PATH] = {};
  ::GetDlgItemTextW(dialog, nameFieldOf(dialog), field, MAX_PATH);
  readFolderShown(dialog, context);
  // All three must agree. With C:\Data chosen and shown but C:\Data\New typed in the field, the
  // answer is false and OK goes on to the dialog, which may open the typed folder.
  return context.scratch[0] && std::wcscmp(field, context.scratch) == 0 &&
         std::wcscmp(context.chosen, context.scratch) == 0;
}

LRESULT CALLBACK folderDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* context = static_cast<FolderContext*>(::GetPropW(dialog, kContextProperty));
  if (!context) return 0;
  const WNDPROC procedure = context->dialogProcedure;
  // The last message the window gets: the original procedure is put back and the property removed
  // before it is forwarded, so that nothing on the window still refers to the context.
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(dialog, GWLP_WNDPROC, LONG_PTR(procedure));
    ::RemovePropW(dialog, kContextProperty);
    return ::CallWindowProcW(procedure, dialog, message, wParam, lParam);
  }
  const bool ok = message == WM_COMMAND && LOWORD(wParam) == IDOK;
  // Ends the dialog without forwarding OK, as the original procedure would treat the path as a
  // folder to open and not as the answer.
  if (ok && usePathPressed(dialog, *context)) {
    ::EndDialog(dialog, IDOK);
    return 0;
  }
  // Set just around the original procedure, so that a folder change reported from inside this call
  // can be told from one the dialog reports on its own.
  if (ok) context->okPressed = true;
  const LRESULT answer = ::CallWindowProcW(procedure, dialog, message, wParam, lParam);
  if (ok) context->okPressed = false;
  return answer;
}

void watchOk(HWND dialog, FolderContext& context) {
  // A second call must not replace the procedure again: the saved one would then be
  // folderDialogProcedure itself, and forwarding would never end. The property is set first
  // because the new procedure depends on it from its first message.
  if (context.dialogProcedure || !::SetPropW(dialog, kContextProperty, &context)) return;
  context.dialogProcedure =
      reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(dialog, GWLP_WNDPROC, LONG_PTR(folderDialogProcedure)));
}

FolderContext* contextOf(HWND hookDialog) {
  return reinterpret_cast<FolderContext*>(::GetWindowLongPtrW(hookDialog, GWLP_USERDATA));
}


// Gives the control's rectangle in the dialog's client coordinates, or an empty one when the
// dialog has no such control.
RECT rectInDialog(HWND dialog, int id) {
  RECT r{};
  HWND control = ::GetDlgItem(dialog, id);
  if (!control) return r;
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void showInField(HWND dialog, const wchar_t* text) {
  ::SendMessageW(dialog, CDM_SETCONTROLTEXT, WPARAM(nameFieldOf(dialog)), LPARAM(text));
}

void readFolderShown(HWND dialog, FolderContext& context) {
  // An empty scratch means that no folder path is known. It is cleared before the request and
  // again on a negative answer, so an older path cannot be taken for the current one.
  context.scratch[0] = 0;
  if (::SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, LPARAM(context.scratch)) < 0) context.scratch[0] = 0;
  context.scratch[MAX_PATH - 1] = 0;
}

void initDone(HWND dialog, FolderContext& context) {
  const int field = nameFieldOf(dialog);
  const RECT label = rectInDialog(dialog, stc3);
  const RECT edit = rectInDialog(dialog, field);
  // The label gives up its right half to the field, whose right edge stays. A label from 10 to 90
  // and a field from 100 to 400 become 10 to 50 and 60 to 400.
  const int half = (label.right - label.left) / 2;
  ::SetWindowPos(::GetDlgItem(dialog, stc3), nullptr, 0, 0, half, label.bottom - label.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(::GetDlgItem(dialog, field), nullptr, edit.left - half, edit.top, edit.right - edit.left + half,
                 edit.bottom - edit.top, SWP_NOZORDER | SWP_NOACTIVATE);
  ::SendMessageW(dialog, CDM_HIDECONTROL, cmb1, 0);
  ::SendMessageW(dialog, CDM_HIDECONTROL, stc2, 0);
  ::SendMessageW(dialog, CDM_SETCONTROLTEXT, stc3, LPARAM(L"Path:"));
  ::SendMessageW(dialog, CDM_SETCONTROLTEXT, IDOK, LPARAM(L"Use Path"));
  context.chosen[0] = 0;
  showInField(dialog, context.chosen);
  watchOk(dialog, context);
}

// OK on a folder path opens that folder; opening the folder already chosen
// is the second "Use Path", which returns it.
void folderChanged(HWND hookDialog, HWND dialog, FolderContext& context) {
  readFolderShown(dialog, context);
  // Most second presses already end in usePathPressed. This catches an OK whose field text differs
  // from the shown path but still leads the dialog to the folder already chosen.
  if (context.okPressed && context.scratch[0] && std::wcscmp(context.chosen, context.scratch) == 0) {
    ::EndDialog(dialog, IDOK);
    return;
  }
  // Both buffers hold MAX_PATH characters and readFolderShown terminates scratch, so the copy
  // fits. If no path could be read, chosen becomes empty too.
  std::wcscpy(context.chosen, context.scratch);
  showInField(dialog, context.chosen);
  // The dialog empties its name field after it opened a folder typed there.
  ::PostMessageW(hookDialog, kShowChosenMessage, 0, 0);
}

// A selected file or subfolder never replaces the folder in the field.
void selectionChanged(HWND dialog, FolderContext& context) {
  // Only the field is rewritten; chosen stays as it is, so selecting an entry cannot count as
  // accepting a folder.
  if (context.chosen[0]) {
    readFolderShown(dialog, context);
    showInField(dialog, context.scratch);
  } else {
    showInField(dialog, context.chosen);
  }
}

void embedWindow(HWND dialog, BaseWindow& embedded) {
  RECT client{}, frame{};
  ::GetClientRect(dialog, &client);
  ::GetWindowRect(dialog, &frame);
  // Leaves in frame only the borders and caption: a 420 x 340 window with a 400 x 300 client area
  // gives 20 x 40. The new client size is added to this below.
  frame.right -= client.right - client.left;
  frame.bottom -= client.bottom - client.top;
  const RECT before = client;
  const int width = embedded.getWidth();
  int x, y;
  // In a 400 x 300 client area, a window 500 wide and 50 high goes below at 0, 300 and the area
  // grows to 500 x 350. One 200 wide and 50 high goes to 114, 270, and only the height grows, to
  // 320.
  if (width > kEmbedRight) {
    if (width > client.right - client.left) client.right = client.left + width;
    x = 0;
    y = client.bottom;
  } else {
    x = kEmbedRight - width;
    y = client.bottom - kEmbedRowHeight;
  }
  const int height = embedded.getHeight();
  if (y + height + client.top > client.bottom) client.bottom = y + height + client.top;
  if (client.right != before.right || client.bottom != before.bottom) {
    ::SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left + client.right - client.left,
                   frame.bottom - frame.top + client.bottom - client.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The dialog has its new size by now, so the child is created and placed in an area that already
  // has room for it.
  embedded.createChild(dialog, false, nullptr);
  embedded.setPosition(x, y, 0, 0, nullptr);
  embedded.show(0);
}

UINT_PTR notified(HWND hookDialog, HWND dialog, FolderContext& context, UINT code) {
  switch (code) {
    case CDN_INITDONE:
      initDone(dialog, context);
      // The hook may have embedded the window already on a position change; an existing window
      // handle stops a second attempt.
      if (context.embedded && !context.embedded->getHwnd()) embedWindow(dialog, *context.embedded);
      return 0;
    case CDN_FOLDERCHANGE:
      folderChanged(hookDialog, dialog, context);
      return 0;
    case CDN_SELCHANGE:
      selectionChanged(dialog, context);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

TLabelPtrRet runFileDialog(bool open, HWND owner, TLabelArg title, TLabelArg initialFolder, TLabelArg initialFile,
                           const char16_t* filter, TLabelArg defaultExtension) {
  wchar_t file[MAX_PATH] = {};
  // The buffer serves both ways: it brings the suggested name into the dialog and takes the chosen
  // path out, so it must be terminated before the call.
  TLabel::copyWideBounded(reinterpret_cast<char16_t*>(file), MAX_PATH, initialFile.tcharText(true));
  OPENFILENAMEW request{};
  request.lStructSize = sizeof(request);
  request.hwndOwner = owner;
  request.lpstrFilter = filter ? reinterpret_cast<const wchar_t*>(filter) : L"";
  request.lpstrFile = file;
  request.nMaxFile = MAX_PATH;
  request.lpstrTitle = wideOf(title);
  request.lpstrInitialDir = initialFolder.data() ? wideOf(initialFolder) : nullptr;
  request.lpstrDefExt = wideOf(defaultExtension);
  request.Flags = open ? kOpenFlags : kSaveFlags;
  TLabel chosen(u"");
  // Cancelling and failing both answer FALSE and leave the text empty, for instance when the
  // chosen path does not fit the buffer.
  if (runSystemDialog(open, request)) chosen = reinterpret_cast<const char16_t*>(file);
  return TLabelPtrRet(chosen);
}

TLabelPtrRet runFileDialogWithFilter(bool open, HWND owner, TLabelArg title, const char16_t* filter,
                                     TLabelArg defaultExtension) {
  return runFileDialog(open, owner, std::move(title), nullptr, u"", filter, std::move(defaultExtension));
}

TLabelPtrRet runFileDialogWithTypes(bool open, HWND owner, TLabelArg title, int count, ...) {
  va_list args;
  va_start(args, count);
  // The request points into this object's filter string, so it has to live until the dialog has
  // returned.
  const FileTypes types = readFileTypes(count, args);
  va_end(args);
  return runFileDialogWithFilter(open, owner, std::move(title), types.filter.c_str(), types.defaultExtension);
}

TLabelPtrRet runFileDialogWithTypeList(bool open, HWND owner, TLabelArg title, const TLabel* pairs, int count) {
  const FileTypes types = fileTypesOf(pairs, count);
  return runFileDialogWithFilter(open, owner, std::move(title), types.filter.c_str(), types.defaultExtension);
}

TLabelPtrRet runDirectoryDialog(HWND owner, TLabelArg title, TLabelArg initialFolder, BaseWindow* embedded) {
  // May live on the stack because the dialog is modal: the hook and the replaced procedure run
  // only while this call waits.
  FolderContext context;
  context.embedded = embedded;
  OPENFILENAMEW request{};
  request.lStructSize = sizeof(request);
  request.hwndOwner = owner;
  request.lpstrTitle = wideOf(title);
  request.lpstrInitialDir = wideOf(initialFolder);
  request.Flags = kFolderFlags;
  request.lpfnHook = directoryDialogHook;
  request.lCustData = LPARAM(&context);
  TLabel chosen(u"");
  // The path comes from the context, since the request supplies no file buffer and the dialog may
  // be ended by the code above instead of by its own OK.
  if (runSystemDialog(true, request)) chosen = reinterpret_cast<const char16_t*>(context.chosen);
  return TLabelPtrRet(chosen);
}

UINT_PTR CALLBACK directoryDialogHook(HWND hookDialog, UINT message, WPARAM, LPARAM lParam) {
  // Here lParam is the request itself, whose lCustData carries the context. Messages that come
  // earlier find no context and are left to the default handling.
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(hookDialog, GWLP_USERDATA, reinterpret_cast<const OPENFILENAMEW*>(lParam)->lCustData);
    return 0;
  }
  FolderContext* context = contextOf(hookDialog);
  if (!context) return 0;
  // The hook dialog is a child inside the explorer dialog; the name field, label and buttons
  // belong to the parent.
  HWND dialog = ::GetParent(hookDialog);
  if (message == WM_NOTIFY) {
    return notified(hookDialog, dialog, *context, reinterpret_cast<const NMHDR*>(lParam)->code);
  }
  if (message == kShowChosenMessage) showInField(dialog, context->chosen);
  // Embeds at the first position change if that comes before CDN_INITDONE; whichever comes first
  // does the work.
  if (message == WM_WINDOWPOSCHANGED && context->embedded && !context->embedded->getHwnd()) {
    embedWindow(dialog, *context->embedded);
  }
  return 0;
}

}  // namespace QELwin
