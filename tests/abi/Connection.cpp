// The content-client slots as a host calls them: the QELapiEx slots (the
// type factory called through the pointer it gives), the QELapiSI content
// path and preview of a registered content file, and the connection slots
// of QELapi.
#include "Api.h"

namespace host {

namespace {

using Factory = Param* (*)(int32_t typeCode);
using Compare = int32_t (*)(const Param* a, const Param* b);

// The slots after those that Api.h declares.
struct ApiExAll : ApiEx {
  // The compiler calls these by their place in the table, not by name, so their order and
  // signatures must match the library's. They continue right after the slots of ApiEx; a slot
  // added or moved here would shift the calls of those below it.
  virtual Factory getTypeFactory() = 0;
  virtual void registerTypeFactory(Factory factory, bool add) = 0;
  virtual Compare getCompareCallback() = 0;
  virtual void registerCompareCallback(Compare compare, bool add) = 0;
  virtual int64_t reconnect() = 0;
  virtual void* getModuleHandle() = 0;
};

struct ApiSIAll : ApiSI {
  virtual int64_t contentTableRequest(int64_t value) = 0;
  virtual void getFirstContentPair(int64_t value, Base** first, Base** second) = 0;
  virtual int32_t getContentPreview(const void* id, uint8_t** pixels, bool allocate, int32_t* width,
                                    int32_t* height) = 0;
};

// The object behind an identifier pointer. Its four slots come after those of Param, so the same
// pointer can be destroyed as a Param and rewritten through set.
struct ID : Param {
  virtual const uint8_t* bytes() const = 0;
  virtual int32_t compare(const ID& other) const = 0;
  virtual int32_t length() const = 0;
  virtual void set(const void* bytes, int32_t count) = 0;
};

// Measures both texts, then compares the last m characters of text with tail. A tail longer than
// the text gives false, which also keeps n - m from going negative; an empty tail matches
// anything.
bool endsWith(const char* text, const char* tail) {
  int32_t n = 0, m = 0;
  while (text[n]) ++n;
  while (tail[m]) ++m;
  if (m > n) return false;
  for (int32_t i = 0; i < m; ++i) {
    if (text[n - m + i] != tail[i]) return false;
  }
  return true;
}

bool same(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  // The loop stops at the first difference or at the end of a, so equality here means that both
  // ended together: "ab" against "abc" stops at 0 against 'c' and gives false.
  return *a == *b;
}

void testExSlots(void* library, Api* api) {
  auto* ex = static_cast<ApiExAll*>(exFace(api));
  const Factory factory = ex->getTypeFactory();
  Param* value = factory ? factory(45) : nullptr;
  check(value && value->typeCode() == 45, "the type factory makes a vector through the pointer it gives");
  Param* other = factory ? factory(45) : nullptr;
  const Compare compare = ex->getCompareCallback();
  // Two vectors fresh from the factory must compare equal. The null tests come first, so a missing
  // callback or object fails the check instead of being called.
  check(compare && value && other && compare(value, other) == 0, "the compare callback through its pointer");
  if (value) value->destroy(1);
  if (other) other->destroy(1);
  check(ex->getModuleHandle() == library, "getModuleHandle gives the library's module");
  check(ex->clientRequestA(1) == 0 && ex->clientRequestC(nullptr, nullptr, 1) == -1 && ex->clientFlag() == 0,
        "the content client's requests");
  check(ex->reconnect() == 0, "reconnect");
}

// Nothing here writes abi-preview.qel, so it has to be in place before this runs.
void testSISlots(Api* api, FreeHook freeBlock) {
  auto* si = static_cast<ApiSIAll*>(siFace(api));
  const TextRef path{"abi-preview.qel", 1};
  void* id = nullptr;
  // Both start as a non-null value, so finding null afterwards shows that the call wrote them.
  void* b = reinterpret_cast<void*>(1);
  void* c = reinterpret_cast<void*>(1);
  check(si->registerContentFile(&path, &id, &b, &c) == 1 && id && !b && !c,
        "registerContentFile gives the file's identifier");
  if (!id) return;
  TString* located = si->getContentPath(id);
  char text[260] = {};
  const char* narrow = located ? located->narrowText(true) : nullptr;
  // Stops at 259 characters; the zeroed array then still ends in a 0 for endsWith.
  for (int32_t i = 0; narrow && narrow[i] && i < 259; ++i) text[i] = narrow[i];
  check(located && endsWith(text, "abi-preview.qel"), "getContentPath gives the registered file");
  if (located) located->destroy(1);

  uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  check(si->getContentPreview(id, &pixels, true, &width, &height) == 12 && pixels && width == 2 && height == 2,
        "getContentPreview gives the 2 x 2 preview");
  // With allocate true the pixel buffer becomes the host's, which returns it through its own free
  // hook.
  if (pixels) freeBlock(pixels, "", 0);
  // Overwrites the same identifier object with 8 other bytes, so the two lookups below ask for a
  // content that was not registered here.
  static_cast<ID*>(id)->set("unknown!", 8);
  // The old buffer is already freed; a non-null start value shows that the failing call sets the
  // pointer to null.
  pixels = reinterpret_cast<uint8_t*>(1);
  check(si->getContentPreview(id, &pixels, true, &width, &height) == -17 && !pixels,
        "an unknown content has no preview");
  check(si->getContentPath(id) == nullptr, "nor a path");
  static_cast<Param*>(id)->destroy(1);
}

void testConnectionSlots(Api* api) {
  auto* si = siFace(api);
  api->setHostValue(42);
  const TextRef empty{"", 1};
  const TextRef address{"10.1.2.3", 1};
  api->setConnection(32, &empty, &address, 77);
  uint32_t mode = 0;
  uint16_t port = 0;
  // Starts as "x", so an empty result proves that the empty folder text was written back.
  char folder[260] = "x";
  char where[260] = {};
  si->getConnectionSettings(&mode, folder, where, &port);
  check(mode == 32 && port == 77 && folder[0] == 0 && same(where, "10.1.2.3"),
        "setConnection's settings come back through getConnectionSettings");
  // Zeros and nulls count as not given: mode 32 and port 77 from the first call must survive. The
  // read below also passes null for the two texts it does not want.
  api->setConnection(0, nullptr, nullptr, 0);
  si->getConnectionSettings(&mode, nullptr, nullptr, &port);
  check(mode == 32 && port == 77, "setConnection with nothing given keeps them");
  api->resetConnection();
  si->getConnectionSettings(&mode, nullptr, nullptr, &port);
  check(mode == 32, "resetConnection keeps the settings");
}

}  // namespace

void testConnection(void* library, Api* api, FreeHook freeBlock) {
  testExSlots(library, api);
  testSISlots(api, freeBlock);
  testConnectionSlots(api);
}

}  // namespace host
