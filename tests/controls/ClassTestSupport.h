// Helpers of the control-class tests: reading a class from its text form
// through the creator, its text and stored forms, description lists built
// from entries, and item templates written independently of the library,
// field by field from the dialog item template layout (DLGITEMTEMPLATE).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "api/APIObjectFactory.h"
#include "base/Creator.h"
#include "base/Types.h"
#include "controls/Control.h"
#include "paramtree/HashedParamList.h"

namespace qeltest {

// The factory of the API's own types for the duration of a test.
struct ApiFactory {
  ApiFactory() { QELbase::Types::registerFactory(&createAPIObject, true); }
  ~ApiFactory() { QELbase::Types::registerFactory(&createAPIObject, false); }
  ApiFactory(const ApiFactory&) = delete;
  ApiFactory& operator=(const ApiFactory&) = delete;
};

inline constexpr const char* kBasePart = R"("Cap" visible enabled <> doesNotAffectOthers )";

// The object the creator makes for keyword from text (null when refused);
// the reports are appended to log.
template <class T = QELapi::Param>
QELbase::Owned<T> readAs(const char* keyword, const std::string& text, std::string* log = nullptr,
                         const char* key = "key") {
  QELbase::Creator creator;
  creator.setInputText(text.c_str());
  std::ostringstream sink;
  creator.setLogStream(&sink);
  QELbase::Owned<T> made(static_cast<T*>(creator.create(key, keyword)));
  if (log) *log += sink.str();
  return made;
}

inline std::string textOf(const QELapi::Param& p, int32_t indent = 1) {
  std::ostringstream out;
  p.writeText(out, indent, nullptr);
  return out.str();
}

inline std::string narrow(const TLabel& text) {
  std::string out;
  for (int32_t i = 0; i < text.length(); ++i) out += char(text.charAt(i));
  return out;
}

// A description list of the entries (the values are adopted).
inline std::unique_ptr<HashedParamList> described(
    std::initializer_list<std::pair<const char*, QELapi::Param*>> entries) {
  auto list = std::make_unique<HashedParamList>();
  for (auto& [key, value] : entries) list->add(key, value, false);
  return list;
}

// One item template as the system reads it: style, no extended style, the
// rectangle, the id, the class (predefined atom, or a name), the text, no
// creation data, padded to four bytes.
struct ItemBytes {
  uint32_t style;
  uint16_t x, y, cx, cy, id;
  uint16_t atom;           // 0: a class name
  std::u16string name;     // the class name when atom is 0
  std::u16string text;
};

inline std::vector<uint8_t> itemTemplates(std::initializer_list<ItemBytes> items) {
  std::vector<uint8_t> out;
  auto word = [&out](uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  for (const ItemBytes& item : items) {
    const size_t start = out.size();
    word(item.style & 0xFFFF);
    word(item.style >> 16);
    word(0);
    word(0);
    for (uint16_t v : {item.x, item.y, item.cx, item.cy, item.id}) word(v);
    if (item.atom != 0) {
      word(0xFFFF);
      word(item.atom);
    } else {
      for (char16_t c : item.name) word(c);
      word(0);
    }
    for (char16_t c : item.text) word(c);
    word(0);
    word(0);
    while ((out.size() - start) % 4 != 0) out.push_back(0);
  }
  return out;
}

// The templates the control emits, as bytes.
inline std::vector<uint8_t> emitted(const Control& control) {
  int32_t size = 0;
  uint8_t* bytes = control.dialogItemTemplates(&size);
  std::vector<uint8_t> out(bytes, bytes + size);
  QELbase::release(bytes);
  return out;
}

}  // namespace qeltest
