// The library's modal about window: one centred text with the host's own
// line, the product, the version, the notices and the about text; Exit; a
// button that opens the maker's web page; and a hidden 7 x 7 spot in the
// lower-left corner that opens the toolkit's test window.
#pragma once

#include <cstdint>

#include "base/TLabel.h"
#include "win/BaseWindow.h"

class QELapiInternal;

namespace QELdialogs {

class AboutDialog : public QELwin::BaseWindow {
 public:
  static constexpr int32_t kResourceId = 102;
  static constexpr int32_t kTextId = 1005;
  static constexpr int32_t kWebPageId = 1099;
  static constexpr int32_t kTestSpotId = 1171;
  static constexpr const wchar_t* kWebPage = L"https://qel.example.org/";

  // How the maker's page is opened; the shell's "open" unless replaced
  // (tests open nothing). Returns the previous one.
  using PageOpener = void (*)(const wchar_t* address);
  static PageOpener setPageOpener(PageOpener opener);

  AboutDialog() = default;
  ~AboutDialog() override;

  // The host line comes from the API object's host callback; a null API
  // object changes nothing, one without callback leaves the line empty.
  virtual void setApi(QELapiInternal* api);

  void getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) override;
  INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  // A new about window of the API object, modal over the parent, then deleted.
  static void runFor(QELapiInternal* api, HWND parent);

  const TLabel& hostLine() const { return m_hostLine; }
  // The text of item 1005 for a host line.
  static TLabel aboutText(const TLabel& hostLine);

 private:
  void initialise();
  void openTestWindow();

  TLabel m_hostLine{u""};
};

}  // namespace QELdialogs
