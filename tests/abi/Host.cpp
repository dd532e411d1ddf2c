/*
 * Drives QELapi.dll the way a host program would and turns what it sees into pass and fail counts
 * and an exit code. hostMain loads the library, testLibrary looks up the two exports and runs the
 * groups of checks, and these report through host::check into shared counters that summary prints.
 * A second pair of counters sits behind the allocation hooks handed to the library, so that blocks
 * taken and released can be compared at the end. The hooks must be installed before an API object
 * exists and removed after the last is destroyed, because the library is expected to ignore a
 * change in between.
 */
#include "Host.h"

#include "Api.h"

extern "C" {
// The compiler may emit these without a C runtime.
int _fltused = 0;
// Writing through a volatile pointer keeps the compiler from recognising the loop as a fill and
// replacing it with a call to memset, which would make this function call itself.
void* memset(void* dst, int value, size_t n) {
  auto* p = static_cast<volatile unsigned char*>(dst);
  while (n--) *p++ = static_cast<unsigned char>(value);
  return dst;
}
// The volatile destination keeps this loop from being turned back into a memcpy call. Bytes go
// from the lowest address up, and the two ranges must not overlap.
void* memcpy(void* dst, const void* src, size_t n) {
  auto* d = static_cast<volatile unsigned char*>(dst);
  auto* s = static_cast<const unsigned char*>(src);
  while (n--) *d++ = *s++;
  return dst;
}
// Runs when a pure virtual slot is called. Exit code 3 tells this apart from hostMain's 0 and 1.
int _purecall() {
  ExitProcess(3);
  return 0;
}
}

