// The Configure Content window: a modal dialog with a tab control whose
// pages are the content-manager connection, the content projects and the
// content paths of the API object's content client. Only the page of the
// selected tab exists: a tab change deletes the old page and makes the new
// one, so every page opens with fresh state.
//
// Made by its caller, run modally, closed by Escape or the close box
// (result 2), deleted by the caller.
#pragma once

#include <cstdint>

#include "qel/Cls.h"
#include "win/BaseWindow.h"

class QELapiInternal;

namespace QELdialogs {

class ContentWindow : public QELwin::BaseWindow {
 public:
  static constexpr int32_t kResourceId = 156;
  static constexpr int32_t kTabId = 1121;
  static constexpr int32_t kLogoId = 1018;
  static constexpr int32_t kFillerId = 1182;
  enum Tab : int32_t { kTabUpdate = 0, kTabProjects = 1, kTabPaths = 2 };

  // Takes the API object's content client (made and connected when asked
  // for); both may be null.
  explicit ContentWindow(QELapiInternal* api);
  ~ContentWindow() override;

  // A new window for the API object, modal over the parent, then deleted.
  static void runFor(QELapiInternal* api, HWND parent);

  void getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) override;
  INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  QELwin::BaseWindow* getPage() const { return m_page; }
  QELcls::ContentClient* getClient() const { return m_client; }

 protected:
  // The page of a tab, not yet created; null for none.
  virtual QELwin::BaseWindow* makePage(int32_t tab);

 private:
  void initialise();
  void translateTexts();
  // Places the page between the tab headers and the bottom strip; a full
  // layout also places the strip and the tab control.
  void layOut(bool full);
  void showSelectedPage();

  QELapiInternal* m_api;
  QELcls::ContentClient* m_client;
  HWND m_tab = nullptr;
  HWND m_logo = nullptr;
  HWND m_filler = nullptr;
  QELwin::BaseWindow* m_page = nullptr;
};

}  // namespace QELdialogs
