/*
 * Runs the library's modal about window. The host's line must be fetched by setApi before the
 * window runs, because initialise reads it once, when WM_INITDIALOG arrives, and builds the whole
 * text from it. After that handleMessage turns button commands into closing, opening the web page
 * or running the test window. The function that opens the page is shared by the whole process, not
 * kept per dialog.
 */
#include "dialogs/AboutDialog.h"

#include <shellapi.h>

#include <atomic>
#include <memory>

#include "api/APIMessages.h"
#include "api/Interpreter.h"
#include "api/QELapiInternal.h"
#include "win/ComposedTestWindow.h"

namespace QELdialogs {
namespace {

constexpr uint32_t kVersionPrefix = 2;

void openWithShell(const wchar_t* address) {
  ::ShellExecuteW(nullptr, L"open", address, nullptr, nullptr, SW_SHOWNORMAL);
}

// Atomic, so that a replacement on one thread does not race with a click on another. It never
// holds null: setPageOpener puts the shell opener in place of a null argument, and handleMessage
// calls it without a test.
std::atomic<AboutDialog::PageOpener> g_opener{&openWithShell};

// A non-empty translation of the key replaces the resource's text.
void translateItem(AboutDialog& dialog, const Interpreter& texts, const char* key, int32_t id) {
  const TLabel text(texts.getText(key, TLabelArg(u"")));
  if (text.length() > 0) dialog.setItemText(id, "%Ts", &text);
}

}  // namespace

AboutDialog::PageOpener AboutDialog::setPageOpener(PageOpener opener) {
  return g_opener.exchange(opener ? opener : &openWithShell);
}

AboutDialog::~AboutDialog() { close(0); }

void AboutDialog::setApi(QELapiInternal* api) {
  if (!api) return;
  QELapi::Client* client = api->getHostCallback();
  if (!client) {
    m_hostLine.assign(u"");
    return;
  }
  // Starts as an empty wide text, so a callback that leaves it untouched gives an empty host line.
  // A null text set by the callback is turned into the same on assignment.
  QELapi::TextRef line(QELapi::kWide, u"");
  client->getLabel(&line);
  m_hostLine.assign(line.text ? TLabelArg(line) : TLabelArg(u""));
}

TLabel AboutDialog::aboutText(const TLabel& hostLine) {
  const TLabel product(getAPIMessage(apiMessages::kProduct));
  const TLabel prefix(getAPIMessage(kVersionPrefix));
  const TLabel version(getAPIMessage(apiMessages::kVersion));
  const TLabel notice(getAPIMessage(apiMessages::kCopyright));
  const TLabel about(getAPIMessage(apiMessages::kAbout));
  TLabel text;
  // With host line "H", product "P", prefix "V", version "1", notice "N" and about text "A" the
  // lines are H, blank, P, "V 1", blank, N, blank, A. An empty host line keeps its two line
  // breaks.
  text.format("%Ts\n\n%Ts\n%Ts %Ts\n\n%Ts\n\n%Ts", &hostLine, &product, &prefix, &version, &notice, &about);
  return text;
}

void AboutDialog::runFor(QELapiInternal* api, HWND parent) {
  AboutDialog about;
  about.setApi(api);
  about.runModal(parent, nullptr);
}

void AboutDialog::getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) {
  *resourceId = kResourceId;
  bytes->clear();
}

void AboutDialog::initialise() {
  {
    const Interpreter texts("API About", nullptr);
    translateItem(*this, texts, "Title", 0);
    translateItem(*this, texts, "Exit", IDOK);
  }
  const TLabel text = aboutText(m_hostLine);
  setItemText(kTextId, "%Ts", &text);
}

void AboutDialog::openTestWindow() {
  std::unique_ptr<QELwin::ComposedTestWindow> window(QEL_NEW QELwin::ComposedTestWindow());
  window->runModal(getHwnd(), nullptr);
}

INT_PTR AboutDialog::handleMessage(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    // An exception must not travel through the system's dialog code that called this handler. If a
    // text fails, the window still opens with what was set so far.
    QELbase::noThrow([&] { initialise(); });
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  // The whole wParam is compared, so only commands with notification code 0, such as a button
  // click, match. Code 1 from item 1099 arrives as 65536 + 1099 = 66635 and goes to the default.
  switch (wParam) {
    case IDOK:
    case IDCANCEL:
      close(INT_PTR(wParam));
      return 1;
    case kWebPageId:
      g_opener.load()(kWebPage);
      return 1;
    case kTestSpotId:
      QELbase::noThrow([&] { openTestWindow(); });
      return 1;
    default:
      return 0;
  }
}

}  // namespace QELdialogs