namespace host {
namespace {

int gPassed = 0;
int gFailed = 0;

size_t textLength(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

void print(const char* text) {
  uint32_t written = 0;
  // The handle number -11 selects standard output. The length excludes the terminator, so no zero
  // byte reaches the output.
  WriteFile(GetStdHandle(uint32_t(-11)), text, uint32_t(textLength(text)), &written, nullptr);
}

void printNumber(int64_t value) {
  char digits[24];
  int n = 0;
  bool negative = value < 0;
  uint64_t v = negative ? uint64_t(-value) : uint64_t(value);
  // Digits come out lowest first and are reversed below: for -45 the loop stores "54", the sign is
  // printed, then "45". Testing v after the body makes zero print as "0" rather than as nothing.
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  if (negative) print("-");
  char out[24];
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = 0;
  print(out);
}

// A pass is silent and only counted; a failure prints its text at once, so the output names the
// failed checks in the order they ran.
void check(bool ok, const char* what) {
  if (ok) {
    ++gPassed;
    return;
  }
  ++gFailed;
  print("FAIL: ");
  print(what);
  print("\n");
}

int failures() { return gFailed; }

void writeFile(const wchar_t* name, const uint8_t* bytes, uint32_t size) {
  // Opens for writing with disposition 2, which creates the file or empties an existing one, so
  // bytes left by an earlier run cannot trail the new ones.
  void* file = CreateFileW(name, 0x40000000u, 0, nullptr, 2, 0x80, nullptr);
  uint32_t written = 0;
  WriteFile(file, bytes, size, &written, nullptr);
  CloseHandle(file);
}

void summary() {
  print("abi_host: ");
  printNumber(gPassed);
  print(" passed, ");
  printNumber(gFailed);
  print(" failed\n");
}

}  // namespace host

namespace {

using AllocationHook = void* (*)(uint64_t size, const char* file, int32_t line);
using SetMemoryAllocation = void (*)(AllocationHook, host::FreeHook);
using GetApi = host::Api* (*)(uint64_t value);

// Counts of blocks through the two hooks; testLibrary expects them to be equal once the library's
// objects are gone.
int gAllocations = 0;
int gFrees = 0;

void* countingAllocate(uint64_t size, const char*, int32_t) {
  ++gAllocations;
  // A request for zero bytes still takes a block of one byte, so its later release is matched by
  // an allocation.
  return HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
}

// The library passes null blocks on to the hook too; only real ones count.
void countingFree(void* block, const char*, int32_t) {
  if (!block) return;
  ++gFrees;
  HeapFree(GetProcessHeap(), 0, block);
}

bool sameText(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  // The loop stops at the first difference or at the end of a, so the texts are equal only if both
  // stand on their terminator: "ab" against "abc" ends on 0 and 'c' and gives false.
  return *a == *b;
}

bool startsWith(const char* text, const char* prefix) {
  while (*prefix && *text == *prefix) ++text, ++prefix;
  // Having used up the prefix means a match, so an empty prefix matches any text.
  return *prefix == 0;
}

bool contains(const char* text, const char* part) {
  for (; *text; ++text) {
    if (startsWith(text, part)) return true;
  }
  return false;
}

// The 8-bit text of a library string (wide strings are read as their low bytes).
void narrowInto(const host::TString* text, char* out, int n) {
  // At most n - 1 characters are copied and the terminator is written in any case, so a null
  // string or null data gives "". Callers can then compare the result without testing the pointer
  // first.
  int i = 0;
  if (text) {
    auto* units = static_cast<const char16_t*>(text->data());
    const int32_t length = text->length();
    for (; units && i < length && i < n - 1; ++i) out[i] = char(units[i]);
  }
  out[i] = 0;
}

// A host's own client root: it answers with nothing and is never deleted.
struct Table final : host::ContentTable {
  // Counts the lookups, so that testHostRoot can tell that the library came here and not to a
  // table of its own.
  int asked = 0;
  void destroy(uint32_t) override {}
  const host::TString* path(const void*) override {
    ++asked;
    return nullptr;
  }
};
struct Record final : host::ContentRecord {
  int asked = 0;
  void destroy(uint32_t) override {}
  const host::TString* path(const void*, const host::TextRef*) override {
    ++asked;
    return nullptr;
  }
};
// The table and record are members and Root itself lives on the test's stack, so none of the
// destroy overrides frees anything. Root counts the calls instead, and testHostRoot expects that
// count to stay zero.
struct Root final : host::ClientRoot {
  Table table;
  Record record;
  int destroyed = 0;
  int tableAsked = 0;
  int factoryAsked = 0;
  void destroy(uint32_t) override { ++destroyed; }
  int32_t request(int64_t a, int64_t b, int64_t c, int64_t d, int64_t e) override {
    // The sum shows that the arguments arrive intact: rootRequest(1, 2, 3, 4) must give 10, which
    // leaves nothing for the fifth.
    return int32_t(a + b + c + d + e);
  }
  host::ContentTable* contentTable() override { return &table; }
  host::ContentRecord* contentRecord() override { return &record; }
  int32_t monitorTable(void** out) override {
    ++tableAsked;
    *out = nullptr;
    return 0;
  }
  host::Base* createObject(int32_t) override { return nullptr; }
  void* typeFactory() override {
    ++factoryAsked;
    return nullptr;
  }
  void* compareFunction() override { return nullptr; }
  const host::TString* getText(int32_t, const host::TextRef*) override { return nullptr; }
  bool loadThumbnail(uint32_t, const host::TextRef*, uint32_t*, int32_t, void**, int64_t, int64_t) override {
    return false;
  }
  host::Api* getApi() override { return nullptr; }
};

void testHostRoot(GetApi getApi) {
  Root root;
  // The export takes a plain integer: here it is the address of a root, while testObjects passes 0
  // for a new object and 1 to borrow the first. The API object must be destroyed before this
  // function returns, since root is on its stack.
  host::Api* api = getApi(reinterpret_cast<uint64_t>(&root));
  host::check(api != nullptr, "QELgetAPI with a host root");
  if (!api) return;
  host::check(root.tableAsked == 1 && root.factoryAsked >= 1, "the host root gives its lock table and factories");
  host::check(host::exFace(api)->rootRequest(1, 2, 3, 4) == 10, "rootRequest reaches the host root");
  host::TString* version = api->newEmptyString();
  api->getInfo(nullptr, version, nullptr, nullptr);
  char text[64];
  narrowInto(version, text, 64);
  host::check(sameText(text, "3.17.1.0"), "getInfo gives the version");
  host::check(root.record.asked >= 1, "texts are looked up through the host root's record");
  version->destroy(1);
  host::check(host::siFace(api)->getContentPath(nullptr) == nullptr && root.table.asked == 1,
              "content paths come from the host root's table");
  // Destroys the object through a different interface than the one getApi returned; the root's
  // counter is read afterwards, when a wrong deletion would show.
  host::siFace(api)->destroy(1);
  host::check(root.destroyed == 0, "the host root is never deleted");
}

void testObjects(GetApi getApi, SetMemoryAllocation setHooks) {
  host::Api* first = getApi(0);
  host::Api* second = getApi(0);
  host::check(first && second && first != second, "QELgetAPI(0) twice makes two objects");
  if (!first || !second) return;
  host::check(getApi(1) == first && getApi(1) == first, "QELgetAPI(1) lends the first object");
  // The attempt to clear the hooks must have no effect while two objects exist. If the next string
  // still raises gAllocations, the counting hook is still in place.
  const int before = gAllocations;
  setHooks(nullptr, nullptr);
  host::TString* probe = first->newEmptyString();
  host::check(gAllocations > before, "QELsetMemoryAllocation is ignored while objects exist");
  probe->destroy(1);

  static const uint8_t kTwoInts[] = {11, 0, 0, 0, 17, 0, 0, 0, 60, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 97, 6, 0,
                                     0, 0, 34, 0, 0, 0, 1, 0, 0, 0, 98, 6, 0, 0, 0, 47, 0, 0, 0, 1, 0, 0, 0,
                                     97, 6, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 98, 6, 0, 0, 0, 7, 0, 0, 0};
  static const uint8_t kVersion13[] = {13, 0, 0, 0, 17, 0, 0, 0};
  host::writeFile(L"abi-two-ints.qel", kTwoInts, sizeof(kTwoInts));
  host::writeFile(L"abi-version-13.qel", kVersion13, sizeof(kVersion13));

  const host::TextRef good{"abi-two-ints.qel", 1};
  host::ParamList* root = first->readContentFile(&good);
  host::check(root != nullptr, "readContentFile opens a content file");
  if (root) {
    host::check(root->count() == 2, "the root list counts its entries");
    const host::TString** names = nullptr;
    const int32_t n = root->getNames(&names);
    char name[8];
    narrowInto(n == 2 ? names[1] : nullptr, name, 8);
    host::check(n == 2 && sameText(name, "b"), "getNames gives the names in entry order");
    // The array of names was allocated through the hook and is the caller's to release. The
    // strings in it are const and are not destroyed here.
    countingFree(names, "", 0);
    // The copy has its own lifetime and needs its own destroy besides the root's. The cast is
    // unchecked, so the type code is compared before get() is called.
    auto* value = static_cast<host::PrimP<int32_t>*>(root->getParam(host::TextRef{"/b", 1}));
    host::check(value && value->typeCode() == 6 && value->get() == 7, "getParam gives a copy of the entry");
    if (value) value->destroy(1);
    root->destroy(1);
  }

  const host::TextRef bad{"abi-version-13.qel", 1};
  const uint8_t request = 1;
  // Starts null so that a call which leaves no error text can be told apart; narrowInto then gives
  // "" and the check below fails instead of reading through null.
  host::TString* error = nullptr;
  host::check(host::testFace(first)->openContentFile(&bad, 4, &request, &error) == nullptr,
              "a version-13 file does not open");
  char text[160];
  narrowInto(error, text, 160);
  host::check(startsWith(text, "abi-version-13.qel(13):\n") && contains(text, "not supported"),
              "its error text names the file, the version and the reason");
  if (error) error->destroy(1);
  DeleteFileW(L"abi-two-ints.qel");
  DeleteFileW(L"abi-version-13.qel");

  host::check(host::mlFace(first)->getTranslationsId() != nullptr, "the translations identifier");
  host::check(host::exFace(first)->enableClient(1) == 1, "the client was enabled by the library's own root");

  // The four objects are destroyed through four different interfaces, each of which must lead to
  // the whole object. The first goes last, because getApi(1) must still lend it after the second
  // is gone.
  host::testFace(second)->destroy(1);
  host::check(getApi(1) == first, "the first object stays shared");
  host::Api* third = getApi(0);
  host::Api* fourth = getApi(0);
  if (third) host::mlFace(third)->destroy(1);
  if (fourth) host::exFace(fourth)->destroy(1);
  first->destroy(1);
}

// An old content file read through the host's faces, and the test tool's
// "--jpegsize" writing its text file.
void testOldFileAndTestTool(host::Api* api) {
  const host::TextRef path{"abi-old-v6.qel", 1};
  host::ParamList* root = api->readContentFile(&path);
  host::check(root != nullptr, "readContentFile opens a version 6 file");
  if (root) {
    auto* version = static_cast<host::PrimP<int32_t>*>(root->getParam(host::TextRef{"/metadata/version", 1}));
    host::check(version && version->typeCode() == 6 && version->get() == 6, "the old file's version value");
    if (version) version->destroy(1);
    host::Param* name = root->getParam(host::TextRef{"/metadata/contentName", 1});
    // Old files hold 8-bit text.
    const auto* text = name ? static_cast<const char*>(static_cast<host::TString*>(name)->data()) : nullptr;
    host::check(name && name->typeCode() == 11 && text && sameText(text, "Old Oak"), "the old file's content name");
    if (name) name->destroy(1);
    auto* preview = static_cast<host::Image*>(root->getParam(host::TextRef{"/metadata/preview", 1}));
    host::check(preview && preview->typeCode() == 43, "the old file's preview");
    if (preview) {
      uint8_t* pixels = nullptr;
      int32_t w = 62, h = 49;
      const int32_t length = preview->getImage(&pixels, true, 112, 1, &w, &h, 0, 0, 0, 0);
      // Row 0, column 1 of the halved preview is stored pixel (0, 2): blue 0, green 4, red 2.
      host::check(length == 62 * 49 * 3 && w == 62 && h == 49 && pixels && pixels[3] == 2 && pixels[4] == 4 &&
                      pixels[5] == 0,
                  "the preview's pixels, halved once");
      if (pixels) countingFree(pixels, "", 0);
      preview->destroy(1);
    }
    root->destroy(1);
  }

  const char* arguments[] = {"--jpegsize", "abi-jpegsize.jpg"};
  host::testFace(api)->runTestTool(2, arguments);
  void* file = CreateFileW(L"abi-jpegsize.jpg.txt", 0x80000000u, 1, nullptr, 3, 0x80, nullptr);
  // Zero-filled and read one byte short of its size, so the text is terminated whatever is read.
  // If the file cannot be opened it stays empty and the comparison fails.
  char size[16] = {};
  uint32_t read = 0;
  if (file != reinterpret_cast<void*>(-1)) {
    ReadFile(file, size, sizeof size - 1, &read, nullptr);
    CloseHandle(file);
  }
  host::check(sameText(size, "61 45\n"), "runTestTool --jpegsize writes the width and height");
  DeleteFileW(L"abi-jpegsize.jpg.txt");
}

void testLibrary(void* library) {
  auto setHooks = reinterpret_cast<SetMemoryAllocation>(GetProcAddress(library, "QELsetMemoryAllocation"));
  auto getApi = reinterpret_cast<GetApi>(GetProcAddress(library, "QELgetAPI"));
  host::check(setHooks != nullptr && getApi != nullptr, "QELsetMemoryAllocation and QELgetAPI are exported");
  if (!setHooks || !getApi) return;
  // Must come before the first getApi call, since the hooks cannot be changed while objects exist.
  setHooks(&countingAllocate, &countingFree);
  testHostRoot(getApi);
  host::testInstanceEvents(getApi);
  host::testInstanceRendering(getApi, &countingFree);
  testObjects(getApi, setHooks);
  if (host::Api* api = getApi(0)) {
    host::testImages(api, &countingFree);
    host::testTextureMeshes(api, &countingFree);
    host::testTextures(api, &countingFree);
    host::testMeshes(api, &countingFree);
    testOldFileAndTestTool(api);
    host::testContentManager(library, api);
    host::testConnection(library, api, &countingFree);
    host::testInstances(api, &countingFree);
    host::testMassEditInterface(api);
    host::testClientInterface(api);
    host::testApiSlots(api);
    host::testSelectionInterface(api);
    api->destroy(1);
  }
  // The shared object has been destroyed just above, so this change can take effect and the counts
  // are final.
  setHooks(nullptr, nullptr);
  host::check(gAllocations > 0 && gFrees > 0, "the host's hooks saw the library's allocations");
  host::check(gAllocations == gFrees, "every block allocated through the host's hooks was released through them");
  if (gAllocations != gFrees) {
    host::print("allocations ");
    host::printNumber(gAllocations);
    host::print(", frees ");
    host::printNumber(gFrees);
    host::print("\n");
  }
}

}  // namespace

extern "C" void hostMain() {
  void* library = LoadLibraryW(L"QELapi.dll");
  host::check(library != nullptr, "QELapi.dll loads");
  if (library) {
    testLibrary(library);
    FreeLibrary(library);
  }
  host::summary();
  // Failed checks, including a library that does not load, give exit code 1. The process is ended
  // here explicitly, with no C runtime to return to.
  ExitProcess(host::failures() ? 1u : 0u);
}
