// Module loading over the dynamic linker, under the Windows names the components call.
//
// LoadLibraryA opens a shared library (dlopen, symbols bound now); GetProcAddress finds an export
// (dlsym); FreeLibrary drops one reference (dlclose); GetModuleHandleA finds an already loaded
// module without taking a reference. A failure returns null/FALSE and records, for the calling
// thread, an error code (GetLastError) and the dynamic linker's own text (GetLastErrorText).
//
// "kernel32.dll" and "urlmon.dll" are built-in modules (any letter case): the first exports
// GetProcessTimes and GetTickCount, the second URLDownloadToCacheFileA (win/download.h), so code
// that binds them by name at run time keeps working on Linux. Freeing them does nothing.
#pragma once

#include "win/windows.h"

#include <string>

HMODULE LoadLibraryA(const char* name);
HMODULE GetModuleHandleA(const char* name);  // null name: the program itself
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

DWORD GetLastError();
void SetLastError(DWORD code);
// The system's text for the calling thread's last failure of a call above; empty when none.
std::string GetLastErrorText();

namespace win {
// Test hook: hides (or shows again) one export of the built-in modules, so that the
// fallback of a caller that finds no such procedure can be exercised.
void SetBuiltinExportHidden(const char* name, bool hidden);
}  // namespace win
