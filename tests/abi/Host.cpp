#include "Host.h"

extern "C" {
// The compiler may emit these without a C runtime.
int _fltused = 0;
void* memset(void* dst, int value, size_t n) {
  auto* p = static_cast<volatile unsigned char*>(dst);
  while (n--) *p++ = static_cast<unsigned char>(value);
  return dst;
}
void* memcpy(void* dst, const void* src, size_t n) {
  auto* d = static_cast<volatile unsigned char*>(dst);
  auto* s = static_cast<const unsigned char*>(src);
  while (n--) *d++ = *s++;
  return dst;
}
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
  WriteFile(GetStdHandle(uint32_t(-11)), text, uint32_t(textLength(text)), &written, nullptr);
}

void printNumber(int64_t value) {
  char digits[24];
  int n = 0;
  bool negative = value < 0;
  uint64_t v = negative ? uint64_t(-value) : uint64_t(value);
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
using FreeHook = void (*)(void* block, const char* file, int32_t line);
using SetMemoryAllocation = void (*)(AllocationHook, FreeHook);

int gAllocations = 0;
int gFrees = 0;

void* countingAllocate(uint64_t size, const char*, int32_t) {
  ++gAllocations;
  return HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
}

void countingFree(void* block, const char*, int32_t) {
  ++gFrees;
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

void testAllocationHooks(void* library) {
  auto setHooks = reinterpret_cast<SetMemoryAllocation>(GetProcAddress(library, "QELsetMemoryAllocation"));
  host::check(setHooks != nullptr, "QELsetMemoryAllocation is exported undecorated");
  if (!setHooks) return;
  // No export makes the library allocate yet, so this checks only that the
  // hooks are stored, not called; once one does, both counts must move and match.
  setHooks(&countingAllocate, &countingFree);
  setHooks(nullptr, nullptr);
  host::check(gAllocations == 0 && gFrees == 0, "setting the hooks calls neither of them");
}

}  // namespace

extern "C" void hostMain() {
  void* library = LoadLibraryW(L"QELapi.dll");
  host::check(library != nullptr, "QELapi.dll loads");
  if (library) {
    testAllocationHooks(library);
    FreeLibrary(library);
  }
  host::summary();
  ExitProcess(host::failures() ? 1u : 0u);
}
