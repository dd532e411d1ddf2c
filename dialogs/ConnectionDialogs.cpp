/*
 * Opens the connection windows modally on behalf of the API object and turns their outcome into
 * plain values. Each call builds its window, sets it up, runs it and deletes it before returning,
 * so nothing is kept between calls. Exceptions end here.
 */
#include "dialogs/ConnectionDialogs.h"

#include <memory>

#include "api/ConnectionPlatform.h"
#include "dialogs/OBKscanWindow.h"
#include "dialogs/UpdateContentWindow.h"

namespace QELdialogs {
namespace {

TLabelArg textOf(const QELapi::TString* text) { return text ? TLabelArg(*text) : TLabelArg(u""); }

}  // namespace

ConnectionDialogs& ConnectionDialogs::instance() {
  static ConnectionDialogs dialogs;
  return dialogs;
}

int32_t ConnectionDialogs::chooseManager(const Manager* managers, int32_t count, int32_t x, int32_t y,
                                         void* parent) {
  // A failure inside gives -1, the same answer as a cancelled choice.
  return QELbase::noThrow(-1, [&] {
    std::unique_ptr<OBKscanWindow> window(QEL_NEW OBKscanWindow());
    window->setAtCursor(false);
    window->setX(x);
    window->setY(y);
    window->setColumns(true, true, false);
    for (int32_t i = 0; i < count; ++i) {
      const Manager& m = managers[i];
      window->addManager(textOf(m.nickname), textOf(m.idText), textOf(m.address), m.port, 0, false);
    }
    window->runModal(HWND(parent), nullptr);
    const OBKscanWindow::OBKinfoParam* chosen = window->isAccepted() ? window->getSelected() : nullptr;
    if (!chosen) return -1;
    // Without the ID column and rules every manager is a row, in order.
    int32_t rows = 0;
    // The returned array must be released here; the entries are only compared by address. With
    // three managers and the second chosen, all[1] matches and the index is 1.
    OBKscanWindow::OBKinfoParam** all = window->getManagers(&rows);
    int32_t index = -1;
    for (int32_t i = 0; i < rows; ++i) {
      if (all[i] == chosen) index = i;
    }
    QELbase::release(all);
    // Only rows made from the caller's list count. With count 2, a chosen row at index 2 has no
    // entry in managers and gives -1.
    return index < count ? index : -1;
  });
}

void ConnectionDialogs::updateContent(QELapiInternal* api, QELcls::ContentClient* client, bool showWarning,
                                      int32_t x, int32_t y, void* parent) {
  QELbase::noThrow([&] {
    std::unique_ptr<UpdateContentWindow> window(QEL_NEW UpdateContentWindow(api, client));
    window->setShowWarning(showWarning);
    window->setPosition(x, y, true);
    window->runModal(HWND(parent), nullptr);
  });
}

void ConnectionDialogs::runUpdateContentWindow(QELapiInternal& api, QELcls::ContentClient& client, void* parent) {
  // The window opens where the mouse is at the time of the call, without the warning.
  const connectionPlatform::Point cursor = connectionPlatform::cursorPosition();
  updateContent(&api, &client, false, cursor.x, cursor.y, parent);
}

}  // namespace QELdialogs
