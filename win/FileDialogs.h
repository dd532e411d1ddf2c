// The system's file and folder choosers, run modally on the calling thread.
// Each answers the chosen path, or an empty text when the user cancels, and
// leaves the process's current directory as it found it (the dialogs change
// it while the user browses).
#pragma once

#include <windows.h>

#include "base/TLabel.h"
#include "win/BaseWindow.h"

namespace QELwin {

// Open (OFN_FILEMUSTEXIST) or save (OFN_OVERWRITEPROMPT). A null initial
// folder leaves the choice to the system. filter is a list of NUL-ended
// strings, ended by an empty one (see FileFilter.h).
TLabelPtrRet runFileDialog(bool open, HWND owner, TLabelArg title, TLabelArg initialFolder, TLabelArg initialFile,
                           const char16_t* filter, TLabelArg defaultExtension);
TLabelPtrRet runFileDialogWithFilter(bool open, HWND owner, TLabelArg title, const char16_t* filter,
                                     TLabelArg defaultExtension);
// count pairs of `const TLabel*` (description, pattern) follow count; the
// list ends with "All Files". The default extension is the last pattern's.
TLabelPtrRet runFileDialogWithTypes(bool open, HWND owner, TLabelArg title, int count, ...);
// The same with count pairs in a row (description, pattern, ...).
TLabelPtrRet runFileDialogWithTypeList(bool open, HWND owner, TLabelArg title, const TLabel* pairs, int count);
// The explorer Open dialog as a folder chooser: its name field reads
// "Path:" and holds the folder shown, OK reads "Use Path"; pressing it on
// the folder shown returns that folder. The embedded window, when given, is
// created inside the dialog as a child and stays the caller's object.
TLabelPtrRet runDirectoryDialog(HWND owner, TLabelArg title, TLabelArg initialFolder, BaseWindow* embedded);
UINT_PTR CALLBACK directoryDialogHook(HWND hookDialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace QELwin
