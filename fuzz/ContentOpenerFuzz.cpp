// Opens arbitrary bytes as a content file through the API object, with the
// API-version check and the error text asked for, and then as a translation
// file. The oracle is a model: the version word decides whether a reader is
// chosen, the "api version" that the list reader finds decides whether the
// content is refused, and the error text is then exactly the path, the
// detail and the message; a translator that the table gives translates
// every string of its section to the first text stored under that key.
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "api/APIMessages.h"
#include "api/QELapiInternal.h"
#include "api/TranslatorTable.h"
#include "base/Allocation.h"
#include "base/Types.h"
#include "fuzz/FuzzSupport.h"
#include "paramtree/ParamList.h"
#include "paramtree/ParamListAccessor.h"

namespace {

using QELbase::Owned;

std::string narrow(const QELapi::TString& text) {
  std::string out;
  const TLabelArg view(text);
  for (int32_t i = 0; i < view.length(); ++i) {
    const uint32_t c = view.charAt(i);
    out += c < 128 ? char(c) : '\x7f';
  }
  return out;
}

// The four numbers as strtol reads them, clamped to 32 bits.
void modelVersion(const std::string& text, long out[4]) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  for (int i = 0; i < 4; ++i) {
    out[i] = 0;
    if (p >= end) continue;
    char* next = nullptr;
    const long value = std::strtol(p, &next, 10);
    out[i] = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : value;
    p = next + 1;
  }
}

// The "api version" text that refuses the content, or empty.
std::string modelRequired(const QELapi::ParamList& root) {
  const Owned<QELapi::Param> metadata(root.getParam("/metadata"));
  const QELapi::ParamList* list = ParamList::asList(metadata.get());
  if (!list) return "";
  const Owned<QELapi::Param> entry(list->getParam("api version"));
  if (!entry || entry->typeCode() != QELbase::kTypeString) return "";
  const std::string text = narrow(static_cast<const QELapi::TString&>(*entry));
  if (text.empty()) return "";
  long wanted[4];
  modelVersion(text, wanted);
  for (int i = 0; i < 4; ++i) {
    if (wanted[i] != QELapiInternal::kApiVersion[i]) return wanted[i] > QELapiInternal::kApiVersion[i] ? text : "";
  }
  return "";
}

std::string message(uint32_t index) {
  const TLabel text(getAPIMessage(index));
  return narrow(text);
}

const std::string& versionMessage() {
  static const std::string text = message(apiMessages::kFileVersionWarning);
  return text;
}

const std::string& apiVersionMessage() {
  static const std::string text = message(apiMessages::kFileApiVersionWarning);
  return text;
}

// Every string child of the section translates to the first text stored
// under its unescaped name.
void checkTranslator(QELapiML::Translator& translator, const QELapi::ParamList& section) {
  const TLabel** names = nullptr;
  const int32_t count = section.getNames(&names);
  for (int32_t i = 0; i < count; ++i) {
    TLabel key(*names[i]);
    key.removeAll("\\");
    std::string expected;
    bool found = false;
    for (int32_t j = 0; j < count && !found; ++j) {
      TLabel other(*names[j]);
      other.removeAll("\\");
      if (!(other == key)) continue;
      const Owned<QELapi::Param> child(
          section.getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(names[j])));
      if (!child || child->typeCode() != QELbase::kTypeString) continue;
      expected = narrow(static_cast<const QELapi::TString&>(*child));
      found = true;
    }
    if (!found) continue;
    TLabel out;
    const QELapi::TextRef keyRef(key);
    translator.translate(&keyRef, &out);
    if (narrow(out) != expected) std::abort();
  }
  QELbase::release(names);
}

// Opens the bytes and checks the outcome against the model.
void checkOpen(QELapi::Api* api, const uint8_t* data, size_t size) {
  // In memory-backed storage, removed at exit.
  static const struct File {
    std::string path = "/dev/shm/qel-opener-fuzz-" + std::to_string(::getpid()) + ".qel";
    ~File() { ::unlink(path.c_str()); }
  } file;
  const std::string& path = file.path;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  auto* internal = static_cast<QELapiInternal*>(api);
  const QELapi::TextRef ref(path.c_str());
  const uint8_t request = QELapiTest::kWantErrorText;
  QELapi::TString* errorText = nullptr;
  const Owned<QELapi::ParamList> root(
      internal->openContentFile(&ref, QELapiTest::kCheckApiVersion, &request, &errorText));
  const Owned<QELapi::TString> error(errorText);
  const std::string got = error ? narrow(*error) : "";

  const int32_t version = size >= 4 ? int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 |
                                              uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24)
                                    : -1;
  if (version == 3 || version == 4 || version == 6) {
    // Old files open as a tree of their own, read when asked, with no API
    // version to check; their reader has a harness of its own.
    if (error) std::abort();
    if (root) {
      const TLabel** names = nullptr;
      root->getNames(&names);
      QELbase::release(names);
    }
    return;
  }
  if (version < 7 || version > 12) {
    if (root || got != path + "(" + std::to_string(version) + "):\n" + versionMessage()) {
      std::abort();
    }
    return;
  }
  // The list reader on the same bytes, apart from the opener, is the model's source.
  std::istringstream in = qelfuzz::inputOf(data, size);
  const Owned<ParamListAccessor> direct(QEL_NEW ParamListAccessor(&in, 8, 17, false));
  const std::string required = modelRequired(*direct);
  if (required.empty()) {
    if (!root || error) std::abort();
  } else if (root || got != path + "(" + required + "):\n" + apiVersionMessage()) {
    std::abort();
  }

  // As a translation file, section "S".
  TranslatorTable& table = internal->translatorTable();
  const QELapi::TextRef section("S");
  QELapiML::Translator* translator = table.getTranslator(&ref, &section);
  if (translator) {
    if (!required.empty()) std::abort();
    const Owned<QELapi::Param> list(direct->getParam("/translations/S"));
    const QELapi::ParamList* sectionList = ParamList::asList(list.get());
    if (!sectionList) std::abort();
    checkTranslator(*translator, *sectionList);
    table.releaseTranslator(translator);
  }
  // The next input is a new file under the same name.
  table.clear();
  if (table.cachedFiles() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One API object for the whole run: the library starts once.
  static QELapi::Api* api = QELapiInternal::getAPI(0);
  checkOpen(api, data, size);
  // The reads' error log is not read here; kept, it would grow with every
  // input, and an input that ends holding more blocks than it started with
  // costs a second run and a leak scan of the whole heap.
  api->clearErrorLog();
  return 0;
}
