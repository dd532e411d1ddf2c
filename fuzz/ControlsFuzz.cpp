// The controls' readers on arbitrary input. The first byte picks the form:
// even, a stored control container (code 77, or 12 for the older plain list
// when bit 1 is set); odd, a control's text form read through the creator,
// the keyword chosen by the byte's other bits (one of every control class).
// Oracle: a refused read gives one of the reader's own codes; an accepted
// one never claims more than the input, and its stored form reads back and
// writes the same bytes (and the same text) again. A filter read from its
// stored form is invisible, so its form is stable from the first read on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>

#include "api/APIObjectFactory.h"
#include "base/Creator.h"
#include "base/Types.h"
#include "controls/Control.h"
#include "controls/ControlContainer.h"
#include "fuzz/FuzzSupport.h"

namespace {

template <class T>
std::string storedForm(const T& object) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  if (object.toStream(out, 0) != object.size()) std::abort();
  return out.str();
}

std::string textForm(const QELapi::Param& object) {
  std::ostringstream out;
  object.writeText(out, 0, nullptr);
  return out.str();
}

constexpr const char* kKeywords[] = {"checkbox", "rollout",  "imageControl", "static",          "button",
                                     "combobox", "listbox",  "textedit",     "intedit",         "realedit",
                                     "slider",   "filter",   "fileChooser",  "constantcontrol"};

// Rollouts stored under their own code rename two older child keys, so a
// text naming them does not read back the same.
bool renamesOnRead(const std::string& text) {
  return text.find("Cast Reflection") != std::string::npos ||
         text.find("Number of Views") != std::string::npos;
}

// The container's stored form read back and stored again.
std::string readBack(const std::string& stored) {
  std::istringstream in(stored, std::ios::binary);
  ControlContainer back;
  if (back.fromStream(in, 0, ControlContainer::kTypeCode) != int32_t(stored.size())) std::abort();
  return storedForm(back);
}

void checkContainer(const uint8_t* data, size_t size, uint32_t code) {
  std::istringstream in = qelfuzz::inputOf(data, size);
  ControlContainer container;
  const int32_t read = container.fromStream(in, 0, code);
  if (read < 0) {
    if (!qelfuzz::isListReadError(read)) std::abort();
    storedForm(container);
    return;
  }
  if (size_t(read) > size) std::abort();
  const std::string first = storedForm(container);
  const std::string second = readBack(first);
  if (second == first) return;
  // A rollout read under its keyword's code is stored under its own, which
  // renames two older child keys once; from then on the form is stable.
  if (!renamesOnRead(first) || readBack(second) != second) std::abort();
}

constexpr uint32_t kFilterCode = 55;

// A new control of the code read from its whole stored form.
QELbase::Owned<QELapi::Param> readControl(const std::string& stored, uint32_t code) {
  std::istringstream in(stored, std::ios::binary);
  QELbase::Owned<QELapi::Param> back(QELbase::Types::create(int32_t(code)));
  if (!back || back->fromStream(in, 0, code) != int32_t(stored.size())) std::abort();
  return back;
}

void checkText(const uint8_t* data, size_t size, const char* keyword) {
  static QELbase::Creator* creator = [] {
    auto* made = QEL_NEW QELbase::Creator();
    static std::ostringstream sink;
    made->setLogStream(&sink);
    return made;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!creator->setInputText(TLabel(text.c_str()))) return;
  QELbase::Owned<QELapi::Param> made(creator->create("key", keyword));
  if (!made) return;
  if (!Control::isControl(made.get())) std::abort();
  const std::string stored = storedForm(*made);
  if (renamesOnRead(text)) return;
  QELbase::Owned<QELapi::Param> back = readControl(stored, made->typeCode());
  if (made->typeCode() == kFilterCode) {
    const std::string hidden = storedForm(*back);
    if (storedForm(*readControl(hidden, kFilterCode)) != hidden) std::abort();
    return;
  }
  if (storedForm(*back) != stored || textForm(*back) != textForm(*made)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (QELbase::Types::registerFactory(&createAPIObject, true), true);
  (void)registered;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  if (mode & 1) {
    checkText(data + 1, size - 1, kKeywords[(mode >> 1) % std::size(kKeywords)]);
  } else {
    checkContainer(data + 1, size - 1,
                   (mode & 2) ? ControlContainer::kOlderListCode : ControlContainer::kTypeCode);
  }
  return 0;
}
