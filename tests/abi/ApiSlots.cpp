// The API slots that take or give the host's own memory and texts, the
// control codes through the variadic slot, the error log, the settings read
// again when the host callback changes, and the QELapiML face's translator
// table, as an MSVC-ABI host declares them from the slot tables.
#include "Api.h"

namespace host {
namespace {

struct Translator;

// Slots: destroy, language, setLanguage, clear, getTranslatorByIdText,
// getTranslator, getTranslatorById, releaseTranslator.
struct TranslatorTable : Base {
  virtual TString* language() = 0;
  virtual void setLanguage(const TextRef* language) = 0;
  virtual void clear() = 0;
  virtual Translator* getTranslatorByIdText(const TextRef* id, const TextRef* language,
                                            const TextRef* section) = 0;
  virtual Translator* getTranslator(const TextRef* fileName, const TextRef* section) = 0;
  virtual Translator* getTranslatorById(const void* id, const TextRef* language, const TextRef* section) = 0;
  virtual void releaseTranslator(Translator* translator) = 0;
};

// Its data folder is the working folder.
struct FolderClient final : Client {
  int foldersAsked = 0;
  void destroy(uint32_t) override {}
  TextRef* getLabel(TextRef* out) override {
    *out = TextRef{"abi settings", 1};
    return out;
  }
  uint8_t userMessage(uint32_t, uint8_t, const TString*, const TString*) override { return 0; }
  TextRef* getDataFolder(TextRef* out) override {
    ++foldersAsked;
    *out = TextRef{"", 1};
    return out;
  }
  ClientEx* getClientEx() override { return nullptr; }
};

// The text of a library string, whatever its encoding, equals expected.
bool textIs(const TString* text, const char* expected) {
  if (!text) return false;
  auto* wide = static_cast<TString*>(text->clone());
  const char16_t* units = wide->toWide();
  const int32_t length = wide->length();
  int32_t i = 0;
  bool same = units != nullptr || length == 0;
  for (; same && i < length; ++i) same = expected[i] && char(units[i]) == expected[i];
  same = same && expected[i] == 0;
  wide->destroy(1);
  return same;
}

bool logHolds(Api* api, const char* part) {
  const TString* log = api->getErrorLogText();
  if (!log) return false;
  auto* wide = static_cast<TString*>(log->clone());
  const char16_t* units = wide->toWide();
  const int32_t length = wide->length();
  bool found = false;
  for (int32_t at = 0; !found && at < length; ++at) {
    int32_t k = 0;
    while (part[k] && at + k < length && char(units[at + k]) == part[k]) ++k;
    found = part[k] == 0;
  }
  wide->destroy(1);
  return found;
}

void testInfoAndLog(Api* api) {
  TString* texts[4] = {api->newEmptyString(), api->newEmptyString(), api->newEmptyString(),
                       api->newEmptyString()};
  api->getInfo(texts[0], texts[1], texts[2], texts[3]);
  check(textIs(texts[1], "3.17.1.0"), "getInfo fills the version");
  check(texts[0]->length() > 0 && texts[2]->length() > 0 && texts[3]->length() > 0,
        "getInfo fills the product, the notice and the about text");
  api->getInfo(nullptr, nullptr, nullptr, nullptr);
  for (TString* text : texts) text->destroy(1);

  api->clearErrorLog();
  check(api->newInterface(22) == nullptr && api->newInterface(81) == nullptr,
        "unknown interface codes give null");
  check(logHolds(api, "unrecognized Parameter Code 22") && logHolds(api, "unrecognized Parameter Code 81"),
        "the error log names each unknown code");
  api->clearErrorLog();
  check(!logHolds(api, "unrecognized"), "clearErrorLog drops the messages");
}

void testAdoptedBuffers(Api* api) {
  TString* source = api->newTextView("adopted");
  // Copies made by the library through the host's hooks, handed back to it.
  char* narrow = source->newNarrowCopy();
  char16_t* wide = source->newWideCopy();
  source->destroy(1);
  TString* a = api->adoptNarrowText(narrow);
  TString* b = api->adoptWideText(wide);
  check(a && a->data() == narrow && textIs(a, "adopted"), "adoptNarrowText takes the buffer over");
  check(b && b->data() == wide && textIs(b, "adopted"), "adoptWideText takes the buffer over");
  // Deleting them frees the buffers through the host's free hook; the
  // allocation balance at the end shows it.
  if (a) a->destroy(1);
  if (b) b->destroy(1);
}

// The library's content-manager connection window, closed by its close box
// as soon as it shows.
int gUpdateWindowsClosed = 0;
void __stdcall closeUpdateWindow(void*, uint32_t, uint64_t, uint32_t) {
  void* window = FindWindowW(L"#32770", L"OBK Content Client");
  if (!window) return;
  ++gUpdateWindowsClosed;
  PostMessageW(window, 0x0112, 0xF060, 0);  // WM_SYSCOMMAND, SC_CLOSE
}

void testControlCodes(Api* api) {
  const uint64_t timer = SetTimer(nullptr, 0, 50, &closeUpdateWindow);
  bool allZero = true;
  const int32_t codes[] = {0, 8, -3, 4, 5, 6};
  for (int32_t code : codes) allZero = allZero && api->control(code) == 0;
  check(allZero, "control codes answer 0");
  gUpdateWindowsClosed = 0;
  check(api->control(7, static_cast<void*>(nullptr)) == 0 && gUpdateWindowsClosed > 0,
        "control 7 runs the content-manager connection window until it is closed, and answers 0");
  KillTimer(nullptr, timer);
}

void testSettingsAndTranslations(Api* api) {
  auto* table = static_cast<TranslatorTable*>(mlFace(api)->getTranslatorTable());
  check(table != nullptr, "the QELapiML face gives the translator table");
  if (!table) return;
  const TextRef french{"fr-fr", 1};
  table->setLanguage(&french);
  check(textIs(table->language(), "fr-fr"), "the translator table keeps its language");
  const TextRef file{"abi-no-such-translations.qel", 1};
  const TextRef section{"abi", 1};
  check(table->getTranslator(&file, &section) == nullptr, "no translator for a missing file");
  const TextRef badId{"not an identifier", 1};
  check(table->getTranslatorByIdText(&badId, &french, &section) == nullptr,
        "no translator for a bad identifier");
  table->clear();

  // The content client exists (control 7 made it): a new host callback
  // makes the object read its settings file again.
  static const char kSettings[] = "LANGUAGE\tde-de\r\n";
  writeFile(L"QELapi.ini", reinterpret_cast<const uint8_t*>(kSettings), sizeof kSettings - 1);
  FolderClient client;
  api->setHostCallback(&client);
  check(client.foldersAsked >= 1 && textIs(table->language(), "de-de"),
        "setHostCallback reads the settings file in the host's data folder");
  api->setHostCallback(nullptr);
  DeleteFileW(L"QELapi.ini");
}

}  // namespace

void testApiSlots(Api* api) {
  testInfoAndLog(api);
  testAdoptedBuffers(api);
  testControlCodes(api);
  testSettingsAndTranslations(api);
}

}  // namespace host
