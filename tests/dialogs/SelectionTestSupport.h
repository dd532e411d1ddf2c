// Helpers of the selection window tests: a content folder with three
// contents in two categories written by the library's own writer, an owner
// that records the queries it hears, and readers of the windows' lists.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/SelectionWindow2Classic.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/win/WindowTestSupport.h"

namespace seltest {

inline constexpr const char* kChair = "0x00112233445566778899AABBCCDDEEFF";
inline constexpr const char* kStool = "0x0102030405060708";
inline constexpr const char* kLamp = "0x0A0B0C0D";

inline QELbase::IdString idOf(const char* text) {
  QELbase::IdString id;
  id.parse(text);
  return id;
}

inline std::string narrow(const TLabel& text) { return qeltest::text(text); }

// The first-column texts of a list in display order.
inline std::vector<std::string> rows(QELwin::ControlItemContainer& list) {
  std::vector<std::string> out;
  for (QELwin::ControlItem* row = list.getFirst(nullptr); row; row = row->next(nullptr, 1))
    out.push_back(narrow(row->getText(0)));
  return out;
}

inline QELwin::ControlItem* rowWithText(QELwin::ControlItemContainer& list, const char* text) {
  return list.findItemByText(TLabelArg(text), 0);
}

inline std::string selectedText(QELwin::ControlItemContainer& list) {
  QELwin::ControlItem filter(0);
  filter.setFlags(QELwin::ControlItem::kSelected);
  QELwin::ControlItem* row = list.getFirst(&filter);
  return row ? narrow(row->getText(0)) : "";
}

// "category/name/identifier" of a window's selection, the identifier as its
// hexadecimal literal; "-" for none.
inline std::string selectionOf(QELdialogs::SelectionWindow2& window) {
  TLabel category, name;
  const QELapi::ID* id = nullptr;
  window.getSelection(&category, &name, &id);
  std::string idText = id ? "0x" : "-";
  for (int32_t i = 0; id && i < id->length(); ++i) {
    static const char kDigits[] = "0123456789ABCDEF";
    idText += kDigits[id->bytes()[i] >> 4];
    idText += kDigits[id->bytes()[i] & 15];
  }
  return narrow(category) + "/" + narrow(name) + "/" + idText;
}

// A category event as the client sends it: the data points to the text.
inline void sendCategoryEvent(QELdialogs::SelectionWindow2& window, int32_t code, const TLabel& category) {
  const QELapi::TString* text = &category;
  window.notify(nullptr, code, &text);
}

// Records the code of every query; a hook runs after each.
class RecordingOwner : public QELdialogs::SelectionWindow2::SWcallback {
 public:
  int64_t onSelectionQuery(QELdialogs::SelectionWindow2* window, int32_t code, va_list) override {
    codes.push_back(code);
    if (hook) hook(window, code);
    return 0;
  }
  int count(int32_t code) const {
    int n = 0;
    for (int32_t c : codes) n += c == code;
    return n;
  }
  std::vector<int32_t> codes;
  std::function<void(QELdialogs::SelectionWindow2*, int32_t)> hook;
};

// Seats: Chair, Stool; Lights: Lamp. The API object is the process's shared one.
class SelectionContent : public apitest::ContentFolderTest {
 protected:
  void SetUp() override {
    apitest::writeContent(content / "chair.qel", 11, {{"categoryName", "Seats"}, {"contentName", "Chair"}}, kChair);
    apitest::writeContent(content / "stool.qel", 11, {{"categoryName", "Seats"}, {"contentName", "Stool"}}, kStool);
    apitest::writeContent(content / "lamp.qel", 11, {{"categoryName", "Lights"}, {"contentName", "Lamp"}}, kLamp);
  }
  void TearDown() override { QELdialogs::SelectionWindow2::clearLastSelection(); }

  QELdialogs::SelectionWindow2Classic* newWindow() {
    return static_cast<QELdialogs::SelectionWindow2Classic*>(QELdialogs::SelectionWindow2::create(
        0, api->getClientRoot(), api->getContentTable(), nullptr, nullptr, false));
  }

  apitest::ApiObject api;
  qeltest::RecordingHost host{WS_OVERLAPPEDWINDOW | WS_VISIBLE};
};

}  // namespace seltest
