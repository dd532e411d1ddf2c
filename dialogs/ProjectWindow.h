// The content projects page: the source content and its projects in one
// category tree, the current project in another, and the commands that
// make, copy, rename, delete, load and save projects and fill the current
// one. Every edit goes to a working copy of the client's project table,
// which the page hands to the client when it goes; Undo All starts a fresh
// copy.
#pragma once

#include "dialogs/SelectionWindow2.h"
#include "win/BaseWindow.h"

namespace QELdialogs {

class SelectionWindow2Tree;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ProjectWindow : public QELwin::BaseWindow, public SelectionWindow2::SWcallback {
 public:
  static constexpr int32_t kResourceId = 173;
  static constexpr int32_t kSourceFrameId = 1154;
  static constexpr int32_t kCurrentFrameId = 1157;
  static constexpr int32_t kUndoAllId = 1170;
  static constexpr int32_t kNewId = 1049;
  static constexpr int32_t kCopyId = 1050;
  static constexpr int32_t kLoadId = 1055;
  static constexpr int32_t kSaveId = 1056;
  static constexpr int32_t kRenameId = 1053;
  static constexpr int32_t kDeleteId = 1052;
  static constexpr int32_t kArrowId = 1176;
  static constexpr int32_t kNewCategoryId = 1173;
  static constexpr int32_t kDeleteSelectionId = 1169;

  ProjectWindow(ClientRoot* root, ContentTable* source, QELcls::ContentClient* client);
  ~ProjectWindow() override;

  void getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) override;
  INT_PTR handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  int64_t onSelectionQuery(SelectionWindow2* window, int32_t code, va_list args) override;

  // Replaces the working copy by a fresh copy of the client's table.
  void resetProjects();
  void updateButtons();

  SelectionWindow2Tree& sourceTree() const { return *m_sourceTree; }
  SelectionWindow2Tree& currentTree() const { return *m_currentTree; }
  QELcls::ProjectTable* workingCopy() const { return m_projects; }
  bool isEditable() const { return m_editable; }

 protected:
  // What the user is asked; tests answer in place of the system's windows.
  // The name prompt: true with the accepted name in name.
  virtual bool askName(TLabel& name);
  // The file dialog for project files: the chosen path, empty when cancelled.
  virtual TLabelPtrRet askPath(bool open, TLabelArg title);

 private:
  void initialise();
  void command(int32_t id);
  void newProject();
  void copyProject();
  void renameProject();
  void deleteProject();
  void loadProject();
  void saveProject();
  void undoAll();
  void selectProject(QELcls::Project* project);
  void enableArrow(bool on);
  void sourceSelectionChanged();
  void currentContentChanged(bool added, va_list args);
  static bool confirm(uint32_t message);

  QELcls::ContentClient* m_client;
  QELcls::ProjectTable* m_clientProjects;
  QELcls::ProjectTable* m_projects = nullptr;
  SelectionWindow2Tree* m_sourceTree = nullptr;
  SelectionWindow2Tree* m_currentTree = nullptr;
  bool m_editable = false;
};

#pragma GCC diagnostic pop

}  // namespace QELdialogs
