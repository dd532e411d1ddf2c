// Items of a dialog resource whose texts a translation section may replace:
// a key without a default changes an item's text only when the section has
// a non-empty translation for it, otherwise the resource text stays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/Interpreter.h"
#include "win/BaseWindow.h"

namespace QELdialogs {

struct ItemText {
  int32_t id;  // 0: the window's caption
  const char* key;
};

template <size_t N>
void translateItems(QELwin::BaseWindow& window, const char* section, const ItemText (&items)[N]) {
  const Interpreter texts(section, nullptr);
  for (const ItemText& item : items) {
    const TLabel text(texts.getText(item.key, ""));
    if (text.length() > 0) window.setItemText(item.id, "%Ts", &text);
  }
}

}  // namespace QELdialogs
