// The host side of the ABI test: what a host compiled with the MSVC ABI
// declares. Written from the interface tables, not from the library's
// headers, so that a disagreement between the two shows.
#pragma once

using int8_t = signed char;
using uint8_t = unsigned char;
using int32_t = int;
using uint16_t = unsigned short;
using uint32_t = unsigned int;
using int64_t = long long;
using uint64_t = unsigned long long;
using size_t = unsigned long long;

extern "C" {
// The Windows functions are declared by hand, with handles as plain void pointers. Name, calling
// convention and parameter sizes must agree with the system's own, because the linker matches them
// by name alone.
__declspec(dllimport) void* __stdcall LoadLibraryW(const wchar_t* name);
__declspec(dllimport) int __stdcall FreeLibrary(void* module);
// Gives null for a name the module does not export; the caller casts the result to the right
// function type.
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) void __stdcall ExitProcess(uint32_t code);
__declspec(dllimport) void* __stdcall GetStdHandle(uint32_t which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, uint32_t size, uint32_t* written,
                                              void* overlapped);
__declspec(dllimport) void* __stdcall GetProcessHeap();
// With flags 0 the block's contents are undefined, so callers must fill it before reading.
__declspec(dllimport) void* __stdcall HeapAlloc(void* heap, uint32_t flags, size_t size);
__declspec(dllimport) int __stdcall HeapFree(void* heap, uint32_t flags, void* block);
// Failure is reported as a handle of -1, not as null, so a null test would miss it.
__declspec(dllimport) void* __stdcall CreateFileW(const wchar_t* name, uint32_t access, uint32_t share,
                                                  void* security, uint32_t disposition, uint32_t flags,
                                                  void* templateFile);
__declspec(dllimport) int __stdcall CloseHandle(void* handle);
__declspec(dllimport) int __stdcall DeleteFileW(const wchar_t* name);
__declspec(dllimport) int __stdcall ReadFile(void* file, void* data, uint32_t size, uint32_t* read,
                                             void* overlapped);
__declspec(dllimport) uint32_t __stdcall GetFileSize(void* file, uint32_t* high);
// A null module asks for the path of the running program; the result counts characters without the
// terminator.
__declspec(dllimport) uint32_t __stdcall GetModuleFileNameW(void* module, wchar_t* name, uint32_t size);
__declspec(dllimport) int __stdcall GetObjectW(void* object, int32_t size, void* out);
__declspec(dllimport) int __stdcall DeleteObject(void* object);
// Returns the number of rows copied, which a caller can compare with the number it asked for.
__declspec(dllimport) int __stdcall GetDIBits(void* dc, void* bitmap, uint32_t start, uint32_t lines,
                                              void* bits, void* info, uint32_t usage);
// A null window gives the screen's device context, which has to be handed back through ReleaseDC.
__declspec(dllimport) void* __stdcall GetDC(void* window);
__declspec(dllimport) int __stdcall ReleaseDC(void* window, void* dc);
__declspec(dllimport) void* __stdcall GetDesktopWindow();
using TimerProc = void(__stdcall*)(void* window, uint32_t message, uint64_t id, uint32_t time);
__declspec(dllimport) uint64_t __stdcall SetTimer(void* window, uint64_t id, uint32_t ms, TimerProc proc);
__declspec(dllimport) int __stdcall KillTimer(void* window, uint64_t id);
__declspec(dllimport) void* __stdcall FindWindowW(const wchar_t* className, const wchar_t* title);
__declspec(dllimport) int __stdcall PostMessageW(void* window, uint32_t message, uint64_t wParam, int64_t lParam);
}

namespace host {

// Needs zero-terminated text and adds no line break.
void print(const char* text);
void printNumber(int64_t value);

// Records one check; the summary line counts them.
void check(bool ok, const char* what);
// Nonzero after a failed check; hostMain derives the exit code from it.
int failures();
void summary();

// Creates or replaces the file with the bytes.
void writeFile(const wchar_t* name, const uint8_t* bytes, uint32_t size);

}  // namespace host
