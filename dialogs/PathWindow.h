// The Paths page of the content configuration window: the folders in which
// the content client looks for content files, with Add, Remove and Scan,
// and beside them a classic browser of the current content that shows the
// file of the selected content. The paths are the client's: the panel only
// shows them and passes the user's requests on. While the client works with
// a content manager on the network the paths are managed there, and a note
// stands in place of the buttons.
#pragma once

#include <cstdint>

#include "base/TLabel.h"
#include "dialogs/SelectionWindow2.h"
#include "qel/Cls.h"
#include "win/AsyncDirectoryBox.h"
#include "win/BaseWindow.h"

namespace QELdialogs {

class PathWindow : public QELwin::BaseWindow, public SelectionWindow2::SWcallback {
 public:
  static constexpr int32_t kResourceId = 162;
  static constexpr int32_t kPathsFrameId = 1014;
  static constexpr int32_t kAddId = 1006;
  static constexpr int32_t kRemoveId = 1008;
  static constexpr int32_t kScanId = 1010;
  static constexpr int32_t kListId = 1011;
  static constexpr int32_t kContentFrameId = 1013;
  static constexpr int32_t kContentPathId = 1192;
  static constexpr int32_t kNetworkNoteId = 1173;
  static constexpr int32_t kListExtent = 512;

  // The check box placed in the folder chooser: "add the subfolders too".
  using CheckWin = QELwin::AsyncDirectoryBox::CheckWin;

  // How the folder is chosen; the toolkit's folder chooser unless replaced
  // (tests answer it themselves). Returns the previous one.
  using FolderChooser = TLabelPtrRet (*)(HWND owner, TLabelArg title, TLabelArg initialFolder,
                                         QELwin::BaseWindow* embedded);
  static FolderChooser setFolderChooser(FolderChooser chooser);

  // Neither is owned; both may be null.
  PathWindow(ClientRoot* root, QELcls::ContentClient* client);
  ~PathWindow() override;

  void getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) override;
  INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  int64_t onSelectionQuery(SelectionWindow2* window, int32_t code, va_list args) override;

  // Shows the buttons (apply, local paths) or the network note by the
  // client's connection kind; true while the paths are the client's own.
  bool updateMode(bool apply);
  // The client's paths, its first one last.
  void fillPaths();
  void addPath();
  void removePaths();
  void scanPaths();

  SelectionWindow2* getSelectionWindow() const { return m_selectionWindow; }

 private:
  void initialise();
  void placeBrowser();
  void setShown(int32_t id, bool shown);
  void showContentPath();

  ClientRoot* m_root;
  SelectionWindow2* m_selectionWindow = nullptr;
  QELcls::ContentClient* m_client;
  HWND m_pathList = nullptr;
};

}  // namespace QELdialogs
